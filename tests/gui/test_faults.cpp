// Opening files that cannot be read: the standard error box names the file and the
// reason, and the window carries on with its workspace as it was.

#include <sys/stat.h>
#include <unistd.h>

#include <QAction>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMetaObject>
#include <QRegularExpression>
#include <QSettings>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "AtomicFile.h"
#include "GuiTest.h"

using namespace quilvane;

namespace {

using guitest::NodeAt;

struct Unreadable {
  const char* Name;
  std::function<std::string()> Prepare;  // returns the file the user picks
  std::string Reason;
};

class Faults : public guitest::WindowTest {
 protected:
  // Chooses Files in the open dialog through the File menu, the way a click does:
  // as an event, so an exception reaches the application's error box.
  void OpenThroughMenu(TfrmMain& Window, const QStringList& Files) {
    Script.OpenAnswers.push_back(Files);
    QMetaObject::invokeMethod(Window.itmOpen, &QAction::trigger, Qt::QueuedConnection);
    QCoreApplication::processEvents();
  }

  // The workspace's tree as text, one line per node, for before/after comparisons.
  static QStringList TreeText(QTreeWidget* Tree) {
    QStringList Lines;
    std::function<void(QTreeWidgetItem*, int)> Walk = [&](QTreeWidgetItem* Node, int Depth) {
      Lines << QString(Depth * 2, ' ') + Node->text(0);
      for (int I = 0; I < Node->childCount(); ++I) Walk(Node->child(I), Depth + 1);
    };
    for (int I = 0; I < Tree->topLevelItemCount(); ++I) Walk(Tree->topLevelItem(I), 0);
    return Lines;
  }

  // Each pick shows one error box naming the file and the reason, and leaves the tree and
  // its selection as they were.
  void ExpectErrorBoxes(TfrmMain& Window, const std::vector<Unreadable>& Cases) {
    guitest::Select(Window, {"kept.dsk", "Side 0"});
    const QStringList Before = TreeText(Window.tvwMain);
    QTreeWidgetItem* const Selected = Window.tvwMain->currentItem();
    for (const Unreadable& C : Cases) {
      SCOPED_TRACE(C.Name);
      const std::string Path = C.Prepare();
      Script.Calls.clear();
      OpenThroughMenu(Window, {Q(Path)});
      const auto Boxes = Script.CallsOf("Message");
      ASSERT_EQ(Boxes.size(), 1u);
      EXPECT_EQ(Boxes[0].Icon, QMessageBox::Critical);
      EXPECT_EQ(Boxes[0].Text.toStdString(), Path + ": " + C.Reason);
      EXPECT_EQ(Script.Unexpected, 0);
      EXPECT_EQ(TreeText(Window.tvwMain), Before);
      EXPECT_EQ(Window.tvwMain->currentItem(), Selected);
    }
  }
};

TEST_F(Faults, UnreadableFilesShowTheErrorBoxAndKeepTheWorkspace) {
  namespace fs = std::filesystem;
  const std::string Kept = SaveModel(1, 2, 9, 512, "kept.dsk");
  auto Window = Open({Q(Kept)});
  Window->show();
  ExpectErrorBoxes(*Window,
                   {
                       {"vanished after choosing", [&] { return Dir.File("gone.dsk"); }, std::strerror(ENOENT)},
                       {"a folder",
                        [&] {
                          fs::create_directory(Dir.File("folder.dsk"));
                          return Dir.File("folder.dsk");
                        },
                        std::strerror(EISDIR)},
                       {"shorter than a header",
                        [&] {
                          test::WriteFile(Dir.File("short.dsk"), {'M', 'V', ' '});
                          return Dir.File("short.dsk");
                        },
                        "the file is shorter than a DSK header (3 of 256 bytes)"},
                   });

  // And the window still opens what it can read.
  const std::string Other = SaveModel(2, 1, 9, 512, "other.dsk", diExtendedDSK);
  Script.Calls.clear();
  OpenThroughMenu(*Window, {Q(Other)});
  EXPECT_TRUE(Script.CallsOf("Message").empty());
  EXPECT_NE(NodeAt(Window->tvwMain, {"other.dsk", "Side 1"}), nullptr);
  EXPECT_NE(NodeAt(Window->tvwMain, {"kept.dsk", "Side 0"}), nullptr);
}

TEST_F(Faults, AFileWithoutReadPermissionShowsTheErrorBox) {
  if (::geteuid() == 0) GTEST_SKIP() << "running as root, where permissions do not stop a read";
  const std::string Kept = SaveModel(1, 2, 9, 512, "kept.dsk");
  auto Window = Open({Q(Kept)});
  Window->show();
  ExpectErrorBoxes(*Window, {{"no permission",
                              [&] {
                                const std::string Path = SaveModel(1, 1, 9, 512, "locked.dsk");
                                std::filesystem::permissions(Path, std::filesystem::perms::none);
                                return Path;
                              },
                              std::strerror(EACCES)}});
}

}  // namespace

namespace {
// Of several files chosen together, one that cannot be read is reported and the rest open.
TEST_F(Faults, AnUnreadableFileAmongSeveralDoesNotStopTheOthers) {
  auto Window = Open({});
  Window->show();
  const std::string First = SaveModel(1, 1, 9, 512, "first.dsk");
  const std::string Last = SaveModel(1, 1, 9, 512, "last.dsk");
  OpenThroughMenu(*Window, {Q(First), Q(Dir.File("gone.dsk")), Q(Last)});
  const auto Boxes = Script.CallsOf("Message");
  ASSERT_EQ(Boxes.size(), 1u);
  EXPECT_EQ(Boxes[0].Text.toStdString(), Dir.File("gone.dsk") + ": " + std::strerror(ENOENT));
  EXPECT_EQ(TreeText(Window->tvwMain).filter(QRegularExpression("^\\S")), QStringList({"first.dsk", "last.dsk"}));
}
}  // namespace

namespace {
// A failed open chosen from the File menu leaves the menu working for the next one.
TEST_F(Faults, TheMenuStillWorksAfterAFailedOpen) {
  auto Window = Open({});
  Window->show();
  const std::string Good = SaveModel(1, 1, 9, 512, "good.dsk");
  for (const std::string& File : {Dir.File("gone.dsk"), Good}) {
    Script.OpenAnswers.push_back({Q(File)});
    Window->mnuFile->popup(Window->mapToGlobal(QPoint(0, 0)));
    Window->mnuFile->setActiveAction(Window->itmOpen);
    QKeyEvent Press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(Window->mnuFile, &Press);
    QCoreApplication::processEvents();
  }
  EXPECT_EQ(Script.CallsOf("OpenFiles").size(), 2u);
  EXPECT_EQ(Script.CallsOf("Message").size(), 1u);
  EXPECT_NE(NodeAt(Window->tvwMain, {"good.dsk"}), nullptr);
}
}  // namespace

namespace {
// Yes to saving a changed image while the window closes, and the save fails: the error
// box shows, and the window stays open with the image and its changes.
TEST_F(Faults, FailedSaveWhileClosingKeepsTheWindowAndTheImage) {
  const std::string Path = SaveModel(1, 2, 9, 512, "changed.dsk");
  const std::vector<uint8_t> Before = test::ReadFile(Path);
  auto Window = Open({Q(Path)});
  Window->show();
  ASSERT_NE(Window->GetCurrentImage(), nullptr);
  Window->Workspace().MarkChanged(Window->GetCurrentImage());

  Script.Answers = {QMessageBox::Yes};
  TAtomicFileSink::SetFailAfter(0);  // the disk is full
  QMetaObject::invokeMethod(Window.get(), &QWidget::close, Qt::QueuedConnection);
  QCoreApplication::processEvents();
  TAtomicFileSink::SetFailAfter(-1);

  const auto Boxes = Script.CallsOf("Message");
  ASSERT_EQ(Boxes.size(), 1u);
  EXPECT_EQ(Boxes[0].Icon, QMessageBox::Critical);
  EXPECT_EQ(Boxes[0].Text.toStdString(), Path + ": " + std::strerror(ENOSPC));
  EXPECT_TRUE(Window->isVisible());
  EXPECT_EQ(Window->Workspace().ImageCount(), 1);
  ASSERT_NE(Window->GetCurrentImage(), nullptr);
  EXPECT_TRUE(Window->GetCurrentImage()->IsChanged());
  EXPECT_EQ(test::ReadFile(Path), Before);
  for (const auto& Entry : std::filesystem::directory_iterator(Dir.Path()))
    EXPECT_EQ(Entry.path().string().find(".tmp"), std::string::npos) << Entry.path();
}
}  // namespace

namespace {
// Several bad files chosen together: once the batch ends, one box names each of them
// with its reason.
TEST_F(Faults, LoadErrorBoxesNameTheirFile) {
  auto Window = Open({});
  Window->show();
  QStringList Files;
  for (const char* Name : {"a.dsk", "b.dsk", "c.dsk"}) {
    test::WriteFile(Dir.File(Name), std::vector<uint8_t>(300, 'x'));
    Files << Q(Dir.File(Name));
  }
  // A track signature missing: the loader's other box.
  std::vector<uint8_t> Bytes = test::DiskHeader(false, 1, 1, 0x1300);
  test::Append(Bytes, std::vector<uint8_t>(0x1300, 0));
  test::WriteFile(Dir.File("d.dsk"), Bytes);
  Files << Q(Dir.File("d.dsk"));
  OpenThroughMenu(*Window, Files);
  const auto Boxes = Script.CallsOf("Message");
  ASSERT_EQ(Boxes.size(), 1u);
  QStringList Lines;
  for (int I = 0; I < 3; ++I) Lines << Files[I] + ": Unknown file type. Load aborted.";
  Lines << Files[3] + ": Side 0 track 0 not found at offset 256 to 5120. Load aborted.";
  EXPECT_EQ(Boxes[0].Text, Lines.join("\n\n"));
  EXPECT_EQ(Boxes[0].Icon, QMessageBox::Critical);
  EXPECT_FALSE(Boxes[0].UnderProgress);
  EXPECT_EQ(Window->Workspace().ImageCount(), 0);
}

// A pipe (or a link to one) is never opened, from the menu, the command line or the
// last workspace: opening it would wait for a writer with the window frozen.
TEST_F(Faults, PipesAreRefusedWithoutOpeningThem) {
  const std::string Pipe = Dir.File("pipe.dsk");
  ASSERT_EQ(::mkfifo(Pipe.c_str(), 0600), 0) << std::strerror(errno);
  const std::string Link = Dir.File("link.dsk");
  std::filesystem::create_symlink(Pipe, Link);
  const std::string Good = SaveModel(1, 1, 9, 512, "good.dsk");
  const auto Refusal = [](const std::string& Path) {
    return Q(Path) + ": not a regular file (a pipe, socket or device). Only regular files can be opened.";
  };
  {
    QSettings Raw("Orbrecht", "Quilvane");
    Raw.setValue("Workspace/Restore", 1);
    Raw.setValue("Workspace/Default", 2);
    Raw.setValue("Workspace/1", Q(Pipe));
    Raw.setValue("Workspace/2", Q(Good));
  }
  testing::internal::CaptureStderr();
  auto Window = Open({Q(Link)});
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(Window->Workspace().ImageCount(), 1);
  Window->show();
  QCoreApplication::processEvents();
  auto Boxes = Script.CallsOf("Message");
  ASSERT_EQ(Boxes.size(), 1u);
  EXPECT_EQ(Boxes[0].Text, Refusal(Pipe) + "\n\n" + Refusal(Link));

  Script.Calls.clear();
  OpenThroughMenu(*Window, {Q(Pipe), Q(Good)});
  Boxes = Script.CallsOf("Message");
  ASSERT_EQ(Boxes.size(), 1u);
  EXPECT_EQ(Boxes[0].Icon, QMessageBox::Critical);
  EXPECT_EQ(Boxes[0].Text, Refusal(Pipe));
  EXPECT_EQ(Window->Workspace().ImageCount(), 2);
}

// A remembered file that can no longer be read does not stop the start: it is reported
// once the window shows, and the rest of the workspace opens.
TEST_F(Faults, AnUnreadableRememberedFileIsReportedAndTheStartGoesOn) {
  const std::string Short = Dir.File("short.dsk");
  test::WriteFile(Short, {'M', 'V', ' '});
  const std::string Junk = Dir.File("junk.dsk");
  test::WriteFile(Junk, std::vector<uint8_t>(300, 'x'));
  const std::string Good = SaveModel(1, 1, 9, 512, "good.dsk");
  {
    QSettings Raw("Orbrecht", "Quilvane");
    Raw.setValue("Workspace/Restore", 1);
    Raw.setValue("Workspace/Default", 3);
    Raw.setValue("Workspace/1", Q(Short));
    Raw.setValue("Workspace/2", Q(Junk));
    Raw.setValue("Workspace/3", Q(Good));
  }
  testing::internal::CaptureStderr();
  std::unique_ptr<TfrmMain> Window;
  EXPECT_NO_THROW(Window = Open({}));
  const std::string Errors = testing::internal::GetCapturedStderr();
  ASSERT_NE(Window, nullptr);
  EXPECT_NE(Errors.find(Short), std::string::npos) << Errors;
  ASSERT_EQ(Window->Workspace().ImageCount(), 1);
  EXPECT_EQ(Window->tvwMain->topLevelItem(0)->text(0), "good.dsk");
  Window->show();
  QCoreApplication::processEvents();
  const auto Boxes = Script.CallsOf("Message");
  ASSERT_EQ(Boxes.size(), 1u);
  EXPECT_EQ(Boxes[0].Icon, QMessageBox::Critical);
  EXPECT_EQ(Boxes[0].Text, Q(Short) + ": the file is shorter than a DSK header (3 of 256 bytes)\n\n" + Q(Junk) +
                               ": Unknown file type. Load aborted.");
}
}  // namespace
