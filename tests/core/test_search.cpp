#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <random>
#include <utility>

#include "DskBuilder.h"

using namespace quilvane;

namespace {
void Put(TDSKSector& S, const std::string& Text) {
  S.SetDataSize(static_cast<uint16_t>(Text.size()));
  S.Data.Assign(0, reinterpret_cast<const uint8_t*>(Text.data()), Text.size());
}
}  // namespace

TEST(Search, SectorMatch) {
  struct Case {
    std::string Data, Text;
    bool CaseSensitive;
    int32_t Result;
  };
  const Case cases[] = {
      {"XAAB", "AAB", true, 3},    {"AAAB", "AAB", true, 3},        {"AAB", "AAB", true, 2},
      {"ABABAC", "ABAC", true, 5}, {"this DISK", "disk", false, 8}, {"Disk", "disk", false, 3},
      {"Disk", "disk", true, -1},  {"\xE9", "\xC9", false, -1},     {"\xE9", "\xE9", false, 0},
      {"abc", "", true, -1},       {"ab", "abc", true, -1},
  };
  for (const auto& c : cases) {
    TDSKSector s(nullptr);
    Put(s, c.Data);
    EXPECT_EQ(s.FindText(c.Text, c.CaseSensitive), c.Result) << c.Data << " / " << c.Text;
  }
  TDSKSector s(nullptr);
  Put(s, "abcdef");
  s.SetDataSize(3);
  EXPECT_EQ(s.FindText("def", true), -1);  // beyond the data
  s.SetDataSize(0);
  EXPECT_EQ(s.FindText("abc", true), -1);
}

TEST(Search, OrderIsSideByTrackBySlotAndSkipsEmptyTracks) {
  auto image = test::MakeImage(2, 40, 9, 512);
  TDSKDisk& disk = image->Disk();
  const TDSKSector* last0 = disk.Side[0]->Track[39]->Sector[8].get();
  EXPECT_EQ(image->GetNextLogicalSector(last0), disk.Side[1]->Track[0]->Sector[0].get());
  EXPECT_EQ(image->GetNextLogicalSector(disk.Side[1]->Track[39]->Sector[8].get()), nullptr);
  disk.Side[0]->Track[5]->Unformat();
  disk.Side[0]->Track[6]->Unformat();
  EXPECT_EQ(image->GetNextLogicalSector(disk.Side[0]->Track[4]->Sector[8].get()),
            disk.Side[0]->Track[7]->Sector[0].get());
}

TEST(Search, ImageSearchStopsAtTheEnd) {
  auto image = test::MakeImage(2, 3, 2, 16);
  TDSKDisk& disk = image->Disk();
  Put(*disk.Side[0]->Track[0]->Sector[0], "hello world");
  Put(*disk.Side[1]->Track[2]->Sector[1], "say HELLO");
  Put(*disk.Side[0]->Track[1]->Sector[0], "lo there");
  Put(*disk.Side[0]->Track[0]->Sector[1], "... hel");  // split across sectors: not found
  EXPECT_EQ(image->FindText(nullptr, "hello", false), disk.Side[0]->Track[0]->Sector[0].get());
  TDSKSector* next = image->FindText(disk.Side[0]->Track[0]->Sector[0].get(), "hello", false);
  EXPECT_EQ(next, disk.Side[1]->Track[2]->Sector[1].get());
  EXPECT_EQ(image->FindText(next, "hello", false), nullptr);
  EXPECT_EQ(image->FindText(next, "hello world", false), nullptr);  // never wraps
  TDSKImage empty;
  EXPECT_EQ(empty.FindText(nullptr, "x", true), nullptr);
}

namespace {
void PutAt(TDSKSector& S, size_t Offset, const std::string& Text) {
  S.Data.Assign(Offset, reinterpret_cast<const uint8_t*>(Text.data()), Text.size());
}
}  // namespace

TEST(Search, StartIsTheFirstSectorWithDataAtOrAfterTheSelection) {
  auto image = test::MakeImage(2, 3, 2, 16);
  TDSKDisk& disk = image->Disk();
  auto at = [&](int s, int t, int k) { return disk.Side[s]->Track[t]->Sector[k].get(); };
  disk.Side[0]->Track[0]->Unformat();
  at(0, 1, 0)->Unformat();
  disk.Side[1]->Track[0]->Unformat();
  // The image, its first side and its first (unformatted) track start at the first data.
  EXPECT_EQ(image->GetSearchStart(), at(0, 1, 1));
  EXPECT_EQ(image->GetSearchStart(*disk.Side[0]), at(0, 1, 1));
  EXPECT_EQ(image->GetSearchStart(*disk.Side[0]->Track[0]), at(0, 1, 1));
  EXPECT_EQ(image->GetSearchStart(*disk.Side[1]), at(1, 1, 0));
  EXPECT_EQ(image->GetSearchStart(*disk.Side[0]->Track[2]), at(0, 2, 0));
  // A sector starts after itself, across tracks without sectors.
  EXPECT_EQ(image->GetSearchStart(*at(0, 2, 0)), at(0, 2, 1));
  EXPECT_EQ(image->GetSearchStart(*at(0, 2, 1)), at(1, 1, 0));
  EXPECT_EQ(image->GetSearchStart(*at(1, 2, 1)), nullptr);
  // Nothing with data at all, or a part of another image: nowhere to start.
  auto other = test::MakeImage(1, 1, 1, 16);
  EXPECT_EQ(image->GetSearchStart(*other->Disk().Side[0]->Track[0]), nullptr);
  other->Disk().Side[0]->Track[0]->Sector[0]->Unformat();
  EXPECT_EQ(other->GetSearchStart(), nullptr);
  TDSKImage empty;
  EXPECT_EQ(empty.GetSearchStart(), nullptr);
}

TEST(Search, MatchesRunOnIntoTheNextSectorByIdOnTheTrack) {
  using TTracks = std::array<TDSKTrack*, 2>;
  struct Case {
    const char* Name;
    std::function<void(TTracks)> Setup;
    std::string Text;
    int Track, Slot;  // where the match begins; -1: no match
    int32_t Offset;
  };
  const std::string b16(16, 'B');
  const std::vector<Case> cases = {
      {"within a sector", [](TTracks t) { PutAt(*t[0]->Sector[2], 3, "hello"); }, "HELLO", 0, 2, 3},
      {"across two sectors", [](TTracks t) { PutAt(*t[0]->Sector[0], 13, "hel"), PutAt(*t[0]->Sector[1], 0, "lo"); },
       "hello", 0, 0, 13},
      {"across three sectors",
       [&](TTracks t) {
         PutAt(*t[0]->Sector[0], 15, "A"), PutAt(*t[0]->Sector[1], 0, b16), PutAt(*t[0]->Sector[2], 0, "C");
       },
       "A" + b16 + "C", 0, 0, 15},
      {"into the sector whose ID follows",
       [](TTracks t) { PutAt(*t[1]->Sector[2], 14, "wo"), PutAt(*t[1]->Sector[1], 0, "rd"); }, "word", 1, 2, 14},
      {"not into the next slot when its ID does not follow",
       [](TTracks t) { PutAt(*t[1]->Sector[0], 14, "wo"), PutAt(*t[1]->Sector[1], 0, "rd"); }, "word", -1, -1, -1},
      {"not across tracks", [](TTracks t) { PutAt(*t[0]->Sector[3], 14, "wo"), PutAt(*t[1]->Sector[0], 0, "rd"); },
       "word", -1, -1, -1},
      {"not through a sector without data",
       [](TTracks t) {
         PutAt(*t[0]->Sector[0], 14, "wo"), PutAt(*t[0]->Sector[1], 0, "rd");
         t[0]->Sector[1]->Unformat();
       },
       "word", -1, -1, -1},
      {"a partial match that fails in the next sector",
       [](TTracks t) { PutAt(*t[0]->Sector[0], 14, "wo"), PutAt(*t[0]->Sector[1], 0, "wword"); }, "word", 0, 1, 1},
  };
  for (const Case& c : cases) {
    // Two tracks of four 16-byte sectors; track 1 lies interleaved, IDs 1, 3, 2, 4.
    auto image = test::MakeImage(1, 2, 4, 16);
    const TTracks tracks = {image->Disk().Side[0]->Track[0].get(), image->Disk().Side[0]->Track[1].get()};
    tracks[1]->Sector[1]->ID = 3;
    tracks[1]->Sector[2]->ID = 2;
    c.Setup(tracks);
    const TDSKTextMatch match = image->FindTextFrom(image->GetSearchStart(), c.Text, false);
    TDSKSector* expected = c.Track < 0 ? nullptr : tracks[c.Track]->Sector[c.Slot].get();
    EXPECT_EQ(match.Sector, expected) << c.Name;
    EXPECT_EQ(match.Offset, c.Offset) << c.Name;
    // Searching on from the sector where it began does not find it again.
    if (match.Sector) {
      const TDSKTextMatch next = image->FindTextFrom(image->GetSearchStart(*match.Sector), c.Text, false);
      EXPECT_EQ(next.Sector, nullptr) << c.Name;
    }
  }
  // The sector a crossing match runs into is searched on its own next.
  auto image = test::MakeImage(1, 1, 2, 16);
  TDSKTrack& track = *image->Disk().Side[0]->Track[0];
  PutAt(*track.Sector[0], 14, "ab");
  PutAt(*track.Sector[1], 0, "cXabc");
  const TDSKTextMatch first = image->FindTextFrom(image->GetSearchStart(), "abc", true);
  EXPECT_EQ(first.Sector, track.Sector[0].get());
  const TDSKTextMatch second = image->FindTextFrom(image->GetSearchStart(*first.Sector), "abc", true);
  EXPECT_EQ(second.Sector, track.Sector[1].get());
  EXPECT_EQ(second.Offset, 2);
  EXPECT_EQ(image->FindTextFrom(image->GetSearchStart(), "", true).Sector, nullptr);
  EXPECT_EQ(image->FindTextFrom(nullptr, "x", true).Sector, nullptr);
}

// A search of a writable image hands out writable sectors, so it never hands out one of
// another image: such a sector is no place in this image's order.
TEST(Search, AnotherImagesSectorIsNoPlaceInTheOrder) {
  auto image = test::MakeImage(1, 2, 2, 16);
  const auto other = test::MakeImage(1, 2, 2, 16);
  Put(*other->Disk().Side[0]->Track[0]->Sector[0], "hello");
  const TDSKSector* foreign = other->Disk().Side[0]->Track[0]->Sector[0].get();
  EXPECT_EQ(image->GetNextLogicalSector(foreign), nullptr);
  EXPECT_EQ(image->FindText(foreign, "hello", false), nullptr);
  EXPECT_EQ(image->FindTextFrom(foreign, "hello", false).Sector, nullptr);
  EXPECT_EQ(other->FindTextFrom(foreign, "hello", false).Sector, foreign);
}

namespace {
uint8_t FoldCase(uint8_t c, bool CaseSensitive) { return !CaseSensitive && c >= 'a' && c <= 'z' ? c - 32 : c; }

// Plain search over Bytes: where the first match begins, or -1.
int32_t NaiveStart(const std::vector<uint8_t>& Bytes, const std::string& Text, bool CaseSensitive, size_t Before) {
  for (size_t at = 0; at < Before && at + Text.size() <= Bytes.size(); ++at) {
    size_t i = 0;
    while (i < Text.size() &&
           FoldCase(Bytes[at + i], CaseSensitive) == FoldCase(static_cast<uint8_t>(Text[i]), CaseSensitive))
      ++i;
    if (i == Text.size()) return static_cast<int32_t>(at);
  }
  return -1;
}

// What a search reads of a sector: its first copy, without gap bytes.
std::vector<uint8_t> BytesOf(const TDSKSector& Sector) {
  std::vector<uint8_t> bytes(Sector.FirstCopySize());
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = std::as_const(Sector.Data)[i];
  return bytes;
}
}  // namespace

// Random data over a few bytes that make many partial matches, against a plain search:
// in one sector, and running on through the sectors that follow by ID.
TEST(Search, AgreesWithAPlainSearch) {
  std::mt19937 random(16);
  const std::string alphabet = std::string("aAbB\0\xE5", 6);
  auto pick = [&](size_t Count) {
    std::string s;
    for (size_t i = 0; i < Count; ++i) s += alphabet[random() % alphabet.size()];
    return s;
  };
  for (int round = 0; round < 400; ++round) {
    const bool caseSensitive = round % 2;
    // One track of four sectors, IDs 1, 2, 3, 4 or shuffled; some short, some with zeros
    // past what is stored.
    auto image = test::MakeImage(1, 1, 4, 16);
    TDSKTrack& track = *image->Disk().Side[0]->Track[0];
    for (auto& sector : track.Sector) {
      const size_t size = random() % 3 == 0 ? random() % 8 : 32 + random() % 300;
      sector->Data.Clear();
      sector->SetDataSize(static_cast<uint16_t>(size));
      const std::string held = pick(random() % 4 == 0 ? size / 2 : size);
      sector->Data.Assign(0, reinterpret_cast<const uint8_t*>(held.data()), held.size());
    }
    if (round % 3 == 0) std::swap(track.Sector[1]->ID, track.Sector[2]->ID);
    const std::string text = pick(1 + random() % (round % 5 == 0 ? 40 : 6));

    for (const auto& sector : track.Sector) {
      const int32_t start = NaiveStart(BytesOf(*sector), text, caseSensitive, sector->FirstCopySize());
      EXPECT_EQ(sector->FindText(text, caseSensitive), start < 0 ? -1 : start + int32_t(text.size()) - 1);
    }
    // Where a search from each sector should stop: its own bytes followed by the chain of
    // sectors whose IDs follow, a match beginning in its own bytes.
    for (size_t k = 0; k < track.Sector.size(); ++k) {
      const TDSKSector* expected = nullptr;
      int32_t offset = -1;
      for (size_t s = k; s < track.Sector.size() && !expected; ++s) {
        std::vector<uint8_t> run = BytesOf(*track.Sector[s]);
        for (uint8_t id = track.Sector[s]->ID + 1;; ++id) {
          const TDSKSector* next = nullptr;
          for (const auto& other : track.Sector)
            if (other->ID == id) {
              next = other.get();
              break;
            }
          if (!next || next->DataSize() == 0) break;
          const std::vector<uint8_t> more = BytesOf(*next);
          run.insert(run.end(), more.begin(), more.end());
        }
        offset = NaiveStart(run, text, caseSensitive, track.Sector[s]->FirstCopySize());
        if (offset >= 0) expected = track.Sector[s].get();
      }
      const TDSKTextMatch match = image->FindTextFrom(track.Sector[k].get(), text, caseSensitive);
      EXPECT_EQ(match.Sector, expected) << "round " << round << " from " << k;
      EXPECT_EQ(match.Offset, expected ? offset : -1) << "round " << round << " from " << k;
    }
  }
}

// A track whose IDs are out of order and repeated, as protected disks lay them out: a
// match runs on into the first sector (in track order) whose ID follows, as a plain
// search over the sectors laid end to end by that rule finds it.
TEST(Search, RunsOnByIdOnTracksWithRepeatedAndShuffledIds) {
  std::mt19937 random(24);
  const std::string alphabet = "abAB";
  auto pick = [&](size_t Count) {
    std::string s;
    for (size_t i = 0; i < Count; ++i) s += alphabet[random() % alphabet.size()];
    return s;
  };
  for (int round = 0; round < 300; ++round) {
    const bool caseSensitive = round % 2;
    auto image = test::MakeImage(1, 1, 12, 16);
    TDSKTrack& track = *image->Disk().Side[0]->Track[0];
    for (auto& sector : track.Sector) {
      // IDs from a few values, some at the top of the range; a few sectors without data.
      sector->ID = static_cast<uint8_t>(round % 4 == 0 ? 250 + random() % 6 : 1 + random() % 7);
      const std::string held = random() % 6 == 0 ? std::string() : pick(4 + random() % 12);
      sector->Data.Clear();
      sector->SetDataSize(static_cast<uint16_t>(held.size()));
      sector->Data.Assign(0, reinterpret_cast<const uint8_t*>(held.data()), held.size());
    }
    const std::string text = pick(2 + random() % 20);
    auto following = [&](const TDSKSector& S) -> const TDSKSector* {
      if (S.ID == 0xFF) return nullptr;
      for (const auto& other : track.Sector)
        if (other->ID == S.ID + 1) return other->DataSize() > 0 ? other.get() : nullptr;
      return nullptr;
    };
    for (size_t k = 0; k < track.Sector.size(); ++k) {
      const TDSKSector* expected = nullptr;
      int32_t offset = -1;
      for (size_t s = k; s < track.Sector.size() && !expected; ++s) {
        std::vector<uint8_t> run = BytesOf(*track.Sector[s]);
        for (const TDSKSector* next = following(*track.Sector[s]); next && run.size() < 400; next = following(*next)) {
          const std::vector<uint8_t> more = BytesOf(*next);
          run.insert(run.end(), more.begin(), more.end());
        }
        offset = NaiveStart(run, text, caseSensitive, track.Sector[s]->FirstCopySize());
        if (offset >= 0) expected = track.Sector[s].get();
      }
      const TDSKTextMatch match = image->FindTextFrom(track.Sector[k].get(), text, caseSensitive);
      EXPECT_EQ(match.Sector, expected) << "round " << round << " from " << k;
      EXPECT_EQ(match.Offset, expected ? offset : -1) << "round " << round << " from " << k;
    }
  }
}

// Long runs of the first byte make the quick scan fall back to one pass; matches after
// failed partial ones are still found where they begin.
TEST(Search, FindsMatchesAfterLongRunsOfFalseStarts) {
  struct Case {
    std::string Data, Text;
    bool CaseSensitive;
    int32_t Result;
  };
  const std::string as(3000, 'a');
  const Case cases[] = {
      {as + "b", std::string(40, 'a') + "b", true, 3000},
      {as + "B", std::string(40, 'A') + "b", false, 3000},
      {as + "ab", "aab", true, 3001},
      {as, "ab", true, -1},
      {std::string(1000, 'x') + "Q" + std::string(70, 'q') + "Z", "qz", false, 1071},
  };
  for (const auto& c : cases) {
    TDSKSector s(nullptr);
    Put(s, c.Data);
    EXPECT_EQ(s.FindText(c.Text, c.CaseSensitive), c.Result) << c.Text;
  }
}
