/*
 * Runs a non-modal dialog that picks a built-in disk format, lets its values be adjusted, adds an
 * optional specification block and boot binary, and creates a new image in the workspace. FState
 * holds the choices: control handlers write to it, then the summary, warnings and boot details are
 * rebuilt from it. Choosing a format goes the other way, with UpdateDetails copying FState into
 * the controls while FIsLoading holds back the summary. The tabs and the info panel must all be
 * built before the first format is loaded, since loading touches widgets on several of them.
 */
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

using namespace quilvane;

namespace {

// Aligned to the top so that the text stays at the start of its area if the layout gives the label
// more height than it needs.
QLabel* WrappedLabel(const QString& Text, QWidget* Parent) {
  auto* label = new QLabel(Text, Parent);
  label->setWordWrap(true);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  return label;
}

QLabel* Header(const QString& Caption, QWidget* Parent) {
  auto* label = new QLabel(Caption, Parent);
  QFont bold = label->font();
  bold.setBold(true);
  label->setFont(bold);
  label->setFrameShape(QFrame::Panel);
  label->setFrameShadow(QFrame::Sunken);
  label->setContentsMargins(3, 1, 3, 1);
  return label;
}

// A report list: no header, no sorting, whole-row selection.
QTreeWidget* ReportList(QWidget* Parent, int Columns) {
  auto* list = new QTreeWidget(Parent);
  list->setColumnCount(Columns);
  list->setRootIsDecorated(false);
  list->setUniformRowHeights(true);
  list->setSelectionBehavior(QAbstractItemView::SelectRows);
  list->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list->setHeaderHidden(true);
  return list;
}

// Key on the left, value right-aligned against the list's right edge.
QTreeWidget* KeyValueList(QWidget* Parent) {
  QTreeWidget* list = ReportList(Parent, 2);
  // A stretched last section would override the resize mode of the value column, which has to hug
  // its contents for the key column to take the rest.
  list->header()->setStretchLastSection(false);
  list->header()->setSectionResizeMode(0, QHeaderView::Stretch);
  list->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
  list->setSelectionMode(QAbstractItemView::SingleSelection);
  return list;
}

// Replaces the whole list: clear() deletes the old items, and the new ones belong to List through
// their parent argument.
void SetKeyValueRows(QTreeWidget* List, const std::vector<TNewDetailRow>& Rows) {
  List->clear();
  for (const TNewDetailRow& row : Rows) {
    auto* item = new QTreeWidgetItem(List, {QString::fromLatin1(row.Key), QString::fromLatin1(row.Value)});
    item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
  }
}

}  // namespace

// The order matters: pages and panel first, then signals between them, then the first format, and
// placement last, once the size is known.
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
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(btnFormat);
  buttons->addWidget(btnCancel);

  auto* body = new QHBoxLayout;
  body->addWidget(pagTabs, 1);
  body->addWidget(pnlInfo);
  auto* outer = new QVBoxLayout(this);
  outer->addLayout(body, 1);
  outer->addLayout(buttons);
  // Ties the window to the layout's size hint, so the user cannot resize it and it refits when
  // tabs or boot rows are shown or hidden.
  outer->setSizeConstraint(QLayout::SetFixedSize);

  connect(btnFormat, &QPushButton::clicked, this, &TfrmNew::btnFormatClick);
  connect(btnCancel, &QPushButton::clicked, this, &TfrmNew::btnCancelClick);
  // Edits on the other tabs refresh the summary but not the boot details, so these are brought up
  // to date when the Boot tab is opened.
  connect(pagTabs, &QTabWidget::currentChanged, this, [this](int Index) {
    if (pagTabs->widget(Index) == tabBoot) UpdateFileDetails();
  });

  pagTabs->setCurrentWidget(tabFormat);
  SetShowAdvanced(false);
  UpdateFileDetails();

  // Each window starts on the first format with its row selected.
  SetCurrentFormat(0);
  // Selecting the row raises itemSelectionChanged, which loads the format again through the row's
  // stored index. The direct call above fills the controls even if the list has no rows.
  if (QTreeWidgetItem* first = lvwFormats->topLevelItem(0)) lvwFormats->setCurrentItem(first);

  adjustSize();
  KeepEnterForDefault(this, btnFormat);
  PlaceDialog(this, Workspace.DialogParent());
}

TfrmNew::~TfrmNew() = default;

QWidget* TfrmNew::BuildFormatTab() {
  auto* page = new QWidget;
  // Formats come from the built-in table only: there is no definition file to load.
  lblFormatDesc = WrappedLabel(tr("Choose one of the built-in disk formats from the list."), page);
  lvwFormats = new QTreeWidget(page);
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
  QPalette colours = lvwFormats->palette();
  colours.setColor(QPalette::Inactive, QPalette::Highlight, colours.color(QPalette::Active, QPalette::Highlight));
  colours.setColor(QPalette::Inactive, QPalette::HighlightedText,
                   colours.color(QPalette::Active, QPalette::HighlightedText));
  lvwFormats->setPalette(colours);
  for (const TNewFormatRow& row : ListNewFormats()) {
    auto* item = new QTreeWidgetItem(
        lvwFormats, {QString::fromLatin1(row.Name), QString::fromLatin1(row.SizeKB), QString::fromLatin1(row.FreeKB)});
    // The format's table index travels with the row, so lvwFormatsSelectItem does not depend on
    // the row's position in the list.
    item->setData(0, Qt::UserRole, row.Index);
    item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    item->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
  }
  lvwFormats->setMinimumWidth(300);
  chkAdjust = new QCheckBox(tr("Allow advanced adjustment"), page);

  auto* column = new QVBoxLayout(page);
  column->addWidget(lblFormatDesc);
  column->addWidget(lvwFormats, 1);
  column->addWidget(chkAdjust);

  // Connected after the rows are added, when the tabs that the handler updates may not exist yet;
  // nothing is selected until the constructor does so.
  connect(lvwFormats, &QTreeWidget::itemSelectionChanged, this, &TfrmNew::lvwFormatsSelectItem);
  connect(chkAdjust, &QCheckBox::clicked, this, &TfrmNew::chkAdjustClick);
  return page;
}

QWidget* TfrmNew::BuildDetailsTab() {
  auto* page = new QWidget;
  auto* grid = new QGridLayout(page);
  grid->setHorizontalSpacing(6);
  grid->setVerticalSpacing(3);

  cboSides = new QComboBox(page);
  // Filling the box makes its first entry current. The signal is connected afterwards, so this
  // does not overwrite the sides in FState.
  for (const char* name : NewSideNames) cboSides->addItem(QString::fromLatin1(name));
  grid->addWidget(new QLabel(QString::fromLatin1(NewSidesLabel), page), 0, 0);
  grid->addWidget(cboSides, 0, 1, 1, 3);
  connect(cboSides, &QComboBox::currentIndexChanged, this, [this](int Index) {
    if (Index < 0) return;
    // The combo index is stored as the enum value, so NewSideNames must follow the order of
    // TDSKSpecSide.
    FState.Format.Sides = static_cast<TDSKSpecSide>(Index);
    UpdateSummary();
  });

  // Indexed by TNewField value, not by place on the page, so the order here must match the enum; a
  // mismatch would tie a member to another field's box.
  QSpinBox** named[] = {&edtTracks,    &edtSectors,   &edtSecSize,  &edtFirstSector, &edtInterleave,
                        &edtResTracks, &edtSkewTrack, &edtSkewSide, &edtGapRW,       &edtGapFormat,
                        &edtDirBlocks, &edtBlockSize, &edtFiller};
  // Two columns under the side structure: the geometry and sector numbering on the
  // left, the gaps, file system and filler on the right.
  constexpr int perColumn = 7;
  // The order on the page, filling the left column before the right. It has to name every field
  // once: an entry left out would be zero-filled and would place the first field again.
  constexpr std::array<TNewField, NewFields.size()> placing = {
      nfTracks,    nfSectors, nfSecSize,   nfFirstSector, nfInterleave, nfSkewTrack, nfSkewSide,
      nfResTracks, nfGapRW,   nfGapFormat, nfDirBlocks,   nfBlockSize,  nfFiller};
  for (size_t place = 0; place < placing.size(); ++place) {
    const size_t i = placing[place];
    const TNewFieldInfo& info = NewFields[i];
    auto* box = new QSpinBox(page);
    // The range may move the box's initial 0 up to Min. The signal is connected further down, so
    // that change does not reach FState.
    box->setRange(info.Min, info.Max);
    box->setSingleStep(info.Step);
    box->setGroupSeparatorShown(false);
    box->setAccelerated(true);
    *named[i] = box;
    FieldBoxes[i] = box;
    // Row 0 belongs to the sides. For nfGapRW, at place 8, the row is 1 + 8 % 7 = 2 and the label
    // column 8 / 7 * 2 = 2, with its box in column 3.
    const int row = 1 + static_cast<int>(place) % perColumn;
    const int column = static_cast<int>(place) / perColumn * 2;
    grid->addWidget(new QLabel(QString::fromLatin1(info.Label), page), row, column);
    const auto field = static_cast<TNewField>(i);
    connect(box, &QSpinBox::valueChanged, this, [this, field](int Value) { FieldChange(field, Value); });
    // The filler shares its cell with a label showing the same byte as hex text, which FieldChange
    // and UpdateDetails keep in step.
    if (field == nfFiller) {
      lblFillHex = new QLabel(page);
      auto* fillRow = new QHBoxLayout;
      fillRow->addWidget(box, 1);
      fillRow->addWidget(lblFillHex);
      grid->addLayout(fillRow, row, column + 1);
    } else {
      grid->addWidget(box, row, column + 1);
    }
  }
  grid->setColumnStretch(1, 1);
  grid->setColumnStretch(3, 1);
  // The empty row below the last field takes the spare height, so the fields stay packed at the
  // top.
  grid->setRowStretch(perColumn + 1, 1);
  return page;
}

QWidget* TfrmNew::BuildDiskSpecTab() {
  auto* page = new QWidget;
  lblSpecDesc = WrappedLabel(
      tr("For the PCW/+3 to identify a disk's format, a specification block should be written at the start of "
         "the disk; without one it assumes the standard 180K format. A CPC disk is known by its sector IDs and "
         "needs none."),
      page);
  chkWriteDiskSpec = new QCheckBox(tr("Write disk specification block"), page);
  auto* column = new QVBoxLayout(page);
  column->addWidget(lblSpecDesc);
  column->addWidget(chkWriteDiskSpec);
  column->addStretch(1);
  connect(chkWriteDiskSpec, &QCheckBox::clicked, this, &TfrmNew::chkWriteDiskSpecClick);
  return page;
}

QWidget* TfrmNew::BuildBootTab() {
  auto* page = new QWidget;
  lblBootDesc = WrappedLabel(
      tr("You may choose a binary file to use as a boot sector. For the PCW/+3 this normally follows the disk "
         "specification which also contains the boot checksum, for the Amstrad CPC the first sector ID must be "
         "65."),
      page);
  lblBootBinary = new QLabel(tr("File "), page);
  lblBinFile = new QLabel(page);
  lblBinFile->setFrameShape(QFrame::StyledPanel);
  lblBinFile->setFrameShadow(QFrame::Sunken);
  lblBinFile->setMinimumWidth(150);
  // The name's own width is ignored, so a long file name is cut off instead of widening the
  // fixed-size dialog; the tooltip carries the full path.
  lblBinFile->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  btnBootBin = new QToolButton(page);
  btnBootBin->setIcon(style()->standardIcon(QStyle::SP_DialogOpenButton));
  btnBootBin->setToolTip(tr("Choose a boot binary"));
  btnBootClear = new QToolButton(page);
  btnBootClear->setIcon(style()->standardIcon(QStyle::SP_DialogDiscardButton));
  btnBootClear->setToolTip(tr("Forget the boot binary"));
  lblBootType = new QLabel(tr("Type"), page);
  cboBootMachine = new QComboBox(page);
  for (const TNewBootMachine& machine : NewBootMachines) cboBootMachine->addItem(QString::fromLatin1(machine.Name));
  // Adding entries selected the first machine. Clearing that before the signal is connected leaves
  // the box blank and FState.BootMachine untouched.
  cboBootMachine->setCurrentIndex(-1);
  lblBootDetails = new QLabel(tr("Details"), page);
  lvwBootDetails = KeyValueList(page);

  auto* grid = new QGridLayout(page);
  grid->addWidget(lblBootDesc, 0, 0, 1, 4);
  grid->addWidget(lblBootBinary, 1, 0);
  grid->addWidget(lblBinFile, 1, 1);
  grid->addWidget(btnBootBin, 1, 2);
  grid->addWidget(btnBootClear, 1, 3);
  grid->addWidget(lblBootType, 2, 0);
  grid->addWidget(cboBootMachine, 2, 1, 1, 3);
  grid->addWidget(lblBootDetails, 3, 0, Qt::AlignTop);
  grid->addWidget(lvwBootDetails, 3, 1, 1, 3);
  grid->setColumnStretch(1, 1);
  grid->setRowStretch(3, 1);

  connect(btnBootBin, &QToolButton::clicked, this, &TfrmNew::btnBootBinClick);
  connect(btnBootClear, &QToolButton::clicked, this, &TfrmNew::btnBootClearClick);
  connect(cboBootMachine, &QComboBox::currentIndexChanged, this, &TfrmNew::cboBootMachineChange);
  return page;
}

QWidget* TfrmNew::BuildInfoPanel() {
  auto* panel = new QWidget(this);
  pnlSummary = Header(tr("Summary"), panel);
  lvwSummary = KeyValueList(panel);
  lvwSummary->setSelectionMode(QAbstractItemView::NoSelection);
  lvwSummary->setFocusPolicy(Qt::NoFocus);
  // Filled now because the height below is measured from row 0, and an empty list has no row to
  // measure.
  SetKeyValueRows(lvwSummary, BuildSummary(FState));
  // Room for four rows plus the frame on both sides: rows of 20 pixels and a 1 pixel frame give 80
  // + 2 + 2 = 84.
  lvwSummary->setFixedHeight(lvwSummary->sizeHintForRow(0) * 4 + 2 * lvwSummary->frameWidth() + 2);
  pnlWarnings = Header(tr("Warnings"), panel);
  lvwWarnings = ReportList(panel, 1);
  lvwWarnings->setSelectionMode(QAbstractItemView::NoSelection);
  lvwWarnings->setFocusPolicy(Qt::NoFocus);
  QFont small = lvwWarnings->font();
  small.setPointSizeF(small.pointSizeF() * 0.9);
  lvwWarnings->setFont(small);
  QPalette maroon = lvwWarnings->palette();
  maroon.setColor(QPalette::Text, QColor(0x80, 0, 0));
  lvwWarnings->setPalette(maroon);

  auto* column = new QVBoxLayout(panel);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(3);
  column->addWidget(pnlSummary);
  column->addWidget(lvwSummary);
  column->addWidget(pnlWarnings);
  column->addWidget(lvwWarnings, 1);
  // Wide enough for the longest warning.
  panel->setFixedWidth(std::max(250, lvwWarnings->fontMetrics().horizontalAdvance(
                                         QStringLiteral("Disk specification unsupported by Amstrad CPC")) +
                                         30));
  return panel;
}

// Changes visibility alone: values edited on the tab stay in FState and are still used for the
// image after it is hidden.
void TfrmNew::SetShowAdvanced(bool Show) { pagTabs->setTabVisible(pagTabs->indexOf(tabDetails), Show); }

// FState must take the new format first, because UpdateDetails reads the controls' values from it.
void TfrmNew::SetCurrentFormat(int32_t Index) {
  FState.SelectFormat(Index);
  UpdateDetails();
}

// Copies FState.Format into the controls. Each control that changes fires its handler, which
// writes the value back to the same field, and FIsLoading makes their UpdateSummary calls return
// at once. The lists are then rebuilt once at the end instead of once per control.
void TfrmNew::UpdateDetails() {
  FIsLoading = true;
  cboSides->setCurrentIndex(FState.Format.Sides);
  for (size_t i = 0; i < FieldBoxes.size(); ++i)
    FieldBoxes[i]->setValue(GetNewField(FState.Format, static_cast<TNewField>(i)));
  lblFillHex->setText(QString::fromLatin1(FillerHexText(FState.Format.FillerByte)));
  // Must be cleared before the call below, which would otherwise return without doing anything.
  FIsLoading = false;
  UpdateSummary();
}

// Runs for typed values as well as for those set by UpdateDetails. The hex text is read back from
// FState, so it shows the byte as stored.
void TfrmNew::FieldChange(TNewField Field, int Value) {
  SetNewField(FState.Format, Field, Value);
  if (Field == nfFiller) lblFillHex->setText(QString::fromLatin1(FillerHexText(FState.Format.FillerByte)));
  UpdateSummary();
}

void TfrmNew::UpdateSummary() {
  if (FIsLoading) return;
  SetKeyValueRows(lvwSummary, BuildSummary(FState));
  lvwWarnings->clear();
  for (const std::string& warning : BuildWarnings(FState)) {
    auto* item = new QTreeWidgetItem(lvwWarnings, {QString::fromLatin1(warning)});
    // The panel has a fixed width, so the tooltip lets a warning that is cut off be read in full.
    item->setToolTip(0, item->text(0));
  }
}

// Shows the machine and detail rows only while a boot binary is held. The details are rebuilt in
// either case, so they are current when the rows appear.
void TfrmNew::UpdateFileDetails() {
  const bool loaded = FState.HasBootBinary();
  for (QWidget* widget : std::initializer_list<QWidget*>{lblBootType, cboBootMachine, lblBootDetails, lvwBootDetails})
    widget->setVisible(loaded);
  SetKeyValueRows(lvwBootDetails, BuildBootDetails(FState));
}

// Picking a row loads that format over whatever was edited on the Advanced tab. Losing the
// selection loads nothing.
void TfrmNew::lvwFormatsSelectItem() {
  const QList<QTreeWidgetItem*> selected = lvwFormats->selectedItems();
  if (selected.isEmpty()) {
    // No row: the edited values stay, only the row-dependent advice changes.
    FState.SelectedFormat = -1;
    UpdateSummary();
    return;
  }
  SetCurrentFormat(selected.first()->data(0, Qt::UserRole).toInt());
}

void TfrmNew::chkAdjustClick() { SetShowAdvanced(chkAdjust->isChecked()); }

// The boot details are refreshed along with the summary, so a change to the block shows on both
// without waiting for the Boot tab to be opened.
void TfrmNew::chkWriteDiskSpecClick() {
  FState.WriteDiskSpec = chkWriteDiskSpec->isChecked();
  UpdateSummary();
  UpdateFileDetails();
}

// The file dialog starts from the current binary's name. A cancelled dialog gives an empty list
// and leaves the state alone; the refresh at the end then just redraws the same values.
void TfrmNew::btnBootBinClick() {
  const QString preset = QString::fromLocal8Bit(FState.BootFileName);
  const QStringList chosen = Prompts().OpenFiles(this, tr("Boot binary"), preset, tr("All files (*)"), false);
  if (!chosen.isEmpty()) {
    const QString fileName = chosen.first();
    try {
      // Loaded before the labels are touched, so an exception skips both label lines and they
      // never name a file that failed to load.
      LoadBootBinary(FState, fileName.toLocal8Bit().toStdString());
      lblBinFile->setText(QFileInfo(fileName).fileName());
      lblBinFile->setToolTip(fileName);
    } catch (const std::exception& error) {
      // The binary and the name shown before stay as they were.
      Prompts().Message(this, QMessageBox::Critical, QApplication::applicationName(),
                        QString::fromLocal8Bit(error.what()));
    }
  }
  UpdateFileDetails();
  UpdateSummary();
}

// The state is cleared first, since UpdateFileDetails asks it whether to hide the machine and
// detail rows.
void TfrmNew::btnBootClearClick() {
  ClearBootBinary(FState);
  lblBinFile->clear();
  lblBinFile->setToolTip(QString());
  UpdateFileDetails();
  UpdateSummary();
}

// Index is a position in NewBootMachines, because the box was filled from that table in order.
void TfrmNew::cboBootMachineChange(int Index) {
  FState.BootMachine = Index;
  UpdateFileDetails();
  UpdateSummary();
}

// The format is checked before a name is requested or an image built, so a refused one shows its
// reason and changes nothing in the workspace. Nothing here closes the dialog, so several images
// can be made in a row.
void TfrmNew::btnFormatClick() {
  const std::string refusal = CheckNewImageFormat(FState.Format);
  if (!refusal.empty()) {
    Prompts().Message(this, QMessageBox::Critical, QApplication::applicationName(), QString::fromLatin1(refusal));
    return;
  }
  std::unique_ptr<TDSKImage> image = CreateNewImage(FState, FWorkspace.GetNextNewFile());
  // CreateNewImage may return null, in which case nothing is added; otherwise ownership passes to
  // the workspace.
  if (image) FWorkspace.AddImage(std::move(image));
}

void TfrmNew::btnCancelClick() { close(); }
