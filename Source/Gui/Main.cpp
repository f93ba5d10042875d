#include "Main.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "Application.h"
#include "DetailRows.h"
#include "DskImage.h"
#include "GuiUtils.h"
#include "Notify.h"
#include "Prompts.h"

#if __has_include("New.h")
#include "New.h"
#define QUILVANE_HAVE_NEW 1
#endif
#if __has_include("SectorProperties.h")
#include "SectorProperties.h"
#define QUILVANE_HAVE_SECTOR 1
#endif
#if __has_include("Options.h")
#include "Options.h"
#define QUILVANE_HAVE_OPTIONS 1
#endif
#if __has_include("About.h")
#include "About.h"
#define QUILVANE_HAVE_ABOUT 1
#endif

TfrmMain* frmMain = nullptr;

namespace {

QString Latin1(const std::string& Text) {
  return QString::fromLatin1(Text.data(), static_cast<qsizetype>(Text.size()));
}
QString PathText(const std::string& Path) {
  return QString::fromLocal8Bit(Path.data(), static_cast<qsizetype>(Path.size()));
}

// Text for stderr with every control character (C0, DEL, and C1 as UTF-8) as \xNN, so
// a file name cannot drive the terminal.
std::string TerminalSafe(const std::string& Text) {
  static constexpr char Digits[] = "0123456789ABCDEF";
  std::string Out;
  const auto Escape = [&Out](uint8_t Byte) {
    Out += "\\x";
    Out += Digits[Byte >> 4];
    Out += Digits[Byte & 0x0F];
  };
  for (size_t I = 0; I < Text.size(); ++I) {
    const auto Byte = static_cast<uint8_t>(Text[I]);
    if (Byte < 0x20 || Byte == 0x7F) {
      Escape(Byte);
    } else if (Byte == 0xC2 && I + 1 < Text.size() && static_cast<uint8_t>(Text[I + 1]) >= 0x80 &&
               static_cast<uint8_t>(Text[I + 1]) < 0xA0) {
      Escape(Byte);
      Escape(static_cast<uint8_t>(Text[++I]));
    } else {
      Out += Text[I];
    }
  }
  return Out;
}

QMessageBox::Icon IconOf(TNotifyKind Kind) {
  return Kind == nkError ? QMessageBox::Critical : Kind == nkWarning ? QMessageBox::Warning : QMessageBox::Information;
}

// The same file: the same absolute path, or one file reached by two names.
bool SameFile(const std::string& A, const std::string& B) {
  namespace fs = std::filesystem;
  std::error_code Error;
  const fs::path AbsoluteA = fs::absolute(A, Error).lexically_normal();
  const fs::path AbsoluteB = fs::absolute(B, Error).lexically_normal();
  if (AbsoluteA == AbsoluteB) return true;
  return fs::equivalent(A, B, Error);
}

TDSKImage* ImageOf(TDSKTrack* Track) {
  if (!Track || !Track->ParentSide() || !Track->ParentSide()->ParentDisk()) return nullptr;
  return Track->ParentSide()->ParentDisk()->ParentImage();
}

TDSKImage* ImageOf(TDSKSector* Sector) { return Sector ? ImageOf(Sector->ParentTrack()) : nullptr; }

void MarkChanged(TDSKImage* Image) {
  if (Image) Image->SetIsChanged(true);
}

// Paints a cell as usual, then its right and bottom grid lines.
class TGridDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
    QStyledItemDelegate::paint(Painter, Option, Index);
    Painter->save();
    Painter->setPen(QColor(0xd8, 0xd8, 0xd8));
    const QRect& R = Option.rect;
    Painter->drawLine(R.topRight(), R.bottomRight());
    Painter->drawLine(R.bottomLeft(), R.bottomRight());
    Painter->restore();
  }
};

}  // namespace

// ---------------------------------------------------------------------------------------
// Caption bar and find dialog

TPanel::TPanel(const QString& Caption, QWidget* Parent) : QFrame(Parent), FCaption(Caption) {
  setFrameStyle(QFrame::Panel | QFrame::Sunken);
  setLineWidth(1);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void TPanel::SetCaption(const QString& NewCaption) {
  if (NewCaption == FCaption) return;
  FCaption = NewCaption;
  update();
}

QString TPanel::DisplayedText() const {
  QString Text;
  for (qsizetype I = 0; I < FCaption.size(); ++I) {
    if (FCaption[I] == '&' && I + 1 < FCaption.size())
      ++I;
    else if (FCaption[I] == '&')
      continue;
    Text += FCaption[I];
  }
  return Text;
}

QSize TPanel::sizeHint() const { return QSize(80, std::max(19, fontMetrics().height() + 4)); }

void TPanel::paintEvent(QPaintEvent* Event) {
  QFrame::paintEvent(Event);
  QPainter Canvas(this);
  const QRect Area = contentsRect().adjusted(3, 0, -2, 0);
  Canvas.setPen(palette().color(QPalette::WindowText));
  Canvas.drawText(Area, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                  fontMetrics().elidedText(DisplayedText(), Qt::ElideRight, Area.width()));
}

TFindDialog::TFindDialog(QWidget* Parent) : QDialog(Parent) {
  setWindowTitle(tr("Find"));
  setModal(false);
  auto* Layout = new QHBoxLayout(this);
  auto* Left = new QVBoxLayout;
  auto* Row = new QHBoxLayout;
  auto* Label = new QLabel(tr("Fi&nd what:"), this);
  edtFind = new QLineEdit(this);
  Label->setBuddy(edtFind);
  Row->addWidget(Label);
  Row->addWidget(edtFind);
  Left->addLayout(Row);
  chkMatchCase = new QCheckBox(tr("Match &case"), this);
  Left->addWidget(chkMatchCase);
  Left->addStretch();
  Layout->addLayout(Left);
  auto* Buttons = new QVBoxLayout;
  btnFind = new QPushButton(tr("&Find Next"), this);
  btnFind->setDefault(true);
  auto* btnCancel = new QPushButton(tr("Cancel"), this);
  Buttons->addWidget(btnFind);
  Buttons->addWidget(btnCancel);
  Buttons->addStretch();
  Layout->addLayout(Buttons);
  connect(btnFind, &QPushButton::clicked, this, &TFindDialog::find);
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::hide);
}

QString TFindDialog::FindText() const { return edtFind->text(); }
bool TFindDialog::MatchCase() const { return chkMatchCase->isChecked(); }

// ---------------------------------------------------------------------------------------
// Window

TfrmMain::TfrmMain(const QStringList& Arguments, QWidget* Parent) : QMainWindow(Parent) {
  frmMain = this;
  imlSmall = MakeNodeIcons();
  CreateControls();
  CreateMenus();
  setGeometry(509, 243, 556, 364);

  FSettings = std::make_unique<TSettings>(this);
  FSettings->Load();
  KeepOnScreen();
  NextNewFile = 0;
  setWindowTitle(QApplication::applicationName());
  itmAbout->setText("About " + QApplication::applicationName());
  itmDarkUnusedSectors->setChecked(DiskMap->DarkBlankSectors());
  OpenCommandLine(Arguments);
  FBuilt = true;
}

// The design position, or one remembered from a larger screen, may lie partly off this
// screen; move the window (and shrink it only if it cannot fit) so all of it is visible.
void TfrmMain::KeepOnScreen() {
  const QScreen* Screen = QGuiApplication::screenAt(geometry().center());
  if (!Screen) Screen = QGuiApplication::primaryScreen();
  if (!Screen) return;
  const QRect Area = Screen->availableGeometry();
  if (!Area.contains(geometry())) setGeometry(FitInto(geometry(), Area));
}

TfrmMain::~TfrmMain() {
  // Windows that point into the model go first.
  for (auto& Image : FImages) emit imageClosing(Image.get());
  DiskMap->SetSide(nullptr);
  tvwMain->clear();
  lvwMain->clear();
  FImages.clear();
  if (frmMain == this) frmMain = nullptr;
}

void TfrmMain::CreateControls() {
  splVertical = new QSplitter(Qt::Horizontal, this);
  splVertical->setHandleWidth(4);
  splVertical->setChildrenCollapsible(false);

  pnlLeft = new QWidget(splVertical);
  auto* LeftLayout = new QVBoxLayout(pnlLeft);
  LeftLayout->setContentsMargins(0, 0, 0, 0);
  LeftLayout->setSpacing(0);
  pnlTreeLabel = new TPanel("Workspace", pnlLeft);
  tvwMain = new QTreeWidget(pnlLeft);
  tvwMain->setObjectName("tvwMain");
  tvwMain->setHeaderHidden(true);
  tvwMain->setColumnCount(1);
  tvwMain->setEditTriggers(QAbstractItemView::NoEditTriggers);
  tvwMain->setSelectionMode(QAbstractItemView::SingleSelection);
  tvwMain->setSelectionBehavior(QAbstractItemView::SelectRows);
  tvwMain->setRootIsDecorated(false);
  tvwMain->setIndentation(19);
  tvwMain->setIconSize(QSize(16, 16));
  tvwMain->setUniformRowHeights(true);
  tvwMain->setExpandsOnDoubleClick(true);
  tvwMain->setContextMenuPolicy(Qt::CustomContextMenu);
  tvwMain->viewport()->installEventFilter(this);
  LeftLayout->addWidget(pnlTreeLabel);
  LeftLayout->addWidget(tvwMain);

  pnlRight = new QWidget(splVertical);
  auto* RightLayout = new QVBoxLayout(pnlRight);
  RightLayout->setContentsMargins(0, 0, 0, 0);
  RightLayout->setSpacing(0);
  pnlListLabel = new TPanel(QString(), pnlRight);
  lvwMain = new QTreeWidget(pnlRight);
  lvwMain->setObjectName("lvwMain");
  lvwMain->setRootIsDecorated(false);
  lvwMain->setItemsExpandable(false);
  lvwMain->setUniformRowHeights(true);
  lvwMain->setAllColumnsShowFocus(true);
  lvwMain->setEditTriggers(QAbstractItemView::NoEditTriggers);
  lvwMain->setSelectionMode(QAbstractItemView::ExtendedSelection);
  lvwMain->setSelectionBehavior(QAbstractItemView::SelectRows);
  lvwMain->setContextMenuPolicy(Qt::CustomContextMenu);
  lvwMain->header()->setSectionsClickable(false);
  lvwMain->header()->setSectionsMovable(false);
  lvwMain->header()->setStretchLastSection(true);
  lvwMain->setColumnCount(0);
  // Grid lines between the cells of the report, drawn by a delegate: a style sheet on
  // the items would drop the style's selection colours and hide the selected rows.
  lvwMain->setItemDelegate(new TGridDelegate(lvwMain));
  DiskMap = new TQornDiskMap(pnlRight);
  DiskMap->setContextMenuPolicy(Qt::CustomContextMenu);
  DiskMap->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  DiskMap->hide();
  RightLayout->addWidget(pnlListLabel);
  RightLayout->addWidget(lvwMain, 1);
  RightLayout->addWidget(DiskMap, 1);

  splVertical->addWidget(pnlLeft);
  splVertical->addWidget(pnlRight);
  splVertical->setStretchFactor(0, 0);
  splVertical->setStretchFactor(1, 1);
  splVertical->setSizes({180, 372});
  setCentralWidget(splVertical);

  staBar = new QStatusBar(this);
  setStatusBar(staBar);

  dlgFind = new TFindDialog(this);

  // Selection, not the current item: a click makes the item current before it is selected.
  connect(tvwMain, &QTreeWidget::itemSelectionChanged, this, [this] { tvwMainChange(); });
  connect(lvwMain, &QTreeWidget::itemDoubleClicked, this, [this] { lvwMainDblClick(); });
  // Enter on a row goes where a double-click goes, so the keyboard reaches a sector too.
  for (const int Key : {Qt::Key_Return, Qt::Key_Enter})
    new QShortcut(
        QKeySequence(Key), lvwMain, [this] { lvwMainDblClick(); }, Qt::WidgetShortcut);
  connect(dlgFind, &TFindDialog::find, this, &TfrmMain::dlgFindFind);
  connect(tvwMain, &QWidget::customContextMenuRequested, this, [this](const QPoint& At) {
    if (!NodeTrack(SelectedNode()) && !NodeSector(SelectedNode())) return;
    PopupComponent = tvwMain;
    popSector->exec(tvwMain->viewport()->mapToGlobal(At));
  });
  connect(lvwMain, &QWidget::customContextMenuRequested, this, [this](const QPoint& At) {
    if (!lvwMain->property("SectorPopup").toBool()) return;
    PopupComponent = lvwMain;
    popSector->exec(lvwMain->viewport()->mapToGlobal(At));
  });
  connect(DiskMap, &QWidget::customContextMenuRequested, this, [this](const QPoint& At) {
    popDiskMapPopup();
    popDiskMap->exec(DiskMap->mapToGlobal(At));
  });
}

void TfrmMain::CreateMenus() {
  const auto Add = [this](QMenu* Menu, const QString& Caption, const QString& Hint, const QKeySequence& Keys,
                          void (TfrmMain::*Slot)()) {
    QAction* Action = Menu->addAction(Caption);
    Action->setStatusTip(Hint);
    Action->setToolTip(Hint);
    if (!Keys.isEmpty()) Action->setShortcut(Keys);
    // Errors are shown where the command runs, not after unwinding through the menu.
    if (Slot)
      connect(Action, &QAction::triggered, this,
              [this, Slot] { TQuilvaneApplication::RunGuarded([&] { (this->*Slot)(); }); });
    return Action;
  };
  const auto Top = [this](const QString& Caption, const QString& Hint) {
    QMenu* Menu = menuBar()->addMenu(Caption);
    Menu->menuAction()->setStatusTip(Hint);
    return Menu;
  };

  mnuFile = Top("&File", "File and application operations");
  itmNew = Add(mnuFile, "&New...", "Create a new disk image", QKeySequence("Ctrl+N"), &TfrmMain::itmNewClick);
  itmOpen = Add(mnuFile, "&Open...", "Open a disk image from a file", QKeySequence("Ctrl+O"), &TfrmMain::itmOpenClick);
  itmRead = Add(mnuFile, "&Read from disk...", "Read image from disk using SamDisk", {}, nullptr);
  itmRead->setVisible(false);
  mnuFile->addSeparator();
  itmSave =
      Add(mnuFile, "&Save", "Save changes to current disk image", QKeySequence("Ctrl+S"), &TfrmMain::itmSaveClick);
  itmSave->setEnabled(false);
  itmSaveCopyAs = Add(mnuFile, "&Save copy as...", "Save current disk image to a file with a new name", {},
                      &TfrmMain::itmSaveCopyAsClick);
  itmSaveCopyAs->setEnabled(false);
  itmWrite = Add(mnuFile, "&Write to disk...", "Write current image to disk using SamDisk", {}, nullptr);
  itmWrite->setVisible(false);
  mnuFile->addSeparator();
  itmClose = Add(mnuFile, "&Close", "Close the currently selected disk image", QKeySequence("Ctrl+W"),
                 &TfrmMain::itmCloseClick);
  itmClose->setEnabled(false);
  itmCloseAll = Add(mnuFile, "C&lose all", "Close all disk images", {}, &TfrmMain::itmCloseAllClick);
  mnuFile->addSeparator();
  itmExit = Add(mnuFile, "E&xit", "Exit Quilvane", QKeySequence("Alt+F4"), &TfrmMain::itmExitClick);

  mnuEdit = Top("&Edit", "Clipboard operations");
  itmEditCopy =
      Add(mnuEdit, "&Copy", "Copy selected item to the clipboard", QKeySequence("Ctrl+C"), &TfrmMain::itmEditCopyClick);
  itmEditSelectAll =
      Add(mnuEdit, "Se&lect all", "Select all items", QKeySequence("Ctrl+A"), &TfrmMain::itmEditSelectAllClick);
  mnuEdit->addSeparator();
  itmFind = Add(mnuEdit, "Find...", "Find text within the current disk image", QKeySequence("Ctrl+F"),
                &TfrmMain::itmFindClick);
  itmFindNext = Add(mnuEdit, "Find next", "Find the next instance in the disk image", QKeySequence("F3"),
                    &TfrmMain::itmFindNextClick);

  mnuView = Top("&View", "Change view options");
  itmStatusBar = Add(mnuView, "Status bar", "Toggle the status bar visibility", {}, &TfrmMain::itmStatusBarClick);
  itmStatusBar->setCheckable(true);
  itmStatusBar->setChecked(true);
  mnuView->addSeparator();
  itmDarkUnusedSectors = Add(mnuView, "&Dark unused sectors", "Toggle whether unused sectors are shown darker", {},
                             &TfrmMain::itmDarkUnusedSectorsClick);
  itmDarkUnusedSectors->setCheckable(true);
  mnuView->addSeparator();
  itmOptions = Add(mnuView, "Options...", "Preferences and options", {}, &TfrmMain::itmOptionsClick);

  mnuHelp = Top("&Help", "Assistance");
  itmAbout = Add(mnuHelp, "About", "Show the credits for Quilvane", {}, &TfrmMain::itmAboutClick);

  popSector = new QMenu(this);
  itmSectorProperties = Add(popSector, "Properties", QString(), {}, &TfrmMain::itmSectorPropertiesClick);
  popSector->addSeparator();
  itmSectorResetFDC = Add(popSector, "Reset FDC flags", QString(), {}, &TfrmMain::itmSectorResetFDCClick);
  itmSectorBlankData = Add(popSector, "Format", QString(), {}, &TfrmMain::itmSectorBlankDataClick);
  itmSectorUnformat = Add(popSector, "Unformat", QString(), {}, &TfrmMain::itmSectorUnformatClick);
  // Opened on list rows the commands act on those rows; with none there is nothing to do.
  connect(popSector, &QMenu::aboutToShow, this, &TfrmMain::popSectorPopup);

  popDiskMap = new QMenu(this);
  itmSaveMapAs = Add(popDiskMap, "Save &as...", QString(), {}, &TfrmMain::itmSaveMapAsClick);
  itmDarkBlankSectorsPop =
      Add(popDiskMap, "&Dark blank sectors", QString(), {}, &TfrmMain::itmDarkBlankSectorsPopClick);
  itmDarkBlankSectorsPop->setCheckable(true);

  // Both check marks follow the map, whichever way its state was changed.
  connect(DiskMap, &TQornDiskMap::darkBlankSectorsChanged, this, [this](bool Dark) {
    itmDarkUnusedSectors->setChecked(Dark);
    itmDarkBlankSectorsPop->setChecked(Dark);
  });

#ifndef QUILVANE_HAVE_NEW
  itmNew->setEnabled(false);
#endif
#ifndef QUILVANE_HAVE_SECTOR
  itmSectorProperties->setEnabled(false);
#endif
#ifndef QUILVANE_HAVE_OPTIONS
  itmOptions->setEnabled(false);
#endif
#ifndef QUILVANE_HAVE_ABOUT
  itmAbout->setEnabled(false);
#endif
}

void TfrmMain::OpenCommandLine(const QStringList& Arguments) {
  for (const QString& Argument : Arguments) {
    const QString Name = QFileInfo(Argument).fileName();
    const qsizetype Dot = Name.lastIndexOf('.');
    if (Dot < 0 || Name.mid(Dot).compare(".dsk", Qt::CaseInsensitive) != 0) continue;
    LoadImage(Argument);
  }
}

void TfrmMain::showEvent(QShowEvent* Event) {
  QMainWindow::showEvent(Event);
  if (FShownOnce) return;
  FShownOnce = true;
  // Once the window is up, so a start from a file manager shows what did not open.
  QTimer::singleShot(0, this, [this] { ShowStartupReports(); });
}

void TfrmMain::ShowStartupReports() {
  if (FStartupReports.empty()) return;
  QMessageBox::Icon Icon = QMessageBox::Information;
  QStringList Lines;
  for (const auto& [Kind, Text] : FStartupReports) {
    Icon = std::max(Icon, Kind);
    Lines << Text;
  }
  FStartupReports.clear();
  Prompts().Message(this, Icon, QApplication::applicationName(), Lines.join("\n\n"));
}

// ---------------------------------------------------------------------------------------
// Workspace

int32_t TfrmMain::GetNextNewFile() { return ++NextNewFile; }

bool TfrmMain::LoadImage(const QString& FileName) {
  std::vector<std::pair<QMessageBox::Icon, QString>> Reports;
  const auto Report = [&Reports, &FileName](QMessageBox::Icon Icon, const QString& Text) {
    Reports.emplace_back(Icon, FileName + ": " + Text);
  };
  bool Loaded = false;
  const QFileInfo Info(FileName);
  // Opening a pipe or a device waits for a writer, perhaps for ever; only files are read.
  if (Info.exists() && !Info.isFile() && !Info.isDir()) {
    Report(QMessageBox::Critical, "not a regular file (a pipe, socket or device). Only regular files can be opened.");
  } else {
    TLoadResult Result = LoadImageFile(FileName.toLocal8Bit().toStdString());
    Loaded = Result.Image != nullptr;
    if (Loaded) {
      AddWorkspaceImage(std::move(Result.Image));
    } else {
      // The reason is the system's text or the loader's own.
      TScopedNotifyHandler Record(
          [&Report](TNotifyKind Kind, const std::string& Text) { Report(IconOf(Kind), QString::fromLocal8Bit(Text)); });
      NotifyLoadFailure(Result);
    }
  }
  if (FBuilt) {
    for (const auto& [Icon, Text] : Reports) Prompts().Message(this, Icon, QApplication::applicationName(), Text);
    return Loaded;
  }
  // While the window is built (command line, last workspace): on stderr for a terminal
  // and in one box once the window is shown.
  for (const auto& [Icon, Text] : Reports) {
    QString Line = Text;
    Line.replace('\r', ' ').replace('\n', ' ');
    std::fprintf(stderr, "quilvane: %s\n", TerminalSafe(Line.toLocal8Bit().toStdString()).c_str());
    FStartupReports.emplace_back(Icon, Text);
  }
  return Loaded;
}

namespace {

QTreeWidgetItem* MakeNode(QTreeWidgetItem* Parent, const QString& Text, int32_t Kind, void* Object,
                          const std::array<QIcon, ItemTypeCount>& Icons) {
  auto* Node = Parent ? new QTreeWidgetItem(Parent) : new QTreeWidgetItem();
  Node->setText(0, Text);
  Node->setData(0, KindRole, Kind);
  Node->setData(0, ObjectRole, QVariant::fromValue(Object));
  if (Kind >= 0 && Kind < ItemTypeCount) Node->setIcon(0, Icons[static_cast<size_t>(Kind)]);
  return Node;
}

}  // namespace

QTreeWidgetItem* TfrmMain::AddTree(QTreeWidgetItem* Parent, const QString& Text, int32_t ImageIdx, void* NodeObject) {
  QTreeWidgetItem* Node = MakeNode(Parent, Text, ImageIdx, NodeObject, imlSmall);
  if (!Parent) tvwMain->addTopLevelItem(Node);
  return Node;
}

void TfrmMain::AddWorkspaceImage(std::unique_ptr<TDSKImage> Image) {
  if (!Image) return;
  TDSKImage* Owned = Image.get();
  FImages.push_back(std::move(Image));
  TDSKDisk& Disk = Owned->Disk();

  // The branch is built detached and added in one step: thousands of nodes for a
  // full disk, without a repaint or a layout per node.
  tvwMain->setUpdatesEnabled(false);
  QTreeWidgetItem* Root = MakeNode(nullptr, QFileInfo(PathText(Owned->FileName())).fileName(),
                                   Owned->Corrupt() ? itDiskCorrupt : itDisk, Owned, imlSmall);
  // The pane is narrow; the full path is a hover away.
  Root->setToolTip(0, PathText(Owned->FileName()));
  QTreeWidgetItem* FirstSide = nullptr;
  if (Disk.GetSides() > 0) {
    if (HasSpecificationNode(*Owned)) MakeNode(Root, "Specification", itSpecification, &Disk.Specification(), imlSmall);
    for (size_t S = 0; S < Disk.Side.size(); ++S) {
      TDSKSide* Side = Disk.Side[S].get();
      QTreeWidgetItem* SideNode =
          MakeNode(Root, QString("Side %1").arg(S + 1), S == 0 ? itSide0 : itSide1, Side, imlSmall);
      if (!FirstSide) FirstSide = SideNode;
      MakeNode(SideNode, "Map", itAnalyse, Side, imlSmall);
      QTreeWidgetItem* Tracks = MakeNode(SideNode, "Tracks", itTracksAll, Side, imlSmall);
      for (size_t T = 0; T < Side->Track.size(); ++T) {
        TDSKTrack* Track = Side->Track[T].get();
        QTreeWidgetItem* TrackNode = MakeNode(Tracks, QString("Track %1").arg(T), itTrack, Track, imlSmall);
        for (size_t E = 0; E < Track->Sector.size(); ++E)
          MakeNode(TrackNode, QString("Sector %1").arg(E), itSector, Track->Sector[E].get(), imlSmall);
      }
    }
    if (HasMessagesNode(*Owned)) MakeNode(Root, "Messages", itMessages, &Owned->Messages, imlSmall);
  }
  tvwMain->addTopLevelItem(Root);
  tvwMain->setUpdatesEnabled(true);

  Root->setExpanded(true);
  if (Disk.GetSides() == 1 && FirstSide) FirstSide->setExpanded(true);
  tvwMain->setCurrentItem(Root);
}

ItemType TfrmMain::NodeKind(const QTreeWidgetItem* Node) {
  return Node ? static_cast<ItemType>(Node->data(0, KindRole).toInt()) : itFiles;
}

void* TfrmMain::NodeObject(const QTreeWidgetItem* Node) {
  return Node ? Node->data(0, ObjectRole).value<void*>() : nullptr;
}

TDSKImage* TfrmMain::NodeImage(const QTreeWidgetItem* Node) {
  return IsDiskNode(Node) ? static_cast<TDSKImage*>(NodeObject(Node)) : nullptr;
}

TDSKSide* TfrmMain::NodeSide(const QTreeWidgetItem* Node) {
  if (!Node) return nullptr;
  const ItemType Kind = NodeKind(Node);
  return Kind == itSide0 || Kind == itSide1 || Kind == itTracksAll || Kind == itAnalyse
             ? static_cast<TDSKSide*>(NodeObject(Node))
             : nullptr;
}

TDSKTrack* TfrmMain::NodeTrack(const QTreeWidgetItem* Node) {
  return Node && NodeKind(Node) == itTrack ? static_cast<TDSKTrack*>(NodeObject(Node)) : nullptr;
}

TDSKSector* TfrmMain::NodeSector(const QTreeWidgetItem* Node) {
  return Node && NodeKind(Node) == itSector ? static_cast<TDSKSector*>(NodeObject(Node)) : nullptr;
}

QTreeWidgetItem* TfrmMain::SelectedNode() const {
  QTreeWidgetItem* Node = tvwMain->currentItem();
  return Node && Node->isSelected() ? Node : nullptr;
}

bool TfrmMain::IsDiskNode(const QTreeWidgetItem* Node) {
  if (!Node) return false;
  const ItemType Kind = NodeKind(Node);
  return Kind == itDisk || Kind == itDiskCorrupt;
}

void TfrmMain::tvwMainChange() { UpdateMenus(); }

void TfrmMain::UpdateMenus() {
  QTreeWidgetItem* Node = SelectedNode();
  const bool AllowImageFile = Node && NodeObject(Node);
  itmClose->setEnabled(AllowImageFile);
  itmSave->setEnabled(AllowImageFile);
  itmSaveCopyAs->setEnabled(AllowImageFile);
  if (lvwMain->selectedItems().isEmpty() && !DiskMap->isHidden()) {
    DiskMap->hide();
    lvwMain->show();
  }
  RefreshList();
}

QString TfrmMain::GetTitle(QTreeWidgetItem* Data) const {
  QString Result;
  QTreeWidgetItem* Selected = SelectedNode();
  for (QTreeWidgetItem* Node = Data; Node; Node = Node->parent()) {
    if (NodeKind(Node) == itTracksAll && Node != Selected) continue;
    Result = Node->text(0) + " > " + Result;
  }
  Result.chop(3);
  return Result;
}

TDSKImage* TfrmMain::GetCurrentImage() const {
  for (QTreeWidgetItem* Node = SelectedNode(); Node; Node = Node->parent())
    if (TDSKImage* Image = NodeImage(Node)) return Image;
  return nullptr;
}

QTreeWidgetItem* TfrmMain::FindNode(void* Object) const {
  // Depth-first in tree order; every model object belongs to one node.
  std::vector<QTreeWidgetItem*> Stack;
  for (int I = tvwMain->topLevelItemCount() - 1; I >= 0; --I) Stack.push_back(tvwMain->topLevelItem(I));
  while (!Stack.empty()) {
    QTreeWidgetItem* Node = Stack.back();
    Stack.pop_back();
    if (NodeObject(Node) == Object) return Node;
    for (int I = Node->childCount() - 1; I >= 0; --I) Stack.push_back(Node->child(I));
  }
  return nullptr;
}

void TfrmMain::DestroyImage(TDSKImage* Image) {
  emit imageClosing(Image);
  // The map must never keep a side of a closed image.
  if (DiskMap->Side() && DiskMap->Side()->ParentDisk() && DiskMap->Side()->ParentDisk()->ParentImage() == Image) {
    DiskMap->SetSide(nullptr);
    DiskMap->hide();
    lvwMain->show();
  }
  for (int I = 0; I < tvwMain->topLevelItemCount(); ++I) {
    QTreeWidgetItem* Node = tvwMain->topLevelItem(I);
    if (NodeImage(Node) != Image) continue;
    const bool WasSelected = SelectedNode() && GetCurrentImage() == Image;
    if (WasSelected) {
      // Deleting the current branch must not make Qt pick a neighbour on its own.
      const QSignalBlocker Block(tvwMain);
      tvwMain->setCurrentItem(nullptr);
      tvwMain->clearSelection();
    }
    lvwMain->clear();
    delete Node;
    break;
  }
  for (auto It = FImages.begin(); It != FImages.end(); ++It) {
    if (It->get() == Image) {
      FImages.erase(It);
      break;
    }
  }
}

QMessageBox::StandardButton TfrmMain::AskSave(TDSKImage* Image, bool AllowCancel) {
  if (!Image->IsChanged()) return QMessageBox::NoButton;
  const QMessageBox::StandardButtons Buttons =
      AllowCancel ? QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel : QMessageBox::Yes | QMessageBox::No;
  return Prompts().Question(this, QMessageBox::Warning, QApplication::applicationName(),
                            "Save unsaved image \"" + PathText(Image->FileName()) + "\" ?", Buttons);
}

bool TfrmMain::SaveBeforeClose(TDSKImage* Image) {
  return Image->Corrupt() ? SaveImageAs(Image, false) : SaveImage(Image);
}

bool TfrmMain::CloseImage(TDSKImage* Image) {
  if (!Image) return false;
  const QMessageBox::StandardButton Answer = AskSave(Image, true);
  if (Answer == QMessageBox::Cancel) return false;
  if (Answer == QMessageBox::Yes && !SaveBeforeClose(Image)) return false;

  QTreeWidgetItem* Previous = nullptr;
  for (int I = 0; I < tvwMain->topLevelItemCount(); ++I) {
    QTreeWidgetItem* Node = tvwMain->topLevelItem(I);
    if (NodeImage(Node) == Image) break;
    Previous = Node;
  }
  DestroyImage(Image);
  RefreshList();
  if (!SelectedNode() && Previous)
    tvwMain->setCurrentItem(Previous);
  else
    UpdateMenus();
  return true;
}

bool TfrmMain::CloseAll(bool AllowCancel) {
  // Every changed image is asked about (and saved on Yes) before any closes, so a Cancel
  // or a save that did not happen leaves the whole workspace as it was.
  std::vector<TDSKImage*> Images;
  for (int I = 0; I < tvwMain->topLevelItemCount(); ++I)
    if (TDSKImage* Image = NodeImage(tvwMain->topLevelItem(I))) Images.push_back(Image);
  for (TDSKImage* Image : Images) {
    const QMessageBox::StandardButton Answer = AskSave(Image, AllowCancel);
    if (Answer == QMessageBox::Cancel || (Answer == QMessageBox::Yes && !SaveBeforeClose(Image))) {
      UpdateMenus();
      return false;
    }
  }
  for (TDSKImage* Image : Images) DestroyImage(Image);
  while (tvwMain->topLevelItemCount() > 0) delete tvwMain->topLevelItem(0);
  RefreshList();
  UpdateMenus();
  return true;
}

bool TfrmMain::WriteImage(TDSKImage* Image, const std::string& Path, TDSKImageFormat Format, bool Copy, bool Compress) {
  if (!Image->SaveFile(Path, Format, Copy, Compress)) return false;
  if (!Copy) ShowSavedImage(Image);
  return true;
}

void TfrmMain::ShowSavedImage(TDSKImage* Image) {
  const QString Path = PathText(Image->FileName());
  const QString Name = QFileInfo(Path).fileName();
  if (QTreeWidgetItem* Root = FindNode(Image)) {
    Root->setText(0, Name);
    Root->setToolTip(0, Path);
  }
#ifdef QUILVANE_HAVE_SECTOR
  for (TfrmSector* Dialog : findChildren<TfrmSector*>())
    if (ImageOf(Dialog->Sector()) == Image) Dialog->edtImage->setText(Name);
#endif
  // The breadcrumb and the image's rows (creator, format) follow.
  RefreshList();
}

bool TfrmMain::AskSaveExtended(const QString& Target, const std::string& Problem) {
  QString Reason = Latin1(Problem);
  const QString Advice = " Save it as an extended DSK file instead.";
  if (Reason.endsWith(Advice)) Reason.chop(Advice.size());
  return Prompts().Question(this, QMessageBox::Warning, QApplication::applicationName(),
                            Reason + "\n\nSave \"" + Target + "\" as an extended DSK file instead?",
                            QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

bool TfrmMain::SaveImage(TDSKImage* Image) {
  if (!Image) return false;
  if (Image->FileFormat == diNotYetSaved) return SaveImageAs(Image, false);
  const std::string Path = Image->FileName();
  // A damaged image goes straight to the core, which refuses to write over its own file.
  if (Image->FileFormat == diStandardDSK && !Image->Corrupt()) {
    if (const std::string Problem = Image->CheckStandardSectors(); !Problem.empty()) {
      if (!AskSaveExtended(PathText(Path), Problem)) return false;
      return WriteImage(Image, Path, diExtendedDSK, false, FSettings->RemoveEmptyTracks);
    }
  }
  const bool Compress = FSettings->RemoveEmptyTracks && Image->FileFormat == diExtendedDSK;
  return WriteImage(Image, Path, Image->FileFormat, false, Compress);
}

bool TfrmMain::SaveImageAs(TDSKImage* Image, bool Copy) {
  if (!Image) return false;
  if (Image->FileFormat == diStandardDSK) dlgSaveFilterIndex = 1;
  if (Image->FileFormat == diExtendedDSK) dlgSaveFilterIndex = 2;
  int FilterIndex = dlgSaveFilterIndex;
  const QString FileName =
      Prompts().SaveFile(this, Copy ? "Save copy as" : "Save as", PathText(Image->FileName()),
                         "Standard disk image (*.DSK *.dsk);;Extended disk image (*.DSK *.dsk)", FilterIndex);
  if (FileName.isEmpty()) return false;
  dlgSaveFilterIndex = FilterIndex;
  const std::string Path = FileName.toLocal8Bit().toStdString();
  const TDSKImageFormat Format = FilterIndex == 2 ? diExtendedDSK : diStandardDSK;
  if (Image->Corrupt()) {
    // Over the file it came from the core refuses; elsewhere what was read may be kept.
    if (SameFile(Path, Image->FileName())) return WriteImage(Image, Path, Format, Copy, false);
    const QMessageBox::StandardButton Answer = Prompts().Question(
        this, QMessageBox::Warning, QApplication::applicationName(),
        "This image was damaged when it was loaded (see its messages). Save what was read as " + FileName + "?",
        QMessageBox::Yes | QMessageBox::No);
    if (Answer != QMessageBox::Yes) return false;
  }
  if (Format == diExtendedDSK) return WriteImage(Image, Path, diExtendedDSK, Copy, FSettings->RemoveEmptyTracks);
  if (const std::string Problem = Image->CheckStandardSectors(); !Problem.empty()) {
    if (!AskSaveExtended(FileName, Problem)) return false;
    return WriteImage(Image, Path, diExtendedDSK, Copy, FSettings->RemoveEmptyTracks);
  }
  if (!Image->Disk().IsTrackSizeUniform() && FSettings->WarnConversionProblems) {
    const QMessageBox::StandardButton Answer =
        Prompts().Question(this, QMessageBox::Warning, QApplication::applicationName(),
                           QString::fromLatin1(VariableTrackSizesQuestion()), QMessageBox::Yes | QMessageBox::No);
    if (Answer != QMessageBox::Yes) return false;
    // Always a copy: the image keeps its own name, format and changed state.
    return WriteImage(Image, Path, diStandardDSK, true, false);
  }
  return WriteImage(Image, Path, diStandardDSK, Copy, false);
}

void TfrmMain::itmNewClick() {
#ifdef QUILVANE_HAVE_NEW
  auto* Dialog = new TfrmNew(this);
  Dialog->setAttribute(Qt::WA_DeleteOnClose);
  Dialog->show();
#endif
}

void TfrmMain::itmOpenClick() {
  const QStringList Files =
      Prompts().OpenFiles(this, "Open", QString(), "Disk Images (*.DSK *.dsk);;All files (*)", true);
  // One file that cannot be read is reported; the others chosen with it still open.
  for (const QString& File : Files) TQuilvaneApplication::RunGuarded([&] { LoadImage(File); });
}

void TfrmMain::itmSaveClick() {
  if (SelectedNode()) SaveImage(GetCurrentImage());
}

void TfrmMain::itmSaveCopyAsClick() {
  if (SelectedNode()) SaveImageAs(GetCurrentImage(), true);
}

void TfrmMain::itmCloseClick() {
  if (SelectedNode()) CloseImage(GetCurrentImage());
}

void TfrmMain::itmCloseAllClick() { CloseAll(true); }

void TfrmMain::itmExitClick() { close(); }

void TfrmMain::itmOptionsClick() {
#ifdef QUILVANE_HAVE_OPTIONS
  TfrmOptions Dialog(this, *FSettings);
  // The detail list shows the new fonts and sector view settings at once.
  if (Dialog.Show()) RefreshList();
#endif
}

void TfrmMain::itmAboutClick() {
#ifdef QUILVANE_HAVE_ABOUT
  TfrmAbout Dialog(this);
  Dialog.exec();
#endif
}

// A click on the tree's blank space keeps the selected node and its details, as a
// desktop tree does, instead of clearing both.
bool TfrmMain::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched == tvwMain->viewport() &&
      (Event->type() == QEvent::MouseButtonPress || Event->type() == QEvent::MouseButtonDblClick)) {
    const auto* Mouse = static_cast<QMouseEvent*>(Event);
    if (!tvwMain->itemAt(Mouse->position().toPoint())) return true;
  }
  return QMainWindow::eventFilter(Watched, Event);
}

void TfrmMain::closeEvent(QCloseEvent* Event) {
  // Refused until every image is closed: a save that throws on the way then keeps the
  // window, and the changed image, open.
  Event->ignore();
  FSettings->Save();
  if (CloseAll(true)) Event->accept();
}

// ---------------------------------------------------------------------------------------
// Detail views

namespace {

Qt::Alignment AlignOf(TDetailAlign Align) {
  return (Align == daRight ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
}

}  // namespace

void TfrmMain::SetListSimple() {
  lvwMain->setHeaderHidden(true);
  lvwMain->setColumnCount(2);
  lvwMain->setHeaderLabels({"Key", "Value"});
  lvwMain->headerItem()->setTextAlignment(0, Qt::AlignLeft | Qt::AlignVCenter);
  lvwMain->headerItem()->setTextAlignment(1, Qt::AlignLeft | Qt::AlignVCenter);
}

QTreeWidgetItem* TfrmMain::AddListInfo(const QString& Key, const QString& Value) {
  auto* Row = new QTreeWidgetItem(lvwMain, {Key, Value});
  return Row;
}

namespace {

// Copies a table of rows into the list in one step.
void ShowTable(QTreeWidget* List, const TDetailTable& Table) {
  List->setHeaderHidden(!Table.ShowHeaders);
  List->setColumnCount(static_cast<int>(Table.Columns.size()));
  QStringList Captions;
  for (const TDetailColumn& Column : Table.Columns) Captions << Latin1(Column.Caption);
  List->setHeaderLabels(Captions);
  std::vector<Qt::Alignment> Aligns;
  for (size_t C = 0; C < Table.Columns.size(); ++C) {
    Aligns.push_back(AlignOf(Table.Columns[C].Align));
    List->headerItem()->setTextAlignment(static_cast<int>(C), Aligns.back());
  }
  QList<QTreeWidgetItem*> Rows;
  Rows.reserve(static_cast<qsizetype>(Table.Rows.size()));
  for (const TDetailRow& Row : Table.Rows) {
    auto* Item = new QTreeWidgetItem();
    for (size_t C = 0; C < Row.Cells.size() && C < Table.Columns.size(); ++C) {
      Item->setText(static_cast<int>(C), Latin1(Row.Cells[C]));
      Item->setTextAlignment(static_cast<int>(C), Aligns[C]);
    }
    void* Object = Row.Sector ? static_cast<void*>(Row.Sector) : static_cast<void*>(Row.Track);
    if (Object) Item->setData(0, ObjectRole, QVariant::fromValue(Object));
    Rows.push_back(Item);
  }
  List->addTopLevelItems(Rows);
}

}  // namespace

void TfrmMain::RefreshListImage(TDSKImage& Image) { ShowTable(lvwMain, ImageDetailRows(Image)); }

void TfrmMain::RefreshListSpecification(TDSKSpecification& Specification) {
  ShowTable(lvwMain, SpecificationDetailRows(Specification));
}

void TfrmMain::RefreshListMessages(const std::vector<std::string>& Messages) {
  ShowTable(lvwMain, MessageRows(Messages));
}

void TfrmMain::RefreshListTrack(TDSKSide& Side) { ShowTable(lvwMain, TrackListRows(Side)); }

void TfrmMain::RefreshListSector(TDSKTrack& Track) {
  lvwMain->setProperty("SectorPopup", true);
  ShowTable(lvwMain, SectorListRows(Track));
}

void TfrmMain::RefreshListSectorData(TDSKSector& Sector) {
  lvwMain->setFont(FSettings->SectorFont);
  ShowTable(lvwMain, SectorDataRows(Sector, FSettings->BytesPerLine, FSettings->UnknownASCII.toLatin1().toStdString()));
}

void TfrmMain::AddListTrack(TDSKTrack& Track) {
  TDetailTable Table;
  Table.Columns = TrackListColumns();
  Table.ShowHeaders = true;
  Table.Rows.push_back(TrackListRow(Track));
  ShowTable(lvwMain, Table);
}

void TfrmMain::AddListSector(TDSKSector& Sector) {
  TDetailTable Table;
  Table.Columns = SectorListColumns();
  Table.ShowHeaders = true;
  Table.Rows.push_back(SectorListRow(Sector));
  ShowTable(lvwMain, Table);
}

void TfrmMain::AnalyseMap(TDSKSide* Side) {
  lvwMain->hide();
  DiskMap->SetSide(Side);
  DiskMap->show();
  DiskMap->update();
}

void TfrmMain::RefreshList() {
  lvwMain->setProperty("SectorPopup", false);
  lvwMain->setUpdatesEnabled(false);
  lvwMain->clear();
  lvwMain->setColumnCount(0);
  lvwMain->setFont(font());
  lvwMain->setHeaderHidden(false);

  QTreeWidgetItem* Node = SelectedNode();
  if (Node) {
    pnlListLabel->SetCaption(GetTitle(Node).replace("&", "&&"));
    const ItemType Kind = NodeKind(Node);
    const bool ShowList = Kind != itAnalyse;
    lvwMain->setVisible(ShowList);
    DiskMap->setVisible(!ShowList);
    if (NodeObject(Node)) {
      switch (Kind) {
        case itDisk:
        case itDiskCorrupt:
          RefreshListImage(*NodeImage(Node));
          break;
        case itSpecification:
          RefreshListSpecification(*static_cast<TDSKSpecification*>(NodeObject(Node)));
          break;
        case itSide0:
        case itSide1:
        case itTracksAll:
          RefreshListTrack(*NodeSide(Node));
          break;
        case itTrack:
          RefreshListSector(*NodeTrack(Node));
          break;
        case itSector:
          RefreshListSectorData(*NodeSector(Node));
          break;
        case itAnalyse:
          AnalyseMap(NodeSide(Node));
          break;
        case itMessages:
          RefreshListMessages(*static_cast<std::vector<std::string>*>(NodeObject(Node)));
          break;
        default:
          break;
      }
    }
  } else {
    pnlListLabel->SetCaption(QString());
  }
  // A hidden map keeps no side, so it can never outlive the side's image.
  if (DiskMap->isHidden()) DiskMap->SetSide(nullptr);
  for (int C = 0; C < lvwMain->columnCount(); ++C) lvwMain->resizeColumnToContents(C);
  lvwMain->setUpdatesEnabled(true);
}

void TfrmMain::SelectTree(void* Item) {
  if (!Item) return;
  if (QTreeWidgetItem* Node = FindNode(Item)) {
    tvwMain->setCurrentItem(Node);
    tvwMain->scrollToItem(Node);
  }
}

void TfrmMain::lvwMainDblClick() {
  if (!SelectedNode()) return;
  QTreeWidgetItem* Row = nullptr;
  for (int I = 0; I < lvwMain->topLevelItemCount() && !Row; ++I)
    if (lvwMain->topLevelItem(I)->isSelected()) Row = lvwMain->topLevelItem(I);
  if (Row) SelectTree(NodeObject(Row));
}

// ---------------------------------------------------------------------------------------
// Sector commands

namespace {

// Each returns whether it changed the sector, so a command that changes nothing leaves
// the image unchanged.
bool ResetSectorFDC(TDSKSector& Sector) {
  const bool Flagged = Sector.FDCStatus[1] != 0 || Sector.FDCStatus[2] != 0;
  Sector.ResetFDC();
  return Flagged;
}

// Formats as its track does: the track's sector size, every byte the track's filler.
bool FormatSector(TDSKSector& Sector) {
  const TDSKTrack* Track = Sector.ParentTrack();
  if (!Track) return false;
  const uint16_t Size = std::min(Track->SectorSize, MaxSectorSize);
  if (Sector.DataSize() == Size && (Size == 0 || Sector.GetFillByte() == Track->Filler)) return false;
  Sector.SetDataSize(Size);
  Sector.FillSector(Track->Filler);
  return true;
}

bool UnformatSector(TDSKSector& Sector) {
  if (Sector.DataSize() == 0) return false;
  Sector.Unformat();
  return true;
}

}  // namespace

bool TfrmMain::ConfirmChange(const QString& Action, const QString& Upon) {
  return ConfirmChangeOf(Action, "this " + Upon);
}

bool TfrmMain::ConfirmChangeOf(const QString& Action, const QString& Target) {
  if (!FSettings->WarnSectorChange) return true;
  const QString Text = "You are about to " + Action + " " + Target + " \r\rDo you know what you are doing?";
  return Prompts().Question(this, QMessageBox::Warning, QApplication::applicationName(), Text,
                            QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

bool TfrmMain::ConfirmSectors(const QString& Action, const TDSKTrack* Track, size_t Count) {
  if (Track) return ConfirmChange(Action, "track");
  if (Count == 1) return ConfirmChange(Action, "sector");
  return ConfirmChangeOf(Action, QString("these %1 sectors").arg(Count));
}

void TfrmMain::SectorChanged(TDSKSector* Sector) {
  MarkChanged(ImageOf(Sector));
  RefreshList();
}

TDSKSector* TfrmMain::GetSelectedSector(QWidget* Sender) const {
  const std::vector<TDSKSector*> Sectors = GetSelectedSectors(Sender);
  return Sectors.empty() ? nullptr : Sectors.front();
}

std::vector<TDSKSector*> TfrmMain::GetSelectedSectors(QWidget* Sender) const {
  std::vector<TDSKSector*> Sectors;
  if (Sender != lvwMain || !lvwMain->property("SectorPopup").toBool()) return Sectors;
  for (int I = 0; I < lvwMain->topLevelItemCount(); ++I) {
    QTreeWidgetItem* Row = lvwMain->topLevelItem(I);
    if (Row->isSelected() && NodeObject(Row)) Sectors.push_back(static_cast<TDSKSector*>(NodeObject(Row)));
  }
  return Sectors;
}

TDSKTrack* TfrmMain::GetPopupTarget(std::vector<TDSKSector*>& Sectors) const {
  Sectors.clear();
  QTreeWidgetItem* Node = SelectedNode();
  if (!Node) return nullptr;
  if (PopupComponent == lvwMain) {
    Sectors = GetSelectedSectors(lvwMain);
    return nullptr;
  }
  if (TDSKTrack* Track = NodeTrack(Node)) {
    for (auto& Sector : Track->Sector) Sectors.push_back(Sector.get());
    return Track;
  }
  if (TDSKSector* Sector = NodeSector(Node)) Sectors.push_back(Sector);
  return nullptr;
}

void TfrmMain::popSectorPopup() {
  std::vector<TDSKSector*> Sectors;
  GetPopupTarget(Sectors);
  const bool Any = !Sectors.empty();
#ifdef QUILVANE_HAVE_SECTOR
  itmSectorProperties->setEnabled(Any);
#endif
  itmSectorResetFDC->setEnabled(Any);
  itmSectorBlankData->setEnabled(Any);
  itmSectorUnformat->setEnabled(Any);
}

void TfrmMain::itmSectorPropertiesClick() {
#ifdef QUILVANE_HAVE_SECTOR
  std::vector<TDSKSector*> Sectors;
  GetPopupTarget(Sectors);
  // A track's windows would all open centred on one spot, looking like one window; they
  // are laid down a title bar apart around that spot, the whole stack kept on the screen.
  const int Step = style()->pixelMetric(QStyle::PM_TitleBarHeight) + 4;
  const int Count = static_cast<int>(Sectors.size());
  for (int I = 0; I < Count; ++I) {
    auto* Dialog = new TfrmSector(this, Sectors[static_cast<size_t>(I)]);
    Dialog->setAttribute(Qt::WA_DeleteOnClose);
    QRect Frame = Dialog->frameGeometry();
    const int Spread = (Count - 1) * Step;
    const QRect Stack(Frame.topLeft() - QPoint(Spread / 2, Spread / 2), Frame.size() + QSize(Spread, Spread));
    const QPoint Corner = FitInto(Stack, Dialog->screen() ? Dialog->screen()->availableGeometry() : QRect()).topLeft();
    Frame.moveTopLeft(Corner + QPoint(I * Step, I * Step));
    Dialog->move(Frame.topLeft());
    Dialog->show();
  }
#endif
  UpdateMenus();
}

void TfrmMain::itmSectorResetFDCClick() {
  std::vector<TDSKSector*> Sectors;
  const TDSKTrack* Track = GetPopupTarget(Sectors);
  if (!Sectors.empty() && ConfirmSectors("reset FDC flags for", Track, Sectors.size())) {
    bool Changed = false;
    for (TDSKSector* Sector : Sectors) Changed = ResetSectorFDC(*Sector) || Changed;
    if (Changed) MarkChanged(ImageOf(Sectors.front()));
  }
  UpdateMenus();
}

void TfrmMain::itmSectorBlankDataClick() {
  std::vector<TDSKSector*> Sectors;
  const TDSKTrack* Track = GetPopupTarget(Sectors);
  if (Sectors.empty() || !ConfirmSectors("format", Track, Sectors.size())) return;
  bool Changed = false;
  for (TDSKSector* Sector : Sectors) Changed = FormatSector(*Sector) || Changed;
  if (Changed) MarkChanged(ImageOf(Sectors.front()));
  UpdateMenus();
}

void TfrmMain::itmSectorUnformatClick() {
  std::vector<TDSKSector*> Sectors;
  TDSKTrack* Track = GetPopupTarget(Sectors);
  if (Track && !Sectors.empty()) {
    if (ConfirmChange("unformat", "track")) {
      emit trackUnformatting(Track);
      if (QTreeWidgetItem* Node = SelectedNode())
        for (QTreeWidgetItem* Child : Node->takeChildren()) delete Child;
      Track->Unformat();
      MarkChanged(ImageOf(Track));
    }
  } else if (!Sectors.empty() && ConfirmSectors("unformat", nullptr, Sectors.size())) {
    bool Changed = false;
    for (TDSKSector* Sector : Sectors) Changed = UnformatSector(*Sector) || Changed;
    if (Changed) MarkChanged(ImageOf(Sectors.front()));
  }
  UpdateMenus();
}

// ---------------------------------------------------------------------------------------
// Find, clipboard and view

void TfrmMain::itmFindClick() {
  dlgFind->show();
  dlgFind->raise();
  dlgFind->activateWindow();
  dlgFind->edtFind->setFocus();
}

void TfrmMain::itmFindNextClick() { dlgFindFind(); }

void TfrmMain::dlgFindFind() {
  const QString Wanted = dlgFind->FindText();
  const std::string Text = Wanted.toLatin1().toStdString();
  if (Text.empty()) return;
  QTreeWidgetItem* Node = SelectedNode();
  TDSKImage* Image = GetCurrentImage();
  if (!Node || !Image) return;

  // An image, side or track is searched from its own first sector with data on; a
  // sector from the one after it, so Find next moves on.
  TDSKSector* Start = nullptr;
  if (const TDSKSector* Sector = NodeSector(Node))
    Start = Image->GetSearchStart(*Sector);
  else if (const TDSKTrack* Track = NodeTrack(Node))
    Start = Image->GetSearchStart(*Track);
  else if (const TDSKSide* Side = NodeSide(Node))
    Start = Image->GetSearchStart(*Side);
  else
    Start = Image->GetSearchStart();

  const TDSKTextMatch Match = Image->FindTextFrom(Start, Text, dlgFind->MatchCase());
  if (!Match.Sector) {
    staBar->showMessage("\"" + Wanted + "\" not found");
    return;
  }
  staBar->clearMessage();
  SelectTree(Match.Sector);
  if (NodeSector(SelectedNode()) == Match.Sector) SelectMatch(Match.Offset, Text.size());
}

void TfrmMain::SelectMatch(int32_t Offset, size_t Length) {
  const TDSKSector* Sector = NodeSector(SelectedNode());
  const int PerLine = std::max(1, FSettings->BytesPerLine);
  if (!Sector || Offset < 0 || Length == 0) return;
  // The rest of a match that runs on into the next sector is not in this view.
  const int64_t End = std::min<int64_t>(int64_t{Offset} + static_cast<int64_t>(Length), Sector->DataSize());
  const int First = Offset / PerLine;
  const int Last = static_cast<int>((End - 1) / PerLine);
  if (First >= lvwMain->topLevelItemCount()) return;
  lvwMain->clearSelection();
  lvwMain->setCurrentItem(lvwMain->topLevelItem(First), 0, QItemSelectionModel::NoUpdate);
  for (int Row = First; Row <= Last && Row < lvwMain->topLevelItemCount(); ++Row)
    lvwMain->topLevelItem(Row)->setSelected(true);
  lvwMain->scrollToItem(lvwMain->topLevelItem(First));
}

QString GetListViewAsText(QTreeWidget* ForListView) {
  QString Result;
  const int Columns = ForListView->columnCount();
  for (int C = 0; C < Columns; ++C) Result += ForListView->headerItem()->text(C) + "\t";
  Result += "\r\n";
  for (int I = 0; I < ForListView->topLevelItemCount(); ++I) {
    const QTreeWidgetItem* Row = ForListView->topLevelItem(I);
    if (!Row->isSelected()) continue;
    for (int C = 0; C < Columns; ++C) Result += Row->text(C) + "\t";
    Result += "\r\n";
  }
  return Result;
}

void TfrmMain::itmEditCopyClick() { QGuiApplication::clipboard()->setText(GetListViewAsText(lvwMain)); }

void TfrmMain::itmEditSelectAllClick() {
  lvwMain->setUpdatesEnabled(false);
  lvwMain->selectAll();
  lvwMain->setUpdatesEnabled(true);
}

void TfrmMain::itmStatusBarClick() {
  staBar->setVisible(itmStatusBar->isChecked());
  itmStatusBar->setChecked(staBar->isVisibleTo(this));
}

void TfrmMain::itmDarkUnusedSectorsClick() {
  // The action's check mark was toggled on the way in and always mirrors the map.
  DiskMap->SetDarkBlankSectors(itmDarkUnusedSectors->isChecked());
  itmDarkUnusedSectors->setChecked(DiskMap->DarkBlankSectors());
}

void TfrmMain::itmDarkBlankSectorsPopClick() {
  DiskMap->SetDarkBlankSectors(itmDarkBlankSectorsPop->isChecked());
  itmDarkBlankSectorsPop->setChecked(DiskMap->DarkBlankSectors());
}

void TfrmMain::popDiskMapPopup() { itmDarkBlankSectorsPop->setChecked(DiskMap->DarkBlankSectors()); }

void TfrmMain::itmSaveMapAsClick() {
  int FilterIndex = 1;
  const QString FileName = Prompts().SaveFile(this, "Save map as", QString(),
                                              "Bitmap Image (*.BMP *.bmp);;PNG Image (*.PNG *.png)", FilterIndex);
  if (FileName.isEmpty()) return;
  DiskMap->SaveMap(FileName, FSettings->SaveDiskMapWidth, FSettings->SaveDiskMapHeight);
}
