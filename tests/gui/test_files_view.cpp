// The Files node: which images get one, its list, the file commands through the
// scripted prompts, the byte viewer, drops and the map's highlight.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QDropEvent>
#include <QMimeData>
#include <QSpinBox>
#include <QStatusBar>
#include <QUrl>
#include <filesystem>

#include "CpmFileSystem.h"
#include "DiskFiles.h"
#include "DskFormatSpecification.h"
#include "FileHeaders.h"
#include "FilesView.h"
#include "GuiTest.h"

using namespace quilvane;

namespace {

using guitest::Headers;
using guitest::ListRows;
using guitest::NodeAt;
using guitest::Select;

// Fills byte i with i * 7 + Seed + (i >> 8), cut to 8 bits. Within a run of 256 bytes no value
// repeats, and the last term shifts the next run by one, so blocks joined in the wrong order fail
// a comparison. With Seed 1, byte 0 is 1, byte 1 is 8 and byte 256 is 2 (1792 + 1 + 1, modulo
// 256).
std::vector<uint8_t> Pattern(size_t Size, uint8_t Seed) {
  std::vector<uint8_t> bytes(Size);
  for (size_t i = 0; i < Size; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + Seed + (i >> 8));
  return bytes;
}

// A name that does not parse is recorded as a failure through EXPECT, but the test goes on with
// whatever n then holds, since a function that returns a value cannot use ASSERT.
TCpmName Name(const std::string& Text) {
  TCpmName n{};
  EXPECT_TRUE(ParseCpmName(Text, n)) << Text;
  return n;
}

// Direct children alone, by the text of their first column; deeper nodes are not visited.
QStringList Children(QTreeWidgetItem* Node) {
  QStringList names;
  for (int i = 0; i < Node->childCount(); ++i) names << Node->child(i)->text(0);
  return names;
}

// Folder of ready-made disk images, set when the tests are built. Tests that open one of these
// leave Image null, so they must not call Serialised or SavedBack.
const std::string Real = QUILVANE_REAL_FIXTURES_DIR;
// Written by OpenFormatted over the first ten bytes of the first sector when its Plus3 argument is
// true.
const uint8_t Plus3Spec[10] = {0, 0, 40, 9, 2, 1, 3, 2, 0x2A, 0x52};

// Fixture around one open image. OpenFormatted, or a test by hand, sets Path and Window first;
// SelectFiles, View, Row and Pick then work on that window. Rows can be remade by a command, so
// look them up again through Row instead of keeping a pointer across one.
class FilesView : public guitest::WindowTest {
 protected:
  // A formatted image of a built-in format with files added by the core, saved and opened.
  void OpenFormatted(int32_t Row, const std::vector<std::pair<std::string, std::vector<uint8_t>>>& Files = {},
                     bool Plus3 = false) {
    // This image is a scratch copy that ends with the function. The window gets its own by loading
    // the saved file, so changes made here after the save would not be seen.
    TDSKImage image;
    image.Disk().Format(TDSKFormatSpecification(Row));
    // The bytes must be in place before TCpmFileSystem::Open below, which is given no format and
    // has to go by what the image holds.
    if (Plus3)
      for (size_t i = 0; i < 10; ++i) image.Disk().FirstSector()->Data[i] = Plus3Spec[i];
    std::string message;
    auto fs = TCpmFileSystem::Open(image, message);
    // ASSERT needs a function that returns void, so the results of this helper go into Path,
    // Window and Image.
    ASSERT_TRUE(fs) << message;
    for (const auto& [name, data] : Files) {
      TCpmAddRequest request;
      request.Name = Name(name);
      request.Data = data;
      // AddFile answers with an error text; an empty one means the file went in.
      ASSERT_EQ(fs->AddFile(request), "");
    }
    Path = SaveModel(image, "disk.dsk");
    // On a second call the new window is built first and the assignment then destroys the old one.
    // Image has to be fetched again straight afterwards, because it belonged to the old window.
    Window = Open({Q(Path)});
    Image = Window->GetCurrentImage();
    SelectFiles();
  }
  // The image's root node carries the file name without its folder, so Path must be the file that
  // Window has open.
  void SelectFiles() {
    Select(*Window, {QString::fromStdString(std::filesystem::path(Path).filename().string()), "Files"});
  }
  TFilesView& View() { return *Window->FFiles; }
  QTreeWidgetItem* Row(const QString& Name) { return guitest::RowNamed(Window->lvwMain, Name); }
  void Pick(const QStringList& Names) { guitest::PickRows(Window->lvwMain, Names); }
  // The image's file system as the core reads the saved file back.
  TDiskFiles SavedBack(std::unique_ptr<TDSKImage>& Holder) {
    // Saves the window's image, loads Path into a second image and opens the files of that one, so
    // the checks see what reached the disk and not the window's memory. The loaded image moves
    // into Holder to outlive this call; callers declare Holder before the result so that it is
    // destroyed after it. If loading fails, the failure is recorded and an empty image stands in,
    // which keeps the dereference valid.
    EXPECT_TRUE(Window->Workspace().SaveImage(Image));
    TLoadResult loaded = LoadImageFile(Path);
    EXPECT_TRUE(loaded.Image);
    Holder = loaded.Image ? std::move(loaded.Image) : std::make_unique<TDSKImage>();
    return OpenDiskFiles(*Holder);
  }
  // Writes the image to memory in the extended format without touching its file. Comparing two
  // results shows whether a command altered anything that gets saved, even if the changed flag was
  // not set.
  std::vector<uint8_t> Serialised() {
    TVectorSink sink;
    EXPECT_TRUE(Image->SaveFileDSK(sink, diExtendedDSK, false));
    return sink.Buffer;
  }

  // Host file of the open image; SelectFiles takes the root node's name from it and SavedBack
  // reloads it.
  std::string Path;
  std::unique_ptr<TfrmMain> Window;
  // Borrowed from Window's workspace, never deleted here, and null until a test or OpenFormatted
  // sets it.
  TDSKImage* Image = nullptr;
};

TEST_F(FilesView, NodeForEveryFileSystemTheCoreFinds) {
  struct Case {
    std::string File;
    QString FirstFile;
  };
  const Case cases[] = {{"ha1tch__plus3__hello.dsk", "ALOUETTE.BAS"},
                        {"programandala-net__solo-forth__disk_0_boot.720.dsk", "CHLO.FZX"},
                        {"jeromelesaux__dsk__ironman.dsk", "IRONMAN.SCR"},
                        {"muckypaws__AmstradCPC__ChoiceCheatsVolume1Encrypted.dsk", "BFMOF.DSK"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.File);
    Path = Real + "/" + c.File;
    // Replaces the window of the previous pass, so node pointers must not be carried from one pass
    // to the next.
    Window = Open({Q(Path)});
    QTreeWidgetItem* files = NodeAt(Window->tvwMain, {Q(c.File), "Files"});
    ASSERT_NE(files, nullptr);
    EXPECT_EQ(NodeKind(files), itFiles);
    SelectFiles();
    ASSERT_GT(Window->lvwMain->topLevelItemCount(), 0);
    EXPECT_EQ(Window->lvwMain->topLevelItem(0)->text(0), c.FirstFile);
    EXPECT_EQ(Window->pnlListLabel->Caption(), Q(c.File) + " > Files");
    // isHidden() reads the widget's own state, so it can be false even while a parent is not on
    // screen, where isVisible() would be false as well.
    EXPECT_FALSE(Window->DiskMap->isHidden());
  }
  // Built ones: +3 with its block, CF2DD, CPC system and data.
  for (const auto& [row, plus3] : {std::pair{0, true}, {1, false}, {2, false}, {3, false}}) {
    SCOPED_TRACE(row);
    // The file name is the same on each pass, but the window is new, so the node found below
    // belongs to this row's format. Row 0 is the one that gets Plus3Spec.
    OpenFormatted(row, {}, plus3);
    EXPECT_NE(NodeAt(Window->tvwMain, {"disk.dsk", "Files"}), nullptr);
  }
}

TEST_F(FilesView, UnknownLayoutGetsNoNodeButTheCoresReason) {
  Path = SaveModel(1, 3, 9, 512, "odd.dsk");
  Window = Open({Q(Path)});
  QTreeWidgetItem* root = NodeAt(Window->tvwMain, {"odd.dsk"});
  ASSERT_NE(root, nullptr);
  EXPECT_FALSE(Children(root).contains("Files"));
  Select(*Window, {"odd.dsk", "Messages"});
  std::string reason;
  // Open is expected to fail here and to fill reason. Asking the core for the text keeps its
  // wording out of the test.
  EXPECT_FALSE(TCpmFileSystem::Open(*Window->GetCurrentImage(), reason));
  // ListRows joins the columns with a bar, so the leading bar stands for an empty first column in
  // the last message.
  EXPECT_EQ(ListRows(Window->lvwMain).back(), "|" + Q(reason));
  for (QAction* a : {View().itmExtract, View().itmAdd, View().itmDelete}) EXPECT_FALSE(a->isEnabled());
}

TEST_F(FilesView, ListShowsTheCoresColumnsFreeSpaceAndDeletedFilesApart) {
  // The 0x1A in the middle must not shorten the listed size: the READ.ME row below still shows 4
  // bytes.
  std::vector<uint8_t> text = {'H', 'I', 0x1A, 'X'};
  OpenFormatted(3, {{"READ.ME", text}, {"GAME.BIN", Pattern(3000, 1)}, {"GONE.BIN", Pattern(100, 2)}});
  // A deleted file: the core deletes it, then the window is shown it afresh.
  {
    // Works on the window's own image behind its back, so the list is out of date until
    // MarkChanged is called after this block.
    TDiskFiles files = OpenDiskFiles(*Image);
    ASSERT_EQ(files.Cpm->DeleteFile(*files.Cpm->Find(0, Name("GONE.BIN"))), "");
  }
  Window->Workspace().MarkChanged(Image);
  // Opened again after the deletion, so that the free space computed for the summary row counts
  // the block GONE.BIN gave up.
  TDiskFiles files = OpenDiskFiles(*Image);
  EXPECT_EQ(Headers(Window->lvwMain), QStringList({"Name", "User", "Size", "Attributes", "Blocks", "Status"}));
  const auto rows = ListRows(Window->lvwMain);
  // Two files, the summary row, the heading of the deleted files and one deleted file. The files
  // were added as READ.ME, then GAME.BIN, but are listed the other way round.
  ASSERT_EQ(rows.size(), 5u);
  // 3000 bytes take three blocks: two blocks of 1024 hold 2048, and the third takes the remaining
  // 952.
  EXPECT_EQ(rows[0], "GAME.BIN|0|3000|---|3|");
  EXPECT_EQ(rows[1], "READ.ME|0|4|---|1|");
  EXPECT_EQ(Window->lvwMain->topLevelItem(2)->text(0),
            "CPC data: 2 files, " + QString::fromStdString(CpmFreeText(*files.Cpm)));
  EXPECT_TRUE(Window->lvwMain->topLevelItem(2)->isFirstColumnSpanned());
  EXPECT_EQ(Window->lvwMain->topLevelItem(3)->text(0), "Deleted files");
  // User and attributes are blank for a deleted file, while its size and block count are still
  // shown.
  EXPECT_EQ(rows[4], "GONE.BIN||100||1|recoverable");
  // Deleted rows take Recover, not Delete.
  Pick({"GONE.BIN"});
  EXPECT_TRUE(View().itmRecover->isEnabled());
  EXPECT_FALSE(View().itmDelete->isEnabled());
  Pick({"GAME.BIN"});
  EXPECT_FALSE(View().itmRecover->isEnabled());
  EXPECT_TRUE(View().itmDelete->isEnabled());
  EXPECT_TRUE(View().itmRename->isEnabled());
}

TEST_F(FilesView, ExtractAllWritesWhatTheCommandLineGets) {
  Path = Real + "/programandala-net__solo-forth__disk_0_boot.180.dsk";
  Window = Open({Q(Path)});
  SelectFiles();
  test::TempDir out, cli;
  // Answers are queued before the action is triggered, because the prompt takes its answer while
  // trigger() runs.
  Script.DirectoryAnswers.push_back(Q(out.Path().string()));
  View().itmExtractAll->trigger();
  const test::CommandResult run = test::Run(test::Quote(QUILVANE_CLI_PATH) + " get " + test::Quote(Path) +
                                            " '*.*' -o " + test::Quote(cli.Path().string()));
  ASSERT_EQ(run.Exit, 0) << run.Output;
  size_t count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(cli.Path())) {
    ++count;
    const auto mine = out.Path() / entry.path().filename();
    ASSERT_TRUE(std::filesystem::exists(mine)) << mine;
    EXPECT_EQ(test::ReadFile(mine.string()), test::ReadFile(entry.path().string())) << mine;
  }
  // Guards against a comparison that passes because the command line wrote nothing.
  EXPECT_GT(count, 1u);
  // Each command-line file was found in the window's folder above, so equal counts prove that the
  // window wrote no extra ones.
  EXPECT_EQ(static_cast<size_t>(std::distance(std::filesystem::directory_iterator(out.Path()), {})), count);
  EXPECT_FALSE(Window->GetCurrentImage()->IsChanged());
  EXPECT_EQ(Script.Unexpected, 0);
}

TEST_F(FilesView, ExtractOneFileAsksForItsNameAndStripsTheHeader) {
  Path = Real + "/ha1tch__plus3__hello.dsk";
  Window = Open({Q(Path)});
  SelectFiles();
  Pick({"HELLO.BAS"});
  const std::string target = Dir.File("hello.bas");
  Script.SaveAnswers.push_back({Q(target), 1});
  View().itmExtract->trigger();
  ASSERT_EQ(Script.CallsOf("SaveFile").size(), 1u);
  // The save prompt proposes the file's name on the disk; the answer queued above saves it under
  // another.
  EXPECT_EQ(Script.CallsOf("SaveFile")[0].Text, "HELLO.BAS");
  // The data without its header. With the 128-byte header kept, the same file would be 157 bytes
  // long.
  EXPECT_EQ(test::ReadFile(target).size(), 29u);
}

TEST_F(FilesView, RecoverTakesTheDeletedRowPickedAmongRowsOfOneName) {
  // A.TXT of 2000 bytes in user 0 and of 5000 bytes in user 1, both deleted.
  TDSKImage image;
  image.Disk().Format(TDSKFormatSpecification(2));
  {
    std::string message;
    auto fs = TCpmFileSystem::Open(image, message);
    ASSERT_TRUE(fs) << message;
    for (const auto& [user, size] : {std::pair{0, 2000}, std::pair{1, 5000}}) {
      TCpmAddRequest request;
      request.Name = Name("A.TXT");
      request.User = static_cast<uint8_t>(user);
      // The user number is also the pattern's seed, so the recovered bytes show which of the two
      // files came back.
      request.Data = Pattern(size_t(size), static_cast<uint8_t>(user));
      ASSERT_EQ(fs->AddFile(request), "");
    }
    ASSERT_EQ(fs->DeleteFile(*fs->Find(0, Name("A.TXT"))), "");
    ASSERT_EQ(fs->DeleteFile(*fs->Find(1, Name("A.TXT"))), "");
  }
  Path = SaveModel(image, "disk.dsk");
  Window = Open({Q(Path)});
  Image = Window->GetCurrentImage();
  SelectFiles();
  QTreeWidgetItem* large = nullptr;
  const int size = static_cast<int>(Headers(Window->lvwMain).indexOf("Size"));
  int rows = 0;
  for (int i = 0; i < Window->lvwMain->topLevelItemCount(); ++i)
    if (QTreeWidgetItem* row = Window->lvwMain->topLevelItem(i); row->text(0) == "A.TXT") {
      ++rows;
      EXPECT_EQ(row->text(Window->lvwMain->columnCount() - 1), "recoverable");
      if (row->text(size) == "5000") large = row;
    }
  ASSERT_EQ(rows, 2);
  ASSERT_NE(large, nullptr);
  // The row is selected by pointer because Pick goes by name, and both rows are called A.TXT.
  Window->lvwMain->clearSelection();
  large->setSelected(true);
  View().itmRecover->trigger();
  EXPECT_TRUE(Script.CallsOf("Message").empty());

  std::unique_ptr<TDSKImage> back;
  const TDiskFiles files = SavedBack(back);
  ASSERT_TRUE(files.Cpm);
  // The file of 5000 bytes was in user 1 but is looked for in user 0. CP/M marks a deletion by
  // overwriting the user number in the directory entry, so the old area is no longer known.
  const TCpmFile* recovered = files.Cpm->Find(0, Name("A.TXT"));
  ASSERT_NE(recovered, nullptr);
  std::vector<uint8_t> bytes;
  std::string error;
  ASSERT_TRUE(files.Cpm->Extract(*recovered, ceData, bytes, error)) << error;
  EXPECT_EQ(bytes, Pattern(5000, 1));
  // The smaller file must stay deleted and still be recoverable, which shows that recovering its
  // namesake did not take its block.
  ASSERT_EQ(files.Cpm->DeletedFiles().size(), 1u);
  EXPECT_EQ(files.Cpm->DeletedFiles()[0].CpmSize, 2000u);
  EXPECT_TRUE(files.Cpm->DeletedFiles()[0].Recoverable);
}

TEST_F(FilesView, AddDeleteRecoverAndRenameGoThroughTheModelAndSave) {
  OpenFormatted(2, {{"OLD.BIN", Pattern(2000, 3)}});
  const std::vector<uint8_t> data = Pattern(5000, 9);
  const std::string host = Dir.File("new file.bin");
  test::WriteFile(host, data);
  Script.OpenAnswers.push_back({Q(host)});
  View().itmAdd->trigger();
  EXPECT_TRUE(Image->IsChanged());
  // The host name "new file.bin" is turned into a CP/M name: upper case, with the space replaced
  // by an underscore.
  ASSERT_NE(Row("NEW_FILE.BIN"), nullptr);
  EXPECT_EQ(Row("NEW_FILE.BIN")->text(2), "5000");

  Pick({"OLD.BIN"});
  Script.Answers.push_back(QMessageBox::Yes);
  View().itmDelete->trigger();
  EXPECT_TRUE(Script.CallsOf("Question").back().Text.contains("delete the file OLD.BIN"));
  // The row does not vanish on deletion; it comes back among the deleted files, with its state in
  // the last column.
  ASSERT_NE(Row("OLD.BIN"), nullptr);
  EXPECT_EQ(Row("OLD.BIN")->text(Window->lvwMain->columnCount() - 1), "recoverable");
  Pick({"OLD.BIN"});
  View().itmRecover->trigger();
  Pick({"OLD.BIN"});
  // A number and a colon before the name choose the user area, so this one answer both renames the
  // file and moves it to user 3, where it is looked up after the save.
  Script.TextAnswers.push_back("3:KEPT.BIN");
  View().itmRename->trigger();
  EXPECT_EQ(Script.CallsOf("GetText").back().Text, "OLD.BIN");
  EXPECT_EQ(Script.Unexpected, 0);
  EXPECT_TRUE(Script.CallsOf("Message").empty());

  std::unique_ptr<TDSKImage> back;
  const TDiskFiles files = SavedBack(back);
  ASSERT_TRUE(files.Cpm);
  // Two files and not three: the rename must leave no entry under OLD.BIN.
  EXPECT_EQ(files.Cpm->Files().size(), 2u);
  std::vector<uint8_t> bytes;
  std::string error;
  const TCpmFile* added = files.Cpm->Find(0, Name("NEW_FILE.BIN"));
  ASSERT_NE(added, nullptr);
  ASSERT_TRUE(files.Cpm->Extract(*added, ceData, bytes, error)) << error;
  EXPECT_EQ(bytes, data);
  const TCpmFile* kept = files.Cpm->Find(3, Name("KEPT.BIN"));
  ASSERT_NE(kept, nullptr);
  ASSERT_TRUE(files.Cpm->Extract(*kept, ceData, bytes, error)) << error;
  // Seed 3 is that of the original OLD.BIN, so its data came through deletion, recovery, rename
  // and save unharmed.
  EXPECT_EQ(bytes, Pattern(2000, 3));
}

TEST_F(FilesView, RefusalsShowTheCoresTextAndLeaveTheDiskAsItWas) {
  OpenFormatted(3);
  const std::string small = Dir.File("a.bin"), big = Dir.File("b.bin");
  test::WriteFile(small, Pattern(1000, 1));
  test::WriteFile(big, Pattern(200000, 2));
  // Taken before the command, because the first file would fit by itself and a half-done batch has
  // to show up as a difference.
  const std::vector<uint8_t> before = Serialised();
  // The first file fits, the second does not: neither goes in.
  Script.OpenAnswers.push_back({Q(small), Q(big)});
  View().itmAdd->trigger();
  ASSERT_EQ(Script.CallsOf("Message").size(), 1u);
  EXPECT_TRUE(Script.CallsOf("Message")[0].Text.startsWith("The disk is full: the file needs"));
  EXPECT_FALSE(Image->IsChanged());
  EXPECT_EQ(Serialised(), before);
  EXPECT_EQ(Row("A.BIN"), nullptr);
  // A name the core will not take.
  OpenFormatted(3, {{"ONE.BIN", {1}}});
  Pick({"ONE.BIN"});
  Script.TextAnswers.push_back("BAD*NAME");
  View().itmRename->trigger();
  // Takes the last message because the disk-full one from the first half is still recorded.
  EXPECT_TRUE(Script.CallsOf("Message").back().Text.contains("is not a valid CP/M file name"));
  EXPECT_FALSE(Image->IsChanged());
}

TEST_F(FilesView, PropertiesChangeAttributesAndUserArea) {
  OpenFormatted(3, {{"ONE.BIN", Pattern(300, 1)}});
  Pick({"ONE.BIN"});
  TFileTargets targets = View().Targets();
  // The dialog is never shown: the test sets its controls and calls Apply() directly, which
  // returns an empty text on success.
  TfrmFileProperties dialog(Window.get(), targets, targets.Rows[0]);
  // The exact byte count, not the 384 bytes of the three 128-byte records the file occupies.
  EXPECT_EQ(guitest::ValueOf(dialog.lvwFacts, "Size"), "300 bytes");
  EXPECT_EQ(guitest::ValueOf(dialog.lvwFacts, "Header"), "none");
  dialog.chkReadOnly->setChecked(true);
  dialog.spnUser->setValue(5);
  EXPECT_EQ(dialog.Apply(), "");
  EXPECT_TRUE(dialog.Applied());
  // Read through the same targets the dialog was given, so the change is visible here without
  // opening the disk again.
  const TCpmFile* f = targets.Files->Cpm->Find(5, Name("ONE.BIN"));
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->Attributes, caReadOnly);
  // Back again: a read-only file is made writable before it moves.
  TfrmFileProperties again(Window.get(), targets, {false, 0});
  again.chkReadOnly->setChecked(false);
  again.spnUser->setValue(0);
  EXPECT_EQ(again.Apply(), "");
  ASSERT_NE(targets.Files->Cpm->Find(0, Name("ONE.BIN")), nullptr);
  EXPECT_EQ(targets.Files->Cpm->Find(0, Name("ONE.BIN"))->Attributes, 0);
}

TEST_F(FilesView, DoubleClickShowsTheFileBytesWithTextEndingAtTheSoftEnd) {
  OpenFormatted(3, {{"READ.ME", {'H', 'I', 0x1A, 'X', 'Y'}}});
  Window->ApplySettings(Window->Settings());
  Pick({"READ.ME"});
  Window->lvwMainDblClick();
  QDialog* viewer = Window->findChild<QDialog*>("frmFileView");
  // The viewer is found by its object name after the call has returned, so it must not be modal: a
  // modal one would hold the test inside lvwMainDblClick.
  ASSERT_NE(viewer, nullptr);
  EXPECT_TRUE(viewer->windowTitle().startsWith("READ.ME"));
  QTreeWidget* data = viewer->findChild<QTreeWidget*>("lvwFileData");
  ASSERT_NE(data, nullptr);
  // Every byte shows in hex; the text stops at 0x1A.
  ASSERT_EQ(data->topLevelItemCount(), 1);
  EXPECT_EQ(data->topLevelItem(0)->text(1), "48 49 1A 58 59 ");
  EXPECT_EQ(data->topLevelItem(0)->text(2), "HI");
  viewer->close();
}

TEST_F(FilesView, SelectingAFileLightsItsSectorsInTheMap) {
  OpenFormatted(3, {{"ONE.BIN", Pattern(100, 1)}, {"TWO.BIN", Pattern(3000, 2)}});
  Pick({"TWO.BIN"});
  TDiskFiles files = OpenDiskFiles(*Image);
  const auto sectors = files.Cpm->GetFileSectors(*files.Cpm->Find(0, Name("TWO.BIN")));
  // 3000 bytes need six sectors of 512: five hold 2560, and the sixth takes the other 440.
  ASSERT_EQ(sectors.size(), 6u);
  // Sectors are compared by address. That works because files was opened on the very image the
  // window shows; a reloaded copy would have other addresses. The set drops the order, which does
  // not matter to the map.
  const std::set<const TDSKSector*> expected(sectors.begin(), sectors.end());
  EXPECT_EQ(Window->DiskMap->Highlight(), expected);
  EXPECT_EQ(Window->DiskMap->Side(), Image->Disk().Side[0].get());
  Window->lvwMain->clearSelection();
  EXPECT_TRUE(Window->DiskMap->Highlight().empty());
}

TEST_F(FilesView, DroppedFilesAreAddedAndDraggedOnesAreExtracted) {
  OpenFormatted(3, {{"OUT.BIN", Pattern(700, 4)}});
  const std::string host = Dir.File("drop.txt");
  test::WriteFile(host, Pattern(400, 5));
  QMimeData mime;
  mime.setUrls({QUrl::fromLocalFile(Q(host))});
  QWidget* viewport = Window->lvwMain->viewport();
  QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  // Drag events go to the list's viewport, where Qt delivers them for a scrolling widget.
  // sendEvent returns after they are handled, so events on the stack are fine and the outcome can
  // be checked at once.
  QApplication::sendEvent(viewport, &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(viewport, &drop);
  EXPECT_TRUE(Image->IsChanged());
  ASSERT_NE(Row("DROP.TXT"), nullptr);

  Pick({"OUT.BIN"});
  // The caller owns the data. Its URL names a real host file, which must already hold the
  // extracted bytes when the drag starts.
  std::unique_ptr<QMimeData> out(View().DragData());
  ASSERT_TRUE(out);
  ASSERT_EQ(out->urls().size(), 1);
  EXPECT_EQ(test::ReadFile(out->urls()[0].toLocalFile().toStdString()), Pattern(700, 4));
}

}  // namespace

namespace {

// Extraction says in the status bar what it wrote and where; the Files menu's "Keep
// headers" writes the +3DOS header with the data, and is remembered.
TEST_F(FilesView, ExtractSaysWhatItWroteAndCanKeepTheHeader) {
  Path = Real + "/ha1tch__plus3__hello.dsk";
  Window = Open({Q(Path)});
  SelectFiles();
  EXPECT_TRUE(View().itmKeepHeaders->isCheckable());
  EXPECT_FALSE(View().itmKeepHeaders->isChecked()) << "the data alone, as always";
  Pick({"HELLO.BAS"});
  const std::string Stripped = Dir.File("hello.bas");
  Script.SaveAnswers.push_back({Q(Stripped), 1});
  View().itmExtract->trigger();
  const QString Folder = QDir::toNativeSeparators(Q(Dir.Path().string()));
  EXPECT_EQ(Window->staBar->currentMessage(), "Extracted hello.bas to " + Folder + "; 1 header taken off");

  // Triggering a checkable action flips it, so this turns the option on for the second extraction.
  View().itmKeepHeaders->trigger();
  Pick({"HELLO.BAS"});
  const std::string Kept = Dir.File("hello-kept.bas");
  Script.SaveAnswers.push_back({Q(Kept), 1});
  View().itmExtract->trigger();
  EXPECT_EQ(Window->staBar->currentMessage(), "Extracted hello-kept.bas to " + Folder + "; 1 header kept");
  const std::vector<uint8_t> Data = test::ReadFile(Stripped), Whole = test::ReadFile(Kept);
  // 128 bytes of header come first and the stripped data follows unchanged, here 128 + 29 = 157.
  ASSERT_EQ(Whole.size(), 128 + Data.size());
  EXPECT_EQ(std::string(Whole.begin(), Whole.begin() + 8), "PLUS3DOS");
  EXPECT_TRUE(std::equal(Data.begin(), Data.end(), Whole.begin() + 128));
  // What the command line's get --keep-header writes.
  test::TempDir Cli;
  const test::CommandResult Run = test::Run(test::Quote(QUILVANE_CLI_PATH) + " get " + test::Quote(Path) +
                                            " HELLO.BAS --keep-header -o " + test::Quote(Cli.Path().string()));
  ASSERT_EQ(Run.Exit, 0) << Run.Output;
  EXPECT_EQ(test::ReadFile((Cli.Path() / "HELLO.BAS").string()), Whole);
  EXPECT_EQ(Script.Unexpected, 0);

  Window->SaveSettings();
  // A second window has to read the option from the saved settings, as it shares no menu with the
  // first.
  auto Again = Open({});
  EXPECT_TRUE(Again->FFiles->itmKeepHeaders->isChecked());
}

// Several files: the count, their names and the folder.
TEST_F(FilesView, ExtractingSeveralFilesNamesThemAndTheirFolder) {
  OpenFormatted(2, {{"ONE.BIN", Pattern(100, 1)}, {"TWO.BIN", Pattern(3000, 2)}});
  Pick({"ONE.BIN", "TWO.BIN"});
  test::TempDir Out;
  Script.DirectoryAnswers.push_back(Q(Out.Path().string()));
  View().itmExtract->trigger();
  // Neither file has a header, so the message ends at the folder.
  EXPECT_EQ(Window->staBar->currentMessage(),
            "Extracted 2 files (ONE.BIN, TWO.BIN) to " + QDir::toNativeSeparators(Q(Out.Path().string())));
  EXPECT_EQ(test::ReadFile((Out.Path() / "TWO.BIN").string()).size(), 3000u);
  // A cancelled folder writes and says nothing.
  Window->staBar->clearMessage();
  // The one queued folder was used up by the first extraction, so this prompt gets no answer. The
  // message was cleared beforehand, or the old text would still be there.
  View().itmExtract->trigger();
  EXPECT_TRUE(Window->staBar->currentMessage().isEmpty());
}

// The renamed file stays selected (and lit in the map), though its row was made anew;
// the map's legend names the lit colour while a file is selected.
TEST_F(FilesView, TheSelectionSurvivesARenameAndTheLegendNamesIt) {
  OpenFormatted(3, {{"ONE.BIN", Pattern(100, 1)}, {"TWO.BIN", Pattern(3000, 2)}});
  // Reads the legend anew on each call, so the same lambda serves before and after the selection.
  const auto LegendTexts = [&] {
    QStringList Texts;
    for (const auto& Item : Window->DiskMap->Legend()) Texts << Item.Text;
    return Texts;
  };
  EXPECT_FALSE(LegendTexts().contains("Selected file"));
  Pick({"TWO.BIN"});
  EXPECT_TRUE(LegendTexts().contains("Selected file"));
  // A copy taken before the rename. Renaming changes the directory entry and not where the data
  // lies, so the same sectors must be lit afterwards.
  const auto Lit = Window->DiskMap->Highlight();
  Script.TextAnswers.push_back("THREE.BIN");
  View().itmRename->trigger();
  ASSERT_NE(Row("THREE.BIN"), nullptr);
  const QList<QTreeWidgetItem*> Selected = Window->lvwMain->selectedItems();
  ASSERT_EQ(Selected.size(), 1);
  EXPECT_EQ(Selected.front(), Row("THREE.BIN"));
  // Qt keeps the current item apart from the selection, so restoring one does not prove the other.
  EXPECT_EQ(Window->lvwMain->currentItem(), Row("THREE.BIN"));
  EXPECT_EQ(Window->DiskMap->Highlight(), Lit);
  EXPECT_TRUE(View().itmRename->isEnabled());
  EXPECT_EQ(Script.Unexpected, 0);
}

}  // namespace
