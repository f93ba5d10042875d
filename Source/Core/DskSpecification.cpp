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
// Rows of the built-in format table that hold the two CPC layouts.
constexpr int32_t CPCSystemFormat = 2;
constexpr int32_t CPCDataFormat = 3;

}  // namespace

void TDSKSpecification::ReadCPCLayout(TDSKSpecFormat CPCFormat) {
  const TDSKFormatSpecification layout(CPCFormat == dsFormatCPC_System ? CPCSystemFormat : CPCDataFormat);
  FFormat = CPCFormat;
  FSide = layout.Sides;
  FTrack = dsTrackSingle;
  FTracksPerSide = static_cast<uint8_t>(layout.TracksPerSide);
  FSectorsPerTrack = layout.SectorsPerTrack;
  FSectorSize = layout.SectorSize;
  // +3DOS keeps the two CP/M system tracks of a system disk free of files.
  FReservedTracks = CPCFormat == dsFormatCPC_System ? 2 : layout.ResTracks;
  FBlockSize = layout.BlockSize;
  FDirectoryBlocks = layout.DirBlocks;
  FGapReadWrite = layout.GapRW;
  FGapFormat = layout.GapFormat;
  FChecksum = 0;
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
  const TDSKSector* first = &First;
  if (first->DataSize() == 0) return dsFormatInvalid;
  // CPC disks carry no block: their first sector ID fixes the layout, as +3DOS reads it.
  const TDSKTrack* track = first->ParentTrack();
  const uint8_t lowID = track ? track->GetLowSectorID() : first->ID;
  if (lowID == 0x41 || lowID == 0xC1) {
    ReadCPCLayout(lowID == 0x41 ? dsFormatCPC_System : dsFormatCPC_Data);
    return FFormat;
  }
  const TSectorData& d = first->Data;
  if (d[0] > 3) return dsFormatInvalid;
  // Ten zero bytes describe no disk: that is a SAM disk's empty first directory entry.
  bool zero = true;
  for (size_t i = 0; zero && i < 10; ++i) zero = d[i] == 0;
  if (zero) return dsFormatInvalid;
  FFormat = static_cast<TDSKSpecFormat>(d[0]);
  if ((d[1] & 0x03) != 3) FSide = static_cast<TDSKSpecSide>(d[1] & 0x03);
  FTrack = (d[1] & 0x80) ? dsTrackDouble : dsTrackSingle;
  FTracksPerSide = d[2];
  FSectorsPerTrack = d[3];
  FSectorSize = d[4] <= 8 ? static_cast<uint16_t>(128u << d[4]) : 0;
  FReservedTracks = d[5];
  FBlockSize = d[6] <= 23 ? static_cast<int32_t>(128u << d[6]) : 0;
  FDirectoryBlocks = d[7];
  FGapReadWrite = d[8];
  FGapFormat = d[9];
  FChecksum = d[15];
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
