// The content tabs under the Files list: the chooser's tab first for real files, the
// picture as the core draws it, text as `cat` prints it, PNG and text saves, the drag of
// a listing, and Add's "Tokenise BASIC text" as one undo step.

#include <gtest/gtest.h>

#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QMimeData>
#include <QTabWidget>
#include <QToolButton>
#include <QUrl>
#include <filesystem>

#include "ContentView.h"
#include "CpmFileSystem.h"
#include "DiskFiles.h"
#include "DskFormatSpecification.h"
#include "DskReader.h"
#include "FileContent.h"
#include "FileHeaders.h"
#include "FilesView.h"
#include "GuiTest.h"

using namespace quilvane;

namespace {

// OpenReal puts this folder in front of an image's name. It comes from the build as a macro, so
// the tests run from any working directory.
const std::string Real = QUILVANE_REAL_FIXTURES_DIR;
const std::string MoneyMatters = "muckypaws__AmstradCPC__MoneyMattersArtWork.dsk";
const std::string Hello3 = "ha1tch__plus3__hello.dsk";
const std::string Cheats1 = "muckypaws__AmstradCPC__ChoiceCheatsVolume1Encrypted.dsk";
// OpenBuilt copies these ten bytes over the start of the disk's first sector, for formats built
// with Plus3 set.
const uint8_t Plus3Spec[10] = {0, 0, 40, 9, 2, 1, 3, 2, 0x2A, 0x52};

// The fixture keeps Path, an image file on disk, and Window, which shows it, in step: OpenReal and
// OpenBuilt set both and end on the Files list, which Pick needs. CoreData and Cat read Path
// afresh, so what they expect never comes from the window under test. For the same reason they do
// not see a change made in the window and not yet saved.
class ContentView : public guitest::WindowTest {
 protected:
  void OpenReal(const std::string& File) {
    // Path must be set first: SelectFiles takes the tree caption from its file name.
    Path = Real + "/" + File;
    // The new window is built before the assignment destroys the old one, so a test may call this
    // in a loop. Pointers into the earlier window, its rows or its image are dead afterwards.
    Window = Open({Q(Path)});
    SelectFiles();
  }
  // A formatted disk of the built-in format Row with headerless files, saved and opened.
  void OpenBuilt(int32_t Row, bool Plus3, const std::vector<std::pair<std::string, std::string>>& Files = {}) {
    // Everything is built in this local image through the core, then saved, and the window opens
    // the saved file. An ASSERT that fails here leaves only this function, not the test that
    // called it.
    TDSKImage image;
    image.Disk().Format(TDSKFormatSpecification(Row));
    // The bytes go in before TCpmFileSystem::Open, so that the file system is opened on the disk
    // as it will be saved.
    if (Plus3)
      for (size_t i = 0; i < 10; ++i) image.Disk().FirstSector()->Data[i] = Plus3Spec[i];
    std::string message;
    auto fs = TCpmFileSystem::Open(image, message);
    ASSERT_TRUE(fs) << message;
    for (const auto& [name, text] : Files) {
      // A fresh request for each file keeps the name and data of the one before from carrying
      // over.
      TCpmAddRequest request;
      ASSERT_TRUE(ParseCpmName(name, request.Name));
      request.Data.assign(text.begin(), text.end());
      // AddFile answers with an error text, so the empty string means success, and a failure
      // prints its reason.
      ASSERT_EQ(fs->AddFile(request), "");
    }
    Path = SaveModel(image, "disk.dsk");
    Window = Open({Q(Path)});
    SelectFiles();
  }
  void SelectFiles() { guitest::Select(*Window, {Q(std::filesystem::path(Path).filename().string()), "Files"}); }
  // Looked up through Window at each call, so it stays right after another image replaces the
  // window.
  TFileContentView& Content() { return *Window->ContentView; }
  void Pick(const QString& Name) { guitest::PickRows(Window->lvwMain, {Name}); }
  // The file's bytes (header off) and directory facts, as the core reads the image file.
  std::vector<uint8_t> CoreData(const std::string& Name, TContentSource& Source) {
    TLoadResult loaded = LoadImageFile(Path);
    // ASSERT works only in functions returning void. Here each EXPECT is paired with an early
    // return of no bytes, and Source is filled in only when the whole path succeeds.
    EXPECT_TRUE(loaded.Image);
    if (!loaded.Image) return {};
    TDiskFiles files = OpenDiskFiles(*loaded.Image);
    EXPECT_TRUE(files.Cpm);
    if (!files.Cpm) return {};
    const auto found = files.Cpm->Match(Name);
    EXPECT_EQ(found.size(), 1u) << Name;
    // found[0] is used next, so no match or several must stop here. Several would also leave open
    // which file was meant.
    if (found.size() != 1) return {};
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_TRUE(files.Cpm->Extract(*found[0], ceData, bytes, error)) << error;
    Source = ContentSourceOf(found[0]->Header, found[0]->Name);
    return bytes;
  }
  // What `cat` prints on stdout for the file.
  std::string Cat(const std::string& Name, const std::string& Options = "") {
    // Path and Name are quoted for the shell, since a name such as #PIRATE.BIN holds a character
    // the shell treats specially. Options is left unquoted so that "--as disasm" arrives as two
    // arguments. Messages on stderr are dropped, leaving only the text to compare.
    const test::CommandResult run = test::Run("{ " + test::Quote(QUILVANE_CLI_PATH) + " cat " + test::Quote(Path) +
                                              " " + test::Quote(Name) + " " + Options + " 2>/dev/null; }");
    EXPECT_EQ(run.Exit, 0) << Name;
    return run.Output;
  }

  // One char for each byte, with no decoding, so zeros and line ends take part in comparisons as
  // they are.
  static std::string Text(const std::vector<uint8_t>& Bytes) { return {Bytes.begin(), Bytes.end()}; }

  std::string Path;
  std::unique_ptr<TfrmMain> Window;
};

using TTab = TFileContentView::TTab;

TEST_F(ContentView, SelectingOneFileShowsTheChoosersTabFirstAndEveryTabStaysThere) {
  struct Case {
    std::string Image;
    QString File;
    TTab Tab;
    QString Dialect;  // the listing's dialect the view starts on
  };
  const Case cases[] = {
      {MoneyMatters, "GETADDR.BAS", TFileContentView::ctListing, "Locomotive BASIC"},
      {MoneyMatters, "COZMO.SCR", TFileContentView::ctPicture, "Locomotive BASIC"},
      {Cheats1, "DISKMENU.BIN", TFileContentView::ctDisassembly, "Locomotive BASIC"},
      {"muckypaws__AmstradCPC__PinballCode.dsk", "MAVE", TFileContentView::ctText, "Locomotive BASIC"},
      {Hello3, "HELLO.BAS", TFileContentView::ctListing, "Sinclair BASIC"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.File.toStdString());
    OpenReal(c.Image);
    // With the Files node selected but no file picked yet, there is no content to show.
    EXPECT_TRUE(Content().isHidden());
    Pick(c.File);
    EXPECT_FALSE(Content().isHidden());
    EXPECT_FALSE(Window->DiskMap->isHidden());  // the map still lights the file's sectors
    EXPECT_EQ(Content().AutomaticTab(), c.Tab);
    EXPECT_EQ(Content().CurrentTab(), c.Tab);
    const QStringList order = Content().TabOrder();
    // The length together with the search for every name below shows that moving the chosen tab to
    // the front loses no other tab.
    ASSERT_EQ(order.size(), TFileContentView::TabCount);
    EXPECT_EQ(order[0], TFileContentView::TabName(c.Tab));
    for (int t = 0; t < TFileContentView::TabCount; ++t)
      EXPECT_TRUE(order.contains(TFileContentView::TabName(static_cast<TTab>(t))));
    // Checked for every case, even where the listing is not the tab in front: the dialect is
    // already set for COZMO.SCR, which opens on its picture.
    EXPECT_EQ(Content().cboDialect->currentText(), c.Dialect);
    // Two files selected: no content, the map alone.
    guitest::PickRows(Window->lvwMain,
                      {Window->lvwMain->topLevelItem(0)->text(0), Window->lvwMain->topLevelItem(1)->text(0)});
    EXPECT_TRUE(Content().isHidden());
  }
  // Built files: a README ended CP/M's way, and bytes that are nothing in particular.
  std::string data;
  // The values run 11, 48, 85 and so on, wrapping at 256: i = 7 gives 270, stored as 14. As 37 is
  // odd, the first 256 bytes hold every value once and the last 44 repeat the start, so the data
  // does not look like text.
  for (int i = 0; i < 300; ++i) data += static_cast<char>((i * 37 + 11) & 0xFF);
  OpenBuilt(3, false,
            {{"README.TXT", "This disk holds the game.\r\nType RUN\"DISC to start.\r\n\x1A\x1A"}, {"DATA.DAT", data}});
  Pick("README.TXT");
  EXPECT_EQ(Content().AutomaticTab(), TFileContentView::ctText);
  // Each CR LF is shown as a single line feed, and the two closing 0x1A bytes, the CP/M end of
  // text mark, are not shown.
  EXPECT_EQ(Content().TabText(TFileContentView::ctText), "This disk holds the game.\nType RUN\"DISC to start.\n");
  Pick("DATA.DAT");
  EXPECT_EQ(Content().AutomaticTab(), TFileContentView::ctHex);
  EXPECT_EQ(Content().TabOrder().first(), "Hex");
  ASSERT_NE(Content().HexView->Sector(), nullptr);
  // The exact length, not 384, which is 300 rounded up to whole CP/M records of 128 bytes.
  EXPECT_EQ(Content().HexView->Sector()->StoredSize(), 300u);
}

TEST_F(ContentView, EveryTabCanBeChosenOverTheChooser) {
  OpenReal(Cheats1);
  Pick("DISKMENU.BIN");
  Content().SetCurrentTab(TFileContentView::ctHex);
  EXPECT_EQ(Content().CurrentTab(), TFileContentView::ctHex);
  ASSERT_NE(Content().HexView->Sector(), nullptr);
  EXPECT_FALSE(Content().HexView->isHidden());
  EXPECT_EQ(Content().HexView->Sector()->StoredSize(), 1360u);
  EXPECT_EQ(Content().HexView->Sector()->GetCopyCount(), 1);
  TContentSource source;
  const std::vector<uint8_t> data = CoreData("DISKMENU.BIN", source);
  // This has to stop the test on a mismatch, because the loop below indexes up to byte 1359, the
  // last one.
  ASSERT_EQ(data.size(), 1360u);
  for (const size_t at : {size_t{0}, size_t{1}, size_t{1359}})
    EXPECT_EQ(Content().HexView->Sector()->StoredByte(at), data[at]) << at;
  // A binary listed as BASIC says what it found instead of failing.
  Content().SetCurrentTab(TFileContentView::ctListing);
  EXPECT_FALSE(Content().TabNotes(TFileContentView::ctListing).isEmpty());
  // The hex tab is read-only: typing into it changes nothing.
  EXPECT_EQ(ImageOf(Content().HexView->Sector()), nullptr);
}

TEST_F(ContentView, AFileThatCannotBeReadSaysWhyInPlaceOfTheTabs) {
  OpenReal(MoneyMatters);
  Pick("STUDIO.BIN");
  EXPECT_FALSE(Content().isHidden());
  EXPECT_TRUE(Content().tabContent->isHidden());
  EXPECT_EQ(Content().lblProblem->text(), "STUDIO.BIN: block 97 cannot be read.");
  // Picking a readable file next checks that the problem text does not stay behind and that the
  // tabs return.
  Pick("GETADDR.BAS");
  EXPECT_FALSE(Content().tabContent->isHidden());
  EXPECT_TRUE(Content().lblProblem->isHidden());
}

TEST_F(ContentView, ADeletedFileShowsWhatItsBlocksHoldNow) {
  // Built by hand instead of with OpenBuilt, because the deletion has to come between adding the
  // file and saving the image.
  TDSKImage image;
  image.Disk().Format(TDSKFormatSpecification(3));
  std::string message;
  auto fs = TCpmFileSystem::Open(image, message);
  ASSERT_TRUE(fs) << message;
  TCpmAddRequest request;
  ASSERT_TRUE(ParseCpmName("GONE.TXT", request.Name));
  const std::string text = "Deleted but still here.\r\n";
  request.Data.assign(text.begin(), text.end());
  ASSERT_EQ(fs->AddFile(request), "");
  ASSERT_EQ(fs->DeleteFile(*fs->Find(0, request.Name)), "");
  Path = SaveModel(image, "deleted.dsk");
  Window = Open({Q(Path)});
  SelectFiles();
  Pick("GONE.TXT");
  ASSERT_FALSE(Content().isHidden());
  EXPECT_EQ(Content().AutomaticTab(), TFileContentView::ctText);
  // Only the start is compared, which leaves open what the view shows after the 25 bytes that were
  // written.
  EXPECT_TRUE(Content().TabText(TFileContentView::ctText).startsWith("Deleted but still here.\n"));
}

TEST_F(ContentView, ListingNotesSayWhatTheDecoderFound) {
  OpenReal("cpcsdk__rust.cpclib__pirate.dsk");
  Pick("#PIRATE.BIN");
  EXPECT_EQ(Content().AutomaticTab(), TFileContentView::ctListing);
  EXPECT_TRUE(Content().TabNotes(TFileContentView::ctListing).contains("protected"))
      << Content().TabNotes(TFileContentView::ctListing).toStdString();
  // A protected program can be listed on screen, but its listing cannot be dragged out.
  EXPECT_FALSE(Content().btnDragListing->isEnabled());
}

TEST_F(ContentView, CopiedTextIsWhatCatPrints) {
  struct Case {
    std::string Image, File;
    TTab Tab;
    // Empty where cat's own choice of form should match the tab. STUDIO1.BIN asks for the
    // disassembly by name, to match the tab forced on the view.
    std::string CatOptions;
  };
  const Case cases[] = {
      {MoneyMatters, "GETADDR.BAS", TFileContentView::ctListing, ""},
      {MoneyMatters, "PROP.BAS", TFileContentView::ctListing, ""},
      {MoneyMatters, "STUDIO1.BIN", TFileContentView::ctDisassembly, "--as disasm"},
      {Cheats1, "DISKMENU.BIN", TFileContentView::ctDisassembly, ""},
      {Hello3, "ALOUETTE.BAS", TFileContentView::ctListing, ""},
      {"muckypaws__AmstradCPC__8kSectAndSpeedlock.dsk", "CHECK.ADM", TFileContentView::ctDisassembly, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.File);
    OpenReal(c.Image);
    Pick(Q(c.File));
    Content().SetCurrentTab(c.Tab);
    Content().CopyText();
    const std::string copied = QGuiApplication::clipboard()->text().toStdString();
    // Two empty texts would compare equal, so an empty copy has to fail by itself.
    EXPECT_FALSE(copied.empty());
    EXPECT_EQ(copied, Cat(c.File, c.CatOptions));
  }
}

TEST_F(ContentView, ThePictureHasTheCoreRenderersPixelsInEveryModeAndAspect) {
  OpenReal(MoneyMatters);
  Pick("COZMO.SCR");
  TContentSource source;
  const std::vector<uint8_t> data = CoreData("COZMO.SCR", source);
  // Every screen of the art disk is detailed mode 0 art, guessed as such.
  for (const char* screen : {"BOINGY.SCR", "COZMO.BAK", "FIZZY.SCR", "MISC.SCR", "PIGGY.SCR", "COZMO.SCR"}) {
    Pick(screen);
    EXPECT_EQ(Content().Mode(), 0) << screen;
    EXPECT_EQ(Content().cboMode->currentData().toInt(), 0);
  }
  // Mode -1 asks the view to guess, and the expected mode then comes from GuessCpcMode on the same
  // bytes. The last pair repeats mode 0 with the aspect correction on.
  for (const auto& [mode, aspect] : {std::pair{-1, false}, {0, false}, {1, false}, {2, false}, {0, true}}) {
    // Gives each pair its own number in a failure: -10, 0, 10 and 20 for the plain modes, 1 for
    // mode 0 with aspect.
    SCOPED_TRACE(mode * 10 + aspect);
    Content().SetScreen(scCpc, mode);
    Content().SetAspect(aspect);
    const int drawn = mode < 0 ? GuessCpcMode(data) : mode;
    EXPECT_EQ(Content().cboMode->currentData().toInt(), drawn);
    const TPicture expected = DrawScreenFile(scCpc, drawn, data, aspect);
    const QImage image = Content().Picture();
    // Both sizes must match before the loop, which reads the expected picture at the view's
    // coordinates.
    ASSERT_EQ(image.width(), expected.Width);
    ASSERT_EQ(image.height(), expected.Height);
    EXPECT_EQ(image.width(), aspect ? 640 : (drawn == 0 ? 160 : drawn == 1 ? 320 : 640));
    // Wrong pixels are counted and checked once, so a bad picture gives one failure instead of
    // thousands.
    int wrong = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) {
        const QRgb p = image.pixel(x, y);
        const auto want = expected.Pixel(x, y);
        wrong += qRed(p) != want[0] || qGreen(p) != want[1] || qBlue(p) != want[2] || qAlpha(p) != want[3];
      }
    EXPECT_EQ(wrong, 0);
  }
  // Not a Spectrum screen: no picture, and the note says why.
  Content().SetScreen(scSpectrum);
  EXPECT_TRUE(Content().Picture().isNull());
  // A Spectrum screen is 6912 bytes: 6144 of bitmap and 768 of colour attributes.
  EXPECT_TRUE(Content().TabNotes(TFileContentView::ctPicture).contains("6912"));
}

TEST_F(ContentView, SavesThePictureAsPngAndTheListingAsText) {
  OpenReal(MoneyMatters);
  Pick("COZMO.SCR");
  const std::string png = Dir.File("cozmo.png");
  // The answer must be queued before the call that opens the dialog.
  Script.SaveAnswers.push_back({Q(png)});
  Content().SavePictureAs();
  ASSERT_EQ(Script.CallsOf("SaveFile").size(), 1u);
  EXPECT_EQ(Script.CallsOf("SaveFile")[0].Text, "COZMO.png");
  const QImage back(Q(png));
  ASSERT_FALSE(back.isNull());
  // At the monitor's proportions unless the user asks for one pixel per pixel.
  EXPECT_EQ(back.size(), QSize(640, 400));
  EXPECT_EQ(back.size(), Content().Picture().size());
  // The PNG reader picks its own pixel format, so the loaded image is converted before the two are
  // compared pixel by pixel.
  EXPECT_EQ(back.convertToFormat(QImage::Format_RGBA8888), Content().Picture());

  Pick("GETADDR.BAS");
  const std::string bas = Dir.File("getaddr.bas");
  Script.SaveAnswers.push_back({Q(bas)});
  Content().SaveTextAs();
  EXPECT_EQ(Script.CallsOf("SaveFile").back().Text, "GETADDR.bas");
  EXPECT_EQ(Text(test::ReadFile(bas)), Cat("GETADDR.BAS"));
  // A folder that cannot take the file: a box names it, nothing is left behind.
  EXPECT_FALSE(Content().SaveText(TFileContentView::ctListing, Q(Dir.File("no/such/folder/x.bas"))));
  ASSERT_EQ(Script.CallsOf("Message").size(), 1u);
  EXPECT_TRUE(Script.CallsOf("Message")[0].Text.contains("x.bas"));
  EXPECT_EQ(Script.Unexpected, 0);
}

TEST_F(ContentView, ADraggedListingIsABasFileAndText) {
  OpenReal(MoneyMatters);
  Pick("GETADDR.BAS");
  // The caller owns the returned drag data, so the test holds it in a unique_ptr.
  std::unique_ptr<QMimeData> data(Content().ListingDragData());
  ASSERT_TRUE(data);
  ASSERT_EQ(data->urls().size(), 1);
  const QString file = data->urls()[0].toLocalFile();
  EXPECT_TRUE(file.endsWith("/GETADDR.bas"));
  const std::string listing = Cat("GETADDR.BAS");
  EXPECT_EQ(Text(test::ReadFile(file.toStdString())), listing);
  EXPECT_EQ(data->text().toStdString(), listing);
}

TEST_F(ContentView, TokenisedAddListsItsTextBackAndUndoTakesItAway) {
  struct Case {
    int32_t Row;
    bool Plus3;
    std::string Text;
    TFileHeaderKind Header;
    QString Dialect;
  };
  const Case cases[] = {
      {3, false, "10 MODE 1:PRINT \"HELLO\"\n20 FOR i=1 TO 10:PRINT i:NEXT\n30 GOTO 10\n", fhAmsdos,
       "Locomotive BASIC"},
      {0, true, "10 PRINT \"HELLO\"\n20 GO TO 10\n", fhPlus3dos, "Sinclair BASIC"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Row);
    OpenBuilt(c.Row, c.Plus3);
    const std::string listing = Dir.File("hello.bas");
    test::WriteFile(listing, std::vector<uint8_t>(c.Text.begin(), c.Text.end()));
    Script.OpenAnswers.push_back({Q(listing)});
    Window->FFiles->itmAdd->trigger();
    // Suggested for a .bas file, named for the disk's BASIC.
    ASSERT_EQ(Script.CallsOf("OpenFiles").size(), 1u);
    EXPECT_TRUE(Script.CallsOf("OpenFiles")[0].Text.contains("Tokenise BASIC text"));
    // The first word of the dialect is enough: "Locomotive" or "Sinclair".
    EXPECT_TRUE(Script.CallsOf("OpenFiles")[0].Text.contains(c.Dialect.section(' ', 0, 0)));
    // Clearing the calls lets the next case expect exactly one OpenFiles call again.
    Script.Calls.clear();
    TDSKImage* image = Window->GetCurrentImage();
    // The added file exists only in the window's image so far, so the check reads that image and
    // not the file at Path.
    TDiskFiles files = OpenDiskFiles(*image);
    ASSERT_TRUE(files.Cpm);
    const auto found = files.Cpm->Match("HELLO.BAS");
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0]->Header.Kind, c.Header);
    Pick("HELLO.BAS");
    EXPECT_EQ(Content().AutomaticTab(), TFileContentView::ctListing);
    EXPECT_EQ(Content().cboDialect->currentText(), c.Dialect);
    // The text went in as tokens and is decoded again for the listing, so equality here proves the
    // round trip in both dialects.
    EXPECT_EQ(Content().TabText(TFileContentView::ctListing).toStdString(), c.Text);
    EXPECT_EQ(Window->itmUndo->text(), "Undo Add file HELLO.BAS");
    Window->itmUndo->trigger();
    EXPECT_EQ(guitest::RowNamed(Window->lvwMain, "HELLO.BAS"), nullptr);
    // Undo also takes back the changed mark, so the image counts as it was when opened.
    EXPECT_FALSE(image->IsChanged());
    EXPECT_EQ(Script.Unexpected, 0);
  }
}

TEST_F(ContentView, AListingThatCannotBeTokenisedIsABoxNamingTheLineAndAddsNothing) {
  OpenBuilt(3, false);
  const std::string listing = Dir.File("broken.bas");
  // The first line is valid and the second has no line number, so the refusal comes after part of
  // the text was already good, and still nothing may be added.
  const std::string text = "10 PRINT \"A\"\nPRINT \"no number\"\n";
  test::WriteFile(listing, std::vector<uint8_t>(text.begin(), text.end()));
  Script.OpenAnswers.push_back({Q(listing)});
  Window->FFiles->itmAdd->trigger();
  ASSERT_EQ(Script.CallsOf("Message").size(), 1u);
  const QString box = Script.CallsOf("Message")[0].Text;
  EXPECT_TRUE(box.contains("broken.bas")) << box.toStdString();
  EXPECT_TRUE(box.contains("line 2")) << box.toStdString();
  // The disk was built without files, so the list may have no rows; the row is looked up only when
  // there are some.
  EXPECT_EQ(Window->lvwMain->topLevelItemCount() > 0 ? guitest::RowNamed(Window->lvwMain, "BROKEN.BAS") : nullptr,
            nullptr);
  EXPECT_FALSE(Window->GetCurrentImage()->IsChanged());
  // A refused add must not leave an empty undo step either.
  EXPECT_FALSE(Window->itmUndo->isEnabled());
}

TEST_F(ContentView, TheOptionIsOffForOtherFilesAndTheUsersChoiceHolds) {
  OpenBuilt(3, false);
  const std::string text = "10 PRINT \"A\"\n";
  const std::string plain = Dir.File("notes.txt");
  test::WriteFile(plain, std::vector<uint8_t>(text.begin(), text.end()));
  Script.OpenAnswers.push_back({Q(plain)});
  Window->FFiles->itmAdd->trigger();
  TDiskFiles files = OpenDiskFiles(*Window->GetCurrentImage());
  ASSERT_EQ(files.Cpm->Match("NOTES.TXT").size(), 1u);
  EXPECT_EQ(files.Cpm->Match("NOTES.TXT")[0]->Header.Kind, fhNone);
  // A .bas the user chose to add as it is stays text.
  const std::string bas = Dir.File("keep.bas");
  test::WriteFile(bas, std::vector<uint8_t>(text.begin(), text.end()));
  Script.OpenAnswers.push_back({Q(bas)});
  // Answers the tokenise option with off, against the suggestion made for a .bas name. The first
  // add queued no such answer and took the option as offered.
  Script.OptionAnswers.push_back(false);
  Window->FFiles->itmAdd->trigger();
  // Opened again because the earlier view of the files was made before this add.
  files = OpenDiskFiles(*Window->GetCurrentImage());
  ASSERT_EQ(files.Cpm->Match("KEEP.BAS").size(), 1u);
  EXPECT_EQ(files.Cpm->Match("KEEP.BAS")[0]->Header.Kind, fhNone);
  EXPECT_EQ(Script.Unexpected, 0);
}

}  // namespace
