/*
 * Builds the properties dialog for one sector, fills it from the sector and turns the user's edits
 * into an undo step. Refresh copies the sector into the widgets, the change handlers keep status,
 * size, fill and pad fields in step, and MakeChanges gathers the fields into a TSectorEdit and
 * pushes it to the workspace. Nothing is written to the sector while the user types. FSector is a
 * borrowed pointer: workspace signals tell the dialog when the sector is going away, and a null
 * FSector makes the methods that need it return early.
 */
#include "SectorProperties.h"

#include <QComboBox>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "DetailRows.h"
#include "GuiUtils.h"
#include "Prompts.h"
#include "SectorEdit.h"
#include "UndoCommands.h"
#include "Utils.h"
#include "Workspace.h"

using namespace quilvane;

namespace {

QLineEdit* ReadOnlyText(QWidget* Parent) {
  auto* edit = new QLineEdit(Parent);
  edit->setReadOnly(true);
  edit->setFrame(false);
  // Click focus keeps the field out of the Tab order while its text can still be selected and
  // copied with the mouse.
  edit->setFocusPolicy(Qt::ClickFocus);
  // Reads as a label, not as something to type into.
  edit->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
  return edit;
}

// A bold group heading followed by a rule across the rest of the row.
QLabel* AddHeading(QGridLayout* Grid, int Row, const QString& Caption, QWidget* Parent) {
  auto* label = new QLabel(Caption, Parent);
  QFont bold = label->font();
  bold.setBold(true);
  label->setFont(bold);
  auto* rule = new QFrame(Parent);
  rule->setFrameShape(QFrame::HLine);
  rule->setFrameShadow(QFrame::Sunken);
  auto* line = new QHBoxLayout;
  line->addWidget(label);
  line->addWidget(rule, 1);
  // Spans columns 0 to 4, the full width of the page grid, and the rule takes the stretch so the
  // caption keeps its natural width.
  Grid->addLayout(line, Row, 0, 1, 5);
  return label;
}

// Makes a list with one check box per name, all unchecked. The order of Names matters, because
// SetChecks and GetChecks tie a flag to its row number and not to its text.
QListWidget* CheckList(QWidget* Parent, const std::array<const char*, 8>& Names) {
  auto* list = new QListWidget(Parent);
  for (const char* name : Names) {
    auto* item = new QListWidgetItem(QString::fromLatin1(name), list);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
    item->setCheckState(Qt::Unchecked);
  }
  // Room for all eight items without a scroll bar.
  const int rows = list->sizeHintForRow(0) * static_cast<int>(Names.size());
  // The frame is drawn on both sides, so its width counts twice. The row and column hints are read
  // after the loop because they are measured from the items.
  list->setFixedHeight(rows + 2 * list->frameWidth() + 2);
  list->setMinimumWidth(list->sizeHintForColumn(0) + 2 * list->frameWidth() + 8);
  list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  return list;
}

// Row i shows the flag Power2[i + 1]. Each row is set either way, so checks left from an earlier
// value are cleared.
void SetChecks(QListWidget* List, uint8_t Bits) {
  for (int i = 0; i < List->count(); ++i)
    List->item(i)->setCheckState((Bits & Power2[i + 1]) ? Qt::Checked : Qt::Unchecked);
}

// The inverse of SetChecks, using the same Power2[i + 1] for row i; the two must change together
// or flags would move to other bits on a round trip. The sum is built in a wider integer and
// narrowed at the end.
uint8_t GetChecks(const QListWidget* List) {
  int32_t bits = 0;
  for (int i = 0; i < List->count(); ++i)
    if (List->item(i)->checkState() == Qt::Checked) bits += Power2[i + 1];
  return static_cast<uint8_t>(bits);
}

QString HexText(int Value) { return QString::fromLatin1(StrHex(Value)); }

}  // namespace

TfrmSector::TfrmSector(TWorkspace& Workspace, TDSKSector* EditedSector)
    : QDialog(Workspace.DialogParent()), FWorkspace(Workspace), FSector(EditedSector) {
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setFont(QFont(QStringLiteral("Tahoma"), 8));

  pagSector = new QTabWidget(this);
  auto* page = new QWidget;
  pagSector->addTab(page, tr("Sector"));
  auto* grid = new QGridLayout(page);
  grid->setHorizontalSpacing(6);
  grid->setVerticalSpacing(4);

  int row = 0;
  lblIdentity = AddHeading(grid, row++, tr("Identity"), page);
  edtImage = ReadOnlyText(page);
  grid->addWidget(new QLabel(tr("Image:"), page), row, 0);
  grid->addWidget(edtImage, row++, 1, 1, 4);
  edtPhysical = ReadOnlyText(page);
  grid->addWidget(new QLabel(tr("Physical:"), page), row, 0);
  grid->addWidget(edtPhysical, row++, 1, 1, 4);

  lblDetails = AddHeading(grid, row++, tr("Details"), page);
  edtSectorID = NumberBox(page, 0, 255, 1);
  grid->addWidget(new QLabel(tr("ID:"), page), row, 0);
  grid->addWidget(edtSectorID, row, 1, Qt::AlignLeft);
  lblFill = new QLabel(tr("Fill:"), page);
  edtFill = NumberBox(page, 0, 255, 1);
  lblFillHex = new QLabel(page);
  lblFillHex->setMinimumWidth(lblFillHex->fontMetrics().horizontalAdvance(QStringLiteral("MMM")));
  auto* fillRow = new QHBoxLayout;
  fillRow->addWidget(edtFill);
  fillRow->addWidget(lblFillHex);
  grid->addWidget(lblFill, row, 2, Qt::AlignRight);
  grid->addLayout(fillRow, row++, 3);

  cboStatus = new QComboBox(page);
  // The row number doubles as the TDSKSectorStatus value: Refresh passes a status to
  // setCurrentIndex and cboStatusChange casts the index back. The names must therefore stay in the
  // order of the enum, and the box must not be sorted.
  for (const char* name : DSKSectorStatus) cboStatus->addItem(QString::fromLatin1(name));
  grid->addWidget(new QLabel(tr("Status:"), page), row, 0);
  grid->addWidget(cboStatus, row, 1);
  lblPad = new QLabel(tr("Pad:"), page);
  edtPad = NumberBox(page, 0, 255, 1);
  lblPadHex = new QLabel(page);
  // Reserves a fixed minimum for the hex text, so the row keeps its width as the number beside it
  // changes.
  lblPadHex->setMinimumWidth(lblPadHex->fontMetrics().horizontalAdvance(QStringLiteral("MMM")));
  auto* padRow = new QHBoxLayout;
  padRow->addWidget(edtPad);
  padRow->addWidget(lblPadHex);
  grid->addWidget(lblPad, row, 2, Qt::AlignRight);
  grid->addLayout(padRow, row++, 3);

  edtSize = NumberBox(page, 0, MaxSectorSize, 256);
  auto* sizeRow = new QHBoxLayout;
  sizeRow->addWidget(edtSize);
  sizeRow->addWidget(new QLabel(tr("bytes"), page));
  grid->addWidget(new QLabel(tr("Size:"), page), row, 0);
  grid->addLayout(sizeRow, row, 1);
  edtFDCSize = NumberBox(page, 0, 255, 1);
  grid->addWidget(new QLabel(tr("FDC size:"), page), row, 2, Qt::AlignRight);
  grid->addWidget(edtFDCSize, row++, 3, Qt::AlignLeft);
  lblStored = new QLabel(tr("Stored:"), page);
  edtStored = ReadOnlyText(page);
  edtStored->setObjectName("edtStored");
  grid->addWidget(lblStored, row, 0);
  grid->addWidget(edtStored, row++, 1, 1, 4);

  lblFDC = AddHeading(grid, row++, tr("Floppy controller flags"), page);
  cklFDC1 = CheckList(page, FDCStatus1Names);
  cklFDC2 = CheckList(page, FDCStatus2Names);
  auto* flags = new QGridLayout;
  flags->addWidget(new QLabel(tr("Byte 1:"), page), 0, 0);
  flags->addWidget(new QLabel(tr("Byte 2:"), page), 0, 1);
  flags->addWidget(cklFDC1, 1, 0);
  flags->addWidget(cklFDC2, 1, 1);
  grid->addLayout(flags, row++, 0, 1, 5);
  grid->setColumnStretch(4, 1);
  flags->setHorizontalSpacing(8);

  btnOK = new QPushButton(tr("OK"), this);
  btnOK->setDefault(true);
  btnCancel = new QPushButton(tr("Cancel"), this);
  btnApply = new QPushButton(tr("&Apply"), this);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(btnOK);
  buttons->addWidget(btnCancel);
  buttons->addWidget(btnApply);

  auto* outer = new QVBoxLayout(this);
  outer->addWidget(pagSector);
  outer->addLayout(buttons);
  // The window follows its layout's size hint and can't be resized by hand, so it grows or shrinks
  // by itself when UpdateStored shows or hides the Stored row.
  outer->setSizeConstraint(QLayout::SetFixedSize);

  // Hidden until the rules show them, but keeping their place so the window does not jump.
  for (QWidget* widget : std::initializer_list<QWidget*>{lblFill, edtFill, lblFillHex, lblPad, edtPad, lblPadHex}) {
    QSizePolicy policy = widget->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    widget->setSizePolicy(policy);
    widget->setVisible(false);
  }

  connect(btnOK, &QPushButton::clicked, this, &TfrmSector::btnOKClick);
  connect(btnCancel, &QPushButton::clicked, this, &TfrmSector::btnCancelClick);
  connect(btnApply, &QPushButton::clicked, this, &TfrmSector::btnApplyClick);
  // The activated signal comes from the user's choice and not from setCurrentIndex, so handlers
  // can move the box without running cboStatusChange again. The spin boxes' valueChanged below
  // does fire for setValue, which lets a size set by code update the dependent fields.
  connect(cboStatus, &QComboBox::activated, this, &TfrmSector::cboStatusChange);
  connect(edtSize, &QSpinBox::valueChanged, this, &TfrmSector::edtSizeChange);
  connect(edtFDCSize, &QSpinBox::valueChanged, this, &TfrmSector::edtSizeChange);
  connect(edtFill, &QSpinBox::valueChanged, this, &TfrmSector::edtFillChange);
  connect(edtPad, &QSpinBox::valueChanged, this, &TfrmSector::edtPadChange);
  connect(&FWorkspace, &TWorkspace::imageClosing, this, &TfrmSector::WorkspaceImageClosing);
  connect(&FWorkspace, &TWorkspace::imageChanged, this, &TfrmSector::WorkspaceImageChanged);
  connect(&FWorkspace, &TWorkspace::trackUnformatting, this, &TfrmSector::WorkspaceTrackUnformatting);

  Refresh();
  // A spin box emits valueChanged only when its value differs from the one it had, so a fill or
  // pad equal to the starting value would leave its hex label empty without these two calls.
  edtFillChange();
  edtPadChange();

  // Comes after Refresh, which decides whether the Stored row is visible, so the size is settled
  // before the dialog is placed.
  adjustSize();
  KeepEnterForDefault(this, btnOK);
  PlaceDialog(this, nullptr);
}

TfrmSector::~TfrmSector() = default;

// Looks the image up through the sector on each call; callers check FSector first.
TDSKImage* TfrmSector::SectorImage() const { return ImageOf(FSector); }

// Loads the sector's current state into the fields, replacing whatever they held. The spin box
// handlers are already connected when the constructor calls this, so they run during the loading.
void TfrmSector::Refresh() {
  if (!FSector) return;
  const TDSKImage* image = SectorImage();
  edtImage->setText(image ? QFileInfo(PathText(image->FileName())).fileName() : QString());
  // Where the tree puts the sector (side and track in file order), not what its ID claims:
  // a protected disk's IDs may name any cylinder and head.
  const TDSKTrack* track = FSector->ParentTrack();
  // The number shown is the track's position within its side, counted from 0: a track whose own
  // number is 40 but which is third in the side appears as Track 2. Without a track or side, the
  // stored numbers are used instead.
  const TDSKSide* side = track ? track->ParentSide() : nullptr;
  int trackIndex = track ? int(track->Track) : int(FSector->Track);
  if (side)
    for (size_t t = 0; t < side->Track.size(); ++t)
      if (side->Track[t].get() == track) trackIndex = int(t);
  const QString physical = QStringLiteral("Side %1 > Track %2 > Sector %3")
                               .arg(side ? int(side->Side) : int(FSector->Side))
                               .arg(trackIndex)
                               .arg(int(FSector->Sector));
  edtPhysical->setText(physical);
  setWindowTitle(physical);

  const TSectorEdit shown = SectorEditOf(*FSector);
  edtSectorID->setValue(shown.ID);
  edtSize->setValue(shown.Size);
  edtFDCSize->setValue(shown.FDCSize);
  edtFill->setValue(shown.Fill);
  edtPad->setValue(shown.Pad);

  // Set after the size, because edtSize's handler may move the status box to blank or unformatted;
  // the sector's real status has to be the last word.
  SecStat = shown.Status;
  cboStatus->setCurrentIndex(SecStat);

  SetChecks(cklFDC1, shown.FDCStatus1);
  SetChecks(cklFDC2, shown.FDCStatus2);
  UpdateStored();
}

// Shows the Stored row only when the record differs from a plain one. Refresh and
// WorkspaceImageChanged both call it, so the row also follows applied changes and their undo.
void TfrmSector::UpdateStored() {
  if (!FSector) return;
  // Copies of a weak sector, gap bytes, a marker, or a record shorter than declared.
  const bool more = !SectorSizeIsPlain(*FSector);
  edtStored->setText(more ? QString::fromLatin1(SectorSizeText(*FSector)) : QString());
  lblStored->setVisible(more);
  edtStored->setVisible(more);
}

// Reacts to a status picked by the user. A refused in-use choice falls back to the sector's
// present status, and the rest of the method then runs with that one, so size and fill match the
// restored choice.
void TfrmSector::cboStatusChange(int Index) {
  if (!FSector || Index < 0) return;
  SecStat = static_cast<TDSKSectorStatus>(Index);
  const TDSKSectorStatus current = FSector->GetStatus();
  if (SecStat == ssFormattedInUse && current != ssFormattedInUse) {
    Prompts().Message(this, QMessageBox::Information, windowTitle(),
                      tr("Sector can not be made in-use when it was not previously"));
    cboStatus->setCurrentIndex(current);
    SecStat = current;
  }
  if (SecStat == ssUnformatted) {
    edtSize->setValue(0);
  } else if (edtSize->value() == 0) {
    const TDSKTrack* track = FSector->ParentTrack();
    // Leaving the unformatted state needs a size above 0. A sector holding 512 bytes that was set
    // to unformatted and then back gets 512 again; one without data takes the track's sector size,
    // or stays at 0 when it has no track.
    edtSize->setValue(FSector->DataSize() > 0 ? FSector->DataSize() : (track ? track->SectorSize : 0));
  }
  UpdateFill();
}

// Moves the status box to suit the size: for a sector without data, typing 512 selects blank, and
// 0 selects unformatted for any sector. Going from 512 bytes of data to 256 leaves the status as
// it is.
void TfrmSector::edtSizeChange() {
  if (!FSector) return;
  if (edtSize->value() > 0 && FSector->DataSize() == 0) cboStatus->setCurrentIndex(ssFormattedBlank);
  if (edtSize->value() == 0) cboStatus->setCurrentIndex(ssUnformatted);
  UpdatePad();
}

void TfrmSector::edtFillChange() { lblFillHex->setText(HexText(edtFill->value())); }

void TfrmSector::edtPadChange() { lblPadHex->setText(HexText(edtPad->value())); }

// The fill byte matters when the sector is to be blank or filled, or is to grow beyond its data;
// otherwise its fields are hidden.
void TfrmSector::UpdateFill() {
  if (!FSector) return;
  const bool show =
      SecStat == ssFormattedBlank || SecStat == ssFormattedFilled || edtSize->value() > FSector->DataSize();
  for (QWidget* widget : std::initializer_list<QWidget*>{lblFill, edtFill, lblFillHex}) widget->setVisible(show);
  const TDSKTrack* track = FSector->ParentTrack();
  // Picking blank puts the track's filler in the box, replacing a value typed earlier.
  if (cboStatus->currentIndex() == ssFormattedBlank && track) edtFill->setValue(track->Filler);
}

// Padding applies only when existing data is extended: 512 bytes growing to 768 shows the fields,
// while a sector with no data or a smaller size hides them.
void TfrmSector::UpdatePad() {
  if (!FSector) return;
  const bool show = FSector->DataSize() > 0 && edtSize->value() > FSector->DataSize();
  for (QWidget* widget : std::initializer_list<QWidget*>{lblPad, edtPad, lblPadHex}) widget->setVisible(show);
}

// Applies the fields as one undo step, or does nothing if the user declines the confirmation. The
// edit is a copy captured by value, so the step can be undone and redone after this dialog has
// closed or its fields have changed.
void TfrmSector::MakeChanges() {
  if (!FSector) return;
  if (!FWorkspace.ConfirmChange(QStringLiteral("change"), QStringLiteral("sector"))) return;
  TSectorEdit edit;
  edit.ID = static_cast<uint8_t>(edtSectorID->value());
  edit.Size = static_cast<uint16_t>(edtSize->value());
  edit.FDCSize = static_cast<uint8_t>(edtFDCSize->value());
  edit.FDCStatus1 = GetChecks(cklFDC1);
  edit.FDCStatus2 = GetChecks(cklFDC2);
  edit.Status = SecStat;
  edit.Fill = static_cast<uint8_t>(edtFill->value());
  edit.Pad = static_cast<uint8_t>(edtPad->value());
  // Undo and redo run the same edit on the sector; a step that changed nothing is
  // dropped, so only a real change marks the image as needing a save.
  FWorkspace.Push(SectorImage(), new TSectorsCommand("Change " + SectorName(*FSector), {FSector},
                                                     [edit](TDSKSector& Sector) { ApplySectorEdit(Sector, edit); }));
}

// The window closes whether or not the change was confirmed; Apply runs the same edit and leaves
// it open.
void TfrmSector::btnOKClick() {
  MakeChanges();
  close();
}

void TfrmSector::btnApplyClick() { MakeChanges(); }

void TfrmSector::btnCancelClick() { close(); }

// The pointer is cleared before closing, so a signal that still reaches the dialog between close
// and its deletion finds null and does nothing.
void TfrmSector::ForgetSector() {
  FSector = nullptr;
  close();
}

// The comparison reads the image through the sector, so this signal has to arrive while the sector
// still exists.
void TfrmSector::WorkspaceImageClosing(TDSKImage* Image) {
  if (FSector && Image == SectorImage()) ForgetSector();
}

// A save may have given the image a new name; the user's unapplied fields stay.
void TfrmSector::WorkspaceImageChanged(TDSKImage* Image) {
  if (!FSector || Image != SectorImage()) return;
  edtImage->setText(QFileInfo(PathText(Image->FileName())).fileName());
  // An applied size or size code (or its undo) changes what the record holds.
  UpdateStored();
}

// An unformatted track loses its sectors, so a window on one of them must let go of its pointer
// first. Windows on other tracks stay open.
void TfrmSector::WorkspaceTrackUnformatting(TDSKTrack* Track) {
  if (FSector && Track == FSector->ParentTrack()) ForgetSector();
}
