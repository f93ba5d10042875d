#include "New.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QStyle>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>

#include "GuiUtils.h"
#include "Prompts.h"
#include "Workspace.h"

namespace {

QLabel* WrappedLabel(const QString& Text, QWidget* Parent) {
  auto* Label = new QLabel(Text, Parent);
  Label->setWordWrap(true);
  Label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  return Label;
}

QLabel* Header(const QString& Caption, QWidget* Parent) {
  auto* Label = new QLabel(Caption, Parent);
  QFont Bold = Label->font();
  Bold.setBold(true);
  Label->setFont(Bold);
  Label->setFrameShape(QFrame::Panel);
  Label->setFrameShadow(QFrame::Sunken);
  Label->setContentsMargins(3, 1, 3, 1);
  return Label;
}

// A report list: no header, no sorting, whole-row selection.
QTreeWidget* ReportList(QWidget* Parent, int Columns) {
  auto* List = new QTreeWidget(Parent);
  List->setColumnCount(Columns);
  List->setRootIsDecorated(false);
  List->setUniformRowHeights(true);
  List->setSelectionBehavior(QAbstractItemView::SelectRows);
  List->setEditTriggers(QAbstractItemView::NoEditTriggers);
  List->setHeaderHidden(true);
  return List;
}

// Key on the left, value right-aligned against the list's right edge.
QTreeWidget* KeyValueList(QWidget* Parent) {
  QTreeWidget* List = ReportList(Parent, 2);
  List->header()->setStretchLastSection(false);
  List->header()->setSectionResizeMode(0, QHeaderView::Stretch);
  List->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
  List->setSelectionMode(QAbstractItemView::SingleSelection);
  return List;
}

void SetKeyValueRows(QTreeWidget* List, const std::vector<TNewDetailRow>& Rows) {
  List->clear();
  for (const TNewDetailRow& Row : Rows) {
    auto* Item = new QTreeWidgetItem(List, {QString::fromLatin1(Row.Key), QString::fromLatin1(Row.Value)});
    Item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
  }
}

}  // namespace

TfrmNew::TfrmNew(TWorkspace& Workspace) : QDialog(Workspace.DialogParent()), FWorkspace(Workspace) {
  setWindowTitle(tr("New"));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setModal(false);

  pagTabs = new QTabWidget(this);
  tabFormat = BuildFormatTab();
  tabDetails = BuildDetailsTab();
  tabDiskSpec = BuildDiskSpecTab();
  tabBoot = BuildBootTab();
  pagTabs->addTab(tabFormat, tr("Basic"));
  pagTabs->addTab(tabDetails, tr("Advanced"));
  pagTabs->addTab(tabDiskSpec, tr("Specification"));
  pagTabs->addTab(tabBoot, tr("Boot"));
  pnlInfo = BuildInfoPanel();

  btnFormat = new QPushButton(tr("Format"), this);
  btnFormat->setDefault(true);
  btnCancel = new QPushButton(tr("Close"), this);
  auto* Buttons = new QHBoxLayout;
  Buttons->addStretch(1);
  Buttons->addWidget(btnFormat);
  Buttons->addWidget(btnCancel);

  auto* Body = new QHBoxLayout;
  Body->addWidget(pagTabs, 1);
  Body->addWidget(pnlInfo);
  auto* Outer = new QVBoxLayout(this);
  Outer->addLayout(Body, 1);
  Outer->addLayout(Buttons);
  Outer->setSizeConstraint(QLayout::SetFixedSize);

  connect(btnFormat, &QPushButton::clicked, this, &TfrmNew::btnFormatClick);
  connect(btnCancel, &QPushButton::clicked, this, &TfrmNew::btnCancelClick);
  connect(pagTabs, &QTabWidget::currentChanged, this, [this](int Index) {
    if (pagTabs->widget(Index) == tabBoot) UpdateFileDetails();
  });

  pagTabs->setCurrentWidget(tabFormat);
  SetShowAdvanced(false);
  UpdateFileDetails();

  // Each window starts on the first format with its row selected.
  SetCurrentFormat(0);
  if (QTreeWidgetItem* First = lvwFormats->topLevelItem(0)) lvwFormats->setCurrentItem(First);

  adjustSize();
  PlaceDialog(this, Workspace.DialogParent());
}

TfrmNew::~TfrmNew() = default;

QWidget* TfrmNew::BuildFormatTab() {
  auto* Page = new QWidget;
  lblFormatDesc =
      WrappedLabel(tr("Select from a pre-defined disk format from the list or load definition from a file."), Page);
  lvwFormats = new QTreeWidget(Page);
  lvwFormats->setColumnCount(3);
  lvwFormats->setHeaderLabels({tr("Name"), tr("Size KB"), tr("Free KB")});
  lvwFormats->setRootIsDecorated(false);
  lvwFormats->setUniformRowHeights(true);
  lvwFormats->setSortingEnabled(false);
  lvwFormats->header()->setSectionsClickable(false);
  lvwFormats->header()->setStretchLastSection(false);
  lvwFormats->header()->setSectionResizeMode(0, QHeaderView::Stretch);
  lvwFormats->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
  lvwFormats->header()->setSectionResizeMode(2, QHeaderView::ResizeToContents);
  lvwFormats->headerItem()->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
  lvwFormats->headerItem()->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
  lvwFormats->setSelectionMode(QAbstractItemView::SingleSelection);
  lvwFormats->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // The chosen format stays marked while the user works on the other tabs.
  QPalette Colours = lvwFormats->palette();
  Colours.setColor(QPalette::Inactive, QPalette::Highlight, Colours.color(QPalette::Active, QPalette::Highlight));
  Colours.setColor(QPalette::Inactive, QPalette::HighlightedText,
                   Colours.color(QPalette::Active, QPalette::HighlightedText));
  lvwFormats->setPalette(Colours);
  for (const TNewFormatRow& Row : ListNewFormats()) {
    auto* Item = new QTreeWidgetItem(
        lvwFormats, {QString::fromLatin1(Row.Name), QString::fromLatin1(Row.SizeKB), QString::fromLatin1(Row.FreeKB)});
    Item->setData(0, Qt::UserRole, Row.Index);
    Item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    Item->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
  }
  lvwFormats->setMinimumWidth(300);
  chkAdjust = new QCheckBox(tr("Allow advanced adjustment"), Page);

  auto* Layout = new QVBoxLayout(Page);
  Layout->addWidget(lblFormatDesc);
  Layout->addWidget(lvwFormats, 1);
  Layout->addWidget(chkAdjust);

  connect(lvwFormats, &QTreeWidget::itemSelectionChanged, this, &TfrmNew::lvwFormatsSelectItem);
  connect(chkAdjust, &QCheckBox::clicked, this, &TfrmNew::chkAdjustClick);
  return Page;
}

QWidget* TfrmNew::BuildDetailsTab() {
  auto* Page = new QWidget;
  auto* Grid = new QGridLayout(Page);
  Grid->setHorizontalSpacing(6);
  Grid->setVerticalSpacing(3);

  cboSides = new QComboBox(Page);
  for (const char* Name : NewSideNames) cboSides->addItem(QString::fromLatin1(Name));
  Grid->addWidget(new QLabel(QString::fromLatin1(NewSidesLabel), Page), 0, 0);
  Grid->addWidget(cboSides, 0, 1, 1, 3);
  connect(cboSides, &QComboBox::currentIndexChanged, this, [this](int Index) {
    if (Index < 0) return;
    FState.Format.Sides = static_cast<TDSKSpecSide>(Index);
    UpdateSummary();
  });

  QSpinBox** Named[] = {&edtTracks,    &edtSectors,   &edtSecSize,  &edtFirstSector, &edtInterleave,
                        &edtResTracks, &edtSkewTrack, &edtSkewSide, &edtGapRW,       &edtGapFormat,
                        &edtDirBlocks, &edtBlockSize, &edtFiller};
  // Two columns under the side structure: the geometry and sector numbering on the
  // left, the gaps, file system and filler on the right.
  constexpr int PerColumn = 7;
  constexpr std::array<TNewField, NewFields.size()> Placing = {
      nfTracks,    nfSectors, nfSecSize,   nfFirstSector, nfInterleave, nfSkewTrack, nfSkewSide,
      nfResTracks, nfGapRW,   nfGapFormat, nfDirBlocks,   nfBlockSize,  nfFiller};
  for (size_t Place = 0; Place < Placing.size(); ++Place) {
    const size_t I = Placing[Place];
    const TNewFieldInfo& Info = NewFields[I];
    auto* Box = new QSpinBox(Page);
    Box->setRange(Info.Min, Info.Max);
    Box->setSingleStep(Info.Step);
    Box->setGroupSeparatorShown(false);
    Box->setAccelerated(true);
    *Named[I] = Box;
    FieldBoxes[I] = Box;
    const int Row = 1 + static_cast<int>(Place) % PerColumn;
    const int Column = static_cast<int>(Place) / PerColumn * 2;
    Grid->addWidget(new QLabel(QString::fromLatin1(Info.Label), Page), Row, Column);
    const auto Field = static_cast<TNewField>(I);
    connect(Box, &QSpinBox::valueChanged, this, [this, Field](int Value) { FieldChange(Field, Value); });
    if (Field == nfFiller) {
      lblFillHex = new QLabel(Page);
      auto* FillRow = new QHBoxLayout;
      FillRow->addWidget(Box, 1);
      FillRow->addWidget(lblFillHex);
      Grid->addLayout(FillRow, Row, Column + 1);
    } else {
      Grid->addWidget(Box, Row, Column + 1);
    }
  }
  Grid->setColumnStretch(1, 1);
  Grid->setColumnStretch(3, 1);
  Grid->setRowStretch(PerColumn + 1, 1);
  return Page;
}

QWidget* TfrmNew::BuildDiskSpecTab() {
  auto* Page = new QWidget;
  lblSpecDesc = WrappedLabel(
      tr("For the PCW/+3 to correctly identify disk formats a specification block should to be written to the "
         "start of the disk or it will assume the standard 180K format."),
      Page);
  chkWriteDiskSpec = new QCheckBox(tr("Write disk specification block"), Page);
  auto* Layout = new QVBoxLayout(Page);
  Layout->addWidget(lblSpecDesc);
  Layout->addWidget(chkWriteDiskSpec);
  Layout->addStretch(1);
  connect(chkWriteDiskSpec, &QCheckBox::clicked, this, &TfrmNew::chkWriteDiskSpecClick);
  return Page;
}

QWidget* TfrmNew::BuildBootTab() {
  auto* Page = new QWidget;
  lblBootDesc = WrappedLabel(
      tr("You may choose a binary file to use as a boot sector. For the PCW/+3 this normally follows the disk "
         "specification which also contains the boot checksum, for the Amstrad CPC the first sector ID must be "
         "65."),
      Page);
  lblBootBinary = new QLabel(tr("File "), Page);
  lblBinFile = new QLabel(Page);
  lblBinFile->setFrameShape(QFrame::StyledPanel);
  lblBinFile->setFrameShadow(QFrame::Sunken);
  lblBinFile->setMinimumWidth(150);
  lblBinFile->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  btnBootBin = new QToolButton(Page);
  btnBootBin->setIcon(style()->standardIcon(QStyle::SP_DialogOpenButton));
  btnBootBin->setToolTip(tr("Choose a boot binary"));
  btnBootClear = new QToolButton(Page);
  btnBootClear->setIcon(style()->standardIcon(QStyle::SP_DialogDiscardButton));
  btnBootClear->setToolTip(tr("Forget the boot binary"));
  lblBootType = new QLabel(tr("Type"), Page);
  cboBootMachine = new QComboBox(Page);
  for (const TNewBootMachine& Machine : NewBootMachines) cboBootMachine->addItem(QString::fromLatin1(Machine.Name));
  cboBootMachine->setCurrentIndex(-1);
  lblBootDetails = new QLabel(tr("Details"), Page);
  lvwBootDetails = KeyValueList(Page);

  auto* Grid = new QGridLayout(Page);
  Grid->addWidget(lblBootDesc, 0, 0, 1, 4);
  Grid->addWidget(lblBootBinary, 1, 0);
  Grid->addWidget(lblBinFile, 1, 1);
  Grid->addWidget(btnBootBin, 1, 2);
  Grid->addWidget(btnBootClear, 1, 3);
  Grid->addWidget(lblBootType, 2, 0);
  Grid->addWidget(cboBootMachine, 2, 1, 1, 3);
  Grid->addWidget(lblBootDetails, 3, 0, Qt::AlignTop);
  Grid->addWidget(lvwBootDetails, 3, 1, 1, 3);
  Grid->setColumnStretch(1, 1);
  Grid->setRowStretch(3, 1);

  connect(btnBootBin, &QToolButton::clicked, this, &TfrmNew::btnBootBinClick);
  connect(btnBootClear, &QToolButton::clicked, this, &TfrmNew::btnBootClearClick);
  connect(cboBootMachine, &QComboBox::currentIndexChanged, this, &TfrmNew::cboBootMachineChange);
  return Page;
}

QWidget* TfrmNew::BuildInfoPanel() {
  auto* Panel = new QWidget(this);
  pnlSummary = Header(tr("Summary"), Panel);
  lvwSummary = KeyValueList(Panel);
  lvwSummary->setSelectionMode(QAbstractItemView::NoSelection);
  lvwSummary->setFocusPolicy(Qt::NoFocus);
  SetKeyValueRows(lvwSummary, BuildSummary(FState));
  lvwSummary->setFixedHeight(lvwSummary->sizeHintForRow(0) * 4 + 2 * lvwSummary->frameWidth() + 2);
  pnlWarnings = Header(tr("Warnings"), Panel);
  lvwWarnings = ReportList(Panel, 1);
  lvwWarnings->setSelectionMode(QAbstractItemView::NoSelection);
  lvwWarnings->setFocusPolicy(Qt::NoFocus);
  QFont Small = lvwWarnings->font();
  Small.setPointSizeF(Small.pointSizeF() * 0.9);
  lvwWarnings->setFont(Small);
  QPalette Maroon = lvwWarnings->palette();
  Maroon.setColor(QPalette::Text, QColor(0x80, 0, 0));
  lvwWarnings->setPalette(Maroon);

  auto* Layout = new QVBoxLayout(Panel);
  Layout->setContentsMargins(0, 0, 0, 0);
  Layout->setSpacing(3);
  Layout->addWidget(pnlSummary);
  Layout->addWidget(lvwSummary);
  Layout->addWidget(pnlWarnings);
  Layout->addWidget(lvwWarnings, 1);
  // Wide enough for the longest warning.
  Panel->setFixedWidth(std::max(250, lvwWarnings->fontMetrics().horizontalAdvance(
                                         QStringLiteral("Disk specification unsupported by Amstrad CPC")) +
                                         30));
  return Panel;
}

void TfrmNew::SetShowAdvanced(bool Show) { pagTabs->setTabVisible(pagTabs->indexOf(tabDetails), Show); }

void TfrmNew::SetCurrentFormat(int32_t Index) {
  FState.SelectFormat(Index);
  UpdateDetails();
}

void TfrmNew::UpdateDetails() {
  FIsLoading = true;
  cboSides->setCurrentIndex(FState.Format.Sides);
  for (size_t I = 0; I < FieldBoxes.size(); ++I)
    FieldBoxes[I]->setValue(GetNewField(FState.Format, static_cast<TNewField>(I)));
  lblFillHex->setText(QString::fromLatin1(FillerHexText(FState.Format.FillerByte)));
  FIsLoading = false;
  UpdateSummary();
}

void TfrmNew::FieldChange(TNewField Field, int Value) {
  SetNewField(FState.Format, Field, Value);
  if (Field == nfFiller) lblFillHex->setText(QString::fromLatin1(FillerHexText(FState.Format.FillerByte)));
  UpdateSummary();
}

void TfrmNew::UpdateSummary() {
  if (FIsLoading) return;
  SetKeyValueRows(lvwSummary, BuildSummary(FState));
  lvwWarnings->clear();
  for (const std::string& Warning : BuildWarnings(FState)) {
    auto* Item = new QTreeWidgetItem(lvwWarnings, {QString::fromLatin1(Warning)});
    Item->setToolTip(0, Item->text(0));
  }
}

void TfrmNew::UpdateFileDetails() {
  const bool Loaded = FState.HasBootBinary();
  for (QWidget* Widget : std::initializer_list<QWidget*>{lblBootType, cboBootMachine, lblBootDetails, lvwBootDetails})
    Widget->setVisible(Loaded);
  SetKeyValueRows(lvwBootDetails, BuildBootDetails(FState));
}

void TfrmNew::lvwFormatsSelectItem() {
  const QList<QTreeWidgetItem*> Selected = lvwFormats->selectedItems();
  if (Selected.isEmpty()) {
    // No row: the edited values stay, only the row-dependent advice changes.
    FState.SelectedFormat = -1;
    UpdateSummary();
    return;
  }
  SetCurrentFormat(Selected.first()->data(0, Qt::UserRole).toInt());
}

void TfrmNew::chkAdjustClick() { SetShowAdvanced(chkAdjust->isChecked()); }

void TfrmNew::chkWriteDiskSpecClick() {
  FState.WriteDiskSpec = chkWriteDiskSpec->isChecked();
  UpdateSummary();
  UpdateFileDetails();
}

void TfrmNew::btnBootBinClick() {
  const QString Preset = QString::fromLocal8Bit(FState.BootFileName);
  const QStringList Chosen = Prompts().OpenFiles(this, tr("Boot binary"), Preset, tr("All files (*)"), false);
  if (!Chosen.isEmpty()) {
    const QString FileName = Chosen.first();
    try {
      LoadBootBinary(FState, FileName.toLocal8Bit().toStdString());
      lblBinFile->setText(QFileInfo(FileName).fileName());
      lblBinFile->setToolTip(FileName);
    } catch (const std::exception& Error) {
      // The binary and the name shown before stay as they were.
      Prompts().Message(this, QMessageBox::Critical, QApplication::applicationName(),
                        QString::fromLocal8Bit(Error.what()));
    }
  }
  UpdateFileDetails();
  UpdateSummary();
}

void TfrmNew::btnBootClearClick() {
  ClearBootBinary(FState);
  lblBinFile->clear();
  lblBinFile->setToolTip(QString());
  UpdateFileDetails();
  UpdateSummary();
}

void TfrmNew::cboBootMachineChange(int Index) {
  FState.BootMachine = Index;
  UpdateFileDetails();
  UpdateSummary();
}

void TfrmNew::btnFormatClick() {
  const std::string Refusal = CheckNewImageFormat(FState.Format);
  if (!Refusal.empty()) {
    Prompts().Message(this, QMessageBox::Critical, QApplication::applicationName(), QString::fromLatin1(Refusal));
    return;
  }
  std::unique_ptr<TDSKImage> Image = CreateNewImage(FState, FWorkspace.GetNextNewFile());
  if (Image) FWorkspace.AddImage(std::move(Image));
}

void TfrmNew::btnCancelClick() { close(); }
