#pragma once
// A track's slots by sector ID: the first slot of each ID and, from each slot, the next
// slot with the same ID. A lookup by ID then costs the sectors that carry that ID, not
// the whole track, so a walk that asks it for every sector stays linear on a track of
// 255 sectors. Rebuilt with Index() for each track; its storage is kept for the next.

#include <array>
#include <cstdint>
#include <vector>

#include "DskImage.h"

namespace quilvane {

class TTrackIdIndex {
 public:
  static constexpr int32_t None = -1;

  TTrackIdIndex() = default;
  explicit TTrackIdIndex(const TDSKTrack& TrackRef) { Index(TrackRef); }

  void Index(const TDSKTrack& TrackRef) {
    FTrack = &TrackRef;
    const auto& sectors = TrackRef.Sector;
    FFirst.fill(None);
    FNext.assign(sectors.size(), None);
    std::array<int32_t, 256> last;
    last.fill(None);
    FRepeats = false;
    for (size_t k = 0; k < sectors.size(); ++k) {
      const uint8_t id = sectors[k]->ID;
      const int32_t slot = static_cast<int32_t>(k);
      if (last[id] == None) {
        FFirst[id] = slot;
      } else {
        FNext[static_cast<size_t>(last[id])] = slot;
        FRepeats = true;
      }
      last[id] = slot;
    }
  }

  const TDSKTrack* Track() const { return FTrack; }
  // The first slot holding ID, or None.
  int32_t First(uint8_t ID) const { return FFirst[ID]; }
  // The next slot after Slot with the same ID, or None.
  int32_t Next(size_t Slot) const { return FNext[Slot]; }
  // Whether some ID is on the track more than once.
  bool Repeats() const { return FRepeats; }

 private:
  const TDSKTrack* FTrack = nullptr;
  std::array<int32_t, 256> FFirst{};
  std::vector<int32_t> FNext;
  bool FRepeats = false;
};

}  // namespace quilvane
