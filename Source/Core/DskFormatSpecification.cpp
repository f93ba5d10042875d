#include "DskFormatSpecification.h"

#include <array>

namespace quilvane {

namespace {

struct TBuiltInFormat {
  const char* Name;
  TDSKSpecSide Sides;
  uint16_t TracksPerSide;
  uint8_t SectorsPerTrack;
  uint16_t SectorSize;
  uint8_t FirstSector;
  int8_t Interleave;
  int8_t SkewTrack;
  int8_t SkewSide;
  uint8_t GapRW;
  uint8_t GapFormat;
  uint8_t ResTracks;
  uint8_t DirBlocks;
  uint16_t BlockSize;
  uint8_t FillerByte;
};

// Row 0 is the +3/PCW 180K disk every other row varies. CPC System keeps one reserved
// track (not two) and CPC IBM a format gap of 80, as the machines' own formatters do.
// clang-format off
constexpr std::array<TBuiltInFormat, BuiltInFormatCount> BuiltInFormats = {{
    // Name                     Sides                  Trk Sec Size First Il SkT SkS RW  Fmt Res Dir Block Fill
    {"Amstrad PCW/Spectrum +3", dsSideSingle,          40, 9,  512, 1,    1, 0,  0,  42, 82, 1,  2,  1024, 0xE5},
    {"Amstrad PCW CF2DD",       dsSideDoubleAlternate, 80, 9,  512, 1,    1, 0,  0,  42, 82, 1,  4,  2048, 0xE5},
    {"Amstrad CPC System",      dsSideSingle,          40, 9,  512, 65,   2, 0,  0,  42, 82, 1,  2,  1024, 0xE5},
    {"Amstrad CPC data",        dsSideSingle,          40, 9,  512, 193,  2, 0,  0,  42, 82, 0,  2,  1024, 0xE5},
    {"HiForm 203/Ian High",     dsSideSingle,          42, 10, 512, 1,    3, 0,  0,  12, 22, 1,  2,  1024, 0xE5},
    {"SuperMat 192/XCF2",       dsSideSingle,          40, 10, 512, 1,    1, 0,  0,  12, 23, 1,  3,  1024, 0xE5},
    {"Ultra 208/Ian Max",       dsSideSingle,          42, 10, 512, 1,    3, 2,  0,  12, 22, 0,  2,  1024, 0xE5},
    {"Amstrad CPC IBM",         dsSideSingle,          40, 8,  512, 1,    2, 0,  0,  42, 80, 1,  2,  1024, 0xE5},
    {"MGT Sam Coupe",           dsSideDoubleAlternate, 80, 10, 512, 1,    1, 0,  0,  42, 82, 1,  2,  1024, 0xE5},
}};
// clang-format on

// Remainder in 0 to Count - 1 whatever the sign of Value.
int64_t Wrap(int64_t Value, int64_t Count) {
  const int64_t r = Value % Count;
  return r < 0 ? r + Count : r;
}

// The figures are 32-bit as on the original machines' tools; wider fields could
// overflow, so work wide and wrap as 32-bit arithmetic would.
int32_t To32(int64_t Value) { return static_cast<int32_t>(static_cast<uint32_t>(Value)); }

}  // namespace

TDSKFormatSpecification::TDSKFormatSpecification(int32_t Row) {
  const TBuiltInFormat& row = BuiltInFormats[(Row >= 1 && Row < BuiltInFormatCount) ? Row : 0];
  Name = row.Name;
  Sides = row.Sides;
  TracksPerSide = row.TracksPerSide;
  SectorsPerTrack = row.SectorsPerTrack;
  SectorSize = row.SectorSize;
  FirstSector = row.FirstSector;
  Interleave = row.Interleave;
  SkewTrack = row.SkewTrack;
  SkewSide = row.SkewSide;
  GapRW = row.GapRW;
  GapFormat = row.GapFormat;
  ResTracks = row.ResTracks;
  DirBlocks = row.DirBlocks;
  BlockSize = row.BlockSize;
  FillerByte = row.FillerByte;
  Bootable = false;
  FDCSectorSize = GetFDCSectorSize(SectorSize);
}

uint8_t TDSKFormatSpecification::GetSidesCount() const { return Sides == dsSideSingle ? 1 : 2; }

int32_t TDSKFormatSpecification::GetCapacityBytes() const {
  return To32(int64_t{TracksPerSide} * GetSidesCount() * SectorsPerTrack * SectorSize);
}

int32_t TDSKFormatSpecification::GetUsableBytes() const {
  if (BlockSize == 0) return 0;
  const int64_t tracks = int64_t{TracksPerSide} * GetSidesCount() - ResTracks;
  const int64_t sectors = int64_t{SectorsPerTrack} * tracks;
  const int64_t bytes = int64_t{SectorSize} * sectors - int64_t{DirBlocks} * BlockSize;
  // C++ remainder truncates toward zero, so a negative figure rounds toward zero too.
  return To32(bytes - bytes % BlockSize);
}

int32_t TDSKFormatSpecification::GetDirectoryEntries() const { return (int32_t{DirBlocks} * BlockSize) / DirEntSize; }

void TDSKFormatSpecification::BuildSectorIDs() const {
  const int64_t count = SectorsPerTrack;
  FSectorIDs.assign(static_cast<size_t>(count), 0);
  if (count == 0) return;
  std::vector<bool> taken(static_cast<size_t>(count), false);
  int64_t position = 0;
  uint8_t id = FirstSector;
  for (int64_t n = 0; n < count; ++n) {
    while (taken[static_cast<size_t>(Wrap(position, count))]) {
      if (Interleave > 0) {
        ++position;
      } else {
        --position;
        if (position < 0) position += count;
      }
    }
    const size_t slot = static_cast<size_t>(Wrap(position, count));
    FSectorIDs[slot] = id;
    taken[slot] = true;
    ++id;  // 8-bit, wraps from 255 to 0
    // After a collision the walk goes on from the slot actually used.
    position += Interleave;
    if (position < 0) position += count;
  }
}

uint8_t TDSKFormatSpecification::GetSectorID(uint8_t OnSide, uint16_t LogicalTrack, uint8_t Slot) const {
  BuildSectorIDs();
  const int64_t count = SectorsPerTrack;
  if (count == 0) return 0;
  if (SkewTrack == 0 && (SkewSide == 0 || Sides == dsSideSingle)) return FSectorIDs[Wrap(Slot, count)];

  int64_t rotation = int64_t{SkewTrack} * LogicalTrack;
  switch (Sides) {
    case dsSideDoubleAlternate:
    case dsSideDoubleSuccessive:
      rotation += int64_t{SkewSide} * OnSide;
      break;
    case dsSideDoubleReverse:
      if (OnSide == 1) rotation = (int64_t{TracksPerSide} - LogicalTrack) * SkewTrack + int64_t{SkewSide} * OnSide;
      break;
    case dsSideSingle:
    case dsSideInvalid:
      break;
  }
  return FSectorIDs[static_cast<size_t>(Wrap(Slot + rotation, count))];
}

bool TDSKDisk::Format(const TDSKFormatSpecification& Formatter) {
  // A side holds at most 255 tracks and a track needs a slot to number; refuse rather
  // than index past what SetTracks could make.
  if (Formatter.TracksPerSide < 1 || Formatter.TracksPerSide > 255 || Formatter.SectorsPerTrack == 0 ||
      Formatter.SectorSize > MaxSectorSize)
    return false;
  if (ParentImage()) ParentImage()->SetIsChanged(true);
  SetSides(Formatter.GetSidesCount());
  for (uint8_t s = 0; s < GetSides(); ++s) {
    TDSKSide& side = *Side[s];
    side.SetTracks(static_cast<uint8_t>(Formatter.TracksPerSide));
    for (uint8_t t = 0; t < side.GetTracks(); ++t) {
      TDSKTrack& track = *side.Track[t];
      track.Track = t;
      track.Side = s;
      track.Format(Formatter);
    }
  }
  return true;
}

void TDSKTrack::Format(const TDSKFormatSpecification& Formatter) {
  Filler = Formatter.FillerByte;
  SectorSize = Formatter.SectorSize;
  SetSectors(Formatter.SectorsPerTrack);
  // A track formatted anew no longer has the sectors the file recorded offsets for.
  for (auto& sector : Sector) sector->ForgetReadSlot();
  GapLength = Formatter.GapFormat;

  switch (Formatter.Sides) {
    case dsSideSingle:
      Logical = Track;
      break;
    case dsSideDoubleAlternate:
      Logical = static_cast<uint16_t>(Track * 2 + Side);
      break;
    case dsSideDoubleSuccessive:
      Logical = static_cast<uint16_t>(Side * Formatter.TracksPerSide + Track);
      break;
    case dsSideDoubleReverse:
      Logical = Side == 0 ? Track : static_cast<uint16_t>(Formatter.TracksPerSide - Track);
      break;
    case dsSideInvalid:
      break;
  }

  for (uint8_t i = 0; i < GetSectors(); ++i) {
    TDSKSector& sector = *Sector[i];
    sector.Side = Side;
    sector.Track = Track;
    sector.Sector = i;
    sector.FDCSize = Formatter.FDCSectorSize;
    sector.SetDataSize(Formatter.SectorSize);
    sector.ID = Formatter.GetSectorID(Side, Logical, i);
    sector.FillSector(Formatter.FillerByte);
  }
}

}  // namespace quilvane
