#pragma once
// The Files node's view: the image's files in the detail list (deleted ones apart, free
// space and checks below), the disk map under it lighting the selected files' sectors,
// the Files menu and popup, the content of the one selected file in the tabs between
// them, a viewer of a file's bytes, and files dragged out to a file manager or dropped
// in from one.

#include <QObject>
#include <QPoint>
#include <QString>
#include <memory>

#include "DiskFiles.h"
#include "FileCommands.h"

namespace quilvane {
class TDSKImage;
}  // namespace quilvane

class QAction;
class QMenu;
class QMenuBar;
class QMimeData;
class QTemporaryDir;
class QTreeWidget;
class QTreeWidgetItem;
class TFileContentView;
class TQornDiskMap;
class TSettings;
class TWorkspace;

// The list rows of files carry their place in the file system's lists in this role.
inline constexpr int FileRowRole = Qt::UserRole + 2;

class TFilesView : public QObject {
  Q_OBJECT

 public:
  // The Files menu goes into Bar before Before; Content shows the one file selected.
  TFilesView(TWorkspace& Workspace, const TSettings& Settings, QTreeWidget* Tree, QTreeWidget* List, TQornDiskMap* Map,
             TFileContentView* Content, QMenuBar* Bar, QMenu* Before);
  ~TFilesView() override;

  // Fills the cleared list when Node is a Files node and shows the map under it; false
  // for every other node.
  bool Show(const QTreeWidgetItem* Node);
  // Whether the list shows the files of the selected tree node.
  bool Showing() const;
  // The selected rows, when the list shows files; the commands change the files through them.
  TFileTargets Targets();
  // Opens a viewer of the first selected file's bytes; false when the list shows no files.
  bool OpenSelected();
  // The selected files, extracted into a temporary folder, as urls for a drag.
  QMimeData* DragData();
  // Adds the local files that Data names; true when the disk changed.
  bool DropData(const QMimeData* Data);

  QMenu* mnuFiles;
  QMenu* popFiles;
  QAction* itmExtract;
  QAction* itmExtractAll;
  // Checked: extraction keeps each file's header (AMSDOS, +3DOS, SAM) with its data.
  QAction* itmKeepHeaders;
  QAction* itmAdd;
  QAction* itmDelete;
  QAction* itmRename;
  QAction* itmProperties;
  QAction* itmRecover;

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  void Run(void (*Command)(TWorkspace&, const TFileTargets&));
  void UpdateActions();
  // Selects again the rows of the files whose first directory entries are Entries (a
  // renamed file keeps its entries, not its row).
  void SelectByEntries(const std::vector<int32_t>& Entries);
  // The map shows the side of the selected files' first sector, their sectors lit.
  void HighlightSelected();
  // One file selected: its content in the tabs; otherwise they go.
  void ShowContent();
  // The file's bytes as the viewers show them (a deleted file as its blocks hold it now);
  // false with the reason.
  bool ReadShown(const TFileTargets& Targets, const TFileRow& Row, std::vector<uint8_t>& Bytes, std::string& Error);
  // The image's Files node follows whether a file system is still found.
  void SyncFilesNode(quilvane::TDSKImage* Image);

  TWorkspace& FWorkspace;
  const TSettings& FSettings;
  QTreeWidget* FTree;
  QTreeWidget* FList;
  TQornDiskMap* FMap;
  TFileContentView* FContent;
  quilvane::TDSKImage* FImage = nullptr;
  quilvane::TDiskFiles FFiles;
  bool FRunning = false;  // a command runs: its file system is kept, not reopened
  std::unique_ptr<QTemporaryDir> FDragFolder;
  QPoint FPressedAt;
  bool FPressed = false;
};
