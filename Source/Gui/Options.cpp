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

QLineEdit* FontBox(QWidget* Parent) {
  auto* Box = new QLineEdit(Parent);
  Box->setReadOnly(true);
  Box->setMinimumWidth(180);
  return Box;
}

QPushButton* FontButton(QWidget* Parent) {
  auto* Button = new QPushButton(QStringLiteral("A"), Parent);
  QFont Bold = Button->font();
  Bold.setBold(true);
  Button->setFont(Bold);
  Button->setFixedWidth(Button->sizeHint().height() + 4);
  return Button;
}

// "Font" label, the read-only description and its "A" button on one grid row.
void AddFontRow(QGridLayout* Grid, int Row, QLineEdit* Box, QPushButton* Button, QWidget* Parent) {
  Grid->addWidget(new QLabel(QObject::tr("Font"), Parent), Row, 0);
  auto* Line = new QHBoxLayout;
  Line->addWidget(Box, 1);
  Line->addWidget(Button);
  Grid->addLayout(Line, Row, 1);
}

}  // namespace

TColorButton::TColorButton(const QString& Caption, QWidget* Parent) : QPushButton(Caption, Parent) {
  ShowSwatch();
  connect(this, &QPushButton::clicked, this, &TColorButton::Choose);
}

void TColorButton::SetColor(const QColor& NewColor) {
  if (NewColor == FColor) return;
  FColor = NewColor;
  ShowSwatch();
  emit colorChanged(FColor);
}

void TColorButton::Choose() {
  QColor Chosen = FColor;
  if (Prompts().ChooseColour(this, Chosen)) SetColor(Chosen);
}

void TColorButton::ShowSwatch() {
  QPixmap Swatch(16, 16);
  Swatch.fill(FColor);
  QPainter Canvas(&Swatch);
  Canvas.setPen(Qt::black);
  Canvas.drawRect(0, 0, 15, 15);
  Canvas.end();
  setIcon(QIcon(Swatch));
}

TfrmOptions::TfrmOptions(QWidget* Owner, TSettings& Settings) : QDialog(Owner), FSettings(Settings) {
  setWindowTitle(tr("Options"));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setModal(true);
  setFont(QFont(QStringLiteral("Tahoma"), 8));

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
  auto* Buttons = new QHBoxLayout;
  Buttons->addWidget(btnReset);
  Buttons->addStretch(1);
  Buttons->addWidget(btnOK);
  Buttons->addWidget(btnCancel);

  auto* Outer = new QVBoxLayout(this);
  Outer->addWidget(pagOptions, 1);
  Outer->addLayout(Buttons);
  Outer->setSizeConstraint(QLayout::SetFixedSize);

  connect(btnReset, &QPushButton::clicked, this, &TfrmOptions::btnResetClick);
  connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

  adjustSize();
  PlaceDialog(this, Owner);
}

TfrmOptions::~TfrmOptions() = default;

QWidget* TfrmOptions::BuildMainTab() {
  auto* Page = new QWidget;
  auto* Grid = new QGridLayout(Page);
  edtFontMain = FontBox(Page);
  btnFontMain = FontButton(Page);
  AddFontRow(Grid, 0, edtFontMain, btnFontMain, Page);
  cboOpenView = new QComboBox(Page);
  for (const char* Name : OpenViewNames) cboOpenView->addItem(QString::fromLatin1(Name));
  Grid->addWidget(new QLabel(tr("Open view"), Page), 1, 0);
  Grid->addWidget(cboOpenView, 1, 1);
  chkRestoreWindow = new QCheckBox(tr("Remember window position and size"), Page);
  chkRestoreWorkspace = new QCheckBox(tr("Remember workspace"), Page);
  Grid->addWidget(chkRestoreWindow, 2, 1);
  Grid->addWidget(chkRestoreWorkspace, 3, 1);
  Grid->setRowStretch(4, 1);
  Grid->setColumnStretch(1, 1);
  connect(btnFontMain, &QPushButton::clicked, this, &TfrmOptions::btnFontMainClick);
  return Page;
}

QWidget* TfrmOptions::BuildSectorsTab() {
  auto* Page = new QWidget;
  auto* Grid = new QGridLayout(Page);
  edtFontSector = FontBox(Page);
  btnFontSector = FontButton(Page);
  AddFontRow(Grid, 0, edtFontSector, btnFontSector, Page);
  edtBytes = NumberBox(Page, 1, 255, 1);
  Grid->addWidget(new QLabel(tr("Bytes/line"), Page), 1, 0);
  Grid->addWidget(edtBytes, 1, 1, Qt::AlignLeft);
  edtNonDisplay = new QLineEdit(Page);
  edtNonDisplay->setMaxLength(1);
  edtNonDisplay->setFixedWidth(edtBytes->sizeHint().width());
  Grid->addWidget(new QLabel(tr("Non-display"), Page), 2, 0);
  Grid->addWidget(edtNonDisplay, 2, 1, Qt::AlignLeft);
  chkWarnSectorChange = new QCheckBox(tr("Warn before changing data or FDC flags"), Page);
  Grid->addWidget(chkWarnSectorChange, 3, 1);
  Grid->setRowStretch(4, 1);
  Grid->setColumnStretch(1, 1);
  connect(btnFontSector, &QPushButton::clicked, this, &TfrmOptions::btnFontSectorClick);
  return Page;
}

QWidget* TfrmOptions::BuildDiskMapTab() {
  auto* Page = new QWidget;
  auto* Grid = new QGridLayout(Page);
  edtFontMap = FontBox(Page);
  btnFontMap = FontButton(Page);
  AddFontRow(Grid, 0, edtFontMap, btnFontMap, Page);
  cbxBack = new TColorButton(tr("Back colour"), Page);
  cbxGrid = new TColorButton(tr("Grid colour"), Page);
  auto* Colours = new QHBoxLayout;
  Colours->addWidget(cbxBack);
  Colours->addWidget(cbxGrid);
  Colours->addStretch(1);
  Grid->addLayout(Colours, 1, 1);
  edtTrackMarks = NumberBox(Page, 1, 255, 1);
  Grid->addWidget(new QLabel(tr("Track marks"), Page), 2, 0);
  Grid->addWidget(edtTrackMarks, 2, 1, Qt::AlignLeft);
  chkDarkBlankSectors = new QCheckBox(tr("Dark unused sectors"), Page);
  Grid->addWidget(chkDarkBlankSectors, 3, 1);
  DiskMap = new TQornDiskMap(Page);
  DiskMap->SetBorderStyle(bsLowered);
  DiskMap->SetSide(nullptr);
  DiskMap->setMinimumSize(300, 130);
  Grid->addWidget(DiskMap, 4, 0, 1, 2);
  Grid->setRowStretch(4, 1);
  Grid->setColumnStretch(1, 1);

  connect(btnFontMap, &QPushButton::clicked, this, &TfrmOptions::btnFontMapClick);
  connect(cbxBack, &TColorButton::colorChanged, this, &TfrmOptions::cbxBackColorChanged);
  connect(cbxGrid, &TColorButton::colorChanged, this, &TfrmOptions::cbxGridColorChanged);
  connect(edtTrackMarks, &QSpinBox::valueChanged, this, &TfrmOptions::edtTrackMarksChange);
  connect(chkDarkBlankSectors, &QCheckBox::clicked, this, &TfrmOptions::chkDarkBlankSectorsClick);
  return Page;
}

QWidget* TfrmOptions::BuildSavingTab() {
  auto* Page = new QWidget;
  auto* Grid = new QGridLayout(Page);
  chkWarnConversionProblems = new QCheckBox(tr("Warn about disk conversion problems"), Page);
  chkSaveRemoveEmptyTracks = new QCheckBox(tr("Remove unformatted tracks from file"), Page);
  Grid->addWidget(chkWarnConversionProblems, 0, 0, 1, 2);
  Grid->addWidget(chkSaveRemoveEmptyTracks, 1, 0, 1, 2);
  edtMapX = NumberBox(Page, 1, 4096, 100);
  edtMapY = NumberBox(Page, 1, 4096, 100);
  auto* Size = new QHBoxLayout;
  Size->addWidget(edtMapX);
  Size->addWidget(new QLabel(tr("by"), Page));
  Size->addWidget(edtMapY);
  Size->addStretch(1);
  Grid->addWidget(new QLabel(tr("Disk map files"), Page), 2, 0);
  Grid->addLayout(Size, 2, 1);
  Grid->setRowStretch(3, 1);
  Grid->setColumnStretch(1, 1);
  return Page;
}

QWidget* TfrmOptions::BuildSamDiskTab() {
  auto* Page = new QWidget;
  auto* Grid = new QGridLayout(Page);
  chkSamDiskIntegration = new QCheckBox(tr("Integrate with SamDisk"), Page);
  Grid->addWidget(chkSamDiskIntegration, 0, 0, 1, 2);
  edtSamDiskLocation = new QLineEdit(Page);
  edtSamDiskLocation->setReadOnly(true);
  btnSamDiskLocation = new QPushButton(QStringLiteral("..."), Page);
  auto* Line = new QHBoxLayout;
  Line->addWidget(edtSamDiskLocation, 1);
  Line->addWidget(btnSamDiskLocation);
  Grid->addWidget(new QLabel(tr("Location"), Page), 1, 0);
  Grid->addLayout(Line, 1, 1);
  Grid->setRowStretch(2, 1);
  connect(btnSamDiskLocation, &QPushButton::clicked, this, &TfrmOptions::btnSamDiskLocationClick);
  return Page;
}

bool TfrmOptions::Show() {
  pagOptions->setCurrentIndex(0);
  Read();
  const bool Ok = exec() == QDialog::Accepted;
  if (Ok) {
    Write();
    // What the window shows from the settings follows at once, not only after a restart.
    FSettings.Apply();
  }
  return Ok;
}

void TfrmOptions::Read() {
  // The fonts as the system draws them: a face that is not installed shows (and is
  // stored on OK) as the one standing in for it.
  edtFontMain->setText(FontDescription(ActualFont(FSettings.WindowFont)));
  cboOpenView->setCurrentIndex(cboOpenView->findText(FSettings.OpenView, Qt::MatchExactly | Qt::MatchCaseSensitive));
  if (FSettings.OpenView.isEmpty()) cboOpenView->setCurrentIndex(-1);
  chkRestoreWindow->setChecked(FSettings.RestoreWindow);
  chkRestoreWorkspace->setChecked(FSettings.RestoreWorkspace);

  edtFontSector->setText(FontDescription(ActualFont(FSettings.SectorFont)));
  edtBytes->setValue(FSettings.BytesPerLine);
  edtNonDisplay->setText(FSettings.UnknownASCII);
  chkWarnSectorChange->setChecked(FSettings.WarnSectorChange);

  edtFontMap->setText(FontDescription(ActualFont(FSettings.DiskMapFont)));
  cbxBack->SetColor(QColorFromTColor(FSettings.DiskMapBackgroundColor));
  cbxGrid->SetColor(QColorFromTColor(FSettings.DiskMapGridColor));
  edtTrackMarks->setValue(FSettings.DiskMapTrackMark);
  chkDarkBlankSectors->setChecked(FSettings.DarkBlankSectors);

  chkWarnConversionProblems->setChecked(FSettings.WarnConversionProblems);
  chkSaveRemoveEmptyTracks->setChecked(FSettings.RemoveEmptyTracks);
  edtMapX->setValue(FSettings.SaveDiskMapWidth);
  edtMapY->setValue(FSettings.SaveDiskMapHeight);

  chkSamDiskIntegration->setChecked(FSettings.SamDiskEnabled);
  edtSamDiskLocation->setText(FSettings.SamDiskLocation);
}

void TfrmOptions::Write() {
  // Each font button stores its choice at once; what is left is to keep the fonts shown.
  FSettings.WindowFont = ActualFont(FSettings.WindowFont);
  FSettings.SectorFont = ActualFont(FSettings.SectorFont);
  FSettings.DiskMapFont = ActualFont(FSettings.DiskMapFont);
  FSettings.OpenView = cboOpenView->currentIndex() >= 0 ? cboOpenView->currentText() : QString();
  FSettings.RestoreWindow = chkRestoreWindow->isChecked();
  FSettings.RestoreWorkspace = chkRestoreWorkspace->isChecked();

  FSettings.BytesPerLine = edtBytes->value();
  FSettings.UnknownASCII = edtNonDisplay->text();
  FSettings.WarnSectorChange = chkWarnSectorChange->isChecked();

  FSettings.DiskMapBackgroundColor = TColorFromQColor(cbxBack->Color());
  FSettings.DiskMapGridColor = TColorFromQColor(cbxGrid->Color());
  FSettings.DiskMapTrackMark = edtTrackMarks->value();
  FSettings.DarkBlankSectors = chkDarkBlankSectors->isChecked();

  FSettings.WarnConversionProblems = chkWarnConversionProblems->isChecked();
  FSettings.RemoveEmptyTracks = chkSaveRemoveEmptyTracks->isChecked();
  FSettings.SaveDiskMapWidth = edtMapX->value();
  FSettings.SaveDiskMapHeight = edtMapY->value();

  FSettings.SamDiskEnabled = chkSamDiskIntegration->isChecked();
  FSettings.SamDiskLocation = edtSamDiskLocation->text();
}

void TfrmOptions::btnFontMainClick() {
  QFont Font = ActualFont(FSettings.WindowFont);
  if (!Prompts().ChooseFont(this, Font, false)) return;
  FSettings.WindowFont = Font;
  edtFontMain->setText(FontDescription(Font));
}

void TfrmOptions::btnFontSectorClick() {
  QFont Font = ActualFont(FSettings.SectorFont);
  if (!Prompts().ChooseFont(this, Font, true)) return;
  FSettings.SectorFont = Font;
  edtFontSector->setText(FontDescription(Font));
}

void TfrmOptions::btnFontMapClick() {
  QFont Font = ActualFont(FSettings.DiskMapFont);
  if (!Prompts().ChooseFont(this, Font, false)) return;
  FSettings.DiskMapFont = Font;
  edtFontMap->setText(FontDescription(Font));
  DiskMap->setFont(Font);
}

void TfrmOptions::cbxBackColorChanged() { DiskMap->SetColor(cbxBack->Color()); }

void TfrmOptions::cbxGridColorChanged() { DiskMap->SetGridColor(cbxGrid->Color()); }

void TfrmOptions::edtTrackMarksChange() { DiskMap->SetTrackMark(edtTrackMarks->value()); }

void TfrmOptions::chkDarkBlankSectorsClick() { FSettings.DarkBlankSectors = chkDarkBlankSectors->isChecked(); }

void TfrmOptions::btnResetClick() {
  FSettings.Reset();
  // Show what the reset gave, so OK keeps it rather than the values from before.
  Read();
}

void TfrmOptions::btnSamDiskLocationClick() {
  const QStringList Chosen = Prompts().OpenFiles(this, tr("SamDisk location"), FSettings.SamDiskLocation,
                                                 tr("SamDisk executable (SamDisk.exe)"), false);
  if (Chosen.isEmpty()) return;
  FSettings.SamDiskLocation = QFileInfo(Chosen.first()).absoluteFilePath();
  edtSamDiskLocation->setText(FSettings.SamDiskLocation);
}
