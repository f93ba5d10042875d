// Looking for a loader's banner text in a sector, as the copy-protection detectors do.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "DskModel.h"
#include "Utils.h"

namespace quilvane::protection_banners {

// Banners of loaders are looked for in every sector of the first tracks: the boot
// sector, the directory and the files just after it (the loader) all lie there on the
// CPC's system and data layouts.
constexpr int BannerTracks = 4;
// Where a text was found.
struct TPlace {
  int Track = -1, Slot = -1;
  size_t Offset = 0;
  char Year = 0;  // the digit a "198x" banner carries
  explicit operator bool() const { return Track >= 0; }
  std::string Text() const { return Format("track %d slot %d offset %zu", Track, Slot, Offset); }
};

// A banner: its text, optionally a year digit and more text after it. Loose banners
// match letters of either case, with bit 7 ignored (directory names keep attributes there).
struct TBanner {
  std::string_view Text;
  std::string_view AfterYear = {};
  bool Year = false;
  bool Loose = false;
};

// The first place of Banner in the sector's stored data (its Track and Slot left unset).
std::optional<TPlace> FindIn(const TDSKSector& S, const TBanner& Banner);

}  // namespace quilvane::protection_banners
