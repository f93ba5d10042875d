/*
 * Exercises the in-memory disk model, from image and disk down through sides and tracks to single
 * sectors. Each test builds its own objects, changes one level and reads the effect back there or
 * higher up, so the tests share no state. Formatted images come from test::MakeImage, called with
 * sides, tracks per side, sectors per track and data size; a few tests use a lone sector with a
 * null parent instead.
 */
#include <gtest/gtest.h>

#include "DskBuilder.h"
#include "DskImage.h"

using namespace quilvane;

TEST(Model, NewImageIsEmptyAndUniform) {
  TDSKImage image;
  const TDSKDisk& disk = image.Disk();
  EXPECT_EQ(image.Creator(), "QORN Disk Man");
  EXPECT_EQ(image.FileFormat, diStandardDSK);
  EXPECT_FALSE(image.Corrupt());
  EXPECT_EQ(disk.GetSides(), 0);
  EXPECT_EQ(disk.GetTrackTotal(), 0);
  EXPECT_EQ(disk.GetFormattedCapacity(), 0);
  EXPECT_FALSE(disk.HasFirstSector());
  // With no tracks there is nothing to disagree, so an empty disk counts as uniform.
  EXPECT_TRUE(disk.IsUniform(false));
  EXPECT_TRUE(disk.IsTrackSizeUniform());
  EXPECT_FALSE(disk.HasFDCErrors());
  EXPECT_EQ(disk.BootableOn(), "None");
}

TEST(Model, SectorStatusFollowsDataAndFiller) {
  auto image = test::MakeImage(1, 1, 1, 512, 0xE5);
  TDSKSector& s = *image->Disk().Side[0]->Track[0]->Sector[0];
  // 0xE5 is the filler the image was made with, so a sector full of it is blank. Any other single
  // repeated value makes it filled, and mixed bytes make it in use.
  s.Data.Fill(0, 512, 0xE5);
  EXPECT_EQ(s.GetStatus(), ssFormattedBlank);
  s.Data[512] = 0x11;  // beyond the data: ignored
  EXPECT_EQ(s.GetStatus(), ssFormattedBlank);
  s.Data[300] = 0x00;
  EXPECT_EQ(s.GetStatus(), ssFormattedInUse);
  s.Data.Fill(0, 512, 0x00);
  EXPECT_EQ(s.GetStatus(), ssFormattedFilled);
  EXPECT_EQ(s.GetFillByte(), 0);
  s.SetDataSize(0);
  EXPECT_EQ(s.GetStatus(), ssUnformatted);
  // The result for a sector without data must lie outside 0 to 255, or it would pass for a real
  // fill byte.
  EXPECT_EQ(s.GetFillByte(), -2);
  s.SetDataSize(1);
  s.Data[0] = 0x42;
  EXPECT_EQ(s.GetFillByte(), 0x42);
}

TEST(Model, SectorDataActsAsAZeroedBufferButStoresOnlyWhatIsWritten) {
  TDSKSector s(nullptr);
  // 32768 is the last valid index, one past the largest data size. Reading it allocates nothing,
  // as the zero held count shows.
  EXPECT_EQ(s.Data[32768], 0);
  EXPECT_EQ(std::as_const(s).Data.Held(), 0u);
  s.SetDataSize(512);
  EXPECT_EQ(s.GetFillByte(), 0);  // a fresh sector reads zeros
  s.Data.Fill(0, 512, 0x77);
  s.SetDataSize(16);
  s.SetDataSize(512);  // growing exposes what the buffer kept
  EXPECT_EQ(s.Data[511], 0x77);
  EXPECT_EQ(s.Data.Held(), 512u);
  s.SetDataSize(40000);
  EXPECT_EQ(s.DataSize(), 32768);
  EXPECT_THROW(s.Data[32769] = 1, std::out_of_range);
  // That offset already reads as zero, so the write needs no storage and the held count stays at
  // 512.
  s.Data[20000] = 0;  // writing a zero past the stored bytes stores nothing
  EXPECT_EQ(s.Data.Held(), 512u);
}

// The code is the smallest n for which 128 << n holds the size: 129 needs 256 bytes, code 1, and
// 513 needs 1024, code 3. Sizes above 32768 stay at code 8.
TEST(Model, FDCSectorSizeCodes) {
  const std::pair<uint16_t, uint8_t> cases[] = {{0, 0},    {128, 0},  {129, 1},   {512, 2},   {513, 3},
                                                {6144, 6}, {6912, 6}, {32768, 8}, {40000, 8}, {65535, 8}};
  for (auto [size, code] : cases) EXPECT_EQ(GetFDCSectorSize(size), code) << size;
}

TEST(Model, SectorOperations) {
  auto image = test::MakeImage(1, 1, 1, 3);
  TDSKSector& s = *image->Disk().Side[0]->Track[0]->Sector[0];
  s.Data[0] = 0x61;
  s.Data[1] = 0x62;
  s.Data[2] = 0x63;
  // 97 + 98 + 99 is 294, and 294 modulo 256 is 38.
  EXPECT_EQ(s.GetModChecksum(256), 38);

  s.FDCStatus[1] = 0x20;
  s.ResetFDC();
  EXPECT_EQ(s.FDCStatus[1], 0);
  EXPECT_EQ(s.FDCStatus[2], 0);
  EXPECT_TRUE(s.IsChanged());

  TDSKSector clean(nullptr);
  // A reset or unformat that finds nothing to clear must leave the changed flag alone.
  clean.ResetFDC();
  EXPECT_FALSE(clean.IsChanged());
  clean.Unformat();
  EXPECT_FALSE(clean.IsChanged());
  clean.FillSector(0xE5);  // no data: marked changed, nothing written
  EXPECT_TRUE(clean.IsChanged());
  EXPECT_EQ(clean.Data.Held(), 0u);

  s.ID = 0x41;
  s.FDCStatus[2] = 0x40;
  // Unformatting takes away the data size and the size code. The ID, the status bytes and the
  // stored data survive, and the sector stays in its track.
  s.Unformat();
  EXPECT_EQ(s.GetStatus(), ssUnformatted);
  EXPECT_EQ(s.ID, 0x41);
  EXPECT_EQ(s.FDCStatus[2], 0x40);
  EXPECT_EQ(s.FDCSize, 0);
  EXPECT_EQ(s.Data[1], 0x62);
  EXPECT_EQ(image->Disk().Side[0]->Track[0]->GetSectors(), 1);
}

TEST(Model, FillSectorOnlyChangesWhatDiffers) {
  auto image = test::MakeImage(1, 1, 1, 512);
  TDSKSector& s = *image->Disk().Side[0]->Track[0]->Sector[0];
  s.FillSector(0xE5);
  EXPECT_TRUE(s.IsChanged());
  EXPECT_EQ(s.GetFillByte(), 0xE5);
  TDSKSector other(nullptr);
  other.SetDataSize(4);
  // Neither sizing the sector nor writing through Data sets the changed flag, so the check below
  // sees the effect of FillSector alone.
  other.Data.Fill(0, 4, 9);
  other.FillSector(9);
  EXPECT_FALSE(other.IsChanged());
}

TEST(Model, UniformityIgnoresEmptyTracksOnlyWhenAsked) {
  auto image = test::MakeImage(2, 40, 9, 512);
  TDSKDisk& disk = image->Disk();
  EXPECT_TRUE(disk.IsUniform(false));
  // The track stays in the total of 80 but adds no capacity, which leaves 79 formatted tracks.
  disk.Side[1]->Track[39]->Unformat();
  EXPECT_TRUE(disk.IsUniform(true));
  EXPECT_FALSE(disk.IsUniform(false));
  EXPECT_FALSE(disk.IsTrackSizeUniform());
  EXPECT_EQ(disk.GetFormattedCapacity(), 79 * 9 * 512);
  EXPECT_EQ(disk.GetTrackTotal(), 80);
  disk.Side[0]->Track[3]->Sector[2]->SetDataSize(256);
  EXPECT_FALSE(disk.IsUniform(true));
}

TEST(Model, LogicalTracksAlternateAcrossSides) {
  auto two = test::MakeImage(2, 40, 1, 512);
  // Two-sided disks take turns: 5 / 2 gives track 2 and 5 % 2 gives side 1. On one side the
  // logical number is the track index.
  const TDSKTrack* t = two->Disk().GetLogicalTrack(5);
  EXPECT_EQ(t, two->Disk().Side[1]->Track[2].get());
  auto one = test::MakeImage(1, 40, 1, 512);
  EXPECT_EQ(one->Disk().GetLogicalTrack(5), one->Disk().Side[0]->Track[5].get());
}

TEST(Model, ResizingKeepsExistingChildren) {
  auto image = test::MakeImage(2, 3, 2, 512);
  TDSKDisk& disk = image->Disk();
  TDSKSide* side0 = disk.Side[0].get();
  disk.SetSides(1);
  EXPECT_EQ(disk.GetSides(), 1);
  EXPECT_EQ(disk.Side[0].get(), side0);
  EXPECT_EQ(side0->GetTracks(), 3);
  // The side that comes back is a new one: it has its number and parent, but none of the three
  // tracks the dropped side had.
  disk.SetSides(2);
  EXPECT_EQ(disk.Side[1]->Side, 1);
  EXPECT_EQ(disk.Side[1]->GetTracks(), 0);
  EXPECT_EQ(disk.Side[1]->ParentDisk(), &disk);
}

TEST(Model, HighTrackCountStopsAtLastFormattedTrack) {
  auto image = test::MakeImage(1, 42, 9, 512);
  TDSKSide& side = *image->Disk().Side[0];
  side.Track[40]->Unformat();
  side.Track[41]->Unformat();
  EXPECT_EQ(side.GetHighTrackCount(), 40);
  for (int t = 1; t < 42; ++t) side.Track[t]->Unformat();
  EXPECT_EQ(side.GetHighTrackCount(), 1);
  side.Track[0]->Unformat();
  // The count is the last formatted index plus one, but it does not fall below 1 while the side
  // has tracks.
  EXPECT_EQ(side.GetHighTrackCount(), 1);
  side.SetTracks(0);
  EXPECT_EQ(side.GetHighTrackCount(), 0);
}

TEST(Model, LowSectorIDAndFDCErrors) {
  auto image = test::MakeImage(1, 2, 9, 512);
  TDSKTrack& track = *image->Disk().Side[0]->Track[1];
  track.Sector[4]->ID = 0;
  EXPECT_EQ(track.GetLowSectorID(), 0);
  track.Unformat();
  // 255 is the answer when the track has no sector left to supply an ID.
  EXPECT_EQ(track.GetLowSectorID(), 255);
  EXPECT_FALSE(image->Disk().HasFDCErrors());
  image->Disk().Side[0]->Track[0]->Sector[8]->FDCStatus[2] = 0x20;
  EXPECT_TRUE(image->Disk().HasFDCErrors());
}

TEST(Model, EightHundredKilobyteImageStaysSmall) {
  // Two sides of 80 tracks of ten 512-byte sectors: the data itself is 800 KB.
  auto image = test::MakeImage(2, 80, 10, 512);
  size_t held = 0;
  for (auto& side : image->Disk().Side)
    for (auto& track : side->Track)
      for (auto& sector : track->Sector) held += sector->Data.Held() + sizeof(TDSKSector);
  // The limit leaves 400 KB for 1600 sector objects, or 256 bytes each. Full 32769-byte buffers
  // would take over 50 MB.
  EXPECT_LT(held, 1200u * 1024u);
}
