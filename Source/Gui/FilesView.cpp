/*
 * Fills the Files list from the file system of the disk image picked in the tree, and turns what
 * is selected there into commands, previews, map highlights and drags. Each row carries a signed
 * number naming its file; Targets reads the selected rows back into file indexes, and the menu
 * commands, the content pane, the sector map and dragging out all start from that. Showing is the
 * gate: unless the tree's current node is the Files node of the image held here, Targets comes
 * back empty. The open file system is shared state that running commands point into, so Show keeps
 * it while one runs and otherwise opens it afresh. When the image closes, its pointers are
 * dropped.
 */
#include "FilesView.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QHeaderView>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>

#include "Application.h"
#include "ContentView.h"
#include "DetailRows.h"
#include "DetailView.h"
#include "DiskMap.h"
#include "DskImage.h"
#include "FileContent.h"
#include "GuiUtils.h"
#include "Prompts.h"
#include "Settings.h"
#include "Utils.h"
#include "Workspace.h"
#include "WorkspaceTree.h"

using namespace quilvane;

namespace {

// Row values of FileRowRole: live file i is i + 1, deleted file i is -(i + 1).
int RowValue(bool Deleted, size_t Index) {
  // Counting from 1 leaves 0 for rows that are no file (summary, captions, checks). Deleted file 2
  // becomes -3, and Targets turns that back with abs(-3) - 1 = 2.
  const int n = static_cast<int>(Index) + 1;
  return Deleted ? -n : n;
}

// The list's table: the live files, a line of free space, then the deleted files under
// a caption (their state in a Status column) and the checks. Columns no row fills go.
TDetailTable FilesTable(const TDiskFiles& Files, std::vector<int>& Values, std::vector<bool>& Spanned) {
  // Values and Spanned run parallel to the table's rows: whatever puts a row in must push to both,
  // since Show looks them up by row number.
  TDetailTable table;
  std::string summary;
  std::vector<std::string> checks;
  // Pads the row to the columns the table has at the time of the call, so the columns must be
  // complete before the first use.
  auto add = [&](TDetailRow Row, int Value, bool Span) {
    Row.Cells.resize(table.Columns.size());
    table.Rows.push_back(std::move(Row));
    Values.push_back(Value);
    Spanned.push_back(Span);
  };
  if (Files.Sam) {
    const TSamFileSystem& fs = *Files.Sam;
    // This replaces the whole table with the file rows already in it, so the loop below only adds
    // their values. Row i has to be file i of the file system, because the row number becomes the
    // index.
    table = SamFileTable(fs);
    for (size_t i = 0; i < table.Rows.size(); ++i) {
      Values.push_back(RowValue(false, i));
      Spanned.push_back(false);
    }
    summary = fs.DosName() + ": " + StrInt(static_cast<int32_t>(fs.Files().size())) + " files, " +
              StrInt(fs.GetFreeSectors()) + " sectors free, " + StrInt(fs.GetFreeEntries()) + " directory entries free";
    checks = fs.Checks();
    add({{summary}}, 0, true);
  } else {
    const TCpmFileSystem& fs = *Files.Cpm;
    table = CpmFileTable(fs, false);
    for (size_t i = 0; i < table.Rows.size(); ++i) {
      Values.push_back(RowValue(false, i));
      Spanned.push_back(false);
    }
    summary = fs.Layout().Name + (fs.Label().empty() ? "" : ", label " + fs.Label()) + ": " +
              StrInt(static_cast<int32_t>(fs.Files().size())) + " files, " + CpmFreeText(fs);
    checks = fs.Checks();
    const TDetailTable deleted = CpmFileTable(fs, true);
    // Status goes in before the first call of add, so that the padded rows get a cell for it. The
    // live rows are already there and stay one cell shorter.
    if (!deleted.Rows.empty()) table.Columns.push_back({"Status", daLeft});
    add({{summary}}, 0, true);
    if (!deleted.Rows.empty()) add({{"Deleted files"}}, 0, true);
    // Each deleted cell goes into the column of the same caption.
    for (size_t i = 0; i < deleted.Rows.size(); ++i) {
      // The two tables may have different columns, so cells are matched by caption rather than by
      // position. A caption the live table lacks is dropped, and a column the deleted table lacks
      // stays blank.
      TDetailRow row;
      row.Cells.resize(table.Columns.size());
      for (size_t c = 0; c < deleted.Columns.size(); ++c)
        for (size_t to = 0; to < table.Columns.size(); ++to)
          if (table.Columns[to].Caption == deleted.Columns[c].Caption) row.Cells[to] = deleted.Rows[i].Cells[c];
      add(row, RowValue(true, i), false);
    }
  }
  if (!checks.empty()) add({{"Checks"}}, 0, true);
  for (const std::string& check : checks) add({{check}}, 0, true);
  // Columns past the name that no file row fills say nothing.
  for (size_t c = table.Columns.size(); c-- > 1;) {
    // Columns are visited from the last down to 1, so erasing one does not shift those still to
    // come: with four columns the order is 3, 2, 1, and column 0, the name, stays.
    bool empty = true;
    // A live file's row ends before the deleted files' "Status" column.
    for (size_t r = 0; r < table.Rows.size(); ++r) {
      const std::vector<std::string>& cells = table.Rows[r].Cells;
      // Spanned rows count as empty since their text sits in the first cell. With no file rows at
      // all, every column but the name goes.
      empty = empty && (Spanned[r] || c >= cells.size() || cells[c].empty());
    }
    if (!empty) continue;
    // The caption and the cells under it must go together, or the later cells would stand under
    // the wrong captions.
    table.Columns.erase(table.Columns.begin() + static_cast<long>(c));
    for (TDetailRow& row : table.Rows)
      if (c < row.Cells.size()) row.Cells.erase(row.Cells.begin() + static_cast<long>(c));
  }
  return table;
}

// A file's bytes, in the rows of the sector view, in a window of their own.
void ShowFileBytes(QWidget* Parent, const QString& Title, const std::vector<uint8_t>& Bytes,
                   const TSettings& Settings) {
  auto* dialog = new QDialog(Parent);
  dialog->setObjectName("frmFileView");
  // The window is shown without waiting and nobody keeps a pointer to it, so it has to delete
  // itself when closed.
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setWindowTitle(Title);
  auto* layout = new QVBoxLayout(dialog);
  layout->setContentsMargins(0, 0, 0, 0);
  QTreeWidget* list = MakeDetailList(dialog);
  list->setObjectName("lvwFileData");
  list->setFont(Settings.SectorFont);
  ShowTable(list, FileDataRows(Bytes, Settings.BytesPerLine, Latin1Bytes(Settings.UnknownASCII)));
  for (int c = 0; c < list->columnCount(); ++c) list->resizeColumnToContents(c);
  layout->addWidget(list);
  // As wide as the columns plus 40 pixels, but at most 900: columns of 700 give 740, columns of
  // 1200 give 900.
  dialog->resize(std::min(900, list->header()->length() + 40), 420);
  dialog->show();
}

}  // namespace

TFilesView::TFilesView(TWorkspace& Workspace, const TSettings& Settings, QTreeWidget* Tree, QTreeWidget* List,
                       TQornDiskMap* Map, TFileContentView* Content, QMenuBar* Bar, QMenu* Before)
    : QObject(List),
      FWorkspace(Workspace),
      FSettings(Settings),
      FTree(Tree),
      FList(List),
      FMap(Map),
      FContent(Content) {
  mnuFiles = new QMenu("F&iles", List);
  mnuFiles->menuAction()->setStatusTip("Files on the disk");
  popFiles = new QMenu(List);
  struct TItem {
    // A pointer to the member, so that one loop can both store the new action in its field and
    // recognise the items that need something extra after them.
    QAction* TFilesView::*Action;
    const char* Caption;
    const char* Hint;
    void (*Command)(TWorkspace&, const TFileTargets&);
    QKeySequence Keys;
  };
  // The order here is the order in both menus, and it also decides where the header switch and the
  // separators fall.
  const TItem items[] = {
      {&TFilesView::itmExtract, "E&xtract...", "Write the selected files to the computer", ExtractFiles,
       QKeySequence("Ctrl+E")},
      {&TFilesView::itmExtractAll, "Extract a&ll...", "Write every file of the disk to a folder", ExtractAllFiles, {}},
      {&TFilesView::itmAdd, "&Add files...", "Copy files from the computer onto the disk", AddFiles,
       QKeySequence("Ctrl+I")},
      {&TFilesView::itmDelete, "&Delete", "Delete the selected files", DeleteFiles, QKeySequence(Qt::Key_Delete)},
      {&TFilesView::itmRename, "&Rename", "Rename the selected file or move it to another user area", RenameFiles,
       QKeySequence(Qt::Key_F2)},
      {&TFilesView::itmProperties,
       "&Properties",
       "Attributes, user area and header of the selected file",
       ShowFileProperties,
       {}},
      {&TFilesView::itmRecover,
       "Re&cover",
       "Bring the selected deleted files back into user area 0",
       RecoverFiles,
       {}}};
  for (const TItem& item : items) {
    auto* action = new QAction(item.Caption, this);
    action->setStatusTip(item.Hint);
    action->setShortcut(item.Keys);
    // Copied because the items array is gone once the constructor returns, while the action may
    // fire long after.
    const auto command = item.Command;
    connect(action, &QAction::triggered, this, [this, command] { Run(command); });
    this->*item.Action = action;
    mnuFiles->addAction(action);
    popFiles->addAction(action);
    if (item.Action == &TFilesView::itmExtractAll) {
      // Off by default: the data alone is what extraction has always written.
      itmKeepHeaders = new QAction("Keep &headers when extracting", this);
      itmKeepHeaders->setCheckable(true);
      itmKeepHeaders->setStatusTip("Write each file with its AMSDOS, +3DOS or SAM header, as the disk holds it");
      mnuFiles->addAction(itmKeepHeaders);
      popFiles->addAction(itmKeepHeaders);
    }
    if (item.Action == &TFilesView::itmAdd || item.Action == &TFilesView::itmRename) {
      mnuFiles->addSeparator();
      popFiles->addSeparator();
    }
  }
  // Delete and F2 act on the list's rows only: elsewhere (the hex view, a text box) the
  // keys keep their own meaning.
  for (QAction* action : {itmDelete, itmRename}) {
    // With this context the shortcut works only while a widget the action was added to has the
    // focus, hence the addAction on the list.
    action->setShortcutContext(Qt::WidgetShortcut);
    FList->addAction(action);
  }
  Bar->insertMenu(Before->menuAction(), mnuFiles);

  // The tree matters too, since Showing depends on its current node.
  connect(FTree, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateActions(); });
  connect(FList, &QTreeWidget::itemSelectionChanged, this, [this] {
    UpdateActions();
    HighlightSelected();
    ShowContent();
  });
  connect(FList, &QWidget::customContextMenuRequested, this, [this](const QPoint& At) {
    if (!Showing()) return;
    // A scrolling view reports the position relative to its viewport, not its frame, so the
    // viewport has to map it.
    popFiles->exec(FList->viewport()->mapToGlobal(At));
  });
  // FFiles and FImage refer to the closing image and must be dropped now. With FImage null,
  // Showing is false and the rows still in the list can no longer be acted on.
  connect(&FWorkspace, &TWorkspace::imageClosing, this, [this](TDSKImage* Image) {
    if (Image != FImage) return;
    FContent->hide();
    FContent->Clear();
    FFiles = {};
    FImage = nullptr;
  });
  connect(&FWorkspace, &TWorkspace::imageChanged, this, [this](TDSKImage* Image) { SyncFilesNode(Image); });
  // Item views receive mouse and drop events on their viewport, so a filter on the list itself
  // would miss them.
  FList->viewport()->installEventFilter(this);
  FList->setAcceptDrops(true);
  FList->viewport()->setAcceptDrops(true);
  UpdateActions();
}

TFilesView::~TFilesView() = default;

bool TFilesView::Showing() const {
  const QTreeWidgetItem* node = FTree->currentItem();
  // The current node can be unselected, and it can already belong to another image before Show has
  // run for it. In both cases the rows in the list do not speak for the node.
  return FImage && node && node->isSelected() && NodeKind(node) == itFiles && ImageOf(node) == FImage && FFiles.Found();
}

// Fills the list for a Files node and puts the disk's first side on the map. False means the node
// is not one; the list, the map and FFiles are then untouched, but the content pane has already
// been cleared.
bool TFilesView::Show(const QTreeWidgetItem* Node) {
  // The list is refilled with nothing selected.
  FContent->hide();
  FContent->Clear();
  if (!Node || NodeKind(Node) != itFiles || !ImageOf(Node)) return false;
  TDSKImage* image = ImageOf(Node);
  // A command's own edits re-read its file system; anything else may have moved it.
  if (!FRunning || image != FImage) FFiles = OpenDiskFiles(*image);
  FImage = image;
  std::vector<int> values;
  std::vector<bool> spanned;
  if (!FFiles.Found()) {
    // The message row gets no row value, and Found being false keeps Targets empty anyway.
    ShowTable(FList, MessageRows({FFiles.Message}));
  } else {
    ShowTable(FList, FilesTable(FFiles, values, spanned));
    const QColor grey = FList->palette().color(QPalette::Disabled, QPalette::Text);
    for (int i = 0; i < FList->topLevelItemCount() && static_cast<size_t>(i) < values.size(); ++i) {
      QTreeWidgetItem* row = FList->topLevelItem(i);
      // This has to follow ShowTable, which makes the items. Live files get a positive number,
      // deleted ones a negative, the rest 0.
      row->setData(0, FileRowRole, values[static_cast<size_t>(i)]);
      if (spanned[static_cast<size_t>(i)]) row->setFirstColumnSpanned(true);
      if (values[static_cast<size_t>(i)] < 0)
        for (int c = 0; c < FList->columnCount(); ++c) row->setForeground(c, grey);
    }
  }
  FMap->setVisible(true);
  FMap->SetSide(image->Disk().GetSides() ? image->Disk().Side[0].get() : nullptr);
  FMap->update();
  UpdateActions();
  return true;
}

// The selected files as a command wants them. When the list is not showing files the result has a
// null Image, which callers test before anything else. KeepHeaders stays off here; Run sets it.
TFileTargets TFilesView::Targets() {
  TFileTargets targets{FImage, &FFiles, {}};
  if (!Showing()) return {};
  for (int i = 0; i < FList->topLevelItemCount(); ++i) {
    const QTreeWidgetItem* row = FList->topLevelItem(i);
    const int value = row->data(0, FileRowRole).toInt();
    if (row->isSelected() && value != 0) targets.Rows.push_back({value < 0, std::abs(value) - 1});
  }
  return targets;
}

// SAM disks offer only extraction and properties; the edits need a CP/M file system. With two live
// files and a deleted one selected, Extract, Delete and Recover are on, while Rename (exactly one
// live file) and Properties (exactly one row) are off.
void TFilesView::UpdateActions() {
  const TFileTargets targets = Targets();
  const bool showing = targets.Image != nullptr;
  const bool cpm = showing && FFiles.Cpm;
  int live = 0;
  for (const TFileRow& row : targets.Rows) live += row.Deleted ? 0 : 1;
  itmExtract->setEnabled(showing && targets.HasLive());
  itmExtractAll->setEnabled(showing && !targets.All().Rows.empty());
  itmAdd->setEnabled(cpm);
  itmDelete->setEnabled(cpm && live > 0);
  itmRename->setEnabled(cpm && live == 1);
  itmProperties->setEnabled(showing && targets.Rows.size() == 1);
  itmRecover->setEnabled(cpm && targets.HasDeleted());
}

// Runs a menu command on a snapshot of the selection, which stays valid as a list of rows even
// when the edit refills the list.
void TFilesView::Run(void (*Command)(TWorkspace&, const TFileTargets&)) {
  TFileTargets targets = Targets();
  if (!targets.Image) return;
  targets.KeepHeaders = itmKeepHeaders->isChecked();
  // The list is made anew after an edit; a renamed file is found again by its entries.
  std::vector<int32_t> entries;
  // A rename can change both a file's name and its place in the list, so neither would find it
  // again; the number of its first directory entry serves as the key.
  if (Command == RenameFiles)
    for (const TFileRow& row : targets.Rows)
      if (const TCpmFile* f = targets.Cpm(row); f && !row.Deleted && !f->Entries.empty())
        entries.push_back(f->Entries.front());
  // The targets point at FFiles. While this is set, Show does not replace that object for the same
  // image, which would pull the file list from under the command. It is cleared only after
  // RunGuarded returns, so no exception may pass through that call.
  FRunning = true;
  TQuilvaneApplication::RunGuarded([&] { Command(FWorkspace, targets); });
  FRunning = false;
  if (!entries.empty()) SelectByEntries(entries);
  UpdateActions();
}

// Reads what the preview and the byte window show. A live file comes without its header, as
// Targets leaves KeepHeaders off; a deleted one is taken raw from the CP/M file system.
bool TFilesView::ReadShown(const TFileTargets& Targets, const TFileRow& Row, std::vector<uint8_t>& Bytes,
                           std::string& Error) {
  if (!Row.Deleted) return ReadFileData(Targets, Row, Bytes, Error);
  const TCpmFile* f = Targets.Cpm(Row);
  if (!f || !FFiles.Cpm) {
    Error = "The file is no longer among the deleted files.";
    return false;
  }
  return FFiles.Cpm->Extract(*f, ceRaw, Bytes, Error);
}

void TFilesView::SelectByEntries(const std::vector<int32_t>& Entries) {
  if (!Showing() || !FFiles.Cpm) return;
  const auto& files = FFiles.Cpm->Files();
  QTreeWidgetItem* current = nullptr;
  for (int i = 0; i < FList->topLevelItemCount(); ++i) {
    QTreeWidgetItem* row = FList->topLevelItem(i);
    const int value = row->data(0, FileRowRole).toInt();
    // Skips captions and deleted files, and any number beyond the end of the file system's present
    // list.
    if (value <= 0 || static_cast<size_t>(value - 1) >= files.size()) continue;
    const auto& own = files[static_cast<size_t>(value - 1)].Entries;
    if (!own.empty() && std::find(Entries.begin(), Entries.end(), own.front()) != Entries.end()) {
      row->setSelected(true);
      if (!current) current = row;
    }
  }
  if (current) {
    // NoUpdate moves only the current row. A plain setCurrentItem would reduce a selection of
    // several files to this one.
    FList->setCurrentItem(current, 0, QItemSelectionModel::NoUpdate);
    FList->scrollToItem(current);
  }
}

// The result says whether the list is showing files, not whether a window opened: it is true with
// nothing selected and after a failed read. Of several selected rows only the first is opened.
bool TFilesView::OpenSelected() {
  const TFileTargets targets = Targets();
  if (!targets.Image) return false;
  if (targets.Rows.empty()) return true;
  const TFileRow row = targets.Rows.front();
  std::vector<uint8_t> bytes;
  std::string error;
  const QString name = ShownFileName(targets, row);
  if (!ReadShown(targets, row, bytes, error)) {
    Prompts().Message(FWorkspace.DialogParent(), QMessageBox::Warning, QApplication::applicationName(),
                      name + ": " + Latin1(error));
    return true;
  }
  ShowFileBytes(FWorkspace.DialogParent(), name + " - " + QFileInfo(PathText(FImage->FileName())).fileName(), bytes,
                FSettings);
  return true;
}

void TFilesView::ShowContent() {
  const TFileTargets targets = Targets();
  // The pane follows a selection of exactly one row; none or several empty it.
  if (!targets.Image || targets.Rows.size() != 1) {
    FContent->hide();
    FContent->Clear();
    return;
  }
  const TFileRow row = targets.Rows.front();
  std::vector<uint8_t> bytes;
  std::string error;
  const QString name = ShownFileName(targets, row);
  if (!ReadShown(targets, row, bytes, error)) {
    FContent->ShowProblem(name, Latin1(error));
    FContent->show();
    return;
  }
  TContentSource source;
  if (const TCpmFile* f = targets.Cpm(row)) {
    // A deleted file is read whole, its header (if any) included.
    source = row.Deleted ? TContentSource{} : ContentSourceOf(f->Header, f->Name);
    // Needed for deleted files, whose source is otherwise blank and would carry no name.
    source.Name = f->Name;
  } else if (const TSamFile* f = targets.Sam(row)) {
    source = ContentSourceOf(*f);
  }
  FContent->ShowFile(name, source, std::move(bytes));
  FContent->show();
}

// Marks the sectors of the selected live files on the map. Deleted rows add none, and a selection
// without live files sets an empty highlight, which clears the one before.
void TFilesView::HighlightSelected() {
  const TFileTargets targets = Targets();
  if (!targets.Image || !FFiles.Cpm) return;
  std::vector<const TDSKSector*> sectors;
  for (const TFileRow& row : targets.Rows)
    if (const TCpmFile* f = targets.Cpm(row); f && !row.Deleted)
      for (const TDSKSector* s : FFiles.Cpm->GetFileSectors(*f))
        if (s) sectors.push_back(s);
  // The side of the first file's first sector, taken from the image, which is ours to show.
  TDSKSide* side = nullptr;
  if (!sectors.empty() && sectors.front()->ParentTrack() && FImage)
    for (auto& candidate : FImage->Disk().Side)
      if (candidate.get() == sectors.front()->ParentTrack()->ParentSide()) side = candidate.get();
  // When files lie on several sides, the first sector found decides which is shown. Without
  // sectors the map stays on the side it has.
  if (side && side != FMap->Side()) FMap->SetSide(side);
  FMap->SetHighlight(sectors);
}

// Writes the selected live files to a temporary folder and offers their paths. They are written
// before the drag starts because the receiver is handed only paths and the files must exist when
// it reads them. Null means there is nothing to drag.
QMimeData* TFilesView::DragData() {
  const TFileTargets targets = Targets();
  if (!targets.HasLive()) return nullptr;
  // Held in a member so that the files outlive this call and the drop. The next drag replaces it,
  // and the old folder is removed with its files.
  FDragFolder = std::make_unique<QTemporaryDir>();
  if (!FDragFolder->isValid()) return nullptr;
  QList<QUrl> urls;
  // The folder is new and empty, so there is nothing to ask about replacing.
  for (const QString& path : WriteFilesTo(FWorkspace.DialogParent(), targets, FDragFolder->path(), false))
    urls << QUrl::fromLocalFile(path);
  if (urls.isEmpty()) return nullptr;
  auto* data = new QMimeData();
  data->setUrls(urls);
  return data;
}

// Adds dropped host files to the disk; links that are not local files are passed over. The result
// tells whether the disk changed, so a refused batch gives false.
bool TFilesView::DropData(const QMimeData* Data) {
  if (!Showing() || !Data || !Data->hasUrls()) return false;
  QStringList paths;
  for (const QUrl& url : Data->urls())
    if (url.isLocalFile()) paths << url.toLocalFile();
  if (paths.isEmpty()) return false;
  // As in Run: the edit may refill the list through Show, which must leave FFiles in place
  // meanwhile.
  FRunning = true;
  bool changed = false;
  // Tokenise keeps its default, so a dropped BASIC listing goes in as plain text.
  TQuilvaneApplication::RunGuarded([&] { changed = AddHostFiles(FWorkspace, Targets(), paths); });
  FRunning = false;
  UpdateActions();
  return changed;
}

bool TFilesView::eventFilter(QObject* Watched, QEvent* Event) {
  // Only the mouse and drops are ours; other events (the list being destroyed among them)
  // must not touch the list at all.
  switch (Event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
      break;
    default:
      return QObject::eventFilter(Watched, Event);
  }
  if (Watched != FList->viewport() || !Showing()) return QObject::eventFilter(Watched, Event);
  switch (Event->type()) {
    case QEvent::MouseButtonPress: {
      const auto* mouse = static_cast<QMouseEvent*>(Event);
      // Only a left press on a row can begin a drag out. The event still goes on to the list,
      // which does its usual selecting.
      FPressed = mouse->button() == Qt::LeftButton && FList->itemAt(mouse->position().toPoint());
      FPressedAt = mouse->position().toPoint();
      break;
    }
    case QEvent::MouseButtonRelease:
      FPressed = false;
      break;
    case QEvent::MouseMove: {
      const auto* mouse = static_cast<QMouseEvent*>(Event);
      // A drag starts once the pointer has moved far enough across and down together: with a start
      // distance of 10, a move of 6 by 5 gives 11 and starts it, 5 by 4 gives 9 and does not.
      if (!FPressed || !(mouse->buttons() & Qt::LeftButton) ||
          (mouse->position().toPoint() - FPressedAt).manhattanLength() < QApplication::startDragDistance())
        break;
      // Cleared before exec, which runs its own event loop until the drop, so the button's release
      // may never arrive here.
      FPressed = false;
      if (QMimeData* data = DragData()) {
        auto* drag = new QDrag(FList);
        drag->setMimeData(data);
        drag->exec(Qt::CopyAction);
      }
      // Swallowed even if there was nothing to drag, so the list does not take this move as
      // sweeping out a selection.
      return true;
    }
    case QEvent::DragEnter:
    case QEvent::DragMove: {
      // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both cases. Returning true
      // keeps the list's own drag handling from overruling the answer given here.
      auto* drag = static_cast<QDragMoveEvent*>(Event);
      // The list's own files dragged back onto it would only come in again as copies.
      if (FFiles.Cpm && drag->mimeData()->hasUrls() && drag->source() != FList)
        drag->acceptProposedAction();
      else
        drag->ignore();
      return true;
    }
    case QEvent::Drop: {
      auto* drop = static_cast<QDropEvent*>(Event);
      // Swallowed without being accepted, so neither this class nor the list acts on its own
      // files.
      if (drop->source() == FList) return true;
      drop->acceptProposedAction();
      DropData(drop->mimeData());
      return true;
    }
    default:
      break;
  }
  return QObject::eventFilter(Watched, Event);
}

// Runs after each change of an image, since an edit can make a file system recognisable or spoil
// it, and adds or removes the Files node to match. It opens the file system only to test it and
// leaves FFiles alone.
void TFilesView::SyncFilesNode(TDSKImage* Image) {
  QTreeWidgetItem* root = FindImageNode(FTree, Image);
  if (!root) return;
  QTreeWidgetItem* node = nullptr;
  int at = 0;
  for (int i = 0; i < root->childCount(); ++i) {
    if (NodeKind(root->child(i)) == itFiles) node = root->child(i);
    // The node goes right after the specification, or first if there is none: with the
    // specification as child 0 it becomes child 1.
    if (NodeKind(root->child(i)) == itSpecification) at = i + 1;
  }
  const bool found = OpenDiskFiles(*Image).Found();
  // Node and file system are both there or both missing, so the tree is already right.
  if (found == (node != nullptr)) return;
  if (node) {
    // Deleting an item also takes it out of its parent and the tree.
    delete node;
    return;
  }
  node = new QTreeWidgetItem();
  node->setText(0, "Files");
  // Kind and image are set before the node enters the tree, so whatever reacts to the insertion
  // finds it complete.
  node->setData(0, KindRole, static_cast<int>(itFiles));
  SetNodeRef(node, Image);
  node->setIcon(0, MakeNodeIcons()[itFiles]);
  root->insertChild(at, node);
}
