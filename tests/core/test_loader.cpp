/*
 * Builds DSK images byte by byte, spoils or resizes some of them, and checks what the loader makes
 * of the result: the disk model, the messages, the status and the reason for a refusal. Images
 * enter either as bytes in memory through LoadBytes and LoadFileDSK, or as files and pipes through
 * LoadImageFile and LoadAnyFile, and several tests save the model and load it again to compare.
 * Later tests bound how much is read from huge or endless sources, change a file after it was
 * loaded, and compare mapped reading with ordinary reading. Two settings belong to the whole
 * process, the SIGPIPE action and the choice to map files, so the tests that change them also put
 * them back.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "Containers.h"
#include "DSKFormat.h"
#include "DetailRows.h"
#include "DskBuilder.h"
#include "FileRead.h"

using namespace quilvane;

using test::Append;
using test::DiskHeader;
using test::LoadBytes;
using test::NineSectorTrack;
using test::TrackBlock;

namespace {
// Builds a standard image whose blocks are 0x1300 = 4864 bytes: a 256-byte track header and 9
// sectors of 512. The sides loop is the inner one, so side 1 of a track follows its side 0. Block
// n starts at 256 + n * 4864, which puts the second block at 5120, the offset that many expected
// messages below contain.
std::vector<uint8_t> StandardNineSector(uint8_t Tracks, uint8_t Sides) {
  auto file = DiskHeader(false, Tracks, Sides, 0x1300);
  for (uint8_t t = 0; t < Tracks; ++t)
    for (uint8_t s = 0; s < Sides; ++s) Append(file, TrackBlock(NineSectorTrack(t, s), false, 0x1300));
  return file;
}
}  // namespace

// ID and Sector are checked separately because they differ: ID is the number written in the
// sector's entry, here 1 to 9, while Sector is its position in the track, 0 to 8.
TEST(Loader, StandardFileBuildsTracksAndSectors) {
  auto r = LoadBytes(StandardNineSector(40, 1));
  ASSERT_TRUE(r.Ok);
  const TDSKDisk& disk = r.Image->Disk();
  EXPECT_EQ(r.Image->FileFormat, diStandardDSK);
  EXPECT_FALSE(r.Image->Corrupt());
  EXPECT_EQ(r.Image->Creator(), "TESTER");
  ASSERT_EQ(disk.GetSides(), 1);
  ASSERT_EQ(disk.Side[0]->GetTracks(), 40);
  const TDSKTrack& t7 = *disk.Side[0]->Track[7];
  EXPECT_EQ(t7.Track, 7);
  EXPECT_EQ(t7.SectorSize, 512);
  EXPECT_EQ(t7.Filler, 0xE5);
  EXPECT_EQ(t7.GapLength, 0x4E);
  ASSERT_EQ(t7.GetSectors(), 9);
  for (int k = 0; k < 9; ++k) {
    const TDSKSector& s = *t7.Sector[k];
    EXPECT_EQ(s.ID, k + 1);
    EXPECT_EQ(s.Sector, k);
    EXPECT_EQ(s.DataSize(), 512);
    EXPECT_EQ(s.AdvertisedSize(), 512);
    // The test data makes byte i of sector k on track t equal i + 7k + 13t, so a sector read from
    // the wrong place shows. For k = 2 on track 7 this is 5 + 14 + 91 = 110.
    EXPECT_EQ(s.Data[5], static_cast<uint8_t>(5 + k * 7 + 7 * 13));
  }
}

// Block order decides which bytes a side gets, so this needs two sides. Logical counts blocks
// across both: track 41 on side 1 is 41 * 2 + 1 = 83.
TEST(Loader, TrackBlocksComeInTrackThenSideOrder) {
  auto r = LoadBytes(StandardNineSector(42, 2));
  ASSERT_TRUE(r.Ok);
  const TDSKDisk& disk = r.Image->Disk();
  EXPECT_EQ(disk.Side[1]->Track[41]->Side, 1);
  EXPECT_EQ(disk.Side[1]->Track[41]->Track, 41);
  EXPECT_EQ(disk.Side[1]->Track[41]->Logical, 83);
  // Side 1 adds 101 to the data pattern, so the first byte here is 39 + 101 = 140; the same sector
  // on side 0 would start with 39.
  EXPECT_EQ(disk.Side[1]->Track[3]->Sector[0]->Data[0], static_cast<uint8_t>(3 * 13 + 101));
}

// A change at offset 7 of the standard signature or offset 20 of the extended one is accepted, but
// one at offset 0 is not. The comparison is also case sensitive, as the lower-case 'e' shows, and
// a refused file leaves no image behind.
TEST(Loader, SignaturesCompareOnlyTheirLeadingCharacters) {
  auto standard = StandardNineSector(1, 1);
  standard[7] = 'Z';
  EXPECT_TRUE(LoadBytes(standard).Ok);
  auto file = DiskHeader(true, 1, 1, 0, {0x13});
  Append(file, TrackBlock(NineSectorTrack(0, 0), true));
  file[20] = '!';
  auto r = LoadBytes(file);
  ASSERT_TRUE(r.Ok);
  EXPECT_EQ(r.Image->FileFormat, diExtendedDSK);
  file[0] = 'e';
  r = LoadBytes(file);
  EXPECT_FALSE(r.Ok);
  EXPECT_EQ(r.Reason, "Unknown file type. Load aborted.");
  EXPECT_EQ(r.Image, nullptr);
}

// Mixes three kinds of track in one extended file: an ordinary one, one with sectors of unequal
// length, and one whose size table entry is 0. A zero entry has no block in the file, yet the
// track still exists in the model as unformatted and keeps its Logical number.
TEST(Loader, ExtendedFileWithUnformattedTrackAndOddSectors) {
  test::TrackSpec odd;
  odd.Track = 1;
  odd.Sectors.resize(3);
  odd.Sectors[0] = {.C = 1, .R = 0xC1, .N = 6, .ST1 = 0x20, .Length = 6144, .Bytes = std::vector<uint8_t>(6144, 0xAA)};
  odd.Sectors[1] = {.C = 1, .R = 0xC2, .N = 2, .ST1 = 0x04, .ST2 = 0x40, .Length = 0, .Bytes = {}};
  odd.Sectors[2] = {.C = 1, .R = 0xC3, .N = 2, .Length = 512, .Bytes = std::vector<uint8_t>(512, 0xBB)};
  // The block is 256 + 6144 + 0 + 512 = 6912 bytes. The size table counts in units of 256, so its
  // entry is 27.
  const auto oddBlock = TrackBlock(odd, true);
  auto file = DiskHeader(true, 3, 1, 0, {0x13, static_cast<uint8_t>(oddBlock.size() / 256), 0});
  Append(file, TrackBlock(NineSectorTrack(0, 0), true));
  Append(file, oddBlock);
  auto r = LoadBytes(file);
  ASSERT_TRUE(r.Ok);
  EXPECT_FALSE(r.Image->Corrupt());
  const TDSKSide& side = *r.Image->Disk().Side[0];
  const TDSKTrack& t1 = *side.Track[1];
  EXPECT_EQ(t1.Sector[0]->DataSize(), 6144);
  EXPECT_EQ(t1.Sector[0]->Data[6143], 0xAA);
  EXPECT_EQ(t1.Sector[1]->GetStatus(), ssUnformatted);
  EXPECT_EQ(t1.Sector[1]->ID, 0xC2);
  EXPECT_EQ(t1.Sector[1]->FDCStatus[1], 0x04);
  EXPECT_EQ(t1.Sector[1]->FDCStatus[2], 0x40);
  EXPECT_EQ(t1.Sector[2]->Data[0], 0xBB);  // starts 6144 bytes after the first
  EXPECT_FALSE(side.Track[2]->GetIsFormatted());
  EXPECT_EQ(side.Track[2]->Logical, 2);
}

// A standard file has no stored length for each sector, so the size comes from the code: 128 << 6
// = 8192. The extended test above keeps 6144 bytes for the same code because there the entry's own
// length decides.
TEST(Loader, StandardSizeCodeSixAlwaysHoldsEightKilobytes) {
  test::TrackSpec t;
  t.SizeCode = 6;
  t.Sectors.push_back({.N = 6, .Bytes = std::vector<uint8_t>(8192, 0x11)});
  auto file = DiskHeader(false, 1, 1, 8192 + 256);
  Append(file, TrackBlock(t, false));
  auto r = LoadBytes(file);
  ASSERT_TRUE(r.Ok);
  EXPECT_EQ(r.Image->Disk().Side[0]->Track[0]->Sector[0]->DataSize(), 8192);
  EXPECT_EQ(r.Image->Disk().Side[0]->Track[0]->SectorSize, 8192);
}

// Two tracks make 256 + 2 * 4864 = 9984 bytes, and cutting 4000 leaves 5984. Track 1 starts at
// 5120, so 864 bytes remain, of which 256 are its header. The image loads but is marked corrupt.
TEST(Loader, CutShortLastTrackStillLoadsWithMessage) {
  auto file = StandardNineSector(2, 1);
  file.resize(file.size() - 4000);
  auto r = LoadBytes(file);
  ASSERT_TRUE(r.Ok);
  EXPECT_TRUE(r.Image->Corrupt());
  ASSERT_GE(r.Image->Messages.size(), 1u);
  EXPECT_EQ(r.Image->Messages[0], "Side 0 track 1 indicated 4608 bytes of data but file had only 864 bytes left.");
  // A sector holds what the file does, never another track's bytes nor made-up zeros: the
  // block's 608 data bytes are the first sector and 96 of the second.
  const TDSKTrack& t1 = *r.Image->Disk().Side[0]->Track[1];
  EXPECT_EQ(t1.Sector[0]->DataSize(), 512);
  // DataSize gives what is held and AdvertisedSize what was declared; the text shows both only
  // when they differ, with the declared size in brackets.
  EXPECT_EQ(t1.Sector[1]->DataSize(), 96);
  EXPECT_EQ(t1.Sector[1]->AdvertisedSize(), 512);
  EXPECT_EQ(SectorSizeText(*t1.Sector[1]), "96 (512)");
  EXPECT_EQ(t1.Sector[8]->DataSize(), 0);
  EXPECT_EQ(t1.GetTrackSizeFromSectors(), 608u);
  // The loader's two lines, then the structure check's note on the short block.
  EXPECT_EQ(r.Image->Messages,
            (std::vector<std::string>{"Side 0 track 1 indicated 4608 bytes of data but file had only 864 bytes left.",
                                      "Side 0 track 1 sectors declared 4608 bytes of data but the track block held "
                                      "only 608.",
                                      "Side 0 track 1: the file ends 864 bytes into its 4864-byte block."}));
}

// A track whose header can't be found ends the load, unlike one whose data is merely short. The
// two wordings depend on what is left: with no bytes at all only the end of the file is named,
// otherwise the range that was looked at.
TEST(Loader, MissingTrackBlockStopsTheLoad) {
  const std::pair<size_t, std::string> cases[] = {
      {256 + 0x1300, "Side 0 track 1 not found: the file ends at offset 5120. Load aborted."},
      {256 + 0x1300 + 8, "Side 0 track 1 not found at offset 5120 to 5128. Load aborted."}};
  for (const auto& [length, box] : cases) {
    auto file = StandardNineSector(2, 1);
    file.resize(length);
    auto r = LoadBytes(file);
    EXPECT_FALSE(r.Ok);
    EXPECT_EQ(r.Reason, box);
  }
  auto file = StandardNineSector(2, 1);
  // Here the block is complete but its signature is spoiled in the fourth character, so the range
  // runs to the block's end, 5120 + 4864 = 9984.
  file[256 + 0x1300 + 3] = 'x';
  auto r = LoadBytes(file);
  EXPECT_FALSE(r.Ok);
  EXPECT_EQ(r.Reason, "Side 0 track 1 not found at offset 5120 to 9984. Load aborted.");
}

// Accepts a track signature that has zeros where the line end would be. The explicit length of 12
// matters: without it the string would stop at the first zero and lose the two padding bytes.
TEST(Loader, TrackInfoWithoutLineEndLoads) {
  auto t = NineSectorTrack(0, 0);
  t.Signature = std::string("Track-Info\0\0", 12);
  auto file = DiskHeader(true, 1, 1, 0, {0x13});
  Append(file, TrackBlock(t, true));
  auto r = LoadBytes(file);
  ASSERT_TRUE(r.Ok);
  EXPECT_EQ(r.Image->Disk().Side[0]->Track[0]->GetSectors(), 9);
}

// The creator field at 0x22 is read as text with its control characters and padding dropped, so
// the tab after "ABC" disappears. With the DU54 text at 0x10 that longer text is returned instead,
// and its line end is kept.
TEST(Loader, CreatorTexts) {
  auto file = StandardNineSector(1, 1);
  const uint8_t abc[14] = {'A', 'B', 'C', '\t'};
  std::copy(abc, abc + 14, file.begin() + 0x22);
  EXPECT_EQ(LoadBytes(file).Image->Creator(), "ABC");
  std::copy(CreatorDU54.begin(), CreatorDU54.end() - 1, file.begin() + 0x10);
  EXPECT_EQ(LoadBytes(file).Image->Creator(), "Disk Image (DU54)\r\n");
}

// The limit produces a message and the corrupt mark but drops nothing: all 205 tracks are in the
// model. Blocks of 256 bytes with no sectors keep the file small while each track still has its
// header.
TEST(Loader, TooManyTracksIsReportedButLoaded) {
  auto file = DiskHeader(false, 205, 1, 256);
  for (int t = 0; t < 205; ++t) Append(file, TrackBlock({}, false, 256));
  auto r = LoadBytes(file);
  ASSERT_TRUE(r.Ok);
  EXPECT_TRUE(r.Image->Corrupt());
  EXPECT_EQ(r.Image->Messages[0], "Image indicates 205 tracks; the limit is 204.");
  EXPECT_EQ(r.Image->Disk().Side[0]->GetTracks(), 205);
}

// 103 tracks on 2 sides need 206 entries and the table has 204. Entry 203, the last, belongs to
// track 101 side 1 (101 * 2 + 1), so the first track without an entry is track 102 side 0. The
// checks sit on both sides of that border.
TEST(Loader, ExtendedTrackBlocksPastTheSizeTableAreUnformatted) {
  std::vector<uint8_t> sizes(204, 0x13);
  auto file = DiskHeader(true, 103, 2, 0, sizes);
  for (int i = 0; i < 204; ++i) Append(file, TrackBlock(NineSectorTrack(static_cast<uint8_t>(i / 2), i % 2), true));
  auto r = LoadBytes(file);
  ASSERT_TRUE(r.Ok);
  EXPECT_TRUE(r.Image->Corrupt());
  EXPECT_EQ(r.Image->Messages[0],
            "Image indicates 206 track blocks but the track size table holds only 204; the rest are read as "
            "unformatted.");
  EXPECT_TRUE(r.Image->Disk().Side[1]->Track[101]->GetIsFormatted());
  EXPECT_FALSE(r.Image->Disk().Side[0]->Track[102]->GetIsFormatted());
}

// A block has to hold at least its own 256-byte header. The values are zero and the largest size
// that is still too small, and both stop the load before any track is built.
TEST(Loader, StandardTrackSizeBelowHeaderIsRefused) {
  for (uint16_t size : {0, 255}) {
    auto file = DiskHeader(false, 1, 1, size);
    Append(file, TrackBlock(NineSectorTrack(0, 0), false));
    auto r = LoadBytes(file);
    EXPECT_FALSE(r.Ok);
    EXPECT_EQ(r.Reason, "Image indicates a track size of " + std::to_string(size) +
                            " bytes, less than the 256-byte track header. Load aborted.");
  }
}

// An entry of 1 means a block of just 256 bytes, here with one sector that has no data. The loader
// has to move on by exactly that much, or track 2 would be looked for in the wrong place, and an
// empty sector must not count as damage.
TEST(Loader, HeaderOnlyExtendedBlockIsSkipped) {
  test::TrackSpec noData;
  noData.Track = 1;
  noData.Sectors.push_back({.C = 1, .R = 7, .N = 2, .Length = 0});
  auto file = DiskHeader(true, 3, 1, 0, {0x13, 0x01, 0x13});
  Append(file, TrackBlock(NineSectorTrack(0, 0), true));
  Append(file, TrackBlock(noData, true, 256));
  Append(file, TrackBlock(NineSectorTrack(2, 0), true));
  auto r = LoadBytes(file);
  ASSERT_TRUE(r.Ok);
  EXPECT_FALSE(r.Image->Corrupt());
  const TDSKSide& side = *r.Image->Disk().Side[0];
  ASSERT_EQ(side.Track[1]->GetSectors(), 1);
  EXPECT_EQ(side.Track[1]->Sector[0]->ID, 7);
  EXPECT_EQ(side.Track[1]->Sector[0]->DataSize(), 0);
  EXPECT_EQ(side.Track[2]->Track, 2);
  EXPECT_EQ(side.Track[2]->Sector[0]->Data[0], static_cast<uint8_t>(2 * 13));
}

// 30 sectors need one entry more than a 256-byte header holds, so sector data starts at 512. Each
// sector is filled with its own index: if data were taken from 256, sector 0 would hold header
// bytes and sector 29 would show 28.
TEST(Loader, TracksWithMoreThan29SectorsHaveALargerHeader) {
  test::TrackSpec many;
  for (uint8_t k = 0; k < 30; ++k)
    many.Sectors.push_back({.R = k, .N = 1, .Length = 256, .Bytes = std::vector<uint8_t>(256, k)});
  const auto block = TrackBlock(many, true);
  ASSERT_EQ(block.size(), 512u + 30 * 256);
  auto file = DiskHeader(true, 1, 1, 0, {static_cast<uint8_t>(block.size() / 256)});
  Append(file, block);
  auto r = LoadBytes(file);
  ASSERT_TRUE(r.Ok);
  EXPECT_FALSE(r.Image->Corrupt());
  const TDSKTrack& t = *r.Image->Disk().Side[0]->Track[0];
  ASSERT_EQ(t.GetSectors(), 30);
  EXPECT_EQ(t.Sector[29]->ID, 29);
  EXPECT_EQ(t.Sector[0]->GetFillByte(), 0);
  EXPECT_EQ(t.Sector[29]->GetFillByte(), 29);
}

// The block is cut to 768 bytes, entry 0x03, and so holds the first sector but none of the second.
// Track 1 follows directly with the fill 0x55; the second sector must stay empty and not pick up
// those bytes, and track 1 must still be found at its own start.
TEST(Loader, SectorsDeclaringMoreThanTheirBlockHoldOnlyWhatItHolds) {
  test::TrackSpec t;
  t.Sectors.push_back({.R = 1, .N = 2, .Length = 512, .Bytes = std::vector<uint8_t>(512, 0x33)});
  t.Sectors.push_back({.R = 2, .N = 2, .Length = 512, .Bytes = std::vector<uint8_t>(512, 0x44)});
  auto block = TrackBlock(t, true);
  block.resize(256 + 512);  // the second sector's data is not in the block
  auto next = NineSectorTrack(1, 0, 1, 0x55);
  auto file = DiskHeader(true, 2, 1, 0, {0x03, 0x13});
  Append(file, block);
  Append(file, TrackBlock(next, true));
  auto r = LoadBytes(file);
  ASSERT_TRUE(r.Ok);
  EXPECT_TRUE(r.Image->Corrupt());
  EXPECT_EQ(r.Image->Messages,
            std::vector<std::string>{
                "Side 0 track 0 sectors declared 1024 bytes of data but the track block held only 512."});
  const TDSKSide& side = *r.Image->Disk().Side[0];
  EXPECT_EQ(side.Track[0]->Sector[1]->DataSize(), 0);
  EXPECT_EQ(side.Track[0]->Sector[1]->AdvertisedSize(), 512);
  EXPECT_EQ(side.Track[0]->GetTrackSizeFromSectors(), 512u);
  EXPECT_EQ(side.Track[1]->Sector[0]->GetFillByte(), 0x55);
}

// The sector's data part stops at 32768 bytes, which is 128 << 8, while the stored bytes go on to
// 40000. The 7232 bytes beyond the data part stay reachable through StoredByte, and a sector this
// large is no reason to mark the image corrupt.
TEST(Loader, OversizedExtendedSectorIsKeptWhole) {
  test::TrackSpec t;
  t.Sectors.push_back({.R = 1, .N = 8, .Length = 40000, .Bytes = std::vector<uint8_t>(40000, 0x66)});
  const auto block = TrackBlock(t, true);
  auto file = DiskHeader(true, 1, 1, 0, {static_cast<uint8_t>(block.size() / 256)});
  Append(file, block);
  auto r = LoadBytes(file);
  ASSERT_TRUE(r.Ok);
  EXPECT_FALSE(r.Image->Corrupt());
  EXPECT_TRUE(r.Image->Messages.empty());
  const TDSKSector& s = *r.Image->Disk().Side[0]->Track[0]->Sector[0];
  EXPECT_EQ(s.DataSize(), 32768);
  EXPECT_EQ(s.StoredSize(), 40000u);
  EXPECT_EQ(s.StoredByte(39999), 0x66);
  EXPECT_EQ(s.AdvertisedSize(), 40000);
}

// A sector that declares more than its block holds is as long as what the block holds:
// its text says so, and neither the track nor the disk counts bytes the file lacks.
TEST(Loader, AnOverDeclaredSectorShowsAndCountsOnlyTheBytesHeld) {
  struct Case {
    const char* Name;
    std::vector<uint16_t> Lengths;  // declared, N=2 each
    std::vector<std::string> Texts;
    uint32_t Capacity;
  };
  // The block has room for 4352 data bytes, and the sectors take them in order. In the second case
  // 512 go to the first sector and 3840 to the next. In the third the first sector takes all 4352,
  // shown as 512 and 3840 gap bytes, and nothing is left for the second.
  const Case cases[] = {
      {"one sector of 40000 bytes", {40000}, {"4352 (40000)"}, 4352},
      {"a whole sector, then one of 40000", {512, 40000}, {"512", "3840 (40000)"}, 4352},
      {"one past the block, then one left out", {4352, 512}, {"512 + 3840 gap bytes", "0 (512)"}, 4352},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    test::TrackSpec t;
    for (size_t k = 0; k < c.Lengths.size(); ++k)
      t.Sectors.push_back({.R = static_cast<uint8_t>(k + 1),
                           .N = 2,
                           .Length = c.Lengths[k],
                           .Bytes = std::vector<uint8_t>(c.Lengths[k], static_cast<uint8_t>(0x30 + k))});
    auto block = TrackBlock(t, true);
    block.resize(0x1200);  // the block the table names: 4608 bytes, 4352 of data
    auto file = DiskHeader(true, 1, 1, 0, {0x12});
    Append(file, block);
    auto r = LoadBytes(file);
    ASSERT_TRUE(r.Ok);
    EXPECT_TRUE(r.Image->Corrupt());
    const TDSKTrack& track = *r.Image->Disk().Side[0]->Track[0];
    ASSERT_EQ(track.GetSectors(), c.Texts.size());
    for (size_t k = 0; k < c.Texts.size(); ++k) {
      EXPECT_EQ(SectorSizeText(*track.Sector[k]), c.Texts[k]) << k;
      EXPECT_EQ(track.Sector[k]->AdvertisedSize(), c.Lengths[k]) << k;
      // The last stored byte must carry the sector's own fill value, which shows that the held
      // part ends inside its own data. An empty sector has no last byte, so StoredSize() - 1 would
      // not be a valid index for it.
      if (track.Sector[k]->DataSize()) {
        EXPECT_EQ(track.Sector[k]->StoredByte(track.Sector[k]->StoredSize() - 1), 0x30 + k) << k;
      }
    }
    EXPECT_EQ(track.GetTrackSizeFromSectors(), c.Capacity);
    EXPECT_EQ(TrackListRow(track).Cells[2], std::to_string(c.Capacity));
    EXPECT_EQ(r.Image->Disk().GetFormattedCapacity(), c.Capacity);
    // What is written back is what was held, and reads back the same.
    auto back = LoadBytes(test::SaveBytes(*r.Image, diExtendedDSK));
    // The first load is marked corrupt, but the second is not: the saved file declares the lengths
    // that were held, so its claims and its contents agree.
    ASSERT_TRUE(back.Ok);
    EXPECT_FALSE(back.Image->Corrupt());
    EXPECT_EQ(back.Image->Disk().Side[0]->Track[0]->GetTrackSizeFromSectors(), c.Capacity);
  }
}

// Only the low seven bits of the sides byte count: 0x81 & 0x7F is 1. Taken whole, the byte would
// ask for 129 sides.
TEST(Loader, SidesFlagBitIsMasked) {
  auto file = StandardNineSector(1, 1);
  file[0x31] = 0x81;
  auto r = LoadBytes(file);
  ASSERT_TRUE(r.Ok);
  EXPECT_EQ(r.Image->Disk().GetSides(), 1);
}

TEST(Loader, DataRateAndRecordingModeAreKept) {
  auto t = NineSectorTrack(0, 0);
  // The two values differ from each other, so a reader that swapped the fields would fail here.
  t.DataRate = 1;
  t.RecordingMode = 2;
  auto file = DiskHeader(true, 1, 1, 0, {0x13});
  Append(file, TrackBlock(t, true));
  auto r = LoadBytes(file);
  EXPECT_EQ(r.Image->Disk().Side[0]->Track[0]->DataRate, 1);
  EXPECT_EQ(r.Image->Disk().Side[0]->Track[0]->RecordingMode, 2);
}

// LoadImageFile turns trouble with the file into a result with no image; it doesn't let the
// exception of ReadFileBytes through. A file under 256 bytes is lsFailed and not lsNotDSK, because
// there is no full header to judge.
TEST(Loader, FileErrorsAreFailedResultsWithTheSystemsReason) {
  test::TempDir dir;
  const TLoadResult missing = LoadImageFile(dir.File("missing.dsk"));
  EXPECT_EQ(missing.Status, lsFailed);
  EXPECT_EQ(missing.Reason, std::strerror(ENOENT));
  EXPECT_EQ(missing.Image, nullptr);
  test::WriteFile(dir.File("short.dsk"), std::vector<uint8_t>(100, 'M'));
  const TLoadResult shorter = LoadImageFile(dir.File("short.dsk"));
  EXPECT_EQ(shorter.Status, lsFailed);
  EXPECT_EQ(shorter.Reason, "the file is shorter than a DSK header (100 of 256 bytes)");
  EXPECT_EQ(shorter.Image, nullptr);
  test::WriteFile(dir.File("good.dsk"), StandardNineSector(1, 1));
  const TLoadResult good = LoadImageFile(dir.File("good.dsk"));
  EXPECT_EQ(good.Status, lsLoaded);
  EXPECT_EQ(good.Reason, "");
  ASSERT_TRUE(good.Image);
  EXPECT_EQ(good.Image->FileName(), dir.File("good.dsk"));
  EXPECT_EQ(good.Image->FileSize(), 256 + 0x1300);
  EXPECT_FALSE(good.Image->IsChanged());
}

// No reader shows a box: the DSK reader's refusal is its result's reason, and the format
// table's load gives the same words as its error and its one error report.
TEST(Loader, ARefusalIsSaidInTheResultAndNeverInABox) {
  test::TempDir dir;
  test::WriteFile(dir.File("text.dsk"), std::vector<uint8_t>(300, 'x'));
  // The first block is whole and only 5 bytes of the second are left, so the signature is accepted
  // and the refusal comes later, as lsFailed. The text file has 300 bytes, enough for a header,
  // and is therefore refused by its signature as lsNotDSK.
  auto cut = StandardNineSector(2, 1);
  cut.resize(256 + 0x1300 + 5);
  test::WriteFile(dir.File("cut.dsk"), cut);
  struct Case {
    std::string File;
    TLoadStatus Status;
    std::string Reason;
  };
  const Case cases[] = {
      {dir.File("text.dsk"), lsNotDSK, "Unknown file type. Load aborted."},
      {dir.File("cut.dsk"), lsFailed, "Side 0 track 1 not found at offset 5120 to 5125. Load aborted."},
      {dir.File("missing.dsk"), lsFailed, std::strerror(ENOENT)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.File);
    test::RecordBoxes boxes;
    const TLoadResult result = LoadImageFile(c.File);
    EXPECT_EQ(result.Status, c.Status);
    EXPECT_EQ(result.Reason, c.Reason);
    const TContainerLoad load = LoadAnyFile(c.File);
    EXPECT_FALSE(load.Ok());
    // The error need only contain the DSK reader's reason, since other words may stand around it.
    // The single report must match the full error exactly.
    EXPECT_NE(load.Error.find(c.Reason), std::string::npos) << load.Error;
    ASSERT_EQ(load.Reports.size(), 1u);
    EXPECT_EQ(load.Reports[0].Kind, rkError);
    EXPECT_EQ(load.Reports[0].Name, c.File);
    EXPECT_EQ(load.Reports[0].Text, load.Error);
    EXPECT_TRUE(boxes.Boxes.empty()) << boxes.Boxes[0].second;
  }
}

// LoadFileDSK goes by the variant it is given and doesn't work it out again: valid extended bytes
// with diInvalid are refused as lsNotDSK. The length is still checked, so the first 100 bytes of
// the same file fail even with the right variant.
TEST(Loader, TheVariantIsTheReadersArgument) {
  auto file = DiskHeader(true, 1, 1, 0, {0x13});
  Append(file, TrackBlock(NineSectorTrack(0, 0), true));
  const TLoadResult extended = LoadFileDSK(file, diExtendedDSK);
  ASSERT_TRUE(extended.Image);
  EXPECT_EQ(extended.Image->FileFormat, diExtendedDSK);
  EXPECT_EQ(extended.Image->Disk().Side[0]->Track[0]->GetSectors(), 9);
  EXPECT_EQ(LoadFileDSK(file, diInvalid).Status, lsNotDSK);
  EXPECT_EQ(LoadFileDSK(std::span(file).first(100), diExtendedDSK).Status, lsFailed);
  // Each load builds its own image.
  EXPECT_NE(LoadFileDSK(file, diExtendedDSK).Image.get(), extended.Image.get());
}

// Sectors share the bytes that were loaded until one is written to, and then that one gets its own
// copy. On track 0 byte i of sector 0 is i, so after the writes byte 0 is 1, bytes 1 to 3 are 0x99
// and byte 4 is still 4.
TEST(Loader, SectorsLoadedFromAFileCopyTheirBytesOnlyWhenWritten) {
  test::TempDir dir;
  test::WriteFile(dir.File("a.dsk"), StandardNineSector(2, 1));
  auto image = LoadImageFile(dir.File("a.dsk")).Image;
  ASSERT_TRUE(image);
  TDSKTrack& t0 = *image->Disk().Side[0]->Track[0];
  TDSKSector& first = *t0.Sector[0];
  TDSKSector& second = *t0.Sector[1];
  const uint8_t before = second.Data[0];
  first.Data[0] = static_cast<uint8_t>(first.Data[0] + 1);
  first.Data.Fill(1, 3, 0x99);
  EXPECT_EQ(first.Data[0], static_cast<uint8_t>(0 + 1));
  EXPECT_EQ(first.Data[3], 0x99);
  EXPECT_EQ(first.Data[4], 4);
  // The write must have copied the whole sector and not just the bytes that changed.
  EXPECT_EQ(first.Data.Held(), 512u);
  EXPECT_EQ(second.Data[0], before);  // its neighbour still reads the file's bytes
  EXPECT_EQ(second.GetFillByte(), -1);
  // The sectors outlive the file buffer's other users, and the model saves unchanged.
  TVectorSink sink;
  // Saving has to combine both kinds of sector: one with its own bytes and those that still share
  // the loaded ones. The checks after it look at one of each.
  ASSERT_TRUE(image->SaveFileDSK(sink, diStandardDSK, false));
  auto back = LoadBytes(sink.Buffer);
  EXPECT_EQ(back.Image->Disk().Side[0]->Track[1]->Sector[8]->Data[511],
            image->Disk().Side[0]->Track[1]->Sector[8]->Data[511]);
  EXPECT_EQ(back.Image->Disk().Side[0]->Track[0]->Sector[0]->Data[3], 0x99);
}

// TakeSectors hands ownership of the sectors to the caller, but their data still comes from what
// the image loaded. That storage must last as long as any sector or TSectorData refers to it, even
// when the image is gone. A second, separate load of the same file is the reference.
TEST(Loader, SectorsTakenFromALoadedImageOutliveIt) {
  test::TempDir dir;
  test::WriteFile(dir.File("a.dsk"), StandardNineSector(3, 1));
  const auto reference = LoadImageFile(dir.File("a.dsk")).Image;
  auto image = LoadImageFile(dir.File("a.dsk")).Image;
  ASSERT_TRUE(reference && image);
  const TDSKSector& expected = *reference->Disk().Side[0]->Track[0]->Sector[4];
  TOwnedList<TDSKSector> taken = image->Disk().Side[0]->Track[0]->TakeSectors();
  ASSERT_EQ(taken.size(), 9u);
  // Covers copy construction, move construction and copy assignment, because each has to keep the
  // shared bytes alive. The results are compared only after the image has been destroyed.
  TSectorData copied = taken[4]->Data;
  TSectorData source = taken[5]->Data;
  TSectorData moved = std::move(source);
  TSectorData assigned;
  assigned = taken[6]->Data;
  // The image's other sectors change, then the image goes; what was taken still reads as loaded.
  image->Disk().Side[0]->Track[1]->Unformat();
  image->Disk().Side[0]->Track[2]->Sector.pop_back();
  image.reset();
  // Lengths are compared first, so that memcmp is not asked to read past the shorter of the two.
  const auto sameBytes = [](const TSectorData& A, const TSectorData& B) {
    return A.Held() == B.Held() && std::memcmp(A.Stored(), B.Stored(), A.Held()) == 0;
  };
  const auto& track0 = reference->Disk().Side[0]->Track[0]->Sector;
  EXPECT_TRUE(sameBytes(taken[4]->Data, expected.Data));
  EXPECT_TRUE(sameBytes(copied, expected.Data));
  EXPECT_TRUE(sameBytes(moved, track0[5]->Data));
  EXPECT_TRUE(sameBytes(assigned, track0[6]->Data));
  // Writing one copy leaves the others as they were.
  taken[4]->Data[0] = static_cast<uint8_t>(expected.Data[0] + 1);
  EXPECT_EQ(taken[4]->Data[0], static_cast<uint8_t>(expected.Data[0] + 1));
  EXPECT_TRUE(sameBytes(copied, expected.Data));
  // Some are freed on another thread, the rest here, the copies last.
  std::thread([&] { taken.resize(3); }).join();
  // After this no sector from the image is left, and the TSectorData copies alone must keep the
  // bytes they refer to.
  taken.clear();
  EXPECT_TRUE(sameBytes(copied, expected.Data));
}

// ---- hostile files: the header's claims never cost more than the file holds -------------

namespace {
// Bytes this process has read so far, from /proc/self/io; -1 where the system has no such file.
int64_t BytesReadSoFar() {
  // Each line is a name and a number, so the loop reads in pairs until it meets "rchar:". A file
  // that can't be opened fails the first extraction and gives -1. The count is for the whole
  // process and covers read calls; bytes reached through a mapping are not in it.
  std::ifstream io("/proc/self/io");
  for (std::string key; io >> key;) {
    int64_t value = 0;
    io >> value;
    if (key == "rchar:") return value;
  }
  return -1;
}

// The shift is done in 64 bits because 4 << 30 does not fit a 32-bit int. The bound of 1048576
// bytes leaves ample room over the 5120 bytes of a one-track image, yet is far below both the file
// size and what a false header could claim.
constexpr int64_t FourGB = int64_t{4} << 30;
constexpr int64_t ReadBound = 1 << 20;
}  // namespace

TEST(LoaderLimits, HugeFilesAreReadOnlyAsFarAsTheirHeaderDescribes) {
  if (BytesReadSoFar() < 0) GTEST_SKIP() << "no /proc/self/io to count the bytes read";
  test::TempDir dir;
  struct Case {
    const char* What;
    std::vector<uint8_t> Start;  // the rest of the 4 GB reads as zeros (a sparse file)
    bool Loads;
  };
  const Case cases[] = {
      {"zeros are no DSK file", {}, false},
      {"a one-track image followed by zeros", StandardNineSector(1, 1), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    const std::string path = dir.File("huge.dsk");
    test::WriteFile(path, c.Start);
    // Growing the file this way adds a hole that reads as zeros, so nothing like 4 GB has to be
    // written to disk.
    std::filesystem::resize_file(path, FourGB);
    // Only the difference around the load counts, since earlier tests have already added to the
    // total.
    const int64_t before = BytesReadSoFar();
    const TLoadResult loaded = LoadImageFile(path);
    EXPECT_EQ(loaded.Status == lsLoaded, c.Loads);
    EXPECT_LT(BytesReadSoFar() - before, ReadBound);
    if (c.Loads) {
      ASSERT_TRUE(loaded.Image);
      EXPECT_FALSE(loaded.Image->Corrupt());
      EXPECT_EQ(loaded.Image->Disk().Side[0]->Track[0]->GetSectors(), 9);
      EXPECT_EQ(loaded.Image->FileSize(), FourGB) << "the file's own size is reported";
    } else {
      EXPECT_EQ(loaded.Status, lsNotDSK);
      EXPECT_EQ(loaded.Reason, "Unknown file type. Load aborted.");
    }
  }
}

TEST(LoaderLimits, EndlessSourcesAreReadOnlyAsFarAsTheirHeaderDescribes) {
  // A writer that never stops: what it managed to write bounds what the loader read.
  test::TempDir dir;
  const std::string fifo = dir.File("endless");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // When the loader closes the pipe, the writer's next write raises SIGPIPE, which by default
  // would end the whole test program. Ignored, it makes write return -1, and that is what ends the
  // writer's loop.
  const auto previous = std::signal(SIGPIPE, SIG_IGN);
  struct Case {
    const char* What;
    std::vector<uint8_t> Start;  // then 0xFF bytes without end
    bool Loads;
  };
  // 0xFF headers claim 255 tracks of 127 sides of 65535 bytes: 2 GB.
  const Case cases[] = {
      {"no DSK signature", std::vector<uint8_t>(256, 0xFF), false},
      {"a one-track image", StandardNineSector(1, 1), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    int64_t written = 0;
    // Opening a pipe waits for the other end, so writer and loader need separate threads. The
    // count includes bytes that were still in the pipe's buffer when the loader stopped; it is
    // therefore an upper limit on what was read.
    std::thread writer([&] {
      const int fd = ::open(fifo.c_str(), O_WRONLY);
      if (fd < 0) return;
      std::vector<uint8_t> bytes = c.Start;
      for (;;) {
        const ssize_t done = ::write(fd, bytes.data(), bytes.size());
        if (done <= 0) break;
        written += done;
        bytes.assign(65536, 0xFF);
      }
      ::close(fd);
    });
    test::RecordBoxes boxes;
    const TLoadResult loaded = LoadImageFile(fifo);
    EXPECT_EQ(loaded.Status == lsLoaded, c.Loads);
    // The join comes before the count is read because the writer changes it without a lock. It
    // also shows that the loader closed the pipe: with the reading end still open, the writer
    // would block on a full pipe and this would not return.
    writer.join();
    EXPECT_LT(written, ReadBound);
    if (c.Loads) {
      ASSERT_TRUE(loaded.Image);
      EXPECT_EQ(loaded.Image->Disk().Side[0]->Track[0]->GetSectors(), 9);
    }
  }
  std::signal(SIGPIPE, previous);
}

// The sector count in a track header is a claim, and sectors are made only for entries that are
// present. Otherwise a small file could ask for many sectors it says nothing about.
TEST(LoaderLimits, SectorsExistOnlyWhereTheBlockHoldsTheirEntries) {
  struct Case {
    const char* What;
    std::vector<uint8_t> File;
    uint8_t Sectors;
    std::string Message;
  };
  // A standard header-only block declaring 128 sectors holds entries for 29.
  auto headerOnly = DiskHeader(false, 2, 1, 256);
  for (uint8_t t = 0; t < 2; ++t) {
    test::TrackSpec track;
    track.Track = t;
    auto block = TrackBlock(track, false, 256);
    // The count is patched into the finished block because the block was built from a track
    // without sectors. The header now claims 128 while the block keeps its 256 bytes.
    block[TTrkInfoBlock::TIB_NumSectors] = 128;
    Append(headerOnly, block);
  }
  // An extended file cut inside the entries of its nine sectors.
  auto cut = DiskHeader(true, 1, 1, 0, {0x13});
  Append(cut, TrackBlock(NineSectorTrack(0, 0), true));
  // The file ends after the disk header, the fixed part of the track header, five whole entries
  // and 3 bytes of the sixth. The partial entry doesn't count, so 5 sectors remain.
  cut.resize(256 + TTrkInfoBlock::SectorInfoList + 5 * TSctInfoBlock::Size + 3);
  const Case cases[] = {
      {"header-only blocks", headerOnly, 29,
       "Side 0 track 0 indicated 128 sectors but its block held entries for only 29."},
      {"cut file", cut, 5, "Side 0 track 0 indicated 9 sectors but its block held entries for only 5."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    auto r = LoadBytes(c.File);
    ASSERT_TRUE(r.Ok);
    EXPECT_TRUE(r.Image->Corrupt());
    EXPECT_EQ(r.Image->Disk().Side[0]->Track[0]->GetSectors(), c.Sectors);
    // The message is searched for in the list because these files can cause others as well, such
    // as one for the missing data.
    EXPECT_NE(std::find(r.Image->Messages.begin(), r.Image->Messages.end(), c.Message), r.Image->Messages.end())
        << ::testing::PrintToString(r.Image->Messages);
  }
}

// A limit shortens the result without being an error: with 100 the first 100 bytes come back. An
// empty file is no error either and gives an empty vector.
TEST(FileRead, ReadsWholeFilesUpToALimitAndNamesWhatFailed) {
  test::TempDir dir;
  std::vector<uint8_t> pattern(70000);
  for (size_t i = 0; i < pattern.size(); ++i) pattern[i] = static_cast<uint8_t>(i * 7);
  test::WriteFile(dir.File("a.bin"), pattern);
  test::WriteFile(dir.File("empty.bin"), {});
  EXPECT_EQ(ReadFileBytes(dir.File("a.bin")), pattern);
  EXPECT_EQ(ReadFileBytes(dir.File("a.bin"), 100), std::vector<uint8_t>(pattern.begin(), pattern.begin() + 100));
  EXPECT_TRUE(ReadFileBytes(dir.File("empty.bin")).empty());

  // A source without a length, longer than one step.
  const std::string fifo = dir.File("pipe");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // The write needs its own thread, since opening a pipe for writing waits for a reader. On one
  // thread the two calls would wait for each other.
  std::thread writer([&] { test::WriteFile(fifo, pattern); });
  const std::vector<uint8_t> piped = ReadFileBytes(fifo);
  writer.join();
  EXPECT_EQ(piped, pattern);

  // On Linux a directory can be opened for reading but fails at the read itself, so the two cases
  // cover an error at each stage. The exception must carry the path and the system's text
  // separately.
  const std::pair<std::string, std::string> failures[] = {{dir.File("missing.bin"), std::strerror(ENOENT)},
                                                          {dir.Path().string(), std::strerror(EISDIR)}};
  for (const auto& [path, reason] : failures) {
    try {
      ReadFileBytes(path);
      ADD_FAILURE() << path << " was read";
    } catch (const TDSKStreamError& error) {
      EXPECT_EQ(error.Path(), path);
      EXPECT_EQ(error.Reason(), reason);
    }
  }
}

// ---- the file changing underneath a loaded image ------------------------------------------

TEST(Loader, ALoadedImageKeepsItsBytesWhenTheFileChangesUnderneath) {
  const std::vector<uint8_t> original = StandardNineSector(40, 2);
  // Used for growing too, despite its name. The mid-track cut works out as follows: the image has
  // 389376 bytes and is cut to 194788; the block of track 19 side 1 starts at 189952, so 4836 of
  // its 4864 bytes remain.
  const auto shorten = [](const std::string& Path, uintmax_t Size) { std::filesystem::resize_file(Path, Size); };
  // Each change keeps the file's inode, as another program writing it in place would.
  const std::vector<std::pair<const char*, std::function<void(const std::string&)>>> changes = {
      {"emptied", [&](const std::string& Path) { shorten(Path, 0); }},
      {"cut to its header", [&](const std::string& Path) { shorten(Path, 256); }},
      {"cut mid-track", [&](const std::string& Path) { shorten(Path, original.size() / 2 + 100); }},
      {"rewritten in place",
       [&](const std::string& Path) {
         // Opened without O_TRUNC, so the file keeps its length and only its contents change under
         // the loaded image.
         const int fd = ::open(Path.c_str(), O_WRONLY);
         ASSERT_GE(fd, 0);
         const std::vector<uint8_t> other(original.size(), 0x5A);
         ASSERT_EQ(::write(fd, other.data(), other.size()), static_cast<ssize_t>(other.size()));
         ::close(fd);
       }},
      {"cut, then grown with zeros",
       [&](const std::string& Path) {
         shorten(Path, 0);
         shorten(Path, original.size());
       }},
  };
  for (const auto& [name, change] : changes) {
    SCOPED_TRACE(name);
    test::TempDir dir;
    const std::string path = dir.File("a.dsk");
    test::WriteFile(path, original);
    auto image = LoadImageFile(path).Image;
    ASSERT_TRUE(image);
    change(path);
    // The comparison image comes from the bytes in memory, which the change to the file can't
    // reach.
    const auto expected = LoadBytes(original);
    ASSERT_TRUE(expected.Ok);
    for (int s = 0; s < 2; ++s)
      for (int t = 0; t < 40; ++t)
        for (int k = 0; k < 9; ++k) {
          const TDSKSector& got = *image->Disk().Side[s]->Track[t]->Sector[k];
          const TDSKSector& want = *expected.Image->Disk().Side[s]->Track[t]->Sector[k];
          ASSERT_EQ(got.Data.Held(), want.Data.Held());
          ASSERT_EQ(std::memcmp(got.Data.Stored(), want.Data.Stored(), want.Data.Held()), 0)
              << "side " << s << " track " << t << " sector " << k;
        }
    // It saves as the same image loaded from the original bytes does.
    ASSERT_TRUE(image->SaveFile(dir.File("saved.dsk"), diStandardDSK, true, false));
    ASSERT_TRUE(expected.Image->SaveFile(dir.File("expected.dsk"), diStandardDSK, true, false));
    EXPECT_EQ(test::ReadFile(dir.File("saved.dsk")), test::ReadFile(dir.File("expected.dsk")));
  }
}

// Restores the process's choice of reading image files, whatever a test does.
struct TMappedReads {
  TMappedReads() { SetMapImageFiles(true); }
  // Sets the choice to false and does not restore an earlier value; false is also the default that
  // the next test checks first.
  ~TMappedReads() { SetMapImageFiles(false); }
};

TEST(Loader, MappedFilesLoadAsReadOnes) {
  // Has to come before the loop, which turns mapping on for part of each pass.
  EXPECT_FALSE(MapImageFiles()) << "only short-lived programs may map their files";
  std::vector<uint8_t> withTrailer = DiskHeader(true, 2, 1, 0, {0x13, 0x13});
  Append(withTrailer, TrackBlock(NineSectorTrack(0, 0), true));
  Append(withTrailer, TrackBlock(NineSectorTrack(1, 0), true));
  Append(withTrailer, std::vector<uint8_t>{'t', 'a', 'i', 'l'});
  std::vector<uint8_t> cutShort = StandardNineSector(40, 1);
  // The 194816 bytes are cut to 97415, which lies inside the block of track 19, so both ways of
  // reading must handle a short last block and the missing tracks after it alike.
  cutShort.resize(cutShort.size() / 2 + 7);
  const std::vector<std::pair<const char*, std::vector<uint8_t>>> files = {
      {"standard", StandardNineSector(40, 2)},
      {"extended with trailing bytes", withTrailer},
      {"cut short", cutShort},
      {"header only", std::vector<uint8_t>(cutShort.begin(), cutShort.begin() + 256)},
      {"not a DSK file", std::vector<uint8_t>(600, 'x')},
      {"shorter than a header", std::vector<uint8_t>(100, 'M')},
      {"empty", {}},
  };
  for (const auto& [name, bytes] : files) {
    SCOPED_TRACE(name);
    test::TempDir dir;
    const std::string path = dir.File("a.dsk");
    test::WriteFile(path, bytes);
    const TLoadResult read = LoadImageFile(path);
    // Declared after the ordinary load, because mapping is on from here to the end of the pass.
    // The mapped image is thus saved while its file is still mapped.
    const TMappedReads mapping;
    const TLoadResult mapped = LoadImageFile(path);
    ASSERT_EQ(mapped.Status, read.Status);
    EXPECT_EQ(mapped.Reason, read.Reason);
    // Files that were refused have no image to compare; for them the equal status and reason are
    // the whole check.
    if (!read.Image) continue;
    EXPECT_EQ(mapped.Image->Messages, read.Image->Messages);
    EXPECT_EQ(mapped.Image->FileSize(), read.Image->FileSize());
    const TDSKImageFormat variant = read.Image->FileFormat;
    ASSERT_TRUE(read.Image->SaveFile(dir.File("read.dsk"), variant, false, false));
    ASSERT_TRUE(mapped.Image->SaveFile(dir.File("mapped.dsk"), variant, false, false));
    EXPECT_EQ(test::ReadFile(dir.File("mapped.dsk")), test::ReadFile(dir.File("read.dsk")));
  }
}

// Without the handler the program would die of SIGBUS.
TEST(LoaderDeathTest, AMappedFileCutShortEndsTheProgramWithItsMessage) {
  // This style runs the test program anew for the child process and does not just fork, which
  // matters because other tests in this program start threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  test::TempDir dir;
  const std::string path = dir.File("a.dsk");
  test::WriteFile(path, StandardNineSector(40, 2));
  // The exit codes tell the outcomes apart: 3 when the image didn't load, 0 when the read went
  // through, and 1 from the handler, the one that is expected. The file is emptied only after
  // loading, and the last sector of the disk is read because its page then lies beyond the end of
  // the file. The volatile byte keeps the compiler from dropping the read.
  EXPECT_EXIT(
      {
        const TMappedReads mapping;
        InstallMappedFileFaultHandler("the image was cut short\n");
        auto image = LoadImageFile(path).Image;
        if (!image) std::_Exit(3);
        std::filesystem::resize_file(path, 0);
        const TDSKSector& last = *image->Disk().Side[1]->Track[39]->Sector[8];
        volatile uint8_t byte = last.Data[100];
        (void)byte;
        std::_Exit(0);
      },
      testing::ExitedWithCode(1), "the image was cut short");
}
