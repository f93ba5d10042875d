#pragma once
// The undo steps of the changes to an image. Each runs the model's own edit in redo and
// keeps only what that edit changed, for undo.

#include <QString>
#include <QUndoCommand>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "DskImage.h"

class QAction;
class QMenu;
class QUndoGroup;
class TWorkspace;

// How the steps name what they changed, by the tree's numbers (from 0): "track 3",
// "sector 2 of track 3", with " of side 1" on a disk with two sides.
QString TrackName(const quilvane::TDSKTrack& Track);
QString SectorName(const quilvane::TDSKSector& Sector);

// One model edit run on each of some sectors. Undo gives each changed sector back its
// size, size code, flags and ID, and its bytes only when the edit changed them.
class TSectorsCommand : public QUndoCommand {
 public:
  using TEdit = std::function<void(quilvane::TDSKSector&)>;
  TSectorsCommand(const QString& Text, std::vector<quilvane::TDSKSector*> Sectors, TEdit Edit);
  void redo() override;
  void undo() override;

 private:
  struct TBefore {
    quilvane::TDSKSector* Sector;
    std::optional<quilvane::TSectorData> Data;
    quilvane::TSectorData More;  // always kept: a new size drops it
    uint16_t MoreSize;
    uint16_t DataSize;
    uint8_t FDCSize;
    std::array<uint8_t, 3> FDCStatus;
    uint8_t ID;
  };
  static TBefore Record(quilvane::TDSKSector& Sector);

  TEdit FEdit;
  std::vector<TBefore> FBefore;
  bool FRecorded = false;
};

// Unformat of a whole track: the removed sectors are kept, untouched, to be put back.
class TTrackUnformatCommand : public QUndoCommand {
 public:
  TTrackUnformatCommand(TWorkspace& Workspace, quilvane::TDSKTrack& Track);
  void redo() override;
  void undo() override;

 private:
  TWorkspace& FWorkspace;
  quilvane::TDSKTrack& FTrack;
  quilvane::TOwnedList<quilvane::TDSKSector> FSectors;
};

// Bytes written over a sector's stored record (Offset past DataSize reaches the bytes
// in More, so every copy of a weak sector can be edited). Typing goes on in the step before it when
// Continues is set and it follows on from that step's bytes.
class TByteEditCommand : public QUndoCommand {
 public:
  TByteEditCommand(quilvane::TDSKSector& Sector, int32_t Offset, std::vector<uint8_t> Bytes, bool Continues);
  void redo() override;
  void undo() override;
  int id() const override { return 0x51; }
  bool mergeWith(const QUndoCommand* Other) override;

 private:
  quilvane::TDSKSector& FSector;
  int32_t FOffset;
  std::vector<uint8_t> FOld;
  std::vector<uint8_t> FNew;
  bool FContinues;
};

// A change the core makes across a disk (a file operation), kept as one step. The step
// is made before the change and takes every sector's state; the change then runs
// outside it, and Finish keeps only the sectors it changed, as they were and as they
// became. Redo puts the later state back byte for byte, undo the earlier one. The
// image's changed state is left to the undo stack.
class TDiskChangeCommand : public QUndoCommand {
 public:
  TDiskChangeCommand(const QString& Text, quilvane::TDSKImage& Image);
  ~TDiskChangeCommand() override;
  // Puts every sector back as it was when the step was made: a change refused half-way.
  void Restore();
  // Keeps what the change did; a change that did nothing makes the step obsolete. False
  // when sectors were made, removed or moved, which this step cannot put back.
  bool Finish();
  // The sectors the change touched.
  size_t ChangedSectors() const;
  void redo() override;
  void undo() override;

 private:
  struct TState;
  struct TChange;
  static std::vector<quilvane::TDSKSector*> Sectors(quilvane::TDSKImage& Image);

  quilvane::TDSKImage& FImage;
  bool FWasChanged;
  std::vector<quilvane::TDSKSector*> FSectors;  // every sector when the step was made
  std::vector<TState> FBefore;                  // their states, until Finish
  std::vector<TChange> FChanged;
  bool FFinished = false;
  bool FDone = true;  // the change is in the model: the first redo has nothing to do
};

// Puts Undo and Redo, which follow the group's active stack, ahead of Menu's items.
std::pair<QAction*, QAction*> AddUndoActions(QMenu* Menu, QUndoGroup& Group);
