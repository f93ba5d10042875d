// The window: follows the workspace into the tree, shows the selected node in the detail
// list or the disk map, and runs the menus' commands (MainControls.cpp builds them).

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

// More images than this opened at once stay collapsed: a tree of every image's sides
// and tracks would be thousands of rows.
constexpr size_t FewImages = 4;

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
  FFiles = new TFilesView(*FWorkspace, FSettings, tvwMain, lvwMain, DiskMap, ContentView, menuBar(), mnuHelp);
  connect(FFiles->itmKeepHeaders, &QAction::toggled, this, [this](bool On) { FSettings.ExtractKeepsHeaders = On; });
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
  // After the follower has selected the batch's newest image, that image opens on the
  // chosen view as a lone one does.
  connect(FWorkspace.get(), &TWorkspace::batchFinished, this, [this] {
    QTreeWidgetItem* node = std::exchange(FBatchOpened, false) ? SelectedNode() : nullptr;
    if (!node || node->parent()) return;
    QTreeWidgetItem* shown = OpenViewNode(tvwMain, node, FSettings.OpenView);
    if (shown == node) return;
    tvwMain->setCurrentItem(shown);
    tvwMain->scrollToItem(shown);
  });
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
  // The map and the tree let go of the model while it still exists. Clearing the tree can fire a
  // selection change that reaches UpdateMenus, which still uses FWorkspace, so the workspace must
  // go last.
  DiskMap->SetSide(nullptr);
  tvwMain->clear();
  lvwMain->clear();
  // Destroyed here rather than with the other members, while the window's child widgets still
  // exist.
  FWorkspace.reset();
}

void TfrmMain::ApplySettings(const TSettings& Values) {
  setFont(Values.WindowFont);
  FFiles->itmKeepHeaders->setChecked(Values.ExtractKeepsHeaders);
  DiskMap->SetDarkBlankSectors(Values.DarkBlankSectors);
  DiskMap->SetGridColor(QColorFromTColor(Values.DiskMapGridColor));
  DiskMap->SetColor(QColorFromTColor(Values.DiskMapBackgroundColor));
  DiskMap->SetTrackMark(Values.DiskMapTrackMark);
  DiskMap->SetSizedCells(Values.DiskMapSizedCells);
  DiskMap->SetNumberStyle(Values.NumberStyle());
  itmHexNumbers->setChecked(Values.HexNumbers);
}

void TfrmMain::SaveSettings() {
  // The list of files to reopen comes from the images open now, so this must run before they are
  // closed.
  FSettings.Save({QRect(pos(), size()), pnlLeft->width(), font(), FWorkspace->FilesToReopen()});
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
  FBatchOpened = !FBatchAdded.empty();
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

// Arguments that do not name an image or archive file are dropped without a message.
void TfrmMain::OpenCommandLine(const QStringList& Arguments) { OpenImageFiles(*FWorkspace, ImageFiles(Arguments)); }

void TfrmMain::showEvent(QShowEvent* Event) {
  QMainWindow::showEvent(Event);
  // Qt sends a show event each time the window is shown again, but the held reports belong to the
  // first.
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
  QTreeWidgetItem* shown = OpenViewNode(tvwMain, root, FSettings.OpenView);
  tvwMain->setCurrentItem(shown);
  if (shown != root) tvwMain->scrollToItem(shown);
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

// Removes the track's sector nodes; the trackFormatted handler in the constructor adds them again.
void TfrmMain::TrackUnformatting(TDSKTrack* Track) { DropTrackSectors(tvwMain, Track); }

// The node whose details show, or null. A current item that is not selected counts as none, so
// callers must handle null even when the tree has images.
QTreeWidgetItem* TfrmMain::SelectedNode() const {
  QTreeWidgetItem* node = tvwMain->currentItem();
  return node && node->isSelected() ? node : nullptr;
}

void TfrmMain::SelectTree(const TNodeRef& Ref) {
  // An empty reference, such as from a list row that leads nowhere, leaves the selection as it is.
  if (std::holds_alternative<std::monostate>(Ref)) return;
  // No path to the object gives null, and the selection stays too. Otherwise the new current item
  // triggers the refresh of menus and details.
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
  ShowTrackDetails(lvwMain, node, FSettings);
  // A hidden map keeps no side, so it can never outlive the side's image.
  if (DiskMap->isHidden()) DiskMap->SetSide(nullptr);
  for (int c = 0; c < lvwMain->columnCount(); ++c) lvwMain->resizeColumnToContents(c);
  lvwMain->setUpdatesEnabled(true);
  UpdateEditActions();
}

// Serves both a double-click and Enter. The file view gets the first chance, and true from
// OpenSelected ends it there.
void TfrmMain::lvwMainDblClick() {
  if (!SelectedNode() || FFiles->OpenSelected()) return;
  // With several rows selected the topmost decides: of rows 2 and 5, row 2 is followed.
  for (int i = 0; i < lvwMain->topLevelItemCount(); ++i)
    if (lvwMain->topLevelItem(i)->isSelected()) return SelectTree(NodeRef(lvwMain->topLevelItem(i)));
}

// PopupComponent keeps its value after the menu closes, so a command started from the menu still
// acts on the widget where it was opened.
TSectorTargets TfrmMain::GetPopupTarget() const {
  return PopupTargets(SelectedNode(), lvwMain, PopupComponent == lvwMain);
}

void TfrmMain::popSectorPopup() {
  const bool any = !GetPopupTarget().Sectors.empty();
  for (QAction* action : {itmSectorProperties, itmSectorResetFDC, itmSectorBlankData, itmSectorUnformat})
    action->setEnabled(any);
}

// The targets are collected before the command runs; the refresh afterwards rebuilds rows that may
// show old values.
void TfrmMain::RunSectorCommand(void (*Command)(TWorkspace&, const TSectorTargets&)) {
  Command(*FWorkspace, GetPopupTarget());
  UpdateMenus();
}

void TfrmMain::itmSectorPropertiesClick() { RunSectorCommand(ShowSectorProperties); }
void TfrmMain::itmSectorResetFDCClick() { RunSectorCommand(ResetSectorFDCFlags); }
void TfrmMain::itmSectorBlankDataClick() { RunSectorCommand(FormatSectors); }
void TfrmMain::itmSectorUnformatClick() { RunSectorCommand(UnformatSectors); }

void TfrmMain::itmNewClick() {
  // The dialog is not modal and outlives this call, so it is on the heap, and closing it deletes
  // it.
  auto* dialog = new TfrmNew(*FWorkspace);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->show();
}

void TfrmMain::itmOpenClick() { OpenFiles(Prompts().OpenFiles(this, "Open", QString(), OpenImageFilter(), true)); }

void TfrmMain::OpenFiles(const QStringList& Files) { OpenImageFiles(*FWorkspace, Files); }

void TfrmMain::itmSaveClick() {
  // Without a selected node there is no image to act on; the copy and close commands check the
  // same.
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
  // Runs whether or not every image was closed, so the menus match what is left.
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

// Searches from the selected node and selects the sector found, which makes it the starting node
// of the next search.
void TfrmMain::dlgFindFind() {
  const QString wanted = dlgFind->FindText();
  // The search works on bytes, one per character: BOOT becomes 4 bytes, which is also the length
  // selected below.
  const std::string text = wanted.toLatin1().toStdString();
  if (text.empty() || !GetCurrentImage()) return;
  const TDSKTextMatch match = FindTextFromNode(SelectedNode(), text, dlgFind->MatchCase());
  if (!match.Sector) {
    staBar->showMessage("\"" + wanted + "\" not found");
    return;
  }
  staBar->clearMessage();
  SelectTree(match.Sector);
  // SelectTree has by now refreshed the pane, so the hex view holds the sector. The check keeps
  // the selection away from other bytes when the sector's node could not be reached.
  if (NodeSector(SelectedNode()) == match.Sector) HexView->Select(match.Offset, static_cast<int32_t>(text.size()));
}

void TfrmMain::itmEditCopyClick() {
  // When bytes are showing, Copy takes them from the hex view's active area instead of the list's
  // rows.
  if (!HexView->isHidden()) return HexView->Copy();
  QGuiApplication::clipboard()->setText(GetListViewAsText(lvwMain));
}

void TfrmMain::itmEditSelectAllClick() { HexView->isHidden() ? SelectAllRows(lvwMain) : HexView->SelectAll(); }

void TfrmMain::itmStatusBarClick() {
  staBar->setVisible(itmStatusBar->isChecked());
  // isVisibleTo ignores whether the window itself is on screen, so the mark is right even while it
  // is hidden.
  itmStatusBar->setChecked(staBar->isVisibleTo(this));
}

// The action's check mark was toggled on the way in and always mirrors the map.
void TfrmMain::ToggleDark(QAction* Item) {
  DiskMap->SetDarkBlankSectors(Item->isChecked());
  // Reads the state back from the map, so the mark is right even if no change was signalled.
  Item->setChecked(DiskMap->DarkBlankSectors());
}

void TfrmMain::itmDarkUnusedSectorsClick() { ToggleDark(itmDarkUnusedSectors); }

void TfrmMain::itmHexNumbersClick() {
  FSettings.HexNumbers = itmHexNumbers->isChecked();
  // The new number style reaches the map through ApplySettings; the list has to be rebuilt
  // separately.
  FSettings.Apply();
  RefreshList();
}
void TfrmMain::itmDarkBlankSectorsPopClick() { ToggleDark(itmDarkBlankSectorsPop); }

void TfrmMain::popDiskMapPopup() { itmDarkBlankSectorsPop->setChecked(DiskMap->DarkBlankSectors()); }

void TfrmMain::itmSaveMapAsClick() {
  int filterIndex = 1;
  const QString fileName = Prompts().SaveFile(this, "Save map as", QString(),
                                              "Bitmap Image (*.BMP *.bmp);;PNG Image (*.PNG *.png)", filterIndex);
  // An empty name means no file was chosen, so nothing is written.
  if (fileName.isEmpty()) return;
  // The size comes from the settings, not from the map's size on screen.
  DiskMap->SaveMap(fileName, FSettings.SaveDiskMapWidth, FSettings.SaveDiskMapHeight);
}

// A click on the tree's blank space keeps the selected node and its details, as a
// desktop tree does, instead of clearing both.
bool TfrmMain::eventFilter(QObject* Watched, QEvent* Event) {
  // The second press of a double-click arrives as its own event type, so both are caught.
  if (Watched == tvwMain->viewport() &&
      (Event->type() == QEvent::MouseButtonPress || Event->type() == QEvent::MouseButtonDblClick)) {
    const auto* mouse = static_cast<QMouseEvent*>(Event);
    // Returning true stops the event before the tree sees it. The position is already relative to
    // the viewport, as itemAt expects.
    if (!tvwMain->itemAt(mouse->position().toPoint())) return true;
  }
  return QMainWindow::eventFilter(Watched, Event);
}

void TfrmMain::closeEvent(QCloseEvent* Event) {
  // Refused until every image is closed: a save that throws on the way then keeps the
  // window, and the changed image, open.
  Event->ignore();
  // Comes before CloseAll, because afterwards no images would be left to list for reopening.
  SaveSettings();
  // CloseAll returns false when closing was stopped, and the window then stays open.
  if (FWorkspace->CloseAll(true)) Event->accept();
  // Some images may have closed before the stop, so the window is brought up to date either way.
  UpdateMenus();
}
