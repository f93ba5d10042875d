// The sector's hex editor: typing over bytes in hex and text, the cursor keys, the
// selection copied as hex or text, and going to an offset.

#include <gtest/gtest.h>

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QStatusBar>
#include <QTest>
#include <QUndoStack>
#include <deque>

#include "GuiTest.h"

using namespace quilvane;

namespace {

using guitest::Select;

class HexEdit : public guitest::WindowTest {
 protected:
  void SetUp() override {
    auto Model = test::MakeImage(1, 2, 4, 512);
    Path = SaveModel(*Model, "hex.dsk", diExtendedDSK);
    Window = Open({Q(Path)});
    // These tests are about typing; the change warning has its own.
    Window->Settings().WarnSectorChange = false;
    // They count eight bytes a line, whatever the pane's width.
    Window->Settings().FitBytesPerLine = false;
    Image = Window->GetCurrentImage();
    Select(*Window, {"hex.dsk", "Side 0", "Tracks", "Track 1", "Sector 2"});
    View = Window->HexView;
    ASSERT_FALSE(View->isHidden());
  }
  TDSKSector& Edited() { return *Image->Disk().Side[0]->Track[1]->Sector[2]; }
  uint8_t Byte(int Offset) { return std::as_const(Edited().Data)[static_cast<size_t>(Offset)]; }
  void Type(const QString& Keys) { QTest::keyClicks(View, Keys); }
  void Key(Qt::Key Which, Qt::KeyboardModifiers Modifiers = {}) { QTest::keyClick(View, Which, Modifiers); }

  std::string Path;
  std::unique_ptr<TfrmMain> Window;
  TDSKImage* Image = nullptr;
  THexView* View = nullptr;
};

// The widget paints and hit-tests through one layout: a click at the middle of a cell
// the layout places lands on that byte, scrolled or not; a click on the captions on none.
TEST_F(HexEdit, AClickLandsOnTheByteWhoseCellIsThere) {
  View->resize(600, 200);
  for (const int Scroll : {0, 3}) {
    View->verticalScrollBar()->setValue(Scroll);
    ASSERT_EQ(View->FirstRow(), Scroll);
    const THexLayout Layout = View->Layout();
    for (const int Offset : {Scroll * 8, Scroll * 8 + 5, Scroll * 8 + 17}) {
      SCOPED_TRACE(testing::Message() << "byte " << Offset << ", scrolled " << Scroll);
      const int X = -View->horizontalScrollBar()->value();
      QTest::mouseClick(View->viewport(), Qt::LeftButton, {},
                        Layout.TextCell(Offset, View->FirstRow()).center() + QPoint(X, 0));
      EXPECT_EQ(View->CursorOffset(), Offset);
      EXPECT_TRUE(View->InText());
      QTest::mouseClick(View->viewport(), Qt::LeftButton, {},
                        Layout.HexCell(Offset, View->FirstRow()).center() + QPoint(X, 0));
      EXPECT_EQ(View->CursorOffset(), Offset);
      EXPECT_FALSE(View->InText());
    }
  }
  View->SetCursor(20);
  View->verticalScrollBar()->setValue(3);
  QTest::mouseClick(View->viewport(), Qt::LeftButton, {}, QPoint(View->Layout().HexLeft() + 1, 2));
  EXPECT_EQ(View->CursorOffset(), 20) << "the caption line holds no byte";
}

TEST_F(HexEdit, HexDigitsOverwriteTheBytesAndTypingIsOneUndoStep) {
  const uint8_t Third = Byte(3);
  View->SetCursor(1);
  Type("c1a");
  EXPECT_EQ(Byte(1), 0xC1);
  // Three digits fill one and a half bytes: "c1" completes byte 1, and "a" sets only the high half
  // of byte 2, so the cursor stays on 2.
  EXPECT_EQ(Byte(2) >> 4, 0xA);
  EXPECT_EQ(View->CursorOffset(), 2);
  EXPECT_EQ(Byte(3), Third);
  EXPECT_TRUE(Image->IsChanged());
  // Each byte takes three characters in the hex column, two digits and a space, so byte 1 starts
  // at character 3.
  EXPECT_EQ(View->RowText(0, 1).mid(3, 3), "C1 ");
  EXPECT_EQ(Window->itmUndo->text(), "Undo Edit sector 2 of track 1");
  EXPECT_EQ(Window->Workspace().UndoStack(Image)->count(), 1);
  // Keys that are no hex digit change nothing.
  Type("xz");
  EXPECT_EQ(Window->Workspace().UndoStack(Image)->count(), 1);
}

TEST_F(HexEdit, UndoingTypingPutsTheSectorBackByteForByte) {
  TVectorSink Before;
  ASSERT_TRUE(Image->SaveFileDSK(Before, diExtendedDSK, false));
  View->SetCursor(500);
  // Ten digits fill bytes 500 to 504, which leaves the text typed next to start at 505.
  Type("0102030405");
  Key(Qt::Key_Tab);
  Type("Hi");
  EXPECT_EQ(Window->Workspace().UndoStack(Image)->count(), 2);  // moving to the text area starts a new step
  Window->itmUndo->trigger();
  Window->itmUndo->trigger();
  TVectorSink After;
  ASSERT_TRUE(Image->SaveFileDSK(After, diExtendedDSK, false));
  EXPECT_EQ(After.Buffer, Before.Buffer);
  EXPECT_FALSE(Image->IsChanged());
  // One redo brings back only the first step, the hex digits, whose last byte is 05 at 504.
  Window->itmRedo->trigger();
  EXPECT_EQ(Byte(504), 0x05);
}

// "Warn before changing data" asks before typing changes a byte, as the other edits do:
// once while the sector stays in the view. No leaves the bytes as they were.
TEST_F(HexEdit, TheChangeWarningAsksBeforeTypingAndNoChangesNothing) {
  struct Case {
    const char* Name;
    bool Warn;
    bool Text;
    std::deque<QMessageBox::StandardButton> Answers;
    bool Changes;
    size_t Questions;
  };
  const Case Cases[] = {{"hex, yes", true, false, {QMessageBox::Yes}, true, 1},
                        {"hex, no", true, false, {QMessageBox::No, QMessageBox::No}, false, 2},
                        {"text, yes", true, true, {QMessageBox::Yes}, true, 1},
                        {"text, no", true, true, {QMessageBox::No, QMessageBox::No}, false, 2},
                        {"hex, closed", true, false, {QMessageBox::NoButton, QMessageBox::NoButton}, false, 2},
                        {"warning off", false, false, {}, true, 0}};
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    SetUp();
    Window->Settings().WarnSectorChange = C.Warn;
    Script.Calls.clear();
    Script.Answers = C.Answers;
    TVectorSink Before;
    ASSERT_TRUE(Image->SaveFileDSK(Before, diExtendedDSK, false));
    if (C.Text) Key(Qt::Key_Tab);
    View->SetCursor(8);
    Type(C.Text ? "Qv" : "5a");
    TVectorSink After;
    ASSERT_TRUE(Image->SaveFileDSK(After, diExtendedDSK, false));
    EXPECT_EQ(After.Buffer != Before.Buffer, C.Changes);
    EXPECT_EQ(Image->IsChanged(), C.Changes);
    EXPECT_EQ(Window->Workspace().UndoStack(Image)->count(), C.Changes ? 1 : 0);
    if (C.Changes) {
      EXPECT_EQ(Byte(8), C.Text ? 'Q' : 0x5A);
      if (C.Text) {
        EXPECT_EQ(Byte(9), 'v');
      }
    }
    // The cursor stays where nothing was typed.
    EXPECT_EQ(View->CursorOffset(), C.Changes ? (C.Text ? 10 : 9) : 8);
    const auto Questions = Script.CallsOf("Question");
    ASSERT_EQ(Questions.size(), C.Questions);
    for (const auto& Q : Questions) EXPECT_TRUE(Q.Text.startsWith("You are about to edit this sector"));
    EXPECT_EQ(Script.Unexpected, 0);
  }
}

TEST_F(HexEdit, TheWarningIsAskedAgainForAnotherSectorOrWhenTheSectorComesBack) {
  Window->Settings().WarnSectorChange = true;
  Script.Answers = {QMessageBox::Yes};
  Type("01");
  View->SetCursor(100);
  Key(Qt::Key_Tab);
  Type("ab");
  EXPECT_EQ(Script.CallsOf("Question").size(), 1u);
  Select(*Window, {"hex.dsk", "Side 0", "Tracks", "Track 1", "Sector 3"});
  Script.Answers = {QMessageBox::No};
  Type("c");
  EXPECT_EQ(Script.CallsOf("Question").size(), 2u);
  EXPECT_EQ(Window->Workspace().UndoStack(Image)->count(), 2);
  Select(*Window, {"hex.dsk", "Side 0", "Tracks", "Track 1", "Sector 2"});
  Script.Answers = {QMessageBox::Yes};
  Type("d");
  EXPECT_EQ(Script.CallsOf("Question").size(), 3u);
  EXPECT_EQ(Byte(0), 'd');
  EXPECT_EQ(Script.Unexpected, 0);
}

TEST_F(HexEdit, TextIsTypedAsLatin1AndStopsAtTheEnd) {
  Key(Qt::Key_Tab);
  EXPECT_TRUE(View->InText());
  View->SetCursor(509);
  Type("ABCDE");
  EXPECT_EQ(Byte(509), 'A');
  EXPECT_EQ(Byte(510), 'B');
  // Overwrite: the last byte takes its one character; what follows has nowhere to go and
  // is refused with a word, not typed over that byte again. The sector does not grow.
  EXPECT_EQ(Byte(511), 'C');
  EXPECT_EQ(Edited().DataSize(), 512);
  EXPECT_TRUE(View->RowText(View->RowCount() - 1, 2).endsWith("ABC"));
  EXPECT_TRUE(View->Notice().startsWith("The end of the sector")) << View->Notice().toStdString();
  EXPECT_EQ(Window->staBar->currentMessage(), View->Notice());
  // Moving the cursor back lets typing go on.
  Key(Qt::Key_Left);
  Type("Z");
  EXPECT_EQ(Byte(510), 'Z');
  EXPECT_TRUE(View->Notice().isEmpty());
}

// The last byte's low digit leaves the cursor there: a third digit would rewrite its high
// digit unseen, so it is refused with a word in the status bar and changes nothing.
TEST_F(HexEdit, TypingPastTheLastByteIsRefusedNotWrittenOverIt) {
  const uint8_t Before = Byte(510);
  View->SetCursor(511);
  Type("ab");
  EXPECT_EQ(Byte(511), 0xAB);
  EXPECT_EQ(View->CursorOffset(), 511);
  EXPECT_TRUE(View->Notice().isEmpty());
  const int Steps = Window->Workspace().UndoStack(Image)->count();
  Type("c");
  EXPECT_EQ(Byte(511), 0xAB);
  EXPECT_EQ(Byte(510), Before);
  EXPECT_EQ(Window->Workspace().UndoStack(Image)->count(), Steps);
  EXPECT_TRUE(View->Notice().startsWith("The end of the sector")) << View->Notice().toStdString();
  EXPECT_EQ(Window->staBar->currentMessage(), View->Notice());
  // A key that is no hex digit says so too.
  View->SetCursor(0);
  Type("g");
  EXPECT_TRUE(View->Notice().contains("no hex digit")) << View->Notice().toStdString();
  // Any move to the last byte starts at its high digit again.
  View->SetCursor(511);
  Type("1");
  EXPECT_EQ(Byte(511), 0x1B);
}

// Sixteen bytes a line on a wide pane, eight on a narrow one, the count of one's own when
// fitting is off; the text column follows the character set chosen.
TEST_F(HexEdit, TheLineFitsThePaneAndTheTextFollowsTheCharacterSet) {
  Edited().Data.Assign(0, reinterpret_cast<const uint8_t*>("A\x01\x81\xE9"), 4);
  TSettings& S = Window->Settings();
  const auto Reshow = [&] {
    S.Apply();
    Select(*Window, {"hex.dsk", "Side 0", "Tracks", "Track 1"});
    Select(*Window, {"hex.dsk", "Side 0", "Tracks", "Track 1", "Sector 2"});
  };
  S.FitBytesPerLine = true;
  Window->show();
  Reshow();
  const auto Fitted = [&](int Width) {
    View->resize(Width, 300);
    // A shown widget gets its resize at once; the window's layout is not asked here.
    return View->PerLine();
  };
  const int Wide = THexLayout(View->Layout().CharWidth(), 1, 16, 0).Width() + 40;
  EXPECT_EQ(Fitted(Wide), 16);
  EXPECT_EQ(View->RowCount(), 32);
  EXPECT_EQ(View->RowText(1, 0), "16");
  EXPECT_EQ(Fitted(Wide / 2), 8);
  EXPECT_EQ(View->RowCount(), 64);
  EXPECT_EQ(View->RowText(0, 2).left(4), "A...");

  S.FitBytesPerLine = false;
  S.BytesPerLine = 12;
  S.HexCharacters = hcAmstradCpc;
  Reshow();
  View->resize(Wide, 300);
  EXPECT_EQ(View->PerLine(), 12);
  EXPECT_EQ(View->RowText(0, 2).left(4), QString::fromUtf16(u"A.\u2598."));
  S.HexCharacters = hcLatin1;
  Reshow();
  EXPECT_EQ(View->RowText(0, 2).left(4), QString::fromUtf16(u"A..\u00E9"));
}

TEST_F(HexEdit, CursorKeysMoveByByteRowAndPageAndStayInTheSector) {
  struct Move {
    Qt::Key Key;
    Qt::KeyboardModifiers Modifiers;
    int From;
    int To;
  };
  // Rows are 8 bytes wide: Down takes 3 to 11, and Home and End from 10 reach 8 and 15. Moves past
  // either end are clamped, so Up from 3 gives 0.
  const Move Moves[] = {{Qt::Key_Right, {}, 0, 1},
                        {Qt::Key_Left, {}, 0, 0},
                        {Qt::Key_Down, {}, 3, 11},
                        {Qt::Key_Up, {}, 11, 3},
                        {Qt::Key_Up, {}, 3, 0},
                        {Qt::Key_End, {}, 10, 15},
                        {Qt::Key_Home, {}, 10, 8},
                        {Qt::Key_End, Qt::ControlModifier, 10, 511},
                        {Qt::Key_Home, Qt::ControlModifier, 300, 0},
                        {Qt::Key_Right, {}, 511, 511}};
  for (const Move& M : Moves) {
    View->SetCursor(M.From);
    Key(M.Key, M.Modifiers);
    EXPECT_EQ(View->CursorOffset(), M.To) << M.From << " key " << M.Key;
  }
  View->SetCursor(0);
  Key(Qt::Key_PageDown);
  EXPECT_GT(View->CursorOffset(), 0);
  // The page size depends on the view's height, so only a move by whole rows is checked.
  EXPECT_EQ(View->CursorOffset() % 8, 0);
}

TEST_F(HexEdit, ShiftSelectsAndCopyGivesHexOrTextAsTheActiveArea) {
  Edited().Data.Assign(16, reinterpret_cast<const uint8_t*>("Qv\x01"), 3);
  View->SetCursor(16);
  Key(Qt::Key_Right, Qt::ShiftModifier);
  Key(Qt::Key_Right, Qt::ShiftModifier);
  EXPECT_EQ(View->SelectionStart(), 16);
  EXPECT_EQ(View->SelectionLength(), 3);
  Window->itmEditCopy->trigger();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "51 76 01");
  View->CopyText();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "Qv.");
  Key(Qt::Key_Tab);
  View->Select(16, 2);
  Window->itmEditCopy->trigger();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "Qv");
  // A plain move drops the selection.
  Key(Qt::Key_Left);
  EXPECT_FALSE(View->HasSelection());
}

TEST_F(HexEdit, GoToOffsetTakesDecimalOrHexAndRefusesWhatIsOutside) {
  ASSERT_EQ(Window->itmGoToOffset->shortcut(), QKeySequence("Ctrl+G"));
  struct Case {
    const char* Typed;
    int To;
  };
  // The order matters: the last case leaves the cursor at 10, which the refused entries below must
  // not move.
  for (const Case& C : {Case{"300", 300}, Case{"&1FF", 511}, Case{"0x10", 16}, Case{"$a", 10}}) {
    Window->itmGoToOffset->trigger();
    ASSERT_TRUE(View->edtGoTo->isVisibleTo(View));
    View->edtGoTo->setText(C.Typed);
    QTest::keyClick(View->edtGoTo, Qt::Key_Return);
    EXPECT_EQ(View->CursorOffset(), C.To) << C.Typed;
    EXPECT_FALSE(View->edtGoTo->isVisibleTo(View));
  }
  for (const char* Bad : {"512", "-1", "zz"}) {
    Window->itmGoToOffset->trigger();
    View->edtGoTo->setText(Bad);
    QTest::keyClick(View->edtGoTo, Qt::Key_Return);
    EXPECT_EQ(View->CursorOffset(), 10) << Bad;
    EXPECT_EQ(View->lblGoToProblem->text(), "Offsets in this sector run from 0 to 511");
  }
  QTest::keyClick(View->edtGoTo, Qt::Key_Escape);
  EXPECT_FALSE(View->edtGoTo->isVisibleTo(View));
}

TEST_F(HexEdit, AnotherNodeHidesTheEditorAndAnotherSectorStartsAtItsTop) {
  View->SetCursor(100);
  Select(*Window, {"hex.dsk", "Side 0", "Tracks", "Track 1"});
  EXPECT_TRUE(View->isHidden());
  EXPECT_FALSE(Window->lvwMain->isHidden());
  Select(*Window, {"hex.dsk", "Side 0", "Tracks", "Track 0", "Sector 0"});
  EXPECT_EQ(View->CursorOffset(), 0);
  // An unformatted sector has no bytes to type over.
  Edited().Unformat();
  Select(*Window, {"hex.dsk", "Side 0", "Tracks", "Track 1", "Sector 2"});
  EXPECT_EQ(View->RowCount(), 0);
  Type("41");
  EXPECT_FALSE(Image->IsChanged());
}

TEST_F(HexEdit, UnformattingTheTrackUnderTheEditorLetsItsSectorGo) {
  Window->Settings().WarnSectorChange = false;
  Select(*Window, {"hex.dsk", "Side 0", "Tracks", "Track 1"});
  Window->PopupComponent = Window->tvwMain;
  Window->itmSectorUnformat->trigger();
  EXPECT_EQ(View->Sector(), nullptr);
  Window->itmUndo->trigger();
  Select(*Window, {"hex.dsk", "Side 0", "Tracks", "Track 1", "Sector 2"});
  EXPECT_EQ(View->Sector(), &Edited());
}

}  // namespace
