#include <gtest/gtest.h>

#include "DskBuilder.h"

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
