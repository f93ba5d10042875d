// Undo and redo of the file commands: each is one step that puts the disk back byte for
// byte with the Files list, redo gives the same bytes again, steps made before it are
// undone only after it, and a change that cannot be undone ends undo.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDropEvent>
#include <QMimeData>
#include <QTest>
#include <QTimer>
#include <QUndoStack>
#include <QUrl>
#include <algorithm>
#include <functional>

#include "CpmFileSystem.h"
#include "DiskFiles.h"
#include "DskFormatSpecification.h"
#include "FilesView.h"
#include "GuiTest.h"
#include "HexView.h"
#include "UndoCommands.h"

using namespace quilvane;

namespace {

using guitest::ListRows;
using guitest::Select;

// Makes repeatable text with a newline at the end of every 64 bytes and letters elsewhere. The
// letters run on a cycle of 26, so neighbouring sectors differ: byte 0 is 'a' but byte 512 is 's',
// as 512 % 26 is 18. No byte is ever E5, so file data cannot be mistaken for filler.
std::vector<uint8_t> Text(size_t Size) {
  std::vector<uint8_t> bytes(Size);
  for (size_t i = 0; i < Size; ++i) bytes[i] = i % 64 == 63 ? '\n' : static_cast<uint8_t>('a' + i % 26);
  return bytes;
}

// A name that does not parse fails the test with its text, but the function still returns the
// empty n, since an ASSERT cannot be used in a function that returns a value.
TCpmName Name(const std::string& Text) {
  TCpmName n{};
  EXPECT_TRUE(ParseCpmName(Text, n)) << Text;
  return n;
}

// There is no SetUp: each test calls OpenDisk first, and until then Window and Image are null. Q
// and Script are made public here so that the step cases, which are lambdas outside the class, can
// reach them.
class UndoFiles : public guitest::WindowTest {
 public:
  using WindowTest::Q;
  using WindowTest::Script;

  // A CPC data disk with ONE.BIN and TWO.BIN, and GONE.BIN deleted, when Files is set;
  // otherwise empty.
  void OpenDisk(bool Files = true) {
    // The disk is built in a local image, saved, and opened from the file, so the window's image
    // starts unchanged and without steps.
    TDSKImage image;
    image.Disk().Format(TDSKFormatSpecification(3));
    std::string message;
    auto fs = TCpmFileSystem::Open(image, message);
    ASSERT_TRUE(fs) << message;
    if (Files) {
      for (const auto& [name, size] : {std::pair{"ONE.BIN", 1500}, {"TWO.BIN", 300}, {"GONE.BIN", 900}}) {
        TCpmAddRequest request;
        request.Name = Name(name);
        request.Data = Text(static_cast<size_t>(size));
        ASSERT_EQ(fs->AddFile(request), "");
      }
      // Deleted only after all three files are in. Adding a file later could reuse its directory
      // entry or its space, and it would no longer be recoverable.
      ASSERT_EQ(fs->DeleteFile(*fs->Find(0, Name("GONE.BIN"))), "");
    }
    Path = SaveModel(image, "disk.dsk");
    Window = Open({Q(Path)});
    Window->Settings().WarnSectorChange = false;
    Image = Window->GetCurrentImage();
    SelectFiles();
  }
  void SelectFiles() { Select(*Window, {"disk.dsk", "Files"}); }
  TFilesView& View() { return *Window->FFiles; }
  QTreeWidgetItem* Row(const QString& Name) { return guitest::RowNamed(Window->lvwMain, Name); }
  void Pick(const QStringList& Names) { guitest::PickRows(Window->lvwMain, Names); }
  std::vector<uint8_t> Serialised() {
    TVectorSink sink;
    EXPECT_TRUE(Image->SaveFileDSK(sink, diExtendedDSK, false));
    return sink.Buffer;
  }
  // The file goes into the test's own directory under a lower-case name; the disk lists it in
  // capitals, so notes.txt becomes NOTES.TXT.
  std::string Host(const std::string& Name, size_t Size) {
    const std::string host = Dir.File(Name);
    test::WriteFile(host, Text(Size));
    return host;
  }
  // Plays the part of a drag from the desktop. A list takes its drags on the viewport, and a drop
  // follows only an accepted enter, so that is asserted first. The events only point to mime,
  // which therefore has to live through both.
  void Drop(const std::string& Host) {
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(Q(Host))});
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Window->lvwMain->viewport(), &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Window->lvwMain->viewport(), &drop);
  }
  // Looks the stack up anew each time; the image must still be open.
  QUndoStack& Stack() { return *Window->Workspace().UndoStack(Image); }

  std::string Path;
  std::unique_ptr<TfrmMain> Window;
  TDSKImage* Image = nullptr;
};

// Like StepCase, but Run works on a disk with files, and the test also compares the rows of the
// Files list.
struct FileStepCase {
  const char* Name;
  std::function<void(UndoFiles&)> Run;
  const char* Step;
};
void PrintTo(const FileStepCase& C, std::ostream* Out) { *Out << C.Name; }

class UndoFileStep : public UndoFiles, public testing::WithParamInterface<FileStepCase> {};

// Each command must be one step even when it handles two files. The rows are compared besides the
// bytes because the list is filled from its own reading of the directory, which must be renewed
// after every undo and redo.
TEST_P(UndoFileStep, IsOneStepThatPutsTheDiskAndTheListBackAndRedoesTheSameBytes) {
  OpenDisk();
  const std::vector<uint8_t> before = Serialised();
  const std::vector<QString> rowsBefore = ListRows(Window->lvwMain);
  GetParam().Run(*this);
  // A question nobody scripted, or an error message, would mean the command took another path than
  // the one tested.
  EXPECT_EQ(Script.Unexpected, 0);
  EXPECT_TRUE(Script.CallsOf("Message").empty());
  const std::vector<uint8_t> after = Serialised();
  const std::vector<QString> rowsAfter = ListRows(Window->lvwMain);
  ASSERT_NE(after, before);
  // The list has to differ too, or finding the old rows after undo would prove nothing.
  ASSERT_NE(rowsAfter, rowsBefore);
  EXPECT_TRUE(Image->IsChanged());
  EXPECT_EQ(Stack().count(), 1);
  EXPECT_EQ(Window->itmUndo->text(), QString("Undo ") + GetParam().Step);

  Window->itmUndo->trigger();
  EXPECT_EQ(Serialised(), before);
  EXPECT_EQ(ListRows(Window->lvwMain), rowsBefore);
  EXPECT_FALSE(Image->IsChanged());
  // The window's title mark must agree with the image's own changed state.
  EXPECT_FALSE(Window->isWindowModified());
  EXPECT_FALSE(Window->itmUndo->isEnabled());
  EXPECT_EQ(Window->itmRedo->text(), QString("Redo ") + GetParam().Step);

  Window->itmRedo->trigger();
  EXPECT_EQ(Serialised(), after);
  EXPECT_EQ(ListRows(Window->lvwMain), rowsAfter);
  EXPECT_TRUE(Image->IsChanged());
  EXPECT_TRUE(Window->isWindowModified());
  Window->itmUndo->trigger();
  EXPECT_EQ(Serialised(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Commands, UndoFileStep,
    testing::Values(
        FileStepCase{"AddFiles",
                     [](UndoFiles& T) {
                       // One pushed entry answers one file dialog, and it is itself a list of
                       // paths.
                       T.Script.OpenAnswers.push_back({T.Q(T.Host("notes.txt", 3150))});
                       T.View().itmAdd->trigger();
                     },
                     "Add file NOTES.TXT"},
        FileStepCase{"AddTwoFiles",
                     [](UndoFiles& T) {
                       // Both paths are in a single answer, so they reach the command together and
                       // make one step.
                       T.Script.OpenAnswers.push_back({T.Q(T.Host("a.txt", 100)), T.Q(T.Host("b.txt", 5000))});
                       T.View().itmAdd->trigger();
                     },
                     "Add 2 files"},
        FileStepCase{"DropAFile", [](UndoFiles& T) { T.Drop(T.Host("drop.txt", 700)); }, "Add file DROP.TXT"},
        FileStepCase{"DeleteAFile",
                     [](UndoFiles& T) {
                       T.Pick({"ONE.BIN"});
                       T.View().itmDelete->trigger();
                     },
                     "Delete file ONE.BIN"},
        FileStepCase{"DeleteTwoFiles",
                     [](UndoFiles& T) {
                       T.Pick({"ONE.BIN", "TWO.BIN"});
                       T.View().itmDelete->trigger();
                     },
                     "Delete 2 files"},
        FileStepCase{"RenameAFileIntoAnotherUser",
                     [](UndoFiles& T) {
                       T.Pick({"ONE.BIN"});
                       // The number before the colon is the new user, so the file moves from user
                       // 0 to user 3 as it is renamed. The step keeps the old name, the one the
                       // user picked.
                       T.Script.TextAnswers.push_back("3:KEPT.BIN");
                       T.View().itmRename->trigger();
                     },
                     "Rename file ONE.BIN"},
        FileStepCase{"RecoverADeletedFile",
                     [](UndoFiles& T) {
                       T.Pick({"GONE.BIN"});
                       T.View().itmRecover->trigger();
                     },
                     "Recover file GONE.BIN"},
        FileStepCase{"ChangeAttributes",
                     [](UndoFiles& T) {
                       T.Pick({"TWO.BIN"});
                       // Triggering itmProperties does not return until the dialog closes, so the
                       // work on the dialog is queued beforehand and runs inside the dialog's
                       // event loop.
                       QTimer::singleShot(0, T.Window.get(), [&T] {
                         auto* dialog = T.Window->findChild<TfrmFileProperties*>();
                         ASSERT_NE(dialog, nullptr);
                         dialog->chkReadOnly->setChecked(true);
                         dialog->chkSystem->setChecked(true);
                         // Closes the dialog, which lets the trigger below return.
                         dialog->accept();
                       });
                       T.View().itmProperties->trigger();
                     },
                     "Change file TWO.BIN"}),
    [](const testing::TestParamInfo<FileStepCase>& Info) { return Info.param.Name; });

// The fault as it was met: a sector edit, then a file added over that sector. Undo took
// the sector edit back over the file's bytes, leaving E5 where the text was.
TEST_F(UndoFiles, ASectorEditBeforeAnAddIsUndoneOnlyAfterTheAdd) {
  // On an empty disk the new file takes the first free space, right where the sector edit is made.
  OpenDisk(false);
  const std::vector<uint8_t> loaded = Serialised();
  // The first sector past the directory (C1 to C4), where the file will go.
  const auto& track = Image->Disk().Side[0]->Track[0]->Sector;
  // Searched by ID because sectors need not lie in ID order on the track. The tree names them by
  // position, hence the subtraction from begin() below.
  const auto at = std::find_if(track.begin(), track.end(), [](const auto& S) { return S->ID == 0xC5; });
  ASSERT_NE(at, track.end());
  const TDSKSector* edited = at->get();
  Select(*Window, {"disk.dsk", "Side 0", "Tracks", "Track 0", QString("Sector %1").arg(at - track.begin())});
  ASSERT_EQ(Window->HexView->Sector(), edited);
  // Two hex digits make one byte, so this writes 0x41 at the start of the sector.
  QTest::keyClicks(Window->HexView, "41");
  ASSERT_EQ(std::as_const(edited->Data)[0], 0x41);
  const std::vector<uint8_t> edit = Serialised();

  SelectFiles();
  const std::vector<uint8_t> text = Text(3150);
  Script.OpenAnswers.push_back({Q(Host("notes.txt", text.size()))});
  View().itmAdd->trigger();
  {
    // Reads the directory afresh to prove that the file really covers the edited sector; if it lay
    // elsewhere, the order of undoing would not matter and the test would show nothing.
    TDiskFiles files = OpenDiskFiles(*Image);
    const auto sectors = files.Cpm->GetFileSectors(*files.Cpm->Find(0, Name("NOTES.TXT")));
    ASSERT_NE(std::find(sectors.begin(), sectors.end(), edited), sectors.end());
  }
  const std::vector<uint8_t> added = Serialised();
  EXPECT_EQ(Window->itmUndo->text(), "Undo Add file NOTES.TXT");

  Window->itmUndo->trigger();
  // Taking the file away must leave the 0x41 in place, as that belongs to the earlier step.
  EXPECT_EQ(Serialised(), edit);
  EXPECT_EQ(Row("NOTES.TXT"), nullptr);
  EXPECT_EQ(Window->itmUndo->text(), "Undo Edit " + SectorName(*edited));
  Window->itmUndo->trigger();
  EXPECT_EQ(Serialised(), loaded);
  EXPECT_FALSE(Image->IsChanged());
  EXPECT_FALSE(Window->isWindowModified());

  // The first redo brings back the edit, the second the file over it.
  Window->itmRedo->trigger();
  Window->itmRedo->trigger();
  EXPECT_EQ(Serialised(), added);
  ASSERT_TRUE(Window->Workspace().SaveImage(Image));
  // Loads the saved file again, so the check covers what reached the disk and not just the model
  // in memory.
  TLoadResult back = LoadImageFile(Path);
  ASSERT_TRUE(back.Image);
  TDiskFiles files = OpenDiskFiles(*back.Image);
  ASSERT_TRUE(files.Cpm);
  const TCpmFile* file = files.Cpm->Find(0, Name("NOTES.TXT"));
  ASSERT_NE(file, nullptr);
  std::vector<uint8_t> bytes;
  std::string error;
  ASSERT_TRUE(files.Cpm->Extract(*file, ceData, bytes, error)) << error;
  // The size must match as well: 3150 is not a multiple of CP/M's 128-byte records, being 24 of
  // them and 78 bytes.
  EXPECT_EQ(bytes, text);
}

TEST_F(UndoFiles, ARefusedCommandIsNoStepAndLeavesEarlierStepsAsTheyWere) {
  OpenDisk();
  Pick({"TWO.BIN"});
  Window->FFiles->itmDelete->trigger();
  // One earlier step, so the refused command has something it could wrongly drop or replace.
  ASSERT_EQ(Stack().count(), 1);
  const std::vector<uint8_t> deleted = Serialised();
  // The first file fits, the second does not: the disk stays as it was, with no step.
  Script.OpenAnswers.push_back({Q(Host("small.bin", 1000)), Q(Host("big.bin", 200000))});
  View().itmAdd->trigger();
  // One message for the whole batch. A CPC data disk holds 40 tracks of 9 sectors of 512 bytes,
  // 184320 in all, so 200000 bytes can never fit.
  ASSERT_EQ(Script.CallsOf("Message").size(), 1u);
  EXPECT_EQ(Serialised(), deleted);
  EXPECT_EQ(Stack().count(), 1);
  EXPECT_EQ(Window->itmUndo->text(), "Undo Delete file TWO.BIN");
}

TEST_F(UndoFiles, AChangeThatCannotBeUndoneEndsUndoThere) {
  OpenDisk();
  Pick({"ONE.BIN"});
  View().itmDelete->trigger();
  ASSERT_TRUE(Window->itmUndo->isEnabled());
  // Changed outside the steps: undoing the delete now would write its old directory
  // over whatever that change did.
  Window->Workspace().MarkChanged(Image);
  EXPECT_FALSE(Window->itmUndo->isEnabled());
  // The steps are thrown away, not just disabled, so later steps start from an empty stack.
  EXPECT_EQ(Stack().count(), 0);
  EXPECT_TRUE(Image->IsChanged());
  EXPECT_TRUE(Window->isWindowModified());
  // And the steps after it undo back to it, not to the saved state.
  Pick({"TWO.BIN"});
  View().itmDelete->trigger();
  Window->itmUndo->trigger();
  // The undo reaches the bottom of the stack, but that is the state after the outside change,
  // which was never saved.
  EXPECT_TRUE(Image->IsChanged());
  EXPECT_NE(Row("TWO.BIN"), nullptr);
  // ONE.BIN is still deleted: its step went with the others, so this undo brought back TWO.BIN
  // alone. The last column holds the state.
  EXPECT_EQ(Row("ONE.BIN")->text(Window->lvwMain->columnCount() - 1), "recoverable");
}

TEST_F(UndoFiles, UndoAfterASaveComesBackToTheSavedState) {
  OpenDisk();
  Pick({"ONE.BIN"});
  View().itmDelete->trigger();
  // The saved state now lies after the delete, between the first step and the rename that follows.
  ASSERT_TRUE(Window->Workspace().SaveImage(Image));
  const std::vector<uint8_t> saved = Serialised();
  Pick({"TWO.BIN"});
  Script.TextAnswers.push_back("NEW.BIN");
  View().itmRename->trigger();
  EXPECT_TRUE(Image->IsChanged());
  Window->itmUndo->trigger();
  EXPECT_FALSE(Image->IsChanged());
  EXPECT_EQ(Serialised(), saved);
  Window->itmUndo->trigger();
  // The disk is as it was first loaded, but the file on disk now has ONE.BIN deleted, so this
  // counts as changed.
  EXPECT_TRUE(Image->IsChanged());
  EXPECT_NE(Row("ONE.BIN"), nullptr);
  // Finding the row is not enough, because a deleted file is listed as well.
  EXPECT_EQ(Row("ONE.BIN")->text(1), "0");
}

// The step on its own: it keeps only the sectors the change touched, puts every sector
// back when asked, and refuses a change that took sectors away.
TEST(DiskChangeStep, KeepsOnlyTheSectorsTheChangeTouched) {
  TDSKImage image;
  image.Disk().Format(TDSKFormatSpecification(3));
  std::string message;
  auto fs = TCpmFileSystem::Open(image, message);
  ASSERT_TRUE(fs) << message;
  TCpmAddRequest request;
  request.Name = Name("ONE.BIN");
  request.Data = Text(5000);
  ASSERT_EQ(fs->AddFile(request), "");
  // Adding the file counts as a change; the mark is cleared so that the later checks can show that
  // the step itself never sets it.
  image.SetIsChanged(false);
  TVectorSink before;
  ASSERT_TRUE(image.SaveFileDSK(before, diExtendedDSK, false));

  // The step must be made before the change and finished after it, because it works by comparing
  // the sectors at those two moments.
  TDiskChangeCommand rename("Rename", image);
  ASSERT_EQ(fs->RenameFile(*fs->Find(0, Name("ONE.BIN")), 0, Name("TWO.BIN")), "");
  ASSERT_TRUE(rename.Finish());
  // One directory sector; the core's changed mark is left to the undo stack.
  EXPECT_EQ(rename.ChangedSectors(), 1u);
  EXPECT_FALSE(image.IsChanged());
  rename.undo();
  TVectorSink undone;
  ASSERT_TRUE(image.SaveFileDSK(undone, diExtendedDSK, false));
  EXPECT_EQ(undone.Buffer, before.Buffer);

  // A batch refused after its first file went in.
  TDiskChangeCommand refused("Add", image);
  request.Name = Name("SMALL.BIN");
  request.Data = Text(3000);
  ASSERT_EQ(fs->AddFile(request), "");
  // Restore works without Finish, so a batch can be given up halfway and leave no trace.
  refused.Restore();
  // The file system still holds the directory as it was with SMALL.BIN, and must read it again
  // after the sectors change beneath it.
  fs->Reread();
  EXPECT_EQ(fs->Find(0, Name("SMALL.BIN")), nullptr);
  EXPECT_FALSE(image.IsChanged());
  TVectorSink restored;
  ASSERT_TRUE(image.SaveFileDSK(restored, diExtendedDSK, false));
  EXPECT_EQ(restored.Buffer, before.Buffer);

  TDiskChangeCommand nothing("Nothing", image);
  ASSERT_TRUE(nothing.Finish());
  // Finish succeeds with nothing to record and marks the step obsolete, which tells QUndoStack not
  // to keep it.
  EXPECT_TRUE(nothing.isObsolete());

  TDiskChangeCommand unformat("Unformat", image);
  auto taken = image.Disk().Side[0]->Track[5]->TakeSectors();
  EXPECT_FALSE(unformat.Finish());
  // The sectors are owned by taken until they are moved back into the track.
  image.Disk().Side[0]->Track[5]->PutBackSectors(std::move(taken));
}

}  // namespace
