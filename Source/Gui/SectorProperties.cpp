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

#include "GuiUtils.h"
#include "Main.h"
#include "Prompts.h"
#include "SectorEdit.h"
#include "Utils.h"

namespace {

QLineEdit* ReadOnlyText(QWidget* Parent) {
  auto* Edit = new QLineEdit(Parent);
  Edit->setReadOnly(true);
  Edit->setFrame(false);
  Edit->setFocusPolicy(Qt::ClickFocus);
  // Reads as a label, not as something to type into.
  Edit->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
  return Edit;
}

// A bold group heading followed by a rule across the rest of the row.
QLabel* AddHeading(QGridLayout* Grid, int Row, const QString& Caption, QWidget* Parent) {
  auto* Label = new QLabel(Caption, Parent);
  QFont Bold = Label->font();
  Bold.setBold(true);
  Label->setFont(Bold);
  auto* Rule = new QFrame(Parent);
  Rule->setFrameShape(QFrame::HLine);
  Rule->setFrameShadow(QFrame::Sunken);
  auto* Line = new QHBoxLayout;
  Line->addWidget(Label);
  Line->addWidget(Rule, 1);
  Grid->addLayout(Line, Row, 0, 1, 5);
  return Label;
}

QListWidget* CheckList(QWidget* Parent, const std::array<const char*, 8>& Names) {
  auto* List = new QListWidget(Parent);
  for (const char* Name : Names) {
    auto* Item = new QListWidgetItem(QString::fromLatin1(Name), List);
    Item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
    Item->setCheckState(Qt::Unchecked);
  }
  // Room for all eight items without a scroll bar.
  const int Rows = List->sizeHintForRow(0) * static_cast<int>(Names.size());
  List->setFixedHeight(Rows + 2 * List->frameWidth() + 2);
  List->setMinimumWidth(List->sizeHintForColumn(0) + 2 * List->frameWidth() + 8);
  List->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  List->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  return List;
}

void SetChecks(QListWidget* List, uint8_t Bits) {
  for (int I = 0; I < List->count(); ++I)
    List->item(I)->setCheckState((Bits & Power2[I + 1]) ? Qt::Checked : Qt::Unchecked);
}

uint8_t GetChecks(const QListWidget* List) {
  int32_t Bits = 0;
  for (int I = 0; I < List->count(); ++I)
    if (List->item(I)->checkState() == Qt::Checked) Bits += Power2[I + 1];
  return static_cast<uint8_t>(Bits);
}

QString HexText(int Value) { return QString::fromLatin1(StrHex(Value)); }

}  // namespace

TfrmSector::TfrmSector(TfrmMain* Owner, TDSKSector* Sector) : QDialog(Owner), FOwner(Owner), FSector(Sector) {
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setFont(QFont(QStringLiteral("Tahoma"), 8));

  pagSector = new QTabWidget(this);
  auto* Page = new QWidget;
  pagSector->addTab(Page, tr("Sector"));
  auto* Grid = new QGridLayout(Page);
  Grid->setHorizontalSpacing(6);
  Grid->setVerticalSpacing(4);

  int Row = 0;
  lblIdentity = AddHeading(Grid, Row++, tr("Identity"), Page);
  edtImage = ReadOnlyText(Page);
  Grid->addWidget(new QLabel(tr("Image:"), Page), Row, 0);
  Grid->addWidget(edtImage, Row++, 1, 1, 4);
  edtPhysical = ReadOnlyText(Page);
  Grid->addWidget(new QLabel(tr("Physical:"), Page), Row, 0);
  Grid->addWidget(edtPhysical, Row++, 1, 1, 4);

  lblDetails = AddHeading(Grid, Row++, tr("Details"), Page);
  edtSectorID = NumberBox(Page, 0, 255, 1);
  Grid->addWidget(new QLabel(tr("ID:"), Page), Row, 0);
  Grid->addWidget(edtSectorID, Row, 1, Qt::AlignLeft);
  lblFill = new QLabel(tr("Fill:"), Page);
  edtFill = NumberBox(Page, 0, 255, 1);
  lblFillHex = new QLabel(Page);
  lblFillHex->setMinimumWidth(lblFillHex->fontMetrics().horizontalAdvance(QStringLiteral("MMM")));
  auto* FillRow = new QHBoxLayout;
  FillRow->addWidget(edtFill);
  FillRow->addWidget(lblFillHex);
  Grid->addWidget(lblFill, Row, 2, Qt::AlignRight);
  Grid->addLayout(FillRow, Row++, 3);

  cboStatus = new QComboBox(Page);
  for (const char* Name : DSKSectorStatus) cboStatus->addItem(QString::fromLatin1(Name));
  Grid->addWidget(new QLabel(tr("Status:"), Page), Row, 0);
  Grid->addWidget(cboStatus, Row, 1);
  lblPad = new QLabel(tr("Pad:"), Page);
  edtPad = NumberBox(Page, 0, 255, 1);
  lblPadHex = new QLabel(Page);
  lblPadHex->setMinimumWidth(lblPadHex->fontMetrics().horizontalAdvance(QStringLiteral("MMM")));
  auto* PadRow = new QHBoxLayout;
  PadRow->addWidget(edtPad);
  PadRow->addWidget(lblPadHex);
  Grid->addWidget(lblPad, Row, 2, Qt::AlignRight);
  Grid->addLayout(PadRow, Row++, 3);

  edtSize = NumberBox(Page, 0, MaxSectorSize, 256);
  auto* SizeRow = new QHBoxLayout;
  SizeRow->addWidget(edtSize);
  SizeRow->addWidget(new QLabel(tr("bytes"), Page));
  Grid->addWidget(new QLabel(tr("Size:"), Page), Row, 0);
  Grid->addLayout(SizeRow, Row, 1);
  edtFDCSize = NumberBox(Page, 0, 255, 1);
  Grid->addWidget(new QLabel(tr("FDC size:"), Page), Row, 2, Qt::AlignRight);
  Grid->addWidget(edtFDCSize, Row++, 3, Qt::AlignLeft);

  lblFDC = AddHeading(Grid, Row++, tr("Floppy controller flags"), Page);
  cklFDC1 = CheckList(Page, FDCStatus1Names);
  cklFDC2 = CheckList(Page, FDCStatus2Names);
  auto* Flags = new QGridLayout;
  Flags->addWidget(new QLabel(tr("Byte 1:"), Page), 0, 0);
  Flags->addWidget(new QLabel(tr("Byte 2:"), Page), 0, 1);
  Flags->addWidget(cklFDC1, 1, 0);
  Flags->addWidget(cklFDC2, 1, 1);
  Grid->addLayout(Flags, Row++, 0, 1, 5);
  Grid->setColumnStretch(4, 1);
  Flags->setHorizontalSpacing(8);

  btnOK = new QPushButton(tr("OK"), this);
  btnOK->setDefault(true);
  btnCancel = new QPushButton(tr("Cancel"), this);
  btnApply = new QPushButton(tr("&Apply"), this);
  auto* Buttons = new QHBoxLayout;
  Buttons->addStretch(1);
  Buttons->addWidget(btnOK);
  Buttons->addWidget(btnCancel);
  Buttons->addWidget(btnApply);

  auto* Outer = new QVBoxLayout(this);
  Outer->addWidget(pagSector);
  Outer->addLayout(Buttons);
  Outer->setSizeConstraint(QLayout::SetFixedSize);

  // Hidden until the rules show them, but keeping their place so the window does not jump.
  for (QWidget* Widget : std::initializer_list<QWidget*>{lblFill, edtFill, lblFillHex, lblPad, edtPad, lblPadHex}) {
    QSizePolicy Policy = Widget->sizePolicy();
    Policy.setRetainSizeWhenHidden(true);
    Widget->setSizePolicy(Policy);
    Widget->setVisible(false);
  }

  connect(btnOK, &QPushButton::clicked, this, &TfrmSector::btnOKClick);
  connect(btnCancel, &QPushButton::clicked, this, &TfrmSector::btnCancelClick);
  connect(btnApply, &QPushButton::clicked, this, &TfrmSector::btnApplyClick);
  connect(cboStatus, &QComboBox::activated, this, &TfrmSector::cboStatusChange);
  connect(edtSize, &QSpinBox::valueChanged, this, &TfrmSector::edtSizeChange);
  connect(edtFDCSize, &QSpinBox::valueChanged, this, &TfrmSector::edtSizeChange);
  connect(edtFill, &QSpinBox::valueChanged, this, &TfrmSector::edtFillChange);
  connect(edtPad, &QSpinBox::valueChanged, this, &TfrmSector::edtPadChange);
  if (FOwner) {
    connect(FOwner, &TfrmMain::imageClosing, this, &TfrmSector::OwnerImageClosing);
    connect(FOwner, &TfrmMain::trackUnformatting, this, &TfrmSector::OwnerTrackUnformatting);
  }

  Refresh();
  edtFillChange();
  edtPadChange();

  adjustSize();
  PlaceDialog(this, nullptr);
}

TfrmSector::~TfrmSector() = default;

TDSKImage* TfrmSector::SectorImage() const {
  if (!FSector || !FSector->ParentTrack() || !FSector->ParentTrack()->ParentSide()) return nullptr;
  TDSKDisk* Disk = FSector->ParentTrack()->ParentSide()->ParentDisk();
  return Disk ? Disk->ParentImage() : nullptr;
}

void TfrmSector::Refresh() {
  if (!FSector) return;
  const TDSKImage* Image = SectorImage();
  edtImage->setText(Image ? QFileInfo(QString::fromLocal8Bit(Image->FileName())).fileName() : QString());
  const QString Physical = QStringLiteral("Side %1 > Track %2 > Sector %3")
                               .arg(int(FSector->Side) + 1)
                               .arg(int(FSector->Track))
                               .arg(int(FSector->Sector));
  edtPhysical->setText(Physical);
  setWindowTitle(Physical);

  const TSectorEdit Shown = SectorEditOf(*FSector);
  edtSectorID->setValue(Shown.ID);
  edtSize->setValue(Shown.Size);
  edtFDCSize->setValue(Shown.FDCSize);
  edtFill->setValue(Shown.Fill);
  edtPad->setValue(Shown.Pad);

  SecStat = Shown.Status;
  cboStatus->setCurrentIndex(SecStat);

  SetChecks(cklFDC1, Shown.FDCStatus1);
  SetChecks(cklFDC2, Shown.FDCStatus2);
}

void TfrmSector::cboStatusChange(int Index) {
  if (!FSector || Index < 0) return;
  SecStat = static_cast<TDSKSectorStatus>(Index);
  const TDSKSectorStatus Current = FSector->GetStatus();
  if (SecStat == ssFormattedInUse && Current != ssFormattedInUse) {
    Prompts().Message(this, QMessageBox::Information, windowTitle(),
                      tr("Sector can not be made in-use when it was not previously"));
    cboStatus->setCurrentIndex(Current);
    SecStat = Current;
  }
  if (SecStat == ssUnformatted) {
    edtSize->setValue(0);
  } else if (edtSize->value() == 0) {
    const TDSKTrack* Track = FSector->ParentTrack();
    edtSize->setValue(FSector->DataSize() > 0 ? FSector->DataSize() : (Track ? Track->SectorSize : 0));
  }
  UpdateFill();
}

void TfrmSector::edtSizeChange() {
  if (!FSector) return;
  if (edtSize->value() > 0 && FSector->DataSize() == 0) cboStatus->setCurrentIndex(ssFormattedBlank);
  if (edtSize->value() == 0) cboStatus->setCurrentIndex(ssUnformatted);
  UpdatePad();
}

void TfrmSector::edtFillChange() { lblFillHex->setText(HexText(edtFill->value())); }

void TfrmSector::edtPadChange() { lblPadHex->setText(HexText(edtPad->value())); }

void TfrmSector::UpdateFill() {
  if (!FSector) return;
  const bool Show =
      SecStat == ssFormattedBlank || SecStat == ssFormattedFilled || edtSize->value() > FSector->DataSize();
  for (QWidget* Widget : std::initializer_list<QWidget*>{lblFill, edtFill, lblFillHex}) Widget->setVisible(Show);
  const TDSKTrack* Track = FSector->ParentTrack();
  if (cboStatus->currentIndex() == ssFormattedBlank && Track) edtFill->setValue(Track->Filler);
}

void TfrmSector::UpdatePad() {
  if (!FSector) return;
  const bool Show = FSector->DataSize() > 0 && edtSize->value() > FSector->DataSize();
  for (QWidget* Widget : std::initializer_list<QWidget*>{lblPad, edtPad, lblPadHex}) Widget->setVisible(Show);
}

void TfrmSector::MakeChanges() {
  if (!FSector) return;
  if (!FOwner || FOwner->ConfirmChange(QStringLiteral("change"), QStringLiteral("sector"))) {
    TSectorEdit Edit;
    Edit.ID = static_cast<uint8_t>(edtSectorID->value());
    Edit.Size = static_cast<uint16_t>(edtSize->value());
    Edit.FDCSize = static_cast<uint8_t>(edtFDCSize->value());
    Edit.FDCStatus1 = GetChecks(cklFDC1);
    Edit.FDCStatus2 = GetChecks(cklFDC2);
    Edit.Status = SecStat;
    Edit.Fill = static_cast<uint8_t>(edtFill->value());
    Edit.Pad = static_cast<uint8_t>(edtPad->value());
    const bool Changes = ApplySectorEdit(*FSector, Edit);
    if (FOwner && Changes) {
      FOwner->SectorChanged(FSector);
      return;
    }
  }
  if (FOwner) FOwner->RefreshList();
}

void TfrmSector::btnOKClick() {
  MakeChanges();
  close();
}

void TfrmSector::btnApplyClick() { MakeChanges(); }

void TfrmSector::btnCancelClick() { close(); }

void TfrmSector::ForgetSector() {
  FSector = nullptr;
  close();
}

void TfrmSector::OwnerImageClosing(TDSKImage* Image) {
  if (FSector && Image == SectorImage()) ForgetSector();
}

void TfrmSector::OwnerTrackUnformatting(TDSKTrack* Track) {
  if (FSector && Track == FSector->ParentTrack()) ForgetSector();
}
