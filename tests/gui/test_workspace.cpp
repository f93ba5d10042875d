// Start-up, the workspace tree, the breadcrumb and the image lifecycle.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <cerrno>
#include <cstring>
#include <deque>

#include "AtomicFile.h"
#include "GuiTest.h"
#include "SectorProperties.h"

using namespace quilvane;

namespace {

using guitest::NodeAt;
using guitest::Select;
using guitest::ValueOf;

// Drives the main window through files, menus, dialogs and clicks, and checks the tree, the
// details pane, the breadcrumb and the files left on disk. A test makes its images in the
// fixture's directory, opens a window, acts, and then reads back widgets, image objects or a
// freshly loaded file. Dialogs take their answers in order from lists on Script, which must be
// filled before the action that asks: Answers for questions, OpenAnswers and SaveAnswers for file
// dialogs. Script.Calls records what was asked and grows until a test clears it. CorruptFile
// supplies the damaged image that several tests share.
class Workspace : public guitest::WindowTest {
 protected:
  // A standard file whose only track block is cut short: loaded, but corrupt.
  std::string CorruptFile() {
    // The track size 0x1300 is 4864 bytes: a 256-byte track header and nine sectors of 512 bytes,
    // 256 + 4608. The header and the track block must be given the same size.
    std::vector<uint8_t> Bytes = test::DiskHeader(false, 1, 1, 0x1300);
    test::Append(Bytes, test::TrackBlock(test::NineSectorTrack(0, 0), false, 0x1300));
    // The cut falls in the sector data at the end of the block, so the track header with its
    // sector list stays whole. That is why a later test still finds nine sectors in this image.
    Bytes.resize(Bytes.size() - 1000);
    const std::string Path = Dir.File("short.dsk");
    test::WriteFile(Path, Bytes);
    return Path;
  }
};

TEST_F(Workspace, TitleMenusAndStartState) {
  auto Window = Open({});
  // With no image selected the title is the bare program name, without the [*] placeholder.
  EXPECT_EQ(Window->windowTitle(), "Quilvane");
  EXPECT_EQ(Window->itmAbout->text(), "About Quilvane");
  EXPECT_EQ(Window->itmNew->shortcut(), QKeySequence("Ctrl+N"));
  EXPECT_EQ(Window->itmExit->shortcut(), QKeySequence("Alt+F4"));
  EXPECT_EQ(Window->itmFindNext->shortcut(), QKeySequence("F3"));
  // Save, Save as and Save copy as each have their own mnemonic.
  EXPECT_EQ(Window->itmSave->text(), "&Save");
  EXPECT_EQ(Window->itmSaveAs->text(), "Save &as...");
  EXPECT_EQ(Window->itmSaveAs->shortcut(), QKeySequence("Ctrl+Shift+S"));
  EXPECT_EQ(Window->itmSaveCopyAs->text(), "Save cop&y as...");
  EXPECT_EQ(Window->itmCloseAll->text(), "C&lose all");
  EXPECT_EQ(Window->itmOpen->statusTip(), "Open a disk image from a file");
  EXPECT_EQ(Window->mnuFile->menuAction()->statusTip(), "File and application operations");
  // Save, Save as and Close act on the selected image, so they are off while there is none. Close
  // all does not depend on a selection and stays on even with an empty workspace.
  EXPECT_FALSE(Window->itmSave->isEnabled());
  EXPECT_FALSE(Window->itmSaveAs->isEnabled());
  EXPECT_FALSE(Window->itmClose->isEnabled());
  EXPECT_TRUE(Window->itmCloseAll->isEnabled());
  // Nothing to copy, select, search or go to yet.
  for (QAction* Item :
       {Window->itmEditCopy, Window->itmEditSelectAll, Window->itmFind, Window->itmFindNext, Window->itmGoToOffset})
    EXPECT_FALSE(Item->isEnabled()) << Item->text().toStdString();
  EXPECT_TRUE(Window->itmStatusBar->isChecked());
  EXPECT_EQ(Window->pnlTreeLabel->Caption(), "Workspace");
  EXPECT_TRUE(Window->DiskMap->isHidden());
}

TEST_F(Workspace, SingleSidedBranchIsBuiltExpandedAndSelected) {
  // The numbers are sides, tracks, sectors per track and sector size: one side with 3 tracks of 9
  // sectors of 512 bytes. The child counts below follow from them.
  const std::string A = SaveModel(1, 3, 9, 512, "single.dsk");
  auto Window = Open({Q(A)});
  QTreeWidget* Tree = Window->tvwMain;
  ASSERT_EQ(Tree->topLevelItemCount(), 1);
  QTreeWidgetItem* Root = Tree->topLevelItem(0);
  EXPECT_EQ(Root->text(0), "single.dsk");
  EXPECT_EQ(Root->toolTip(0), Q(A));
  EXPECT_EQ(NodeKind(Root), itDisk);
  EXPECT_TRUE(Root->isExpanded());
  EXPECT_EQ(Tree->currentItem(), Root);
  // The model's first sector reads as an assumed +3 block, so a Specification node leads;
  // its pattern makes no directory, so Messages closes the branch with the reason.
  ASSERT_EQ(Root->childCount(), 3);
  EXPECT_EQ(Root->child(2)->text(0), "Messages");
  EXPECT_EQ(Root->child(0)->text(0), "Specification");
  QTreeWidgetItem* Side = Root->child(1);
  EXPECT_EQ(Side->text(0), "Side 0");
  EXPECT_EQ(NodeKind(Side), itSide0);
  EXPECT_TRUE(Side->isExpanded());
  ASSERT_EQ(Side->childCount(), 2);
  EXPECT_EQ(Side->child(0)->text(0), "Map");
  EXPECT_EQ(NodeKind(Side->child(0)), itAnalyse);
  QTreeWidgetItem* Tracks = Side->child(1);
  EXPECT_EQ(Tracks->text(0), "Tracks");
  EXPECT_EQ(NodeKind(Tracks), itTracksAll);
  EXPECT_FALSE(Tracks->isExpanded());
  // Track and sector nodes are made when their branch is first opened.
  EXPECT_EQ(Tracks->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator);
  // Qt by default draws no expand arrow on an item without children. The forced indicator is what
  // lets a user open this branch while it is still empty.
  EXPECT_EQ(Tracks->childCount(), 0);
  Tree->expandItem(Tracks);
  ASSERT_EQ(Tracks->childCount(), 3);
  EXPECT_EQ(Tracks->child(2)->text(0), "Track 2");
  EXPECT_EQ(NodeKind(Tracks->child(2)), itTrack);
  // The same delay applies one level down: making the track nodes does not make their sectors,
  // which appear when the track itself is expanded.
  EXPECT_EQ(Tracks->child(2)->childCount(), 0);
  Tree->expandItem(Tracks->child(2));
  ASSERT_EQ(Tracks->child(2)->childCount(), 9);
  EXPECT_EQ(Tracks->child(2)->child(0)->text(0), "Sector 0");
  EXPECT_EQ(NodeKind(Tracks->child(2)->child(8)), itSector);
  // Selected image: menus on, its details shown.
  EXPECT_TRUE(Window->itmSave->isEnabled());
  EXPECT_TRUE(Window->itmClose->isEnabled());
  EXPECT_EQ(ValueOf(Window->lvwMain, "Sides"), "1");
  EXPECT_EQ(Window->pnlListLabel->Caption(), "single.dsk");
  // Icons are distinct per kind.
  EXPECT_EQ(Window->imlSmall.size(), 12u);
  // Compares each pair once, 66 pairs for 12 icons. The icons are rendered to images first because
  // QIcon has no comparison of its own.
  for (size_t I = 0; I < 12; ++I)
    for (size_t J = I + 1; J < 12; ++J)
      EXPECT_NE(Window->imlSmall[I].pixmap(16, 16).toImage(), Window->imlSmall[J].pixmap(16, 16).toImage()) << I << J;
}

TEST_F(Workspace, DoubleSidedBranchWithSpecificationAndMessages) {
  auto Image = test::MakeImage(2, 2, 9, 512);
  // A +3 specification block in the first sector.
  const uint8_t Spec[16] = {0, 0, 40, 9, 2, 1, 3, 2, 0x2A, 0x52, 0, 0, 0, 0, 0, 0};
  // The block is written into the model before SaveModel, so the window meets it as part of the
  // file when it loads the image.
  Image->Disk().Side[0]->Track[0]->Sector[0]->Data.Assign(0, Spec, 16);
  const std::string A = SaveModel(*Image, "double.dsk");
  auto Window = Open({Q(A)});
  QTreeWidgetItem* Root = Window->tvwMain->topLevelItem(0);
  ASSERT_NE(Root, nullptr);
  QStringList Children;
  for (int I = 0; I < Root->childCount(); ++I) Children << Root->child(I)->text(0);
  // The block describes a CP/M disk, so its files follow it.
  EXPECT_EQ(Children, QStringList({"Specification", "Files", "Side 0", "Side 1"}));
  EXPECT_EQ(NodeKind(Root->child(0)), itSpecification);
  EXPECT_EQ(NodeKind(Root->child(1)), itFiles);
  EXPECT_EQ(NodeKind(Root->child(3)), itSide1);
  EXPECT_TRUE(Root->isExpanded());
  // With two sides, side 0 starts closed, while the only side of a single-sided image starts
  // expanded.
  EXPECT_FALSE(Root->child(2)->isExpanded());
  EXPECT_EQ(ValueOf(Window->lvwMain, "Tracks on side 0"), "2");
  EXPECT_EQ(ValueOf(Window->lvwMain, "Tracks on side 1"), "2");
}

TEST_F(Workspace, CorruptImageGetsItsIconAndAMessagesNode) {
  const std::string A = CorruptFile();
  auto Window = Open({Q(A)});
  ASSERT_EQ(Window->tvwMain->topLevelItemCount(), 1);
  QTreeWidgetItem* Root = Window->tvwMain->topLevelItem(0);
  TDSKImage* Image = NodeImage(Root);
  ASSERT_NE(Image, nullptr);
  ASSERT_TRUE(Image->Corrupt());
  EXPECT_EQ(NodeKind(Root), itDiskCorrupt);
  // Messages closes the branch, so it is found from the child count and not by a fixed index,
  // which would depend on the nodes before it.
  QTreeWidgetItem* Last = Root->child(Root->childCount() - 1);
  EXPECT_EQ(Last->text(0), "Messages");
  EXPECT_EQ(NodeKind(Last), itMessages);
  Window->tvwMain->setCurrentItem(Last);
  ASSERT_GT(Window->lvwMain->topLevelItemCount(), 0);
  EXPECT_EQ(Window->lvwMain->topLevelItem(0)->text(0), "");
  // A message row leaves the first column empty and puts the text in the second. The first row
  // must match the first message the loader stored on the image.
  EXPECT_EQ(Window->lvwMain->topLevelItem(0)->text(1), QString::fromLatin1(Image->Messages[0].c_str()));
}

TEST_F(Workspace, CommandLineOpensDskFilesInAnyCaseAndReportsBadOnesInTheWindowAndOnStderr) {
  const std::string Lower = SaveModel(1, 1, 9, 512, "one.dsk");
  const std::string Upper = SaveModel(1, 1, 9, 512, "two.DSK");
  const std::string Other = SaveModel(1, 1, 9, 512, "three.txt");
  const std::string Junk = Dir.File("junk.dsk");
  // 300 bytes of one letter carry no disk image signature. The file can be read but is rejected by
  // its content, a different failure from the missing file below.
  test::WriteFile(Junk, std::vector<uint8_t>(300, 'x'));
  const std::string Missing = Dir.File("missing.dsk");
  // The capture has to surround Open, because the load errors are written while the window is
  // being opened.
  testing::internal::CaptureStderr();
  auto Window = Open({Q(Lower), Q(Missing), Q(Junk), Q(Upper), Q(Other)});
  const std::string Errors = testing::internal::GetCapturedStderr();
  QStringList Labels;
  for (int I = 0; I < Window->tvwMain->topLevelItemCount(); ++I) Labels << Window->tvwMain->topLevelItem(I)->text(0);
  // three.txt holds a valid image but is passed over because of its extension. It is no error
  // either: the two lines counted below belong to the missing file and the junk file.
  EXPECT_EQ(Labels, QStringList({"one.dsk", "two.DSK"}));
  EXPECT_EQ(std::count(Errors.begin(), Errors.end(), '\n'), 2) << Errors;
  EXPECT_NE(Errors.find(Missing), std::string::npos);
  EXPECT_NE(Errors.find(Junk), std::string::npos);
  // Nothing shows before the window does; then one box names each file that failed.
  EXPECT_TRUE(Script.CallsOf("Message").empty());
  Window->show();
  QApplication::processEvents();
  const auto Boxes = Script.CallsOf("Message");
  ASSERT_EQ(Boxes.size(), 1u);
  EXPECT_EQ(Boxes[0].Icon, QMessageBox::Critical);
  // The failures keep their command line order and are parted by a blank line. strerror supplies
  // the expected wording because the system's text for a missing file differs between platforms.
  EXPECT_EQ(Boxes[0].Text,
            Q(Missing) + ": " + Q(std::strerror(ENOENT)) + "\n\n" + Q(Junk) + ": Unknown file type. Load aborted.");
  // Shown once only.
  Window->hide();
  Window->show();
  QApplication::processEvents();
  EXPECT_EQ(Script.CallsOf("Message").size(), 1u);
}

// Names with terminal controls (ESC, BEL, an OSC title sequence, a C1 CSI) reach stderr
// as \xNN, never as the bytes themselves.
TEST_F(Workspace, ControlCharactersInNamesAreEscapedOnStderr) {
  // The literal is split because a hex escape takes as many hex digits as follow it: written in
  // one piece, \x9b followed by 2J would be read as \x9b2. The bytes C2 9B are the UTF-8 form of
  // the control character U+009B.
  const std::string Name =
      "evil\x1b]0;owned\x07\xc2\x9b"
      "2J.dsk";
  const std::string Bad = Dir.File(Name);
  test::WriteFile(Bad, std::vector<uint8_t>(300, 'x'));
  testing::internal::CaptureStderr();
  auto Window = Open({Q(Bad)});
  const std::string Errors = testing::internal::GetCapturedStderr();
  // Escaping works byte by byte, so the two-byte character comes out as \xC2\x9B. The printable
  // characters between the controls, such as ]0;owned, pass through as they are.
  EXPECT_NE(Errors.find("evil\\x1B]0;owned\\x07\\xC2\\x9B2J.dsk: Unknown file type. Load aborted.\n"),
            std::string::npos)
      << Errors;
  for (const char Control : {'\x1b', '\x07'}) EXPECT_EQ(Errors.find(Control), std::string::npos);
  EXPECT_EQ(Errors.find("\xc2\x9b"), std::string::npos);
}

TEST_F(Workspace, OpenDialogLoadsEveryChosenFileAndTheSameFileTwice) {
  const std::string A = SaveModel(1, 1, 9, 512, "a.dsk");
  auto Window = Open({});
  // This is one dialog answer holding two paths, as from a multiple selection. Both name the same
  // file, and each must give an image object of its own.
  Script.OpenAnswers = {{Q(A), Q(A)}};
  Window->itmOpen->trigger();
  ASSERT_EQ(Window->Workspace().ImageCount(), 2);
  EXPECT_NE(NodeImage(Window->tvwMain->topLevelItem(0)), NodeImage(Window->tvwMain->topLevelItem(1)));
  // A rejected file is reported by the loader's own box and changes nothing.
  const std::string Junk = Dir.File("junk.dsk");
  test::WriteFile(Junk, std::vector<uint8_t>(300, 'x'));
  Script.OpenAnswers = {{Q(Junk)}};
  Window->itmOpen->trigger();
  EXPECT_EQ(Window->Workspace().ImageCount(), 2);
  EXPECT_EQ(Script.CallsOf("Message").size(), 1u);
}

TEST_F(Workspace, ImageWithoutSidesIsABareNode) {
  TDSKImage Empty;
  // An image with no sides still loads as an image. It gets a root node without children, and the
  // details list still has its three rows.
  const std::string A = SaveModel(Empty, "empty.dsk", diExtendedDSK);
  auto Window = Open({Q(A)});
  ASSERT_EQ(Window->tvwMain->topLevelItemCount(), 1);
  EXPECT_EQ(Window->tvwMain->topLevelItem(0)->childCount(), 0);
  EXPECT_EQ(guitest::ListRows(Window->lvwMain).size(), 3u);
  EXPECT_EQ(ValueOf(Window->lvwMain, "Sides"), "0");
}

TEST_F(Workspace, BreadcrumbSkipsTracksAndDoublesAmpersands) {
  const std::string A = SaveModel(1, 4, 9, 512, "R&D.dsk");
  auto Window = Open({Q(A)});
  Select(*Window, {"R&D.dsk", "Side 0", "Tracks", "Track 3"});
  // The caption holds doubled ampersands because Qt reads a single one in a label as a mnemonic
  // marker. DisplayedText gives what the user sees, with one ampersand.
  EXPECT_EQ(Window->pnlListLabel->Caption(), "R&&D.dsk > Side 0 > Track 3");
  EXPECT_EQ(Window->pnlListLabel->DisplayedText(), "R&D.dsk > Side 0 > Track 3");
  Select(*Window, {"R&D.dsk", "Side 0", "Tracks", "Track 3", "Sector 0"});
  EXPECT_EQ(Window->pnlListLabel->Caption(), "R&&D.dsk > Side 0 > Track 3 > Sector 0");
  Select(*Window, {"R&D.dsk", "Side 0", "Tracks"});
  // The Tracks step is left out only when a node below it is selected; as the selected node itself
  // it ends the path.
  EXPECT_EQ(Window->pnlListLabel->Caption(), "R&&D.dsk > Side 0 > Tracks");
}

TEST_F(Workspace, AFullDoubleSidedDiskBuildsEveryNode) {
  const std::string A = SaveModel(2, 80, 9, 512, "full.dsk");
  auto Window = Open({Q(A)});
  QTreeWidgetItem* Tracks = NodeAt(Window->tvwMain, {"full.dsk", "Side 1", "Tracks"});
  ASSERT_NE(Tracks, nullptr);
  EXPECT_EQ(Tracks->childCount(), 80);
  Window->tvwMain->expandItem(Tracks->child(79));
  EXPECT_EQ(Tracks->child(79)->childCount(), 9);
  // A tree left with updates disabled after a large build would no longer repaint, so they must be
  // on again once the nodes exist.
  EXPECT_TRUE(Window->tvwMain->updatesEnabled());
}

TEST_F(Workspace, CloseSelectsThePreviousImageOrNone) {
  const std::string A = SaveModel(1, 1, 9, 512, "a.dsk");
  const std::string B = SaveModel(1, 1, 9, 512, "b.dsk");
  const std::string C = SaveModel(1, 1, 9, 512, "c.dsk");
  auto Window = Open({Q(A), Q(B), Q(C)});
  // The selection is a node inside the branch, not the image's root: Close acts on the image that
  // owns the selected node, here the middle of three.
  Select(*Window, {"b.dsk", "Side 0"});
  Window->itmClose->trigger();
  ASSERT_EQ(Window->Workspace().ImageCount(), 2);
  EXPECT_EQ(Window->tvwMain->currentItem()->text(0), "a.dsk");
  Window->itmClose->trigger();
  ASSERT_EQ(Window->Workspace().ImageCount(), 1);
  // a.dsk was the first image, so there is no previous one to select. c.dsk is still open, but
  // with nothing selected the breadcrumb is empty and Close is off.
  EXPECT_EQ(Window->SelectedNode(), nullptr);
  EXPECT_EQ(Window->pnlListLabel->Caption(), "");
  EXPECT_FALSE(Window->itmClose->isEnabled());
  EXPECT_TRUE(Script.Calls.empty());
}

TEST_F(Workspace, CloseOfAChangedImageAsksAndCancelKeepsIt) {
  const std::string A = SaveModel(1, 1, 9, 512, "a.dsk");
  auto Window = Open({Q(A)});
  TDSKImage* Image = Window->GetCurrentImage();
  Window->Workspace().MarkChanged(Image);
  Script.Answers = {QMessageBox::Cancel};
  Window->itmClose->trigger();
  ASSERT_EQ(Script.CallsOf("Question").size(), 1u);
  const auto Asked = Script.CallsOf("Question")[0];
  EXPECT_EQ(Asked.Text, "Save unsaved image \"" + Q(A) + "\" ?");
  EXPECT_EQ(Asked.Buttons, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
  EXPECT_EQ(Asked.Icon, QMessageBox::Warning);
  EXPECT_EQ(Window->Workspace().ImageCount(), 1);
  // After the Cancel the image is still open and still changed, so the same command asks again. No
  // closes it without saving.
  Script.Answers = {QMessageBox::No};
  Window->itmClose->trigger();
  EXPECT_EQ(Window->Workspace().ImageCount(), 0);
}

TEST_F(Workspace, CloseAllYesSavesThenCancelClosesNothing) {
  const std::string A = SaveModel(1, 1, 9, 512, "a.dsk");
  const std::string B = SaveModel(1, 1, 9, 512, "b.dsk");
  auto Window = Open({Q(A), Q(B)});
  for (int I = 0; I < 2; ++I) Window->Workspace().MarkChanged(NodeImage(Window->tvwMain->topLevelItem(I)));
  // MarkChanged sets the flag and alters no data. This byte gives the save something to prove: it
  // is looked for in the reloaded file at the end.
  NodeImage(Window->tvwMain->topLevelItem(0))->Disk().Side[0]->Track[0]->Sector[0]->Data[0] = 0x77;
  // Yes for a.dsk saves it at once, before b.dsk is asked about. The Cancel then stops the
  // closing, so a.dsk ends up saved and unmarked but still open, while b.dsk keeps its mark.
  Script.Answers = {QMessageBox::Yes, QMessageBox::Cancel};
  Window->itmCloseAll->trigger();
  EXPECT_EQ(Script.CallsOf("Question").size(), 2u);
  ASSERT_EQ(Window->Workspace().ImageCount(), 2);
  EXPECT_EQ(Window->tvwMain->topLevelItem(0)->text(0), "a.dsk");
  EXPECT_FALSE(NodeImage(Window->tvwMain->topLevelItem(0))->IsChanged());
  EXPECT_TRUE(NodeImage(Window->tvwMain->topLevelItem(1))->IsChanged());
  TLoadResult ReloadedResult = LoadImageFile(A);
  ASSERT_TRUE(ReloadedResult.Image);
  TDSKImage& Reloaded = *ReloadedResult.Image;
  EXPECT_EQ(Reloaded.Disk().Side[0]->Track[0]->Sector[0]->Data[0], 0x77);
}

// Close all and Exit ask about every changed image before closing any: a Cancel on a
// later one, or a Yes whose save fails, leaves every image, the selection and the menus.
TEST_F(Workspace, CloseAllAndExitCloseNothingUntilEveryAnswerIsIn) {
  // One row of the table below. Answers are taken in tree order by the two changed images, b.dsk
  // and then d.dsk; a.dsk is unchanged and takes none. FailSave makes the write behind a Yes fail.
  struct Case {
    const char* Name;
    bool Exit;
    std::deque<QMessageBox::StandardButton> Answers;
    bool FailSave;
  };
  const Case Cases[] = {
      {"close all, cancel on the last", false, {QMessageBox::No, QMessageBox::Cancel}, false},
      {"exit, cancel on the last", true, {QMessageBox::No, QMessageBox::Cancel}, false},
      {"close all, the save behind yes fails", false, {QMessageBox::No, QMessageBox::Yes}, true},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    const std::string A = SaveModel(1, 1, 9, 512, "a.dsk");
    const std::string B = SaveModel(1, 1, 9, 512, "b.dsk");
    const std::string D = SaveModel(1, 1, 9, 512, "d.dsk");
    auto Window = Open({Q(A), Q(B), Q(D)});
    for (int I = 1; I < 3; ++I) Window->Workspace().MarkChanged(NodeImage(Window->tvwMain->topLevelItem(I)));
    Select(*Window, {"a.dsk", "Side 0"});
    QTreeWidgetItem* const Selected = Window->tvwMain->currentItem();
    // The fixture, and with it Script, is shared by the three passes. Without this the count of
    // questions below would include those of the pass before.
    Script.Calls.clear();
    Script.Answers = C.Answers;
    if (C.FailSave) TAtomicFileSink::SetFailAfter(0);
    // close() returns false when the window refuses to close, which is how a Cancel during Exit
    // shows here.
    if (C.Exit)
      EXPECT_FALSE(Window->close());
    else
      Window->itmCloseAll->trigger();
    // The failure setting is static and outlives the window, so it is switched off before anything
    // else is saved.
    TAtomicFileSink::SetFailAfter(-1);
    EXPECT_EQ(Script.CallsOf("Question").size(), 2u);
    ASSERT_EQ(Window->Workspace().ImageCount(), 3);
    // The same item must still be current, not just one with the same text: a branch that was
    // removed and rebuilt would fail this comparison.
    EXPECT_EQ(Window->tvwMain->currentItem(), Selected);
    EXPECT_EQ(Window->SelectedNode(), Selected);
    EXPECT_EQ(Window->pnlListLabel->Caption(), "a.dsk > Side 0");
    EXPECT_TRUE(Window->itmSave->isEnabled());
    EXPECT_TRUE(Window->itmClose->isEnabled());
    EXPECT_TRUE(NodeImage(Window->tvwMain->topLevelItem(2))->IsChanged());
    // With No for both changed images the close goes through, which shows that the earlier refusal
    // left the workspace able to close.
    Script.Answers = {QMessageBox::No, QMessageBox::No};
    EXPECT_TRUE(Window->Workspace().CloseAll(true));
    EXPECT_EQ(Window->Workspace().ImageCount(), 0);
    EXPECT_FALSE(Window->itmSave->isEnabled());
    EXPECT_FALSE(Window->itmClose->isEnabled());
  }
}

TEST_F(Workspace, CloseAllKeepsAnImageWhoseSaveDidNotHappen) {
  auto Window = Open({});
  auto Fresh = test::MakeImage(1, 1, 9, 512);
  // A new image that has no file yet: the format says so and the name has no folder. It is set up
  // before AddImage, because the move hands ownership to the workspace and leaves Fresh empty.
  Fresh->FileFormat = diNotYetSaved;
  Fresh->SetFileName("Untitled 1.dsk");
  Fresh->SetIsChanged(true);
  Window->Workspace().AddImage(std::move(Fresh));
  const std::string B = SaveModel(1, 1, 9, 512, "b.dsk");
  Window->Workspace().LoadImage(Q(B));
  // Yes, then the save dialog is cancelled: the image stays and closing stops.
  Script.Answers = {QMessageBox::Yes};
  // An empty name stands for a cancelled save dialog; the second value is the index of the chosen
  // filter.
  Script.SaveAnswers = {{QString(), 1}};
  EXPECT_FALSE(Window->Workspace().CloseAll(true));
  EXPECT_EQ(Window->Workspace().ImageCount(), 2);
  // Closing the window the same way keeps it open.
  Script.Answers = {QMessageBox::Yes};
  Script.SaveAnswers = {{QString(), 1}};
  EXPECT_FALSE(Window->close());
  EXPECT_EQ(Window->Workspace().ImageCount(), 2);
  // Yes with a real name saves it, then the unchanged second image closes silently.
  const std::string Target = Dir.File("saved.dsk");
  // One answer is enough for two images because b.dsk is unchanged and closes without a question.
  Script.Answers = {QMessageBox::Yes};
  Script.SaveAnswers = {{Q(Target), 2}};
  EXPECT_TRUE(Window->Workspace().CloseAll(true));
  EXPECT_EQ(Window->Workspace().ImageCount(), 0);
  EXPECT_TRUE(QFile::exists(Q(Target)));
  EXPECT_EQ(Script.Unexpected, 0);
}

// A damaged image can now be saved elsewhere, so closing it changed asks like any
// other; Yes asks for a name, since its own file is never written over.
TEST_F(Workspace, CorruptChangedImagesAskBeforeClosingAndYesAsksForAName) {
  const std::string A = CorruptFile();
  // The bytes on disk are kept so that the end of the test can show the damaged file was left
  // exactly as it was.
  const std::vector<uint8_t> Before = test::ReadFile(A);
  auto Window = Open({Q(A)});
  ASSERT_NE(Window->GetCurrentImage(), nullptr);
  Window->Workspace().MarkChanged(Window->GetCurrentImage());
  // Yes, then the name dialog is cancelled: nothing closes.
  Script.Answers = {QMessageBox::Yes};
  Script.SaveAnswers = {{QString(), 1}};
  EXPECT_FALSE(Window->Workspace().CloseAll(true));
  EXPECT_EQ(Window->Workspace().ImageCount(), 1);
  // That a dialog appeared at all is the point: for an ordinary loaded image, Yes saves under the
  // image's own name without asking for one.
  ASSERT_EQ(Script.CallsOf("SaveFile").size(), 1u);
  EXPECT_EQ(Script.CallsOf("SaveFile")[0].Title, "Save as");
  // Yes, a new name and Yes to saving what was read: written there, then closed.
  const std::string Target = Dir.File("rescued.dsk");
  Script.Answers = {QMessageBox::Yes, QMessageBox::Yes};
  Script.SaveAnswers = {{Q(Target), 2}};
  EXPECT_TRUE(Window->Workspace().CloseAll(true));
  EXPECT_EQ(Window->Workspace().ImageCount(), 0);
  EXPECT_TRUE(QFile::exists(Q(Target)));
  EXPECT_EQ(test::ReadFile(A), Before);
  EXPECT_EQ(Script.Unexpected, 0);
}

TEST_F(Workspace, SaveCopyAsProposesTheNameAndKeepsTheImage) {
  const std::string A = SaveModel(1, 2, 9, 512, "a.dsk");
  auto Window = Open({Q(A)});
  const std::string Copy = Dir.File("copy.dsk");
  // Filter 2 is the extended format. The dialog proposes filter 1, since the image is a standard
  // one, and the copy must follow the user's choice while the image keeps its own format and name.
  Script.SaveAnswers = {{Q(Copy), 2}};
  Window->itmSaveCopyAs->trigger();
  ASSERT_EQ(Script.CallsOf("SaveFile").size(), 1u);
  EXPECT_EQ(Script.CallsOf("SaveFile")[0].Text, Q(A));
  EXPECT_EQ(Script.CallsOf("SaveFile")[0].FilterIndex, 1);
  TDSKImage* Image = Window->GetCurrentImage();
  EXPECT_EQ(Image->FileName(), A);
  EXPECT_EQ(Image->FileFormat, diStandardDSK);
  EXPECT_EQ(Window->tvwMain->topLevelItem(0)->text(0), "a.dsk");
  TLoadResult SavedResult = LoadImageFile(Copy);
  ASSERT_TRUE(SavedResult.Image);
  TDSKImage& Saved = *SavedResult.Image;
  EXPECT_EQ(Saved.FileFormat, diExtendedDSK);
}

TEST_F(Workspace, VariableTrackSizesWarnBeforeAStandardSave) {
  auto Model = test::MakeImage(1, 2, 9, 512);
  // Track 1 now has 4 sectors against 9 on track 0, so 2048 bytes of data against 4608. A standard
  // file has one track size for the whole disk, which is why the model is saved as extended first.
  Model->Disk().Side[0]->Track[1]->SetSectors(4);
  const std::string A = SaveModel(*Model, "var.dsk", diExtendedDSK);
  auto Window = Open({Q(A)});
  TDSKImage* Image = Window->GetCurrentImage();
  Window->Workspace().MarkChanged(Image);
  const std::string Target = Dir.File("std.dsk");
  // There are two rounds through the dialog, both choosing the standard filter. The No of the
  // first must leave no file behind, and the Yes of the second writes one.
  Script.SaveAnswers = {{Q(Target), 1}, {Q(Target), 1}};
  Script.Answers = {QMessageBox::No, QMessageBox::Yes};
  EXPECT_FALSE(Window->Workspace().SaveImageAs(Image, false));
  EXPECT_FALSE(QFile::exists(Q(Target)));
  EXPECT_EQ(Script.CallsOf("Question")[0].Text,
            "This image has variable track sizes that \"Standard DSK format\" does not support. Save anyway using "
            "largest track size?");
  EXPECT_TRUE(Window->Workspace().SaveImageAs(Image, false));
  EXPECT_TRUE(QFile::exists(Q(Target)));
  // Always written as a copy: the image keeps its name, format and changed state.
  EXPECT_EQ(Image->FileName(), A);
  EXPECT_EQ(Image->FileFormat, diExtendedDSK);
  EXPECT_TRUE(Image->IsChanged());
}

// A sector whose stored length is not its size code's (here one unformatted inside a
// formatted track) would shift the rest of its track in a standard file: Save asks to
// save the image as an extended file under its own name instead.
TEST_F(Workspace, StandardSaveOfASectorItCannotHoldAsksToSaveExtended) {
  const std::string A = SaveModel(1, 2, 9, 512, "std.dsk");
  const std::vector<uint8_t> Before = test::ReadFile(A);
  auto Window = Open({Q(A)});
  TDSKImage* Image = Window->GetCurrentImage();
  // Unformatting leaves the sector without data and with size code 0. A size code n stands for 128
  // shifted left by n, hence the 128 in the question against the 0 bytes held.
  Image->Disk().Side[0]->Track[1]->Sector[3]->Unformat();
  Window->Workspace().MarkChanged(Image);
  const QString Question =
      "Side 0 track 1 sector 3 holds 0 bytes but a standard DSK file stores 128 for its size.\n\nSave \"" + Q(A) +
      "\" as an extended DSK file instead?";

  Script.Answers = {QMessageBox::No};
  Window->itmSave->trigger();
  ASSERT_EQ(Script.CallsOf("Question").size(), 1u);
  EXPECT_EQ(Script.CallsOf("Question")[0].Text.toStdString(), Question.toStdString());
  EXPECT_EQ(Script.CallsOf("Question")[0].Buttons, QMessageBox::Yes | QMessageBox::No);
  // A refusal must change nothing: the file on disk, the image's format and its changed mark are
  // all as before.
  EXPECT_EQ(test::ReadFile(A), Before);
  EXPECT_EQ(Image->FileFormat, diStandardDSK);
  EXPECT_TRUE(Image->IsChanged());

  Script.Answers = {QMessageBox::Yes};
  Window->itmSave->trigger();
  EXPECT_EQ(Image->FileFormat, diExtendedDSK);
  EXPECT_FALSE(Image->IsChanged());
  EXPECT_EQ(ValueOf(Window->lvwMain, "Format"), "Extended DSK");
  TLoadResult ReloadedResult = LoadImageFile(A);
  ASSERT_TRUE(ReloadedResult.Image);
  TDSKImage& Reloaded = *ReloadedResult.Image;
  EXPECT_EQ(Reloaded.FileFormat, diExtendedDSK);
  const TDSKTrack& Track = *Reloaded.Disk().Side[0]->Track[1];
  ASSERT_EQ(Track.GetSectors(), 9);
  EXPECT_EQ(Track.Sector[3]->DataSize(), 0);
  const TDSKTrack& Saved = *Image->Disk().Side[0]->Track[1];
  // Sector 2 lies before the empty sector, 4 follows it directly and 8 is the last. If room were
  // still kept or skipped wrongly for sector 3, the later ones would be read from shifted
  // positions, so the first and last byte of each are compared.
  for (int K : {2, 4, 8})
    for (size_t Offset : {size_t{0}, size_t{511}})
      EXPECT_EQ(Track.Sector[K]->Data[Offset], Saved.Sector[K]->Data[Offset]) << K;
  EXPECT_EQ(Script.Unexpected, 0);
}

// Save as and Save copy as with the standard filter ask the same question for the
// chosen name; Yes writes an extended file there.
TEST_F(Workspace, StandardSaveAsOfASectorItCannotHoldAsksToSaveExtended) {
  for (const bool Copy : {false, true}) {
    SCOPED_TRACE(Copy ? "copy" : "save as");
    auto Model = test::MakeImage(1, 1, 9, 512);
    const std::string A = SaveModel(*Model, "ext.dsk", diExtendedDSK);
    auto Window = Open({Q(A)});
    TDSKImage* Image = Window->GetCurrentImage();
    // Only the stored length shrinks to 256 bytes. The size code still stands for 512, and the
    // question reports this difference.
    Image->Disk().Side[0]->Track[0]->Sector[5]->SetDataSize(256);
    Window->Workspace().MarkChanged(Image);
    const std::string Target = Dir.File(Copy ? "copy.dsk" : "moved.dsk");
    Script.Calls.clear();
    // Filter 1 asks for the standard format even though the image is already extended, so the
    // question comes from the chosen filter and not from the image's present format.
    Script.SaveAnswers = {{Q(Target), 1}, {Q(Target), 1}};
    Script.Answers = {QMessageBox::No, QMessageBox::Yes};
    EXPECT_FALSE(Window->Workspace().SaveImageAs(Image, Copy));
    EXPECT_FALSE(QFile::exists(Q(Target)));
    ASSERT_EQ(Script.CallsOf("Question").size(), 1u);
    EXPECT_EQ(Script.CallsOf("Question")[0].Text,
              "Side 0 track 0 sector 5 holds 256 bytes but a standard DSK file stores 512 for its size.\n\nSave \"" +
                  Q(Target) + "\" as an extended DSK file instead?");
    EXPECT_TRUE(Window->Workspace().SaveImageAs(Image, Copy));
    TLoadResult ReloadedResult = LoadImageFile(Target);
    ASSERT_TRUE(ReloadedResult.Image);
    TDSKImage& Reloaded = *ReloadedResult.Image;
    EXPECT_EQ(Reloaded.FileFormat, diExtendedDSK);
    EXPECT_EQ(Reloaded.Disk().Side[0]->Track[0]->Sector[5]->DataSize(), 256);
    // Save as moves the image to the new file and clears its mark. A copy leaves the name, and the
    // mark stays because the image's own file still lacks the change.
    EXPECT_EQ(Image->FileName(), Copy ? A : Target);
    EXPECT_EQ(Image->IsChanged(), Copy);
    EXPECT_EQ(Script.Unexpected, 0);
  }
}

// A damaged image: Save over its own file is refused; Save as and Save copy as to
// another file ask, and write what was read on Yes.
TEST_F(Workspace, CorruptImagesAreSavedOnlyToAnotherFileAfterAQuestion) {
  const std::string A = CorruptFile();
  const std::vector<uint8_t> Before = test::ReadFile(A);
  auto Window = Open({Q(A)});
  TDSKImage* Image = Window->GetCurrentImage();
  ASSERT_TRUE(Image->Corrupt());

  Window->itmSave->trigger();
  ASSERT_EQ(Script.CallsOf("Message").size(), 1u);
  EXPECT_EQ(Script.CallsOf("Message")[0].Text, "Image is corrupt. Save aborted.");
  EXPECT_TRUE(Script.CallsOf("Question").empty());
  // Save as onto the same file is Save.
  Script.SaveAnswers = {{Q(A), 2}};
  EXPECT_FALSE(Window->Workspace().SaveImageAs(Image, false));
  EXPECT_EQ(Script.CallsOf("Message").size(), 2u);
  EXPECT_TRUE(Script.CallsOf("Question").empty());
  EXPECT_EQ(test::ReadFile(A), Before);

  // The copy pass has to come first. Save as gives the image the new name, and after that the copy
  // pass could no longer expect the name to be A.
  for (const bool Copy : {true, false}) {
    SCOPED_TRACE(Copy ? "copy" : "save as");
    const std::string Target = Dir.File(Copy ? "copy.dsk" : "rescued.dsk");
    const QString Asked =
        "This image was damaged when it was loaded (see its messages). Save what was read as " + Q(Target) + "?";
    Script.Calls.clear();
    Script.SaveAnswers = {{Q(Target), 2}, {Q(Target), 2}};
    // The first call takes No and must leave no file; the second takes Yes and writes one. The
    // same question is therefore recorded twice.
    Script.Answers = {QMessageBox::No, QMessageBox::Yes};
    EXPECT_FALSE(Window->Workspace().SaveImageAs(Image, Copy));
    EXPECT_FALSE(QFile::exists(Q(Target)));
    EXPECT_TRUE(Window->Workspace().SaveImageAs(Image, Copy));
    const auto Questions = Script.CallsOf("Question");
    ASSERT_EQ(Questions.size(), 2u);
    EXPECT_EQ(Questions[0].Text, Asked);
    EXPECT_EQ(Questions[1].Text, Asked);
    EXPECT_TRUE(Script.CallsOf("Message").empty());
    TLoadResult ReloadedResult = LoadImageFile(Target);
    ASSERT_TRUE(ReloadedResult.Image);
    TDSKImage& Reloaded = *ReloadedResult.Image;
    // The track still lists its nine sectors after the rescue, although the data of the last ones
    // was cut off in the source file.
    EXPECT_EQ(Reloaded.Disk().Side[0]->Track[0]->GetSectors(), 9);
    EXPECT_EQ(Image->FileName(), Copy ? A : Target);
  }
  EXPECT_EQ(test::ReadFile(A), Before);
  EXPECT_EQ(Script.Unexpected, 0);
}

// After Save as the workspace shows the file written: node, tooltip, breadcrumb, the
// image name in open sector windows, and the creator the file now carries.
TEST_F(Workspace, SaveAsShowsTheNewNameAndCreatorEverywhere) {
  // The file is put together by hand to carry a foreign creator. A save by the program replaces
  // the creator, as the end of this test shows.
  std::vector<uint8_t> Bytes = test::DiskHeader(false, 1, 1, 0x1300, {}, "OTHER TOOL");
  test::Append(Bytes, test::TrackBlock(test::NineSectorTrack(0, 0), false, 0x1300));
  const std::string A = Dir.File("old.dsk");
  test::WriteFile(A, Bytes);
  auto Window = Open({Q(A)});
  TDSKImage* Image = Window->GetCurrentImage();
  EXPECT_EQ(ValueOf(Window->lvwMain, "Creator"), "OTHER TOOL");
  Select(*Window, {"old.dsk", "Side 0", "Tracks", "Track 0", "Sector 2"});
  Window->itmSectorPropertiesClick();
  // The sector window is a child of the main window, so it can be found there. It stays open
  // during both saves below, which is what lets the test see its image name change.
  const auto Dialogs = Window->findChildren<TfrmSector*>();
  ASSERT_EQ(Dialogs.size(), 1);
  EXPECT_EQ(Dialogs[0]->edtImage->text(), "old.dsk");

  const std::string Copy = Dir.File("copy.dsk");
  // The copy is saved first, while the old name is still in place, to show that it renames
  // nothing.
  Script.SaveAnswers = {{Q(Copy), 1}};
  ASSERT_TRUE(Window->Workspace().SaveImageAs(Image, true));
  EXPECT_EQ(Window->tvwMain->topLevelItem(0)->text(0), "old.dsk");

  const std::string Target = Dir.File("new.dsk");
  Script.SaveAnswers = {{Q(Target), 2}};
  ASSERT_TRUE(Window->Workspace().SaveImageAs(Image, false));
  QTreeWidgetItem* Root = Window->tvwMain->topLevelItem(0);
  EXPECT_EQ(Root->text(0), "new.dsk");
  EXPECT_EQ(Root->toolTip(0), Q(Target));
  // The sector is still selected after the rename, and only the first part of its path has
  // changed.
  EXPECT_EQ(Window->pnlListLabel->Caption(), "new.dsk > Side 0 > Track 0 > Sector 2");
  EXPECT_EQ(Dialogs[0]->edtImage->text(), "new.dsk");
  TLoadResult ReloadedResult = LoadImageFile(Target);
  ASSERT_TRUE(ReloadedResult.Image);
  TDSKImage& Reloaded = *ReloadedResult.Image;
  // The creator in memory must equal the one now in the file; otherwise the details would show a
  // value that a reload does not confirm.
  EXPECT_EQ(Image->Creator(), Reloaded.Creator());
  // The creator is listed in the details of the disk node, so the selection has to move there from
  // the sector before it can be read.
  Window->tvwMain->setCurrentItem(Root);
  EXPECT_EQ(ValueOf(Window->lvwMain, "Creator"), Q(Reloaded.Creator()));
  EXPECT_NE(ValueOf(Window->lvwMain, "Creator"), "OTHER TOOL");
  EXPECT_EQ(ValueOf(Window->lvwMain, "Format"), "Extended DSK");
  EXPECT_EQ(Script.Unexpected, 0);
}

TEST_F(Workspace, NewFileNumbersAreNeverReused) {
  auto Window = Open({});
  EXPECT_EQ(Window->Workspace().GetNextNewFile(), 1);
  EXPECT_EQ(Window->Workspace().GetNextNewFile(), 2);
  Window->Workspace().CloseAll(true);
  // The counter belongs to the workspace and not to its images, so closing them all does not start
  // it again at 1.
  EXPECT_EQ(Window->Workspace().GetNextNewFile(), 3);
}

TEST_F(Workspace, ClosingAnImageReleasesTheMapAndTellsItsWindows) {
  const std::string A = SaveModel(1, 2, 9, 512, "a.dsk");
  auto Window = Open({Q(A)});
  TDSKImage* Image = Window->GetCurrentImage();
  std::vector<TDSKImage*> Closing;
  QObject::connect(&Window->Workspace(), &TWorkspace::imageClosing,
                   [&Closing](TDSKImage* Closed) { Closing.push_back(Closed); });
  Select(*Window, {"a.dsk", "Side 0", "Map"});
  ASSERT_EQ(Window->DiskMap->Side(), Image->Disk().Side[0].get());
  ASSERT_FALSE(Window->DiskMap->isHidden());
  Window->itmClose->trigger();
  ASSERT_EQ(Closing.size(), 1u);
  // After the close, Image serves only as an address to compare. It must not be dereferenced from
  // here on.
  EXPECT_EQ(Closing[0], Image);
  EXPECT_EQ(Window->DiskMap->Side(), nullptr);
  EXPECT_TRUE(Window->DiskMap->isHidden());
  // Painting afterwards touches nothing of the closed image.
  Window->DiskMap->resize(200, 100);
  // grab() makes the widget paint itself, and it would read the closed image's sectors if the map
  // still held its side.
  EXPECT_FALSE(Window->DiskMap->grab().isNull());
}

TEST_F(Workspace, ExceptionsInEventsShowTheErrorBox) {
  auto Window = Open({});
  Window->show();
  // A receiver that throws while handling a posted event. It reacts to the one type that the test
  // posts and passes the rest on to QObject.
  class Thrower : public QObject {
   public:
    bool event(QEvent* Event) override {
      if (Event->type() == QEvent::User) throw TDSKStreamError("/x/y.dsk", "Permission denied");
      return QObject::event(Event);
    }
  } Target;
  // The posted event must be on the heap, since Qt's queue takes ownership of it. It is delivered
  // during processEvents, so the exception rises inside the event loop and not in a call made by
  // the test.
  QCoreApplication::postEvent(&Target, new QEvent(QEvent::User));
  QCoreApplication::processEvents();
  ASSERT_EQ(Script.CallsOf("Message").size(), 1u);
  EXPECT_EQ(Script.CallsOf("Message")[0].Icon, QMessageBox::Critical);
  EXPECT_EQ(Script.CallsOf("Message")[0].Text, "/x/y.dsk: Permission denied");
}

}  // namespace

// A mouse click makes a node current before it selects it; the details must follow the
// selection, not the current item.
TEST_F(Workspace, ClickingANodeShowsItsDetails) {
  const std::string A = SaveModel(1, 2, 9, 512, "click.dsk");
  auto Window = Open({Q(A)});
  Window->show();
  QTreeWidget* Tree = Window->tvwMain;
  // visualItemRect gives an empty rectangle for an item inside a closed branch, so the branches
  // are opened before a click position is worked out.
  Tree->expandAll();
  const std::pair<QStringList, QString> cases[] = {
      {{"click.dsk", "Side 0", "Tracks", "Track 1"}, "click.dsk > Side 0 > Track 1"},
      {{"click.dsk", "Side 0", "Tracks", "Track 0", "Sector 2"}, "click.dsk > Side 0 > Track 0 > Sector 2"},
  };
  for (const auto& [path, caption] : cases) {
    QTreeWidgetItem* Node = guitest::NodeAt(Tree, path);
    ASSERT_NE(Node, nullptr);
    // Item rectangles are measured in the viewport. A node scrolled out of view would give a point
    // that a click on the viewport cannot hit.
    Tree->scrollToItem(Node);
    QTest::mouseClick(Tree->viewport(), Qt::LeftButton, {}, Tree->visualItemRect(Node).center());
    EXPECT_TRUE(Node->isSelected());
    EXPECT_EQ(Window->pnlListLabel->Caption(), caption);
    // A node may fill either the details list or the hex view, so the sum of both row counts is
    // checked for something to show.
    EXPECT_GT(Window->lvwMain->topLevelItemCount() + Window->HexView->RowCount(), 0);
  }
}

TEST_F(Workspace, ClickingBlankTreeSpaceKeepsTheSelection) {
  const std::string A = SaveModel(1, 2, 9, 512, "blank.dsk");
  auto Window = Open({Q(A)});
  Window->resize(600, 500);
  Window->show();
  QTreeWidget* Tree = Window->tvwMain;
  QTreeWidgetItem* Root = Tree->topLevelItem(0);
  ASSERT_TRUE(Root->isSelected());
  // A point 5 pixels above the bottom edge. The window is made tall enough for the few visible
  // rows to end above it, and the assertion below confirms that no item lies there.
  const QPoint Blank(10, Tree->viewport()->height() - 5);
  ASSERT_EQ(Tree->itemAt(Blank), nullptr);
  QTest::mouseClick(Tree->viewport(), Qt::LeftButton, {}, Blank);
  EXPECT_TRUE(Root->isSelected());
  EXPECT_EQ(Window->pnlListLabel->Caption(), "blank.dsk");
  EXPECT_GT(Window->lvwMain->topLevelItemCount(), 0);
}
