#include "SectorCommands.h"

#include <QApplication>
#include <QScreen>
#include <QStyle>
#include <algorithm>

#include "DskImage.h"
#include "GuiUtils.h"
#include "SectorProperties.h"
#include "Workspace.h"

namespace {

// Each returns whether it changed the sector, so a command that changes nothing leaves
// the image unchanged.
bool ResetSectorFDC(TDSKSector& Sector) {
  const bool flagged = Sector.FDCStatus[1] != 0 || Sector.FDCStatus[2] != 0;
  Sector.ResetFDC();
  return flagged;
}

bool FormatSector(TDSKSector& Sector) {
  const TDSKTrack* track = Sector.ParentTrack();
  if (!track) return false;
  const uint16_t size = std::min(track->SectorSize, MaxSectorSize);
  if (Sector.DataSize() == size && Sector.FDCSize == GetFDCSectorSize(size) &&
      (size == 0 || Sector.GetFillByte() == track->Filler))
    return false;
  Sector.Format(size, track->Filler);  // gives the sector the size code of its size too
  return true;
}

bool UnformatSector(TDSKSector& Sector) {
  if (Sector.DataSize() == 0) return false;
  Sector.Unformat();
  return true;
}

// The warning for a command on the sectors, or on the whole of the track when given.
bool ConfirmSectors(TWorkspace& Workspace, const QString& Action, const TSectorTargets& Targets) {
  if (Targets.Track) return Workspace.ConfirmChange(Action, "track");
  if (Targets.Sectors.size() == 1) return Workspace.ConfirmChange(Action, "sector");
  return Workspace.ConfirmChangeOf(Action, QString("these %1 sectors").arg(Targets.Sectors.size()));
}

template <typename Change>
void ChangeSectors(TWorkspace& Workspace, const QString& Action, const TSectorTargets& Targets, Change Apply) {
  if (Targets.Sectors.empty() || !ConfirmSectors(Workspace, Action, Targets)) return;
  bool changed = false;
  for (TDSKSector* sector : Targets.Sectors) changed = Apply(*sector) || changed;
  if (changed) Workspace.MarkChanged(ImageOf(Targets.Sectors.front()));
}

}  // namespace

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
  ChangeSectors(Workspace, "reset FDC flags for", Targets, ResetSectorFDC);
}

void FormatSectors(TWorkspace& Workspace, const TSectorTargets& Targets) {
  ChangeSectors(Workspace, "format", Targets, FormatSector);
}

void UnformatSectors(TWorkspace& Workspace, const TSectorTargets& Targets) {
  if (!Targets.Track || Targets.Sectors.empty()) {
    ChangeSectors(Workspace, "unformat", Targets, UnformatSector);
    return;
  }
  if (!Workspace.ConfirmChange("unformat", "track")) return;
  emit Workspace.trackUnformatting(Targets.Track);
  Targets.Track->Unformat();
  Workspace.MarkChanged(ImageOf(Targets.Track));
}
