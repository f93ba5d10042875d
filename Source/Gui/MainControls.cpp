// The window's making: its panes and controls, its menus from one table, its toolbar.

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QShortcut>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "Application.h"
#include "DetailView.h"
#include "DiskMap.h"
#include "FilesView.h"
#include "FindDialog.h"
#include "HexView.h"
#include "Main.h"
#include "Panel.h"
#include "RecentFiles.h"
#include "UndoCommands.h"

using namespace quilvane;

namespace {

// One menu item: its caption, status hint, shortcut and handler. A null caption is a
// separator; a null handler leaves the item for later wiring.
struct TMenuItem {
  // Where fill stores the action it makes. As a pointer to member, it lets a table name fields of
  // the window that are not set yet.
  QAction* TfrmMain::*Action;
  const char* Caption;
  const char* Hint;
  // An item without a shortcut gives "" here, not null, because fill reads the first character.
  const char* Keys;
  void (TfrmMain::*Handler)();
};

// A pane's column: caption bar on top, no margins.
QVBoxLayout* PaneLayout(QWidget* Pane) {
  // Constructing the layout with Pane installs it there, so Pane owns it and callers only add
  // widgets.
  auto* layout = new QVBoxLayout(Pane);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  return layout;
}

}  // namespace

// Needs FWorkspace, which the content and hex views take by reference, and must run before
// CreateMenus, which uses HexView and DiskMap. The popup menus do not exist yet at this point; the
// lambdas below read those fields only when an event fires.
void TfrmMain::CreateControls() {
  splVertical = new QSplitter(Qt::Horizontal, this);
  splVertical->setHandleWidth(4);
  // Keeps a drag of the handle from shrinking either pane to nothing.
  splVertical->setChildrenCollapsible(false);

  pnlLeft = new QWidget(splVertical);
  QVBoxLayout* leftLayout = PaneLayout(pnlLeft);
  pnlTreeLabel = new TPanel("Workspace", pnlLeft);
  tvwMain = MakeWorkspaceTree(pnlLeft);
  // Mouse events of a scroll area arrive at its viewport, and eventFilter compares against exactly
  // that widget; a filter on the tree itself would miss clicks on blank space.
  tvwMain->viewport()->installEventFilter(this);
  leftLayout->addWidget(pnlTreeLabel);
  leftLayout->addWidget(tvwMain);

  pnlRight = new QWidget(splVertical);
  QVBoxLayout* rightLayout = PaneLayout(pnlRight);
  pnlListLabel = new TPanel(QString(), pnlRight);
  lvwMain = MakeDetailList(pnlRight);
  DiskMap = new TQornDiskMap(pnlRight);
  // With this policy a right click emits customContextMenuRequested, which is connected below to
  // open popDiskMap.
  DiskMap->setContextMenuPolicy(Qt::CustomContextMenu);
  DiskMap->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  // The map and the list share this place in the pane. RefreshList shows one and hides the other,
  // and a hidden widget takes no room in the layout.
  DiskMap->hide();
  rightLayout->addWidget(pnlListLabel);
  // The last argument is the stretch. With the list at 1 and the content view at 3, a height of
  // 400 divides into about 100 and 300 while both show, unless a minimum size gets in the way;
  // alone, the list takes it all.
  rightLayout->addWidget(lvwMain, 1);
  ContentView = new TFileContentView(*FWorkspace, FSettings, pnlRight);
  ContentView->hide();
  rightLayout->addWidget(ContentView, 3);
  rightLayout->addWidget(DiskMap, 1);
  rightLayout->addWidget(HexView = new THexView(*FWorkspace, pnlRight), 1);

  // A widget created with the splitter as parent is already in it; adding the panes again in this
  // order settles that the tree is index 0 and the details index 1, which the stretch factors and
  // sizes below rely on.
  splVertical->addWidget(pnlLeft);
  splVertical->addWidget(pnlRight);
  // Factor 0 against 1: when the window grows, the detail pane takes the extra width and the tree
  // keeps its own.
  splVertical->setStretchFactor(0, 0);
  splVertical->setStretchFactor(1, 1);
  // Only starting widths; FitTree replaces them once images are open, unless a width was
  // remembered or dragged.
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
  // The label covers the list's viewport, so without this it would take the clicks meant for the
  // list.
  lblEmpty->setAttribute(Qt::WA_TransparentForMouseEvents);
  // A disabled label is drawn in the palette's muted text colour.
  lblEmpty->setEnabled(false);
  // The layout makes the label fill the viewport and follow its size, which keeps the hint centred
  // as the pane is resized.
  auto* emptyLayout = new QVBoxLayout(lvwMain->viewport());
  emptyLayout->addWidget(lblEmpty);

  staBar = new QStatusBar(this);
  setStatusBar(staBar);
  // Why the hex view took no key (the sector's end, no hex digit) shows for a while.
  connect(HexView, &THexView::notice, this, [this](const QString& Text) { staBar->showMessage(Text, 5000); });
  // What a command did (the files an extraction wrote) stays up longer.
  connect(FWorkspace.get(), &TWorkspace::status, this,
          [this](const QString& Text) { staBar->showMessage(Text, 15000); });

  // Find next searches with this dialog's text and case setting without opening it, so one dialog
  // is kept for the window's lifetime.
  dlgFind = new TFindDialog(this);

  // Selection, not the current item: a click makes the item current before it is selected.
  connect(tvwMain, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateMenus(); });
  connect(lvwMain, &QTreeWidget::itemDoubleClicked, this, [this] { lvwMainDblClick(); });
  // Enter on a row goes where a double-click goes, so the keyboard reaches a sector too.
  for (const int key : {Qt::Key_Return, Qt::Key_Enter})
    new QShortcut(
        QKeySequence(key), lvwMain, [this] { lvwMainDblClick(); }, Qt::WidgetShortcut);
  connect(dlgFind, &TFindDialog::find, this, &TfrmMain::dlgFindFind);
  // PopupComponent has to be set before exec: opening the menu emits aboutToShow, and
  // popSectorPopup then asks GetPopupTarget, which reads it to choose between list rows and the
  // tree node. The position arrives in viewport coordinates, so it is mapped from the viewport.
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
  // The target is built from the activated cell itself, so this does not depend on PopupComponent
  // or on the selection, as the popup's commands do.
  connect(DiskMap, &TQornDiskMap::sectorActivated, this, [this](TDSKSector* Sector) {
    TQuilvaneApplication::RunGuarded([&] { ShowSectorProperties(*FWorkspace, {{Sector}}); });
  });
  connect(DiskMap, &QWidget::customContextMenuRequested, this, [this](const QPoint& At) {
    popDiskMapPopup();
    popDiskMap->exec(DiskMap->mapToGlobal(At));
  });
}

// Runs after CreateControls and before CreateToolBar, which puts these same actions on the
// toolbar. Each table both builds a menu and fills the window's action fields, so a field may be
// used only after its table has run.
void TfrmMain::CreateMenus() {
  using M = TfrmMain;
  // Adds the items in table order and returns Menu, so a menu can be created, filled and assigned
  // in one expression. The same code serves the menu bar and the popups.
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
      // For the entry that starts with &M::itmNew this is itmNew = action. Menu owns the action;
      // the field only points to it.
      this->*item.Action = action;
    }
    return Menu;
  };
  // The hint goes on the menu's own action, since that is what the menu bar highlights and reports
  // to the status bar.
  const auto top = [this](const char* Caption, const char* Hint) {
    QMenu* menu = menuBar()->addMenu(Caption);
    menu->menuAction()->setStatusTip(Hint);
    return menu;
  };
  // Its null Caption makes fill continue before it touches Action or Keys, so the null Action is
  // never written through.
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
  // Undo, redo and Go to offset are missing from this table because their actions are made
  // elsewhere; they join this menu further down.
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
  // These handlers go through RunSectorCommand, which takes its targets from GetPopupTarget: the
  // selected rows when opened on the list, otherwise the tree's node.
  popSector = fill(new QMenu(this), {{&M::itmSectorProperties, "Properties", "", "", &M::itmSectorPropertiesClick},
                                     separator,
                                     {&M::itmSectorResetFDC, "Reset FDC flags", "", "", &M::itmSectorResetFDCClick},
                                     {&M::itmSectorBlankData, "Format", "", "", &M::itmSectorBlankDataClick},
                                     {&M::itmSectorUnformat, "Unformat", "", "", &M::itmSectorUnformatClick}});
  popDiskMap = fill(new QMenu(this),
                    {{&M::itmSaveMapAs, "Save &as...", "", "", &M::itmSaveMapAsClick},
                     {&M::itmDarkBlankSectorsPop, "&Dark blank sectors", "", "", &M::itmDarkBlankSectorsPopClick}});

  // Each image has its own undo stack, so the actions are made from the workspace's group rather
  // than from one stack. UpdateMenus tells the workspace which image is active.
  std::tie(itmUndo, itmRedo) = AddUndoActions(mnuEdit, FWorkspace->UndoGroup());
  // UpdateEditActions enables this one only while the hex view shows.
  itmGoToOffset = HexView->AddGoToAction(mnuEdit);
  // SamDisk is not wired up: its items stay hidden.
  itmRead->setVisible(false);
  // The hidden itmRead still marks a place in the File menu: the constructor inserts the recent
  // files menu before it.
  itmWrite->setVisible(false);
  // Nothing is selected yet; UpdateMenus enables these once a node with an object is.
  for (QAction* action : {itmSave, itmSaveAs, itmSaveCopyAs, itmClose}) action->setEnabled(false);
  // A click on a checkable action flips its mark before triggered is emitted, so handlers such as
  // itmHexNumbersClick read the new state from isChecked().
  for (QAction* action : {itmStatusBar, itmDarkUnusedSectors, itmHexNumbers, itmDarkBlankSectorsPop})
    action->setCheckable(true);
  // Matches the bar, which starts out shown. Otherwise the first click would check the item and
  // leave the bar as it was.
  itmStatusBar->setChecked(true);
  // Opened on list rows the commands act on those rows; with none there is nothing to do.
  connect(popSector, &QMenu::aboutToShow, this, &TfrmMain::popSectorPopup);
  // Both check marks follow the map, whichever way its state was changed.
  connect(DiskMap, &TQornDiskMap::darkBlankSectorsChanged, this, [this](bool Dark) {
    // setChecked emits toggled but not triggered, and the menu handlers listen to triggered, so
    // this does not call back into ToggleDark.
    itmDarkUnusedSectors->setChecked(Dark);
    itmDarkBlankSectorsPop->setChecked(Dark);
  });
}

// The buttons are the menus' own actions, so enabling, checking or renaming one shows in both
// places, and CreateMenus must have run.
void TfrmMain::CreateToolBar() {
  tbrMain = addToolBar("Main");
  // QMainWindow tells toolbars apart by object name when it saves and restores their state.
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
  // The actions from here to itmExit are not put on the toolbar below, so where the theme has no
  // icon they simply go without instead of taking one from the style.
  if (QIcon::hasThemeIcon("document-open-folder")) itmOpenFolder->setIcon(QIcon::fromTheme("document-open-folder"));
  if (QIcon::hasThemeIcon("document-save-as")) itmSaveAs->setIcon(QIcon::fromTheme("document-save-as"));
  if (QIcon::hasThemeIcon("edit-copy")) itmEditCopy->setIcon(QIcon::fromTheme("edit-copy"));
  if (QIcon::hasThemeIcon("edit-select-all")) itmEditSelectAll->setIcon(QIcon::fromTheme("edit-select-all"));
  if (QIcon::hasThemeIcon("window-close")) itmClose->setIcon(QIcon::fromTheme("window-close"));
  if (QIcon::hasThemeIcon("application-exit")) itmExit->setIcon(QIcon::fromTheme("application-exit"));
  // A toolbar button shows this short text, while the menu keeps the full caption.
  itmHexNumbers->setIconText("Hex");
  tbrMain->addActions({itmNew, itmOpen, itmSave});
  tbrMain->addSeparator();
  tbrMain->addActions({itmUndo, itmRedo});
  tbrMain->addSeparator();
  tbrMain->addAction(itmFind);
  tbrMain->addAction(itmHexNumbers);
}
