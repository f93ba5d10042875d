#pragma once
// The workspace tree's nodes: their kinds, the model object each one stands for, the
// branch built for an image, and the way back from a node to its image.

#include <QIcon>
#include <QMetaType>
#include <QString>
#include <array>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "DskImage.h"

class QTreeWidget;
class QTreeWidgetItem;

// The kind of a workspace tree node; it also picks the node's icon.
enum ItemType : uint8_t {
  itDisk,
  itSpecification,
  itTracksAll,
  itTrack,
  itFiles,
  itSector,
  itAnalyse,
  itSides,
  itSide0,
  itSide1,
  itDiskCorrupt,
  itMessages
};
inline constexpr int ItemTypeCount = 12;

// Item data roles of the tree and the list: the kind (tree) and the model object.
inline constexpr int KindRole = Qt::UserRole;
inline constexpr int ObjectRole = Qt::UserRole + 1;

// The model object a tree node or list row stands for. The side's nodes (the side,
// its map and its track list) all hold the side; their kind tells them apart.
using TNodeRef = std::variant<std::monostate, quilvane::TDSKImage*, quilvane::TDSKSpecification*, quilvane::TDSKSide*,
                              quilvane::TDSKTrack*, quilvane::TDSKSector*, std::vector<std::string>*>;
Q_DECLARE_METATYPE(TNodeRef)

// The twelve 16x16 node icons, drawn in code, in ItemType order.
std::array<QIcon, ItemTypeCount> MakeNodeIcons();

// Node kind and object of a tree item (or list row, for the object).
ItemType NodeKind(const QTreeWidgetItem* Node);
TNodeRef NodeRef(const QTreeWidgetItem* Node);
void SetNodeRef(QTreeWidgetItem* Node, const TNodeRef& Ref);
bool HasObject(const QTreeWidgetItem* Node);
bool IsDiskNode(const QTreeWidgetItem* Node);
// The model object of a node or row when it is a T, whatever the node's kind.
template <typename T>
T* NodeAs(const QTreeWidgetItem* Node) {
  const TNodeRef ref = NodeRef(Node);
  const auto* object = std::get_if<T*>(&ref);
  return object ? *object : nullptr;
}
// The model object of a node when it is of that class, else null.
quilvane::TDSKImage* NodeImage(const QTreeWidgetItem* Node);
quilvane::TDSKSide* NodeSide(const QTreeWidgetItem* Node);
quilvane::TDSKTrack* NodeTrack(const QTreeWidgetItem* Node);
quilvane::TDSKSector* NodeSector(const QTreeWidgetItem* Node);
// The image whose branch holds Node.
quilvane::TDSKImage* ImageOf(const QTreeWidgetItem* Node);

// The tree view itself, set up as the workspace pane shows it.
QTreeWidget* MakeWorkspaceTree(QWidget* Parent);
// Image's branch, built detached so it can be added in one step.
QTreeWidgetItem* BuildImageBranch(quilvane::TDSKImage& Image, const std::array<QIcon, ItemTypeCount>& Icons);
// Adds Image's branch in one step, expanded to its side when it has only one; returns
// its root.
QTreeWidgetItem* AddImageBranch(QTreeWidget* Tree, quilvane::TDSKImage& Image,
                                const std::array<QIcon, ItemTypeCount>& Icons, bool Expand = true);
// Opens Root's branch as a lone image's is opened: the root, and its side when it has one.
void ExpandImageBranch(QTreeWidgetItem* Root);
// The width the tree needs to show its images' names whole, within [Minimum, Maximum].
int FittedTreeWidth(const QTreeWidget* Tree, int Minimum, int Maximum);
// Deletes Image's branch, first clearing the selection without a signal when it lies
// in that branch; returns the top-level node before it, or null.
QTreeWidgetItem* RemoveImageBranch(QTreeWidget* Tree, const quilvane::TDSKImage* Image);
// Image's root shows its name as it is now, its full path on hover.
void RenameImageBranch(QTreeWidget* Tree, const quilvane::TDSKImage* Image);
// The track's node loses its sector nodes.
void DropTrackSectors(QTreeWidget* Tree, quilvane::TDSKTrack* Track);
// The track's node gets its sector nodes back.
void AddTrackSectors(QTreeWidget* Tree, quilvane::TDSKTrack* Track, const std::array<QIcon, ItemTypeCount>& Icons);
// A track list's track nodes and a track's sector nodes are made when it is first
// expanded, or by this: it makes them for Node if they are not made yet.
void FillBranch(QTreeWidgetItem* Node);
// The node standing for Ref (the first in tree order), or null when its branch is not
// made yet.
QTreeWidgetItem* FindNode(const QTreeWidget* Tree, const TNodeRef& Ref);
// The same, making the branches on its path first, as for a node to be selected.
QTreeWidgetItem* MakeNodePath(const QTreeWidget* Tree, const TNodeRef& Ref);
// The node of Root's branch a newly opened image shows first, by the Options' "Open
// view" name: the disk, its specification, the first side's map or track list, or the
// first sector. A view the image has not got (no specification, no sector) is the disk.
QTreeWidgetItem* OpenViewNode(const QTreeWidget* Tree, QTreeWidgetItem* Root, const QString& View);
// The top-level node of Image's branch.
QTreeWidgetItem* FindImageNode(const QTreeWidget* Tree, const quilvane::TDSKImage* Image);
// The breadcrumb "a.dsk > Side 1 > Track 0": a track list node shows only when it is
// the selected one.
QString GetTitle(const QTreeWidgetItem* Node, const QTreeWidgetItem* Selected);
// Searches Node's image for Text: an image, side or track from its own first sector
// with data on, a sector from the one after it, so Find next moves on.
quilvane::TDSKTextMatch FindTextFromNode(const QTreeWidgetItem* Node, const std::string& Text, bool MatchCase);
