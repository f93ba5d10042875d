/*
 * Makes edits to sector bytes, sizes, status and IDs reversible by turning them into commands for
 * a Qt undo stack. Four approaches share the file: running an edit function again, lifting a
 * track's sectors out and putting them back, swapping runs of stored bytes, and comparing a whole
 * image before and after a change made elsewhere. The commands refer to sectors by address, so
 * those objects must stay alive and keep their place while a command can still run. A command that
 * turns out to change nothing marks itself obsolete, which makes the stack discard it.
 */
#include "UndoCommands.h"

#include <QAction>
#include <QMenu>
#include <QUndoGroup>
#include <algorithm>

#include "Workspace.h"

using namespace quilvane;

namespace {

// The track's place in its side's list, as the tree numbers it (the header's own number
// where it has no side).
int TrackIndex(const TDSKTrack& Track) {
  if (const TDSKSide* side = Track.ParentSide())
    for (size_t t = 0; t < side->Track.size(); ++t)
      if (side->Track[t].get() == &Track) return static_cast<int>(t);
  return Track.Track;
}

QString SideSuffix(const TDSKTrack* Track) {
  const TDSKSide* side = Track ? Track->ParentSide() : nullptr;
  const TDSKDisk* disk = side ? side->ParentDisk() : nullptr;
  return disk && disk->GetSides() > 1 ? QString(" of side %1").arg(int(side->Side)) : QString();
}

// The bytes read the same at every index (unstored ones read as zero).
bool SameBytes(const TSectorData& A, const TSectorData& B) {
  // Only the overlap is compared directly; whatever the longer one holds beyond it must be zero.
  // So 01 02 equals 01 02 00 00, but not 01 02 00 05.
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
  // Splits a write that straddles the end of the data. With a DataSize of 512, four bytes at
  // offset 510 put two into Data, and the other two go to More from its offset 0. From offset 512
  // on, inData is 0 and everything goes to More.
  const size_t inData = Offset < Sector.DataSize() ? std::min(Bytes.size(), Sector.DataSize() - Offset) : 0;
  Sector.Data.Assign(Offset, Bytes.data(), inData);
  if (inData < Bytes.size())
    Sector.More.Assign(Offset + inData - Sector.DataSize(), Bytes.data() + inData, Bytes.size() - inData);
}

}  // namespace

QString TrackName(const TDSKTrack& Track) { return QString("track %1").arg(TrackIndex(Track)) + SideSuffix(&Track); }

QString SectorName(const TDSKSector& Sector) {
  // Where the tree shows the sector, whatever cylinder its ID claims.
  const TDSKTrack* track = Sector.ParentTrack();
  return QString("sector %1 of track %2").arg(int(Sector.Sector)).arg(track ? TrackIndex(*track) : int(Sector.Track)) +
         SideSuffix(track);
}

// ---- TSectorsCommand

TSectorsCommand::TSectorsCommand(const QString& Text, std::vector<TDSKSector*> Sectors, TEdit Edit)
    : QUndoCommand(Text), FEdit(std::move(Edit)) {
  // Null entries are skipped, and only the addresses are kept here; the state is recorded by the
  // first redo, just before the edit runs.
  for (TDSKSector* sector : Sectors)
    if (sector) FBefore.push_back({sector, std::nullopt, {}, 0, 0, 0, {}, 0});
}

TSectorsCommand::TBefore TSectorsCommand::Record(TDSKSector& Sector) {
  return {&Sector,           Sector.Data,    Sector.More,      Sector.MoreSize(),
          Sector.DataSize(), Sector.FDCSize, Sector.FDCStatus, Sector.ID};
}

void TSectorsCommand::redo() {
  // Later runs call FEdit again instead of restoring a stored result, so the edit has to produce
  // the same outcome each time it starts from the same sector state.
  if (FRecorded) {
    for (const TBefore& before : FBefore) FEdit(*before.Sector);
    return;
  }
  // The first run finds out what the edit changes and keeps only that.
  std::vector<TBefore> changed;
  for (const TBefore& target : FBefore) {
    TBefore before = Record(*target.Sector);
    FEdit(*target.Sector);
    const TDSKSector& after = *target.Sector;
    // The data copy is dropped when the edit left the bytes alone, so a change of ID or status
    // doesn't keep a whole sector's contents; undo then leaves Data untouched.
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
  // Goes backwards so that a sector listed twice ends with its earliest recorded state, the one
  // from before the first edit.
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
  // Listeners hear of it while the sectors are still on the track, so they can let go of them
  // before TakeSectors empties it.
  emit FWorkspace.trackUnformatting(&FTrack);
  FSectors = FTrack.TakeSectors();
}

void TTrackUnformatCommand::undo() {
  FTrack.PutBackSectors(std::move(FSectors));
  FSectors.clear();
  // Sent only after the sectors are back, so listeners find the track complete.
  emit FWorkspace.trackFormatted(&FTrack);
}

// ---- TByteEditCommand

TByteEditCommand::TByteEditCommand(TDSKSector& Sector, int32_t Offset, std::vector<uint8_t> Bytes, bool Continues)
    : QUndoCommand("Edit " + SectorName(Sector)),
      FSector(Sector),
      FOffset(Offset),
      FNew(std::move(Bytes)),
      FContinues(Continues) {
  // ReadStored fills the vector to its existing size, so FOld must first be as long as FNew. The
  // old bytes are captured here, not in redo, so the sector must not change between construction
  // and the push.
  FOld.resize(FNew.size());
  ReadStored(FSector, static_cast<size_t>(FOffset), FOld);
  if (FOld == FNew) setObsolete(true);
}

void TByteEditCommand::redo() { WriteStored(FSector, static_cast<size_t>(FOffset), FNew); }

void TByteEditCommand::undo() { WriteStored(FSector, static_cast<size_t>(FOffset), FOld); }

bool TByteEditCommand::mergeWith(const QUndoCommand* Other) {
  // Qt offers only commands with the same id for merging, which this cast relies on.
  const auto* next = static_cast<const TByteEditCommand*>(Other);
  const auto end = static_cast<int32_t>(FOffset + FNew.size());
  // A following edit may start anywhere inside this run or directly at its end, but not before it
  // or after a gap, since one offset and one contiguous run describe the merged step.
  if (!next->FContinues || &next->FSector != &FSector || next->FOffset < FOffset || next->FOffset > end) return false;
  for (size_t i = 0; i < next->FNew.size(); ++i) {
    const size_t at = static_cast<size_t>(next->FOffset - FOffset) + i;
    // An overlapped byte keeps its entry in FOld, because the later command's old value is merely
    // what this one wrote. With FOffset 10 and three bytes, two more at 12 replace index 2 and
    // append one byte, along with its old value, for offset 13.
    if (at < FNew.size()) {
      FNew[at] = next->FNew[i];
    } else {
      FOld.push_back(next->FOld[i]);
      FNew.push_back(next->FNew[i]);
    }
  }
  // Typing the original bytes back leaves nothing to undo, so the merged step goes too.
  setObsolete(FOld == FNew);
  return true;
}

// ---- TDiskChangeCommand

struct TDiskChangeCommand::TState {
  TSectorData Data;
  TSectorData More;
  uint16_t DataSize;
  uint16_t MoreSize;
  uint8_t FDCSize;
  std::array<uint8_t, 3> FDCStatus;
  uint8_t ID;

  static TState Of(const TDSKSector& Sector) {
    return {Sector.Data,    Sector.More,      Sector.DataSize(), Sector.MoreSize(),
            Sector.FDCSize, Sector.FDCStatus, Sector.ID};
  }
  bool operator==(const TState& Other) const {
    // The sizes are compared separately because SameBytes ignores trailing zeros.
    return DataSize == Other.DataSize && MoreSize == Other.MoreSize && FDCSize == Other.FDCSize &&
           FDCStatus == Other.FDCStatus && ID == Other.ID && SameBytes(Data, Other.Data) && SameBytes(More, Other.More);
  }
  void PutInto(TDSKSector& Sector) const {
    Sector.Data = Data;
    Sector.SetDataSize(DataSize);
    // Setting the size drops the bytes past MaxSectorSize; they come back with it.
    Sector.More = More;
    Sector.SetMore(MoreSize);
    Sector.FDCSize = FDCSize;
    Sector.FDCStatus = FDCStatus;
    Sector.ID = ID;
  }
};

struct TDiskChangeCommand::TChange {
  TDSKSector* Sector;
  TState Before;
  TState After;
};

// Takes a snapshot of every sector, so it must be constructed before the change begins; Finish or
// Restore then settles the outcome.
TDiskChangeCommand::TDiskChangeCommand(const QString& Text, TDSKImage& Image)
    : QUndoCommand(Text), FImage(Image), FWasChanged(Image.IsChanged()), FSectors(Sectors(Image)) {
  FBefore.reserve(FSectors.size());
  for (const TDSKSector* sector : FSectors) FBefore.push_back(TState::Of(*sector));
}

TDiskChangeCommand::~TDiskChangeCommand() = default;

size_t TDiskChangeCommand::ChangedSectors() const { return FChanged.size(); }

std::vector<TDSKSector*> TDiskChangeCommand::Sectors(TDSKImage& Image) {
  std::vector<TDSKSector*> sectors;
  for (auto& side : Image.Disk().Side)
    for (auto& track : side->Track)
      for (auto& sector : track->Sector) sectors.push_back(sector.get());
  return sectors;
}

void TDiskChangeCommand::Restore() {
  // Snapshots are matched to sectors by position, so they are usable only while the image still
  // lists the same sector objects in the same order.
  if (FFinished || Sectors(FImage) != FSectors) return;
  for (size_t i = 0; i < FSectors.size(); ++i)
    if (!(TState::Of(*FSectors[i]) == FBefore[i])) FBefore[i].PutInto(*FSectors[i]);
  // Comes last because writing the sectors back can itself mark the image changed.
  FImage.SetIsChanged(FWasChanged);
}

bool TDiskChangeCommand::Finish() {
  if (FFinished) return true;
  FFinished = true;
  // The core marks the image changed as it writes; whether it is follows the stack.
  const bool changed = FImage.IsChanged();
  FImage.SetIsChanged(FWasChanged);
  // If sectors were added, removed or reordered, the step can't be expressed as per-sector
  // changes: the image gets back the flag the change gave it, and the false result tells the
  // caller there is nothing to undo with.
  if (Sectors(FImage) != FSectors) {
    FImage.SetIsChanged(changed);
    FBefore.clear();
    return false;
  }
  for (size_t i = 0; i < FSectors.size(); ++i) {
    TState after = TState::Of(*FSectors[i]);
    // Only sectors that differ are kept, each with both states, so redo needs no edit function.
    if (!(after == FBefore[i])) FChanged.push_back({FSectors[i], std::move(FBefore[i]), std::move(after)});
  }
  FBefore.clear();
  FBefore.shrink_to_fit();
  FSectors.clear();
  FSectors.shrink_to_fit();
  if (FChanged.empty()) setObsolete(true);
  return true;
}

void TDiskChangeCommand::redo() {
  // Pushing a command runs redo although the change is already in the sectors, so a call that
  // finds FDone set only clears it.
  if (FDone) {
    FDone = false;
    return;
  }
  for (const TChange& change : FChanged) change.After.PutInto(*change.Sector);
}

void TDiskChangeCommand::undo() {
  for (auto it = FChanged.rbegin(); it != FChanged.rend(); ++it) it->Before.PutInto(*it->Sector);
}

std::pair<QAction*, QAction*> AddUndoActions(QMenu* Menu, QUndoGroup& Group) {
  QAction* undo = Group.createUndoAction(Menu);
  undo->setShortcuts({QKeySequence("Ctrl+Z")});
  undo->setStatusTip("Undo the last change to the image");
  QAction* redo = Group.createRedoAction(Menu);
  redo->setShortcuts({QKeySequence("Ctrl+Shift+Z"), QKeySequence("Ctrl+Y")});
  redo->setStatusTip("Redo the change last undone");
  // Null for an empty menu, in which case the inserts append. Inserting each item before the same
  // action gives undo, redo, separator, then the former entries.
  QAction* first = Menu->actions().value(0);
  Menu->insertAction(first, undo);
  Menu->insertAction(first, redo);
  Menu->insertSeparator(first);
  return {undo, redo};
}
