/*
 * Checks how the disk specification in a disk's first sector is decoded, written back and used by
 * the code that depends on it. Read turns either the block's bytes or the sector IDs of a CPC
 * track into a format and its geometry, the setters and Write go the other way, and
 * DetectCpmLayout and the file system have to agree with that decode. The tests build small images
 * in memory and alter the first sector directly, so a specification shows new bytes only after
 * another Read. Boot detection, which also works on the first sector, is covered too.
 */
#include <gtest/gtest.h>

#include <type_traits>
#include <utility>

#include "CpmFileSystem.h"
#include "DskBuilder.h"
#include "DskFormatSpecification.h"

using namespace quilvane;

namespace {
// Builds a one-sided image whose first sector is zeroed and then starts with Bytes, so any field a
// test leaves out reads as 0. The ID matters as much as the bytes: with 0x41 or 0xC1 the block is
// ignored in favour of a CPC layout, while the default of 1 lets it be decoded. The caller owns
// the image and must keep it alive while using references into it.
std::unique_ptr<TDSKImage> WithFirstSector(std::initializer_list<uint8_t> Bytes, uint8_t ID = 1) {
  auto image = test::MakeImage(1, 3, 1, 512);
  TDSKSector& s = *image->Disk().Side[0]->Track[0]->Sector[0];
  s.Data.Fill(0, 512, 0);
  size_t i = 0;
  for (uint8_t b : Bytes) s.Data[i++] = b;
  s.ID = ID;
  return image;
}
}  // namespace

TEST(Specification, ReadsTheBlock) {
  // Sizes are stored as shifts of 128: byte 4 is 2, giving 128 << 2 = 512, and byte 6 is 3, giving
  // 128 << 3 = 1024. The counts are stored plainly, such as 0x28 for 40 tracks and 0x2A for a gap
  // of 42.
  auto image = WithFirstSector({0x00, 0x00, 0x28, 0x09, 0x02, 0x01, 0x03, 0x02, 0x2A, 0x52});
  TDSKSpecification& spec = image->Disk().Specification();
  EXPECT_EQ(spec.Read(), dsFormatPCW_SS);
  EXPECT_EQ(spec.Side(), dsSideSingle);
  EXPECT_EQ(spec.Track(), dsTrackSingle);
  EXPECT_EQ(spec.TracksPerSide(), 40);
  EXPECT_EQ(spec.SectorsPerTrack(), 9);
  EXPECT_EQ(spec.SectorSize(), 512);
  EXPECT_EQ(spec.ReservedTracks(), 1);
  EXPECT_EQ(spec.BlockSize(), 1024);
  EXPECT_EQ(spec.DirectoryBlocks(), 2);
  EXPECT_EQ(spec.GapReadWrite(), 42);
  EXPECT_EQ(spec.GapFormat(), 82);
  EXPECT_FALSE(spec.IsChanged());
}

TEST(Specification, OddBytes) {
  // Byte 1 packs two fields: in 0x81 the low bits give the alternating sides and bit 7 the double
  // track. The shifts are chosen to overflow by one step: 128 << 9 is 65536 and 128 << 24 is 2 to
  // the power 31, and both are reported as 0.
  auto image = WithFirstSector({0x00, 0x81, 0x28, 0x09, 0x09, 0x01, 0x18});
  TDSKSpecification& spec = image->Disk().Specification();
  spec.Read();
  EXPECT_EQ(spec.Side(), dsSideDoubleAlternate);
  EXPECT_EQ(spec.Track(), dsTrackDouble);
  EXPECT_EQ(spec.SectorSize(), 0);  // does not fit 16 bits
  EXPECT_EQ(spec.BlockSize(), 0);   // does not fit 32 bits signed
  // With bit 7 clear the track becomes single, and 3 in the low bits reads as alternating sides
  // just as 1 did.
  image->Disk().Side[0]->Track[0]->Sector[0]->Data[1] = 0x03;
  spec.Read();
  EXPECT_EQ(spec.Side(), dsSideDoubleAlternate);
  EXPECT_EQ(spec.Track(), dsTrackSingle);
  // Byte 0 selects the format and 0xE5 is not one of them. The result is invalid, but the track
  // count still reads 40 instead of dropping to 0.
  image->Disk().Side[0]->Track[0]->Sector[0]->Data[0] = 0xE5;
  EXPECT_EQ(spec.Read(), dsFormatInvalid);
  EXPECT_EQ(spec.TracksPerSide(), 40);
  // An image without tracks has no first sector, so Read reports an invalid format and Write
  // returns false.
  TDSKImage empty;
  EXPECT_EQ(empty.Disk().Specification().Read(), dsFormatInvalid);
  EXPECT_FALSE(empty.Disk().Specification().Write());
}

TEST(Specification, CPCDisksShowTheLayoutTheirIDsImply) {
  struct Case {
    const char* What;
    uint8_t FirstID;
    TDSKSpecFormat Format;
    uint8_t Reserved;
  };
  // Directory bytes as a CPC data disk holds them: decoded as a block they would read
  // as 82 tracks, 89 sectors and sector size 0.
  const std::initializer_list<uint8_t> entry = {0x00, 'G', 'R', 'Y', 'Z', 'O', 'R', ' ', ' ', 'B', 'A', 'S'};
  const Case cases[] = {
      {"system", 0x41, dsFormatCPC_System, 2},
      {"data", 0xC1, dsFormatCPC_Data, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    auto image = WithFirstSector(entry, c.FirstID);
    TDSKSpecification& spec = image->Disk().Specification();
    EXPECT_EQ(spec.Read(), c.Format);
    EXPECT_EQ(spec.Side(), dsSideSingle);
    EXPECT_EQ(spec.Track(), dsTrackSingle);
    EXPECT_EQ(spec.TracksPerSide(), 40);
    EXPECT_EQ(spec.SectorsPerTrack(), 9);
    EXPECT_EQ(spec.SectorSize(), 512);
    EXPECT_EQ(spec.ReservedTracks(), c.Reserved);
    EXPECT_EQ(spec.BlockSize(), 1024);
    EXPECT_EQ(spec.DirectoryBlocks(), 2);
    EXPECT_EQ(spec.GapReadWrite(), 0x2A);
    EXPECT_EQ(spec.GapFormat(), 0x52);
    EXPECT_FALSE(spec.IsChanged());
    EXPECT_EQ(image->Disk().Side[0]->Track[0]->Sector[0]->Data[2], 'R') << "reading writes nothing";
  }
  // The lowest ID of the track counts, wherever the track's list starts.
  auto image = test::MakeImage(1, 2, 9, 512);
  auto& track = *image->Disk().Side[0]->Track[0];
  // Rotates the IDs so that slot 0 holds 0xC5 and the lowest, 0xC1, sits in slot 5, since (5 + 4)
  // % 9 is 0.
  for (uint8_t k = 0; k < 9; ++k) track.Sector[k]->ID = static_cast<uint8_t>(0xC1 + (k + 4) % 9);
  EXPECT_EQ(image->Disk().Specification().Read(), dsFormatCPC_Data);
  // Other IDs keep decoding the block.
  EXPECT_EQ(WithFirstSector(entry, 0x01)->Disk().Specification().Read(), dsFormatPCW_SS);
}

TEST(Specification, AFirstSectorWithoutDataHasNoBlock) {
  for (const uint8_t id : {0x01, 0x41, 0xC1}) {
    auto image = WithFirstSector({0x00, 0x00, 0x28, 0x09, 0x02, 0x01, 0x03, 0x02, 0x2A, 0x52}, id);
    // Missing data outranks the ID: even 0x41 and 0xC1, which otherwise give a fixed layout
    // without looking at the block, must read as invalid.
    image->Disk().Side[0]->Track[0]->Sector[0]->Unformat();
    EXPECT_EQ(image->Disk().Specification().Read(), dsFormatInvalid) << int{id};
  }
}

TEST(Specification, WritesTheBlock) {
  auto image = WithFirstSector({});
  TDSKSector& s = *image->Disk().Side[0]->Track[0]->Sector[0];
  // Marks bytes 0 to 16, so that the checks below can tell bytes that Write clears (10 to 14) from
  // one it leaves alone (16).
  s.Data.Fill(0, 17, 0xFF);
  TDSKSpecification& spec = image->Disk().Specification();
  spec.SetFormat(dsFormatPCW_DS);
  spec.SetSide(dsSideDoubleAlternate);
  spec.SetTrack(dsTrackDouble);
  spec.SetTracksPerSide(80);
  spec.SetSectorsPerTrack(9);
  spec.SetSectorSize(512);
  spec.SetBlockSize(2048);
  EXPECT_TRUE(spec.IsChanged());
  ASSERT_TRUE(spec.Write());
  // 0x81 joins alternating sides with the double-track bit, 0x50 is 80 tracks, and the codes 2 and
  // 4 stand for 128 << 2 = 512 and 128 << 4 = 2048. Byte 5 is 0 because the reserved tracks were
  // never set.
  const uint8_t expected[] = {0x03, 0x81, 0x50, 0x09, 0x02, 0x00, 0x04};
  for (size_t i = 0; i < sizeof expected; ++i) EXPECT_EQ(s.Data[i], expected[i]) << i;
  for (int i = 10; i <= 14; ++i) EXPECT_EQ(s.Data[i], 0);
  EXPECT_EQ(s.Data[16], 0xFF);
  // No shift of 128 gives 6144, so the code is rounded down: 5 stands for 4096, and 6 would
  // already be 8192.
  spec.SetSectorSize(6144);
  spec.Write();
  EXPECT_EQ(s.Data[4], 5);
  // Write stores its bytes without raising the sector's own change flag.
  EXPECT_FALSE(s.IsChanged());
}

TEST(Specification, SettingTheSameValueIsNoChange) {
  TDSKImage image;
  // A new specification already holds these three values, so the setters must compare before they
  // mark a change.
  TDSKSpecification& spec = image.Disk().Specification();
  spec.SetFormat(dsFormatPCW_SS);
  spec.SetBlockSize(0);
  spec.SetSide(dsSideSingle);
  EXPECT_FALSE(spec.IsChanged());
}

TEST(Specification, BootableOn) {
  struct Case {
    std::vector<uint8_t> Bytes;
    uint8_t ID, ST1, ST2;
    std::string Machine;
  };
  // The machine follows from the sum of the sector's bytes: 1 + 2 = 3 is the Spectrum +3, 1 the
  // PCW 9512 and 0xF0 + 0x0F = 255 the PCW 8256. A sum of 200 matches none of these, so ID 0x41
  // decides for the CPC, while 0xC1 leaves it unknown. The 0x20 in ST1 or 0x40 in ST2 only adds
  // the "(Corrupt?)" suffix.
  const Case cases[] = {
      {{1, 2}, 1, 0, 0, "Spectrum +3"},
      {{1, 2}, 1, 0, 0x40, "Spectrum +3 (Corrupt?)"},
      {{1}, 1, 0, 0, "Amstrad PCW 9512"},
      {{0xF0, 0x0F}, 1, 0, 0, "Amstrad PCW 8256"},
      {{100, 100}, 0x41, 0, 0, "Amstrad CPC 664/6128"},
      {{100, 100}, 0xC1, 0, 0, "Unknown (200)"},
      {{}, 1, 0, 0, "None"},
      {{}, 1, 0x20, 0, "None (Corrupt?)"},
  };
  for (const auto& c : cases) {
    auto image = test::MakeImage(1, 1, 1, 512);
    TDSKSector& s = *image->Disk().Side[0]->Track[0]->Sector[0];
    s.Data.Fill(0, 512, 0);
    // No bytes means a sector filled evenly with 0xE5, not one of zeros.
    if (c.Bytes.empty()) s.Data.Fill(0, 512, 0xE5);
    for (size_t i = 0; i < c.Bytes.size(); ++i) s.Data[i] = c.Bytes[i];
    s.ID = c.ID;
    s.FDCStatus[1] = c.ST1;
    s.FDCStatus[2] = c.ST2;
    EXPECT_EQ(image->Disk().BootableOn(), c.Machine);
  }
}

TEST(FileSystem, ReadsADirectoryEntryFromTheLastDirectoryTrack) {
  for (uint8_t sides : {1, 2}) {
    auto image = test::MakeImage(sides, 4, 1, 512);
    TDSKDisk& disk = image->Disk();
    const uint8_t specBytes[] = {0, 0, 4, 1, 2, 1, 3, 2};
    for (size_t i = 0; i < sizeof specBytes; ++i) disk.Side[0]->Track[0]->Sector[0]->Data[i] = specBytes[i];
    // The file system takes its geometry from the specification, so the block is read before a
    // file is asked for.
    disk.Specification().Read();
    TDSKSector& dir = *disk.GetLogicalTrack(2)->Sector[0];
    const char entry[] = "\0NAME\xC1   BAS\x01\x80";
    // The entry goes to offset 32, the second 32-byte slot. sizeof is used because the text starts
    // with a zero byte, and the + 1 leaves out the terminator. The 0xC1 within the name is dropped
    // on reading, which is why FileName has seven characters and not eight.
    for (size_t i = 0; i + 1 < sizeof entry; ++i) dir.Data[32 + i] = static_cast<uint8_t>(entry[i]);
    auto file = disk.FileSystem().GetDiskFile(1);
    EXPECT_EQ(file->FileName, "NAME   ");
    EXPECT_EQ(file->Size, 384);
    EXPECT_EQ(file->FileType, "BASIC");
    EXPECT_EQ(file->ParentFileSystem(), &disk.FileSystem());
  }
  TDSKImage empty;
  // Even without a directory the result is an object with empty fields, not a null pointer.
  auto none = empty.Disk().FileSystem().GetDiskFile(0);
  EXPECT_EQ(none->FileType, "");
  EXPECT_EQ(none->Size, 0);
}

// A const image hands out only const parts, so the block is read from a const sector
// into a block of the reader's own, leaving the disk's untouched.
TEST(Specification, ReadsFromAConstSectorIntoABlockOfItsOwn) {
  // These are checked at compile time and the calls inside decltype are never run, so the null
  // arguments do no harm.
  static_assert(std::is_same_v<decltype(std::declval<const TDSKImage&>().Disk()), const TDSKDisk&>);
  static_assert(std::is_same_v<decltype(std::declval<const TDSKDisk&>().Specification()), const TDSKSpecification&>);
  static_assert(std::is_same_v<decltype(std::declval<const TDSKDisk&>().FileSystem()), const TDSKFileSystem&>);
  static_assert(std::is_same_v<decltype(std::declval<const TDSKDisk&>().FirstSector()), const TDSKSector*>);
  static_assert(std::is_same_v<decltype(std::declval<const TDSKSector&>().ParentTrack()), const TDSKTrack*>);
  static_assert(
      std::is_same_v<decltype(std::declval<const TDSKImage&>().GetNextLogicalSector(nullptr)), const TDSKSector*>);
  static_assert(
      std::is_same_v<decltype(std::declval<const TDSKImage&>().FindText(nullptr, "", false)), const TDSKSector*>);

  auto owned = WithFirstSector({0x03, 0x81, 0x50, 0x09, 0x02, 0x01, 0x04, 0x04, 0x2A, 0x52});
  const TDSKImage& image = *owned;
  // Has no disk behind it, so it can only be filled by the Read that is handed a sector.
  TDSKSpecification spec(nullptr);
  EXPECT_EQ(spec.Read(*image.Disk().FirstSector()), dsFormatPCW_DS);
  EXPECT_EQ(spec.Track(), dsTrackDouble);
  EXPECT_EQ(spec.TracksPerSide(), 0x50);
  EXPECT_EQ(spec.BlockSize(), 2048);
  EXPECT_EQ(image.Disk().Specification().TracksPerSide(), 0) << "the disk's own block was not read";
  // A CPC first track still gives its fixed layout through the sector's track.
  owned->Disk().Side[0]->Track[0]->Sector[0]->ID = 0x41;
  // Byte 5 of the block still says 1 reserved track, so the 2 below shows that the ID was followed
  // and not the bytes.
  EXPECT_EQ(spec.Read(*image.Disk().FirstSector()), dsFormatCPC_System);
  EXPECT_EQ(spec.ReservedTracks(), 2);
}

// The model's view and the CP/M layout come from one decode, so they agree on every
// first sector; the CPC layouts are the format table's rows, named by the ID's top bits.
TEST(Specification, TheModelAndTheFileSystemReadOneDecode) {
  struct Case {
    const char* What;
    std::initializer_list<uint8_t> Bytes;
    uint8_t FirstID;
    TDSKSpecFormat Format;
  };
  const Case cases[] = {
      {"+3 block", {0x00, 0x00, 0x28, 0x09, 0x02, 0x01, 0x03, 0x02, 0x2A, 0x52}, 0x01, dsFormatPCW_SS},
      {"PCW double-sided block", {0x03, 0x81, 0x50, 0x09, 0x02, 0x01, 0x04, 0x04, 0x2A, 0x52}, 0x01, dsFormatPCW_DS},
      {"CPC system", {0x00, 'A'}, 0x41, dsFormatCPC_System},
      {"CPC data", {0x00, 'A'}, 0xC1, dsFormatCPC_Data},
      // +3DOS tests the top two bits of the ID, not the whole byte.
      {"CPC system, odd first ID", {0x00, 'A'}, 0x45, dsFormatCPC_System},
      {"CPC data, odd first ID", {0x00, 'A'}, 0xF0, dsFormatCPC_Data},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    auto image = test::MakeImage(1, 40, 9, 512);
    TDSKTrack& track = *image->Disk().Side[0]->Track[0];
    // Numbers the whole track upwards, because the lowest ID decides: with 0x45 the IDs run to
    // 0x4D and with 0xF0 to 0xF8, and the top two bits stay the same throughout.
    for (uint8_t k = 0; k < 9; ++k) track.Sector[k]->ID = static_cast<uint8_t>(c.FirstID + k);
    TDSKSector& first = *track.Sector[0];
    first.Data.Fill(0, 512, 0xE5);
    size_t i = 0;
    for (const uint8_t b : c.Bytes) first.Data[i++] = b;

    TDSKSpecification& spec = image->Disk().Specification();
    ASSERT_EQ(spec.Read(), c.Format);
    const TCpmLayoutResult detected = DetectCpmLayout(image->Disk());
    // Has to be an ASSERT, as the layout is dereferenced next.
    ASSERT_TRUE(detected.Layout) << detected.Message;
    const TCpmLayout& layout = *detected.Layout;
    EXPECT_EQ(layout.Sides, spec.Side());
    EXPECT_EQ(layout.TracksPerSide, spec.TracksPerSide());
    EXPECT_EQ(layout.SectorsPerTrack, spec.SectorsPerTrack());
    EXPECT_EQ(layout.SectorSize, spec.SectorSize());
    EXPECT_EQ(layout.ReservedTracks, spec.ReservedTracks());
    EXPECT_EQ(layout.BlockSize, spec.BlockSize());
    EXPECT_EQ(layout.DirBlocks, spec.DirectoryBlocks());
    if (c.Format == dsFormatCPC_System || c.Format == dsFormatCPC_Data) {
      const TDSKFormatSpecification row(c.Format == dsFormatCPC_System ? CPCSystemFormatRow : CPCDataFormatRow);
      // The first ID comes from the table's row and not from the track, so tracks starting at 0x41
      // and 0x45 give the same value.
      EXPECT_EQ(layout.FirstSectorID, row.FirstSector);
      EXPECT_EQ(layout.TracksPerSide, row.TracksPerSide);
      EXPECT_EQ(layout.SectorsPerTrack, row.SectorsPerTrack);
      EXPECT_EQ(layout.BlockSize, row.BlockSize);
      EXPECT_EQ(spec.GapFormat(), row.GapFormat);
      // The system tracks AMSDOS keeps free: two, where the formatter writes one.
      EXPECT_EQ(layout.ReservedTracks, c.Format == dsFormatCPC_System ? 2 : row.ResTracks);
    } else {
      EXPECT_EQ(layout.FirstSectorID, 1);
    }
  }
}
