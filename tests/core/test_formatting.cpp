// Built-in formats, sector-ID numbering and formatting a disk from a format.

#include <gtest/gtest.h>

#include <vector>

#include "DskFormatSpecification.h"
#include "DskImage.h"

using namespace quilvane;

namespace {

// Builds one track's physical order by asking GetSectorID for each slot in turn, so element n is
// the ID in slot n. A format with no sectors gives an empty list.
std::vector<int> SlotIDs(const TDSKFormatSpecification& Format, uint8_t Side, uint16_t Logical) {
  std::vector<int> ids;
  for (uint8_t slot = 0; slot < Format.SectorsPerTrack; ++slot) ids.push_back(Format.GetSectorID(Side, Logical, slot));
  return ids;
}

struct RowCase {
  int Index;
  const char* Name;
  TDSKSpecSide Sides;
  int Tracks, Sectors, First, Interleave, SkewTrack, GapRW, GapFormat, ResTracks, DirBlocks, BlockSize;
  int Capacity, Usable, DirEntries;
};

// Capacity is sides * tracks * sectors * 512. Usable space takes off the reserved tracks and the
// directory, then drops a partial block. Row 0: 40 * 9 * 512 = 184320; less 4608 for one track and
// 2048 for two blocks leaves 177664, which is 173 whole 1K blocks, 177152. A directory entry takes
// 32 bytes, so row 1 has 4 * 2048 / 32 = 256.
const RowCase Rows[] = {
    {0, "Amstrad PCW/Spectrum +3", dsSideSingle, 40, 9, 1, 1, 0, 42, 82, 1, 2, 1024, 184320, 177152, 64},
    {1, "Amstrad PCW CF2DD", dsSideDoubleAlternate, 80, 9, 1, 1, 0, 42, 82, 1, 4, 2048, 737280, 722944, 256},
    {2, "Amstrad CPC System", dsSideSingle, 40, 9, 65, 2, 0, 42, 82, 1, 2, 1024, 184320, 177152, 64},
    {3, "Amstrad CPC data", dsSideSingle, 40, 9, 193, 2, 0, 42, 82, 0, 2, 1024, 184320, 182272, 64},
    {4, "HiForm 203/Ian High", dsSideSingle, 42, 10, 1, 3, 0, 12, 22, 1, 2, 1024, 215040, 207872, 64},
    {5, "SuperMat 192/XCF2", dsSideSingle, 40, 10, 1, 1, 0, 12, 23, 1, 3, 1024, 204800, 196608, 96},
    {6, "Ultra 208/Ian Max", dsSideSingle, 42, 10, 1, 3, 2, 12, 22, 0, 2, 1024, 215040, 212992, 64},
    {7, "Amstrad CPC IBM", dsSideSingle, 40, 8, 1, 2, 0, 42, 80, 1, 2, 1024, 163840, 157696, 64},
    {8, "MGT Sam Coupe", dsSideDoubleAlternate, 80, 10, 1, 1, 0, 42, 82, 1, 2, 1024, 819200, 812032, 64},
};

TEST(BuiltInFormats, EveryRowHasItsValuesAndCapacity) {
  for (const RowCase& row : Rows) {
    SCOPED_TRACE(row.Name);
    const TDSKFormatSpecification f(row.Index);
    EXPECT_EQ(f.Name, row.Name);
    EXPECT_EQ(f.Sides, row.Sides);
    EXPECT_EQ(f.TracksPerSide, row.Tracks);
    EXPECT_EQ(f.SectorsPerTrack, row.Sectors);
    // The size code stands for 128 << code bytes, so 512 and code 2 must agree. Both are the same
    // in all nine rows and therefore have no column.
    EXPECT_EQ(f.SectorSize, 512);
    EXPECT_EQ(f.FDCSectorSize, 2);
    EXPECT_EQ(f.FirstSector, row.First);
    EXPECT_EQ(f.Interleave, row.Interleave);
    EXPECT_EQ(f.SkewTrack, row.SkewTrack);
    EXPECT_EQ(f.SkewSide, 0);
    EXPECT_EQ(f.GapRW, row.GapRW);
    EXPECT_EQ(f.GapFormat, row.GapFormat);
    EXPECT_EQ(f.ResTracks, row.ResTracks);
    EXPECT_EQ(f.DirBlocks, row.DirBlocks);
    EXPECT_EQ(f.BlockSize, row.BlockSize);
    EXPECT_EQ(f.FillerByte, 0xE5);
    EXPECT_FALSE(f.Bootable);
    EXPECT_EQ(f.GetCapacityBytes(), row.Capacity);
    EXPECT_EQ(f.GetUsableBytes(), row.Usable);
    EXPECT_EQ(f.GetDirectoryEntries(), row.DirEntries);
  }
}

TEST(BuiltInFormats, IndicesOutsideTheTableGiveRowZero) {
  for (int index : {0, -1, 9, 1000}) EXPECT_EQ(TDSKFormatSpecification(index).Name, "Amstrad PCW/Spectrum +3") << index;
  const TDSKFormatSpecification sam(8);
  EXPECT_EQ(sam.Name, "MGT Sam Coupe");
  EXPECT_EQ(sam.GetSidesCount(), 2);
}

TEST(BuiltInFormats, SidesCountIsTwoForEveryDoubleOrInvalidStructure) {
  TDSKFormatSpecification f(0);
  const std::pair<TDSKSpecSide, int> cases[] = {{dsSideSingle, 1},
                                                {dsSideDoubleAlternate, 2},
                                                {dsSideDoubleSuccessive, 2},
                                                {dsSideDoubleReverse, 2},
                                                {dsSideInvalid, 2}};
  for (const auto& [sides, count] : cases) {
    f.Sides = sides;
    EXPECT_EQ(f.GetSidesCount(), count) << int(sides);
  }
}

TEST(BuiltInFormats, UsableBytesRoundTowardZeroAndGuardABlockSizeOfZero) {
  // The sum has to stay signed. One track too many gives -9 * 512 = -4608, and the 2048-byte
  // directory makes it -6656, or -6.5 blocks. Dropping the fraction leaves -6 blocks, while
  // rounding down would give -7168.
  TDSKFormatSpecification f(0);
  f.ResTracks = 41;                      // one track more than the disk has: -9 sectors, less the directory
  EXPECT_EQ(f.GetUsableBytes(), -6144);  // -6656 rounded toward zero to whole 1K blocks
  f.ResTracks = 1;
  // Rounding to whole blocks divides by BlockSize, so zero has to be caught before the division.
  f.BlockSize = 0;
  EXPECT_EQ(f.GetUsableBytes(), 0);
  EXPECT_EQ(f.GetDirectoryEntries(), 0);
}

struct OrderCase {
  int Sectors, First, Interleave;
  std::vector<int> Expected;
};

TEST(SectorIDs, BaseOrderWalksTheInterleaveAndStepsPastTakenSlots) {
  // Each ID goes Interleave slots after the one before, wrapping at the end, and moves on when
  // that slot is taken. With 8 sectors and interleave 4, ID 1 takes slot 0 and ID 2 slot 4; ID 3
  // lands on slot 0 again and moves to slot 1. IDs are bytes, so ten sectors from 250 run to 255
  // and continue with 0. Interleave 0 gives the same order as -1, with ID 2 in the last slot.
  const OrderCase cases[] = {
      {9, 1, 1, {1, 2, 3, 4, 5, 6, 7, 8, 9}},
      {9, 65, 2, {65, 70, 66, 71, 67, 72, 68, 73, 69}},
      {9, 193, 2, {193, 198, 194, 199, 195, 200, 196, 201, 197}},
      {8, 1, 2, {1, 5, 2, 6, 3, 7, 4, 8}},
      {10, 1, 3, {1, 8, 5, 2, 9, 6, 3, 10, 7, 4}},
      {8, 1, 4, {1, 3, 5, 7, 2, 4, 6, 8}},
      {10, 1, 2, {1, 6, 2, 7, 3, 8, 4, 9, 5, 10}},
      {9, 1, 0, {1, 9, 8, 7, 6, 5, 4, 3, 2}},
      {9, 1, -1, {1, 9, 8, 7, 6, 5, 4, 3, 2}},
      {9, 1, -20, {1, 5, 9, 4, 8, 3, 7, 2, 6}},  // below -SectorsPerTrack: wraps from the last slot
      {10, 250, 1, {250, 251, 252, 253, 254, 255, 0, 1, 2, 3}},
      {10, 0, 2, {0, 5, 1, 6, 2, 7, 3, 8, 4, 9}},  // the slot holding ID 0 counts as taken
      {1, 7, 3, {7}},
  };
  for (const OrderCase& c : cases) {
    TDSKFormatSpecification f(0);
    f.SectorsPerTrack = static_cast<uint8_t>(c.Sectors);
    f.FirstSector = static_cast<uint8_t>(c.First);
    // The field is signed, so -20 survives the cast. On nine slots it amounts to -2, which puts ID
    // 2 in slot 7 and ID 3 in slot 5.
    f.Interleave = static_cast<int8_t>(c.Interleave);
    EXPECT_EQ(SlotIDs(f, 0, 0), c.Expected)
        << c.Sectors << " sectors, first " << c.First << ", interleave " << c.Interleave;
  }
}

TEST(SectorIDs, UltraTrackSkewRotatesTheOrderTwoSlotsPerTrack) {
  // Row 6 has SkewTrack 2, so slot s of track t shows slot (s + 2 * t) % 10 of the base order.
  // Track 3 starts at base slot 6, which holds ID 3.
  const TDSKFormatSpecification ultra(6);
  EXPECT_EQ(SlotIDs(ultra, 0, 0), (std::vector<int>{1, 8, 5, 2, 9, 6, 3, 10, 7, 4}));
  EXPECT_EQ(SlotIDs(ultra, 0, 1), (std::vector<int>{5, 2, 9, 6, 3, 10, 7, 4, 1, 8}));
  EXPECT_EQ(SlotIDs(ultra, 0, 2), (std::vector<int>{9, 6, 3, 10, 7, 4, 1, 8, 5, 2}));
  EXPECT_EQ(SlotIDs(ultra, 0, 3), (std::vector<int>{3, 10, 7, 4, 1, 8, 5, 2, 9, 6}));
}

TEST(SectorIDs, NegativeTrackSkewRotatesTheOtherWay) {
  TDSKFormatSpecification f(0);
  // Track 1 starts at base slot -1, which has to wrap to slot 8, so ID 9 comes first.
  f.SkewTrack = -1;
  EXPECT_EQ(SlotIDs(f, 0, 0), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
  EXPECT_EQ(SlotIDs(f, 0, 1), (std::vector<int>{9, 1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST(SectorIDs, SideSkewRotatesOnlySideOneOfADoubleSidedFormat) {
  TDSKFormatSpecification f(0);
  f.SkewSide = 1;
  EXPECT_EQ(SlotIDs(f, 1, 3), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9}));  // single-sided: no effect
  for (TDSKSpecSide sides : {dsSideDoubleAlternate, dsSideDoubleSuccessive}) {
    f.Sides = sides;
    EXPECT_EQ(SlotIDs(f, 0, 4), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(SlotIDs(f, 1, 5), (std::vector<int>{2, 3, 4, 5, 6, 7, 8, 9, 1}));
  }
}

TEST(SectorIDs, ReverseSidesCountTheSkewBackFromTheLastTrack) {
  TDSKFormatSpecification f(1);
  f.Sides = dsSideDoubleReverse;
  f.SkewTrack = 1;
  // Side 0 rotates by its logical track; side 1 by TracksPerSide - logical.
  EXPECT_EQ(SlotIDs(f, 0, 2), (std::vector<int>{3, 4, 5, 6, 7, 8, 9, 1, 2}));
  EXPECT_EQ(SlotIDs(f, 1, 78), (std::vector<int>{3, 4, 5, 6, 7, 8, 9, 1, 2}));
  // The two skews add up: logical track 79 counts as 80 - 79 = 1, and 3 more for the side starts
  // the track at base slot 4, which holds ID 5.
  f.SkewSide = 3;
  EXPECT_EQ(SlotIDs(f, 1, 79), (std::vector<int>{5, 6, 7, 8, 9, 1, 2, 3, 4}));
}

TEST(SectorIDs, FollowFieldChangesWithoutCaching) {
  TDSKFormatSpecification f(0);
  EXPECT_EQ(f.GetSectorID(0, 0, 1), 2);
  // The same object is asked again after the edit, so an order remembered from the first call
  // would still answer 2. With interleave 2 the first five IDs take the even slots and the sixth,
  // 70, lands in slot 1.
  f.FirstSector = 65;
  f.Interleave = 2;
  EXPECT_EQ(f.GetSectorID(0, 0, 1), 70);
  f.SectorsPerTrack = 0;
  EXPECT_EQ(f.GetSectorID(0, 0, 0), 0);  // no slots: nothing to number, and no division by zero
}

TEST(DiskFormat, CF2DDGivesTwoSidesOfEightyFilledTracks) {
  TDSKImage image;
  ASSERT_TRUE(image.Disk().Format(TDSKFormatSpecification(1)));
  EXPECT_TRUE(image.IsChanged());
  const TDSKDisk& disk = image.Disk();
  ASSERT_EQ(disk.GetSides(), 2);
  for (uint8_t s = 0; s < 2; ++s) {
    ASSERT_EQ(disk.Side[s]->GetTracks(), 80);
    for (uint8_t t = 0; t < 80; ++t) {
      const TDSKTrack& track = *disk.Side[s]->Track[t];
      ASSERT_EQ(track.GetSectors(), 9);
      EXPECT_EQ(track.Track, t);
      EXPECT_EQ(track.Side, s);
      EXPECT_EQ(track.Logical, t * 2 + s);
      EXPECT_EQ(track.Filler, 0xE5);
      EXPECT_EQ(track.GapLength, 82);
      EXPECT_EQ(track.SectorSize, 512);
      for (uint8_t i = 0; i < 9; ++i) {
        const TDSKSector& sector = *track.Sector[i];
        EXPECT_EQ(sector.ID, i + 1);
        EXPECT_EQ(sector.Sector, i);
        EXPECT_EQ(sector.Track, t);
        EXPECT_EQ(sector.Side, s);
        EXPECT_EQ(sector.FDCSize, 2);
        EXPECT_EQ(sector.DataSize(), 512);
        EXPECT_EQ(sector.FDCStatus[1], 0);
        EXPECT_EQ(sector.FDCStatus[2], 0);
        // A sector made by formatting has no length declared by a file, so this is 0 beside 512
        // bytes of data. The loader tests expect 512 for a sector read from a standard file.
        EXPECT_EQ(sector.AdvertisedSize(), 0);
        EXPECT_EQ(sector.GetFillByte(), 0xE5);
        EXPECT_EQ(sector.GetStatus(), ssFormattedBlank);
      }
    }
  }
  EXPECT_EQ(disk.Side[1]->Track[5]->Logical, 11);
  EXPECT_EQ(disk.GetFormattedCapacity(), 737280);
}

TEST(DiskFormat, LogicalNumbersFollowTheSideStructure) {
  struct Case {
    TDSKSpecSide Sides;
    uint8_t Side, Track;
    int Logical;
  };
  // With 80 tracks per side, side 1 track 5 is 5 * 2 + 1 = 11 when sides alternate and 80 + 5 = 85
  // when they are successive. Reverse gives 80 - track on side 1, so 80 for track 0 and 1 for
  // track 79.
  const Case cases[] = {
      {dsSideSingle, 0, 7, 7},           {dsSideDoubleAlternate, 1, 5, 11},
      {dsSideDoubleSuccessive, 0, 5, 5}, {dsSideDoubleSuccessive, 1, 5, 85},
      {dsSideDoubleReverse, 0, 5, 5},    {dsSideDoubleReverse, 1, 0, 80},
      {dsSideDoubleReverse, 1, 79, 1},   {dsSideInvalid, 1, 79, 0},  // left as the new track had it
  };
  for (const Case& c : cases) {
    TDSKFormatSpecification f(1);
    f.Sides = c.Sides;
    TDSKImage image;
    ASSERT_TRUE(image.Disk().Format(f));
    EXPECT_EQ(image.Disk().Side[c.Side]->Track[c.Track]->Logical, c.Logical)
        << int(c.Sides) << " side " << int(c.Side) << " track " << int(c.Track);
  }
}

TEST(DiskFormat, EditedFieldsShapeTheTracks) {
  TDSKFormatSpecification f(2);
  f.TracksPerSide = 3;
  f.SectorSize = 768;
  // The size code is a field of its own and has to be set along with SectorSize. 768 is no power
  // of two, so the code becomes 3, which stands for 1024, while the sector still holds 768 bytes.
  f.FDCSectorSize = GetFDCSectorSize(768);
  f.FillerByte = 0x00;
  f.GapFormat = 7;
  TDSKImage image;
  ASSERT_TRUE(image.Disk().Format(f));
  const TDSKTrack& track = *image.Disk().Side[0]->Track[2];
  EXPECT_EQ(image.Disk().Side[0]->GetTracks(), 3);
  EXPECT_EQ(track.GapLength, 7);
  EXPECT_EQ(track.Filler, 0x00);
  EXPECT_EQ(track.Sector[0]->FDCSize, 3);
  EXPECT_EQ(track.Sector[0]->DataSize(), 768);
  EXPECT_EQ(track.Sector[0]->GetFillByte(), 0x00);
  EXPECT_EQ(track.Sector[1]->ID, 70);
}

TEST(DiskFormat, RefusesLayoutsASideCannotHold) {
  struct Case {
    const char* What;
    uint16_t Tracks;
    uint8_t Sectors;
    uint16_t Size;
  };
  // Each row breaks one limit and keeps the other values usable. The refusal has to leave the disk
  // untouched, which is why the image must still have no sides and count as unchanged.
  const Case cases[] = {{"no tracks", 0, 9, 512},
                        {"256 tracks", 256, 9, 512},
                        {"no sectors", 40, 0, 512},
                        {"sectors beyond the data buffer", 40, 9, 40000}};
  for (const Case& c : cases) {
    TDSKFormatSpecification f(0);
    f.TracksPerSide = c.Tracks;
    f.SectorsPerTrack = c.Sectors;
    f.SectorSize = c.Size;
    TDSKImage image;
    EXPECT_FALSE(image.Disk().Format(f)) << c.What;
    EXPECT_EQ(image.Disk().GetSides(), 0) << c.What;
    EXPECT_FALSE(image.IsChanged()) << c.What;
  }
  // The largest accepted count, one below the refused 256. The tracks are numbered 0 to 254.
  TDSKFormatSpecification most(0);
  most.TracksPerSide = 255;
  TDSKImage image;
  ASSERT_TRUE(image.Disk().Format(most));
  EXPECT_EQ(image.Disk().Side[0]->Track[254]->Track, 254);
}

}  // namespace
