// The New window driven through its widgets: the format list and its figures, the
// Advanced fields, the summary and warnings, the boot binary and the images it makes.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <functional>
#include <numeric>

#include "GuiTest.h"
#include "New.h"

using namespace quilvane;

namespace {

using guitest::ListRows;
using guitest::ValueOf;
using guitest::WindowTest;

// Works the dialog as a user would: tests select rows, set fields and click buttons, then read
// back the lists it fills and the images it makes. The fixture opens a main window and builds the
// dialog on that window's workspace, so formatted images turn up in the window. File dialogs take
// their answers from a script, which must be filled before the click that asks. A boot binary goes
// from the test folder through LoadBoot into the dialog, and from there into the first sector of
// the next image formatted.
class NewDialogTest : public WindowTest {
 public:  // the warning cases edit through the fixture
  // Window is declared before Dialog, so it already exists when the dialog's initialiser asks it
  // for the workspace.
  NewDialogTest() : Window(Open({})), Dialog(new TfrmNew(Window->Workspace())) { Dialog->show(); }
  // The body runs before the members are destroyed, so the dialog goes while the workspace it was
  // given still exists.
  ~NewDialogTest() override { delete Dialog; }

  // Goes through the list's own selection. Choosing the row that is already current changes
  // nothing, so it does not reset edited fields.
  void SelectRow(int Row) { Dialog->lvwFormats->setCurrentItem(Dialog->lvwFormats->topLevelItem(Row)); }
  QStringList Warnings() const {
    QStringList Texts;
    for (const QString& Row : ListRows(Dialog->lvwWarnings)) Texts << Row;
    return Texts;
  }
  QString Summary(const QString& Key) const { return ValueOf(Dialog->lvwSummary, Key); }
  // The second column from top to bottom, which the tests index by position: 0 the offset in the
  // sector, 1 the room there, 2 the binary's size, 3 how it fits, 4 the checksum entry.
  QStringList BootDetails() const {
    QStringList Values;
    for (int I = 0; I < Dialog->lvwBootDetails->topLevelItemCount(); ++I)
      Values << Dialog->lvwBootDetails->topLevelItem(I)->text(1);
    return Values;
  }
  // A binary whose byte i is i * 7 + 1, written to the test folder.
  std::string Binary(size_t Size, const std::string& Name = "boot.bin") {
    std::vector<uint8_t> Bytes(Size);
    // The pattern makes misplaced bytes show: it starts 1, 8, 15, and since 7 is odd no value
    // repeats within 256 bytes.
    for (size_t I = 0; I < Size; ++I) Bytes[I] = static_cast<uint8_t>(I * 7 + 1);
    const std::string Path = Dir.File(Name);
    test::WriteFile(Path, Bytes);
    return Path;
  }
  void LoadBoot(const std::string& Path) {
    Script.OpenAnswers.push_back({Q(Path)});
    Dialog->btnBootBin->click();
  }
  // Presses Format; the image it added to the workspace.
  TDSKImage* Format() {
    const int Before = Window->Workspace().ImageCount();
    Dialog->btnFormat->click();
    EXPECT_EQ(Window->Workspace().ImageCount(), Before + 1);
    // Taken from the window, so this also relies on the window making the newest image current.
    return Window->GetCurrentImage();
  }
  static TDSKSector& BootSector(TDSKImage* Image) { return *Image->Disk().FirstSector(); }

  std::unique_ptr<TfrmMain> Window;
  TfrmNew* Dialog;
};

TEST_F(NewDialogTest, OpensOnTheNineFormatsWithTheFirstSelected) {
  EXPECT_EQ(Dialog->windowTitle(), "New");
  // It promises no control it has not got.
  EXPECT_FALSE(Dialog->lblFormatDesc->text().contains("file")) << Dialog->lblFormatDesc->text().toStdString();
  EXPECT_FALSE(Dialog->btnCancel->autoDefault());
  EXPECT_EQ(guitest::Headers(Dialog->lvwFormats), QStringList({"Name", "Size KB", "Free KB"}));
  // The figures follow from the geometry. The first row is 40 tracks of 9 sectors of 512 bytes, or
  // 180 KB; one reserved track of 4.5 KB and two directory blocks of 1 KB leave 173.5, shown as
  // 173.
  const std::vector<QString> Expected = {
      "Amstrad PCW/Spectrum +3|180|173", "Amstrad PCW CF2DD|720|706",   "Amstrad CPC System|180|173",
      "Amstrad CPC data|180|178",        "HiForm 203/Ian High|210|203", "SuperMat 192/XCF2|200|192",
      "Ultra 208/Ian Max|210|208",       "Amstrad CPC IBM|160|154",     "MGT Sam Coupe|800|793"};
  EXPECT_EQ(ListRows(Dialog->lvwFormats), Expected);
  ASSERT_EQ(Dialog->lvwFormats->selectedItems().size(), 1);
  EXPECT_EQ(Dialog->lvwFormats->selectedItems().first(), Dialog->lvwFormats->topLevelItem(0));

  EXPECT_EQ(ListRows(Dialog->lvwSummary), std::vector<QString>({"Disk capacity|180 KB", "Free space|173 KB",
                                                                "Directory entries|64", "Boot/disk spec capable|Yes"}));
  EXPECT_TRUE(Warnings().isEmpty());

  EXPECT_EQ(Dialog->pagTabs->currentWidget(), Dialog->tabFormat);
  EXPECT_FALSE(Dialog->pagTabs->isTabVisible(Dialog->pagTabs->indexOf(Dialog->tabDetails)));
  EXPECT_FALSE(Dialog->chkAdjust->isChecked());
  EXPECT_FALSE(Dialog->chkWriteDiskSpec->isChecked());
  EXPECT_EQ(Dialog->cboBootMachine->currentIndex(), -1);
  EXPECT_TRUE(Dialog->cboBootMachine->isHidden());
  EXPECT_TRUE(Dialog->lvwBootDetails->isHidden());
  EXPECT_EQ(Dialog->btnFormat->text(), "Format");
  EXPECT_TRUE(Dialog->btnFormat->isDefault());
  EXPECT_EQ(Dialog->btnCancel->text(), "Close");
}

TEST_F(NewDialogTest, AdvancedTabFollowsTheBoxAndShowsEveryFieldWithItsRange) {
  Dialog->chkAdjust->click();
  EXPECT_TRUE(Dialog->pagTabs->isTabVisible(Dialog->pagTabs->indexOf(Dialog->tabDetails)));
  Dialog->edtTracks->setValue(41);
  Dialog->chkAdjust->click();
  EXPECT_FALSE(Dialog->pagTabs->isTabVisible(Dialog->pagTabs->indexOf(Dialog->tabDetails)));
  EXPECT_EQ(Dialog->edtTracks->value(), 41);
  EXPECT_EQ(Dialog->State().Format.TracksPerSide, 41);

  struct Range {
    QSpinBox* Box;
    int Min, Max, Step, Value;
  };
  // Value is what the first format loads, except for the 41 tracks set above. A spin box clamps
  // what setValue gives it, so narrower limits would also alter values that other tests enter.
  const Range Ranges[] = {
      {Dialog->edtTracks, 1, 255, 1, 41},       {Dialog->edtSectors, 1, 255, 1, 9},
      {Dialog->edtSecSize, 0, 6912, 256, 512},  {Dialog->edtFirstSector, 0, 255, 1, 1},
      {Dialog->edtInterleave, -127, 127, 1, 1}, {Dialog->edtResTracks, 0, 255, 1, 1},
      {Dialog->edtSkewTrack, -127, 127, 1, 0},  {Dialog->edtSkewSide, -127, 127, 1, 0},
      {Dialog->edtGapRW, 0, 255, 1, 42},        {Dialog->edtGapFormat, 0, 255, 1, 82},
      {Dialog->edtDirBlocks, 0, 255, 1, 2},     {Dialog->edtBlockSize, 0, 16384, 128, 1024},
      {Dialog->edtFiller, 0, 255, 1, 0xE5},
  };
  for (const Range& R : Ranges) {
    EXPECT_EQ(R.Box->minimum(), R.Min);
    EXPECT_EQ(R.Box->maximum(), R.Max);
    EXPECT_EQ(R.Box->singleStep(), R.Step);
    EXPECT_EQ(R.Box->value(), R.Value);
  }
  EXPECT_EQ(Dialog->lblFillHex->text(), "&E5");
  EXPECT_EQ(Dialog->cboSides->count(), 4);
  EXPECT_EQ(Dialog->cboSides->itemText(3), "Double (Reverse)");
  // Large numbers show without separators.
  Dialog->edtBlockSize->setValue(16384);
  EXPECT_EQ(Dialog->edtBlockSize->text(), "16384");
}

TEST_F(NewDialogTest, ChoosingAFormatResetsTheFieldsButKeepsTheBlockBox) {
  Dialog->edtTracks->setValue(60);
  Dialog->chkWriteDiskSpec->click();
  // Row 8 has 80 tracks on 2 sides with 10 sectors of 512 bytes, which makes 800 KB and replaces
  // the 60 tracks typed before. The block box is not part of a format, so it stays ticked through
  // both choices.
  SelectRow(8);
  EXPECT_EQ(Dialog->edtTracks->value(), 80);
  EXPECT_EQ(Dialog->edtSectors->value(), 10);
  EXPECT_EQ(Dialog->cboSides->currentIndex(), dsSideDoubleAlternate);
  EXPECT_EQ(Summary("Disk capacity"), "800 KB");
  SelectRow(0);
  EXPECT_EQ(Dialog->edtTracks->value(), 40);
  EXPECT_TRUE(Dialog->chkWriteDiskSpec->isChecked());
  EXPECT_TRUE(Dialog->State().WriteDiskSpec);
}

// Every case starts from the first format with the block box off. The whole list is compared, in
// order, so adding or moving a warning in the dialog affects these rows.
TEST_F(NewDialogTest, WarningsFollowTheEditsInTheirOrder) {
  struct Case {
    const char* Name;
    std::function<void(NewDialogTest&)> Edit;
    QStringList Expected;
  };
  // Nine sectors of 768 bytes make 6912 bytes a track, over the 6144 limit. Ten sectors of 6912
  // make 69120, which also brings the warning about saving.
  const Case Cases[] = {
      {"CF2DD without block",
       [](NewDialogTest& T) { T.SelectRow(1); },
       {"Format requires disk specification on PCW/+3"}},
      {"CPC System without block", [](NewDialogTest& T) { T.SelectRow(2); }, {}},
      {"CPC data with block",
       [](NewDialogTest& T) {
         T.SelectRow(3);
         T.Dialog->chkWriteDiskSpec->click();
       },
       {"Disk spec should use a reserved track", "Disk specification unsupported by Amstrad CPC"}},
      {"CPC IBM with block",
       [](NewDialogTest& T) {
         T.SelectRow(7);
         T.Dialog->chkWriteDiskSpec->click();
       },
       {"Disk specification unsupported by Amstrad CPC"}},
      {"interleave 0", [](NewDialogTest& T) { T.Dialog->edtInterleave->setValue(0); }, {"Interleave can not be 0"}},
      {"768-byte sectors",
       [](NewDialogTest& T) { T.Dialog->edtSecSize->setValue(768); },
       {"Format requires disk specification on PCW/+3", "512 bytes per sector limit in +3DOS",
        "6144 bytes per track limit on +3"}},
      {"no directory",
       [](NewDialogTest& T) { T.Dialog->edtDirBlocks->setValue(0); },
       {"Format requires disk specification on PCW/+3", "File system has no directory blocks"}},
      {"block size 0",
       [](NewDialogTest& T) { T.Dialog->edtBlockSize->setValue(0); },
       {"Format requires disk specification on PCW/+3", "Block size can not be 0"}},
      {"tracks too big for a file",
       [](NewDialogTest& T) {
         T.Dialog->edtSecSize->setValue(6912);
         T.Dialog->edtSectors->setValue(10);
       },
       {"Format requires disk specification on PCW/+3", "512 bytes per sector limit in +3DOS",
        "6144 bytes per track limit on +3", "Tracks too large to save as a DSK file"}},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    // SelectRow(0) alone would not undo the last case's edits when row 0 is still current, because
    // the list then reports no change. SetCurrentFormat reloads the fields, and SelectRow moves
    // the highlight back.
    Dialog->SetCurrentFormat(0);
    SelectRow(0);
    // The box keeps its state across formats, so it is cleared separately. A click toggles it,
    // hence the check first.
    if (Dialog->chkWriteDiskSpec->isChecked()) Dialog->chkWriteDiskSpec->click();
    C.Edit(*this);
    EXPECT_EQ(Warnings().join(" | ").toStdString(), C.Expected.join(" | ").toStdString());
  }
}

TEST_F(NewDialogTest, SummaryShowsNoFreeSpaceForBlockSizeZero) {
  // The field accepts 0, and the figures worked out from blocks then have to read 0: two directory
  // blocks of 0 bytes hold no entries.
  Dialog->edtBlockSize->setValue(0);
  EXPECT_EQ(Summary("Free space"), "0 KB");
  EXPECT_EQ(Summary("Directory entries"), "0");
  Dialog->edtResTracks->setValue(0);
  EXPECT_EQ(Summary("Boot/disk spec capable"), "No");
}

TEST_F(NewDialogTest, SectorSizeSetsTheSizeCodeOfTheNewSectors) {
  Dialog->edtSecSize->setValue(768);
  // A size code stands for 128 shifted left by the code. Code 2 is 512, too small for 768, so the
  // sector gets code 3, which is 1024, while its data stays 768 bytes long.
  EXPECT_EQ(Dialog->State().Format.FDCSectorSize, 3);
  TDSKImage* Image = Format();
  const TDSKSector& Sector = *Image->Disk().Side[0]->Track[5]->Sector[0];
  EXPECT_EQ(Sector.FDCSize, 3);
  EXPECT_EQ(Sector.DataSize(), 768);
}

TEST_F(NewDialogTest, FillerZeroShowsAndFormatsAsZero) {
  Dialog->edtFiller->setValue(0);
  EXPECT_EQ(Dialog->lblFillHex->text(), "&00");
  TDSKImage* Image = Format();
  for (const auto& Track : Image->Disk().Side[0]->Track)
    for (const auto& Sector : Track->Sector) ASSERT_EQ(Sector->GetFillByte(), 0);
}

TEST_F(NewDialogTest, FormatAddsUntitledImagesAndStaysOpen) {
  TDSKImage* First = Format();
  EXPECT_EQ(First->FileName(), "Untitled 1.dsk");
  EXPECT_EQ(First->FileFormat, diNotYetSaved);
  EXPECT_EQ(First->Disk().GetSides(), 1);
  EXPECT_EQ(First->Disk().Side[0]->GetTracks(), 40);
  TDSKImage* Second = Format();
  EXPECT_EQ(Second->FileName(), "Untitled 2.dsk");
  EXPECT_TRUE(Dialog->isVisible());
  EXPECT_NE(guitest::NodeAt(Window->tvwMain, {"Untitled 1.dsk"}), nullptr);
  EXPECT_NE(guitest::NodeAt(Window->tvwMain, {"Untitled 2.dsk"}), nullptr);

  // The number comes from the window, so another New window goes on counting.
  Dialog->btnCancel->click();
  EXPECT_FALSE(Dialog->isVisible());
  Window->itmNewClick();
  const QList<TfrmNew*> Opened = Window->findChildren<TfrmNew*>();
  TfrmNew* Next = nullptr;
  for (TfrmNew* Candidate : Opened)
    if (Candidate != Dialog) Next = Candidate;
  ASSERT_NE(Next, nullptr);
  EXPECT_TRUE(Next->isVisible());
  Next->btnFormat->click();
  EXPECT_EQ(Window->GetCurrentImage()->FileName(), "Untitled 3.dsk");
  Next->close();
}

TEST_F(NewDialogTest, TrackModeOfTheBlockFollowsTheTrackCount) {
  Dialog->chkWriteDiskSpec->click();
  // 50 and 51 lie on either side of the switch from single to double track mode; nothing else is
  // changed between the two images.
  for (const auto& [Tracks, Mode] : {std::pair{50, dsTrackSingle}, std::pair{51, dsTrackDouble}}) {
    Dialog->edtTracks->setValue(Tracks);
    TDSKImage* Image = Format();
    TDSKSpecification& Spec = Image->Disk().Specification();
    EXPECT_EQ(Spec.Read(), dsFormatPCW_SS) << Tracks;
    EXPECT_EQ(Spec.TracksPerSide(), Tracks);
    EXPECT_EQ(Spec.Track(), Mode) << Tracks;
  }
}

TEST_F(NewDialogTest, PlusThreeBootBinaryIsTruncatedAfterTheBlockAndChecksummed) {
  Dialog->chkWriteDiskSpec->click();
  const std::string Path = Binary(600);
  LoadBoot(Path);
  Dialog->cboBootMachine->setCurrentIndex(0);
  EXPECT_FALSE(Dialog->cboBootMachine->isHidden());
  EXPECT_FALSE(Dialog->lvwBootDetails->isHidden());
  EXPECT_EQ(Dialog->lblBinFile->text(), "boot.bin");
  // The block takes the first 16 bytes of the 512-byte sector, which leaves 496 for the binary;
  // the other 104 of its 600 bytes are dropped.
  EXPECT_EQ(BootDetails(), QStringList({"16", "496 bytes", "600 bytes", "Truncate", "3 / 1"}));
  EXPECT_TRUE(Warnings().isEmpty()) << Warnings().join(";").toStdString();

  TDSKImage* Image = Format();
  const TDSKSector& Sector = BootSector(Image);
  // From here on Binary names this vector and hides the fixture's Binary(), so the file has to be
  // made before this line.
  const std::vector<uint8_t> Binary = test::ReadFile(Path);
  EXPECT_EQ(Sector.ID, 1);
  for (size_t I = 0; I < 496; ++I) ASSERT_EQ(Sector.Data[16 + I], Binary[I]) << I;
  // The sum of the sector's bytes modulo 256. The 496 bytes compared above are unchanged, so
  // whatever brings the sum to 3 lies in the first 16.
  EXPECT_EQ(Sector.GetModChecksum(256), 3);
  TDSKSpecification& Spec = Image->Disk().Specification();
  EXPECT_EQ(Spec.Read(), dsFormatPCW_SS);
  EXPECT_EQ(Spec.SectorsPerTrack(), 9);
  EXPECT_EQ(Spec.BlockSize(), 1024);
}

TEST_F(NewDialogTest, PcwChecksumsAreThoseOfTheirMachines) {
  Dialog->chkWriteDiskSpec->click();
  LoadBoot(Binary(100));
  // Only the machine changes between the passes, and with it the sum the sector is brought to. The
  // 100 bytes do not fill the 496 available, so both are padded.
  for (const auto& [Machine, Sum] : {std::pair{1, 255}, std::pair{2, 1}}) {
    Dialog->cboBootMachine->setCurrentIndex(Machine);
    EXPECT_EQ(BootDetails().value(3), "Pad (&E5)");
    EXPECT_EQ(BootDetails().value(4), QString("%1 / 1").arg(Sum));
    EXPECT_EQ(BootSector(Format()).GetModChecksum(256), Sum) << Machine;
  }
}

TEST_F(NewDialogTest, CpcBootBinaryFitsTheSystemFormatExactly) {
  SelectRow(2);
  const std::string Path = Binary(512);
  LoadBoot(Path);
  Dialog->cboBootMachine->setCurrentIndex(3);
  // With no block written the binary starts at offset 0 and its 512 bytes fill the sector. No
  // checksum is applied, so it is stored byte for byte.
  EXPECT_EQ(BootDetails(), QStringList({"0", "512 bytes", "512 bytes", "Perfect", "Not required"}));
  for (const QString& Warning : Warnings()) EXPECT_FALSE(Warning.contains("oot")) << Warning.toStdString();

  TDSKImage* Image = Format();
  const TDSKSector& Sector = BootSector(Image);
  EXPECT_EQ(Sector.ID, 65);
  const std::vector<uint8_t> Bytes = test::ReadFile(Path);
  for (size_t I = 0; I < 512; ++I) ASSERT_EQ(Sector.Data[I], Bytes[I]) << I;
}

TEST_F(NewDialogTest, PcwBootWithoutBlockWarnsAndGetsNoChecksum) {
  SelectRow(2);
  const std::string Path = Binary(512);
  LoadBoot(Path);
  Dialog->cboBootMachine->setCurrentIndex(2);
  EXPECT_TRUE(Warnings().contains("Boot on PCW/+3 requires a disk specification"));
  EXPECT_EQ(BootDetails().value(4), "1 / 1");
  const TDSKSector& Sector = BootSector(Format());
  const std::vector<uint8_t> Bytes = test::ReadFile(Path);
  // Each run of 256 bytes holds every value once and adds up to 32640, so the two runs make 65280,
  // which is 0 modulo 256. That differs from the 1 shown for machine 2, which proves that the sum
  // was not adjusted.
  const int Sum = std::accumulate(Bytes.begin(), Bytes.end(), 0) % 256;
  EXPECT_EQ(Sector.GetModChecksum(256), Sum);
  EXPECT_EQ(Sector.Data[0], Bytes[0]);
}

TEST_F(NewDialogTest, CpcBootWarnsAboutTheFirstIdAndTheBlock) {
  LoadBoot(Binary(64));
  Dialog->cboBootMachine->setCurrentIndex(3);
  // The first format numbers its sectors from 1, hence this warning. A CPC binary starts at offset
  // 0, where the block goes as well, so ticking the box adds the second one.
  EXPECT_EQ(Warnings(), QStringList({"Boot on CPC requires first sector ID of 65"}));
  Dialog->chkWriteDiskSpec->click();
  EXPECT_EQ(Warnings(), QStringList({"Boot on CPC requires first sector ID of 65",
                                     "CPC boot sector overwrites disk specification"}));
  Dialog->edtResTracks->setValue(0);
  EXPECT_TRUE(Warnings().contains("Boot requires a reserved track"));
}

TEST_F(NewDialogTest, ClearingTheBinaryRemovesItsWarningsAndControls) {
  LoadBoot(Binary(64));
  // No machine is chosen here, yet loading alone brings up the PCW/+3 warning. Clearing has to
  // take back the name, the controls, the warning and the bytes, so the next image has plain
  // filler in its first sector.
  EXPECT_EQ(Warnings(), QStringList({"Boot on PCW/+3 requires a disk specification"}));
  Dialog->btnBootClear->click();
  EXPECT_TRUE(Warnings().isEmpty());
  EXPECT_TRUE(Dialog->lblBinFile->text().isEmpty());
  EXPECT_TRUE(Dialog->cboBootMachine->isHidden());
  EXPECT_TRUE(Dialog->lvwBootDetails->isHidden());
  EXPECT_FALSE(Dialog->State().HasBootBinary());
  const TDSKSector& Sector = BootSector(Format());
  EXPECT_EQ(Sector.GetFillByte(), 0xE5);
}

TEST_F(NewDialogTest, AnUnreadableBootFileKeepsTheBinaryAndTheNameShown) {
  LoadBoot(Binary(100));
  Dialog->cboBootMachine->setCurrentIndex(0);
  // A failed load must leave the earlier binary whole, so the details are kept here and compared
  // after the failure and again after the cancelled dialog.
  const QStringList Before = BootDetails();
  LoadBoot(Dir.File("missing.bin"));
  const auto Errors = Script.CallsOf("Message");
  ASSERT_EQ(Errors.size(), 1u);
  EXPECT_EQ(Errors[0].Icon, QMessageBox::Critical);
  EXPECT_TRUE(Errors[0].Text.contains("missing.bin")) << Errors[0].Text.toStdString();
  EXPECT_EQ(Dialog->lblBinFile->text(), "boot.bin");
  EXPECT_EQ(BootDetails(), Before);
  EXPECT_EQ(Dialog->State().BootBinary.size(), 100u);

  // Cancelling the file dialog changes nothing either.
  Script.OpenAnswers.push_back({});
  Dialog->btnBootBin->click();
  EXPECT_EQ(Dialog->lblBinFile->text(), "boot.bin");
  EXPECT_EQ(BootDetails(), Before);
}

TEST_F(NewDialogTest, BinariesLongerThanABufferAreCutAndAlwaysTruncate) {
  LoadBoot(Binary(40000));
  // The 40000 bytes are cut to 32769 on loading. That is still more than 6912, the largest sector
  // the field allows, so the binary is truncated even at that size.
  EXPECT_EQ(BootDetails().value(2), "32769 bytes");
  Dialog->edtSecSize->setValue(6912);
  EXPECT_EQ(BootDetails().value(3), "Truncate");
}

}  // namespace
