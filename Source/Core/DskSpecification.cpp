// The +3/PCW disk specification block in the first 16 bytes of the disk's first sector.

#include "DskFormatSpecification.h"
#include "DskImage.h"

namespace quilvane {

namespace {
int Log2(int64_t Value) {
  int result = -1;
  while (Value > 0) {
    Value >>= 1;
    ++result;
  }
  return result;
}
}  // namespace

TSpecificationBlock DecodeSpecificationBlock(const TDSKSector& First) {
  TSpecificationBlock block;
  const TDSKTrack* track = First.ParentTrack();
  const uint8_t lowID = track ? track->GetLowSectorID() : First.ID;
  if ((lowID & 0xC0) == 0x40 || (lowID & 0xC0) == 0xC0) {
    const bool system = (lowID & 0xC0) == 0x40;
    const TDSKFormatSpecification row(system ? CPCSystemFormatRow : CPCDataFormatRow);
    block.Format = system ? dsFormatCPC_System : dsFormatCPC_Data;
    block.FromSectorIDs = true;
    block.SideCode = row.Sides == dsSideSingle ? 0 : 1;
    block.TracksPerSide = static_cast<uint8_t>(row.TracksPerSide);
    block.SectorsPerTrack = row.SectorsPerTrack;
    block.SectorSizeCode = row.FDCSectorSize;
    block.SectorSize = row.SectorSize;
    block.FirstSectorID = row.FirstSector;
    // AMSDOS keeps the two CP/M system tracks of a system disk free of files (the row's
    // one reserved track is what its formatter writes).
    block.ReservedTracks = system ? 2 : row.ResTracks;
    block.BlockSize = row.BlockSize;
    block.BlockSizeCode = static_cast<uint8_t>(Log2(row.BlockSize / 128));
    block.DirectoryBlocks = row.DirBlocks;
    block.GapReadWrite = row.GapRW;
    block.GapFormat = row.GapFormat;
    return block;
  }
  const TSectorData& d = First.Data;
  if (First.DataSize() == 0 || d[0] > 3) return block;
  bool zero = true;
  for (size_t i = 0; zero && i < 10; ++i) zero = d[i] == 0;
  block.Blank = zero;
  block.Format = static_cast<TDSKSpecFormat>(d[0]);
  block.SideCode = d[1] & 0x03;
  block.DoubleTrack = (d[1] & 0x80) != 0;
  block.TracksPerSide = d[2];
  block.SectorsPerTrack = d[3];
  block.SectorSizeCode = d[4];
  block.SectorSize = d[4] <= 8 ? static_cast<uint16_t>(128u << d[4]) : 0;
  block.ReservedTracks = d[5];
  block.BlockSizeCode = d[6];
  block.BlockSize = d[6] <= 23 ? static_cast<int32_t>(128u << d[6]) : 0;
  block.DirectoryBlocks = d[7];
  block.GapReadWrite = d[8];
  block.GapFormat = d[9];
  block.Checksum = d[15];
  return block;
}

TDSKSpecFormat TDSKSpecification::Read() {
  const TDSKSector* first = FParentDisk ? std::as_const(*FParentDisk).FirstSector() : nullptr;
  if (!first) {
    FFormat = dsFormatInvalid;
    return FFormat;
  }
  return Read(*first);
}

TDSKSpecFormat TDSKSpecification::Read(const TDSKSector& First) {
  FFormat = dsFormatInvalid;
  if (First.DataSize() == 0) return FFormat;
  const TSpecificationBlock block = DecodeSpecificationBlock(First);
  // Ten zero bytes describe no disk: that is a SAM disk's empty first directory entry.
  if (block.Format == dsFormatInvalid || block.Blank) return FFormat;
  FFormat = block.Format;
  // Side code 3 names no arrangement: the one set before stays.
  if (block.SideCode != 3) FSide = static_cast<TDSKSpecSide>(block.SideCode);
  FTrack = block.DoubleTrack ? dsTrackDouble : dsTrackSingle;
  FTracksPerSide = block.TracksPerSide;
  FSectorsPerTrack = block.SectorsPerTrack;
  FSectorSize = block.SectorSize;
  FReservedTracks = block.ReservedTracks;
  FBlockSize = block.BlockSize;
  FDirectoryBlocks = block.DirectoryBlocks;
  FGapReadWrite = block.GapReadWrite;
  FGapFormat = block.GapFormat;
  FChecksum = block.Checksum;
  return FFormat;
}

bool TDSKSpecification::Write() {
  TDSKSector* first = FParentDisk ? FParentDisk->FirstSector() : nullptr;
  if (!first) return false;
  uint8_t* d = first->Data.Writable(0, 16);
  if (FFormat <= dsFormatPCW_DS) d[0] = FFormat;
  if (FSide <= dsSideDoubleSuccessive) d[1] = FSide;
  if (FTrack == dsTrackDouble) d[1] |= 0x80;
  d[2] = FTracksPerSide;
  d[3] = FSectorsPerTrack;
  // A size of 0 has no logarithm; it is written as code 0.
  d[4] = FSectorSize ? static_cast<uint8_t>(Log2(FSectorSize) - 7) : 0;
  d[5] = FReservedTracks;
  d[6] = FBlockSize >= 128 ? static_cast<uint8_t>(Log2(FBlockSize / 128)) : 0;
  d[7] = FDirectoryBlocks;
  d[8] = FGapReadWrite;
  d[9] = FGapFormat;
  for (int i = 10; i <= 14; ++i) d[i] = 0;
  d[15] = FChecksum;
  return true;
}

}  // namespace quilvane
