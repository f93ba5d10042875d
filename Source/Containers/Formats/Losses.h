#pragma once
// The loss report the raw, SAD and IMD rows share: each kind of loss counted, with the
// first place it happens, and said in one line; a kind is data or description.

#include <string>
#include <vector>

#include "Format.h"

namespace quilvane::formats {

enum TLossKind : size_t {
  lkFDC,
  lkDeleted,
  lkLength,
  lkSize,
  lkSizeCode,
  lkCount,
  lkDropped,
  lkIDs,
  lkRawIDs,
  lkOrder,
  lkCH,
  lkRate,
  lkGap,
  lkNumbering,
  lkSpecification,
  lkCreator,
  lkComment,
  lkKinds
};

class TLosses {
 public:
  void Add(TLossKind Kind, const std::string& Where);
  // One line per kind found, in kind order. Target names the file in the lines ("a raw
  // image", "SAD", "IMD").
  std::vector<TLoss> Lines(const char* Target, bool Imd) const;

 private:
  size_t FCount[lkKinds] = {};
  std::string FFirst[lkKinds];
};

std::string Where(size_t Side, size_t Track);
std::string Where(size_t Side, size_t Track, const TDSKSector& Sector);
std::string Status(const TDSKSector& Sector);

// What every reader of raw, SAD and IMD files gives a track: the gap and filler they do
// not record.
inline constexpr uint8_t ReadGap = 0x4E, ReadFiller = 0xE5;
void GapLosses(const TDSKTrack& Track, size_t Side, size_t TrackIndex, TLosses& Losses);
// Another tool's creator text and an IMD comment, for a target that keeps neither.
void TextLosses(const TDSKImage& Image, TLosses& Losses);

}  // namespace quilvane::formats
