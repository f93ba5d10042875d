#pragma once
// What the protection detectors and the copy features read off tracks and sectors.

#include <algorithm>
#include <cstdint>
#include <vector>

#include "DskImage.h"

namespace quilvane::track_traits {

// The bytes a double-density track holds at 300 rpm, and what each sector costs beyond
// its data when every gap is left out (syncs, address marks, ID, CRCs, gap 2).
inline constexpr uint32_t TrackBytes = 6250;
inline constexpr uint32_t SectorOverhead = 62;
// A track recorded at high or extra-high density (header byte 0x12) holds two or four times that.
inline uint32_t TrackCapacity(const TDSKTrack& T) {
  return T.DataRate == 2 ? 2 * TrackBytes : T.DataRate == 3 ? 4 * TrackBytes : TrackBytes;
}

inline bool IsCrcError(const TDSKSector& S) { return (S.FDCStatus[1] & 0x20) != 0 || (S.FDCStatus[2] & 0x20) != 0; }
inline bool IsDeleted(const TDSKSector& S) { return (S.FDCStatus[2] & 0x40) != 0; }
// A data CRC error, or no data address mark at all (ST1 bit 0, ST2 bit 0).
inline bool HasBadData(const TDSKSector& S) {
  return S.HasDataError() || (S.FDCStatus[1] & 0x01) != 0 || (S.FDCStatus[2] & 0x01) != 0;
}
inline bool NoErrors(const TDSKTrack& T) {
  return std::all_of(T.Sector.begin(), T.Sector.end(),
                     [](const auto& S) { return S->FDCStatus[1] == 0 && S->FDCStatus[2] == 0; });
}
// The bytes a sector's size code makes the controller write.
inline uint32_t CodedSize(uint8_t N) { return 128u << std::min<uint8_t>(N, 8); }

inline bool CopiesDiffer(const TDSKSector& S) {
  const uint16_t copies = S.GetCopyCount();
  if (copies < 2) return false;
  const std::vector<uint8_t> first = S.CopyData(0);
  for (uint16_t k = 1; k < copies; ++k)
    if (S.CopyData(k) != first) return true;
  return false;
}

}  // namespace quilvane::track_traits
