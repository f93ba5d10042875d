// Opening files that cannot be read: the standard error box names the file and the
// reason, and the window carries on with its workspace as it was.

#include <unistd.h>

#include <QAction>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMetaObject>
#include <QRegularExpression>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "AtomicFile.h"
#include "GuiTest.h"

namespace {

using guitest::NodeAt;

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
};

TEST_F(Faults, UnreadableFilesShowTheErrorBoxAndKeepTheWorkspace) {
  namespace fs = std::filesystem;
  const std::string Kept = SaveModel(1, 2, 9, 512, "kept.dsk");
  struct Case {
    const char* Name;
    std::function<std::string()> Prepare;  // returns the file the user picks
    std::string Reason;
    bool NeedsPermissions;
  };
  const Case Cases[] = {
      {"vanished after choosing", [&] { return Dir.File("gone.dsk"); }, std::strerror(ENOENT), false},
      {"a folder",
       [&] {
         fs::create_directory(Dir.File("folder.dsk"));
         return Dir.File("folder.dsk");
       },
       std::strerror(EISDIR), false},
      {"shorter than a header",
       [&] {
         test::WriteFile(Dir.File("short.dsk"), {'M', 'V', ' '});
         return Dir.File("short.dsk");
       },
       "the file is shorter than a DSK header (3 of 256 bytes)", false},
      {"no permission",
       [&] {
         const std::string Path = SaveModel(1, 1, 9, 512, "locked.dsk");
         fs::permissions(Path, fs::perms::none);
         return Path;
       },
       std::strerror(EACCES), true},
  };

  auto Window = Open({Q(Kept)});
  Window->show();
  guitest::Select(*Window, {"kept.dsk", "Side 1"});
  const QStringList Before = TreeText(Window->tvwMain);
  QTreeWidgetItem* const Selected = Window->tvwMain->currentItem();

  for (const Case& C : Cases) {
    // Permissions do not stop root from reading.
    if (C.NeedsPermissions && ::geteuid() == 0) continue;
    SCOPED_TRACE(C.Name);
    const std::string Path = C.Prepare();
    Script.Calls.clear();
    OpenThroughMenu(*Window, {Q(Path)});
    const auto Boxes = Script.CallsOf("Message");
    ASSERT_EQ(Boxes.size(), 1u);
    EXPECT_EQ(Boxes[0].Icon, QMessageBox::Critical);
    EXPECT_EQ(Boxes[0].Text.toStdString(), Path + ": " + C.Reason);
    EXPECT_EQ(Script.Unexpected, 0);
    EXPECT_EQ(TreeText(Window->tvwMain), Before);
    EXPECT_EQ(Window->tvwMain->currentItem(), Selected);
  }

  // And the window still opens what it can read.
  const std::string Other = SaveModel(2, 1, 9, 512, "other.dsk", diExtendedDSK);
  Script.Calls.clear();
  OpenThroughMenu(*Window, {Q(Other)});
  EXPECT_TRUE(Script.CallsOf("Message").empty());
  EXPECT_NE(NodeAt(Window->tvwMain, {"other.dsk", "Side 2"}), nullptr);
  EXPECT_NE(NodeAt(Window->tvwMain, {"kept.dsk", "Side 1"}), nullptr);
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
  Window->GetCurrentImage()->SetIsChanged(true);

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
  EXPECT_EQ(Window->ImageCount(), 1);
  ASSERT_NE(Window->GetCurrentImage(), nullptr);
  EXPECT_TRUE(Window->GetCurrentImage()->IsChanged());
  EXPECT_EQ(test::ReadFile(Path), Before);
  for (const auto& Entry : std::filesystem::directory_iterator(Dir.Path()))
    EXPECT_EQ(Entry.path().string().find(".tmp"), std::string::npos) << Entry.path();
}
}  // namespace
