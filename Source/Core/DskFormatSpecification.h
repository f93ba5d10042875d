#pragma once
// A way of laying out a floppy disk: geometry, sector-ID numbering, gaps, filler and
// the CP/M file-system figures, plus the nine formats the New dialog offers.

#include <cstdint>
#include <string>
#include <vector>

#include "DskImage.h"

namespace quilvane {

// Built-in formats are indexed 0 to BuiltInFormatCount - 1; any other index gives 0.
inline constexpr int32_t BuiltInFormatCount = 9;

class TDSKFormatSpecification {
 public:
  // Fills every field from the built-in row Row; indices outside 1 to 8 give row 0.
  explicit TDSKFormatSpecification(int32_t Row = 0);

  // 1 for dsSideSingle, otherwise 2 (dsSideInvalid included).
  uint8_t GetSidesCount() const;
  int32_t GetCapacityBytes() const;
  // Whole blocks left after the reserved tracks and the directory; 0 when BlockSize is 0,
  // negative when the reserved area and directory take more than the disk holds.
  int32_t GetUsableBytes() const;
  int32_t GetDirectoryEntries() const;
  // The ID for physical slot Slot of the track with this logical number on OnSide.
  // Reads the current fields on every call; 0 when SectorsPerTrack is 0.
  uint8_t GetSectorID(uint8_t OnSide, uint16_t LogicalTrack, uint8_t Slot) const;
  // Rebuilds the unskewed ID order from FirstSector, Interleave and SectorsPerTrack.
  void BuildSectorIDs() const;
  // The order as last built, one entry per slot.
  const std::vector<uint8_t>& SectorIDs() const { return FSectorIDs; }

  bool Bootable = false;
  uint16_t BlockSize = 0;
  uint8_t DirBlocks = 0;
  uint8_t FDCSectorSize = 0;
  uint8_t FillerByte = 0;
  uint8_t FirstSector = 0;
  uint8_t GapFormat = 0;
  uint8_t GapRW = 0;
  int8_t Interleave = 0;
  std::string Name;
  uint8_t ResTracks = 0;
  uint16_t SectorSize = 0;
  uint8_t SectorsPerTrack = 0;
  int8_t SkewSide = 0;
  int8_t SkewTrack = 0;
  TDSKSpecSide Sides = dsSideSingle;
  uint16_t TracksPerSide = 0;

 private:
  mutable std::vector<uint8_t> FSectorIDs;
};

}  // namespace quilvane
