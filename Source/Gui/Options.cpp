/*
 * Builds a modal settings window with one page per group of options, and carries values between
 * its controls and a settings object it holds only by reference. Show drives the sequence: Read
 * fills the controls, the dialog runs, and on OK Write copies the controls back before the
 * settings are applied. Font choices, the dark sectors box, the file location and Reset change the
 * settings object straight away, while the other controls wait for Write. The disk map page
 * carries a live preview, fed by the slots of the controls around it. Dialogs opened from here go
 * through Prompts(), so a replacement can answer them.
 */
#include "Options.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "DiskMap.h"
#include "GuiUtils.h"
#include "Prompts.h"
#include "Settings.h"

namespace {

// Read-only because the text is just a description of a font; the font itself lives in the
// settings and changes through the button beside the box.
QLineEdit* FontBox(QWidget* Parent) {
  auto* box = new QLineEdit(Parent);
  box->setReadOnly(true);
  box->setMinimumWidth(180);
  return box;
}

// The bold font goes on before sizeHint is asked, as the hint depends on the font. Taking the
// hint's height plus 4 as the width makes the button nearly square: a height of 24 gives a width
// of 28.
QPushButton* FontButton(QWidget* Parent) {
  auto* button = new QPushButton(QStringLiteral("A"), Parent);
  QFont bold = button->font();
  bold.setBold(true);
  button->setFont(bold);
  button->setFixedWidth(button->sizeHint().height() + 4);
  return button;
}

// "Font" label, the read-only description and its "A" button on one grid row.
void AddFontRow(QGridLayout* Grid, int Row, QLineEdit* Box, QPushButton* Button, QWidget* Parent) {
  // The label takes column 0, and the box and button share column 1 through a nested row. The box
  // has the stretch, so it takes the spare width and the button keeps its fixed one.
  Grid->addWidget(new QLabel(QObject::tr("Font"), Parent), Row, 0);
  auto* line = new QHBoxLayout;
  line->addWidget(Box, 1);
  line->addWidget(Button);
  Grid->addLayout(line, Row, 1);
}

}  // namespace

// The first swatch is drawn here from the default black, because SetColor returns early for an
// equal colour and would then never draw one.
TColorButton::TColorButton(const QString& Caption, QWidget* Parent) : QPushButton(Caption, Parent) {
  ShowSwatch();
  connect(this, &QPushButton::clicked, this, &TColorButton::Choose);
}

// The colour is stored before the signal goes out, since the slots of the options window ignore
// the signal's argument and ask Color() instead; emitting first would hand them the old colour.
// The early return also means that setting an equal colour triggers no slot.
void TColorButton::SetColor(const QColor& NewColor) {
  if (NewColor == FColor) return;
  FColor = NewColor;
  ShowSwatch();
  emit colorChanged(FColor);
}

// The dialog works on a copy, so a cancelled choice leaves the button as it was. An accepted one
// goes through SetColor and so reaches the listeners in the same way as a colour set from code.
void TColorButton::Choose() {
  QColor chosen = FColor;
  if (Prompts().ChooseColour(this, chosen)) SetColor(chosen);
}

// A pen one pixel wide draws a rectangle of width 15 over pixels 0 to 15, which is exactly the
// edge of the 16 by 16 pixmap. The black edge keeps a pale colour visible on the button. The
// painter is ended before the icon is made, so that no painter is still active on the pixmap when
// it is copied.
void TColorButton::ShowSwatch() {
  QPixmap swatch(16, 16);
  swatch.fill(FColor);
  QPainter canvas(&swatch);
  canvas.setPen(Qt::black);
  canvas.drawRect(0, 0, 15, 15);
  canvas.end();
  setIcon(QIcon(swatch));
}

// Builds all the pages once; the values come later, in Read. Settings is kept as a reference, so
// the object must outlive the window.
TfrmOptions::TfrmOptions(QWidget* Owner, TSettings& Settings) : QDialog(Owner), FSettings(Settings) {
  setWindowTitle(tr("Options"));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setModal(true);
  setFont(QFont(QStringLiteral("Tahoma"), 8));

  // The pages are created without a parent, and addTab hands them to the tab widget, which then
  // owns them.
  pagOptions = new QTabWidget(this);
  tabMain = BuildMainTab();
  tabSectors = BuildSectorsTab();
  tabDiskMap = BuildDiskMapTab();
  tabSaving = BuildSavingTab();
  tabSamDisk = BuildSamDiskTab();
  pagOptions->addTab(tabMain, tr("Main"));
  pagOptions->addTab(tabSectors, tr("Sectors"));
  pagOptions->addTab(tabDiskMap, tr("Disk map"));
  pagOptions->addTab(tabSaving, tr("Saving"));
  pagOptions->addTab(tabSamDisk, tr("SamDisk"));
  // Kept and filled like the others, but not offered.
  pagOptions->setTabVisible(pagOptions->indexOf(tabSamDisk), false);

  btnReset = new QPushButton(tr("Reset"), this);
  btnOK = new QPushButton(tr("OK"), this);
  btnOK->setDefault(true);
  btnCancel = new QPushButton(tr("Cancel"), this);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(btnReset);
  buttons->addStretch(1);
  buttons->addWidget(btnOK);
  buttons->addWidget(btnCancel);

  // The fixed size constraint ties the window to its layout's size hint, so the user can't resize
  // it and it follows if the contents need more room.
  auto* outer = new QVBoxLayout(this);
  outer->addWidget(pagOptions, 1);
  outer->addLayout(buttons);
  outer->setSizeConstraint(QLayout::SetFixedSize);

  connect(btnReset, &QPushButton::clicked, this, &TfrmOptions::btnResetClick);
  connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

  KeepEnterForDefault(this, btnOK);

  // The size is settled first, so that PlaceDialog is called on a window that already has its
  // final extent.
  adjustSize();
  PlaceDialog(this, Owner);
}

// Nothing to free by hand: the controls are children of the window and Qt deletes them with it,
// and the settings belong to the caller.
TfrmOptions::~TfrmOptions() = default;

QWidget* TfrmOptions::BuildMainTab() {
  auto* page = new QWidget;
  auto* grid = new QGridLayout(page);
  edtFontMain = FontBox(page);
  btnFontMain = FontButton(page);
  AddFontRow(grid, 0, edtFontMain, btnFontMain, page);
  cboOpenView = new QComboBox(page);
  // These names are left untranslated because the text itself is the stored value: Write saves
  // currentText and Read looks it up with an exact, case-sensitive match. Translating them would
  // make stored values impossible to find.
  for (const char* name : OpenViewNames) cboOpenView->addItem(QString::fromLatin1(name));
  cboOpenView->setToolTip(tr("What an image shows first when it is opened"));
  grid->addWidget(new QLabel(tr("Open view"), page), 1, 0);
  grid->addWidget(cboOpenView, 1, 1);
  chkRestoreWindow = new QCheckBox(tr("Remember window position and size"), page);
  chkRestoreWorkspace = new QCheckBox(tr("Remember workspace"), page);
  grid->addWidget(chkRestoreWindow, 2, 1);
  grid->addWidget(chkRestoreWorkspace, 3, 1);
  // The empty row below the last control takes the spare height, which keeps the controls together
  // at the top. The other pages use the same device.
  grid->setRowStretch(4, 1);
  grid->setColumnStretch(1, 1);
  connect(btnFontMain, &QPushButton::clicked, this, &TfrmOptions::btnFontMainClick);
  return page;
}

QWidget* TfrmOptions::BuildSectorsTab() {
  auto* page = new QWidget;
  auto* grid = new QGridLayout(page);
  edtFontSector = FontBox(page);
  btnFontSector = FontButton(page);
  AddFontRow(grid, 0, edtFontSector, btnFontSector, page);
  edtBytes = NumberBox(page, 1, 255, 1);
  chkFitBytes = new QCheckBox(tr("Fit the pane (16, or 8 when narrow)"), page);
  auto* bytesLine = new QHBoxLayout;
  bytesLine->addWidget(edtBytes);
  bytesLine->addWidget(chkFitBytes);
  bytesLine->addStretch(1);
  grid->addWidget(new QLabel(tr("Bytes/line"), page), 1, 0);
  grid->addLayout(bytesLine, 1, 1);
  edtNonDisplay = new QLineEdit(page);
  edtNonDisplay->setMaxLength(1);
  // The width is borrowed from the number box above, so edtBytes has to be created before this
  // line.
  edtNonDisplay->setFixedWidth(edtBytes->sizeHint().width());
  edtNonDisplay->setToolTip(tr("The character shown for control bytes (and bytes the set below has no glyph for)"));
  grid->addWidget(new QLabel(tr("Non-display"), page), 2, 0);
  grid->addWidget(edtNonDisplay, 2, 1, Qt::AlignLeft);
  cboHighCharacters = new QComboBox(page);
  // Unlike the view names, these captions can be translated, because only the index is stored.
  // Their order must therefore match the values of THexCharacters, which Read and Write convert to
  // and from the index.
  for (const char* caption : HexCharacterCaptions) cboHighCharacters->addItem(tr(caption));
  cboHighCharacters->setToolTip(
      tr("How the text column shows bytes from &80 up: as the non-display character, as "
         "Latin-1, or as the machine's own characters (its block graphics)"));
  grid->addWidget(new QLabel(tr("Bytes from &80"), page), 3, 0);
  grid->addWidget(cboHighCharacters, 3, 1, Qt::AlignLeft);
  chkWarnSectorChange = new QCheckBox(tr("Warn before changing data or FDC flags"), page);
  grid->addWidget(chkWarnSectorChange, 4, 1);
  chkHexNumbers = new QCheckBox(tr("Hexadecimal numbers"), page);
  grid->addWidget(chkHexNumbers, 5, 1);
  // "&" is how Amstrad and SAM users write hex; "0x" as in C.
  cboHexPrefix = new QComboBox(page);
  // Read relies on this order: index 0 is "&" and index 1 is "0x". Write stores the text of the
  // entry, not its index.
  cboHexPrefix->addItems({QStringLiteral("&"), QStringLiteral("0x")});
  grid->addWidget(new QLabel(tr("Hex prefix"), page), 6, 0);
  grid->addWidget(cboHexPrefix, 6, 1, Qt::AlignLeft);
  grid->setRowStretch(7, 1);
  grid->setColumnStretch(1, 1);
  connect(btnFontSector, &QPushButton::clicked, this, &TfrmOptions::btnFontSectorClick);
  // A count of one's own has no say while the pane decides.
  connect(chkFitBytes, &QCheckBox::toggled, edtBytes, [this](bool Fit) { edtBytes->setEnabled(!Fit); });
  return page;
}

QWidget* TfrmOptions::BuildDiskMapTab() {
  auto* page = new QWidget;
  auto* grid = new QGridLayout(page);
  edtFontMap = FontBox(page);
  btnFontMap = FontButton(page);
  AddFontRow(grid, 0, edtFontMap, btnFontMap, page);
  cbxBack = new TColorButton(tr("Back colour"), page);
  cbxGrid = new TColorButton(tr("Grid colour"), page);
  auto* colours = new QHBoxLayout;
  colours->addWidget(cbxBack);
  colours->addWidget(cbxGrid);
  colours->addStretch(1);
  grid->addLayout(colours, 1, 1);
  edtTrackMarks = NumberBox(page, 1, 255, 1);
  grid->addWidget(new QLabel(tr("Track marks"), page), 2, 0);
  grid->addWidget(edtTrackMarks, 2, 1, Qt::AlignLeft);
  chkDarkBlankSectors = new QCheckBox(tr("Dark unused sectors"), page);
  grid->addWidget(chkDarkBlankSectors, 3, 1);
  chkSizedCells = new QCheckBox(tr("Cell height follows sector size"), page);
  grid->addWidget(chkSizedCells, 4, 1);
  // The map gets no disk side; it stands here as a preview of the colours, font and track marks
  // chosen above it.
  DiskMap = new TQornDiskMap(page);
  DiskMap->SetBorderStyle(bsLowered);
  DiskMap->SetSide(nullptr);
  // Tall enough for readable numbers, wide enough for the whole legend.
  DiskMap->setMinimumSize(440, 240);
  // Spans both columns, and its row takes the spare height, so the preview grows and the controls
  // above it don't.
  grid->addWidget(DiskMap, 5, 0, 1, 2);
  grid->setRowStretch(5, 1);
  grid->setColumnStretch(1, 1);

  // The preview follows the signals below. The dark sectors box uses clicked, which setChecked
  // doesn't emit, so filling the box in Read doesn't run the slot that writes the setting. The
  // number box uses valueChanged, which also fires when Read changes the value. The cell height
  // box has no slot and takes effect through Write.
  connect(btnFontMap, &QPushButton::clicked, this, &TfrmOptions::btnFontMapClick);
  connect(cbxBack, &TColorButton::colorChanged, this, &TfrmOptions::cbxBackColorChanged);
  connect(cbxGrid, &TColorButton::colorChanged, this, &TfrmOptions::cbxGridColorChanged);
  connect(edtTrackMarks, &QSpinBox::valueChanged, this, &TfrmOptions::edtTrackMarksChange);
  connect(chkDarkBlankSectors, &QCheckBox::clicked, this, &TfrmOptions::chkDarkBlankSectorsClick);
  return page;
}

QWidget* TfrmOptions::BuildSavingTab() {
  auto* page = new QWidget;
  auto* grid = new QGridLayout(page);
  chkWarnConversionProblems = new QCheckBox(tr("Warn about disk conversion problems"), page);
  chkSaveRemoveEmptyTracks = new QCheckBox(tr("Remove unformatted tracks from file"), page);
  grid->addWidget(chkWarnConversionProblems, 0, 0, 1, 2);
  grid->addWidget(chkSaveRemoveEmptyTracks, 1, 0, 1, 2);
  edtMapX = NumberBox(page, 1, 4096, 100);
  edtMapY = NumberBox(page, 1, 4096, 100);
  auto* mapSize = new QHBoxLayout;
  mapSize->addWidget(edtMapX);
  mapSize->addWidget(new QLabel(tr("by"), page));
  mapSize->addWidget(edtMapY);
  mapSize->addStretch(1);
  grid->addWidget(new QLabel(tr("Disk map files"), page), 2, 0);
  grid->addLayout(mapSize, 2, 1);
  grid->setRowStretch(3, 1);
  grid->setColumnStretch(1, 1);
  return page;
}

// Builds the page that the constructor hides. It still has to exist, since Read and Write use its
// controls without checking.
QWidget* TfrmOptions::BuildSamDiskTab() {
  auto* page = new QWidget;
  auto* grid = new QGridLayout(page);
  chkSamDiskIntegration = new QCheckBox(tr("Integrate with SamDisk"), page);
  grid->addWidget(chkSamDiskIntegration, 0, 0, 1, 2);
  edtSamDiskLocation = new QLineEdit(page);
  edtSamDiskLocation->setReadOnly(true);
  btnSamDiskLocation = new QPushButton(QStringLiteral("..."), page);
  auto* line = new QHBoxLayout;
  line->addWidget(edtSamDiskLocation, 1);
  line->addWidget(btnSamDiskLocation);
  grid->addWidget(new QLabel(tr("Location"), page), 1, 0);
  grid->addLayout(line, 1, 1);
  grid->setRowStretch(2, 1);
  connect(btnSamDiskLocation, &QPushButton::clicked, this, &TfrmOptions::btnSamDiskLocationClick);
  return page;
}

// Read runs before each showing, so values left in the controls by an earlier cancelled run are
// replaced by the current settings. Write must come before Apply, which would otherwise work from
// the old values. Closing the window in any way other than OK skips both.
bool TfrmOptions::Show() {
  pagOptions->setCurrentIndex(0);
  Read();
  const bool ok = exec() == QDialog::Accepted;
  if (ok) {
    Write();
    // What the window shows from the settings follows at once, not only after a restart.
    FSettings.Apply();
  }
  return ok;
}

// Copies the settings into the controls. It is used when the window opens and again after a reset,
// so it must cover every control that Write reads back; one left out would let OK store a stale
// value.
void TfrmOptions::Read() {
  // The fonts as the system draws them: a face that is not installed shows (and is
  // stored on OK) as the one standing in for it.
  edtFontMain->setText(FontDescription(ActualFont(FSettings.WindowFont)));
  // A view not offered shows as the disk, where an image then opens.
  cboOpenView->setCurrentIndex(
      std::max(0, cboOpenView->findText(FSettings.OpenView, Qt::MatchExactly | Qt::MatchCaseSensitive)));
  chkRestoreWindow->setChecked(FSettings.RestoreWindow);
  chkRestoreWorkspace->setChecked(FSettings.RestoreWorkspace);

  edtFontSector->setText(FontDescription(ActualFont(FSettings.SectorFont)));
  edtBytes->setValue(FSettings.BytesPerLine);
  chkFitBytes->setChecked(FSettings.FitBytesPerLine);
  // Set directly as well as through the toggled signal, because toggled stays silent when the box
  // already had this state.
  edtBytes->setEnabled(!FSettings.FitBytesPerLine);
  edtNonDisplay->setText(FSettings.UnknownASCII);
  // The enum value serves directly as the index into the list.
  cboHighCharacters->setCurrentIndex(FSettings.HexCharacters);
  chkWarnSectorChange->setChecked(FSettings.WarnSectorChange);
  chkHexNumbers->setChecked(FSettings.HexNumbers);
  // Any stored prefix other than "0x" shows as "&", and OK then stores "&" in its place.
  cboHexPrefix->setCurrentIndex(FSettings.HexPrefix == "0x" ? 1 : 0);

  edtFontMap->setText(FontDescription(ActualFont(FSettings.DiskMapFont)));
  cbxBack->SetColor(QColorFromTColor(FSettings.DiskMapBackgroundColor));
  cbxGrid->SetColor(QColorFromTColor(FSettings.DiskMapGridColor));
  edtTrackMarks->setValue(FSettings.DiskMapTrackMark);
  chkDarkBlankSectors->setChecked(FSettings.DarkBlankSectors);
  // The box's clicked signal doesn't fire for setChecked, so the preview has to be told here.
  DiskMap->SetDarkBlankSectors(FSettings.DarkBlankSectors);
  chkSizedCells->setChecked(FSettings.DiskMapSizedCells);

  chkWarnConversionProblems->setChecked(FSettings.WarnConversionProblems);
  chkSaveRemoveEmptyTracks->setChecked(FSettings.RemoveEmptyTracks);
  edtMapX->setValue(FSettings.SaveDiskMapWidth);
  edtMapY->setValue(FSettings.SaveDiskMapHeight);

  chkSamDiskIntegration->setChecked(FSettings.SamDiskEnabled);
  edtSamDiskLocation->setText(FSettings.SamDiskLocation);
}

// The counterpart of Read: it copies the controls into the settings object and does nothing more.
// Making the change visible is left to the Apply call in Show.
void TfrmOptions::Write() {
  // Each font button stores its choice at once; what is left is to keep the fonts shown.
  FSettings.WindowFont = ActualFont(FSettings.WindowFont);
  FSettings.SectorFont = ActualFont(FSettings.SectorFont);
  FSettings.DiskMapFont = ActualFont(FSettings.DiskMapFont);
  // An index of -1 means nothing is selected; the first name is then stored, which is also the
  // entry Read falls back to.
  FSettings.OpenView = cboOpenView->currentIndex() >= 0 ? cboOpenView->currentText() : QString(OpenViewNames[0]);
  FSettings.RestoreWindow = chkRestoreWindow->isChecked();
  FSettings.RestoreWorkspace = chkRestoreWorkspace->isChecked();

  FSettings.BytesPerLine = edtBytes->value();
  FSettings.FitBytesPerLine = chkFitBytes->isChecked();
  FSettings.UnknownASCII = edtNonDisplay->text();
  // With nothing selected the index is -1, which max raises to 0, so the cast never sees a
  // negative value.
  FSettings.HexCharacters = static_cast<THexCharacters>(std::max(0, cboHighCharacters->currentIndex()));
  FSettings.WarnSectorChange = chkWarnSectorChange->isChecked();
  FSettings.HexNumbers = chkHexNumbers->isChecked();
  FSettings.HexPrefix = cboHexPrefix->currentText();

  FSettings.DiskMapBackgroundColor = TColorFromQColor(cbxBack->Color());
  FSettings.DiskMapGridColor = TColorFromQColor(cbxGrid->Color());
  FSettings.DiskMapTrackMark = edtTrackMarks->value();
  FSettings.DarkBlankSectors = chkDarkBlankSectors->isChecked();
  FSettings.DiskMapSizedCells = chkSizedCells->isChecked();

  FSettings.WarnConversionProblems = chkWarnConversionProblems->isChecked();
  FSettings.RemoveEmptyTracks = chkSaveRemoveEmptyTracks->isChecked();
  FSettings.SaveDiskMapWidth = edtMapX->value();
  FSettings.SaveDiskMapHeight = edtMapY->value();

  FSettings.SamDiskEnabled = chkSamDiskIntegration->isChecked();
  FSettings.SamDiskLocation = edtSamDiskLocation->text();
}

// The dialog opens on the font actually in use. Cancelling returns before anything is stored, so
// the setting and its description always change together.
void TfrmOptions::btnFontMainClick() {
  QFont chosen = ActualFont(FSettings.WindowFont);
  if (!Prompts().ChooseFont(this, chosen, false)) return;
  FSettings.WindowFont = chosen;
  edtFontMain->setText(FontDescription(chosen));
}

// The last argument limits the choice to fixed-pitch fonts, which bytes shown in columns need in
// order to line up.
void TfrmOptions::btnFontSectorClick() {
  QFont chosen = ActualFont(FSettings.SectorFont);
  if (!Prompts().ChooseFont(this, chosen, true)) return;
  FSettings.SectorFont = chosen;
  edtFontSector->setText(FontDescription(chosen));
}

// Works like the other two font buttons, and also passes the font to the preview so that the
// choice shows at once.
void TfrmOptions::btnFontMapClick() {
  QFont chosen = ActualFont(FSettings.DiskMapFont);
  if (!Prompts().ChooseFont(this, chosen, false)) return;
  FSettings.DiskMapFont = chosen;
  edtFontMap->setText(FontDescription(chosen));
  DiskMap->setFont(chosen);
}

void TfrmOptions::cbxBackColorChanged() { DiskMap->SetColor(cbxBack->Color()); }

void TfrmOptions::cbxGridColorChanged() { DiskMap->SetGridColor(cbxGrid->Color()); }

void TfrmOptions::edtTrackMarksChange() { DiskMap->SetTrackMark(edtTrackMarks->value()); }

void TfrmOptions::chkDarkBlankSectorsClick() {
  // Stored at once rather than left to Write, as the font choices are.
  FSettings.DarkBlankSectors = chkDarkBlankSectors->isChecked();
  // The preview's legend names the darker shades while they are on.
  DiskMap->SetDarkBlankSectors(FSettings.DarkBlankSectors);
}

// Resets the settings object itself, not just the controls. The Read that follows also carries the
// new values towards the preview.
void TfrmOptions::btnResetClick() {
  FSettings.Reset();
  // Show what the reset gave, so OK keeps it rather than the values from before.
  Read();
}

void TfrmOptions::btnSamDiskLocationClick() {
  // Asks for a single file, starting from the present location. An empty list means the user
  // cancelled, and the old location stays.
  const QStringList chosen = Prompts().OpenFiles(this, tr("SamDisk location"), FSettings.SamDiskLocation,
                                                 tr("SamDisk executable (SamDisk.exe)"), false);
  if (chosen.isEmpty()) return;
  // Stored as an absolute path, so that it doesn't depend on the directory the program happens to
  // run in.
  FSettings.SamDiskLocation = QFileInfo(chosen.first()).absoluteFilePath();
  edtSamDiskLocation->setText(FSettings.SamDiskLocation);
}
