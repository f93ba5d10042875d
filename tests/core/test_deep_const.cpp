// A const part of the model hands out only const parts: sides, tracks, sectors, files and
// file systems. Checked at compile time; the searches, written once for both, must find
// the same sectors through a const image and a writable one.

#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "DetailRows.h"
#include "DiskFiles.h"
#include "DskBuilder.h"

using namespace quilvane;

namespace {

// Whether a sector of the track can be changed through it.
template <typename TTrack>
concept CanChangeSector = requires(TTrack& Track) {
  Track.Sector[0]->ID = 1;
};
template <typename TTrack>
concept CanChangeSectorInLoop = requires(TTrack& Track) {
  {(*Track.Sector.begin())->Data.Writable(0, 1)};
};
template <typename TTrack>
concept CanTakeSectors = requires(TTrack& Track) {
  Track.TakeSectors();
};

// A const track's sectors are const whichever way they are reached.
static_assert(std::is_same_v<decltype(std::declval<const TDSKTrack&>().Sector[0].get()), const TDSKSector*>);
static_assert(std::is_same_v<decltype(*std::declval<const TDSKTrack&>().Sector[0]), const TDSKSector&>);
static_assert(std::is_same_v<decltype(std::declval<const TDSKTrack&>().Sector[0].operator->()), const TDSKSector*>);
static_assert(std::is_same_v<decltype(std::declval<const TDSKTrack&>().Sector.front().get()), const TDSKSector*>);
static_assert(std::is_same_v<decltype(std::declval<const TDSKTrack&>().Sector.back().get()), const TDSKSector*>);
static_assert(std::is_same_v<decltype((*std::declval<const TDSKTrack&>().Sector.begin()).get()), const TDSKSector*>);
static_assert(!CanChangeSector<const TDSKTrack>);
static_assert(!CanChangeSectorInLoop<const TDSKTrack>);
static_assert(!CanTakeSectors<const TDSKTrack>);
// A writable one's are writable.
static_assert(std::is_same_v<decltype(std::declval<TDSKTrack&>().Sector[0].get()), TDSKSector*>);
static_assert(std::is_same_v<decltype(*std::declval<TDSKTrack&>().Sector[0]), TDSKSector&>);
static_assert(CanChangeSector<TDSKTrack>);
static_assert(CanChangeSectorInLoop<TDSKTrack>);

// Down the model from a const disk, and across to its files.
static_assert(std::is_same_v<decltype(std::declval<const TDSKDisk&>().Side[0].get()), const TDSKSide*>);
static_assert(std::is_same_v<decltype(std::declval<const TDSKSide&>().Track[0].get()), const TDSKTrack*>);
static_assert(
    std::is_same_v<decltype(std::declval<const TDSKDisk&>().Side[0]->Track[0]->Sector[0].get()), const TDSKSector*>);
static_assert(std::is_same_v<decltype(std::declval<const TDSKDisk&>().GetLogicalTrack(0)), const TDSKTrack*>);
static_assert(std::is_same_v<decltype(std::declval<const TDSKFileSystem&>().DiskFile[0].get()), const TDSKFile*>);
static_assert(std::is_same_v<decltype(std::declval<const TDiskFiles&>().Cpm.get()), const TCpmFileSystem*>);
static_assert(std::is_same_v<decltype(std::declval<const TDiskFiles&>().Sam.get()), const TSamFileSystem*>);
static_assert(std::is_same_v<decltype(std::declval<const TCpmFileSystem&>().GetFileSectors(std::declval<TCpmFile>())),
                             std::vector<const TDSKSector*>>);
static_assert(std::is_same_v<decltype(std::declval<const TDetailRow&>().Sector), const TDSKSector*>);

// The searches hand out what the image holds as the image is.
static_assert(std::is_same_v<decltype(std::declval<const TDSKImage&>().GetSearchStart()), const TDSKSector*>);
static_assert(std::is_same_v<decltype(std::declval<TDSKImage&>().GetSearchStart()), TDSKSector*>);
static_assert(
    std::is_same_v<decltype(std::declval<TDSKImage&>().FindTextFrom(nullptr, "", false).Sector), TDSKSector*>);
static_assert(std::is_same_v<decltype(std::declval<const TDSKImage&>().FindTextFrom(nullptr, "", false).Sector),
                             const TDSKSector*>);

void Put(TDSKSector& S, const std::string& Text) {
  S.Data.Assign(0, reinterpret_cast<const uint8_t*>(Text.data()), Text.size());
}

}  // namespace

// Every search gives the same sector through a writable image as through a const one,
// and the writable one changes the image itself.
TEST(DeepConst, WritableSearchesFindWhatConstOnesFind) {
  auto owned = test::MakeImage(2, 3, 4, 128);
  TDSKImage& image = *owned;
  const TDSKImage& view = image;
  Put(*image.Disk().Side[1]->Track[2]->Sector[3], "NEEDLE");
  const TDSKSide& side = *view.Disk().Side[1];
  const TDSKTrack& track = *side.Track[1];
  const TDSKSector& sector = *track.Sector[2];

  EXPECT_EQ(image.GetSearchStart(), view.GetSearchStart());
  EXPECT_EQ(image.GetSearchStart(side), view.GetSearchStart(side));
  EXPECT_EQ(image.GetSearchStart(track), view.GetSearchStart(track));
  EXPECT_EQ(image.GetSearchStart(sector), view.GetSearchStart(sector));
  EXPECT_EQ(image.GetNextLogicalSector(&sector), view.GetNextLogicalSector(&sector));
  const TDSKSector* needle = view.FindText(nullptr, "needle", false);
  ASSERT_EQ(needle, view.Disk().Side[1]->Track[2]->Sector[3].get());
  EXPECT_EQ(image.FindText(nullptr, "needle", false), needle);

  const TDSKTextMatch found = image.FindTextFrom(&sector, "EDL", true);
  const TDSKConstTextMatch seen = view.FindTextFrom(&sector, "EDL", true);
  ASSERT_EQ(found.Sector, seen.Sector);
  EXPECT_EQ(found.Offset, 2);
  EXPECT_EQ(found.Offset, seen.Offset);
  found.Sector->Data[found.Offset] = 'X';
  EXPECT_EQ(view.FindText(nullptr, "needle", false), nullptr) << "the write reached the image's own sector";

  // A sector of another image is no place to start from, writable or not.
  auto other = test::MakeImage(1, 1, 1, 128);
  EXPECT_EQ(image.GetNextLogicalSector(other->Disk().FirstSector()), nullptr);
  EXPECT_EQ(image.FindTextFrom(other->Disk().FirstSector(), "A", false).Sector, nullptr);
}

// The order follows the lists, whatever the numbers a sector or a track keeps say.
TEST(DeepConst, SearchOrderFollowsTheListsNotStaleNumbers) {
  auto owned = test::MakeImage(1, 3, 3, 128);
  TDSKImage& image = *owned;
  TDSKTrack& track = *image.Disk().Side[0]->Track[1];
  // Stale slot and logical numbers, as a hand-made model might leave them.
  for (auto& sector : track.Sector) sector->Sector = 0;
  track.Logical = 9;
  EXPECT_EQ(image.GetNextLogicalSector(track.Sector[0].get()), track.Sector[1].get());
  EXPECT_EQ(image.GetNextLogicalSector(track.Sector[1].get()), track.Sector[2].get());
  EXPECT_EQ(image.GetNextLogicalSector(track.Sector[2].get()), image.Disk().Side[0]->Track[2]->Sector[0].get());
  EXPECT_EQ(image.GetSearchStart(*track.Sector[1]), track.Sector[2].get());
}

// The way back from a const pointer to the writable child goes through a writable list.
TEST(DeepConst, FindOwnedGivesTheChildAsWritableAsItsList) {
  auto owned = test::MakeImage(1, 2, 2, 128);
  TDSKSide& side = *owned->Disk().Side[0];
  const TDSKTrack* wanted = std::as_const(side).Track[1].get();
  TDSKTrack* found = FindOwned(side.Track, wanted);
  EXPECT_EQ(found, side.Track[1].get());
  static_assert(std::is_same_v<decltype(FindOwned(std::as_const(side).Track, wanted)), const TDSKTrack*>);
  auto other = test::MakeImage(1, 1, 1, 128);
  EXPECT_EQ(FindOwned(side.Track, std::as_const(*other).Disk().Side[0]->Track[0].get()), nullptr);
}
