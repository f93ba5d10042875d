/*
 * Fills a tree widget with tables built from the object behind a tree node. ShowNodeDetails picks
 * the rows by node kind, ShowTable copies them in, and for sides and tracks LinkRows then ties
 * each row to the object it shows. SelectedSectors later reads those links back, but only from a
 * list carrying the SectorPopup property, which is set when a track's sectors are shown.
 * ShowTrackDetails keeps a second list above the first with the facts of the track itself.
 */
#include "DetailView.h"

#include <QBoxLayout>
#include <QHeaderView>
#include <QPainter>
#include <QTreeWidget>
#include <algorithm>

#include "DetailRows.h"
#include "DskImage.h"
#include "GuiUtils.h"
#include "Settings.h"
#include "WorkspaceTree.h"

using namespace quilvane;

namespace {

Qt::Alignment AlignOf(TDetailAlign Align) {
  return (Align == daRight ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
}

// A list row selects what it shows on a double-click: the child of Children its row names
// (the rows come from a const model; the node holds the writable child).
template <typename T>
void LinkRows(QTreeWidget* List, const TDetailTable& Table, TOwnedList<T>& Children, const T* TDetailRow::*Shown) {
  // Table row i is matched to list item i, so this must follow ShowTable on a list that was empty
  // before. The loop ends at the shorter of the two, and a row whose child is not found stays
  // unlinked.
  for (int i = 0; i < List->topLevelItemCount() && static_cast<size_t>(i) < Table.Rows.size(); ++i)
    if (T* child = FindOwned(Children, Table.Rows[static_cast<size_t>(i)].*Shown))
      SetNodeRef(List->topLevelItem(i), child);
}

}  // namespace

void TGridDelegate::paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const {
  // The base class goes first, as its background would cover the lines. The painter is shared by
  // the cells of the view, hence the save and restore around the pen change.
  QStyledItemDelegate::paint(Painter, Option, Index);
  Painter->save();
  Painter->setPen(QColor(0xd8, 0xd8, 0xd8));
  const QRect& cell = Option.rect;
  Painter->drawLine(cell.topRight(), cell.bottomRight());
  Painter->drawLine(cell.bottomLeft(), cell.bottomRight());
  Painter->restore();
}

QTreeWidget* MakeDetailList(QWidget* Parent) {
  auto* list = new QTreeWidget(Parent);
  list->setObjectName("lvwMain");
  list->setRootIsDecorated(false);
  list->setItemsExpandable(false);
  // Lets the view measure one row and reuse its height for the others, so no row may be taller
  // than the rest.
  list->setUniformRowHeights(true);
  list->setAllColumnsShowFocus(true);
  list->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list->setSelectionMode(QAbstractItemView::ExtendedSelection);
  list->setSelectionBehavior(QAbstractItemView::SelectRows);
  list->setContextMenuPolicy(Qt::CustomContextMenu);
  list->header()->setSectionsClickable(false);
  list->header()->setSectionsMovable(false);
  list->header()->setStretchLastSection(true);
  list->setColumnCount(0);
  // A view does not own its delegate, so the list is made its parent and deletes it.
  list->setItemDelegate(new TGridDelegate(list));
  return list;
}

// Rows are appended, never cleared here: the caller empties List first. Cells beyond the last
// column are dropped and missing ones stay blank.
void ShowTable(QTreeWidget* List, const TDetailTable& Table) {
  List->setHeaderHidden(!Table.ShowHeaders);
  List->setColumnCount(static_cast<int>(Table.Columns.size()));
  QStringList captions;
  for (const TDetailColumn& column : Table.Columns) captions << Latin1(column.Caption);
  List->setHeaderLabels(captions);
  std::vector<Qt::Alignment> aligns;
  for (size_t c = 0; c < Table.Columns.size(); ++c) {
    aligns.push_back(AlignOf(Table.Columns[c].Align));
    List->headerItem()->setTextAlignment(static_cast<int>(c), aligns.back());
  }
  QList<QTreeWidgetItem*> rows;
  rows.reserve(static_cast<qsizetype>(Table.Rows.size()));
  for (const TDetailRow& row : Table.Rows) {
    auto* item = new QTreeWidgetItem();
    for (size_t c = 0; c < row.Cells.size() && c < Table.Columns.size(); ++c) {
      item->setText(static_cast<int>(c), Latin1(row.Cells[c]));
      item->setTextAlignment(static_cast<int>(c), aligns[c]);
    }
    rows.push_back(item);
  }
  // One insertion for the whole batch spares the view an update per row. The list owns the items
  // from here on.
  List->addTopLevelItems(rows);
}

// A node with no object, or of a kind not listed here, leaves List as it was.
void ShowNodeDetails(QTreeWidget* List, const QTreeWidgetItem* Node, [[maybe_unused]] const TSettings& Settings) {
  if (!HasObject(Node)) return;
  switch (NodeKind(Node)) {
    case itDisk:
    case itDiskCorrupt:
      ShowTable(List, ImageDetailRows(*NodeImage(Node)));
      break;
    case itSpecification:
      ShowTable(List, SpecificationDetailRows(*NodeAs<TDSKSpecification>(Node)));
      break;
    case itSide0:
    case itSide1:
    case itTracksAll: {
      TDSKSide& side = *NodeSide(Node);
      // The table is kept in a variable because LinkRows needs the very rows that ShowTable
      // displayed.
      const TDetailTable table = TrackListRows(side, Settings.NumberStyle());
      ShowTable(List, table);
      LinkRows(List, table, side.Track, &TDetailRow::Track);
      break;
    }
    case itTrack: {
      List->setProperty("SectorPopup", true);
      TDSKTrack& track = *NodeTrack(Node);
      const TDetailTable table = SectorListRows(track, Settings.NumberStyle());
      ShowTable(List, table);
      LinkRows(List, table, track.Sector, &TDetailRow::Sector);
      break;
    }
    // A sector's bytes have their own editor (HexView).
    case itMessages:
      ShowTable(List, MessageRows(*NodeAs<std::vector<std::string>>(Node)));
      break;
    default:
      break;
  }
}

void ShowTrackDetails(QTreeWidget* List, const QTreeWidgetItem* Node, const TSettings& Settings) {
  QWidget* pane = List->parentWidget();
  auto* facts = pane ? pane->findChild<QTreeWidget*>("lvwTrack", Qt::FindDirectChildrenOnly) : nullptr;
  // isHidden is true only when List itself was hidden, so a pane not yet on screen still gets its
  // facts.
  const bool track = HasObject(Node) && NodeKind(Node) == itTrack && !List->isHidden();
  if (!facts) {
    auto* layout = pane ? qobject_cast<QBoxLayout*>(pane->layout()) : nullptr;
    // Nothing is created until the first track is shown, and only in a pane with a box layout to
    // insert into.
    if (!track || !layout) return;
    facts = MakeDetailList(pane);
    facts->setObjectName("lvwTrack");
    facts->setSelectionMode(QAbstractItemView::NoSelection);
    facts->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    facts->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    layout->insertWidget(layout->indexOf(List), facts);
  }
  facts->clear();
  facts->setVisible(track);
  if (!track) return;
  ShowTable(facts, TrackDetailRows(*NodeTrack(Node), Settings.NumberStyle()));
  for (int c = 0; c < facts->columnCount(); ++c) facts->resizeColumnToContents(c);
  // As tall as its rows: the sector list below keeps the rest of the pane.
  const int rows = facts->topLevelItemCount();
  // Five rows of 20 pixels in a 1 pixel frame give 5 * 20 + 2 = 102. With scroll bars off, a
  // smaller height would cut rows off with no way to reach them.
  facts->setFixedHeight(rows * std::max(1, facts->sizeHintForRow(0)) + 2 * facts->frameWidth());
}

// A list that never had the property gives an invalid variant, which reads as false.
bool IsSectorList(const QTreeWidget* List) { return List->property("SectorPopup").toBool(); }

std::vector<TDSKSector*> SelectedSectors(const QTreeWidget* List) {
  std::vector<TDSKSector*> sectors;
  if (!IsSectorList(List)) return sectors;
  // Walking the items keeps list order whatever order the rows were selected in.
  for (int i = 0; i < List->topLevelItemCount(); ++i) {
    const QTreeWidgetItem* row = List->topLevelItem(i);
    if (!row->isSelected()) continue;
    if (TDSKSector* sector = NodeAs<TDSKSector>(row)) sectors.push_back(sector);
  }
  return sectors;
}

void SelectAllRows(QTreeWidget* List) {
  List->setUpdatesEnabled(false);
  List->selectAll();
  List->setUpdatesEnabled(true);
}

QString GetListViewAsText(QTreeWidget* ForListView) {
  QString result;
  const int columns = ForListView->columnCount();
  // The captions are written even when no row is selected, so the result is never empty.
  for (int c = 0; c < columns; ++c) result += ForListView->headerItem()->text(c) + "\t";
  result += "\r\n";
  for (int i = 0; i < ForListView->topLevelItemCount(); ++i) {
    const QTreeWidgetItem* row = ForListView->topLevelItem(i);
    if (!row->isSelected()) continue;
    for (int c = 0; c < columns; ++c) result += row->text(c) + "\t";
    result += "\r\n";
  }
  return result;
}
