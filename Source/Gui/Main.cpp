// The window: builds its controls and menus, follows the workspace into the tree, and
// shows the selected node in the detail list or the disk map.

#include "Main.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QScreen>
#include <QShortcut>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <tuple>

#include "About.h"
#include "Application.h"
#include "CollectionWindow.h"
#include "DetailView.h"
#include "DskImage.h"
#include "GuiUtils.h"
#include "ImageBatch.h"
#include "New.h"
#include "Options.h"
#include "Prompts.h"
#include "RecentFiles.h"
#include "UndoCommands.h"
#include "WindowState.h"

using namespace quilvane;

namespace {

// One menu item: its caption, status hint, shortcut and handler. A null caption is a
// separator; a null handler leaves the item for later wiring.
struct TMenuItem {
  QAction* TfrmMain::*Action;
  const char* Caption;
  const char* Hint;
  const char* Keys;
  void (TfrmMain::*Handler)();
};

// More images than this opened at once stay collapsed: a tree of every image's sides
// and tracks would be thousands of rows.
constexpr size_t FewImages = 4;
// The tree's width fitted to its names: never narrower than this, never wider than a
// third of the window or this.
constexpr int MinTreeWidth = 160;
constexpr int MaxTreeWidth = 420;

// A pane's column: caption bar on top, no margins.
QVBoxLayout* PaneLayout(QWidget* Pane) {
  auto* layout = new QVBoxLayout(Pane);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  return layout;
}

}  // namespace

TfrmMain::TfrmMain(const QStringList& Arguments, QWidget* Parent) : QMainWindow(Parent) {
  FWorkspace = std::make_unique<TWorkspace>(FSettings, this);
  connect(FWorkspace.get(), &TWorkspace::imageAdded, this, &TfrmMain::ImageAdded);
  connect(FWorkspace.get(), &TWorkspace::imageClosing, this, &TfrmMain::ImageClosing);
  connect(FWorkspace.get(), &TWorkspace::imageChanged, this, &TfrmMain::ImageChanged);
  connect(FWorkspace.get(), &TWorkspace::trackUnformatting, this, &TfrmMain::TrackUnformatting);
  connect(FWorkspace.get(), &TWorkspace::trackFormatted, this,
          [this](TDSKTrack* T) { AddTrackSectors(tvwMain, T, imlSmall); });
  // Until the window is up, load problems wait for one box.
  FWorkspace->SetHoldReports(true);
  imlSmall = MakeNodeIcons();
  CreateControls();
  CreateMenus();
  FFiles = new TFilesView(*FWorkspace, FSettings, tvwMain, lvwMain, DiskMap, menuBar(), mnuHelp);
  CreateToolBar();
  {
    const QScreen* display = QGuiApplication::primaryScreen();
    setGeometry(FirstStartBounds(display ? display->availableGeometry() : QRect(0, 0, 1024, 768)));
  }
  FSettings.SetApplier([this](const TSettings& Values) { ApplySettings(Values); });
  FSettings.Load();
  FTreeWidthChosen = FSettings.HasTreeWidth();
  connect(splVertical, &QSplitter::splitterMoved, this, [this] { FTreeWidthChosen = true; });
  // Before the batches' own follower, so a batch's images are opened before one is selected.
  connect(FWorkspace.get(), &TWorkspace::batchFinished, this, &TfrmMain::BatchFinished);
  RecentFiles = new TRecentFiles(
      FSettings, [this](const QString& File) { FWorkspace->LoadImage(File); }, this);
  RecentFiles->Follow(*FWorkspace);
  mnuFile->insertMenu(itmRead, RecentFiles->Menu());
  FollowChangedImages(*FWorkspace, tvwMain);
  FollowBatches(*FWorkspace, tvwMain, [this] { UpdateMenus(); });
  new TFileDrop(this, [this](const QStringList& Files) { OpenFiles(Files); });
  // Before the workspace is restored: the image it selects then names the title.
  ShowImageState(this, nullptr);
  RestoreWindowState(this, splVertical, pnlLeft->width(), FSettings, *FWorkspace);
  itmAbout->setText("About " + QApplication::applicationName());
  itmDarkUnusedSectors->setChecked(DiskMap->DarkBlankSectors());
  OpenCommandLine(Arguments);
  UpdateEmptyHint();
  UpdateEditActions();
  FWorkspace->SetHoldReports(false);
}

TfrmMain::~TfrmMain() {
  // The window stops following the workspace; the workspace then tells the windows
  // that point into the model before it destroys it.
  FWorkspace->disconnect(this);
  DiskMap->SetSide(nullptr);
  tvwMain->clear();
  lvwMain->clear();
  FWorkspace.reset();
}

void TfrmMain::ApplySettings(const TSettings& Values) {
  setFont(Values.WindowFont);
  DiskMap->SetDarkBlankSectors(Values.DarkBlankSectors);
  DiskMap->SetGridColor(QColorFromTColor(Values.DiskMapGridColor));
  DiskMap->SetColor(QColorFromTColor(Values.DiskMapBackgroundColor));
  DiskMap->SetTrackMark(Values.DiskMapTrackMark);
  DiskMap->SetSizedCells(Values.DiskMapSizedCells);
  DiskMap->SetNumberStyle(Values.NumberStyle());
  itmHexNumbers->setChecked(Values.HexNumbers);
}

void TfrmMain::SaveSettings() {
  FSettings.Save({QRect(pos(), size()), pnlLeft->width(), font(), FWorkspace->FilesToReopen()});
}

void TfrmMain::CreateControls() {
  splVertical = new QSplitter(Qt::Horizontal, this);
  splVertical->setHandleWidth(4);
  splVertical->setChildrenCollapsible(false);

  pnlLeft = new QWidget(splVertical);
  QVBoxLayout* leftLayout = PaneLayout(pnlLeft);
  pnlTreeLabel = new TPanel("Workspace", pnlLeft);
  tvwMain = MakeWorkspaceTree(pnlLeft);
  tvwMain->viewport()->installEventFilter(this);
  leftLayout->addWidget(pnlTreeLabel);
  leftLayout->addWidget(tvwMain);

  pnlRight = new QWidget(splVertical);
  QVBoxLayout* rightLayout = PaneLayout(pnlRight);
  pnlListLabel = new TPanel(QString(), pnlRight);
  lvwMain = MakeDetailList(pnlRight);
  DiskMap = new TQornDiskMap(pnlRight);
  DiskMap->setContextMenuPolicy(Qt::CustomContextMenu);
  DiskMap->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  DiskMap->hide();
  rightLayout->addWidget(pnlListLabel);
  rightLayout->addWidget(lvwMain, 1);
  rightLayout->addWidget(DiskMap, 1);
  rightLayout->addWidget(HexView = new THexView(*FWorkspace, pnlRight), 1);

  splVertical->addWidget(pnlLeft);
  splVertical->addWidget(pnlRight);
  splVertical->setStretchFactor(0, 0);
  splVertical->setStretchFactor(1, 1);
  splVertical->setSizes({MinTreeWidth, 400});
  setCentralWidget(splVertical);

  // Drops reach the window through the label.
  lblEmpty = new QLabel(
      "<p><b>No disk image is open.</b></p>"
      "<p>To begin:</p>"
      "<p><b>File &gt; Open...</b> (Ctrl+O) an image,<br>"
      "<b>File &gt; Open folder...</b> (Ctrl+Shift+O) a collection's table of images,<br>"
      "<b>File &gt; New...</b> (Ctrl+N) a blank disk,<br>"
      "or drop image files or a folder here.</p>",
      lvwMain->viewport());
  lblEmpty->setObjectName("lblEmpty");
  lblEmpty->setAlignment(Qt::AlignCenter);
  lblEmpty->setWordWrap(true);
  lblEmpty->setTextFormat(Qt::RichText);
  lblEmpty->setAttribute(Qt::WA_TransparentForMouseEvents);
  lblEmpty->setEnabled(false);
  auto* emptyLayout = new QVBoxLayout(lvwMain->viewport());
  emptyLayout->addWidget(lblEmpty);

  staBar = new QStatusBar(this);
  setStatusBar(staBar);

  dlgFind = new TFindDialog(this);

  // Selection, not the current item: a click makes the item current before it is selected.
  connect(tvwMain, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateMenus(); });
  connect(lvwMain, &QTreeWidget::itemDoubleClicked, this, [this] { lvwMainDblClick(); });
  // Enter on a row goes where a double-click goes, so the keyboard reaches a sector too.
  for (const int key : {Qt::Key_Return, Qt::Key_Enter})
    new QShortcut(
        QKeySequence(key), lvwMain, [this] { lvwMainDblClick(); }, Qt::WidgetShortcut);
  connect(dlgFind, &TFindDialog::find, this, &TfrmMain::dlgFindFind);
  connect(tvwMain, &QWidget::customContextMenuRequested, this, [this](const QPoint& At) {
    if (!NodeTrack(SelectedNode()) && !NodeSector(SelectedNode())) return;
    PopupComponent = tvwMain;
    popSector->exec(tvwMain->viewport()->mapToGlobal(At));
  });
  connect(lvwMain, &QWidget::customContextMenuRequested, this, [this](const QPoint& At) {
    if (!IsSectorList(lvwMain)) return;
    PopupComponent = lvwMain;
    popSector->exec(lvwMain->viewport()->mapToGlobal(At));
  });
  // A cell's click goes to its sector in the tree; a double-click opens its properties.
  connect(DiskMap, &TQornDiskMap::sectorClicked, this, [this](TDSKSector* Sector) { SelectTree(Sector); });
  connect(DiskMap, &TQornDiskMap::sectorActivated, this, [this](TDSKSector* Sector) {
    TQuilvaneApplication::RunGuarded([&] { ShowSectorProperties(*FWorkspace, {{Sector}}); });
  });
  connect(DiskMap, &QWidget::customContextMenuRequested, this, [this](const QPoint& At) {
    popDiskMapPopup();
    popDiskMap->exec(DiskMap->mapToGlobal(At));
  });
}

void TfrmMain::CreateMenus() {
  using M = TfrmMain;
  const auto fill = [this](QMenu* Menu, std::initializer_list<TMenuItem> Items) {
    for (const TMenuItem& item : Items) {
      if (!item.Caption) {
        Menu->addSeparator();
        continue;
      }
      QAction* action = Menu->addAction(item.Caption);
      action->setStatusTip(item.Hint);
      action->setToolTip(item.Hint);
      if (*item.Keys) action->setShortcut(QKeySequence(item.Keys));
      // Errors are shown where the command runs, not after unwinding through the menu.
      if (const auto handler = item.Handler)
        connect(action, &QAction::triggered, this,
                [this, handler] { TQuilvaneApplication::RunGuarded([&] { (this->*handler)(); }); });
      this->*item.Action = action;
    }
    return Menu;
  };
  const auto top = [this](const char* Caption, const char* Hint) {
    QMenu* menu = menuBar()->addMenu(Caption);
    menu->menuAction()->setStatusTip(Hint);
    return menu;
  };
  const TMenuItem separator{nullptr, nullptr, "", "", nullptr};

  mnuFile = fill(
      top("&File", "File and application operations"),
      {{&M::itmNew, "&New...", "Create a new disk image", "Ctrl+N", &M::itmNewClick},
       {&M::itmOpen, "&Open...", "Open a disk image from a file", "Ctrl+O", &M::itmOpenClick},
       {&M::itmOpenFolder, "Open &folder...", "Catalogue every disk image in a folder and the folders inside it",
        "Ctrl+Shift+O", &M::itmOpenFolderClick},
       {&M::itmRead, "&Read from disk...", "Read image from disk using SamDisk", "", nullptr},
       separator,
       {&M::itmSave, "&Save", "Save changes to current disk image", "Ctrl+S", &M::itmSaveClick},
       {&M::itmSaveAs, "Save &as...", "Save current disk image under a new name and go on with it there",
        "Ctrl+Shift+S", &M::itmSaveAsClick},
       {&M::itmSaveCopyAs, "Save cop&y as...",
        "Save a copy of the current disk image to a file, keeping the image where it is", "", &M::itmSaveCopyAsClick},
       {&M::itmWrite, "&Write to disk...", "Write current image to disk using SamDisk", "", nullptr},
       separator,
       {&M::itmClose, "&Close", "Close the currently selected disk image", "Ctrl+W", &M::itmCloseClick},
       {&M::itmCloseAll, "C&lose all", "Close all disk images", "", &M::itmCloseAllClick},
       separator,
       {&M::itmExit, "E&xit", "Exit Quilvane", "Alt+F4", &M::itmExitClick}});
  mnuEdit =
      fill(top("&Edit", "Clipboard operations"),
           {{&M::itmEditCopy, "&Copy", "Copy selected item to the clipboard", "Ctrl+C", &M::itmEditCopyClick},
            {&M::itmEditSelectAll, "Se&lect all", "Select all items", "Ctrl+A", &M::itmEditSelectAllClick},
            separator,
            {&M::itmFind, "Find...", "Find text within the current disk image", "Ctrl+F", &M::itmFindClick},
            {&M::itmFindNext, "Find next", "Find the next instance in the disk image", "F3", &M::itmFindNextClick}});
  mnuView = fill(top("&View", "Change view options"),
                 {{&M::itmStatusBar, "Status bar", "Toggle the status bar visibility", "", &M::itmStatusBarClick},
                  separator,
                  {&M::itmDarkUnusedSectors, "&Dark unused sectors", "Toggle whether unused sectors are shown darker",
                   "", &M::itmDarkUnusedSectorsClick},
                  {&M::itmHexNumbers, "&Hexadecimal numbers",
                   "Show sector IDs, offsets, FDC status and fill bytes in hexadecimal", "", &M::itmHexNumbersClick},
                  separator,
                  {&M::itmOptions, "Options...", "Preferences and options", "", &M::itmOptionsClick}});
  mnuHelp = fill(top("&Help", "Assistance"),
                 {{&M::itmAbout, "About", "Show the credits for Quilvane", "", &M::itmAboutClick}});
  popSector = fill(new QMenu(this), {{&M::itmSectorProperties, "Properties", "", "", &M::itmSectorPropertiesClick},
                                     separator,
                                     {&M::itmSectorResetFDC, "Reset FDC flags", "", "", &M::itmSectorResetFDCClick},
                                     {&M::itmSectorBlankData, "Format", "", "", &M::itmSectorBlankDataClick},
                                     {&M::itmSectorUnformat, "Unformat", "", "", &M::itmSectorUnformatClick}});
  popDiskMap = fill(new QMenu(this),
                    {{&M::itmSaveMapAs, "Save &as...", "", "", &M::itmSaveMapAsClick},
                     {&M::itmDarkBlankSectorsPop, "&Dark blank sectors", "", "", &M::itmDarkBlankSectorsPopClick}});

  std::tie(itmUndo, itmRedo) = AddUndoActions(mnuEdit, FWorkspace->UndoGroup());
  itmGoToOffset = HexView->AddGoToAction(mnuEdit);
  // SamDisk is not wired up: its items stay hidden.
  itmRead->setVisible(false);
  itmWrite->setVisible(false);
  for (QAction* action : {itmSave, itmSaveAs, itmSaveCopyAs, itmClose}) action->setEnabled(false);
  for (QAction* action : {itmStatusBar, itmDarkUnusedSectors, itmHexNumbers, itmDarkBlankSectorsPop})
    action->setCheckable(true);
  itmStatusBar->setChecked(true);
  // Opened on list rows the commands act on those rows; with none there is nothing to do.
  connect(popSector, &QMenu::aboutToShow, this, &TfrmMain::popSectorPopup);
  // Both check marks follow the map, whichever way its state was changed.
  connect(DiskMap, &TQornDiskMap::darkBlankSectorsChanged, this, [this](bool Dark) {
    itmDarkUnusedSectors->setChecked(Dark);
    itmDarkBlankSectorsPop->setChecked(Dark);
  });
}

void TfrmMain::CreateToolBar() {
  tbrMain = addToolBar("Main");
  tbrMain->setObjectName("tbrMain");
  tbrMain->setMovable(false);
  tbrMain->setToolButtonStyle(Qt::ToolButtonFollowStyle);
  // The theme's icon where it has one, else the style's; Hexadecimal numbers has neither
  // and shows its name.
  const auto icon = [this](QAction* Action, const char* Theme, QStyle::StandardPixmap Fallback) {
    Action->setIcon(QIcon::fromTheme(QString::fromLatin1(Theme), style()->standardIcon(Fallback)));
  };
  icon(itmNew, "document-new", QStyle::SP_FileIcon);
  icon(itmOpen, "document-open", QStyle::SP_DialogOpenButton);
  icon(itmSave, "document-save", QStyle::SP_DialogSaveButton);
  icon(itmFind, "edit-find", QStyle::SP_FileDialogContentsView);
  icon(itmUndo, "edit-undo", QStyle::SP_ArrowBack);
  icon(itmRedo, "edit-redo", QStyle::SP_ArrowForward);
  if (QIcon::hasThemeIcon("document-open-folder")) itmOpenFolder->setIcon(QIcon::fromTheme("document-open-folder"));
  if (QIcon::hasThemeIcon("document-save-as")) itmSaveAs->setIcon(QIcon::fromTheme("document-save-as"));
  if (QIcon::hasThemeIcon("edit-copy")) itmEditCopy->setIcon(QIcon::fromTheme("edit-copy"));
  if (QIcon::hasThemeIcon("edit-select-all")) itmEditSelectAll->setIcon(QIcon::fromTheme("edit-select-all"));
  if (QIcon::hasThemeIcon("window-close")) itmClose->setIcon(QIcon::fromTheme("window-close"));
  if (QIcon::hasThemeIcon("application-exit")) itmExit->setIcon(QIcon::fromTheme("application-exit"));
  itmHexNumbers->setIconText("Hex");
  tbrMain->addActions({itmNew, itmOpen, itmSave});
  tbrMain->addSeparator();
  tbrMain->addActions({itmUndo, itmRedo});
  tbrMain->addSeparator();
  tbrMain->addAction(itmFind);
  tbrMain->addAction(itmHexNumbers);
}

void TfrmMain::UpdateEditActions() {
  const bool hex = !HexView->isHidden();
  const bool rows = !lvwMain->isHidden() && lvwMain->topLevelItemCount() > 0;
  itmEditCopy->setEnabled(hex || rows);
  itmEditSelectAll->setEnabled(hex || rows);
  itmGoToOffset->setEnabled(hex);
  const bool image = GetCurrentImage() != nullptr;
  itmFind->setEnabled(image);
  itmFindNext->setEnabled(image);
}

void TfrmMain::UpdateEmptyHint() { lblEmpty->setVisible(tvwMain->topLevelItemCount() == 0); }

void TfrmMain::BatchFinished() {
  if (!FBatchAdded.empty() && FBatchAdded.size() <= FewImages)
    for (const TDSKImage* image : FBatchAdded)
      if (QTreeWidgetItem* root = FindImageNode(tvwMain, image)) ExpandImageBranch(root);
  FBatchAdded.clear();
  FitTree();
  UpdateEmptyHint();
}

void TfrmMain::FitTree() {
  if (FTreeWidthChosen || tvwMain->topLevelItemCount() == 0) return;
  // The window's width, not the splitter's sizes: before the window is shown they are
  // not laid out yet.
  const int total = std::max(width(), 2 * MinTreeWidth);
  const int wanted = FittedTreeWidth(tvwMain, MinTreeWidth, std::min(MaxTreeWidth, total / 3));
  // Only wider: the names of images closed since then leave their room.
  if (wanted <= FFittedTreeWidth) return;
  FFittedTreeWidth = wanted;
  splVertical->setSizes({wanted, std::max(1, total - wanted)});
}

void TfrmMain::OpenCommandLine(const QStringList& Arguments) { OpenImageFiles(*FWorkspace, ImageFiles(Arguments)); }

void TfrmMain::showEvent(QShowEvent* Event) {
  QMainWindow::showEvent(Event);
  if (FShownOnce) return;
  FShownOnce = true;
  // Once the window is up, so a start from a file manager shows what did not open.
  QTimer::singleShot(0, this, [this] { FWorkspace->ShowHeldReports(); });
}

void TfrmMain::changeEvent(QEvent* Event) {
  QMainWindow::changeEvent(Event);
  if (Event->type() != QEvent::ActivationChange || !isActiveWindow()) return;
  // Back from another program, which may have changed an open image's file; after the
  // event, so the question's box does not open inside the activation.
  QTimer::singleShot(0, this, [this] { TQuilvaneApplication::RunGuarded([&] { FWorkspace->CheckFilesOnDisk(); }); });
}

void TfrmMain::ImageAdded(TDSKImage* Image) {
  const bool batch = FWorkspace->InBatch();
  QTreeWidgetItem* root = AddImageBranch(tvwMain, *Image, imlSmall, !batch);
  if (batch) return FBatchAdded.push_back(Image);
  tvwMain->setCurrentItem(root);
  FitTree();
  UpdateEmptyHint();
}

void TfrmMain::ImageClosing(TDSKImage* Image) {
  std::erase(FBatchAdded, Image);
  // After the branch has gone.
  QTimer::singleShot(0, this, [this] { UpdateEmptyHint(); });
  // The map must never keep a side of a closed image.
  if (ImageOf(DiskMap->Side()) == Image) {
    DiskMap->SetSide(nullptr);
    DiskMap->hide();
    lvwMain->show();
  }
  if (!FindImageNode(tvwMain, Image)) return;
  // In a batch the lists change only when they show this image.
  if (FWorkspace->InBatch() && ImageOf(SelectedNode()) != Image) return void(RemoveImageBranch(tvwMain, Image));
  lvwMain->clear();
  QTreeWidgetItem* previous = RemoveImageBranch(tvwMain, Image);
  RefreshList();
  if (!SelectedNode() && previous)
    tvwMain->setCurrentItem(previous);
  else
    UpdateMenus();
}

void TfrmMain::ImageChanged(TDSKImage* Image) {
  // A save may have renamed it; the breadcrumb and the image's rows follow too.
  RenameImageBranch(tvwMain, Image);
  RefreshList();
}

void TfrmMain::TrackUnformatting(TDSKTrack* Track) { DropTrackSectors(tvwMain, Track); }

QTreeWidgetItem* TfrmMain::SelectedNode() const {
  QTreeWidgetItem* node = tvwMain->currentItem();
  return node && node->isSelected() ? node : nullptr;
}

void TfrmMain::SelectTree(const TNodeRef& Ref) {
  if (std::holds_alternative<std::monostate>(Ref)) return;
  if (QTreeWidgetItem* node = MakeNodePath(tvwMain, Ref)) {
    tvwMain->setCurrentItem(node);
    tvwMain->scrollToItem(node);
  }
}

void TfrmMain::UpdateMenus() {
  if (FWorkspace->InBatch()) return;  // rows removed in a batch move the selection; its end updates once
  const bool allowImageFile = HasObject(SelectedNode());
  FWorkspace->SetActiveImage(GetCurrentImage());
  for (QAction* action : {itmClose, itmSave, itmSaveAs, itmSaveCopyAs}) action->setEnabled(allowImageFile);
  if (lvwMain->selectedItems().isEmpty() && !DiskMap->isHidden()) {
    DiskMap->hide();
    lvwMain->show();
  }
  RefreshList();
}

void TfrmMain::RefreshList() {
  lvwMain->setProperty("SectorPopup", false);
  lvwMain->setUpdatesEnabled(false);
  lvwMain->clear();
  lvwMain->setColumnCount(0);
  lvwMain->setFont(font());
  lvwMain->setHeaderHidden(false);
  const QTreeWidgetItem* node = SelectedNode();
  ShowImageState(this, ImageOf(node));
  pnlListLabel->SetCaption(node ? GetTitle(node, node).replace("&", "&&") : QString());
  if (node) {
    const bool showList = NodeKind(node) != itAnalyse;
    lvwMain->setVisible(showList);
    DiskMap->setVisible(!showList);
    if (!showList && HasObject(node)) {
      DiskMap->SetSide(NodeSide(node));
      DiskMap->update();
    } else if (!FFiles->Show(node)) {
      ShowNodeDetails(lvwMain, node, FSettings);
    }
  }
  ShowSectorBytes(HexView, lvwMain, NodeSector(node), FSettings);
  ShowTrackDetails(lvwMain, node);
  // A hidden map keeps no side, so it can never outlive the side's image.
  if (DiskMap->isHidden()) DiskMap->SetSide(nullptr);
  for (int c = 0; c < lvwMain->columnCount(); ++c) lvwMain->resizeColumnToContents(c);
  lvwMain->setUpdatesEnabled(true);
  UpdateEditActions();
}

void TfrmMain::lvwMainDblClick() {
  if (!SelectedNode() || FFiles->OpenSelected()) return;
  for (int i = 0; i < lvwMain->topLevelItemCount(); ++i)
    if (lvwMain->topLevelItem(i)->isSelected()) return SelectTree(NodeRef(lvwMain->topLevelItem(i)));
}

TSectorTargets TfrmMain::GetPopupTarget() const {
  return PopupTargets(SelectedNode(), lvwMain, PopupComponent == lvwMain);
}

void TfrmMain::popSectorPopup() {
  const bool any = !GetPopupTarget().Sectors.empty();
  for (QAction* action : {itmSectorProperties, itmSectorResetFDC, itmSectorBlankData, itmSectorUnformat})
    action->setEnabled(any);
}

void TfrmMain::RunSectorCommand(void (*Command)(TWorkspace&, const TSectorTargets&)) {
  Command(*FWorkspace, GetPopupTarget());
  UpdateMenus();
}

void TfrmMain::itmSectorPropertiesClick() { RunSectorCommand(ShowSectorProperties); }
void TfrmMain::itmSectorResetFDCClick() { RunSectorCommand(ResetSectorFDCFlags); }
void TfrmMain::itmSectorBlankDataClick() { RunSectorCommand(FormatSectors); }
void TfrmMain::itmSectorUnformatClick() { RunSectorCommand(UnformatSectors); }

void TfrmMain::itmNewClick() {
  auto* dialog = new TfrmNew(*FWorkspace);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->show();
}

void TfrmMain::itmOpenClick() { OpenFiles(Prompts().OpenFiles(this, "Open", QString(), OpenImageFilter, true)); }

void TfrmMain::OpenFiles(const QStringList& Files) { OpenImageFiles(*FWorkspace, Files); }

void TfrmMain::itmSaveClick() {
  if (SelectedNode()) FWorkspace->SaveImage(GetCurrentImage());
}

void TfrmMain::itmSaveAsClick() {
  if (SelectedNode()) FWorkspace->SaveImageAs(GetCurrentImage(), false);
}

void TfrmMain::itmOpenFolderClick() {
  const QString folder = Prompts().ChooseDirectory(this, "Open folder", QString());
  if (folder.isEmpty()) return;
  // The collection view: every image below it, its own Open puts the chosen ones here.
  auto* collection = new TfrmCollection(*FWorkspace, folder, this);
  collection->show();
}

void TfrmMain::itmSaveCopyAsClick() {
  if (SelectedNode()) FWorkspace->SaveImageAs(GetCurrentImage(), true);
}

void TfrmMain::itmCloseClick() {
  if (SelectedNode()) FWorkspace->CloseImage(GetCurrentImage());
}

void TfrmMain::itmCloseAllClick() {
  FWorkspace->CloseAll(true);
  UpdateMenus();
}

void TfrmMain::itmExitClick() { close(); }

void TfrmMain::itmOptionsClick() {
  TfrmOptions dialog(this, FSettings);
  // The detail list shows the new fonts and sector view settings at once.
  if (dialog.Show()) RefreshList();
}

void TfrmMain::itmAboutClick() { TfrmAbout(this).exec(); }
void TfrmMain::itmFindClick() { dlgFind->Open(); }
void TfrmMain::itmFindNextClick() { dlgFindFind(); }

void TfrmMain::dlgFindFind() {
  const QString wanted = dlgFind->FindText();
  const std::string text = wanted.toLatin1().toStdString();
  if (text.empty() || !GetCurrentImage()) return;
  const TDSKTextMatch match = FindTextFromNode(SelectedNode(), text, dlgFind->MatchCase());
  if (!match.Sector) {
    staBar->showMessage("\"" + wanted + "\" not found");
    return;
  }
  staBar->clearMessage();
  SelectTree(match.Sector);
  if (NodeSector(SelectedNode()) == match.Sector) HexView->Select(match.Offset, static_cast<int32_t>(text.size()));
}

void TfrmMain::itmEditCopyClick() {
  if (!HexView->isHidden()) return HexView->Copy();
  QGuiApplication::clipboard()->setText(GetListViewAsText(lvwMain));
}

void TfrmMain::itmEditSelectAllClick() { HexView->isHidden() ? SelectAllRows(lvwMain) : HexView->SelectAll(); }

void TfrmMain::itmStatusBarClick() {
  staBar->setVisible(itmStatusBar->isChecked());
  itmStatusBar->setChecked(staBar->isVisibleTo(this));
}

// The action's check mark was toggled on the way in and always mirrors the map.
void TfrmMain::ToggleDark(QAction* Item) {
  DiskMap->SetDarkBlankSectors(Item->isChecked());
  Item->setChecked(DiskMap->DarkBlankSectors());
}

void TfrmMain::itmDarkUnusedSectorsClick() { ToggleDark(itmDarkUnusedSectors); }

void TfrmMain::itmHexNumbersClick() {
  FSettings.HexNumbers = itmHexNumbers->isChecked();
  FSettings.Apply();
  RefreshList();
}
void TfrmMain::itmDarkBlankSectorsPopClick() { ToggleDark(itmDarkBlankSectorsPop); }

void TfrmMain::popDiskMapPopup() { itmDarkBlankSectorsPop->setChecked(DiskMap->DarkBlankSectors()); }

void TfrmMain::itmSaveMapAsClick() {
  int filterIndex = 1;
  const QString fileName = Prompts().SaveFile(this, "Save map as", QString(),
                                              "Bitmap Image (*.BMP *.bmp);;PNG Image (*.PNG *.png)", filterIndex);
  if (fileName.isEmpty()) return;
  DiskMap->SaveMap(fileName, FSettings.SaveDiskMapWidth, FSettings.SaveDiskMapHeight);
}

// A click on the tree's blank space keeps the selected node and its details, as a
// desktop tree does, instead of clearing both.
bool TfrmMain::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched == tvwMain->viewport() &&
      (Event->type() == QEvent::MouseButtonPress || Event->type() == QEvent::MouseButtonDblClick)) {
    const auto* mouse = static_cast<QMouseEvent*>(Event);
    if (!tvwMain->itemAt(mouse->position().toPoint())) return true;
  }
  return QMainWindow::eventFilter(Watched, Event);
}

void TfrmMain::closeEvent(QCloseEvent* Event) {
  // Refused until every image is closed: a save that throws on the way then keeps the
  // window, and the changed image, open.
  Event->ignore();
  SaveSettings();
  if (FWorkspace->CloseAll(true)) Event->accept();
  UpdateMenus();
}
