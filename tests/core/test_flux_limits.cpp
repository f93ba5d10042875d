// What the track codec makes of reads that hold more than a model track can: a track is
// at most 64 KB of sector data (as in a DSK file); the rest is cut from the end and counted.

#include <gtest/gtest.h>

#include "DSKFormat.h"
#include "DskBuilder.h"
#include "Flux/TrackCodec.h"

using namespace quilvane;
using namespace quilvane::flux;

namespace {

TFoundSector Found(uint8_t R, uint8_t N, size_t Size, bool Good, uint8_t Fill) {
  TFoundSector sector;
  sector.IdCell = R * 1000u;
  sector.R = R, sector.N = N;
  sector.IdCrcOk = true;
  sector.HasData = true;
  sector.DataCrcOk = Good;
  sector.Data.assign(Size, Fill);
  return sector;
}

size_t Stored(const TDSKTrack& Track) {
  size_t total = 0;
  for (const auto& sector : Track.Sector) total += sector->StoredSize();
  return total;
}

}  // namespace

TEST(FluxLimits, AModelTrackHoldsAtMost64KOfSectorData) {
  struct Case {
    const char* Name;
    std::vector<std::vector<TFoundSector>> Reads;  // per revolution
    std::vector<uint32_t> Sizes;                   // stored per sector after the cut
    size_t Cut;
  };
  // Four 32 KB sectors (N=8 IDs read on through the index): two fit.
  std::vector<TFoundSector> big;
  for (uint8_t r = 1; r <= 4; ++r) big.push_back(Found(r, 8, 32768, true, r));
  // Three 16 KB sectors with failing reads that differ: two copies each, 96 KB in all;
  // the third keeps none, the second both.
  std::vector<TFoundSector> weakA, weakB;
  for (uint8_t r = 1; r <= 3; ++r) {
    weakA.push_back(Found(r, 7, 16384, false, r));
    weakB.push_back(Found(r, 7, 16384, false, static_cast<uint8_t>(r + 0x80)));
  }
  // A 32 KB sector with copies after two of 16 KB: one copy of it is left.
  std::vector<TFoundSector> mixedA = {Found(1, 7, 16384, true, 1), Found(2, 7, 16384, true, 2),
                                      Found(3, 8, 32768, false, 3)};
  std::vector<TFoundSector> mixedB = mixedA;
  mixedB[2].Data.assign(32768, 0x33);
  const std::vector<Case> cases = {
      {"four 32 KB sectors", {big}, {32768, 32768, 0, 0}, 65536},
      {"weak 16 KB sectors", {weakA, weakB}, {32768, 32768, 0}, 32768},
      {"a weak 32 KB sector last", {mixedA, mixedB}, {16384, 16384, 32768}, 32768},
      {"what fits is untouched", {{Found(1, 2, 512, true, 1), Found(2, 6, 8192, true, 2)}}, {512, 8192}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    std::vector<TDecodedRevolution> reads;
    for (const auto& sectors : c.Reads) {
      TDecodedRevolution& read = reads.emplace_back();
      read.Cells = 100000;
      read.Sectors = sectors;
    }
    auto image = test::MakeImage(1, 1, 1, 512);
    TDSKTrack& track = *image->Disk().Side[0]->Track[0];
    EXPECT_EQ(BuildTrack(reads, track), c.Cut);
    ASSERT_EQ(track.Sector.size(), c.Sizes.size());
    for (size_t k = 0; k < c.Sizes.size(); ++k) EXPECT_EQ(track.Sector[k]->StoredSize(), c.Sizes[k]) << k;
    EXPECT_LE(Stored(track), TTrkInfoBlock::MaxDataSize);
  }
}
