// Track and sector nodes made only when their branch opens, and many files opened as one
// batch with progress and Cancel.

#include <QCoreApplication>
#include <QLineEdit>
#include <QSettings>
#include <QTreeWidget>

#include "GuiTest.h"
#include "RecentFiles.h"
#include "Workspace.h"

using namespace quilvane;
using guitest::NodeAt;

namespace {

class LazyTree : public guitest::WindowTest {
 protected:
  void SetUp() override {
    Path = SaveModel(2, 6, 9, 512, "deep.dsk");
    Window = Open({Q(Path)});
    Image = Window->GetCurrentImage();
  }
  TDSKTrack& Track(int Side, int T) { return *Image->Disk().Side[Side]->Track[T]; }
  // The Tracks node of a side, looked up without making anything below it.
  QTreeWidgetItem* TracksNode(int Side) {
    QTreeWidgetItem* Root = Window->tvwMain->topLevelItem(0);
    for (int I = 0; I < Root->childCount(); ++I)
      if (NodeSide(Root->child(I)) == Image->Disk().Side[Side].get()) return Root->child(I)->child(1);
    return nullptr;
  }

  std::string Path;
  std::unique_ptr<TfrmMain> Window;
  TDSKImage* Image = nullptr;
};

TEST_F(LazyTree, TrackNodesWaitForTheirListToOpen) {
  QTreeWidgetItem* Tracks = TracksNode(1);
  ASSERT_NE(Tracks, nullptr);
  EXPECT_EQ(NodeKind(Tracks), itTracksAll);
  EXPECT_EQ(Tracks->childCount(), 0);
  EXPECT_EQ(FindNode(Window->tvwMain, &Track(1, 4)), nullptr);
  // Opening the list makes its tracks, each waiting in turn for its own sectors.
  Window->tvwMain->expandItem(Tracks);
  ASSERT_EQ(Tracks->childCount(), 6);
  QTreeWidgetItem* Node = Tracks->child(4);
  EXPECT_EQ(NodeTrack(Node), &Track(1, 4));
  EXPECT_EQ(Node->childCount(), 0);
  EXPECT_EQ(Node->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator);
  Window->tvwMain->expandItem(Node);
  ASSERT_EQ(Node->childCount(), 9);
  EXPECT_EQ(NodeSector(Node->child(8)), Track(1, 4).Sector[8].get());
  EXPECT_EQ(Node->childIndicatorPolicy(), QTreeWidgetItem::DontShowIndicatorWhenChildless);
  // Opening again adds nothing.
  Window->tvwMain->collapseItem(Node);
  Window->tvwMain->expandItem(Node);
  EXPECT_EQ(Node->childCount(), 9);
}

// Find, a click on the disk map and a double-click on a list row select a sector whose
// branch was never opened: its path is made and shown.
TEST_F(LazyTree, SelectingADeepSectorMakesItsPath) {
  Track(1, 5).Sector[3]->Data.Assign(7, reinterpret_cast<const uint8_t*>("needle"), 6);
  Window->dlgFind->edtFind->setText("needle");
  Window->itmFindNext->trigger();
  QTreeWidgetItem* Found = Window->SelectedNode();
  ASSERT_NE(Found, nullptr);
  EXPECT_EQ(NodeSector(Found), Track(1, 5).Sector[3].get());
  EXPECT_EQ(Window->pnlListLabel->Caption(), "deep.dsk > Side 1 > Track 5 > Sector 3");
  EXPECT_EQ(Window->HexView->SelectionStart(), 7);
  EXPECT_TRUE(Found->parent()->isExpanded());
  EXPECT_EQ(TracksNode(1)->childCount(), 6);
  // Side 0 is still untouched; the map's click reaches into it.
  EXPECT_EQ(TracksNode(0)->childCount(), 0);
  emit Window->DiskMap->sectorClicked(Track(0, 2).Sector[6].get());
  EXPECT_EQ(NodeSector(Window->SelectedNode()), Track(0, 2).Sector[6].get());
  // A track row of a side's list goes to the track node.
  guitest::Select(*Window, {"deep.dsk", "Side 1", "Tracks"});
  Window->lvwMain->topLevelItem(1)->setSelected(true);
  emit Window->lvwMain->itemDoubleClicked(Window->lvwMain->topLevelItem(1), 0);
  EXPECT_EQ(NodeTrack(Window->SelectedNode()), &Track(1, 1));
}

// A track whose sectors were never shown can be unformatted and the step undone; the
// node then shows the same sectors when it opens.
TEST_F(LazyTree, UnformatAndUndoOfAnUnopenedTrack) {
  Window->Settings().WarnSectorChange = false;
  const TDSKSector* First = Track(0, 3).Sector[0].get();
  QTreeWidgetItem* Node = MakeNodePath(Window->tvwMain, &Track(0, 3));
  ASSERT_NE(Node, nullptr);
  ASSERT_EQ(Node->childCount(), 0);
  Window->tvwMain->setCurrentItem(Node);
  Window->PopupComponent = Window->tvwMain;
  Window->itmSectorUnformat->trigger();
  EXPECT_TRUE(Track(0, 3).Sector.empty());
  EXPECT_EQ(Node->childIndicatorPolicy(), QTreeWidgetItem::DontShowIndicatorWhenChildless);
  Window->itmUndo->trigger();
  ASSERT_EQ(Node->childCount(), 9);
  EXPECT_EQ(NodeSector(Node->child(0)), First);
  Window->itmRedo->trigger();
  EXPECT_EQ(Node->childCount(), 0);
}

class OpenBatch : public guitest::WindowTest {
 protected:
  QStringList Files(int Count) {
    QStringList Names;
    for (int I = 0; I < Count; ++I) Names << Q(SaveModel(1, 1, 9, 512, "f" + std::to_string(I) + ".dsk"));
    return Names;
  }
  static QStringList Roots(QTreeWidget* Tree) {
    QStringList Names;
    for (int I = 0; I < Tree->topLevelItemCount(); ++I) Names << Tree->topLevelItem(I)->text(0);
    return Names;
  }
};

TEST_F(OpenBatch, CancelStopsOpeningTheRestAndKeepsWhatIsOpen) {
  auto Window = Open({});
  const QStringList Chosen = Files(5);
  Script.CancelProgressAt = 2;
  Script.OpenAnswers.push_back(Chosen);
  Window->itmOpen->trigger();
  EXPECT_EQ(Script.ProgressTexts,
            QStringList({"Opening 1 of 5 images…", "Opening 2 of 5 images…", "Opening 3 of 5 images…"}));
  EXPECT_EQ(Window->Workspace().ImageCount(), 2);
  EXPECT_EQ(Roots(Window->tvwMain), QStringList({"f0.dsk", "f1.dsk"}));
  // The last one opened is selected, and both are remembered, written once at the end.
  EXPECT_EQ(Window->tvwMain->currentItem(), Window->tvwMain->topLevelItem(1));
  EXPECT_EQ(Window->pnlListLabel->Caption(), "f1.dsk");
  EXPECT_EQ(Window->RecentFiles->Files().mid(0, 2), QStringList({Chosen[1], Chosen[0]}));
  QSettings Raw("Orbrecht", "Quilvane");
  EXPECT_EQ(Raw.value("RecentFiles/1").toString(), Chosen[1]);
  EXPECT_EQ(Script.Unexpected, 0);
}

// From the command line too; a file that cannot be read is still in the one box.
TEST_F(OpenBatch, TheCommandLineIsCancellableAndCollectsItsErrors) {
  QStringList Chosen = Files(4);
  Chosen.insert(1, Q(Dir.File("gone.dsk")));
  Script.CancelProgressAt = 3;
  auto Window = Open(Chosen);
  Window->show();
  QCoreApplication::processEvents();
  EXPECT_EQ(Roots(Window->tvwMain), QStringList({"f0.dsk", "f1.dsk"}));
  EXPECT_EQ(Script.ProgressTexts.size(), 4);
  EXPECT_EQ(Script.ProgressTexts.back(), "Opening 4 of 5 images…");
  ASSERT_EQ(Script.CallsOf("Message").size(), 1u);
  EXPECT_TRUE(Script.CallsOf("Message")[0].Text.startsWith(Q(Dir.File("gone.dsk")) + ": "));
}

TEST_F(OpenBatch, OneFileShowsNoProgress) {
  auto Window = Open(Files(1));
  EXPECT_TRUE(Script.ProgressTexts.isEmpty());
  EXPECT_EQ(Window->Workspace().ImageCount(), 1);
  EXPECT_EQ(Window->tvwMain->currentItem(), Window->tvwMain->topLevelItem(0));
}

// Closing many images at once leaves nothing selected and every list empty.
TEST_F(OpenBatch, CloseAllEndsWithAnEmptyWindow) {
  auto Window = Open(Files(3));
  guitest::Select(*Window, {"f1.dsk", "Side 0", "Tracks", "Track 0", "Sector 2"});
  Window->itmCloseAll->trigger();
  EXPECT_EQ(Window->tvwMain->topLevelItemCount(), 0);
  EXPECT_EQ(Window->SelectedNode(), nullptr);
  EXPECT_EQ(Window->lvwMain->topLevelItemCount(), 0);
  EXPECT_EQ(Window->pnlListLabel->Caption(), "");
  EXPECT_FALSE(Window->itmClose->isEnabled());
}

}  // namespace
