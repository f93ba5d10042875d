/*
 * Holds the steps that the undo stack runs to change sectors and tracks. A step's redo carries out
 * the edit, the first time when it is pushed, and its undo puts back what the step itself keeps:
 * records of the sectors, the sectors taken from a track, or the bytes replaced. The steps point
 * at live sectors and tracks, so those objects have to outlive them. A step found to change
 * nothing marks itself obsolete, which lets the stack drop it.
 */
#include "UndoCommands.h"

#include <QAction>
#include <QMenu>
#include <QUndoGroup>
#include <algorithm>

#include "Workspace.h"

using namespace quilvane;

namespace {

QString SideSuffix(const TDSKTrack* Track) {
  const TDSKSide* side = Track ? Track->ParentSide() : nullptr;
  const TDSKDisk* disk = side ? side->ParentDisk() : nullptr;
  return disk && disk->GetSides() > 1 ? QString(" of side %1").arg(int(side->Side) + 1) : QString();
}

// The bytes read the same at every index (unstored ones read as zero).
bool SameBytes(const TSectorData& A, const TSectorData& B) {
  // Bytes past the shorter one's stored part have to be zero: 1 2 equals 1 2 0 0 but not 1 2 0 5.
  const size_t common = std::min(A.Held(), B.Held());
  if (common && std::memcmp(A.Stored(), B.Stored(), common) != 0) return false;
  const TSectorData& longer = A.Held() > B.Held() ? A : B;
  return std::all_of(longer.Stored() + common, longer.Stored() + longer.Held(), [](uint8_t Byte) { return Byte == 0; });
}

// Bytes of the stored record from Offset on: the first DataSize are in Data, the rest in More.
void ReadStored(const TDSKSector& Sector, size_t Offset, std::vector<uint8_t>& Bytes) {
  for (size_t i = 0; i < Bytes.size(); ++i) Bytes[i] = Sector.StoredByte(Offset + i);
}

void WriteStored(TDSKSector& Sector, size_t Offset, const std::vector<uint8_t>& Bytes) {
  // With a DataSize of 512, four bytes at 510 split into two for Data and two for More from 0; at
  // 520 all go to More from 8. The test on Offset keeps the subtraction from wrapping.
  const size_t inData = Offset < Sector.DataSize() ? std::min(Bytes.size(), Sector.DataSize() - Offset) : 0;
  Sector.Data.Assign(Offset, Bytes.data(), inData);
  if (inData < Bytes.size())
    Sector.More.Assign(Offset + inData - Sector.DataSize(), Bytes.data() + inData, Bytes.size() - inData);
}

}  // namespace

QString TrackName(const TDSKTrack& Track) { return QString("track %1").arg(int(Track.Track)) + SideSuffix(&Track); }

QString SectorName(const TDSKSector& Sector) {
  return QString("sector %1 of track %2").arg(int(Sector.Sector)).arg(int(Sector.Track)) +
         SideSuffix(Sector.ParentTrack());
}

// ---- TSectorsCommand

TSectorsCommand::TSectorsCommand(const QString& Text, std::vector<TDSKSector*> Sectors, TEdit Edit)
    : QUndoCommand(Text), FEdit(std::move(Edit)) {
  for (TDSKSector* sector : Sectors)
    if (sector) FBefore.push_back({sector, std::nullopt, {}, 0, 0, 0, {}, 0});
}

TSectorsCommand::TBefore TSectorsCommand::Record(TDSKSector& Sector) {
  return {&Sector,           Sector.Data,    Sector.More,      Sector.MoreSize(),
          Sector.DataSize(), Sector.FDCSize, Sector.FDCStatus, Sector.ID};
}

void TSectorsCommand::redo() {
  if (FRecorded) {
    // Later runs repeat the edit, on the changed sectors only, so FEdit has to give the same
    // result each time.
    for (const TBefore& before : FBefore) FEdit(*before.Sector);
    return;
  }
  // The first run finds out what the edit changes and keeps only that.
  std::vector<TBefore> changed;
  for (const TBefore& target : FBefore) {
    TBefore before = Record(*target.Sector);
    FEdit(*target.Sector);
    const TDSKSector& after = *target.Sector;
    // An empty Data from here on means the bytes read the same, which saves keeping a copy and
    // tells undo to leave them.
    if (SameBytes(*before.Data, after.Data)) before.Data.reset();
    if (before.Data || before.MoreSize != after.MoreSize() || !SameBytes(before.More, after.More) ||
        before.DataSize != after.DataSize() || before.FDCSize != after.FDCSize || before.FDCStatus != after.FDCStatus ||
        before.ID != after.ID)
      changed.push_back(std::move(before));
  }
  FBefore = std::move(changed);
  FRecorded = true;
  // Nothing changed: the stack drops the step and the image stays as it was.
  if (FBefore.empty()) setObsolete(true);
}

void TSectorsCommand::undo() {
  // Backwards, since a sector listed twice has a second record taken after the first edit; the
  // oldest record must be put back last.
  for (auto it = FBefore.rbegin(); it != FBefore.rend(); ++it) {
    TDSKSector& sector = *it->Sector;
    if (it->Data) sector.Data = *it->Data;
    sector.SetDataSize(it->DataSize);
    // Setting the size drops the bytes past MaxSectorSize; they come back with it.
    sector.More = it->More;
    sector.SetMore(it->MoreSize);
    sector.FDCSize = it->FDCSize;
    sector.FDCStatus = it->FDCStatus;
    sector.ID = it->ID;
  }
}

// ---- TTrackUnformatCommand

TTrackUnformatCommand::TTrackUnformatCommand(TWorkspace& Workspace, TDSKTrack& Track)
    : QUndoCommand("Unformat " + TrackName(Track)), FWorkspace(Workspace), FTrack(Track) {}

void TTrackUnformatCommand::redo() {
  if (!FTrack.GetIsFormatted()) {
    setObsolete(true);
    return;
  }
  // Sent while the track still has its sectors, so windows showing them can let go first.
  emit FWorkspace.trackUnformatting(&FTrack);
  FSectors = FTrack.TakeSectors();
}

void TTrackUnformatCommand::undo() {
  FTrack.PutBackSectors(std::move(FSectors));
  FSectors.clear();
  emit FWorkspace.trackFormatted(&FTrack);
}

// ---- TByteEditCommand

TByteEditCommand::TByteEditCommand(TDSKSector& Sector, int32_t Offset, std::vector<uint8_t> Bytes, bool Continues)
    : QUndoCommand("Edit " + SectorName(Sector)),
      FSector(Sector),
      FOffset(Offset),
      FNew(std::move(Bytes)),
      FContinues(Continues) {
  FOld.resize(FNew.size());
  // Read now, so the step must be made before the new bytes are written.
  ReadStored(FSector, static_cast<size_t>(FOffset), FOld);
  if (FOld == FNew) setObsolete(true);
}

void TByteEditCommand::redo() { WriteStored(FSector, static_cast<size_t>(FOffset), FNew); }

void TByteEditCommand::undo() { WriteStored(FSector, static_cast<size_t>(FOffset), FOld); }

bool TByteEditCommand::mergeWith(const QUndoCommand* Other) {
  const auto* next = static_cast<const TByteEditCommand*>(Other);
  const auto end = static_cast<int32_t>(FOffset + FNew.size());
  // For 3 bytes at 10 the end is 13: a step at 13 joins on, one at 14 would leave a gap and stays
  // separate.
  if (!next->FContinues || &next->FSector != &FSector || next->FOffset < FOffset || next->FOffset > end) return false;
  for (size_t i = 0; i < next->FNew.size(); ++i) {
    const size_t at = static_cast<size_t>(next->FOffset - FOffset) + i;
    if (at < FNew.size()) {
      // Where the steps overlap, FOld keeps the older byte, as the next step's old byte is one
      // this step wrote.
      FNew[at] = next->FNew[i];
    } else {
      FOld.push_back(next->FOld[i]);
      FNew.push_back(next->FNew[i]);
    }
  }
  setObsolete(FOld == FNew);
  return true;
}

std::pair<QAction*, QAction*> AddUndoActions(QMenu* Menu, QUndoGroup& Group) {
  QAction* undo = Group.createUndoAction(Menu);
  undo->setShortcuts({QKeySequence("Ctrl+Z")});
  undo->setStatusTip("Undo the last change to the image");
  QAction* redo = Group.createRedoAction(Menu);
  redo->setShortcuts({QKeySequence("Ctrl+Shift+Z"), QKeySequence("Ctrl+Y")});
  redo->setStatusTip("Redo the change last undone");
  // Looked up before the inserts, so undo, redo and the separator land above it in that order; in
  // an empty menu it is null and they are appended.
  QAction* first = Menu->actions().value(0);
  Menu->insertAction(first, undo);
  Menu->insertAction(first, redo);
  Menu->insertSeparator(first);
  return {undo, redo};
}
