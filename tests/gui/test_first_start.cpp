// What a newcomer meets: the window's first size, a tree wide enough for its names, the
// hint of an empty workspace, many images opened collapsed, the toolbar, and the menus'
// commands enabled only when they have something to act on.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QSettings>
#include <QSplitter>
#include <QTableView>
#include <QThread>
#include <QToolBar>
#include <QTreeWidget>
#include <filesystem>

#include "CollectionWindow.h"
#include "GuiTest.h"
#include "Prompts.h"
#include "WindowState.h"
#include "WorkspaceTree.h"

namespace {

using guitest::NodeAt;
using guitest::Select;

// Apart from the test on a bare QTreeWidget, the tests here get their window from Open and read
// the outcome off its widgets. Open({}) starts with an empty workspace, while a list of saved
// files starts with those images loaded. Later changes go through Workspace().LoadImage or a
// triggered action, as they would in use.
class FirstStart : public guitest::WindowTest {
 protected:
  // As laid out once the window is up.
  static int TreeWidth(TfrmMain& Window) {
    // The splitter has its real sizes only after the window is shown and the pending layout events
    // have run, so both steps come before the read. An empty size list would give 0.
    Window.show();
    QApplication::processEvents();
    return Window.splVertical->sizes().value(0);
  }
};

// Sizes are two thirds rounded down, and the remainder is halved on each side of the area's own
// origin. For 1920 by 1048 at (0, 32) that is 1280 by 698, with x = (1920 - 1280) / 2 = 320 and y
// = 32 + (1048 - 698) / 2 = 207.
TEST(FirstStartBounds, TwoThirdsOfTheFreeAreaCentred) {
  struct Case {
    QRect Available, Expected;
  };
  const Case Cases[] = {{QRect(0, 0, 1600, 1000), QRect(267, 167, 1066, 666)},
                        {QRect(0, 32, 1920, 1048), QRect(320, 207, 1280, 698)},
                        // A second screen to the left of the first.
                        {QRect(-1280, 0, 1280, 1024), QRect(-1067, 171, 853, 682)}};
  for (const Case& C : Cases) {
    const QRect Bounds = FirstStartBounds(C.Available);
    EXPECT_EQ(Bounds, C.Expected);
    // Holds for an area with a negative origin too, where bounds counted from 0 would land on
    // another screen.
    EXPECT_TRUE(C.Available.contains(Bounds));
  }
}

TEST_F(FirstStart, TheTreeWidensToItsNamesWithinItsBounds) {
  const QString Long = "UnitTests__res__DSK__Action_Replay_Side_A.dsk";
  QTreeWidget Tree;
  // With no names to measure, the lower bound is the answer. The short name added next still needs
  // less than 160, so the width stays there.
  EXPECT_EQ(FittedTreeWidth(&Tree, 160, 400), 160);
  Tree.addTopLevelItem(new QTreeWidgetItem(QStringList{"a.dsk"}));
  EXPECT_EQ(FittedTreeWidth(&Tree, 160, 400), 160);
  Tree.addTopLevelItem(new QTreeWidgetItem(QStringList{Long}));
  // An upper bound of 2000 is far more than the name needs, so this gives the unclamped width. It
  // must exceed the bare text width, since a row needs room beyond its text. With 300 as the
  // bound, the same tree is cut to exactly 300.
  const int Fitted = FittedTreeWidth(&Tree, 160, 2000);
  EXPECT_GT(Fitted, QFontMetrics(Tree.font()).horizontalAdvance(Long));
  EXPECT_LT(Fitted, 2000);
  EXPECT_EQ(FittedTreeWidth(&Tree, 160, 300), 300);
}

TEST_F(FirstStart, TheWindowsTreeFitsALongNameElidesInTheMiddleAndShowsThePath) {
  const std::string Path = SaveModel(1, 2, 9, 512, "UnitTests__res__DSK__Action_Replay_Side_A.dsk");
  auto Window = Open({Q(Path)});
  EXPECT_GT(TreeWidth(*Window), 160);
  EXPECT_EQ(Window->tvwMain->textElideMode(), Qt::ElideMiddle);
  EXPECT_EQ(Window->tvwMain->topLevelItem(0)->toolTip(0), Q(Path));
}

TEST_F(FirstStart, ARememberedTreeWidthIsKept) {
  {
    // The inner block destroys this QSettings object, which writes its value out, before Open
    // builds the window that reads it.
    QSettings Raw("Orbrecht", "Quilvane");
    Raw.setValue("Window/TreeWidth", 150);
  }
  const std::string Path = SaveModel(1, 2, 9, 512, "UnitTests__res__DSK__Action_Replay_Side_A.dsk");
  auto Window = Open({Q(Path)});
  // The same long name gets more than 160 in the test above, so a width fitted again over the
  // remembered one would fail here.
  EXPECT_EQ(TreeWidth(*Window), 150);
}

TEST_F(FirstStart, AnEmptyWorkspaceSaysHowToBegin) {
  auto Window = Open({});
  QLabel* Hint = Window->lblEmpty;
  // isVisibleTo asks whether the hint would be seen if the window were shown, so the test never
  // has to show it.
  EXPECT_TRUE(Hint->isVisibleTo(Window.get()));
  for (const char* Words : {"Open...", "Open folder...", "New...", "drop"})
    EXPECT_TRUE(Hint->text().contains(Words)) << Words;
  Window->Workspace().LoadImage(Q(SaveModel(1, 2, 9, 512, "a.dsk")));
  EXPECT_FALSE(Hint->isVisibleTo(Window.get()));
  Window->itmCloseAll->trigger();
  QApplication::processEvents();
  EXPECT_TRUE(Hint->isVisibleTo(Window.get()));
}

TEST_F(FirstStart, OpenFolderOpensTheFoldersCollectionAndItsRowsOpen) {
  std::filesystem::create_directories(Dir.Path() / "disks");
  // Saved as b before a, so finding a.dsk first in the tree below shows that the order is by name
  // and not by creation.
  SaveModel(1, 2, 9, 512, "disks/b.dsk");
  SaveModel(1, 2, 9, 512, "disks/a.dsk");
  auto Window = Open({});
  TScriptedPrompts Script;
  // The answer has to be queued before the action is triggered, because the action asks for the
  // folder while it runs.
  Script.DirectoryAnswers.push_back(QString::fromStdString((Dir.Path() / "disks").string()));
  Window->itmOpenFolder->trigger();
  // The folder's collection view; its rows open into the workspace.
  auto* View = Window->findChild<TfrmCollection*>();
  ASSERT_NE(View, nullptr);
  // The view reads the folder while events are processed, so the loop pumps them until it is done.
  // At 5 ms a round, 6000 rounds give up after about 30 seconds instead of hanging.
  for (int I = 0; I < 6000 && View->Reading(); ++I) {
    QApplication::processEvents();
    QThread::msleep(5);
  }
  ASSERT_FALSE(View->Reading());
  View->tblImages->selectAll();
  View->actOpen->trigger();
  ASSERT_EQ(Window->tvwMain->topLevelItemCount(), 2);
  EXPECT_EQ(Window->tvwMain->topLevelItem(0)->text(0), "a.dsk");
  EXPECT_EQ(Window->itmOpenFolder->shortcut(), QKeySequence("Ctrl+Shift+O"));
}

TEST_F(FirstStart, AFewImagesOpenExpandedManyCollapsed) {
  struct Case {
    int Images;
    bool Expanded;
  };
  // The cases 4 and 5 pin the limit from both sides: four images still open expanded, five do not.
  for (const Case C : {Case{1, true}, Case{4, true}, Case{5, false}, Case{20, false}}) {
    SCOPED_TRACE(C.Images);
    QStringList Files;
    for (int I = 0; I < C.Images; ++I)
      Files << Q(SaveModel(1, 2, 9, 512, "d" + std::to_string(C.Images) + "-" + std::to_string(I) + ".dsk"));
    auto Window = Open(Files);
    QTreeWidget* Tree = Window->tvwMain;
    ASSERT_EQ(Tree->topLevelItemCount(), C.Images);
    for (int I = 0; I < C.Images; ++I) EXPECT_EQ(Tree->topLevelItem(I)->isExpanded(), C.Expanded) << I;
    // The newest is still selected, and a later lone open expands as ever.
    EXPECT_EQ(Window->SelectedNode(), Tree->topLevelItem(C.Images - 1));
    // One image loaded on its own expands even when the tree already holds twenty, so the limit
    // counts the images opened together and not those present. It is added last, at index
    // C.Images.
    Window->Workspace().LoadImage(Q(SaveModel(1, 2, 9, 512, "later.dsk")));
    EXPECT_TRUE(Tree->topLevelItem(C.Images)->isExpanded());
  }
}

TEST_F(FirstStart, TheToolbarHoldsTheEverydayCommandsWithIcons) {
  auto Window = Open({});
  const QList<QAction*> Actions = Window->tbrMain->actions();
  for (QAction* Item : {Window->itmNew, Window->itmOpen, Window->itmSave, Window->itmFind, Window->itmUndo,
                        Window->itmRedo, Window->itmHexNumbers}) {
    EXPECT_TRUE(Actions.contains(Item)) << Item->text().toStdString();
    if (Item != Window->itmHexNumbers) {
      EXPECT_FALSE(Item->icon().isNull()) << Item->text().toStdString();
    }
  }
  EXPECT_FALSE(Window->tbrMain->isHidden());
}

TEST_F(FirstStart, EditCommandsFollowWhatIsShown) {
  auto Window = Open({Q(SaveModel(1, 2, 9, 512, "a.dsk"))});
  // The states are read afresh at each call, in the order copy, select all, find, go to offset.
  const auto Enabled = [&] {
    return std::vector<bool>{Window->itmEditCopy->isEnabled(), Window->itmEditSelectAll->isEnabled(),
                             Window->itmFind->isEnabled(), Window->itmGoToOffset->isEnabled()};
  };
  // The map has no rows to copy or select, the track list has rows but no offsets, and a sector's
  // bytes allow all four.
  Select(*Window, {"a.dsk", "Side 0", "Map"});
  EXPECT_EQ(Enabled(), (std::vector<bool>{false, false, true, false}));
  Select(*Window, {"a.dsk", "Side 0", "Tracks"});
  EXPECT_EQ(Enabled(), (std::vector<bool>{true, true, true, false}));
  Select(*Window, {"a.dsk", "Side 0", "Tracks", "Track 0", "Sector 0"});
  EXPECT_EQ(Enabled(), (std::vector<bool>{true, true, true, true}));
  Window->itmCloseAll->trigger();
  EXPECT_EQ(Enabled(), (std::vector<bool>{false, false, false, false}));
}

TEST_F(FirstStart, FilesCommandsHaveTheirKeys) {
  auto Window = Open({});
  TFilesView& Files = *Window->FFiles;
  EXPECT_EQ(Files.itmDelete->shortcut(), QKeySequence(Qt::Key_Delete));
  EXPECT_EQ(Files.itmRename->shortcut(), QKeySequence(Qt::Key_F2));
  EXPECT_EQ(Files.itmExtract->shortcut(), QKeySequence("Ctrl+E"));
  EXPECT_EQ(Files.itmAdd->shortcut(), QKeySequence("Ctrl+I"));
  // Delete and F2 belong to the list, so the hex view and text boxes keep those keys.
  for (QAction* Item : {Files.itmDelete, Files.itmRename}) {
    EXPECT_EQ(Item->shortcutContext(), Qt::WidgetShortcut);
    // A widget-context shortcut works only while a widget holding the action has the focus, so the
    // action must also be added to the list.
    EXPECT_TRUE(Window->lvwMain->actions().contains(Item));
  }
}

}  // namespace
