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
// The rows that hold the two CPC layouts, which a disk names by its sector IDs alone,
// and the CPC's IBM-style format.
inline constexpr int32_t CPCSystemFormatRow = 2;
inline constexpr int32_t CPCDataFormatRow = 3;
inline constexpr int32_t CPCIBMFormatRow = 7;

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

// The specification block of a disk as its first sector gives it, decoded in this one
// place: the model's view (TDSKSpecification) and the CP/M layout are both built from it.
// A CPC system or data disk carries no block: the lowest sector ID of its track (0x40 to
// 0x7F or 0xC0 to 0xFF, as +3DOS tests it) names its built-in row, whose values it gets.
struct TSpecificationBlock {
  // dsFormatInvalid when there is none: a sector without data, or byte 0 above 3.
  TDSKSpecFormat Format = dsFormatInvalid;
  bool FromSectorIDs = false;  // a CPC layout, taken from the format table
  bool Blank = false;          // bytes 0 to 9 all zero: no disk is described (a SAM directory starts so)
  uint8_t SideCode = 0;        // byte 1 bits 0-1: 0 single, 1 alternate, 2 successive, 3 none
  bool DoubleTrack = false;    // byte 1 bit 7
  uint8_t TracksPerSide = 0;
  uint8_t SectorsPerTrack = 0;
  uint8_t SectorSizeCode = 0;
  uint16_t SectorSize = 0;  // 128 << code; 0 when that does not fit (code above 8)
  uint8_t FirstSectorID = 1;
  uint8_t ReservedTracks = 0;
  uint8_t BlockSizeCode = 0;
  int32_t BlockSize = 0;  // 128 << code; 0 when that does not fit (code above 23)
  uint8_t DirectoryBlocks = 0;
  uint8_t GapReadWrite = 0;
  uint8_t GapFormat = 0;
  uint8_t Checksum = 0;
};
// The block in First (the CPC test uses the lowest ID of First's track, and holds for a
// sector without data too).
TSpecificationBlock DecodeSpecificationBlock(const TDSKSector& First);

}  // namespace quilvane
