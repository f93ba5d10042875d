#pragma once
// The main window: the workspace tree of open images on the left, the detail list or
// the disk map of the selected node on the right, and the commands that act on them.

#include <QIcon>
#include <QMainWindow>
#include <QStringList>
#include <array>
#include <memory>
#include <vector>

#include "ContentView.h"
#include "DiskMap.h"
#include "FilesView.h"
#include "FindDialog.h"
#include "HexView.h"
#include "Panel.h"
#include "SectorCommands.h"
#include "Settings.h"
#include "Workspace.h"
#include "WorkspaceTree.h"

class QAction;
class QMenu;
class QSplitter;
class QLabel;
class QStatusBar;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;
class TRecentFiles;

class TfrmMain : public QMainWindow {
  Q_OBJECT

 public:
  // Loads the settings (which may reopen the last workspace), then opens each of
  // Arguments (the command line without the program name) that is a .dsk file.
  explicit TfrmMain(const QStringList& Arguments = {}, QWidget* Parent = nullptr);
  ~TfrmMain() override;

  TWorkspace& Workspace() { return *FWorkspace; }
  TSettings& Settings() { return FSettings; }
  // Stores the settings with the window's bounds, font and open files as they are now.
  void SaveSettings();
  // Shows the window font and the disk-map settings.
  void ApplySettings(const TSettings& Values);

  void UpdateMenus();
  // Rebuilds the detail area for the selected node.
  void RefreshList();
  QTreeWidgetItem* SelectedNode() const;
  quilvane::TDSKImage* GetCurrentImage() const { return ImageOf(SelectedNode()); }
  void SelectTree(const TNodeRef& Ref);
  // What the sector commands work on: the selected sector rows when the popup was opened
  // on the list, otherwise the selected tree node's sectors (and track, for a track).
  TSectorTargets GetPopupTarget() const;

  // The control the sector popup was last opened on (tree or list); tests set it.
  QWidget* PopupComponent = nullptr;

  // --- controls ---------------------------------------------------------------------
  QWidget* pnlLeft;
  TPanel* pnlTreeLabel;
  QTreeWidget* tvwMain;
  QSplitter* splVertical;
  QWidget* pnlRight;
  TPanel* pnlListLabel;
  QTreeWidget* lvwMain;
  TQornDiskMap* DiskMap;
  // Under the Files list: what the one selected file holds.
  TFileContentView* ContentView;
  // Shown in place of the list for a sector.
  THexView* HexView;
  QStatusBar* staBar;
  // The everyday commands, with the platform theme's icons where it has them.
  QToolBar* tbrMain;
  // Over the empty detail list while no image is open: how to begin.
  QLabel* lblEmpty;
  TFindDialog* dlgFind;
  std::array<QIcon, ItemTypeCount> imlSmall;
  TRecentFiles* RecentFiles = nullptr;

  QMenu* mnuFile;
  QMenu* mnuEdit;
  QMenu* mnuView;
  QMenu* mnuHelp;
  QAction* itmNew;
  QAction* itmOpen;
  QAction* itmOpenFolder;
  QAction* itmRead;
  QAction* itmSave;
  QAction* itmSaveAs;
  QAction* itmSaveCopyAs;
  QAction* itmWrite;
  QAction* itmClose;
  QAction* itmCloseAll;
  QAction* itmExit;
  QAction* itmUndo;
  QAction* itmRedo;
  QAction* itmEditCopy;
  QAction* itmEditSelectAll;
  QAction* itmFind;
  QAction* itmFindNext;
  QAction* itmGoToOffset;
  QAction* itmStatusBar;
  QAction* itmDarkUnusedSectors;
  QAction* itmHexNumbers;
  QAction* itmOptions;
  QAction* itmAbout;

  QMenu* popSector;
  QAction* itmSectorProperties;
  QAction* itmSectorResetFDC;
  QAction* itmSectorBlankData;
  QAction* itmSectorUnformat;

  // The Files node's list, menu and popup; owned by the list.
  TFilesView* FFiles = nullptr;

  QMenu* popDiskMap;
  QAction* itmSaveMapAs;
  QAction* itmDarkBlankSectorsPop;

 public slots:
  void itmNewClick();
  void itmOpenClick();
  void itmSaveClick();
  void itmSaveAsClick();
  void itmSaveCopyAsClick();
  void itmOpenFolderClick();
  void itmCloseClick();
  void itmCloseAllClick();
  void itmExitClick();
  void itmOptionsClick();
  void itmAboutClick();
  void lvwMainDblClick();
  void itmSectorPropertiesClick();
  void itmSectorResetFDCClick();
  void itmSectorBlankDataClick();
  void itmSectorUnformatClick();
  void itmEditCopyClick();
  void itmEditSelectAllClick();
  void itmFindClick();
  void itmFindNextClick();
  void dlgFindFind();
  void itmStatusBarClick();
  void itmDarkUnusedSectorsClick();
  void itmHexNumbersClick();
  void itmSaveMapAsClick();
  void itmDarkBlankSectorsPopClick();
  void popDiskMapPopup();
  // The sector popup opens: its commands are enabled when they have something to act on.
  void popSectorPopup();

 protected:
  void closeEvent(QCloseEvent* Event) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;
  void showEvent(QShowEvent* Event) override;
  // Coming back to the window checks the open images' files for changes made meanwhile.
  void changeEvent(QEvent* Event) override;

 private:
  // The tree's width fitted to its names: never narrower than this, never wider than a
  // third of the window or MaxTreeWidth.
  static constexpr int MinTreeWidth = 160;
  static constexpr int MaxTreeWidth = 420;

  // The panes, controls, menus and toolbar (MainControls.cpp).
  void CreateControls();
  void CreateMenus();
  void CreateToolBar();
  // Copy, Select all, Find and Go to offset are enabled when they have something to act on.
  void UpdateEditActions();
  // The hint shows while no image is open.
  void UpdateEmptyHint();
  // Ends a batch of opens: a few images open as a lone one does, many stay collapsed;
  // the tree widens to their names unless the user has chosen its width.
  void BatchFinished();
  void FitTree();
  void OpenCommandLine(const QStringList& Arguments);
  // Opens each file (Open dialog, drops); one that fails is reported, the rest still open.
  void OpenFiles(const QStringList& Files);
  // The workspace's announcements: build, drop or refresh an image's branch.
  void ImageAdded(quilvane::TDSKImage* Image);
  void ImageClosing(quilvane::TDSKImage* Image);
  void ImageChanged(quilvane::TDSKImage* Image);
  void TrackUnformatting(quilvane::TDSKTrack* Track);
  // Runs a sector command on the popup's targets, then shows the result.
  void RunSectorCommand(void (*Command)(TWorkspace&, const TSectorTargets&));
  void ToggleDark(QAction* Item);

  TSettings FSettings;
  std::unique_ptr<TWorkspace> FWorkspace;
  bool FShownOnce = false;
  // Images added by the running batch, opened when it ends if there are only a few.
  std::vector<quilvane::TDSKImage*> FBatchAdded;
  // Whether the batch just finished opened images (read once after its newest is selected).
  bool FBatchOpened = false;
  // A remembered or dragged splitter keeps its width.
  bool FTreeWidthChosen = false;
  int FFittedTreeWidth = 0;
};
