// The Options window on the main window's settings: what it shows, what OK, Cancel and
// Reset store, what changes at once, and what reaches the window and the preview map.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QFontDialog>
#include <QFontInfo>
#include <QLineEdit>
#include <QPainter>
#include <QSettings>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <functional>

#include "DiskMap.h"
#include "GuiTest.h"
#include "MapLegend.h"
#include "Options.h"
#include "Settings.h"

namespace {

using guitest::WindowTest;

// Every setting as text, so two snapshots compare in one assertion.
std::string Snapshot(const TSettings& S) {
  // Flags come out as 0 or 1 and fonts as their description, so fonts compare by face, size and
  // style. The list is kept by hand: a new setting has to be added here, or no test that compares
  // snapshots can notice a change to it.
  QStringList Parts;
  Parts << QString::number(S.DarkBlankSectors) << FontToDescription(S.DiskMapFont)
        << QString::number(S.DiskMapBackgroundColor) << QString::number(S.DiskMapGridColor)
        << QString::number(S.DiskMapTrackMark) << FontToDescription(S.WindowFont) << QString::number(S.RestoreWindow)
        << S.UnknownASCII << QString::number(S.BytesPerLine) << FontToDescription(S.SectorFont)
        << QString::number(S.WarnSectorChange) << QString::number(S.RestoreWorkspace) << S.OpenView
        << QString::number(S.WarnConversionProblems) << QString::number(S.RemoveEmptyTracks)
        << QString::number(S.SaveDiskMapHeight) << QString::number(S.SaveDiskMapWidth)
        << QString::number(S.SamDiskEnabled) << S.SamDiskLocation << QString::number(S.FitBytesPerLine)
        << QString::number(S.HexCharacters);
  // The separator keeps neighbouring values apart: 12 then 3 and 1 then 23 would otherwise both
  // read 123.
  return Parts.join(" ; ").toStdString();
}

// The face the system draws Font with.
QString Face(const QFont& Font) { return QFontInfo(Font).family(); }

// Each test starts with a main window that has no image open, and its dialogs work on that
// window's own settings object, so a store made by a dialog shows through S() at once. Font,
// colour and file choosers are answered from Script: the answers are queued before the click that
// asks for them, and the calls are read back afterwards.
class OptionsTest : public WindowTest {
 protected:
  OptionsTest() : Window(Open({})) {}

  // Runs the window modally: Act works on it while it is open, then Finish closes it.
  bool Run(const std::function<void(TfrmOptions&)>& Act, bool Ok) {
    // The dialog lives only for this call, so anything checked after Run has to be read from the
    // settings or the window.
    TfrmOptions Dialog(Window.get(), Window->Settings());
    // A zero timer fires only once an event loop runs, here the modal one inside Show, so it must
    // be queued before Show blocks. The captures by reference hold because Show returns before
    // these locals go away.
    QTimer::singleShot(0, &Dialog, [&] {
      EXPECT_TRUE(Dialog.isVisible());
      // A failed ASSERT inside Act leaves only Act, so the button below is still clicked and the
      // modal loop ends.
      Act(Dialog);
      (Ok ? Dialog.btnOK : Dialog.btnCancel)->click();
    });
    // True means the window was left with OK, false with Cancel.
    return Dialog.Show();
  }
  // Looked up on each call, so it follows Window when a test replaces it with another one.
  TSettings& S() { return Window->Settings(); }

  std::unique_ptr<TfrmMain> Window;
};

TEST_F(OptionsTest, ShowsFiveTabsWithTheSamDiskOneHiddenAndTheFirstSelected) {
  TfrmOptions Dialog(Window.get(), S());
  // Leaves the first page before showing, so finding it current in the callback proves that Show
  // selects it.
  Dialog.pagOptions->setCurrentIndex(2);
  QTimer::singleShot(0, &Dialog, [&] {
    EXPECT_EQ(Dialog.pagOptions->currentWidget(), Dialog.tabMain);
    Dialog.btnCancel->click();
  });
  EXPECT_FALSE(Dialog.Show());
  EXPECT_EQ(Dialog.windowTitle(), "Options");
  // The hidden SamDisk tab still counts, and the loop below indexes up to it, hence an ASSERT.
  ASSERT_EQ(Dialog.pagOptions->count(), 5);
  const QStringList Captions = {"Main", "Sectors", "Disk map", "Saving", "SamDisk"};
  for (int I = 0; I < 5; ++I) {
    EXPECT_EQ(Dialog.pagOptions->tabText(I), Captions[I]);
    EXPECT_EQ(Dialog.pagOptions->isTabVisible(I), I != 4) << I;
  }
  EXPECT_EQ(Dialog.btnReset->text(), "Reset");
  EXPECT_TRUE(Dialog.btnOK->isDefault());

  struct Range {
    QSpinBox* Box;
    int Min, Max, Step;
  };
  // With a minimum of 1, none of these boxes can hand a zero to the settings, be it bytes in a
  // line, tracks between marks or a picture's side.
  for (const Range& R : {Range{Dialog.edtBytes, 1, 255, 1}, Range{Dialog.edtTrackMarks, 1, 255, 1},
                         Range{Dialog.edtMapX, 1, 4096, 100}, Range{Dialog.edtMapY, 1, 4096, 100}}) {
    EXPECT_EQ(R.Box->minimum(), R.Min);
    EXPECT_EQ(R.Box->maximum(), R.Max);
    EXPECT_EQ(R.Box->singleStep(), R.Step);
  }
  // The replacement for undisplayable bytes is one character at most; an empty box is allowed and
  // stored as such.
  EXPECT_EQ(Dialog.edtNonDisplay->maxLength(), 1);
  EXPECT_TRUE(Dialog.edtFontMain->isReadOnly());
  QStringList Views;
  for (int I = 0; I < Dialog.cboOpenView->count(); ++I) Views << Dialog.cboOpenView->itemText(I);
  // The order matters beyond this test: others pick a view by its index, 2 for "Map" and 3 for
  // "Track list".
  EXPECT_EQ(Views, QStringList({"Disk", "Specification", "Map", "Track list", "First sector"}));
}

TEST_F(OptionsTest, ReadFillsEveryControlFromTheSettings) {
  S().WindowFont = FontFromDescription("Tahoma,8pt,,Italic");
  S().SectorFont = FontFromDescription("Courier New,10pt,Bold,");
  S().BytesPerLine = 16;
  S().UnknownASCII = ".";
  S().DiskMapTrackMark = 10;
  S().SaveDiskMapWidth = 1024;
  S().SamDiskLocation = "/opt/SamDisk.exe";
  TfrmOptions Dialog(Window.get(), S());
  // This dialog is never shown, so the test fills it itself. Under Run the boxes already hold the
  // settings when Act gets them.
  Dialog.Read();
  // Each font as the system draws it, which is another face where that one is missing.
  EXPECT_EQ(Dialog.edtFontMain->text(), Face(S().WindowFont) + " 8pt  Italic");
  // The commas of a description become spaces. "8pt,,Italic" keeps two spaces where the weight is
  // empty, while the blank after a final "Bold" is dropped.
  EXPECT_EQ(Dialog.edtFontSector->text(), Face(S().SectorFont) + " 10pt Bold");
  EXPECT_EQ(Dialog.edtFontMap->text(), Face(S().DiskMapFont) + " 7pt");
  EXPECT_EQ(Dialog.edtBytes->value(), 16);
  EXPECT_EQ(Dialog.edtNonDisplay->text(), ".");
  EXPECT_EQ(Dialog.edtTrackMarks->value(), 10);
  EXPECT_EQ(Dialog.edtMapX->value(), 1024);
  // The height, both colours and the view were not set above, so these checks also fix the values
  // a fresh window starts with.
  EXPECT_EQ(Dialog.edtMapY->value(), 480);
  EXPECT_EQ(Dialog.cbxBack->Color(), QColor(128, 128, 128));
  EXPECT_EQ(Dialog.cbxGrid->Color(), QColor(192, 192, 192));
  EXPECT_EQ(Dialog.cboOpenView->currentText(), "Disk");
  EXPECT_TRUE(Dialog.chkWarnSectorChange->isChecked());
  EXPECT_TRUE(Dialog.chkDarkBlankSectors->isChecked());
  EXPECT_EQ(Dialog.edtSamDiskLocation->text(), "/opt/SamDisk.exe");
}

TEST_F(OptionsTest, OkWithoutChangesKeepsEverySetting) {
  // Fonts as the system draws them (the defaults name faces that may be missing).
  S().WindowFont = ActualFont(S().WindowFont);
  S().SectorFont = ActualFont(S().SectorFont);
  S().DiskMapFont = ActualFont(S().DiskMapFont);
  // These values differ from what a fresh window has. A control that Read failed to fill would
  // store its own start value on OK and change the snapshot.
  S().RestoreWindow = true;
  S().UnknownASCII = "";
  // Three different bytes, so a swap of red and blue on the way through the colour button would
  // show.
  S().DiskMapGridColor = 0x102030;
  S().OpenView = "Track list";
  S().SamDiskEnabled = true;
  const std::string Before = Snapshot(S());
  // Nothing is touched between showing and OK, so the settings make one full trip into the
  // controls and back.
  EXPECT_TRUE(Run([](TfrmOptions&) {}, true));
  EXPECT_EQ(Snapshot(S()), Before);
}

TEST_F(OptionsTest, OkStoresWhatTheControlsShow) {
  // The controls are changed while the window is open, and the settings are checked only after OK
  // has closed it.
  EXPECT_TRUE(Run(
      [](TfrmOptions& D) {
        D.cboOpenView->setCurrentIndex(2);
        D.chkRestoreWindow->setChecked(true);
        D.chkRestoreWorkspace->setChecked(true);
        D.edtBytes->setValue(32);
        // An empty box has to be stored as an empty text, not skipped in favour of the old
        // character.
        D.edtNonDisplay->clear();
        D.chkWarnSectorChange->setChecked(false);
        D.edtTrackMarks->setValue(4);
        D.chkWarnConversionProblems->setChecked(false);
        D.chkSaveRemoveEmptyTracks->setChecked(true);
        // Width and height get different numbers, so a mix-up of the two boxes cannot pass.
        D.edtMapX->setValue(2000);
        D.edtMapY->setValue(100);
        D.chkSamDiskIntegration->setChecked(true);
      },
      true));
  // The view is stored by its name, not by its position: index 2 becomes "Map".
  EXPECT_EQ(S().OpenView, "Map");
  EXPECT_TRUE(S().RestoreWindow);
  EXPECT_TRUE(S().RestoreWorkspace);
  EXPECT_EQ(S().BytesPerLine, 32);
  EXPECT_TRUE(S().UnknownASCII.isEmpty());
  EXPECT_FALSE(S().WarnSectorChange);
  EXPECT_EQ(S().DiskMapTrackMark, 4);
  EXPECT_FALSE(S().WarnConversionProblems);
  EXPECT_TRUE(S().RemoveEmptyTracks);
  EXPECT_EQ(S().SaveDiskMapWidth, 2000);
  EXPECT_EQ(S().SaveDiskMapHeight, 100);
  EXPECT_TRUE(S().SamDiskEnabled);

  // The next window shows the chosen view again.
  TfrmOptions Again(Window.get(), S());
  Again.Read();
  // Goes the other way, from the stored name back to the entry in the list.
  EXPECT_EQ(Again.cboOpenView->currentText(), "Map");
}

TEST_F(OptionsTest, CancelStoresNothingFromTheBoxes) {
  // Only what waits in the controls is dropped by Cancel. Font choices and the dark sectors box
  // write at their click, as later tests show, and are not undone by it.
  const std::string Before = Snapshot(S());
  EXPECT_FALSE(Run(
      [](TfrmOptions& D) {
        D.edtBytes->setValue(99);
        D.chkRestoreWindow->setChecked(true);
      },
      false));
  EXPECT_EQ(Snapshot(S()), Before);
}

TEST_F(OptionsTest, FontButtonsStoreTheirChoiceAtOnceEachInItsOwnSetting) {
  const QFont Main = FontFromDescription("DejaVu Sans,11pt,Bold,");
  const QFont Sector = FontFromDescription("DejaVu Sans Mono,9pt,,");
  // Answers are used up in the order of the clicks: the main font, the sector font, then an empty
  // one that stands for a cancelled chooser.
  Script.FontAnswers = {Main, Sector, std::nullopt};
  EXPECT_FALSE(Run(
      [&](TfrmOptions& D) {
        D.btnFontMain->click();
        D.btnFontSector->click();
        D.btnFontMap->click();  // cancelled: nothing changes
        // The text boxes follow each choice while the window is still open.
        EXPECT_EQ(D.edtFontMain->text(), "DejaVu Sans 11pt Bold");
        EXPECT_EQ(D.edtFontSector->text(), "DejaVu Sans Mono 9pt");
        EXPECT_EQ(D.edtFontMap->text(), Face(S().DiskMapFont) + " 7pt");
      },
      false));
  // The window was left with Cancel, yet both fonts are in the settings, so they were stored by
  // the buttons and not by OK.
  EXPECT_EQ(FontToDescription(S().WindowFont), "DejaVu Sans,11pt,Bold,");
  EXPECT_EQ(FontToDescription(S().SectorFont), "DejaVu Sans Mono,9pt,,");
  // The cancelled chooser leaves the stored description as it was, even if Tahoma is missing and
  // another face is drawn for it.
  EXPECT_EQ(FontToDescription(S().DiskMapFont), "Tahoma,7pt,,");
  const auto Calls = Script.CallsOf("ChooseFont");
  // The cancelled chooser counts as a call too, which makes three.
  ASSERT_EQ(Calls.size(), 3u);
  // Only the sector font is limited to fixed-pitch faces.
  EXPECT_EQ(Calls[0].Text, "");
  EXPECT_EQ(Calls[1].Text, "fixed");
  EXPECT_EQ(Calls[2].Text, "");
  // Cancelled, so the window's own font is not touched.
  EXPECT_NE(FontToDescription(Window->font()), "DejaVu Sans,11pt,Bold,");
}

TEST_F(OptionsTest, AMissingFontIsShownOfferedAndStoredAsTheOneInUse) {
  S().SectorFont = FontFromDescription("No Such Face,9pt,,");
  // Qt weighs this hint when it looks for a substitute, so it has to be set before Face is asked
  // for the one in use.
  S().SectorFont.setStyleHint(QFont::TypeWriter);
  const QString Used = Face(S().SectorFont);
  // If the system had this face there would be no substitute, and the checks below would prove
  // nothing.
  ASSERT_NE(Used, "No Such Face");
  Script.FontAnswers = {std::nullopt};
  // The chooser is cancelled but the window is left with OK, so any change to the stored font
  // comes from OK itself.
  EXPECT_TRUE(Run(
      [&](TfrmOptions& D) {
        EXPECT_EQ(D.edtFontSector->text(), Used + " 9pt");
        D.btnFontSector->click();  // cancelled
      },
      true));
  // The chooser opened on the face in use, upright.
  const auto Calls = Script.CallsOf("ChooseFont");
  ASSERT_EQ(Calls.size(), 1u);
  // The chooser gets the substitute's name. It could not select a face that is not in its list.
  EXPECT_EQ(Calls[0].Font.family(), Used);
  EXPECT_FALSE(Calls[0].Font.italic());
  // OK replaces the requested name by the drawn one: "No Such Face,9pt,," becomes the substitute's
  // name with the same 9pt and no style.
  EXPECT_EQ(FontToDescription(S().SectorFont), Used + ",9pt,,");
}

TEST_F(OptionsTest, OkShowsTheNewFontsInTheDetailListAtOnce) {
  // One side, one track and two sectors of 128 bytes are enough for a sector node and a track node
  // to select.
  auto Model = test::MakeImage(1, 1, 2, 128);
  const std::string Path = SaveModel(*Model, "f.dsk");
  // This replaces the fixture's window, and S() now means the new window's settings. The font
  // therefore has to be set after this line.
  Window = Open({Q(Path)});
  guitest::Select(*Window, {"f.dsk", "Side 0", "Tracks", "Track 0", "Sector 1"});
  // Written straight into the settings while the sector is already on show, so the dump can only
  // pick it up when OK applies it.
  S().SectorFont = FontFromDescription("No Such Face,9pt,,");
  const QFont Chosen = FontFromDescription("DejaVu Serif,12pt,,");
  Script.FontAnswers = {Chosen};
  TfrmOptions* Shown = nullptr;
  // The dialog does not exist yet, so the timer hangs on the main window and the callback looks
  // the dialog up among its children.
  QTimer::singleShot(0, Window.get(), [&] {
    Shown = Window->findChild<TfrmOptions*>();
    ASSERT_NE(Shown, nullptr);
    Shown->btnOK->click();
  });
  // Blocks until the callback has pressed OK.
  Window->itmOptions->trigger();
  // The sector's dump takes the stored sector font without another selection...
  EXPECT_EQ(Window->HexView->font().family(), Face(FontFromDescription("No Such Face,9pt,,")));
  EXPECT_FALSE(Window->HexView->font().italic());
  // ...and other views the new window font.
  QTimer::singleShot(0, Window.get(), [&] {
    // This round clicks the font button before OK and so uses the answer queued above; the first
    // round opened no chooser.
    auto* Dialog = Window->findChild<TfrmOptions*>();
    ASSERT_NE(Dialog, nullptr);
    Dialog->btnFontMain->click();
    Dialog->btnOK->click();
  });
  // A track is shown in the list view, while the sector before it was shown in the hex view.
  guitest::Select(*Window, {"f.dsk", "Side 0", "Tracks", "Track 0"});
  Window->itmOptions->trigger();
  EXPECT_EQ(Window->lvwMain->font().family(), Face(Chosen));
  EXPECT_EQ(Window->lvwMain->font().pointSize(), 12);
}

// The real font chooser, opened as the window opens it, shows the face, size and style
// the system draws the font with.
TEST(FontChooser, OpensOnTheFaceAndStyleInUse) {
  // The tests' font set (fonts.conf) must hold real slanted faces, or the system
  // slants the upright one and no chooser can show that style.
  ASSERT_TRUE(QFontDatabase::styles("DejaVu Sans").contains("Oblique"))
      << "DejaVu Sans Oblique is missing: scripts/install-deps.sh installs fonts-dejavu-extra";
  // The description is also printed when a check fails, to tell the cases apart.
  struct TCase {
    const char* Description;
    bool Monospaced;  // the sector font's chooser lists fixed-pitch faces only
  };
  // The cases cover a missing face, a plain one, bold and italic ones, and two fixed-pitch fonts
  // as the sector font's button offers them.
  for (const TCase& Case : {TCase{"No Such Face,8pt,,", false}, TCase{"DejaVu Sans Mono,8pt,,", false},
                            TCase{"DejaVu Sans,9pt,Bold,", false}, TCase{"DejaVu Sans,10pt,,Italic", false},
                            TCase{TSettings::DefaultSectorFont, true}, TCase{"DejaVu Sans Mono,9pt,Bold,", true}}) {
    const char* Description = Case.Description;
    QFont Asked = FontFromDescription(Description);
    if (Case.Monospaced) Asked.setStyleHint(QFont::TypeWriter);
    // What the system resolves the request to is the yardstick. For a missing face the dialog is
    // expected to show the substitute, not the name asked for.
    const QFontInfo Used(Asked);
    QFontDialog Dialog;
    // Qt's own dialog is forced, since its lists behave the same on each platform and currentFont
    // reads the selection back from them.
    Dialog.setOptions(QFontDialog::DontUseNativeDialog |
                      (Case.Monospaced ? QFontDialog::MonospacedFonts : QFontDialog::FontDialogOptions()));
    // FontForChooser turns the request into a font the dialog can find in its lists; this
    // conversion is what the test is about.
    Dialog.setCurrentFont(FontForChooser(Asked));
    const QFont Shown = Dialog.currentFont();
    EXPECT_EQ(Shown.family(), Used.family()) << Description;
    EXPECT_EQ(Shown.pointSize(), Used.pointSize()) << Description;
    EXPECT_EQ(Shown.italic(), Used.italic()) << Description;
    EXPECT_EQ(Shown.bold(), Used.bold()) << Description;
  }
}

TEST_F(OptionsTest, DarkUnusedSectorsIsStoredAtEachClickEvenWhenCancelled) {
  // The box starts checked, so the one click below has to turn the setting off.
  ASSERT_TRUE(S().DarkBlankSectors);
  // click() acts like the user and emits clicked. setChecked would change the box without that
  // signal.
  EXPECT_FALSE(Run([](TfrmOptions& D) { D.chkDarkBlankSectors->click(); }, false));
  EXPECT_FALSE(S().DarkBlankSectors);
}

TEST_F(OptionsTest, OkAppliesFontColoursTrackMarkAndDarkeningToTheWindow) {
  const QFont Chosen = FontFromDescription("DejaVu Serif,12pt,,");
  Script.FontAnswers = {Chosen};
  // The first colour goes to the background and the second to the grid, following the order of the
  // clicks below.
  Script.ColourAnswers = {QColor(10, 20, 30), QColor(200, 100, 50)};
  EXPECT_TRUE(Run(
      [](TfrmOptions& D) {
        D.btnFontMain->click();
        D.cbxBack->click();
        D.cbxGrid->click();
        D.edtTrackMarks->setValue(3);
        D.chkDarkBlankSectors->click();
      },
      true));
  // Stored with blue in the high byte and red in the low one: 10, 20, 30 are 0A, 14, 1E in hex and
  // give 0x1E140A.
  EXPECT_EQ(S().DiskMapBackgroundColor, 0x1E140A);
  // The same order again: 200, 100, 50 are C8, 64, 32 in hex, stored as 0x3264C8.
  EXPECT_EQ(S().DiskMapGridColor, 0x3264C8);
  // The button stored the font, but it takes OK to put it on the window; after Cancel the window
  // keeps its old one.
  EXPECT_EQ(FontToDescription(Window->font()), "DejaVu Serif,12pt,,");
  EXPECT_EQ(Window->DiskMap->Color(), QColor(10, 20, 30));
  EXPECT_EQ(Window->DiskMap->GridColor(), QColor(200, 100, 50));
  EXPECT_EQ(Window->DiskMap->TrackMark(), 3);
  EXPECT_FALSE(Window->DiskMap->DarkBlankSectors());

  // The font is the one recorded at exit.
  Window->SaveSettings();
  // Read through a separate settings object, so this checks the store and not the window's memory.
  EXPECT_EQ(QSettings("Orbrecht", "Quilvane").value("Window/Font").toString(), "DejaVu Serif,12pt,,");
}

TEST_F(OptionsTest, CancelLeavesTheWindowMapAsItWas) {
  Script.ColourAnswers = {QColor(10, 20, 30)};
  // A colour waits in its button until OK, unlike a font, so Cancel can still drop it.
  EXPECT_FALSE(Run(
      [](TfrmOptions& D) {
        D.cbxBack->click();
        D.edtTrackMarks->setValue(9);
      },
      false));
  EXPECT_EQ(Window->DiskMap->Color(), QColor(128, 128, 128));
  EXPECT_EQ(Window->DiskMap->TrackMark(), 5);
}

TEST_F(OptionsTest, PreviewFollowsTheDiskMapControls) {
  TfrmOptions Dialog(Window.get(), S());
  TQornDiskMap* Preview = Dialog.DiskMap;
  // The preview has no disk side attached and draws only the empty map with its grid and legend.
  EXPECT_EQ(Preview->Side(), nullptr);
  EXPECT_EQ(Preview->BorderStyle(), bsLowered);
  // Taken before Read, to tell later whether Read changed the preview.
  const QColor StartColour = Preview->Color();
  const QColor StartGrid = Preview->GridColor();
  EXPECT_EQ(Preview->TrackMark(), 5);

  // Black and a track mark of 1 are where the buttons and the box start: no change.
  S().DiskMapBackgroundColor = 0;
  S().DiskMapTrackMark = 1;
  // The preview hears of a value through the change signals of the controls. A spin box set to the
  // number it already holds sends none, which is why the 1 does not arrive.
  Dialog.Read();
  EXPECT_EQ(Preview->Color(), StartColour);
  EXPECT_EQ(Preview->GridColor(), QColor(192, 192, 192));
  EXPECT_EQ(Preview->TrackMark(), 5);
  EXPECT_EQ(StartGrid, QColor(192, 192, 192));

  Script.ColourAnswers = {QColor(0, 0, 128), QColor(255, 0, 255)};
  Dialog.cbxBack->click();
  Dialog.cbxGrid->click();
  Dialog.edtTrackMarks->setValue(8);
  // Neither OK nor a store is needed for this: the controls drive the preview directly, while the
  // main window's map waits for OK.
  EXPECT_EQ(Preview->Color(), QColor(0, 0, 128));
  EXPECT_EQ(Preview->GridColor(), QColor(255, 0, 255));
  EXPECT_EQ(Preview->TrackMark(), 8);

  const QFont MapFont = FontFromDescription("DejaVu Sans,14pt,,");
  Script.FontAnswers = {MapFont};
  // One choice goes two ways at once, into the preview and into the settings.
  Dialog.btnFontMap->click();
  EXPECT_EQ(Preview->font().pointSize(), 14);
  EXPECT_EQ(FontToDescription(S().DiskMapFont), "DejaVu Sans,14pt,,");
  // The preview never darkens: it has no sectors.
  Dialog.chkDarkBlankSectors->click();
  EXPECT_EQ(Preview->Side(), nullptr);
}

TEST_F(OptionsTest, ResetShowsTheResetValuesSoOkKeepsThem) {
  S().BytesPerLine = 20;
  S().WarnSectorChange = false;
  S().DiskMapTrackMark = 7;
  S().SaveDiskMapWidth = 800;
  // A reset removes sections from the store, so the values have to be written there first. The
  // width of 800 survives because its section stays.
  Window->SaveSettings();
  EXPECT_TRUE(Run(
      [](TfrmOptions& D) {
        EXPECT_EQ(D.edtBytes->value(), 20);
        D.btnReset->click();
        // The boxes change while the window is open, from 20 to 8.
        EXPECT_EQ(D.edtBytes->value(), 8);
        EXPECT_TRUE(D.chkWarnSectorChange->isChecked());
        EXPECT_EQ(D.edtTrackMarks->value(), 5);
        // "Saving" is not one of the sections a reset removes.
        EXPECT_EQ(D.edtMapX->value(), 800);
      },
      true));
  // OK writes whatever the boxes hold. Had the reset left them alone, OK would have brought the 20
  // back.
  EXPECT_EQ(S().BytesPerLine, 8);
  EXPECT_TRUE(S().WarnSectorChange);
  EXPECT_EQ(S().DiskMapTrackMark, 5);
  EXPECT_EQ(S().SaveDiskMapWidth, 800);
  EXPECT_EQ(Window->DiskMap->TrackMark(), 5);
}

TEST_F(OptionsTest, SamDiskLocationTakesTheChosenFile) {
  const std::string Path = Dir.File("SamDisk.exe");
  test::WriteFile(Path, {0x4D, 0x5A});
  // The first answer is one chosen file, the second an empty list, which means the chooser was
  // cancelled.
  Script.OpenAnswers = {{Q(Path)}, {}};
  TfrmOptions Dialog(Window.get(), S());
  Dialog.Read();
  Dialog.btnSamDiskLocationClick();
  // No OK is involved: the location is stored as soon as a file is chosen.
  EXPECT_EQ(S().SamDiskLocation, Q(Path));
  EXPECT_EQ(Dialog.edtSamDiskLocation->text(), Q(Path));
  Dialog.btnSamDiskLocationClick();  // cancelled
  // An empty answer must not clear the location that is already stored.
  EXPECT_EQ(S().SamDiskLocation, Q(Path));
}

TEST_F(OptionsTest, TheMenuCommandOpensItModally) {
  bool Seen = false;
  QTimer::singleShot(0, Window.get(), [&] {
    // Only a modal window is returned here, so a dialog opened in another way would come back as
    // null.
    auto* Dialog = qobject_cast<TfrmOptions*>(QApplication::activeModalWidget());
    ASSERT_NE(Dialog, nullptr);
    Seen = true;
    Dialog->edtBytes->setValue(12);
    Dialog->btnOK->click();
  });
  // Returns after the callback has closed the dialog, so the setting can be checked right away.
  Window->itmOptionsClick();
  // Tells a command that opened the dialog from one that returned without doing so.
  EXPECT_TRUE(Seen);
  EXPECT_EQ(S().BytesPerLine, 12);
}

// The hex view's line length (fitted or one's own) and the character set of its text
// column: shown, stored on OK, remembered by the next start.
TEST_F(OptionsTest, TheHexViewsLineAndCharacterSetAreStoredAndRemembered) {
  S().FitBytesPerLine = false;
  S().HexCharacters = hcSpectrum;
  {
    // The inner block destroys this dialog before Run opens the next one on the same settings.
    TfrmOptions Dialog(Window.get(), S());
    Dialog.Read();
    EXPECT_FALSE(Dialog.chkFitBytes->isChecked());
    // One's own line length can be typed only while fitting is off; the second half of the test
    // checks the opposite state.
    EXPECT_TRUE(Dialog.edtBytes->isEnabled());
    EXPECT_EQ(Dialog.cboHighCharacters->currentText(), "ZX Spectrum");
    QStringList Items;
    for (int i = 0; i < Dialog.cboHighCharacters->count(); ++i) Items << Dialog.cboHighCharacters->itemText(i);
    // The order matters: index 2, picked below, is "Amstrad CPC".
    EXPECT_EQ(Items, QStringList({"Dots", "Latin-1", "Amstrad CPC", "ZX Spectrum"}));
  }
  EXPECT_TRUE(Run(
      [](TfrmOptions& D) {
        D.chkFitBytes->setChecked(true);
        EXPECT_FALSE(D.edtBytes->isEnabled()) << "the pane decides the count";
        D.cboHighCharacters->setCurrentIndex(2);
      },
      true));
  EXPECT_TRUE(S().FitBytesPerLine);
  EXPECT_EQ(S().HexCharacters, hcAmstradCpc);
  Window->SaveSettings();
  QSettings Store("Orbrecht", "Quilvane");
  EXPECT_EQ(Store.value("SectorView/FitBytesPerLine").toString(), "1");
  // The character set is stored as a short name, so the store does not depend on the order of the
  // list.
  EXPECT_EQ(Store.value("SectorView/HighCharacters").toString(), "cpc");
  // Turns fitting off in the store alone, so the next window can show false only by reading it
  // from there.
  Store.setValue("SectorView/FitBytesPerLine", 0);
  // Writes the change out before another window reads the store.
  Store.sync();
  // A second window stands for the next start; its settings come from the store, not from the
  // first window.
  auto Again = Open({});
  EXPECT_FALSE(Again->Settings().FitBytesPerLine);
  EXPECT_EQ(Again->Settings().HexCharacters, hcAmstradCpc);
  // A name this version does not know is the default set.
  Store.setValue("SectorView/HighCharacters", "klingon");
  Store.sync();
  EXPECT_EQ(Open({})->Settings().HexCharacters, hcDots);
}

// "Open view" is remembered and picks the node each opened image shows first; a view not
// offered is the disk node.
TEST_F(OptionsTest, OpenViewPicksTheNodeAnOpenedImageShows) {
  const QString A = Q(SaveModel(1, 3, 4, 512, "a.dsk"));
  struct Case {
    QString View;
    QString Shown;  // the node's label
  };
  for (const Case& C :
       {Case{"Disk", "a.dsk"}, Case{"Map", "Map"}, Case{"Track list", "Tracks"}, Case{"First sector", "Sector 0"},
        Case{"Specification", "Specification"}, Case{"Nonsense", "a.dsk"}}) {
    SCOPED_TRACE(C.View.toStdString());
    // The temporary object writes its change when it is destroyed at the end of this statement,
    // before the window below opens.
    QSettings("Orbrecht", "Quilvane").setValue("Window/OpenView", C.View);
    // A new window in each round, because the view is applied as an image is opened.
    auto Shown = Open({A});
    QTreeWidgetItem* Node = Shown->SelectedNode();
    ASSERT_NE(Node, nullptr);
    EXPECT_EQ(Node->text(0), C.Shown);
    // The map pane belongs to the "Map" view and the hex pane to "First sector"; in each other
    // case both stay hidden.
    EXPECT_EQ(Shown->DiskMap->isHidden(), C.View != "Map");
    EXPECT_EQ(Shown->HexView->isHidden(), C.View != "First sector");
  }
  // Chosen in the dialog, it is stored with the window's settings.
  EXPECT_TRUE(Run([](TfrmOptions& D) { D.cboOpenView->setCurrentIndex(3); }, true));
  // OK changes only the settings in memory. It takes this call to bring them into the store.
  Window->SaveSettings();
  EXPECT_EQ(QSettings("Orbrecht", "Quilvane").value("Window/OpenView").toString(), "Track list");
}

// Enter in a number box is OK, even after a chooser's button had the focus: no font or
// colour chooser opens.
TEST_F(OptionsTest, EnterInANumberBoxIsOkNotTheFontButton) {
  EXPECT_TRUE(Run(
      [](TfrmOptions& D) {
        // The page has to be current, because widgets on a hidden page cannot take the focus.
        D.pagOptions->setCurrentWidget(D.tabSectors);
        D.btnFontSector->setFocus();
        D.edtBytes->setFocus();
        // The box takes input only while fitting is off.
        D.chkFitBytes->setChecked(false);
        D.edtBytes->setValue(12);
        // In a dialog Enter presses the default button, and an auto-default button can take that
        // role when it gets the focus.
        QTest::keyClick(D.edtBytes, Qt::Key_Return);
      },
      true));
  // The sign that Enter went to OK and not to a chooser's button is that no chooser was asked for.
  EXPECT_TRUE(Script.CallsOf("ChooseFont").empty());
  EXPECT_TRUE(Script.CallsOf("ChooseColour").empty());
  EXPECT_EQ(S().BytesPerLine, 12);
  TfrmOptions Dialog(Window.get(), S());
  // Push buttons in a dialog are auto-default unless told otherwise, so a button added to this
  // window needs it turned off to keep Enter for OK.
  for (QPushButton* Button : Dialog.findChildren<QPushButton*>())
    EXPECT_EQ(Button->autoDefault(), Button == Dialog.btnOK) << Button->text().toStdString();
}

// The preview shows the whole legend (dark shades on, so its longest) and rows tall
// enough for their numbers.
TEST_F(OptionsTest, ThePreviewHoldsTheWholeLegendAndReadableNumbers) {
  S().DarkBlankSectors = true;
  TfrmOptions Dialog(Window.get(), S());
  Dialog.Read();
  Dialog.show();
  // The map gets its real size only on the page that is showing, and the measurements below depend
  // on that size.
  Dialog.pagOptions->setCurrentWidget(Dialog.tabDiskMap);
  // Lets the pending layout and resize events run first.
  QApplication::processEvents();
  TQornDiskMap& Map = *Dialog.DiskMap;
  const QFontMetrics Metrics(Map.font());
  const auto Legend = Map.Legend();
  QStringList Texts;
  for (const auto& Item : Legend) Texts << Item.Text;
  // Makes sure the long case is the one measured: this entry belongs to the dark shades.
  EXPECT_TRUE(Texts.contains("Darker: not in use"));
  QImage Bitmap(Map.size(), QImage::Format_RGB32);
  QPainter Canvas(&Bitmap);
  Canvas.setFont(Map.font());
  // The number of rows follows from the map's width and font, so a narrower preview needs more of
  // them.
  const int Rows = MapLegendRows(Metrics, Map.width(), Legend);
  // The legend is drawn on a bitmap of the map's size, and the returned count equals the number of
  // entries only if each one found room.
  EXPECT_EQ(DrawMapLegend(Canvas, MapLegendRect(Map.rect(), Metrics.height(), Rows), Legend, Qt::gray, Qt::black),
            static_cast<int>(Legend.size()));
  const TDiskMapGeometry G = Map.Geometry(Map.rect());
  EXPECT_GE(G.SectorSize(), Metrics.height()) << "a sector's number fits its row";
  // Numbers stand one track mark apart, so the room for each is the track size times the mark,
  // compared with the width of a two-digit number.
  EXPECT_GE(G.TrackSize() * Map.TrackMark(), Metrics.horizontalAdvance("40")) << "track numbers do not touch";
}

}  // namespace
