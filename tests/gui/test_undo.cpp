// Undo and redo of every change to an image: each step puts the image back byte for byte,
// names itself in the Edit menu, and the changed state follows it back to the last save.

#include <gtest/gtest.h>

#include <QAction>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QUndoGroup>
#include <QUndoStack>
#include <functional>

#include "GuiTest.h"
#include "SectorProperties.h"
#include "UndoCommands.h"

using namespace quilvane;

namespace {

using guitest::NodeAt;
using guitest::Select;

// Every test starts with a fresh window on disk.dsk, a one-sided disk of 4 tracks with 9 sectors
// of 512 bytes. The members are public because the step cases drive the fixture from lambdas
// outside the class. Image is a plain pointer to the window's copy of the disk, so nothing may use
// it once that image is closed.
class Undo : public guitest::WindowTest {
 public:
  void SetUp() override {
    auto Model = test::MakeImage(1, 4, 9, 512);
    // Only this sector gets FDC flags here, so resetting sector 2 of track 1 is a real change
    // while the same command on sector 0 of track 0 has nothing to do.
    Model->Disk().Side[0]->Track[1]->Sector[2]->FDCStatus = {0, 0x20, 0x40};
    Path = SaveModel(*Model, "disk.dsk", diExtendedDSK);
    Window = Open({Q(Path)});
    Window->Settings().WarnSectorChange = false;
    Image = Window->GetCurrentImage();
  }
  TDSKTrack& Track(int T) { return *Image->Disk().Side[0]->Track[T]; }
  TDSKSector& Sector(int T, int S) { return *Track(T).Sector[S]; }
  QStringList TrackPath(int T) { return {"disk.dsk", "Side 0", "Tracks", QString("Track %1").arg(T)}; }
  QStringList SectorPath(int T, int S) { return TrackPath(T) << QString("Sector %1").arg(S); }
  // The image as a save writes it.
  std::vector<uint8_t> Saved() {
    // Saving into memory leaves the changed mark alone: the step test calls this after a command
    // and still expects IsChanged().
    TVectorSink Sink;
    EXPECT_TRUE(Image->SaveFileDSK(Sink, diExtendedDSK, false));
    return Sink.Buffer;
  }
  // The commands are triggered directly, with no context menu opened, so the component they act
  // for is set by hand. The sector list case sets lvwMain instead.
  void OnTree(const QStringList& Node) {
    Select(*Window, Node);
    Window->PopupComponent = Window->tvwMain;
  }

  std::string Path;
  std::unique_ptr<TfrmMain> Window;
  TDSKImage* Image = nullptr;
};

// One command to try: Run makes exactly one change through the window, and Step is the text
// expected after "Undo " and "Redo ".
struct StepCase {
  const char* Name;
  std::function<void(Undo&)> Run;
  const char* Step;
};
// GoogleTest finds this by its name and prints the case name in failures instead of the raw bytes
// of the struct.
void PrintTo(const StepCase& C, std::ostream* Out) { *Out << C.Name; }

class UndoStep : public Undo, public testing::WithParamInterface<StepCase> {};

// Runs once for each case, with its own SetUp. Snapshots of the saved bytes before and after the
// command are what undo and redo are measured against, so a part of the image that a step forgets
// shows up as long as it is saved.
TEST_P(UndoStep, PutsTheImageBackByteForByteAndRedoesTheSame) {
  const std::vector<uint8_t> Before = Saved();
  GetParam().Run(*this);
  const std::vector<uint8_t> After = Saved();
  // Without a real change the comparisons below would pass for a command that does nothing.
  ASSERT_NE(After, Before);
  EXPECT_TRUE(Image->IsChanged());
  EXPECT_EQ(Window->itmUndo->text(), QString("Undo ") + GetParam().Step);
  EXPECT_TRUE(Window->itmUndo->isEnabled());
  EXPECT_FALSE(Window->itmRedo->isEnabled());

  Window->itmUndo->trigger();
  EXPECT_EQ(Saved(), Before);
  EXPECT_FALSE(Image->IsChanged());
  EXPECT_EQ(Window->itmRedo->text(), QString("Redo ") + GetParam().Step);
  // Nothing is left to undo after one trigger, so the command made one step, however many sectors
  // it touched.
  EXPECT_FALSE(Window->itmUndo->isEnabled());

  Window->itmRedo->trigger();
  EXPECT_EQ(Saved(), After);
  EXPECT_TRUE(Image->IsChanged());
  // A second undo shows that the redo left the step able to restore the old bytes again.
  Window->itmUndo->trigger();
  EXPECT_EQ(Saved(), Before);
}

// The last argument turns Name into the test's name, so names must be unique and made of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Kinds, UndoStep,
                         testing::Values(StepCase{"ResetFDCOfASector",
                                                  [](Undo& T) {
                                                    T.OnTree(T.SectorPath(1, 2));
                                                    T.Window->itmSectorResetFDC->trigger();
                                                  },
                                                  "Reset FDC flags of sector 2 of track 1"},
                                         StepCase{"FormatATrack",
                                                  [](Undo& T) {
                                                    T.OnTree(T.TrackPath(2));
                                                    T.Window->itmSectorBlankData->trigger();
                                                  },
                                                  "Format track 2"},
                                         StepCase{"UnformatASector",
                                                  [](Undo& T) {
                                                    T.OnTree(T.SectorPath(0, 5));
                                                    T.Window->itmSectorUnformat->trigger();
                                                  },
                                                  "Unformat sector 5 of track 0"},
                                         StepCase{"UnformatATrack",
                                                  [](Undo& T) {
                                                    T.OnTree(T.TrackPath(3));
                                                    T.Window->itmSectorUnformat->trigger();
                                                  },
                                                  "Unformat track 3"},
                                         StepCase{"FormatRowsOfTheSectorList",
                                                  [](Undo& T) {
                                                    // Selecting the track fills lvwMain with its
                                                    // sectors. The two rows are then formatted by one
                                                    // command, and the step counts them instead of
                                                    // naming them.
                                                    Select(*T.Window, T.TrackPath(1));
                                                    T.Window->lvwMain->topLevelItem(1)->setSelected(true);
                                                    T.Window->lvwMain->topLevelItem(7)->setSelected(true);
                                                    T.Window->PopupComponent = T.Window->lvwMain;
                                                    T.Window->itmSectorBlankData->trigger();
                                                  },
                                                  "Format 2 sectors"},
                                         StepCase{"SectorWindowApply",
                                                  [](Undo& T) {
                                                    // The dialog is never shown or run, so its fields
                                                    // can be set directly. Several fields change but
                                                    // Apply is clicked once, and that must be a single
                                                    // step.
                                                    TfrmSector Dialog(T.Window->Workspace(), &T.Sector(1, 3));
                                                    Dialog.edtSectorID->setValue(0x99);
                                                    Dialog.edtSize->setValue(1024);
                                                    Dialog.edtPad->setValue(0x11);
                                                    Dialog.cklFDC2->item(5)->setCheckState(Qt::Checked);
                                                    Dialog.btnApply->click();
                                                  },
                                                  "Change sector 3 of track 1"}),
                         [](const testing::TestParamInfo<StepCase>& Info) { return Info.param.Name; });

TEST_F(Undo, UndoingATrackUnformatBringsBackItsSectorNodes) {
  // The track's own node has to outlive the unformat and the undo, because this pointer is used
  // after both; only its children go and come back.
  QTreeWidgetItem* Node = NodeAt(Window->tvwMain, TrackPath(3));
  const TDSKSector* First = &Sector(3, 0);
  OnTree(TrackPath(3));
  Window->itmSectorUnformat->trigger();
  EXPECT_EQ(Node->childCount(), 0);
  Window->itmUndo->trigger();
  ASSERT_EQ(Node->childCount(), 9);
  // The same sectors, so older steps on them still apply.
  EXPECT_EQ(NodeSector(Node->child(0)), First);
  // Selecting the last sector by its path checks that the rebuilt nodes lead to the right sectors,
  // not just that there are 9 of them.
  Select(*Window, SectorPath(3, 8));
  EXPECT_EQ(NodeSector(Window->SelectedNode()), &Sector(3, 8));
  Window->itmRedo->trigger();
  EXPECT_EQ(Node->childCount(), 0);
  EXPECT_EQ(Track(3).Sector.size(), 0u);
}

TEST_F(Undo, ACommandThatChangesNothingIsNoStep) {
  OnTree(SectorPath(0, 0));
  Window->itmSectorResetFDC->trigger();
  EXPECT_FALSE(Image->IsChanged());
  EXPECT_FALSE(Window->itmUndo->isEnabled());
  EXPECT_EQ(Window->itmUndo->text(), "Undo");
}

TEST_F(Undo, SavingMarksTheSavedStateThatUndoAndRedoReturnTo) {
  OnTree(SectorPath(0, 1));
  Window->itmSectorUnformat->trigger();
  Window->itmSave->trigger();
  EXPECT_FALSE(Image->IsChanged());
  // Saving keeps the step. The saved state now lies after it, so undo moves away from the file on
  // disk and redo comes back to it.
  EXPECT_EQ(Window->Workspace().UndoStack(Image)->count(), 1);
  Window->itmUndo->trigger();
  EXPECT_TRUE(Image->IsChanged());
  Select(*Window, {"disk.dsk"});
  EXPECT_EQ(guitest::ValueOf(Window->lvwMain, "Is changed"), "Yes");
  // The image node stays selected, so "No" can only appear if the list on show is refreshed by the
  // redo.
  Window->itmRedo->trigger();
  EXPECT_FALSE(Image->IsChanged());
  EXPECT_EQ(guitest::ValueOf(Window->lvwMain, "Is changed"), "No");
}

TEST_F(Undo, AChangeOutsideTheStepsKeepsTheImageChanged) {
  OnTree(SectorPath(0, 1));
  Window->itmSectorUnformat->trigger();
  Window->Workspace().MarkChanged(Image);
  // The stack's position alone may not clear the mark here, since the outside change is still in
  // the image and was never saved.
  Window->itmUndo->trigger();
  EXPECT_TRUE(Image->IsChanged());
  // Also when the change came while the stack was at the saved state.
  Window->itmSave->trigger();
  Window->Workspace().MarkChanged(Image);
  // This pair ends where the stack stood at the save, yet the image has changed since.
  Window->itmRedo->trigger();
  Window->itmUndo->trigger();
  EXPECT_TRUE(Image->IsChanged());
}

TEST_F(Undo, TheMenuFollowsTheSelectedImage) {
  const std::string Other = SaveModel(1, 1, 1, 512, "other.dsk");
  Window->Workspace().LoadImage(Q(Other));
  OnTree(SectorPath(0, 1));
  Window->itmSectorUnformat->trigger();
  EXPECT_EQ(Window->itmUndo->text(), "Undo Unformat sector 1 of track 0");
  Select(*Window, {"other.dsk"});
  EXPECT_FALSE(Window->itmUndo->isEnabled());
  // A disabled QAction ignores trigger(), so the unformatted sector on disk.dsk must still have no
  // data.
  Window->itmUndo->trigger();
  EXPECT_EQ(Sector(0, 1).DataSize(), 0);
  // Any node inside an image brings its steps back, not just the image's root.
  Select(*Window, {"disk.dsk", "Side 0"});
  EXPECT_TRUE(Window->itmUndo->isEnabled());
  Window->itmUndo->trigger();
  EXPECT_EQ(Sector(0, 1).DataSize(), 512);
}

TEST_F(Undo, TheKeysAreTheDesktopOnesAndTheItemsLeadTheEditMenu) {
  EXPECT_EQ(Window->itmUndo->shortcuts(), QList<QKeySequence>({QKeySequence("Ctrl+Z")}));
  // The keys are spelled out because Qt's standard redo key differs between platforms.
  EXPECT_EQ(Window->itmRedo->shortcuts(), QList<QKeySequence>({QKeySequence("Ctrl+Shift+Z"), QKeySequence("Ctrl+Y")}));
  const QList<QAction*> Items = Window->mnuEdit->actions();
  ASSERT_GE(Items.size(), 3);
  EXPECT_EQ(Items[0], Window->itmUndo);
  EXPECT_EQ(Items[1], Window->itmRedo);
  EXPECT_TRUE(Items[2]->isSeparator());
}

TEST_F(Undo, ClosingAnImageDropsItsSteps) {
  OnTree(TrackPath(3));
  Window->itmSectorUnformat->trigger();
  // The unformat left the image changed, so closing asks a question; No lets it close without a
  // save.
  Script.Answers = {QMessageBox::No};
  Window->itmClose->trigger();
  EXPECT_EQ(Window->Workspace().ImageCount(), 0);
  // The stack must leave the group as well, or the menu could still offer steps on an image that
  // is gone.
  EXPECT_EQ(Window->Workspace().UndoGroup().stacks().size(), 0);
  EXPECT_FALSE(Window->itmUndo->isEnabled());
}

// With one side the names stop at the track, as in "Unformat track 3"; with two, the side is
// needed to tell equal track numbers apart. Numbers are positions counted from 0, so Side[1],
// Track[1], Sector[0] reads "sector 0 of track 1 of side 1".
TEST(UndoNames, ATwoSidedDiskNamesTheSide) {
  auto Model = test::MakeImage(2, 2, 2, 512);
  EXPECT_EQ(SectorName(*Model->Disk().Side[1]->Track[1]->Sector[0]), "sector 0 of track 1 of side 1");
  EXPECT_EQ(TrackName(*Model->Disk().Side[0]->Track[1]), "track 1 of side 0");
}

}  // namespace
