#pragma once
// The sector popup's commands on the sectors the user chose; the window only says
// which.

#include <vector>

namespace quilvane {
class TDSKSector;
class TDSKTrack;
}  // namespace quilvane

class QTreeWidget;
class QTreeWidgetItem;
class TWorkspace;

// What a sector command acts on: the sectors, and their track when it is the whole of
// that track (chosen in the tree).
struct TSectorTargets {
  std::vector<quilvane::TDSKSector*> Sectors;
  quilvane::TDSKTrack* Track = nullptr;
};

// What the sector popup acts on: the selected sector rows of List when it was opened
// there, otherwise the tree Node's sectors (and its track, for a track).
TSectorTargets PopupTargets(const QTreeWidgetItem* Node, const QTreeWidget* List, bool OnList);
// Opens a properties window per sector, a track's windows stacked a title bar apart.
void ShowSectorProperties(TWorkspace& Workspace, const TSectorTargets& Targets);
// Each asks first and marks the image changed only when a sector really changed.
void ResetSectorFDCFlags(TWorkspace& Workspace, const TSectorTargets& Targets);
// Formats as the track does: the track's sector size, every byte the track's filler.
void FormatSectors(TWorkspace& Workspace, const TSectorTargets& Targets);
// A whole track loses its sectors; single sectors lose their data.
void UnformatSectors(TWorkspace& Workspace, const TSectorTargets& Targets);
