#pragma once
// Shared by the fuzz targets: message boxes go nowhere, and a load that the loader
// refuses the ordinary way (short data, unknown signature, missing track) is not a
// finding. Anything else escaping the loader is.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <span>

#include "DskImage.h"
#include "Notify.h"

namespace fuzz {

inline void Check(bool Condition, const char* What) {
  if (Condition) return;
  std::fprintf(stderr, "property violated: %s\n", What);
  std::abort();
}

// Boxes are counted so a target can tell a refused load from an accepted one.
inline int& BoxCount() {
  static int count = 0;
  return count;
}

inline void SilenceBoxes() {
  static const bool installed = [] {
    quilvane::SetNotifyHandler([](quilvane::TNotifyKind, const std::string&) { ++BoxCount(); });
    return true;
  }();
  (void)installed;
}

// The loaded image, or null when the loader refused the bytes.
inline std::unique_ptr<quilvane::TDSKImage> Load(std::span<const uint8_t> Bytes) {
  SilenceBoxes();
  quilvane::TLoadResult loaded = quilvane::LoadImageBytes(Bytes);
  Check(loaded.Status == quilvane::lsLoaded || !loaded.Reason.empty(), "a refused load without a reason");
  Check(Bytes.size() < 256 || !loaded.Reason.starts_with("the data is shorter"),
        "refused as short although the buffer holds a whole header");
  Check((loaded.Status == quilvane::lsLoaded) == (loaded.Image != nullptr), "an image only when loaded");
  return std::move(loaded.Image);
}

// The tree holds together: parents point back, slots are in order, no sector or track
// holds more than a DSK file can, and every derived query answers.
inline void CheckTree(const quilvane::TDSKImage& Image) {
  const quilvane::TDSKDisk& disk = Image.Disk();
  for (const auto& side : disk.Side) {
    Check(side->ParentDisk() == &disk, "side parent");
    for (const auto& track : side->Track) {
      Check(track->ParentSide() == side.get(), "track parent");
      size_t total = 0;
      for (size_t k = 0; k < track->Sector.size(); ++k) {
        const quilvane::TDSKSector& sector = *track->Sector[k];
        Check(sector.ParentTrack() == track.get(), "sector parent");
        Check(sector.Sector == k, "sector slot");
        Check(sector.DataSize() <= quilvane::MaxSectorSize, "sector beyond 32768 bytes");
        Check(sector.Data.Held() <= quilvane::TSectorData::Capacity, "sector buffer overgrown");
        total += sector.DataSize();
        (void)sector.GetStatus();
        (void)sector.GetFillByte();
      }
      Check(total <= 65536, "track holds more than 65536 bytes");
    }
  }
}

}  // namespace fuzz
