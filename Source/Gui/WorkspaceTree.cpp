/*
 * Builds the tree of open images and answers questions about its nodes. Column 0 of a node holds
 * its kind and, in most cases, a TNodeRef to the model object it shows; the Node functions read
 * the two together. BuildImageBranch makes the upper levels at once but leaves track lists and
 * tracks pending, and FillBranch completes them when a node is expanded or MakeNodePath walks
 * through it. FindNode takes the same walk without making anything. The references are plain
 * pointers that own nothing, so the nodes of an image or a sector have to go before the object
 * itself does.
 */
#include "WorkspaceTree.h"

#include <QFileInfo>
#include <QFontMetrics>
#include <QTreeWidget>
#include <algorithm>
#include <memory>

#include "ContainerFiles.h"
#include "DetailRows.h"
#include "DiskFiles.h"
#include "DskImage.h"
#include "GuiUtils.h"

using namespace quilvane;

namespace {

// An image's root: the file's name, or "games.zip: disks/a.dsk" for an archive's member,
// whose own name may hold folders.
QString Caption(const QString& Path) {
  // What follows the archive's path is kept whole. QFileInfo on the full path would cut
  // "disks/a.dsk" down to "a.dsk" and lose the archive's name with it.
  const qsizetype archive = ArchivePathLength(Path);
  return archive > 0 ? QFileInfo(Path.left(archive)).fileName() + Path.mid(archive) : QFileInfo(Path).fileName();
}

// Without a Parent the node belongs to the caller until it is added somewhere. Icons is indexed by
// the kind's number, so the array has to follow the order of ItemType.
QTreeWidgetItem* MakeNode(QTreeWidgetItem* Parent, const QString& Text, ItemType Kind, const TNodeRef& Ref,
                          const std::array<QIcon, ItemTypeCount>& Icons) {
  auto* node = Parent ? new QTreeWidgetItem(Parent) : new QTreeWidgetItem();
  node->setText(0, Text);
  node->setData(0, KindRole, static_cast<int>(Kind));
  SetNodeRef(node, Ref);
  node->setIcon(0, Icons[static_cast<size_t>(Kind)]);
  return node;
}

// Set on a node whose children are made when it is first expanded or looked into.
constexpr int PendingRole = Qt::UserRole + 2;

// A node without children in the model is left unmarked and shows no arrow. For the others the
// arrow has to be forced, since Qt sees no children yet. PendingRole shares column 0 with KindRole
// and ObjectRole and must differ from both.
void SetPending(QTreeWidgetItem* Node, bool HasChildren) {
  if (!HasChildren) return;
  Node->setData(0, PendingRole, true);
  Node->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
}

bool IsPending(const QTreeWidgetItem* Node) { return Node->data(0, PendingRole).toBool(); }

// Handing the arrow back to Qt lets a node that is emptied later lose it.
void ClearPending(QTreeWidgetItem* Node) {
  Node->setData(0, PendingRole, QVariant());
  Node->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicatorWhenChildless);
}

// The nodes are made without a parent and added in one call, which spares the tree an insertion
// per sector. The number in the text is the position in the track counted from 0, so the third
// sector is "Sector 2" whatever its ID.
void MakeSectorNodes(QTreeWidgetItem* TrackNode, TDSKTrack& Track, const std::array<QIcon, ItemTypeCount>& Icons) {
  QList<QTreeWidgetItem*> nodes;
  nodes.reserve(static_cast<qsizetype>(Track.Sector.size()));
  for (size_t e = 0; e < Track.Sector.size(); ++e)
    nodes << MakeNode(nullptr, QString("Sector %1").arg(e), itSector, Track.Sector[e].get(), Icons);
  TrackNode->addChildren(nodes);
}

void MakeTrackNodes(QTreeWidgetItem* TracksNode, TDSKSide& Side, const std::array<QIcon, ItemTypeCount>& Icons) {
  QList<QTreeWidgetItem*> nodes;
  nodes.reserve(static_cast<qsizetype>(Side.Track.size()));
  for (size_t t = 0; t < Side.Track.size(); ++t) {
    TDSKTrack* track = Side.Track[t].get();
    nodes << MakeNode(nullptr, QString("Track %1").arg(t), itTrack, track, Icons);
    // Only the track is made here; its sectors wait for a FillBranch of their own, and a track
    // without sectors gets no arrow.
    SetPending(nodes.back(), !track->Sector.empty());
  }
  TracksNode->addChildren(nodes);
}

// The tree's own icon set, kept beside it for the nodes made on expansion.
class TNodeIcons : public QObject {
 public:
  // As a child of the tree it is destroyed with it, and the connection ends then too. IconsFor
  // finds it among the tree's direct children by its object name, so the two spellings must agree.
  explicit TNodeIcons(QTreeWidget* Tree) : QObject(Tree), Icons(MakeNodeIcons()) {
    setObjectName("NodeIcons");
    connect(Tree, &QTreeWidget::itemExpanded, this, [](QTreeWidgetItem* Node) { FillBranch(Node); });
  }
  const std::array<QIcon, ItemTypeCount> Icons;
};

std::array<QIcon, ItemTypeCount> IconsFor(const QTreeWidgetItem* Node) {
  if (const QTreeWidget* tree = Node->treeWidget())
    if (const auto* icons = tree->findChild<TNodeIcons*>("NodeIcons", Qt::FindDirectChildrenOnly)) return icons->Icons;
  // Reached by a node that is in no tree, or in a tree without the icon object; a fresh set is
  // made for the call.
  return MakeNodeIcons();
}

// The child of Parent standing for Object, looked for first at the index the model gives it.
template <typename T>
QTreeWidgetItem* ChildFor(QTreeWidgetItem* Parent, const quilvane::TOwnedList<T>& Siblings, const T* Object) {
  // Nodes are normally in model order, so the object at index 5 is tried at child 5 first. The
  // scan below covers a tree and a model that have drifted apart, and an object missing from
  // Siblings, whose index is then the list's size. Null means that no child stands for it.
  const auto at =
      std::find_if(Siblings.begin(), Siblings.end(), [Object](const auto& Own) { return Own.get() == Object; });
  const int index = static_cast<int>(at - Siblings.begin());
  if (index < Parent->childCount() && NodeAs<T>(Parent->child(index)) == Object) return Parent->child(index);
  for (int i = 0; i < Parent->childCount(); ++i)
    if (NodeAs<T>(Parent->child(i)) == Object) return Parent->child(i);
  return nullptr;
}

// The node of a track or sector, found along its path from the image's root; a branch
// not made yet is made when Make is set, else there is no node.
QTreeWidgetItem* TrackPathNode(const QTreeWidget* Tree, TDSKTrack* Track, TDSKSector* Sector, bool Make) {
  // Climbs the model from the track to its image, then goes down the tree by the same steps. A
  // missing parent anywhere gives no node. The track itself has to be alive, as it is asked for
  // its parent.
  TDSKSide* side = Track ? Track->ParentSide() : nullptr;
  TDSKDisk* disk = side ? side->ParentDisk() : nullptr;
  QTreeWidgetItem* root = disk ? FindImageNode(Tree, disk->ParentImage()) : nullptr;
  if (!root) return nullptr;
  QTreeWidgetItem* tracks = nullptr;
  for (int i = 0; i < root->childCount() && !tracks; ++i) {
    QTreeWidgetItem* sideNode = root->child(i);
    if (NodeSide(sideNode) != side) continue;
    for (int j = 0; j < sideNode->childCount() && !tracks; ++j)
      if (NodeKind(sideNode->child(j)) == itTracksAll) tracks = sideNode->child(j);
  }
  // Null here can mean "not made yet" and says nothing about whether the track exists in the
  // model.
  if (!tracks || (IsPending(tracks) && !Make)) return nullptr;
  FillBranch(tracks);
  QTreeWidgetItem* trackNode = ChildFor(tracks, side->Track, Track);
  // Without a sector the track's own node is the answer, and its sectors stay unmade.
  if (!Sector || !trackNode) return trackNode;
  if (IsPending(trackNode) && !Make) return nullptr;
  FillBranch(trackNode);
  return ChildFor(trackNode, Track->Sector, Sector);
}

QTreeWidgetItem* PathNode(const QTreeWidget* Tree, const TNodeRef& Ref, bool Make) {
  // A reference holding a null sector is passed on as a null track, for which there is no node.
  if (auto* const* sector = std::get_if<TDSKSector*>(&Ref))
    return TrackPathNode(Tree, *sector ? (*sector)->ParentTrack() : nullptr, *sector, Make);
  if (auto* const* track = std::get_if<TDSKTrack*>(&Ref)) return TrackPathNode(Tree, *track, nullptr, Make);
  // Every other object sits above the track lists, which need no search.
  std::vector<QTreeWidgetItem*> stack;
  // Pushed from last to first so that nodes are popped from top to bottom, parents before
  // children. This matters because several nodes share one reference: an image's root and its
  // Files node both hold the image, and a side's node comes before its Map and Tracks. The search
  // returns the uppermost.
  for (int i = Tree->topLevelItemCount() - 1; i >= 0; --i) stack.push_back(Tree->topLevelItem(i));
  while (!stack.empty()) {
    QTreeWidgetItem* node = stack.back();
    stack.pop_back();
    if (NodeRef(node) == Ref) return node;
    if (NodeKind(node) == itTracksAll) continue;
    for (int i = node->childCount() - 1; i >= 0; --i) stack.push_back(node->child(i));
  }
  return nullptr;
}

}  // namespace

// Does nothing on null or on a node already filled, so it can be called at each step of a walk
// without making children twice.
void FillBranch(QTreeWidgetItem* Node) {
  if (!Node || !IsPending(Node)) return;
  // The mark goes before the children are made, so a further call finds nothing left to do.
  ClearPending(Node);
  if (NodeKind(Node) == itTracksAll) {
    if (TDSKSide* side = NodeSide(Node)) MakeTrackNodes(Node, *side, IconsFor(Node));
  } else if (TDSKTrack* track = NodeTrack(Node)) {
    MakeSectorNodes(Node, *track, IconsFor(Node));
  }
}

// Null reads as itFiles, a real kind. Where that would matter, the caller has to test the node as
// well, as the functions below do.
ItemType NodeKind(const QTreeWidgetItem* Node) {
  return Node ? static_cast<ItemType>(Node->data(0, KindRole).toInt()) : itFiles;
}

TNodeRef NodeRef(const QTreeWidgetItem* Node) {
  return Node ? Node->data(0, ObjectRole).value<TNodeRef>() : TNodeRef();
}

// An empty reference is not stored, so this cannot clear one that is already set.
void SetNodeRef(QTreeWidgetItem* Node, const TNodeRef& Ref) {
  if (!std::holds_alternative<std::monostate>(Ref)) Node->setData(0, ObjectRole, QVariant::fromValue(Ref));
}

bool HasObject(const QTreeWidgetItem* Node) { return !std::holds_alternative<std::monostate>(NodeRef(Node)); }

bool IsDiskNode(const QTreeWidgetItem* Node) {
  const ItemType kind = NodeKind(Node);
  return Node && (kind == itDisk || kind == itDiskCorrupt);
}

// Only an image's root answers. The Files node holds the image too, but gives null here because of
// its kind.
TDSKImage* NodeImage(const QTreeWidgetItem* Node) { return IsDiskNode(Node) ? NodeAs<TDSKImage>(Node) : nullptr; }

// The side's own node, its Map and its Tracks all hold the same side, so each of them answers.
TDSKSide* NodeSide(const QTreeWidgetItem* Node) {
  const ItemType kind = NodeKind(Node);
  return Node && (kind == itSide0 || kind == itSide1 || kind == itTracksAll || kind == itAnalyse)
             ? NodeAs<TDSKSide>(Node)
             : nullptr;
}

TDSKTrack* NodeTrack(const QTreeWidgetItem* Node) {
  return Node && NodeKind(Node) == itTrack ? NodeAs<TDSKTrack>(Node) : nullptr;
}

TDSKSector* NodeSector(const QTreeWidgetItem* Node) {
  return Node && NodeKind(Node) == itSector ? NodeAs<TDSKSector>(Node) : nullptr;
}

// Starts with the node itself and climbs to the root. Null comes back for a null node or one
// outside an image's branch.
TDSKImage* ImageOf(const QTreeWidgetItem* Node) {
  for (; Node; Node = Node->parent())
    if (TDSKImage* image = NodeImage(Node)) return image;
  return nullptr;
}

QTreeWidget* MakeWorkspaceTree(QWidget* Parent) {
  auto* tree = new QTreeWidget(Parent);
  tree->setObjectName("tvwMain");
  tree->setHeaderHidden(true);
  tree->setColumnCount(1);
  tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
  tree->setSelectionMode(QAbstractItemView::SingleSelection);
  tree->setSelectionBehavior(QAbstractItemView::SelectRows);
  // Many images open collapsed: their roots show that they open.
  tree->setRootIsDecorated(true);
  tree->setIndentation(19);
  tree->setIconSize(QSize(16, 16));
  tree->setUniformRowHeights(true);
  // Disk names often differ only at their ends ("…Side A.dsk", "…Side B.dsk").
  tree->setTextElideMode(Qt::ElideMiddle);
  tree->setExpandsOnDoubleClick(true);
  // Qt then only emits customContextMenuRequested, and the menu is up to whoever connects to it.
  tree->setContextMenuPolicy(Qt::CustomContextMenu);
  // The tree owns this object through the parent it is given. Its connection is what fills pending
  // nodes on expansion; without it they would show an arrow and open empty.
  new TNodeIcons(tree);
  return tree;
}

QTreeWidgetItem* OpenViewNode(const QTreeWidget* Tree, QTreeWidgetItem* Root, const QString& View) {
  // Accepts a null Parent, so an image without sides needs no test of its own: the lookups under
  // its missing side find nothing.
  const auto child = [](QTreeWidgetItem* Parent, ItemType Kind) -> QTreeWidgetItem* {
    for (int i = 0; Parent && i < Parent->childCount(); ++i)
      if (NodeKind(Parent->child(i)) == Kind) return Parent->child(i);
    return nullptr;
  };
  QTreeWidgetItem* side = child(Root, itSide0);
  QTreeWidgetItem* found = nullptr;
  if (View == QLatin1String("Specification")) found = child(Root, itSpecification);
  if (View == QLatin1String("Map")) found = child(side, itAnalyse);
  if (View == QLatin1String("Track list")) found = child(side, itTracksAll);
  if (View == QLatin1String("First sector")) {
    TDSKSide* model = NodeSide(side);
    TDSKTrack* track = model && !model->Track.empty() ? model->Track[0].get() : nullptr;
    // The sector's node has usually not been made yet, so the path to it is made here; FindNode
    // would give null.
    if (track && !track->Sector.empty()) found = MakeNodePath(Tree, track->Sector[0].get());
  }
  // An unknown view name, or a view this image lacks, ends at the root.
  return found ? found : Root;
}

// Returns a detached branch that the caller owns until it adds it to a tree.
QTreeWidgetItem* BuildImageBranch(TDSKImage& Image, const std::array<QIcon, ItemTypeCount>& Icons) {
  TDSKDisk& disk = Image.Disk();
  QTreeWidgetItem* root =
      MakeNode(nullptr, Caption(PathText(Image.FileName())), Image.Corrupt() ? itDiskCorrupt : itDisk, &Image, Icons);
  // The pane is narrow; the full path is a hover away.
  root->setToolTip(0, PathText(Image.FileName()));
  // An image without sides stays a bare root, with no Files or Messages node either.
  if (disk.GetSides() == 0) return root;
  if (HasSpecificationNode(Image)) MakeNode(root, "Specification", itSpecification, &disk.Specification(), Icons);
  if (HasFilesNode(Image)) MakeNode(root, "Files", itFiles, &Image, Icons);
  for (size_t s = 0; s < disk.Side.size(); ++s) {
    TDSKSide* side = disk.Side[s].get();
    // Each side after the first gets the kind itSide1; the number shown comes from the index.
    QTreeWidgetItem* sideNode = MakeNode(root, QString("Side %1").arg(s), s == 0 ? itSide0 : itSide1, side, Icons);
    MakeNode(sideNode, "Map", itAnalyse, side, Icons);
    // Tracks and sectors are made when the list is first opened: most never are.
    SetPending(MakeNode(sideNode, "Tracks", itTracksAll, side, Icons), !side->Track.empty());
  }
  if (HasMessagesNode(Image)) MakeNode(root, "Messages", itMessages, &Image.Messages, Icons);
  return root;
}

QTreeWidgetItem* AddImageBranch(QTreeWidget* Tree, TDSKImage& Image, const std::array<QIcon, ItemTypeCount>& Icons,
                                bool Expand) {
  // Built detached and added in one step: thousands of nodes for a full disk, without
  // a repaint or a layout per node.
  Tree->setUpdatesEnabled(false);
  QTreeWidgetItem* root = BuildImageBranch(Image, Icons);
  Tree->addTopLevelItem(root);
  Tree->setUpdatesEnabled(true);
  // Expansion comes after the adding because Qt keeps that state in the view, and an item outside
  // a tree has none.
  if (Expand) ExpandImageBranch(root);
  return root;
}

// With one side, that side is opened as well, so its Map and Tracks show at once. With two, only
// the root opens.
void ExpandImageBranch(QTreeWidgetItem* Root) {
  const TDSKImage* image = NodeImage(Root);
  if (!image) return;
  Root->setExpanded(true);
  if (image->Disk().GetSides() == 1)
    for (int i = 0; i < Root->childCount(); ++i)
      if (NodeKind(Root->child(i)) == itSide0) Root->child(i)->setExpanded(true);
}

// Measures the roots' captions alone, not the nodes below them. With a widest caption of 200,
// icons of 16, an indentation of 19 and a frame of 1, chrome is 16 + 8 + 19 + 2 + 24 = 69 and the
// width 269 before the limits.
int FittedTreeWidth(const QTreeWidget* Tree, int Minimum, int Maximum) {
  const QFontMetrics metrics(Tree->font());
  int widest = 0;
  for (int i = 0; i < Tree->topLevelItemCount(); ++i)
    widest = std::max(widest, metrics.horizontalAdvance(Tree->topLevelItem(i)->text(0)));
  // The icon, its gap, a child level's indent and the frame and scroll bar around them.
  const int chrome = Tree->iconSize().width() + 8 + Tree->indentation() + 2 * Tree->frameWidth() + 24;
  // std::clamp needs its upper bound to be no less than the lower. With a Minimum of 200 and a
  // Maximum of 150 the bound is raised to 200, so Minimum wins.
  return std::clamp(widest + chrome, Minimum, std::max(Minimum, Maximum));
}

// Returns the root just above the removed one, or null when the first was removed or the image has
// no node. Listeners on the tree do not hear of the selection being cleared.
QTreeWidgetItem* RemoveImageBranch(QTreeWidget* Tree, const TDSKImage* Image) {
  QTreeWidgetItem* root = FindImageNode(Tree, Image);
  if (!root) return nullptr;
  const int index = Tree->indexOfTopLevelItem(root);
  QTreeWidgetItem* current = Tree->currentItem();
  if (current && current->isSelected() && ImageOf(current) == Image) {
    // Deleting the current branch must not make Qt pick a neighbour on its own.
    const QSignalBlocker block(Tree);
    Tree->setCurrentItem(nullptr);
    Tree->clearSelection();
  }
  delete root;
  // The item above keeps its index when the one below it goes: with root 2 removed, item 1 is
  // still the neighbour.
  return index > 0 ? Tree->topLevelItem(index - 1) : nullptr;
}

// Text and tooltip both come from the path, so they change together. An image without a node is
// passed over.
void RenameImageBranch(QTreeWidget* Tree, const TDSKImage* Image) {
  if (QTreeWidgetItem* root = FindImageNode(Tree, Image)) {
    const QString path = PathText(Image->FileName());
    root->setText(0, Caption(path));
    root->setToolTip(0, path);
  }
}

// Leaves the node childless and no longer pending, the state in which AddTrackSectors fills it at
// once. Call it while the track is still alive, since FindNode climbs from it. If the track's node
// was never made there is nothing to drop, and the list is built from the model when it is opened.
void DropTrackSectors(QTreeWidget* Tree, TDSKTrack* Track) {
  if (QTreeWidgetItem* node = FindNode(Tree, Track)) {
    ClearPending(node);
    for (QTreeWidgetItem* child : node->takeChildren()) delete child;
  }
}

void AddTrackSectors(QTreeWidget* Tree, TDSKTrack* Track, const std::array<QIcon, ItemTypeCount>& Icons) {
  // A track whose sectors were never shown gets them when it is opened.
  if (QTreeWidgetItem* node = FindNode(Tree, Track); node && node->childCount() == 0 && !IsPending(node))
    MakeSectorNodes(node, *Track, Icons);
}

// Null can also mean that the node is still to be made, as the children of a pending node are not
// looked for.
QTreeWidgetItem* FindNode(const QTreeWidget* Tree, const TNodeRef& Ref) { return PathNode(Tree, Ref, false); }

// Tree is const, yet pending branches on the way to the object get their children here.
QTreeWidgetItem* MakeNodePath(const QTreeWidget* Tree, const TNodeRef& Ref) { return PathNode(Tree, Ref, true); }

QTreeWidgetItem* FindImageNode(const QTreeWidget* Tree, const TDSKImage* Image) {
  // The newest image is the one asked for most while images are being added.
  if (const int last = Tree->topLevelItemCount() - 1; last >= 0 && NodeImage(Tree->topLevelItem(last)) == Image)
    return Tree->topLevelItem(last);
  // The scan goes by address alone, so Image is compared and never dereferenced.
  for (int i = 0; i < Tree->topLevelItemCount(); ++i)
    if (NodeImage(Tree->topLevelItem(i)) == Image) return Tree->topLevelItem(i);
  return nullptr;
}

// Builds the title from the node up to its root, for example "a.dsk > Side 0 > Track 3 > Sector
// 1". The "Tracks" level is left out unless it is the selected node itself.
QString GetTitle(const QTreeWidgetItem* Node, const QTreeWidgetItem* Selected) {
  QString result;
  for (; Node; Node = Node->parent()) {
    if (NodeKind(Node) == itTracksAll && Node != Selected) continue;
    result = Node->text(0) + " > " + result;
  }
  // Removes the last " > ". For a null node the text is empty and chop leaves it so.
  result.chop(3);
  return result;
}

// The search begins at the innermost object the node stands for: a sector, a track or a side,
// which covers Map and Tracks too. Other nodes, such as the root or Files, begin where the image
// itself says. A node outside an image gives an empty match.
TDSKTextMatch FindTextFromNode(const QTreeWidgetItem* Node, const std::string& Text, bool MatchCase) {
  TDSKImage* image = ImageOf(Node);
  if (!image) return {};
  TDSKSector* start = nullptr;
  if (const TDSKSector* sector = NodeSector(Node))
    start = image->GetSearchStart(*sector);
  else if (const TDSKTrack* track = NodeTrack(Node))
    start = image->GetSearchStart(*track);
  else if (const TDSKSide* side = NodeSide(Node))
    start = image->GetSearchStart(*side);
  else
    start = image->GetSearchStart();
  return image->FindTextFrom(start, Text, MatchCase);
}
