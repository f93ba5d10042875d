// The sector properties window on a real main window: what it shows, what OK, Apply
// and Cancel write into the sector, and when it closes itself.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <functional>

#include "DiskMap.h"
#include "GuiTest.h"
#include "SectorEdit.h"
#include "SectorProperties.h"

using namespace quilvane;

namespace {

using guitest::WindowTest;

// Each test puts a generated image into the main window's workspace and opens the dialog on one of
// its sectors, so what the dialog writes can be read straight from the sector. Most dialogs are
// never shown; their controls are driven directly.
class SectorDialogTest : public WindowTest {
 protected:
  SectorDialogTest() {
    Window = Open({});
    // Without this, storing a change would first ask for confirmation. The test of that question
    // turns it on again.
    Window->Settings().WarnSectorChange = false;
  }

  // Adds a one-sided image with Tracks tracks of Sectors patterned sectors of Size bytes.
  TDSKImage* AddImage(uint8_t Tracks, uint8_t Sectors, uint16_t Size, const std::string& Name = "/work/x/disk.dsk") {
    auto Image = test::MakeImage(1, Tracks, Sectors, Size);
    Image->SetFileName(Name);
    // The plain pointer is taken before the image moves into the workspace, which owns it from
    // then on. It holds only until that image is closed.
    TDSKImage* Kept = Image.get();
    Window->Workspace().AddImage(std::move(Image));
    return Kept;
  }
  static TDSKSector& SectorOf(TDSKImage* Image, int Track, int Slot) {
    // Slot counts positions from 0 and is not the sector's ID: slot 4 of a generated track has ID
    // 5.
    return *Image->Disk().Side[0]->Track[Track]->Sector[Slot];
  }
  // What a user's pick in the status list does.
  static void Pick(TfrmSector& Dialog, TDSKSectorStatus Status) {
    // Setting the index does not emit activated, which Qt keeps for the user's own picks, so the
    // signal is sent by hand. The status value doubles as the position in the list.
    Dialog.cboStatus->setCurrentIndex(Status);
    emit Dialog.cboStatus->activated(Status);
  }
  static void Check(QListWidget* List, int Bit, bool On) {
    // A row's number is the number of its bit in the status byte.
    List->item(Bit)->setCheckState(On ? Qt::Checked : Qt::Unchecked);
  }
  // A window deleted on close goes only when its deferred delete event is handled. No event loop
  // runs in these tests, so the events are sent here.
  static void DeletePending() { QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

  std::unique_ptr<TfrmMain> Window;
};

TEST_F(SectorDialogTest, ShowsTheSectorItsPathAndItsFlags) {
  TDSKImage* Image = AddImage(3, 9, 512);
  TDSKSector& Sector = SectorOf(Image, 2, 4);
  // 0x21 is bits 0 and 5, and 0x40 below is bit 6; the loop at the end expects exactly these rows
  // checked.
  Sector.FDCStatus[1] = 0x21;
  Sector.FDCStatus[2] = 0x40;
  TfrmSector Dialog(Window->Workspace(), &Sector);

  EXPECT_EQ(Dialog.edtImage->text(), "disk.dsk");
  EXPECT_EQ(Dialog.edtPhysical->text(), "Side 0 > Track 2 > Sector 4");
  EXPECT_EQ(Dialog.windowTitle(), "Side 0 > Track 2 > Sector 4");
  // The ID is one more than the position in the path above, so showing one for the other would
  // fail here.
  EXPECT_EQ(Dialog.edtSectorID->value(), 5);
  EXPECT_EQ(Dialog.edtSize->value(), 512);
  // The controller codes a size as 128 shifted left by N: 128 times 4 is 512, so N is 2.
  EXPECT_EQ(Dialog.edtFDCSize->value(), 2);
  // An in-use sector shows the track's filler for fill and pad.
  EXPECT_EQ(Dialog.edtFill->value(), 0xE5);
  EXPECT_EQ(Dialog.edtPad->value(), 0xE5);
  EXPECT_EQ(Dialog.lblFillHex->text(), "E5");
  EXPECT_EQ(Dialog.lblPadHex->text(), "E5");
  EXPECT_EQ(Dialog.cboStatus->currentText(), "Formatted (in use)");
  EXPECT_EQ(Dialog.GetSecStat(), ssFormattedInUse);
  // An in-use sector has no fill byte to choose, and at its old size there is nothing to pad.
  EXPECT_TRUE(Dialog.edtFill->isHidden());
  EXPECT_TRUE(Dialog.edtPad->isHidden());

  // The place in each list is the bit number, so the unused bits need a row too, or the later ones
  // would move up.
  const QStringList Status1 = {"ID address mark missing",
                               "Write protected during write",
                               "ID missing",
                               "Unused",
                               "Over-run",
                               "ID CRC error",
                               "Unused",
                               "End of cylinder"};
  const QStringList Status2 = {
      "Data address mark missing", "Bad cylinder",   "Sector not found",          "Scan equal satisfied",
      "Wrong cylinder detected",   "Data CRC error", "Data address mark deleted", "Unused"};
  for (int Bit = 0; Bit < 8; ++Bit) {
    EXPECT_EQ(Dialog.cklFDC1->item(Bit)->text(), Status1[Bit]);
    EXPECT_EQ(Dialog.cklFDC2->item(Bit)->text(), Status2[Bit]);
    EXPECT_EQ(Dialog.cklFDC1->item(Bit)->checkState() == Qt::Checked, Bit == 0 || Bit == 5) << Bit;
    EXPECT_EQ(Dialog.cklFDC2->item(Bit)->checkState() == Qt::Checked, Bit == 6) << Bit;
  }
  EXPECT_EQ(Dialog.btnApply->text(), "&Apply");
}

TEST_F(SectorDialogTest, AFilledSectorShowsItsOwnFillByte) {
  TDSKImage* Image = AddImage(1, 9, 512);
  TDSKSector& Sector = SectorOf(Image, 0, 0);
  Sector.FillSector(0x3C);
  TfrmSector Dialog(Window->Workspace(), &Sector);
  EXPECT_EQ(Dialog.edtFill->value(), 0x3C);
  EXPECT_EQ(Dialog.lblFillHex->text(), "3C");
  // One repeated byte other than the track's filler counts as filled. With 0xE5, the filler, the
  // same call gives a blank sector, as a later test uses.
  EXPECT_EQ(Dialog.GetSecStat(), ssFormattedFilled);
}

TEST_F(SectorDialogTest, OkWithoutChangesLeavesTheSectorAndTheImageAlone) {
  // The largest size a controller can code (N=8) must fit the size box too.
  for (const uint16_t Size : {uint16_t(512), MaxSectorSize}) {
    TDSKImage* Image = AddImage(1, 9, Size);
    TDSKSector& Sector = SectorOf(Image, 0, 3);
    // A flag set beforehand, to show that OK writes the lists back as they were and does not clear
    // them.
    Sector.FDCStatus[1] = 0x80;
    std::vector<uint8_t> Before(Size);
    // Copied out before the dialog opens, since the sector itself is what OK could change.
    Sector.Data.CopyTo(0, Before.data(), Before.size());
    TfrmSector Dialog(Window->Workspace(), &Sector);
    Dialog.show();
    EXPECT_EQ(Dialog.edtSize->value(), Size);
    Dialog.btnOK->click();

    std::vector<uint8_t> After(Size);
    Sector.Data.CopyTo(0, After.data(), After.size());
    EXPECT_EQ(After, Before) << Size;
    EXPECT_EQ(Sector.DataSize(), Size);
    EXPECT_EQ(Sector.ID, 4);
    EXPECT_EQ(Sector.FDCSize, GetFDCSectorSize(Size));
    EXPECT_EQ(Sector.FDCStatus[1], 0x80);
    EXPECT_EQ(Sector.FDCStatus[2], 0);
    // Pressing OK is not a change in itself: the image must not be marked when each field equals
    // what the sector holds.
    EXPECT_FALSE(Image->IsChanged()) << Size;
    EXPECT_FALSE(Dialog.isVisible());
  }
}

TEST_F(SectorDialogTest, PropertiesOnATrackOpensOneWindowPerSector) {
  AddImage(2, 9, 512);
  // The track node is selected, not a sector, so the command below works on all nine sectors of
  // the track.
  guitest::Select(*Window, {"disk.dsk", "Side 0", "Tracks", "Track 1"});
  Window->itmSectorPropertiesClick();
  const QList<TfrmSector*> Dialogs = Window->findChildren<TfrmSector*>();
  // An ASSERT, because the loop below reads nine captions by index.
  ASSERT_EQ(Dialogs.size(), 9);
  QStringList Captions;
  for (TfrmSector* Dialog : Dialogs) {
    EXPECT_TRUE(Dialog->isVisible());
    Captions << Dialog->windowTitle();
  }
  // Sorting makes the check independent of the order in which the windows are found. Sorting as
  // text is enough while the slots have one digit.
  Captions.sort();
  for (int Slot = 0; Slot < 9; ++Slot) EXPECT_EQ(Captions[Slot], QString("Side 0 > Track 1 > Sector %1").arg(Slot));
  for (TfrmSector* Dialog : Dialogs) Dialog->close();
  // The windows are still children of the main window after close; they go when the deferred
  // deletes are handled.
  DeletePending();
  EXPECT_TRUE(Window->findChildren<TfrmSector*>().isEmpty());
}

TEST_F(SectorDialogTest, DataErrorAndDeletedMarkStoreSixtyHexAndPaintYellow) {
  TDSKImage* Image = AddImage(1, 9, 512);
  TDSKSector& Sector = SectorOf(Image, 0, 0);
  TfrmSector Dialog(Window->Workspace(), &Sector);
  // Bits 5 and 6 are 0x20 and 0x40, together 0x60; bit 7 of the other list is 0x80.
  Check(Dialog.cklFDC2, 5, true);
  Check(Dialog.cklFDC2, 6, true);
  Check(Dialog.cklFDC1, 7, true);
  Dialog.btnOK->click();
  EXPECT_EQ(Sector.FDCStatus[2], 0x60);
  EXPECT_EQ(Sector.FDCStatus[1], 0x80);
  EXPECT_EQ(DiskMapCellColour(Sector, false), QColor(255, 255, 0));
  EXPECT_TRUE(Image->IsChanged());
}

// What the rules do is tabled with the core's edit rules; here each field must reach
// them: the dialog's OK leaves the sector as the rules leave a twin given that edit. The
// boxes that only the dialog has (pad, fill and their hex) are checked on the way.
TEST_F(SectorDialogTest, TheFieldsReachTheEditRules) {
  // Each case says the same change twice, once as the user makes it in the dialog and once as an
  // edit for the rules. A new field of the dialog needs a case with both.
  struct Case {
    const char* What;
    uint16_t Size;                            // of the image's sectors
    std::function<void(TfrmSector&)> Fields;  // what the user does
    std::function<void(TSectorEdit&)> Edit;   // the same as an edit, from the unchanged one
  };
  const Case Cases[] = {
      {"the ID", 512, [](TfrmSector& D) { D.edtSectorID->setValue(0xC1); }, [](TSectorEdit& E) { E.ID = 0xC1; }},
      {"the controller size", 512, [](TfrmSector& D) { D.edtFDCSize->setValue(6); },
       [](TSectorEdit& E) { E.FDCSize = 6; }},
      {"the controller flags", 512,
       [](TfrmSector& D) {
         Check(D.cklFDC1, 0, true);
         Check(D.cklFDC2, 6, true);
       },
       [](TSectorEdit& E) {
         E.FDCStatus1 = 0x01;
         E.FDCStatus2 = 0x40;
       }},
      {"grown and padded", 256,
       [](TfrmSector& D) {
         // This dialog is never shown, so isVisible would be false for each of its controls.
         // isVisibleTo tells whether the box would show once the window does.
         EXPECT_FALSE(D.edtPad->isVisibleTo(&D));
         // Growing from 256 to 512 leaves 256 new bytes without a value, so the pad box appears.
         D.edtSize->setValue(512);
         EXPECT_TRUE(D.edtPad->isVisibleTo(&D));
         EXPECT_TRUE(D.lblPadHex->isVisibleTo(&D));
         D.edtPad->setValue(0xE5);
         EXPECT_EQ(D.lblPadHex->text(), "E5");
       },
       [](TSectorEdit& E) {
         E.Size = 512;
         E.Pad = 0xE5;
       }},
      {"shrunk", 512,
       [](TfrmSector& D) {
         D.edtSize->setValue(128);
         // A smaller size only cuts bytes off, so there is nothing to pad.
         EXPECT_FALSE(D.edtPad->isVisibleTo(&D));
       },
       [](TSectorEdit& E) { E.Size = 128; }},
      {"filled with byte 0", 512,
       [](TfrmSector& D) {
         Pick(D, ssFormattedFilled);
         EXPECT_TRUE(D.edtFill->isVisibleTo(&D));
         // Zero is an ordinary fill byte and must not be taken for "none given".
         D.edtFill->setValue(0x00);
         EXPECT_EQ(D.lblFillHex->text(), "00");
       },
       [](TSectorEdit& E) {
         E.Status = ssFormattedFilled;
         E.Fill = 0x00;
       }},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.What);
    // A file name for each case, since the images of earlier rounds stay open in the workspace.
    TDSKImage* Image = AddImage(1, 9, C.Size, std::string("/work/x/") + C.What + ".dsk");
    TDSKSector& Sector = SectorOf(Image, 0, 1);
    // The twin has the same shape and content but stays outside the workspace, so only the edit
    // rules touch it.
    const auto Twin = test::MakeImage(1, 1, 9, C.Size);
    TDSKSector& Expected = *Twin->Disk().Side[0]->Track[0]->Sector[1];
    // Starts from an edit that describes the sector as it is; the case then changes only its own
    // fields.
    TSectorEdit Edit = SectorEditOf(Expected);
    C.Edit(Edit);
    ASSERT_TRUE(ApplySectorEdit(Expected, Edit));
    {
      TfrmSector Dialog(Window->Workspace(), &Sector);
      C.Fields(Dialog);
      Dialog.btnOK->click();
    }
    EXPECT_EQ(Sector.ID, Expected.ID);
    EXPECT_EQ(Sector.FDCSize, Expected.FDCSize);
    EXPECT_EQ(Sector.FDCStatus[1], Expected.FDCStatus[1]);
    EXPECT_EQ(Sector.FDCStatus[2], Expected.FDCStatus[2]);
    EXPECT_EQ(Sector.GetStatus(), Expected.GetStatus());
    // The loop below reads both sectors up to this size, so the test stops here if they differ.
    ASSERT_EQ(Sector.DataSize(), Expected.DataSize());
    for (size_t I = 0; I < Sector.DataSize(); ++I) ASSERT_EQ(Sector.Data[I], Expected.Data[I]) << I;
    EXPECT_TRUE(Image->IsChanged());
  }
}

// Apply writes and leaves the window open with what was entered; the pad box then
// compares with the size just written, not the one the window opened on.
TEST_F(SectorDialogTest, ApplyKeepsTheWindowAndComparesWithWhatItWrote) {
  TDSKImage* Image = AddImage(1, 9, 256);
  TDSKSector& Sector = SectorOf(Image, 0, 1);
  TfrmSector Dialog(Window->Workspace(), &Sector);
  Dialog.show();
  Dialog.edtSize->setValue(512);
  EXPECT_TRUE(Dialog.edtPad->isVisible());
  Dialog.btnApply->click();
  ASSERT_EQ(Sector.DataSize(), 512);
  EXPECT_TRUE(Dialog.isVisible());
  EXPECT_EQ(Dialog.edtSize->value(), 512);
  // 768 is more than the 512 just written, so the pad box shows. Going back to 512 hides it again,
  // whereas a comparison with the first 256 would leave it showing.
  Dialog.edtSize->setValue(768);
  EXPECT_TRUE(Dialog.edtPad->isVisible());
  Dialog.edtSize->setValue(512);
  EXPECT_FALSE(Dialog.edtPad->isVisible());
}

TEST_F(SectorDialogTest, ChoosingUnformattedEmptiesTheSector) {
  TDSKImage* Image = AddImage(1, 9, 512);
  TDSKSector& Sector = SectorOf(Image, 0, 0);
  TfrmSector Dialog(Window->Workspace(), &Sector);
  Pick(Dialog, ssUnformatted);
  // The pick itself sets the size to 0, before anything is written to the sector.
  EXPECT_EQ(Dialog.edtSize->value(), 0);
  EXPECT_EQ(Dialog.GetSecStat(), ssUnformatted);
  Dialog.btnOK->click();
  EXPECT_EQ(Sector.DataSize(), 0);
  EXPECT_EQ(Sector.GetStatus(), ssUnformatted);
}

TEST_F(SectorDialogTest, MakingASectorInUseIsRefusedUnlessItWasAlready) {
  TDSKImage* Image = AddImage(1, 9, 512);
  TDSKSector& Sector = SectorOf(Image, 0, 0);
  // Filled with the track's filler, the sector counts as blank and no longer as in use.
  Sector.FillSector(0xE5);
  TfrmSector Dialog(Window->Workspace(), &Sector);
  ASSERT_EQ(Dialog.GetSecStat(), ssFormattedBlank);
  Pick(Dialog, ssFormattedInUse);
  const auto Messages = Script.CallsOf("Message");
  ASSERT_EQ(Messages.size(), 1u);
  EXPECT_EQ(Messages[0].Text, "Sector can not be made in-use when it was not previously");
  EXPECT_EQ(Messages[0].Icon, QMessageBox::Information);
  // The refused pick is taken back in the list as well, so the list and the stored choice agree.
  EXPECT_EQ(Dialog.cboStatus->currentIndex(), ssFormattedBlank);
  EXPECT_EQ(Dialog.GetSecStat(), ssFormattedBlank);
  // The fill box follows the blank status, showing the track's filler.
  EXPECT_TRUE(Dialog.edtFill->isVisibleTo(&Dialog));
  EXPECT_EQ(Dialog.edtFill->value(), 0xE5);

  // An in-use sector may stay in use: no message.
  TfrmSector InUse(Window->Workspace(), &SectorOf(Image, 0, 1));
  // Slot 1 was not touched and is still in use, so this pick changes nothing.
  Pick(InUse, ssFormattedInUse);
  EXPECT_EQ(Script.CallsOf("Message").size(), 1u);
  EXPECT_EQ(InUse.GetSecStat(), ssFormattedInUse);
}

TEST_F(SectorDialogTest, ASectorWithoutDataGivenASizeTakesItsOldBuffer) {
  TDSKImage* Image = AddImage(1, 9, 512);
  TDSKSector& Sector = SectorOf(Image, 0, 0);
  std::vector<uint8_t> Before(512);
  Sector.Data.CopyTo(0, Before.data(), Before.size());
  // The size becomes 0 but the bytes are kept behind it, which is what lets the test find them
  // again at the end.
  Sector.Unformat();
  TfrmSector Dialog(Window->Workspace(), &Sector);
  ASSERT_EQ(Dialog.GetSecStat(), ssUnformatted);
  Dialog.edtSize->setValue(512);
  // The list shows a formatted sector, but the choice stays what it was.
  EXPECT_EQ(Dialog.cboStatus->currentIndex(), ssFormattedBlank);
  // The list and the choice differ on purpose: only a pick counts as a choice. Picking blank, as
  // in the next test, would store a blank sector in place of the old bytes.
  EXPECT_EQ(Dialog.GetSecStat(), ssUnformatted);
  // The size did grow, from 0 to 512, but the old buffer supplies the bytes and no pad value is
  // asked for.
  EXPECT_FALSE(Dialog.edtPad->isVisibleTo(&Dialog));
  Dialog.btnOK->click();
  ASSERT_EQ(Sector.DataSize(), 512);
  std::vector<uint8_t> After(512);
  Sector.Data.CopyTo(0, After.data(), After.size());
  EXPECT_EQ(After, Before);
}

TEST_F(SectorDialogTest, PickingAStatusForAnEmptySectorProposesTheTrackSize) {
  TDSKImage* Image = AddImage(1, 9, 512);
  TDSKSector& Sector = SectorOf(Image, 0, 0);
  Sector.Unformat();
  TfrmSector Dialog(Window->Workspace(), &Sector);
  Pick(Dialog, ssFormattedBlank);
  // The sector has no size of its own, so the proposal comes from its track, whose sectors have
  // 512 bytes.
  EXPECT_EQ(Dialog.edtSize->value(), 512);
  EXPECT_TRUE(Dialog.edtFill->isVisibleTo(&Dialog));
  // A blank sector is one filled with the track's filler, so that byte is offered.
  EXPECT_EQ(Dialog.edtFill->value(), 0xE5);
  Dialog.btnOK->click();
  EXPECT_EQ(Sector.DataSize(), 512);
  EXPECT_EQ(Sector.GetStatus(), ssFormattedBlank);
}

TEST_F(SectorDialogTest, CancelAndARefusedConfirmationWriteNothing) {
  TDSKImage* Image = AddImage(1, 9, 512);
  TDSKSector& Sector = SectorOf(Image, 0, 0);
  {
    // The inner block ends this dialog before the next one opens on the same sector.
    TfrmSector Dialog(Window->Workspace(), &Sector);
    Dialog.edtSectorID->setValue(99);
    Dialog.btnCancel->click();
  }
  EXPECT_EQ(Sector.ID, 1);

  Window->Settings().WarnSectorChange = true;
  // Queued ahead, because the question is asked and answered inside the click on Apply.
  Script.Answers.push_back(QMessageBox::No);
  TfrmSector Dialog(Window->Workspace(), &Sector);
  Dialog.edtSectorID->setValue(99);
  Check(Dialog.cklFDC1, 0, true);
  Dialog.btnApply->click();
  const auto Questions = Script.CallsOf("Question");
  ASSERT_EQ(Questions.size(), 1u);
  EXPECT_TRUE(Questions[0].Text.startsWith("You are about to change this sector")) << Questions[0].Text.toStdString();
  // Refusing must stop the whole write: the ID, the flags and the image's changed mark all stay as
  // they were.
  EXPECT_EQ(Sector.ID, 1);
  EXPECT_EQ(Sector.FDCStatus[1], 0);
  EXPECT_FALSE(Image->IsChanged());

  Script.Answers.push_back(QMessageBox::Yes);
  // Nothing is entered again. The refused values stayed in the window, and this second Apply
  // writes them.
  Dialog.btnApply->click();
  EXPECT_EQ(Sector.ID, 99);
  EXPECT_EQ(Sector.FDCStatus[1], 1);
  EXPECT_TRUE(Image->IsChanged());
}

TEST_F(SectorDialogTest, ClosesWhenItsImageCloses) {
  TDSKImage* Kept = AddImage(1, 9, 512, "/work/x/kept.dsk");
  TDSKImage* Closed = AddImage(1, 9, 512, "/work/x/closed.dsk");
  // Made on the heap because the window deletes itself on close; the QPointer turns null when that
  // happens, which is how the test sees it.
  QPointer<TfrmSector> Mine = new TfrmSector(Window->Workspace(), &SectorOf(Closed, 0, 0));
  QPointer<TfrmSector> Other = new TfrmSector(Window->Workspace(), &SectorOf(Kept, 0, 0));
  for (TfrmSector* Dialog : {Mine.data(), Other.data()}) {
    Dialog->setAttribute(Qt::WA_DeleteOnClose);
    Dialog->show();
  }
  // The image and its sectors go with this call, so Closed must not be used below. Its window has
  // to close before it can reach a sector that is gone.
  ASSERT_TRUE(Window->Workspace().CloseImage(Closed));
  DeletePending();
  EXPECT_TRUE(Mine.isNull());
  ASSERT_FALSE(Other.isNull());
  EXPECT_TRUE(Other->isVisible());
  // The window on the other image keeps its own sector and is not closed along with the first.
  EXPECT_EQ(Other->Sector(), &SectorOf(Kept, 0, 0));
  Other->close();
}

TEST_F(SectorDialogTest, ClosesWhenItsTrackIsUnformatted) {
  TDSKImage* Image = AddImage(2, 9, 512);
  // One window on the track that is about to be unformatted and one on another track of the same
  // image, which has to stay.
  QPointer<TfrmSector> OnTrack = new TfrmSector(Window->Workspace(), &SectorOf(Image, 1, 3));
  QPointer<TfrmSector> Elsewhere = new TfrmSector(Window->Workspace(), &SectorOf(Image, 0, 3));
  for (TfrmSector* Dialog : {OnTrack.data(), Elsewhere.data()}) {
    Dialog->setAttribute(Qt::WA_DeleteOnClose);
    Dialog->show();
  }
  guitest::Select(*Window, {"disk.dsk", "Side 0", "Tracks", "Track 1"});
  // With a track node selected, the command takes the whole track, and so the sector that the
  // first window shows.
  Window->itmSectorUnformatClick();
  DeletePending();
  EXPECT_TRUE(OnTrack.isNull());
  ASSERT_FALSE(Elsewhere.isNull());
  EXPECT_TRUE(Elsewhere->isVisible());
  // The remaining window was made without a parent to delete it, so the test closes it itself.
  Elsewhere->close();
}

}  // namespace
