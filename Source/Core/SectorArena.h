#pragma once
// The blocks a loaded image's sectors are made in.

#include <cstddef>
#include <cstdint>

#include "DskModel.h"

namespace quilvane {

// Makes a loaded image's sectors in a few heap blocks rather than one each; a block is
// freed with the last of its sectors, wherever they have gone, and holds Keep for the
// sectors' shared bytes.
class TSectorArena {
 public:
  // Expected: about how many sectors will be made; more may be.
  TSectorArena(size_t Expected, TSectorData::TOwner Keep) : FExpected(Expected), FKeep(std::move(Keep)) {}
  ~TSectorArena() { Close(); }
  TSectorArena(const TSectorArena&) = delete;
  TSectorArena& operator=(const TSectorArena&) = delete;
  // Replaces Track's sectors with Count fresh ones. The owner their data may borrow, or
  // null when Keep is empty.
  const TSectorData::TOwner* MakeSectors(TDSKTrack& Track, uint8_t Count);

 private:
  void Close();  // lets the current block go once its sectors have
  size_t FExpected;
  TSectorData::TOwner FKeep;
  TDSKSector::TBlock* FBlock = nullptr;
  uint32_t FUsed = 0;
};

}  // namespace quilvane
