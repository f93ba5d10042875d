// The window's state: the title and its unsaved marker, changed images in the tree,
// files dropped on the window, and File > Open recent.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QMenu>
#include <QMimeData>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>
#include <cstdio>

#include "GuiTest.h"
#include "RecentFiles.h"
#include "WindowState.h"

using namespace quilvane;

namespace {

using guitest::NodeAt;
using guitest::Select;

// Checks the main window from outside, through its title, tree, menus and map. A test writes small
// images into the fixture's directory, opens a window on some of them, acts through the workspace,
// a menu or a synthetic event, and then reads the widgets back. Dialog answers are queued on
// Script before the action that asks, and its record of calls shows which boxes appeared. The
// recent list lives in the settings store and outlives a window, so two tests open a second window
// to read it back.
class WindowState : public guitest::WindowTest {
 protected:
  static QStringList Labels(QTreeWidget* Tree) {
    QStringList Result;
    for (int I = 0; I < Tree->topLevelItemCount(); ++I) Result << Tree->topLevelItem(I)->text(0);
    return Result;
  }
  // Sends a drag enter and then a drop, as a real drag does. sendEvent delivers at once, so the
  // window's handlers have run when this returns. Both events hold only a pointer to Data, which
  // must therefore outlive them.
  static void Drop(QWidget* Window, const QList<QUrl>& Urls) {
    QMimeData Data;
    Data.setUrls(Urls);
    QDragEnterEvent Enter(QPoint(10, 10), Qt::CopyAction, &Data, Qt::LeftButton, {});
    QApplication::sendEvent(Window, &Enter);
    QDropEvent DropEvent(QPointF(10, 10), Qt::CopyAction, &Data, Qt::LeftButton, {});
    QApplication::sendEvent(Window, &DropEvent);
  }
};

TEST_F(WindowState, TitleNamesTheSelectedImageAndMarksUnsavedChanges) {
  const std::string A = SaveModel(1, 2, 9, 512, "a.dsk");
  const std::string B = SaveModel(1, 2, 9, 512, "b.dsk");
  auto Window = Open({Q(A), Q(B)});
  // Of the files given to Open, the last one ends up selected. The [*] is Qt's placeholder for the
  // modified marker, and windowTitle() returns it unreplaced in either state.
  EXPECT_EQ(Window->windowTitle(), QString::fromUtf8("b.dsk[*] \u2014 Quilvane"));
  EXPECT_FALSE(Window->isWindowModified());
  TDSKImage* ImageA = Window->Workspace().Images()[0];
  Window->Workspace().MarkChanged(ImageA);
  // Only the selected image's state shows in the title; the tree marks the changed one.
  EXPECT_FALSE(Window->isWindowModified());
  QTreeWidgetItem* RootA = NodeAt(Window->tvwMain, {"a.dsk"});
  ASSERT_NE(RootA, nullptr);
  EXPECT_TRUE(RootA->font(0).italic());
  EXPECT_FALSE(NodeAt(Window->tvwMain, {"b.dsk"})->font(0).italic());
  Select(*Window, {"a.dsk", "Side 0", "Tracks"});
  EXPECT_EQ(Window->windowTitle(), QString::fromUtf8("a.dsk[*] \u2014 Quilvane"));
  EXPECT_TRUE(Window->isWindowModified());
  // Saving clears both marks; the node's text stays the name throughout.
  ASSERT_TRUE(Window->Workspace().SaveImage(ImageA));
  EXPECT_FALSE(Window->isWindowModified());
  EXPECT_FALSE(RootA->font(0).italic());
  // RootA is still the same item after the save, so the node is restyled in place and not rebuilt.
  EXPECT_EQ(RootA->text(0), "a.dsk");
  Window->Workspace().CloseAll(false);
  EXPECT_EQ(Window->windowTitle(), "Quilvane");
  EXPECT_FALSE(Window->isWindowModified());
}

TEST_F(WindowState, DroppedFilesAndFoldersOpenOneLevelDeep) {
  SaveModel(1, 1, 9, 512, "b.dsk");
  SaveModel(1, 1, 9, 512, "A.DSK");
  SaveModel(1, 1, 9, 512, "notes.txt");
  QDir(Q(Dir.Path().string())).mkdir("deeper");
  SaveModel(1, 1, 9, 512, "deeper/c.dsk");
  const QString Folder = Q(Dir.Path().string());
  // notes.txt is left out by its extension and deeper/c.dsk is not reached. b.dsk was written
  // first, so the expected order is not the order of creation.
  EXPECT_EQ(DroppedFiles({QUrl::fromLocalFile(Folder)}), QStringList({Folder + "/A.DSK", Folder + "/b.dsk"}));
  EXPECT_EQ(DroppedFiles({QUrl("https://example.org/x.dsk"), QUrl::fromLocalFile(Folder + "/gone.dsk")}),
            QStringList());

  auto Window = Open({});
  // c.dsk opens because it is dropped by its own path; the folder alone gives the first two.
  Drop(Window.get(), {QUrl::fromLocalFile(Folder), QUrl::fromLocalFile(Folder + "/deeper/c.dsk")});
  EXPECT_EQ(Labels(Window->tvwMain), QStringList({"A.DSK", "b.dsk", "c.dsk"}));
  EXPECT_TRUE(Script.CallsOf("Message").empty());
}

TEST_F(WindowState, OpenRecentKeepsTenNewestFirstAndClears) {
  std::vector<std::string> Files;
  for (int I = 0; I < 12; ++I) Files.push_back(SaveModel(1, 1, 9, 512, "f" + std::to_string(I) + ".dsk"));
  {
    auto Window = Open({});
    QMenu* Menu = Window->RecentFiles->Menu();
    EXPECT_EQ(Menu->title(), "Open &recent");
    EXPECT_FALSE(Menu->menuAction()->isEnabled());
    for (const std::string& File : Files) Window->Workspace().LoadImage(Q(File));
    // The same file again moves to the top rather than showing twice.
    Window->Workspace().LoadImage(Q(Files[5]));
    // Loading f0 to f11 and then f5 again gives f5, f11, f10, f9, f8, f7, f6, f4, f3, f2. That
    // fills the ten places, so f2 is last and f1 and f0 have fallen out.
    const QStringList Recent = Window->RecentFiles->Files();
    ASSERT_EQ(Recent.size(), 10);
    EXPECT_EQ(Recent[0], Q(Files[5]));
    EXPECT_EQ(Recent[1], Q(Files[11]));
    EXPECT_EQ(Recent[9], Q(Files[2]));
    EXPECT_FALSE(Recent.contains(Q(Files[1])));
    EXPECT_EQ(Menu->actions()[0]->text(), "&1 " + Q(Files[5]));
    EXPECT_TRUE(Menu->menuAction()->isEnabled());
    // Stored at once, in the settings store.
    EXPECT_EQ(QSettings("Orbrecht", "Quilvane").value("RecentFiles/1").toString(), Q(Files[5]));
  }
  // This window is given no file, so its ten entries can only come from the settings the first
  // window left.
  auto Window = Open({});
  ASSERT_EQ(Window->RecentFiles->Files().size(), 10);
  // Choosing an entry opens it.
  Window->RecentFiles->Menu()->actions()[1]->trigger();
  EXPECT_EQ(Labels(Window->tvwMain), QStringList({"f11.dsk"}));
  EXPECT_EQ(Window->RecentFiles->Files()[0], Q(Files[11]));
  // Save as puts the new name first; a new image's proposed name never enters.
  const std::string Copy = Dir.File("renamed.dsk");
  Script.SaveAnswers = {{Q(Copy), 1}};
  ASSERT_TRUE(Window->Workspace().SaveImageAs(Window->Workspace().Images()[0], false));
  EXPECT_EQ(Window->RecentFiles->Files()[0], Q(Copy));
  QMenu* Menu = Window->RecentFiles->Menu();
  Menu->actions().last()->trigger();
  EXPECT_TRUE(Window->RecentFiles->Files().isEmpty());
  EXPECT_FALSE(Menu->menuAction()->isEnabled());
  EXPECT_FALSE(QSettings("Orbrecht", "Quilvane").contains("RecentFiles/1"));
}

TEST_F(WindowState, ARecentFileThatIsGoneIsReportedAndDropped) {
  const std::string A = SaveModel(1, 1, 9, 512, "a.dsk");
  { auto Window = Open({Q(A)}); }
  std::remove(A.c_str());
  auto Window = Open({});
  // The list is read back with the missing file still in it; the entry goes when it is chosen and
  // the load fails.
  ASSERT_EQ(Window->RecentFiles->Files(), QStringList({Q(A)}));
  Window->RecentFiles->Menu()->actions()[0]->trigger();
  ASSERT_EQ(Script.CallsOf("Message").size(), 1u);
  EXPECT_TRUE(Script.CallsOf("Message")[0].Text.startsWith(Q(A) + ": "));
  EXPECT_TRUE(Window->RecentFiles->Files().isEmpty());
}

}  // namespace

namespace {

TEST_F(WindowState, AClickOnTheMapSelectsTheSectorInTheTree) {
  const std::string A = SaveModel(1, 3, 4, 512, "a.dsk");
  auto Window = Open({Q(A)});
  Window->resize(800, 500);
  Window->show();
  Select(*Window, {"a.dsk", "Side 0", "Map"});
  QApplication::processEvents();
  ASSERT_TRUE(Window->DiskMap->isVisible());
  const QPoint At = Window->DiskMap->Geometry(Window->DiskMap->rect()).CellRect(2, 1).center();
  ASSERT_NE(Window->DiskMap->SectorAt(At), nullptr);
  QSignalSpy Clicked(Window->DiskMap, &TQornDiskMap::sectorClicked);
  QTest::mouseClick(Window->DiskMap, Qt::LeftButton, {}, At);
  // wait() returns true only for a signal that arrives after it is called. The click must
  // therefore be reported later from the event loop, not from inside mouseClick.
  ASSERT_TRUE(Clicked.wait(5000));
  EXPECT_EQ(NodeSector(Window->SelectedNode()),
            Window->Workspace().Images()[0]->Disk().Side[0]->Track[2]->Sector[1].get());
  // Selecting the sector node replaces the map with the sector's own view.
  EXPECT_TRUE(Window->DiskMap->isHidden());
}

}  // namespace
