#include "SectorCommands.h"

#include <QApplication>
#include <QScreen>
#include <QStyle>
#include <algorithm>

#include "DetailView.h"
#include "DskImage.h"
#include "GuiUtils.h"
#include "SectorProperties.h"
#include "UndoCommands.h"
#include "Workspace.h"
#include "WorkspaceTree.h"

using namespace quilvane;

namespace {

// The undo step finds out which sectors really changed, so a command that changes
// nothing leaves the image unchanged.
void ResetSectorFDC(TDSKSector& Sector) { Sector.ResetFDC(); }

void FormatSector(TDSKSector& Sector) {
  const TDSKTrack* track = Sector.ParentTrack();
  if (!track) return;
  // Gives the sector the size code of its size too.
  Sector.Format(std::min(track->SectorSize, MaxSectorSize), track->Filler);
}

void UnformatSector(TDSKSector& Sector) { Sector.Unformat(); }

// The warning for a command on the sectors, or on the whole of the track when given.
bool ConfirmSectors(TWorkspace& Workspace, const QString& Action, const TSectorTargets& Targets) {
  if (Targets.Track) return Workspace.ConfirmChange(Action, "track");
  if (Targets.Sectors.size() == 1) return Workspace.ConfirmChange(Action, "sector");
  return Workspace.ConfirmChangeOf(Action, QString("these %1 sectors").arg(Targets.Sectors.size()));
}

// The undo step's name: "Format track 3", "Format sector 2 of track 3", "Format 4 sectors".
QString StepName(const QString& Step, const TSectorTargets& Targets) {
  if (Targets.Track) return Step + " " + TrackName(*Targets.Track);
  if (Targets.Sectors.size() == 1) return Step + " " + SectorName(*Targets.Sectors.front());
  return Step + QString(" %1 sectors").arg(Targets.Sectors.size());
}

void ChangeSectors(TWorkspace& Workspace, const QString& Action, const QString& Step, const TSectorTargets& Targets,
                   void (*Apply)(TDSKSector&)) {
  if (Targets.Sectors.empty() || !ConfirmSectors(Workspace, Action, Targets)) return;
  Workspace.Push(ImageOf(Targets.Sectors.front()),
                 new TSectorsCommand(StepName(Step, Targets), Targets.Sectors, Apply));
}

}  // namespace

TSectorTargets PopupTargets(const QTreeWidgetItem* Node, const QTreeWidget* List, bool OnList) {
  TSectorTargets targets;
  if (!Node) return targets;
  if (OnList) {
    targets.Sectors = SelectedSectors(List);
  } else if (TDSKTrack* track = NodeTrack(Node)) {
    for (auto& sector : track->Sector) targets.Sectors.push_back(sector.get());
    targets.Track = track;
  } else if (TDSKSector* sector = NodeSector(Node)) {
    targets.Sectors.push_back(sector);
  }
  return targets;
}

void ShowSectorProperties(TWorkspace& Workspace, const TSectorTargets& Targets) {
  // A track's windows would all open centred on one spot, looking like one window; they
  // are laid down a title bar apart around that spot, the whole stack kept on the screen.
  QWidget* parent = Workspace.DialogParent();
  const int step = (parent ? parent->style() : QApplication::style())->pixelMetric(QStyle::PM_TitleBarHeight) + 4;
  const int count = static_cast<int>(Targets.Sectors.size());
  for (int i = 0; i < count; ++i) {
    auto* dialog = new TfrmSector(Workspace, Targets.Sectors[static_cast<size_t>(i)]);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QRect frame = dialog->frameGeometry();
    const int spread = (count - 1) * step;
    const QRect stack(frame.topLeft() - QPoint(spread / 2, spread / 2), frame.size() + QSize(spread, spread));
    const QPoint corner = FitInto(stack, dialog->screen() ? dialog->screen()->availableGeometry() : QRect()).topLeft();
    frame.moveTopLeft(corner + QPoint(i * step, i * step));
    dialog->move(frame.topLeft());
    dialog->show();
  }
}

void ResetSectorFDCFlags(TWorkspace& Workspace, const TSectorTargets& Targets) {
  ChangeSectors(Workspace, "reset FDC flags for", "Reset FDC flags of", Targets, ResetSectorFDC);
}

void FormatSectors(TWorkspace& Workspace, const TSectorTargets& Targets) {
  ChangeSectors(Workspace, "format", "Format", Targets, FormatSector);
}

void UnformatSectors(TWorkspace& Workspace, const TSectorTargets& Targets) {
  if (!Targets.Track || Targets.Sectors.empty()) {
    ChangeSectors(Workspace, "unformat", "Unformat", Targets, UnformatSector);
    return;
  }
  if (!Workspace.ConfirmChange("unformat", "track")) return;
  Workspace.Push(ImageOf(Targets.Track), new TTrackUnformatCommand(Workspace, *Targets.Track));
}
