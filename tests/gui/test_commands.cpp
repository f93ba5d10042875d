// Detail views, double-click navigation, sector commands, find and the clipboard.

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <algorithm>
#include <functional>

#include "GuiTest.h"

using namespace quilvane;

namespace {

using guitest::Headers;
using guitest::ListRows;
using guitest::NodeAt;
using guitest::Select;
using guitest::ValueOf;

class Commands : public guitest::WindowTest {
 protected:
  void SetUp() override {
    Model = test::MakeImage(1, 4, 9, 512);
    TDSKSector& S = *Model->Disk().Side[0]->Track[1]->Sector[2];
    S.FDCStatus[1] = 0x40;
    S.FDCStatus[2] = 0x80;
    Path = SaveModel(*Model, "disk.dsk", diExtendedDSK);
    Window = Open({Q(Path)});
    Image = Window->GetCurrentImage();
  }
  TDSKTrack& Track(int T) { return *Image->Disk().Side[0]->Track[T]; }
  void SelectTrack(int T) { Select(*Window, {"disk.dsk", "Side 0", "Tracks", QString("Track %1").arg(T)}); }
  void SelectSector(int T, int S) {
    Select(*Window, {"disk.dsk", "Side 0", "Tracks", QString("Track %1").arg(T), QString("Sector %1").arg(S)});
  }
  QString Clipboard() { return QGuiApplication::clipboard()->text(); }

  std::unique_ptr<TDSKImage> Model;
  std::string Path;
  std::unique_ptr<TfrmMain> Window;
  // Points into the image the open window holds; the fixture never deletes it, and it is of use
  // only while that image stays open.
  TDSKImage* Image = nullptr;
};

TEST_F(Commands, TrackListHasNineRightAlignedColumns) {
  Select(*Window, {"disk.dsk", "Side 0"});
  QTreeWidget* List = Window->lvwMain;
  EXPECT_EQ(Headers(List), QStringList({"Logical", "Physical", "Track side", "Sectors", "Sector size", "Gap", "Filler",
                                        "Interleave", ""}));
  EXPECT_FALSE(List->isHeaderHidden());
  EXPECT_EQ(List->topLevelItemCount(), 4);
  EXPECT_EQ(ListRows(List)[1], "1|1|4608|9|512|78|&E5||");
  for (int C = 0; C < 9; ++C) EXPECT_TRUE(List->topLevelItem(0)->textAlignment(C) & Qt::AlignRight) << C;
  // Every column is wide enough for its contents.
  for (int C = 0; C < 8; ++C)
    EXPECT_GE(List->columnWidth(C), List->fontMetrics().horizontalAdvance(List->headerItem()->text(C))) << C;
  // The "Tracks" node shows the same list.
  const auto SideRows = ListRows(List);
  Select(*Window, {"disk.dsk", "Side 0", "Tracks"});
  EXPECT_EQ(ListRows(List), SideRows);
}

TEST_F(Commands, SectorListShowsFlagsAndStatusLeftAligned) {
  SelectTrack(1);
  QTreeWidget* List = Window->lvwMain;
  EXPECT_EQ(Headers(List),
            QStringList({"Sector", "Track", "Side", "ID", "FDC size", "FDC flags", "Data size", "Status", ""}));
  ASSERT_EQ(List->topLevelItemCount(), 9);
  // Slot 2 carries ID 3, so IDs run one ahead of the slots here. Size code 2 means 128 << 2 = 512
  // bytes, and the flags 0x40 and 0x80 are shown in decimal.
  EXPECT_EQ(ListRows(List)[2], "2|1|0|3|2|64, 128|512|Formatted (in use)|");
  EXPECT_TRUE(List->topLevelItem(0)->textAlignment(7) & Qt::AlignLeft);
  EXPECT_TRUE(List->topLevelItem(0)->textAlignment(6) & Qt::AlignRight);
}

// Nothing is selected first: these are the details the window shows by itself once an image has
// been opened.
TEST_F(Commands, ImageDetailsAreKeyValueRowsWithHiddenHeaders) {
  QTreeWidget* List = Window->lvwMain;
  EXPECT_TRUE(List->isHeaderHidden());
  EXPECT_EQ(Headers(List), QStringList({"Key", "Value"}));
  EXPECT_EQ(ValueOf(List, "Format"), "Extended DSK");
  EXPECT_EQ(ValueOf(List, "Is changed"), "No");
  EXPECT_NE(ValueOf(List, "File size"), "<none>");
  EXPECT_EQ(ValueOf(List, "Tracks on side 0"), "<none>");
}

// What one line width must give: Rows is the sector's size divided by BytesPerLine, rounded up,
// and LastOffset is (Rows - 1) * BytesPerLine, written in decimal.
struct DataCase {
  int BytesPerLine;
  int Rows;
  const char* LastOffset;
};
// Readable test names in CTest.
void PrintTo(const DataCase& C, std::ostream* Out) { *Out << C.BytesPerLine << " bytes per line"; }

// Each case builds its own image and window in the test body, since the line width has to be set
// before a sector is shown.
class SectorData : public guitest::WindowTest, public testing::WithParamInterface<DataCase> {};

TEST_P(SectorData, RowsFollowBytesPerLine) {
  auto Model = test::MakeImage(1, 1, 2, 512);
  Model->Disk().Side[0]->Track[0]->SetSectors(2);
  TDSKSector& Small = *Model->Disk().Side[0]->Track[0]->Sector[1];
  Small.SetDataSize(128);
  const std::string Path = SaveModel(*Model, "data.dsk", diExtendedDSK);
  auto Window = Open({Q(Path)});
  Window->Settings().BytesPerLine = GetParam().BytesPerLine;
  Window->Settings().FitBytesPerLine = false;
  Select(*Window, {"data.dsk", "Side 0", "Tracks", "Track 0", GetParam().BytesPerLine == 24 ? "Sector 1" : "Sector 0"});
  const THexView* View = Window->HexView;
  EXPECT_TRUE(Window->lvwMain->isHidden());
  EXPECT_FALSE(View->isHidden());
  EXPECT_EQ(View->Captions(), QStringList({"Off", "Hex", "ASCII"}));
  EXPECT_EQ(View->RowCount(), GetParam().Rows);
  EXPECT_EQ(View->RowText(View->RowCount() - 1, 0), GetParam().LastOffset);
  EXPECT_EQ(View->font().family(), Window->Settings().SectorFont.family());
}

// For 512 bytes, 8 per line gives 64 rows and a last offset of 63 * 8 = 504, and 16 per line gives
// 32 rows and 31 * 16 = 496. For 128 bytes, 24 per line gives five full rows and one of 8 bytes,
// starting at 5 * 24 = 120.
INSTANTIATE_TEST_SUITE_P(Lines, SectorData,
                         testing::Values(DataCase{8, 64, "504"}, DataCase{16, 32, "496"}, DataCase{24, 6, "120"}));

TEST_F(Commands, SectorDataShowsHexAndTheUnknownCharacter) {
  TDSKSector& S = *Track(0).Sector[0];
  // 0x41 is a printable "A" and 0x0D a control character, so the text column must begin with "A"
  // and then the replacement set below. Both bytes and the setting are in place before the sector
  // is selected.
  S.Data[0] = 0x41;
  S.Data[1] = 0x0D;
  Window->Settings().UnknownASCII = "~";
  SelectSector(0, 0);
  const THexView* View = Window->HexView;
  EXPECT_EQ(View->RowText(0, 0), "0");
  EXPECT_TRUE(View->RowText(0, 1).startsWith("41 0D "));
  EXPECT_TRUE(View->RowText(0, 1).endsWith(" "));
  EXPECT_TRUE(View->RowText(0, 2).startsWith("A~"));
  EXPECT_EQ(View->font().family(), Window->Settings().SectorFont.family());
  // Other views take the window's font again.
  SelectTrack(0);
  EXPECT_EQ(Window->lvwMain->font().family(), Window->font().family());
  EXPECT_EQ(Window->lvwMain->font().pointSize(), Window->font().pointSize());
}

TEST_F(Commands, ALargeSectorFillsItsDataViewAtOnce) {
  Track(0).SectorSize = 32768;
  // At 8 bytes per line, 32768 bytes make 4096 rows, the last one starting at 4095 * 8 = 32760.
  // All the rows must be there as soon as the selection returns, as no events are processed in
  // between.
  Track(0).Sector[0]->SetDataSize(32768);
  SelectSector(0, 0);
  EXPECT_EQ(Window->HexView->RowCount(), 4096);
  EXPECT_EQ(Window->HexView->RowText(4095, 0), "32760");
}

TEST_F(Commands, MapNodeShowsTheDiskMapInPlaceOfTheList) {
  Select(*Window, {"disk.dsk", "Side 0", "Map"});
  EXPECT_TRUE(Window->lvwMain->isHidden());
  EXPECT_FALSE(Window->DiskMap->isHidden());
  EXPECT_EQ(Window->DiskMap->Side(), Image->Disk().Side[0].get());
  EXPECT_EQ(Window->lvwMain->columnCount(), 0);
  // The map has no rows to copy: Copy and Select all wait for a list or the hex view.
  EXPECT_FALSE(Window->itmEditCopy->isEnabled());
  EXPECT_FALSE(Window->itmEditSelectAll->isEnabled());
  SelectTrack(0);
  EXPECT_TRUE(Window->itmEditCopy->isEnabled());
  EXPECT_FALSE(Window->lvwMain->isHidden());
  EXPECT_TRUE(Window->DiskMap->isHidden());
}

TEST_F(Commands, DoubleClickMovesTheTreeSelection) {
  Select(*Window, {"disk.dsk", "Side 0"});
  Window->lvwMain->topLevelItem(2)->setSelected(true);
  Window->lvwMainDblClick();
  EXPECT_EQ(NodeTrack(Window->SelectedNode()), &Track(2));
  Window->lvwMain->topLevelItem(5)->setSelected(true);
  Window->lvwMainDblClick();
  EXPECT_EQ(NodeSector(Window->SelectedNode()), Track(2).Sector[5].get());
  EXPECT_EQ(Window->HexView->RowCount(), 64);
  // Rows without data select nothing.
  Window->tvwMain->setCurrentItem(Window->tvwMain->topLevelItem(0));
  Window->lvwMain->topLevelItem(0)->setSelected(true);
  Window->lvwMainDblClick();
  EXPECT_EQ(Window->SelectedNode(), Window->tvwMain->topLevelItem(0));
}

TEST_F(Commands, ResetFdcOnATrackAsksOnceClearsEveryFlagAndMarksTheImageChanged) {
  for (auto& S : Track(1).Sector) S->FDCStatus[1] = 0x20;
  SelectTrack(1);
  Script.Answers = {QMessageBox::Yes};
  Window->itmSectorResetFDC->trigger();
  ASSERT_EQ(Script.CallsOf("Question").size(), 1u);
  EXPECT_EQ(Script.CallsOf("Question")[0].Text,
            "You are about to reset FDC flags for this track.\r\rEdit > Undo (Ctrl+Z) can take the change back.\r\rDo "
            "you know what you are doing?");
  EXPECT_EQ(Script.CallsOf("Question")[0].Buttons, QMessageBox::Yes | QMessageBox::No);
  for (int R = 0; R < 9; ++R) EXPECT_EQ(Window->lvwMain->topLevelItem(R)->text(5), "0, 0") << R;
  EXPECT_TRUE(Image->IsChanged());
  // The change is not lost on close.
  Script.Answers = {QMessageBox::Cancel};
  EXPECT_FALSE(Window->Workspace().CloseAll(true));
  EXPECT_EQ(Script.CallsOf("Question").size(), 2u);
}

TEST_F(Commands, AnsweringNoChangesNothing) {
  // This sector has both flags and data, so either command would leave a visible trace if it went
  // ahead in spite of the answer.
  SelectSector(1, 2);
  Script.Answers = {QMessageBox::No, QMessageBox::No};
  Window->itmSectorResetFDC->trigger();
  Window->itmSectorUnformat->trigger();
  EXPECT_EQ(Track(1).Sector[2]->FDCStatus[1], 0x40);
  EXPECT_EQ(Track(1).Sector[2]->DataSize(), 512);
  EXPECT_FALSE(Image->IsChanged());
}

TEST_F(Commands, WithTheWarningOffCommandsActAtOnce) {
  Window->Settings().WarnSectorChange = false;
  SelectSector(1, 2);
  Window->itmSectorResetFDC->trigger();
  EXPECT_EQ(Track(1).Sector[2]->FDCStatus[1], 0);
  EXPECT_TRUE(Script.Calls.empty());
  EXPECT_TRUE(Window->Workspace().ConfirmChange("change", "sector"));
}

TEST_F(Commands, UnformatATrackNodeDeletesItsSectorNodes) {
  SelectTrack(2);
  Window->PopupComponent = Window->tvwMain;
  Script.Answers = {QMessageBox::Yes};
  std::vector<TDSKTrack*> Unformatted;
  QObject::connect(&Window->Workspace(), &TWorkspace::trackUnformatting,
                   [&](TDSKTrack* T) { Unformatted.push_back(T); });
  Window->itmSectorUnformat->trigger();
  EXPECT_EQ(Script.CallsOf("Question")[0].Text,
            "You are about to unformat this track.\r\rEdit > Undo (Ctrl+Z) can take the change back.\r\rDo you know "
            "what you are doing?");
  EXPECT_EQ(Track(2).GetSectors(), 0);
  EXPECT_EQ(Window->SelectedNode()->childCount(), 0);
  EXPECT_EQ(Window->lvwMain->topLevelItemCount(), 0);
  ASSERT_EQ(Unformatted.size(), 1u);
  EXPECT_EQ(Unformatted[0], &Track(2));
  EXPECT_TRUE(Image->IsChanged());
}

// Right-click on rows of a track's sector list: each command acts on those rows only.
TEST_F(Commands, ListRowCommandsActOnTheSelectedRowsOnly) {
  struct Case {
    QAction* TfrmMain::*Command;
    std::vector<int> Rows;
    QString Question;
    std::function<bool(TDSKSector&)> Done;
  };
  const auto Ask = [](const QString& What) {
    return "You are about to " + What +
           ".\r\rEdit > Undo (Ctrl+Z) can take the change back.\r\rDo you know what you are doing?";
  };
  const std::vector<Case> Cases = {
      {&TfrmMain::itmSectorUnformat, {4}, Ask("unformat this sector"), [](TDSKSector& S) { return S.DataSize() == 0; }},
      {&TfrmMain::itmSectorUnformat,
       {4, 6},
       Ask("unformat these 2 sectors"),
       [](TDSKSector& S) { return S.DataSize() == 0; }},
      {&TfrmMain::itmSectorResetFDC,
       {2},
       Ask("reset FDC flags for this sector"),
       [](TDSKSector& S) { return S.FDCStatus[1] == 0 && S.FDCStatus[2] == 0; }},
      {&TfrmMain::itmSectorBlankData,
       {4, 6},
       Ask("format these 2 sectors"),
       [](TDSKSector& S) { return S.GetStatus() == ssFormattedBlank; }},
  };
  for (auto& S : Track(1).Sector) S->FDCStatus[1] = 0x20;
  for (const Case& C : Cases) {
    SelectTrack(1);
    for (const int Row : C.Rows) Window->lvwMain->topLevelItem(Row)->setSelected(true);
    Window->PopupComponent = Window->lvwMain;
    Window->popSectorPopup();
    Script.Calls.clear();
    Script.Answers = {QMessageBox::Yes};
    (Window.get()->*C.Command)->trigger();
    ASSERT_EQ(Script.CallsOf("Question").size(), 1u) << C.Question.toStdString();
    EXPECT_EQ(Script.CallsOf("Question")[0].Text, C.Question);
    for (int Slot = 0; Slot < 9; ++Slot) {
      const bool Chosen = std::find(C.Rows.begin(), C.Rows.end(), Slot) != C.Rows.end();
      EXPECT_EQ(C.Done(*Track(1).Sector[Slot]), Chosen) << C.Question.toStdString() << " slot " << Slot;
    }
    // The track keeps its sectors and their nodes.
    EXPECT_EQ(Track(1).GetSectors(), 9);
    EXPECT_EQ(NodeAt(Window->tvwMain, {"disk.dsk", "Side 0", "Tracks", "Track 1"})->childCount(), 9);
    // Put the track back for the next case.
    for (int Slot = 0; Slot < 9; ++Slot) {
      TDSKSector& Fresh = *Model->Disk().Side[0]->Track[1]->Sector[Slot];
      TDSKSector& S = *Track(1).Sector[Slot];
      S.SetDataSize(Fresh.DataSize());
      S.FDCSize = Fresh.FDCSize;
      for (size_t I = 0; I < Fresh.DataSize(); ++I) S.Data[I] = Fresh.Data[I];
      S.FDCStatus[1] = 0x20;
    }
  }
}

TEST_F(Commands, PropertiesOnOneListRowOpensOneWindow) {
  SelectTrack(1);
  Window->lvwMain->topLevelItem(3)->setSelected(true);
  Window->PopupComponent = Window->lvwMain;
  Window->itmSectorProperties->trigger();
  QStringList Titles;
  for (QDialog* Dialog : Window->findChildren<QDialog*>())
    if (Dialog != Window->dlgFind && Dialog->isVisible()) Titles << Dialog->windowTitle();
  EXPECT_EQ(Titles, QStringList({"Side 0 > Track 1 > Sector 3"}));
}

TEST_F(Commands, WithoutASelectedRowTheListPopupOffersNothing) {
  SelectTrack(1);
  Window->PopupComponent = Window->lvwMain;
  Window->popSectorPopup();
  for (QAction* Item :
       {Window->itmSectorProperties, Window->itmSectorResetFDC, Window->itmSectorBlankData, Window->itmSectorUnformat})
    EXPECT_FALSE(Item->isEnabled()) << Item->text().toStdString();
  // The tree's popup on the same track offers all of them.
  Window->PopupComponent = Window->tvwMain;
  Window->popSectorPopup();
  for (QAction* Item :
       {Window->itmSectorProperties, Window->itmSectorResetFDC, Window->itmSectorBlankData, Window->itmSectorUnformat})
    EXPECT_TRUE(Item->isEnabled()) << Item->text().toStdString();
}

TEST_F(Commands, FormatFromTheTreeFormatsTheNodesTrackOrSector) {
  Track(3).Sector[4]->SetDataSize(100);
  Track(3).Sector[6]->Unformat();
  Track(3).Sector[6]->FDCSize = 5;  // a code that no longer fits the size Format gives back
  SelectTrack(3);
  Window->PopupComponent = Window->tvwMain;
  Script.Answers = {QMessageBox::Yes, QMessageBox::Yes};
  Window->itmSectorBlankData->trigger();
  EXPECT_EQ(Script.CallsOf("Question")[0].Text,
            "You are about to format this track.\r\rEdit > Undo (Ctrl+Z) can take the change back.\r\rDo you know what "
            "you are doing?");
  for (int Slot = 0; Slot < 9; ++Slot) {
    EXPECT_EQ(Track(3).Sector[Slot]->DataSize(), 512) << Slot;
    EXPECT_EQ(Track(3).Sector[Slot]->FDCSize, 2) << Slot;
    EXPECT_EQ(Track(3).Sector[Slot]->GetStatus(), ssFormattedBlank) << Slot;
    EXPECT_EQ(Window->lvwMain->topLevelItem(Slot)->text(7), "Formatted (track filler)") << Slot;
  }
  EXPECT_TRUE(Image->IsChanged());
  SelectSector(2, 5);
  Window->itmSectorBlankData->trigger();
  EXPECT_EQ(Script.CallsOf("Question")[1].Text,
            "You are about to format this sector.\r\rEdit > Undo (Ctrl+Z) can take the change back.\r\rDo you know "
            "what you are doing?");
  EXPECT_EQ(Track(2).Sector[5]->GetStatus(), ssFormattedBlank);
  EXPECT_EQ(Track(2).Sector[4]->GetStatus(), ssFormattedInUse);
}

TEST_F(Commands, CommandsThatChangeNothingLeaveTheImageUnchanged) {
  Window->Settings().WarnSectorChange = false;
  Track(0).Sector[1]->FillSector(0xE5);  // already formatted with the track's filler
  Track(0).Sector[2]->Unformat();
  Window->PopupComponent = Window->tvwMain;
  // Each command is paired with a sector already in the state it would produce: slot 0 has no
  // flags, slot 1 holds only the filler, slot 2 has no data. The image must not count as changed
  // just because a command ran.
  const std::vector<std::pair<int, QAction*>> NoChange = {
      {0, Window->itmSectorResetFDC}, {1, Window->itmSectorBlankData}, {2, Window->itmSectorUnformat}};
  for (const auto& [Slot, Command] : NoChange) {
    SelectSector(0, Slot);
    Command->trigger();
    EXPECT_FALSE(Image->IsChanged()) << Command->text().toStdString();
  }
  // The flags of a track whose sectors are all clear: nothing to reset either.
  SelectTrack(0);
  Window->itmSectorResetFDC->trigger();
  EXPECT_FALSE(Image->IsChanged());
  // One sector that does change is enough.
  SelectTrack(1);
  Window->itmSectorResetFDC->trigger();
  EXPECT_TRUE(Image->IsChanged());
}

TEST_F(Commands, SectorPopupBelongsToTrackAndSectorNodesAndTheSectorList) {
  SelectTrack(0);
  EXPECT_TRUE(Window->lvwMain->property("SectorPopup").toBool());
  Select(*Window, {"disk.dsk", "Side 0"});
  EXPECT_FALSE(Window->lvwMain->property("SectorPopup").toBool());
}

TEST_F(Commands, FindIncludesTheFirstSectorOfTheSelectedNodeAndMovesOnFromASector) {
  const std::string Word = "quilvane";
  // The length is passed explicitly, so just the eight letters are written, with no terminating
  // zero. Capitals are used here so that this sector matches only while Match case is off.
  Track(0).Sector[0]->Data.Assign(10, reinterpret_cast<const uint8_t*>("QUILVANE"), 8);
  Track(2).Sector[0]->Data.Assign(40, reinterpret_cast<const uint8_t*>(Word.data()), 8);
  Track(2).Sector[3]->Data.Assign(70, reinterpret_cast<const uint8_t*>(Word.data()), 8);
  Window->dlgFind->edtFind->setText("quilvane");
  // From the image node: its very first sector holds the text in capitals.
  Window->tvwMain->setCurrentItem(Window->tvwMain->topLevelItem(0));
  Window->itmFindNext->trigger();
  EXPECT_EQ(NodeSector(Window->SelectedNode()), Track(0).Sector[0].get());
  // F3 moves on to the next sector holding it.
  Window->itmFindNext->trigger();
  EXPECT_EQ(NodeSector(Window->SelectedNode()), Track(2).Sector[0].get());
  Window->itmFindNext->trigger();
  EXPECT_EQ(NodeSector(Window->SelectedNode()), Track(2).Sector[3].get());
  // Nothing further: the selection stays and the status bar says so.
  Window->itmFindNext->trigger();
  EXPECT_EQ(NodeSector(Window->SelectedNode()), Track(2).Sector[3].get());
  EXPECT_EQ(Window->staBar->currentMessage(), "\"quilvane\" not found");
  // A track node includes its own first sector.
  SelectTrack(2);
  Window->itmFindNext->trigger();
  EXPECT_EQ(NodeSector(Window->SelectedNode()), Track(2).Sector[0].get());
  // Match case skips the capitals.
  Window->dlgFind->chkMatchCase->setChecked(true);
  Window->tvwMain->setCurrentItem(Window->tvwMain->topLevelItem(0));
  Window->dlgFind->btnFind->click();
  EXPECT_EQ(NodeSector(Window->SelectedNode()), Track(2).Sector[0].get());
}

TEST_F(Commands, FindWithEmptyTextDoesNothing) {
  Window->tvwMain->setCurrentItem(Window->tvwMain->topLevelItem(0));
  Window->dlgFind->edtFind->setText("");
  Window->itmFindNext->trigger();
  EXPECT_EQ(Window->SelectedNode(), Window->tvwMain->topLevelItem(0));
  // An empty search is not reported as a failed one: no "not found" message may appear.
  EXPECT_TRUE(Window->staBar->currentMessage().isEmpty());
}

TEST_F(Commands, FindStartsAtTheFirstDataCrossesSectorsAndSelectsTheMatch) {
  Window->Settings().WarnSectorChange = false;
  // The image's first track has no sectors: the search starts on the next one.
  SelectTrack(0);
  Window->itmSectorUnformat->trigger();
  Track(1).Sector[2]->Data.Assign(509, reinterpret_cast<const uint8_t*>("qui"), 3);
  Track(1).Sector[3]->Data.Assign(0, reinterpret_cast<const uint8_t*>("lvane"), 5);
  Track(2).Sector[6]->Data.Assign(5, reinterpret_cast<const uint8_t*>("QuilVane"), 8);
  Window->dlgFind->edtFind->setText("quilvane");
  for (const QStringList& From : {QStringList{"disk.dsk"}, QStringList{"disk.dsk", "Specification"},
                                  QStringList{"disk.dsk", "Side 0"}, QStringList{"disk.dsk", "Side 0", "Map"}}) {
    Select(*Window, From);
    Window->itmFindNext->trigger();
    // Found where it begins; its row is selected in the sector view.
    EXPECT_EQ(NodeSector(Window->SelectedNode()), Track(1).Sector[2].get()) << From.join(">").toStdString();
    EXPECT_EQ(Window->HexView->SelectionStart(), 509);
    EXPECT_EQ(Window->HexView->SelectionLength(), 3);
  }
  // Find next moves on; a match across two rows selects both.
  Window->itmFindNext->trigger();
  EXPECT_EQ(NodeSector(Window->SelectedNode()), Track(2).Sector[6].get());
  EXPECT_EQ(Window->HexView->SelectionStart(), 5);
  EXPECT_EQ(Window->HexView->SelectionLength(), 8);
  EXPECT_TRUE(Window->staBar->currentMessage().isEmpty());
  // Nothing further: the selection stays and the status bar says so.
  Window->itmFindNext->trigger();
  EXPECT_EQ(NodeSector(Window->SelectedNode()), Track(2).Sector[6].get());
  EXPECT_EQ(Window->staBar->currentMessage(), "\"quilvane\" not found");
  // From the unformatted track itself, and for a text found nowhere, it says so too.
  Window->dlgFind->edtFind->setText("nowhere");
  for (const QStringList& From : {QStringList{"disk.dsk"}, QStringList{"disk.dsk", "Specification"},
                                  QStringList{"disk.dsk", "Side 0", "Tracks", "Track 0"}}) {
    Select(*Window, From);
    Window->staBar->clearMessage();
    Window->itmFindNext->trigger();
    EXPECT_EQ(Window->staBar->currentMessage(), "\"nowhere\" not found") << From.join(">").toStdString();
    EXPECT_EQ(Window->SelectedNode(), NodeAt(Window->tvwMain, From));
  }
}

TEST_F(Commands, CopyPutsTheHeaderAndTheSelectedRowsOnTheClipboard) {
  Select(*Window, {"disk.dsk", "Side 0"});
  Window->lvwMain->topLevelItem(1)->setSelected(true);
  Window->lvwMain->topLevelItem(3)->setSelected(true);
  Window->itmEditCopy->trigger();
  EXPECT_EQ(Clipboard(),
            "Logical\tPhysical\tTrack side\tSectors\tSector size\tGap\tFiller\tInterleave\t\t\r\n"
            "1\t1\t4608\t9\t512\t78\t&E5\t\t\t\r\n"
            "3\t3\t4608\t9\t512\t78\t&E5\t\t\t\r\n");
  Window->lvwMain->clearSelection();
  Window->itmEditCopy->trigger();
  EXPECT_EQ(Clipboard(), "Logical\tPhysical\tTrack side\tSectors\tSector size\tGap\tFiller\tInterleave\t\t\r\n");
  // Key/value views keep their hidden header line.
  Window->tvwMain->setCurrentItem(Window->tvwMain->topLevelItem(0));
  Window->itmEditCopy->trigger();
  EXPECT_EQ(Clipboard(), "Key\tValue\t\r\n");
}

TEST_F(Commands, SelectAllThenCopyGivesTheWholeDump) {
  SelectSector(0, 1);
  Window->itmEditSelectAll->trigger();
  Window->itmEditCopy->trigger();
  // Every byte, as the hex area shows it.
  const QStringList Bytes = Clipboard().split(' ');
  // Exactly 512 pieces also means that the copied text has no space at its end, which would add an
  // empty piece, and that rows are not parted by line breaks.
  ASSERT_EQ(Bytes.size(), 512);
  for (int I : {0, 255, 511})
    EXPECT_EQ(Bytes[I].toInt(nullptr, 16), Track(0).Sector[1]->Data[static_cast<size_t>(I)]) << I;
}

TEST_F(Commands, DarkCheckMarksFollowTheMapWhicheverWayItChanges) {
  // The steps below toggle from this state, so a different starting value would turn every later
  // expectation around.
  ASSERT_TRUE(Window->DiskMap->DarkBlankSectors());
  Window->popDiskMapPopup();
  Window->itmDarkBlankSectorsPop->trigger();
  EXPECT_FALSE(Window->DiskMap->DarkBlankSectors());
  EXPECT_FALSE(Window->itmDarkUnusedSectors->isChecked());
  Window->itmDarkUnusedSectors->trigger();
  EXPECT_TRUE(Window->DiskMap->DarkBlankSectors());
  EXPECT_TRUE(Window->itmDarkBlankSectorsPop->isChecked());
  Window->Settings().DarkBlankSectors = false;
  // Changing the field alone does not reach the map or the menus; Apply passes it on, and both
  // check marks must then follow.
  Window->Settings().Apply();
  EXPECT_FALSE(Window->itmDarkUnusedSectors->isChecked());
  EXPECT_FALSE(Window->itmDarkBlankSectorsPop->isChecked());
}

TEST_F(Commands, StatusBarToggles) {
  // A child widget counts as visible only once its window is shown, so without this the last check
  // for a visible status bar could not pass.
  Window->show();
  Window->itmStatusBar->trigger();
  EXPECT_FALSE(Window->staBar->isVisible());
  EXPECT_FALSE(Window->itmStatusBar->isChecked());
  Window->itmStatusBar->trigger();
  EXPECT_TRUE(Window->staBar->isVisible());
  EXPECT_TRUE(Window->itmStatusBar->isChecked());
}

TEST_F(Commands, SaveMapAsWritesABitmapOfTheConfiguredSize) {
  Select(*Window, {"disk.dsk", "Side 0", "Map"});
  const std::string File = Dir.File("map.bmp");
  Window->Settings().SaveDiskMapWidth = 320;
  Window->Settings().SaveDiskMapHeight = 200;
  Script.SaveAnswers = {{Q(File), 1}, {QString(), 1}};
  Window->itmSaveMapAs->trigger();
  const QImage Saved(Q(File), "bmp");
  EXPECT_EQ(Saved.size(), QSize(320, 200));
  Window->itmSaveMapAs->trigger();  // cancelled: nothing happens
  EXPECT_EQ(Script.Unexpected, 0);
}

}  // namespace

namespace {

class SectorWindows : public guitest::WindowTest {};

TEST_F(SectorWindows, PropertiesOnATrackOpensOneWindowPerSectorAndClosingTheImageClosesThem) {
  const std::string Path = SaveModel(1, 2, 9, 512, "p.dsk");
  auto Window = Open({Q(Path)});
  Window->show();
  guitest::Select(*Window, {"p.dsk", "Side 0", "Tracks", "Track 1"});
  ASSERT_TRUE(Window->itmSectorProperties->isEnabled());
  Window->itmSectorProperties->trigger();
  const auto Open = [&Window] {
    int Count = 0;
    for (QDialog* Dialog : Window->findChildren<QDialog*>())
      if (Dialog != Window->dlgFind && Dialog->isVisible()) ++Count;
    return Count;
  };
  EXPECT_EQ(Open(), 9);
  EXPECT_TRUE(Script.Calls.empty());
  Window->itmClose->trigger();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(Open(), 0);
}

}  // namespace
