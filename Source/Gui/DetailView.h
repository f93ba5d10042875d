#pragma once
// The detail list on the right: the core's detail rows as a report with grid lines,
// the rows of a found match, and the list as clipboard text.

#include <QString>
#include <QStyledItemDelegate>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace quilvane {
class TDSKSector;
struct TDetailTable;
}  // namespace quilvane

class QTreeWidget;
class QTreeWidgetItem;
class QWidget;
class TSettings;

// Paints a cell as usual, then its right and bottom grid lines. A style sheet on the
// items would drop the style's selection colours and hide the selected rows.
class TGridDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override;
};

// The list view itself, set up as the detail pane shows it: a report with grid lines.
QTreeWidget* MakeDetailList(QWidget* Parent);
// Copies a table of rows into the list in one step.
void ShowTable(QTreeWidget* List, const quilvane::TDetailTable& Table);
// Fills the cleared List with the details of Node (not the map, which is no list).
void ShowNodeDetails(QTreeWidget* List, const QTreeWidgetItem* Node, const TSettings& Settings);
// Above List, a key/value list of the track's header facts (data rate, recording mode...)
// while Node is a track; hidden for every other node. Made on first use, beside List.
void ShowTrackDetails(QTreeWidget* List, const QTreeWidgetItem* Node, const TSettings& Settings);
// Whether List shows a track's sectors, where the sector commands apply.
bool IsSectorList(const QTreeWidget* List);
// The sectors of the selected rows, in list order, when List shows a track's sectors.
std::vector<quilvane::TDSKSector*> SelectedSectors(const QTreeWidget* List);

// Selects every row without a repaint per row.
void SelectAllRows(QTreeWidget* List);

// The clipboard text of a list: a header line of captions, then the selected rows,
// each field followed by a tab and each line by CR LF.
QString GetListViewAsText(QTreeWidget* ForListView);
