// Raw, SAD and IMD images and archives: reading by content, writing, the loss report, and
// libdsk as the peer for raw and IMD.

#include <gtest/gtest.h>
#include <zlib.h>

#include <functional>

#include "Containers.h"
#include "DetailRows.h"
#include "DskBuilder.h"

using namespace quilvane;

namespace {

// Empty when both hold the same sectors (fields, flags and bytes); else the first difference.
std::string SectorDifference(const TDSKImage& A, const TDSKImage& B) {
  // Sectors are compared by position, not by ID, so two tracks with the same sectors in another
  // order differ. Gap length, filler, data rate, recording mode and the container's name and
  // comment are not looked at; a test that cares about those must check them itself.
  const TDSKDisk& a = A.Disk();
  const TDSKDisk& b = B.Disk();
  // The loops below take their bounds from A and index B with them, so each count has to match
  // before the level under it is entered.
  if (a.GetSides() != b.GetSides()) return "side count";
  for (size_t s = 0; s < a.Side.size(); ++s) {
    if (a.Side[s]->GetTracks() != b.Side[s]->GetTracks()) return "track count on side " + std::to_string(s);
    for (size_t t = 0; t < a.Side[s]->Track.size(); ++t) {
      const TDSKTrack& ta = *a.Side[s]->Track[t];
      const TDSKTrack& tb = *b.Side[s]->Track[t];
      const std::string at = "side " + std::to_string(s) + " track " + std::to_string(t);
      if (ta.GetSectors() != tb.GetSectors()) return at + ": sector count";
      for (size_t k = 0; k < ta.Sector.size(); ++k) {
        const TDSKSector& x = *ta.Sector[k];
        const TDSKSector& y = *tb.Sector[k];
        const std::string in = at + " sector " + std::to_string(k);
        if (x.ID != y.ID || x.Track != y.Track || x.Side != y.Side || x.FDCSize != y.FDCSize) return in + ": ID";
        if (x.FDCStatus[1] != y.FDCStatus[1] || x.FDCStatus[2] != y.FDCStatus[2]) return in + ": FDC status";
        // The sizes must agree first, because the byte loop reads both sectors up to x's length.
        if (x.DataSize() != y.DataSize()) return in + ": data size";
        for (size_t i = 0; i < x.DataSize(); ++i)
          if (x.Data[i] != y.Data[i]) return in + ": byte " + std::to_string(i);
      }
    }
  }
  return "";
}

// RawFormat -1 leaves the geometry to the loader; an index from FindRawFormat fixes it. The name
// counts too: 1000 unrecognised bytes get an error about raw geometries as disk.img, but "Not a
// disk image." as notes.txt.
TContainerLoad LoadOne(const std::vector<uint8_t>& Bytes, const std::string& Name = "test", int RawFormat = -1) {
  TContainerOptions options;
  options.RawFormat = RawFormat;
  return LoadAnyBytes(Name, Bytes, options);
}

// Returns null unless exactly one image came back, so callers must check the pointer before they
// use it. The EXPECT only records the error and lets the function run on to that return.
std::unique_ptr<TDSKImage> ReadBack(const std::vector<uint8_t>& Bytes, const std::string& Name = "test") {
  TContainerLoad load = LoadOne(Bytes, Name);
  EXPECT_EQ(load.Error, "");
  if (load.Images.size() != 1) return nullptr;
  // Ownership has to move out here, since load and what it still holds end with this function.
  return std::move(load.Images[0].Image);
}

// Each sector's first byte numbers its place in the file, so the order shows.
std::vector<uint8_t> NumberedRaw(size_t Sectors, size_t Size) {
  // Two bytes are needed because the largest files here have 1600 sectors: sector 1599 is 0x063F
  // and starts with 3F 06. Size must be at least 2, and the rest of each sector stays zero.
  std::vector<uint8_t> bytes(Sectors * Size);
  for (size_t i = 0; i < Sectors; ++i) {
    bytes[i * Size] = static_cast<uint8_t>(i);
    bytes[i * Size + 1] = static_cast<uint8_t>(i >> 8);
  }
  return bytes;
}

// The number after Label in dskid's report; -1 when absent.
int DskidField(const std::string& Output, const std::string& Label) {
  // The first match of Label counts. atoi skips the blanks before the number and gives 0 for text
  // that is no number, so only a missing label gives -1.
  const size_t at = Output.find(Label);
  return at == std::string::npos ? -1 : std::atoi(Output.c_str() + at + Label.size());
}

// Undoes NumberedRaw: the low byte comes first, so 3F 06 gives 1599. The sector must hold at least
// two bytes.
size_t Place(const TDSKSector& Sector) { return Sector.Data[0] | (Sector.Data[1] << 8); }

// An unknown name gives -1, which LoadOne takes as "detect the geometry", so a misspelt name here
// would not fail by itself.
int Index(const std::string& Name) { return FindRawFormat(Name); }

}  // namespace

// ---- raw ---------------------------------------------------------------------------------

TEST(ContainersRaw, SizeAndContentDecideTheGeometryAndOrder) {
  // Mark edits a file made by NumberedRaw before it is loaded. The edits give the loader the
  // content by which it tells apart geometries of the same size.
  struct Case {
    const char* What;
    size_t Bytes;
    std::function<void(std::vector<uint8_t>&)> Mark;
    const char* Container;
    uint8_t Sides, Tracks, Sectors, FirstID;
    size_t PlaceOfC1H0;  // file position (in sectors) of cylinder 1 head 0 ID first
  };
  // PlaceOfC1H0 follows from the order of the sides. With 10 sectors a track, cylinder 1 head 0
  // starts at sector 20 when the sides alternate, as both heads of cylinder 0 come before it, but
  // at sector 10 when side 0 is stored whole.
  const std::vector<Case> cases = {
      {"MGT, sides alternate", 819200, [](auto&) {}, "Raw (MGT)", 2, 80, 10, 1, 20},
      {"MGT whose first file's chain is in side 0 first order", 819200,
       [](auto& b) {
         // A 10-sector track takes 5120 bytes, so this is the end of the first sector of the fifth
         // track in the file. That is track 4 of side 0 if side 0 comes first, but cylinder 2 head
         // 0 if the sides alternate. The link 4, 2 names track 4 sector 2, the very next sector,
         // only in the first reading.
         b[4 * 5120 + 510] = 4;
         b[4 * 5120 + 511] = 2;
       },
       "Raw (MGT, side by side)", 2, 80, 10, 1, 10},
      {"720K", 737280, [](auto&) {}, "Raw (PCW/+3 720K)", 2, 80, 9, 1, 18},
      {"180K with a +3 specification", 184320,
       [](auto& b) {
         // The block overwrites the start of sector 0, so that sector no longer carries its
         // number. The position check below uses cylinder 1, which stays untouched.
         const uint8_t spec[] = {0, 0, 40, 9, 2, 1, 3, 2, 0x2A, 0x52};
         std::copy(std::begin(spec), std::end(spec), b.begin());
       },
       "Raw (PCW/+3 180K)", 1, 40, 9, 1, 9},
      {"180K with a directory at the start", 184320,
       [](auto& b) {
         // E5 marks an unused CP/M directory entry. Byte 0 then becomes user number 0 and an 8+3
         // name follows from byte 1, so the sector reads as a directory with one file and 15 free
         // entries of 32 bytes.
         std::fill(b.begin(), b.begin() + 512, 0xE5);
         b[0] = 0;
         std::copy_n("HELLO   BAS", 11, b.begin() + 1);
       },
       "Raw (CPC data)", 1, 40, 9, 0xC1, 9},
      {"180K with a directory on track 2", 184320,
       [](auto& b) {
         // NumberedRaw leaves sector 0 all zeros; these bytes replace the zeros at the start,
         // where the two cases above put their marks.
         std::fill(b.begin(), b.begin() + 10, 0x11);
         // 9216 is two tracks of 9 sectors of 512 bytes, so the directory starts at cylinder 2,
         // behind two reserved tracks.
         std::fill(b.begin() + 9216, b.begin() + 9216 + 512, 0xE5);
         b[9216] = 0;
         std::copy_n("DISC    BIN", 11, b.begin() + 9216 + 1);
       },
       "Raw (CPC system)", 1, 40, 9, 0x41, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    std::vector<uint8_t> bytes = NumberedRaw(c.Bytes / 512, 512);
    c.Mark(bytes);
    // No format is passed, so size and content alone have to lead to the geometry.
    TContainerLoad load = LoadOne(bytes, "disk.dsk");
    ASSERT_EQ(load.Error, "");
    ASSERT_EQ(load.Images.size(), 1u);
    const TDSKImage& image = *load.Images[0].Image;
    EXPECT_EQ(image.ContainerName, c.Container);
    EXPECT_EQ(image.FileFormat, diNotYetSaved) << "saving must ask for a name";
    EXPECT_EQ(image.FileSize(), static_cast<int64_t>(c.Bytes));
    const TDSKDisk& disk = image.Disk();
    ASSERT_EQ(disk.GetSides(), c.Sides);
    ASSERT_EQ(disk.Side[0]->GetTracks(), c.Tracks);
    // Cylinder 1 is the first place where the orders of a two-sided file differ: cylinder 0 head 0
    // is at the start in both.
    const TDSKTrack& c1 = *disk.Side[0]->Track[1];
    ASSERT_EQ(c1.GetSectors(), c.Sectors);
    EXPECT_EQ(c1.Sector[0]->ID, c.FirstID);
    EXPECT_EQ(c1.Sector[0]->Track, 1);
    EXPECT_EQ(c1.Sector[0]->DataSize(), 512);
    EXPECT_EQ(c1.Sector[0]->AdvertisedSize(), 512);
    // The two CPC cases are left out here; for them the container name, the geometry and the first
    // ID are what is checked.
    if (c.Bytes != 184320 || c.FirstID == 1) {
      EXPECT_EQ(Place(*c1.Sector[0]), c.PlaceOfC1H0);
    }
    // A one-sided image has no Side[1] to index.
    if (c.Sides == 2) {
      EXPECT_EQ(disk.Side[1]->Track[0]->Sector[0]->Side, 1);
    }
  }
}

// Size alone settles some raw files, content settles others, and the rest need the caller's word.
// This covers the last group, and the different errors for a size that fits several geometries,
// one that fits none, and one that contradicts the chosen format.
TEST(ContainersRaw, AmbiguousOrUnknownSizesNeedAFormat) {
  // 368640 bytes are 2 sides of 40 tracks or 1 side of 80 tracks, each with 9 sectors of 512
  // bytes. The uniform E5 filling offers no content to decide by.
  const std::vector<uint8_t> pc360(368640, 0xE5);
  TContainerLoad load = LoadOne(pc360, "disk.img");
  EXPECT_FALSE(load.Ok());
  EXPECT_NE(load.Error.find("more than one geometry; choose its format (mgt800,"), std::string::npos) << load.Error;

  // The chosen format settles what the size left open, here in favour of two sides.
  load = LoadOne(pc360, "disk.img", Index("ibm360"));
  ASSERT_TRUE(load.Ok()) << load.Error;
  EXPECT_EQ(load.Images[0].Image->Disk().GetSides(), 2);
  EXPECT_EQ(load.Images[0].Image->ContainerName, "Raw (360K)");

  // A chosen format must match the size exactly: nothing is cut off or made up.
  load = LoadOne(std::vector<uint8_t>(184320 + 512), "disk.img", Index("pcw180"));
  EXPECT_EQ(load.Error, "The file holds 184832 bytes, but a pcw180 image holds 184320.");
  load = LoadOne(std::vector<uint8_t>(1000), "disk.img");
  EXPECT_NE(load.Error.find("A raw image of 1000 bytes matches no known geometry"), std::string::npos);
  // Not a raw name and no signature: not an image.
  EXPECT_EQ(LoadOne(std::vector<uint8_t>(1000), "notes.txt").Error, "Not a disk image.");
  // Names match in either case, and a string of digits is taken as an index into the format table.
  // mgt800 is entry 0, so its index is a valid choice and must not be mistaken for "none", which
  // is -1.
  EXPECT_EQ(FindRawFormat("MGT800"), 0);
  EXPECT_EQ(FindRawFormat("3"), 3);
  EXPECT_EQ(FindRawFormat("nothing"), -1);
}

// A raw file has no room for IDs, so a sector's place in the file has to stand for its ID. The
// test swaps two IDs on one track, checks where the data goes and what the loss report says, then
// undoes the swap for a clean round trip.
TEST(ContainersRaw, WritesInAlternateOrderAndReadsBack) {
  auto image = test::MakeImage(2, 80, 10, 512);
  // Physical order differs from ID order; the raw file keeps ID order.
  std::swap(image->Disk().Side[1]->Track[5]->Sector[0]->ID, image->Disk().Side[1]->Track[5]->Sector[3]->ID);
  const std::vector<uint8_t> bytes = ContainerBytes(*image, ctRaw);
  ASSERT_EQ(bytes.size(), 819200u);
  // After the swap ID 1 sits in the fourth physical position, yet it has to be written first on
  // its track.
  const TDSKSector& c5h1id1 = *image->Disk().Side[1]->Track[5]->Sector[3];
  // With the sides alternating, 5 * 2 + 1 = 11 tracks come before cylinder 5 head 1. That is 110
  // sectors, so the track starts at byte 56320 and this is byte 7 of its first sector.
  EXPECT_EQ(bytes[((5 * 2 + 1) * 10) * 512 + 7], c5h1id1.Data[7]);
  const std::vector<std::string> losses = ContainerLosses(*image, ctRaw);
  ASSERT_EQ(losses.size(), 1u);
  EXPECT_EQ(losses[0], "sector order: the file keeps ID order only: 1 track, the first at side 1 track 5");

  // Swapping back makes physical and ID order agree again. SectorDifference below compares by
  // position, so it would report this track if the swap stayed.
  std::swap(image->Disk().Side[1]->Track[5]->Sector[0]->ID, image->Disk().Side[1]->Track[5]->Sector[3]->ID);
  EXPECT_TRUE(ContainerLosses(*image, ctRaw).empty());
  auto back = ReadBack(ContainerBytes(*image, ctRaw), "out.mgt");
  ASSERT_TRUE(back);
  EXPECT_EQ(back->ContainerName, "Raw (MGT)");
  EXPECT_EQ(SectorDifference(*image, *back), "");
}

// ---- SAD -------------------------------------------------------------------------------

TEST(ContainersSad, HeaderGivesGeometryAndSidesFollowEachOther) {
  // The 18-character signature is followed by one byte each for sides, tracks, sectors and the
  // sector size in units of 64 bytes, which makes a 22-byte header. 256 / 64 stores 4.
  std::vector<uint8_t> bytes = {'A', 'l', 'e', 'y', '\'', 's', ' ', 'd', 'i', 's', 'k',
                                ' ', 'b', 'a', 'c', 'k',  'u', 'p', 2,   3,   4,   256 / 64};
  test::Append(bytes, NumberedRaw(2 * 3 * 4, 256));
  auto image = ReadBack(bytes);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->ContainerName, "SAD");
  const TDSKDisk& disk = image->Disk();
  ASSERT_EQ(disk.GetSides(), 2);
  ASSERT_EQ(disk.Side[1]->GetTracks(), 3);
  // This is the last sector of the last track of side 1. Its place, (1 * 3 + 2) * 4 + 3 = 23, is
  // the last of the 24, which holds only if side 1 starts after the whole of side 0.
  const TDSKSector& s = *disk.Side[1]->Track[2]->Sector[3];
  EXPECT_EQ(s.ID, 4);
  EXPECT_EQ(s.FDCSize, 1);
  EXPECT_EQ(Place(s), (1 * 3 + 2) * 4 + 3u);
  EXPECT_EQ(ContainerBytes(*image, ctSAD), bytes) << "a SAD file writes back byte for byte";

  // The three cuts fall inside the header, right after it with no sector data, and one byte before
  // the end.
  for (size_t cut : {size_t{20}, size_t{22}, bytes.size() - 1}) {
    const TContainerLoad load = LoadOne(std::vector<uint8_t>(bytes.begin(), bytes.begin() + cut));
    EXPECT_FALSE(load.Ok());
    EXPECT_NE(load.Error.find("cut short"), std::string::npos) << load.Error;
  }
  // Byte 21 is the last one of the header, the sector size.
  bytes[21] = 3;  // 192-byte sectors
  EXPECT_NE(LoadOne(bytes).Error.find("which no disk has"), std::string::npos);
}

// ---- IMD -------------------------------------------------------------------------------

namespace {

// Two tracks: every record type with cylinder and head maps, then a size-table track.
std::vector<uint8_t> HandBuiltImd() {
  // Only the text after the first line counts as the comment; the version and date line is left
  // out when it is read. The byte 0x1A ends the text.
  const std::string header = "IMD 1.18: 01/02/2003 04:05:06\r\nA comment\r\nline two";
  std::vector<uint8_t> b(header.begin(), header.end());
  b.push_back(0x1A);
  // The track header is mode, cylinder, head, sector count and size code. The top two bits of the
  // head byte announce a cylinder map and a head map after the ID map; size code 1 means 256
  // bytes.
  test::Append(b, {5, 0, 0xC0, 9, 1});
  test::Append(b, {1, 2, 3, 4, 5, 6, 7, 8, 9});
  // Only the ninth sector has a cylinder or head of its own, 7 here and 1 in the next map, so the
  // reader must take them from the maps and not from the track.
  test::Append(b, {0, 0, 0, 0, 0, 0, 0, 0, 7});
  test::Append(b, {0, 0, 0, 0, 0, 0, 0, 0, 1});
  for (uint8_t record = 1; record <= 8; ++record) {
    b.push_back(record);
    // Even record types are compressed: a single fill byte stands for the whole sector. Odd types
    // carry all 256 bytes.
    if ((record - 1) & 1) {
      b.push_back(static_cast<uint8_t>(0x40 + record));
    } else {
      // The first byte equals the record type and the last is 255 ^ type, so the test can tell a
      // full record from a filled one by its two ends.
      for (int i = 0; i < 256; ++i) b.push_back(static_cast<uint8_t>(i ^ record));
    }
  }
  b.push_back(0);  // data unavailable
  // Size code 0xFF puts a table of 16-bit lengths, low byte first, after the ID map: 80 00 is 128
  // and 00 02 is 512. The final 1 is the type of the first record, whose 128 bytes follow.
  test::Append(b, {2, 1, 1, 2, 0xFF, 0x41, 0x42, 0x80, 0, 0, 2, 1});
  for (int i = 0; i < 128; ++i) b.push_back(static_cast<uint8_t>(i));
  // A compressed record takes its length from the table, so these two bytes become a sector of 512
  // bytes of 0x11.
  test::Append(b, {2, 0x11});
  return b;
}

}  // namespace

// Checks the hand-built file field by field, then writes it out and reads it again. The first half
// ties the reader to the bytes of the format; without it, a reader and a writer with the same
// mistake would still agree with each other.
TEST(ContainersImd, ReadsCommentModesMapsAndEveryRecordType) {
  TContainerLoad load = LoadOne(HandBuiltImd());
  ASSERT_TRUE(load.Ok()) << load.Error;
  const TDSKImage& image = *load.Images[0].Image;
  EXPECT_EQ(image.ContainerName, "IMD");
  EXPECT_EQ(image.ContainerComment, "A comment\r\nline two");
  const TDSKDisk& disk = image.Disk();
  ASSERT_EQ(disk.GetSides(), 2);
  // The file holds only cylinder 0 for head 0; side 0 still gets two tracks because head 1 reaches
  // cylinder 1.
  ASSERT_EQ(disk.Side[0]->GetTracks(), 2);
  const TDSKTrack& t0 = *disk.Side[0]->Track[0];
  EXPECT_EQ(t0.DataRate, 1);
  EXPECT_EQ(t0.RecordingMode, 2);
  ASSERT_EQ(t0.GetSectors(), 9);
  struct Expect {
    uint8_t ST1, ST2, First;
  };
  // The record types go in pairs, full and compressed: normal, deleted, data error, and deleted
  // with data error. Deleted sets 0x40 in ST2 and a data error sets 0x20 in both registers, so
  // types 7 and 8 give 0x20 and 0x60.
  const Expect expect[] = {{0, 0, 1},       {0, 0, 0x42},       {0, 0x40, 3},    {0, 0x40, 0x44},
                           {0x20, 0x20, 5}, {0x20, 0x20, 0x46}, {0x20, 0x60, 7}, {0x20, 0x60, 0x48}};
  for (size_t k = 0; k < 8; ++k) {
    SCOPED_TRACE(k);
    const TDSKSector& s = *t0.Sector[k];
    EXPECT_EQ(s.ID, k + 1);
    EXPECT_EQ(s.FDCStatus[1], expect[k].ST1);
    EXPECT_EQ(s.FDCStatus[2], expect[k].ST2);
    EXPECT_EQ(s.DataSize(), 256);
    EXPECT_EQ(s.Data[0], expect[k].First);
    // Odd k is an even, compressed type, whose last byte equals its first. For even k the last
    // byte is 255 ^ type, for example 254 for type 1.
    EXPECT_EQ(s.Data[255], (k & 1) ? expect[k].First : (255 ^ (k + 1)));
  }
  const TDSKSector& last = *t0.Sector[8];
  EXPECT_EQ(last.Track, 7);
  EXPECT_EQ(last.Side, 1);
  // A record of type 0 has no data, but the sector stays on the track with its ID, cylinder and
  // head.
  EXPECT_EQ(last.DataSize(), 0);
  const TDSKTrack& t1 = *disk.Side[1]->Track[1];
  EXPECT_EQ(t1.RecordingMode, 1) << "mode 2 is FM";
  ASSERT_EQ(t1.GetSectors(), 2);
  EXPECT_EQ(t1.Sector[0]->DataSize(), 128);
  EXPECT_EQ(t1.Sector[1]->DataSize(), 512);
  EXPECT_EQ(t1.Sector[1]->Data[511], 0x11);
  // Cylinder 0 of head 1 is not in the file, so it has to appear as an unformatted track for
  // cylinder 1 to keep its index.
  EXPECT_FALSE(disk.Side[1]->Track[0]->GetIsFormatted());

  // Written back, it reads into the same sectors and keeps its comment.
  auto back = ReadBack(ContainerBytes(image, ctIMD));
  ASSERT_TRUE(back);
  EXPECT_EQ(SectorDifference(image, *back), "");
  EXPECT_EQ(back->ContainerComment, image.ContainerComment);
  // SectorDifference does not compare the recording mode, so the FM track needs its own check.
  EXPECT_EQ(back->Disk().Side[1]->Track[1]->RecordingMode, 1);
}

// Cuts the file at every length from the signature on, then damages one byte at a time. The
// offsets are counted by hand from HandBuiltImd, so a change to that layout has to be followed
// here.
TEST(ContainersImd, CutOrHostileFilesAreRefusedPlainly) {
  const std::vector<uint8_t> whole = HandBuiltImd();
  const size_t headerEnd = std::find(whole.begin(), whole.end(), 0x1A) - whole.begin();
  // The second track takes 142 bytes: 12 up to and including its first record type, 128 of data,
  // and 2 for the compressed record.
  const size_t secondTrack = whole.size() - 14 - 128;
  // Starting at 4 keeps the "IMD " signature whole, so the shortened bytes still count as an IMD
  // file.
  for (size_t cut = 4; cut < whole.size(); ++cut) {
    if (cut == headerEnd + 1 || cut == secondTrack) continue;  // whole records: a shorter, valid file
    const TContainerLoad load = LoadOne(std::vector<uint8_t>(whole.begin(), whole.begin() + cut));
    ASSERT_FALSE(load.Ok()) << cut;
    EXPECT_NE(load.Error.find("cut short"), std::string::npos) << cut << ": " << load.Error;
  }
  struct Case {
    size_t Offset;
    uint8_t Value;
    const char* Says;
  };
  // The offsets from headerEnd + 1 reach the mode, head and size code of the first track. The last
  // case skips 5 header bytes, three maps of 9 and one full record of 1 + 256 bytes, and so lands
  // on the type of the second record.
  const Case cases[] = {
      {headerEnd + 1, 8, "has mode 8"},
      {headerEnd + 3, 0x02, "is not valid"},
      {headerEnd + 5, 7, "is not valid"},
      {secondTrack + 1, 0, ""},  // rewritten below as a duplicate track
      {headerEnd + 1 + 5 + 27 + 257, 9, "has type 9"},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = whole;
    bytes[c.Offset] = c.Value;
    // The head has to change along with the cylinder: with only the cylinder set to 0 the track
    // would be head 1 cylinder 0, which the file does not hold yet.
    if (c.Offset == secondTrack + 1) bytes[secondTrack + 2] = 0;  // head 0 cylinder 0 again
    const TContainerLoad load = LoadOne(bytes);
    ASSERT_FALSE(load.Ok());
    EXPECT_NE(load.Error.find(*c.Says ? c.Says : "holds head 0 cylinder 0 twice"), std::string::npos) << load.Error;
  }
  // Compressed records cannot be used to build more than a track holds.
  std::vector<uint8_t> big = {'I', 'M', 'D', ' ', 0x1A, 5, 0, 0, 255, 0xFF};
  for (int k = 0; k < 255; ++k) big.push_back(static_cast<uint8_t>(k));
  // Each table entry is 0x8000, or 32768 bytes. The 255 sectors would expand to 8355840 bytes from
  // records of two bytes each.
  for (int k = 0; k < 255; ++k) test::Append(big, {0x00, 0x80});
  for (int k = 0; k < 255; ++k) test::Append(big, {2, 0});
  EXPECT_NE(LoadOne(big).Error.find("more than a track holds"), std::string::npos);
}

// ---- the loss report -----------------------------------------------------------------

TEST(ContainersLosses, ListWhatEachTargetCannotHold) {
  // Each case starts from a fresh one-sided disk of 40 tracks of 9 sectors, which converts to the
  // three targets without loss. Change then spoils one thing, so the report can be tied to it.
  struct Case {
    const char* What;
    std::function<void(TDSKImage&)> Change;
    TContainerTarget Target;
    std::string Line;  // expected among the losses; empty: none at all
  };
  // The sector at index 4 has ID 5, which is why the expected lines say "track 2 ID 5".
  auto first = [](TDSKImage& I) -> TDSKSector& { return *I.Disk().Side[0]->Track[2]->Sector[4]; };
  const std::vector<Case> cases = {
      {"clean to raw", [](TDSKImage&) {}, ctRaw, ""},
      {"clean to SAD", [](TDSKImage&) {}, ctSAD, ""},
      {"clean to IMD", [](TDSKImage&) {}, ctIMD, ""},
      {"data error to raw",
       [&](TDSKImage& I) {
         first(I).FDCStatus[1] = 0x20;
         first(I).FDCStatus[2] = 0x20;
       },
       ctRaw,
       "FDC status errors that a raw image cannot record: 1 sector, the first at side 0 track 2 ID 5 (ST1 32, ST2 32)"},
      {"data error to IMD",
       [&](TDSKImage& I) {
         // The same bits that are a loss for a raw image are none here, because IMD has record
         // types for data errors.
         first(I).FDCStatus[1] = 0x20;
         first(I).FDCStatus[2] = 0x20;
       },
       ctIMD, ""},
      {"missing address mark to IMD", [&](TDSKImage& I) { first(I).FDCStatus[1] = 0x01; }, ctIMD,
       "FDC status errors that IMD cannot record: 1 sector, the first at side 0 track 2 ID 5 (ST1 1, ST2 0)"},
      {"deleted to SAD", [&](TDSKImage& I) { first(I).FDCStatus[2] = 0x40; }, ctSAD,
       "deleted data marks, which SAD cannot record: 1 sector, the first at side 0 track 2 ID 5"},
      {"weak copies to IMD",
       [&](TDSKImage& I) {
         // 1536 bytes are three copies of a 512-byte sector. The size code stays 2, so the stored
         // length no longer matches it.
         first(I).SetDataSize(1536);
         first(I).FDCStatus[1] = first(I).FDCStatus[2] = 0x20;
       },
       ctIMD,
       "sectors whose stored length differs from their size (cut or padded to the size; weak copies and gap data are "
       "lost): 1 sector, the first at side 0 track 2 ID 5 (stored 1536, size 512)"},
      {"short data to raw", [&](TDSKImage& I) { first(I).SetDataSize(100); }, ctRaw,
       "sectors whose stored length differs from their size (cut or padded to the size): 1 sector, the first at side 0 "
       "track 2 ID 5 (stored 100, size 512)"},
      {"mixed sizes to IMD",
       [&](TDSKImage& I) {
         // Code and length change together, so the stored length still fits the code and the odd
         // size on the track is what is left to report.
         first(I).FDCSize = 3;
         first(I).SetDataSize(1024);
       },
       ctIMD,
       "tracks written with a size table, which ImageDisk and libdsk do not read (sector sizes vary, exceed 8192 "
       "bytes or fill more than a track): 1 track, the first at side 0 track 2"},
      {"a size code no length names to IMD", [&](TDSKImage& I) { first(I).FDCSize = 9; }, ctIMD,
       "size codes that IMD cannot keep (a size table gives only lengths, from which a reader takes the code back): 1 "
       "sector, the first at side 0 track 2 ID 5 (N 9, read back as 2)"},
      {"gap data past a sector's size to IMD",
       [&](TDSKImage& I) {
         first(I).FDCSize = 1;  // 256 bytes of data and 256 read past it, on a table track
         first(I).SetDataSize(512);
       },
       ctIMD,
       "sectors whose stored length differs from their size (cut or padded to the size; weak copies and gap data are "
       "lost): 1 sector, the first at side 0 track 2 ID 5 (stored 512, size 256)"},
      {"gap 82 to SAD", [](TDSKImage& I) { I.Disk().Side[0]->Track[6]->GapLength = 82; }, ctSAD,
       "track gap lengths and filler bytes, which SAD does not record (read back as 78 and &E5): 1 track, the first "
       "at side 0 track 6 (gap 82, filler &E5)"},
      {"a filler to IMD", [](TDSKImage& I) { I.Disk().Side[0]->Track[0]->Filler = 0; }, ctIMD,
       "track gap lengths and filler bytes, which IMD does not record (read back as 78 and &E5): 1 track, the first "
       "at side 0 track 0 (gap 78, filler &00)"},
      {"CPC system IDs to raw",
       [](TDSKImage& I) {
         for (auto& t : I.Disk().Side[0]->Track)
           for (auto& s : t->Sector) s->ID = static_cast<uint8_t>(s->ID + 0x40);
       },
       ctRaw,
       "sector IDs, which a raw image does not record: the disk's are 65-73, but other tools read them as 1-9 unless "
       "told the format cpcsys"},
      {"IDs from 0 to raw",
       [](TDSKImage& I) {
         for (auto& t : I.Disk().Side[0]->Track)
           for (auto& s : t->Sector) s->ID = static_cast<uint8_t>(s->ID - 1);
       },
       ctRaw,
       "sector IDs, which a raw image does not record: the disk's are 0-8, but other tools read them as 1-9, as this "
       "program does (pcw180)"},
      {"mixed sizes to raw", [&](TDSKImage& I) { first(I).FDCSize = 3; }, ctRaw,
       "sector sizes that differ from the disk's first sector (cut or padded): 1 sector, the first at side 0 track 2 "
       "ID 5 (1024 bytes)"},
      {"a missing sector to raw", [](TDSKImage& I) { I.Disk().Side[0]->Track[3]->SetSectors(8); }, ctRaw,
       "tracks whose sector count differs from the disk's (missing sectors are written as &E5): 1 track, the first at "
       "side 0 track 3 (8 sectors)"},
      {"an unformatted track to SAD", [](TDSKImage& I) { I.Disk().Side[0]->Track[39]->Unformat(); }, ctSAD,
       "tracks whose sector count differs from the disk's (missing sectors are written as &E5): 1 track, the first at "
       "side 0 track 39 (unformatted)"},
      {"an odd ID to raw", [&](TDSKImage& I) { first(I).ID = 0x40; }, ctRaw,
       "sector IDs that raw order cannot express: 1 sector, the first at side 0 track 2 ID 64"},
      {"a cylinder ID to raw", [&](TDSKImage& I) { first(I).Track = 9; }, ctRaw,
       "sector IDs whose cylinder or head differ from the track's: 1 sector, the first at side 0 track 2 ID 5 (C 9, H "
       "0)"},
      {"CPC data IDs to SAD",
       [](TDSKImage& I) {
         for (auto& t : I.Disk().Side[0]->Track)
           for (auto& s : t->Sector) s->ID = static_cast<uint8_t>(s->ID + 0xC0);
       },
       ctSAD, "sector numbering: the disk's IDs are 193-201; SAD numbers sectors from 1, so they read back as 1-9"},
      {"42 tracks, the last two unformatted, to raw", [](TDSKImage& I) { I.Disk().Side[0]->SetTracks(42); }, ctRaw, ""},
      {"42 formatted tracks to raw",
       [](TDSKImage& I) {
         // The added tracks start out unformatted, and leaving those out of a raw file loses
         // nothing. The case above expects no line for them.
         I.Disk().Side[0]->SetTracks(42);
         // Giving the last track sectors makes it formatted, and now leaving it out is a loss.
         I.Disk().Side[0]->Track[41]->SetSectors(9);
       },
       ctRaw, "tracks past the raw geometry's last, left out: 1 track, the first at side 0 track 41"},
      {"a comment to raw", [](TDSKImage& I) { I.ContainerComment = "made by hand"; }, ctRaw, "the IMD comment"},
      {"a comment to DSK", [](TDSKImage& I) { I.ContainerComment = "made by hand"; }, ctExtendedDSK, "the IMD comment"},
      {"a specification that disagrees",
       [](TDSKImage& I) {
         // The block says 80 tracks while the image has 40.
         const uint8_t spec[] = {0, 0, 80, 9, 2, 1, 3, 2, 0x2A, 0x52};
         for (size_t i = 0; i < sizeof spec; ++i) I.Disk().FirstSector()->Data[i] = spec[i];
       },
       ctRaw,
       "the specification block's meaning: it describes 1 side of 80 tracks of 9 sectors of 512 bytes, but the file "
       "is read by its own geometry"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    auto image = test::MakeImage(1, 40, 9, 512);
    c.Change(*image);
    std::vector<std::string> losses = ContainerLosses(*image, c.Target);
    // Gap and filler are notes, never losses that refuse a conversion.
    const std::vector<std::string> notes = ContainerNotes(*image, c.Target);
    // The expected text itself decides which list is searched. A case about gap or filler must
    // have no losses, and the other cases must have no notes.
    const bool note = c.Line.find("gap lengths and filler") != std::string::npos;
    if (note) {
      EXPECT_TRUE(losses.empty()) << losses.front();
      losses = notes;
    } else {
      EXPECT_TRUE(notes.empty()) << notes.front();
    }
    if (c.Line.empty()) {
      EXPECT_TRUE(losses.empty()) << losses.front();
    } else {
      // Only the presence of the line is checked, since one change can lead to more than one line.
      // An empty Line is stricter: it demands an empty list.
      EXPECT_NE(std::find(losses.begin(), losses.end(), c.Line), losses.end())
          << (losses.empty() ? "(none)" : losses.front());
    }
  }
}

// A round trip through IMD with one weak sector. The listed change is checked first; then the
// original is cut in the same way, and after that nothing else may differ.
TEST(ContainersLosses, WhatIsListedIsWhatChangesAndTheRestSurvives) {
  auto image = test::MakeImage(1, 40, 9, 512);
  TDSKSector& weak = *image->Disk().Side[0]->Track[1]->Sector[2];
  weak.SetDataSize(1536);
  weak.FDCStatus[1] = weak.FDCStatus[2] = 0x20;
  // The bytes past the first 512 are set to 0x77, so the later copies can be told from the first
  // and the comparison below shows which one was kept.
  for (size_t i = 512; i < 1536; ++i) weak.Data[i] = 0x77;
  auto back = ReadBack(ContainerBytes(*image, ctIMD));
  ASSERT_TRUE(back);
  const TDSKSector& got = *back->Disk().Side[0]->Track[1]->Sector[2];
  EXPECT_EQ(got.DataSize(), 512) << "one copy kept";
  EXPECT_EQ(got.FDCStatus[2], 0x20);
  // Cuts the original to its first 512 bytes. The comparison then passes only if the writer kept
  // the first copy and left the other sectors as they were.
  weak.SetDataSize(512);
  EXPECT_EQ(SectorDifference(*image, *back), "");
}

// ---- archives ------------------------------------------------------------------------

namespace {

std::vector<uint8_t> Gzip(const std::vector<uint8_t>& Bytes) {
  z_stream z{};
  // Adding 16 to the window bits asks zlib for a gzip header and trailer in place of its own.
  deflateInit2(&z, 9, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  // deflate is called once with Z_FINISH and not in a loop, so the buffer must have room for the
  // whole result from the start. The bound is asked after deflateInit2 because it depends on those
  // settings.
  std::vector<uint8_t> out(deflateBound(&z, Bytes.size()) + 64);
  z.next_in = const_cast<Bytef*>(Bytes.data());
  z.avail_in = static_cast<uInt>(Bytes.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  // Drops the unused end of the buffer, which would otherwise count as data after the end of the
  // stream.
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

}  // namespace

TEST(ContainersGzip, InflatesAndDetectsAgainAndRefusesDamage) {
  // 1600 sectors of 512 bytes are 819200 bytes, the size of an MGT disk, so the inflated bytes can
  // be recognised in a second round of detection.
  std::vector<uint8_t> mgt = NumberedRaw(1600, 512);
  const std::vector<uint8_t> gz = Gzip(mgt);
  TContainerLoad load = LoadOne(gz, "pacemu.dsk");
  ASSERT_TRUE(load.Ok()) << load.Error;
  EXPECT_EQ(load.Images[0].Image->ContainerName, "Raw (MGT) in gzip");
  // The image keeps the name it was loaded under; only ContainerName tells of the gzip layer.
  EXPECT_EQ(load.Images[0].Name, "pacemu.dsk");

  // Two members back to back are one stream.
  std::vector<uint8_t> halves = Gzip(std::vector<uint8_t>(mgt.begin(), mgt.begin() + 409600));
  test::Append(halves, Gzip(std::vector<uint8_t>(mgt.begin() + 409600, mgt.end())));
  load = LoadOne(halves);
  ASSERT_TRUE(load.Ok()) << load.Error;
  // The last sector of side 1 is number (79 * 2 + 1) * 10 + 9 = 1599 in the file, so it comes from
  // the end of the second member.
  EXPECT_EQ(Place(*load.Images[0].Image->Disk().Side[1]->Track[79]->Sector[9]), 1599u);

  // The gzip trailer is 8 bytes long, so dropping 9 also takes the last byte of the compressed
  // data.
  EXPECT_EQ(LoadOne(std::vector<uint8_t>(gz.begin(), gz.end() - 9)).Error, "The gzip file is cut short.");
  std::vector<uint8_t> bad = gz;
  // The trailer is the CRC in 4 bytes and then the length in 4, so the sixth byte from the end
  // belongs to the CRC. The compressed data itself stays intact.
  bad[bad.size() - 6] ^= 1;  // the CRC
  EXPECT_NE(LoadOne(bad).Error.find("The gzip file is damaged"), std::string::npos);
  bad = gz;
  bad.push_back('x');
  EXPECT_EQ(LoadOne(bad).Error, "The gzip file has data after its end.");
  // A bomb: far more zeros than any disk.
  EXPECT_EQ(LoadOne(Gzip(std::vector<uint8_t>(MaxInflatedSize + 1))).Error,
            "The gzip file inflates to more than 64 MB; it is refused.");
}

// ---- libdsk as the peer -------------------------------------------------------------

namespace {

// Format is handed both to the libdsk tools and to FindRawFormat, so it must be a name that both
// know.
struct PeerCase {
  const char* Format;
  uint8_t Sides, Tracks, Sectors, FirstID;
  std::vector<uint8_t> Spec;  // the first sector's specification block, when the format has one
};
// The tests for the side by side order and for floptool take the MGT entry as kPeerCases[3], so
// new cases belong at the end.
const PeerCase kPeerCases[] = {
    {"pcw180", 1, 40, 9, 1, {0, 0, 40, 9, 2, 1, 3, 2, 0x2A, 0x52}},
    {"cpcdata", 1, 40, 9, 0xC1, {}},
    {"pcw720", 2, 80, 9, 1, {3, 0x81, 80, 9, 2, 1, 4, 4, 0x2A, 0x52}},
    {"mgt800", 2, 80, 10, 1, {}},
};

// The test pattern of MakeImage stays in the sectors; only the IDs and, where a format has one,
// the specification block are replaced. For cpcdata the nine IDs run from 0xC1 to 0xC9.
std::unique_ptr<TDSKImage> PatternImage(const PeerCase& C) {
  auto image = test::MakeImage(C.Sides, C.Tracks, C.Sectors, 512);
  for (auto& side : image->Disk().Side)
    for (auto& track : side->Track)
      for (auto& s : track->Sector) s->ID = static_cast<uint8_t>(C.FirstID + s->Sector);
  for (size_t i = 0; i < C.Spec.size(); ++i) image->Disk().FirstSector()->Data[i] = C.Spec[i];
  return image;
}

}  // namespace

// Our DSK goes in, dsktrans writes raw or IMD, and our reader must find the same sectors. This
// checks the readers against files that our own writers did not make.
TEST(ContainersPeers, DsktransRawAndImdReadIntoTheSameSectors) {
  REQUIRE_PEER("dsktrans");
  test::TempDir dir;
  for (const PeerCase& c : kPeerCases)
    for (const char* type : {"raw", "imd"}) {
      SCOPED_TRACE(std::string(c.Format) + " " + type);
      auto image = PatternImage(c);
      const std::string dsk = dir.File("in.dsk"), out = dir.File(std::string("out.") + type);
      ASSERT_TRUE(image->SaveFile(dsk, diExtendedDSK, true, false));
      const test::CommandResult r = test::Run("dsktrans -otype " + std::string(type) + " -format " + c.Format + " " +
                                              test::Quote(dsk) + " " + test::Quote(out));
      ASSERT_EQ(r.Exit, 0) << r.Output;
      TContainerOptions options;
      // An IMD file carries its own geometry. A raw file does not, and cpcdata, for one, shares
      // its size with other formats, so it has to be named.
      if (std::string(type) == "raw") options.RawFormat = FindRawFormat(c.Format);
      TContainerLoad load = LoadAnyFile(out, options);
      ASSERT_TRUE(load.Ok()) << load.Error;
      EXPECT_EQ(SectorDifference(*image, *load.Images[0].Image), "");
    }
}

// Here the disk itself comes from the peer too, so both the DSK and the converted file are read by
// this program and compared with each other.
TEST(ContainersPeers, DskformImagesReadTheSameThroughRawAndImd) {
  REQUIRE_PEER("dskform");
  REQUIRE_PEER("dsktrans");
  test::TempDir dir;
  for (const PeerCase& c : kPeerCases)
    for (const char* type : {"raw", "imd"}) {
      SCOPED_TRACE(std::string(c.Format) + " " + type);
      const std::string dsk = dir.File(std::string(c.Format) + ".dsk"), out = dir.File(std::string("out.") + type);
      // The DSK's name depends only on the format, so the file from the raw pass is still there
      // when the IMD pass begins.
      std::filesystem::remove(dsk);
      ASSERT_EQ(test::Run("dskform -format " + std::string(c.Format) + " " + test::Quote(dsk)).Exit, 0);
      ASSERT_EQ(test::Run("dsktrans -otype " + std::string(type) + " -format " + c.Format + " " + test::Quote(dsk) +
                          " " + test::Quote(out))
                    .Exit,
                0);
      TLoadResult originalLoaded = LoadImageFile(dsk);
      ASSERT_TRUE(originalLoaded.Image);
      TDSKImage& original = *originalLoaded.Image;
      TContainerOptions options;
      if (std::string(type) == "raw") options.RawFormat = FindRawFormat(c.Format);
      TContainerLoad load = LoadAnyFile(out, options);
      ASSERT_TRUE(load.Ok()) << load.Error;
      EXPECT_EQ(SectorDifference(original, *load.Images[0].Image), "");
    }
}

// The alternate order is covered by the mgt800 case above; this one stores one side after the
// other, which has the same size and needs the separate format mgt800-img.
TEST(ContainersPeers, DsktransSideBySideRawReadsAsTheImgVariant) {
  REQUIRE_PEER("dsktrans");
  test::TempDir dir;
  auto image = PatternImage(kPeerCases[3]);
  const std::string dsk = dir.File("in.dsk"), out = dir.File("out.img");
  ASSERT_TRUE(image->SaveFile(dsk, diExtendedDSK, true, false));
  const test::CommandResult r =
      test::Run("dsktrans -otype rawoo -format mgt800 " + test::Quote(dsk) + " " + test::Quote(out));
  ASSERT_EQ(r.Exit, 0) << r.Output;
  TContainerOptions options;
  options.RawFormat = FindRawFormat("mgt800-img");
  TContainerLoad load = LoadAnyFile(out, options);
  ASSERT_TRUE(load.Ok()) << load.Error;
  EXPECT_EQ(SectorDifference(*image, *load.Images[0].Image), "");
}

// The opposite direction: our writer makes the file, dskid reports its geometry, and dsktrans
// turns it back into a DSK that must hold the original sectors.
TEST(ContainersPeers, LibdskReadsWhatWeWriteAndDskidNamesTheGeometry) {
  REQUIRE_PEER("dsktrans");
  REQUIRE_PEER("dskid");
  test::TempDir dir;
  for (const PeerCase& c : kPeerCases)
    for (const char* type : {"raw", "imd"}) {
      SCOPED_TRACE(std::string(c.Format) + " " + type);
      auto image = PatternImage(c);
      const std::string out = dir.File(std::string("ours.") + type), dsk = dir.File("back.dsk");
      SaveContainerFile(*image, out, std::string(type) == "raw" ? ctRaw : ctIMD);
      const std::string format = " -format " + std::string(c.Format);
      // A raw file holds no geometry: libdsk takes it from a specification block, if any.
      const bool raw = std::string(type) == "raw";
      // Without a specification block a raw file gives dskid nothing to go by, so raw cpcdata and
      // raw mgt800 go straight to the conversion, where -format tells the geometry.
      if (!raw || !c.Spec.empty()) {
        const test::CommandResult id = test::Run("dskid -type " + std::string(type) + " " + test::Quote(out));
        ASSERT_EQ(id.Exit, 0) << id.Output;
        EXPECT_EQ(DskidField(id.Output, "Cylinders:"), c.Tracks) << id.Output;
        EXPECT_EQ(DskidField(id.Output, "Heads:"), c.Sides) << id.Output;
        EXPECT_EQ(DskidField(id.Output, "Sectors:"), c.Sectors) << id.Output;
        // libdsk guesses an MGT disk's first ID from its boot sector, which the pattern is not.
        if (std::string(c.Format) != "mgt800") {
          EXPECT_EQ(DskidField(id.Output, "First sector:"), c.FirstID) << id.Output;
        }
      }
      const test::CommandResult r = test::Run("dsktrans -itype " + std::string(type) + format + " -otype edsk " +
                                              test::Quote(out) + " " + test::Quote(dsk));
      ASSERT_EQ(r.Exit, 0) << r.Output;
      TLoadResult backLoaded = LoadImageFile(dsk);
      ASSERT_TRUE(backLoaded.Image);
      TDSKImage& back = *backLoaded.Image;
      EXPECT_EQ(SectorDifference(*image, back), "");
    }
}

// A second peer, independent of libdsk, and only for the MGT disk. It has to recognise our raw
// file and to turn our IMD file into the same bytes.
TEST(ContainersPeers, MameIdentifiesOurMgtAndReadsOurImdIntoTheSameSectors) {
  REQUIRE_PEER("floptool");
  test::TempDir dir;
  auto image = PatternImage(kPeerCases[3]);
  const std::string mgt = dir.File("ours.mgt"), imd = dir.File("ours.imd"), back = dir.File("back.mgt");
  SaveContainerFile(*image, mgt, ctRaw);
  SaveContainerFile(*image, imd, ctIMD);
  const test::CommandResult id = test::Run("floptool identify " + test::Quote(mgt));
  ASSERT_EQ(id.Exit, 0) << id.Output;
  // floptool scores every format that fits the size; MGT must score best, as the only one with two marks.
  EXPECT_NE(id.Output.find("..++. - mgt "), std::string::npos) << id.Output;
  const test::CommandResult r = test::Run("floptool flopconvert imd mgt " + test::Quote(imd) + " " + test::Quote(back));
  ASSERT_EQ(r.Exit, 0) << r.Output;
  // Equal bytes show that our raw and IMD writers put the same data under the same cylinder, head
  // and sector.
  EXPECT_TRUE(test::ReadFile(back) == test::ReadFile(mgt));
}

// Refusals for images that have no usable geometry, too many sides for the target, or a geometry
// that would blow up the output. ContainerBytes throws for these, and the text of the exception is
// what is checked.
TEST(ContainersWrite, AnImageWithoutFormattedTracksIsRefusedPlainly) {
  auto image = test::MakeImage(1, 2, 9, 512);
  for (auto& track : image->Disk().Side[0]->Track) track->Unformat();
  for (const TContainerTarget target : {ctRaw, ctSAD}) {
    // An empty loss list does not mean that the image can be written: with no formatted track
    // there is nothing to list, and the refusal comes only from ContainerBytes.
    EXPECT_TRUE(ContainerLosses(*image, target).empty());
    try {
      (void)ContainerBytes(*image, target);
      // Reached only when nothing was thrown, so a writer that accepts the image fails the test.
      ADD_FAILURE() << "written";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "The image has no formatted track to take the geometry from.");
    }
  }
  auto sides = test::MakeImage(3, 2, 9, 512);
  EXPECT_THROW((void)ContainerBytes(*sides, ctIMD), std::runtime_error);
  // One track of 255 sectors of 32 KB would make a raw file of 2 GB from a few bytes.
  auto odd = test::MakeImage(1, 255, 1, 512);
  TDSKTrack& first = *odd->Disk().Side[0]->Track[0];
  first.SetSectors(255);
  // Only the code changes, not the stored data: 128 << 8 is 32768. With 255 tracks of 255 such
  // sectors the file would take 2130739200 bytes.
  for (auto& sector : first.Sector) sector->FDCSize = 8;
  try {
    (void)ContainerBytes(*odd, ctRaw);
    ADD_FAILURE() << "written";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(),
                 "No raw geometry holds 1 side of 255 sectors of 32768 bytes, so a raw file of this disk could not "
                 "be read back (raw geometries are sides x sectors x bytes: 2 x 10 x 512, 2 x 9 x 512, 1 x 9 x 512, 1 "
                 "x 10 x 512, 1 x 8 x 512 or 2 x 8 x 512). Save it as DSK, SAD or IMD instead.");
  }
  // ContainerRefusal gives the same reason without throwing, so a caller can ask before it writes.
  // The first 16 characters are enough to tell which refusal it is.
  EXPECT_EQ(ContainerRefusal(*odd, ctRaw).substr(0, 16), "No raw geometry ");
}

TEST(ContainersNotes, WhatTheModelCannotKeepAsReadIsSaid) {
  // An IMD track at 300 kbit/s: the model knows double density only.
  std::vector<uint8_t> imd = {'I', 'M', 'D', ' ', 0x1A, 4, 0, 0, 1, 0, 1, 2, 0xE5};
  TContainerLoad load = LoadOne(imd);
  ASSERT_TRUE(load.Ok()) << load.Error;
  ASSERT_EQ(load.Images[0].Notes.size(), 1u);
  EXPECT_EQ(load.Images[0].Notes[0],
            "Some tracks were recorded at 300 kbit/s; the image keeps them as double density, "
            "which reads as 250 kbit/s.");
  // Bytes after a SAD file's last sector are not part of the image.
  std::vector<uint8_t> sad = {'A', 'l', 'e', 'y', '\'', 's', ' ', 'd', 'i', 's', 'k',
                              ' ', 'b', 'a', 'c', 'k',  'u', 'p', 1,   1,   1,   2};
  // The header's size byte 2 means one sector of 128 bytes, which leaves 5 bytes over.
  sad.resize(sad.size() + 128 + 5);
  load = LoadOne(sad);
  ASSERT_TRUE(load.Ok()) << load.Error;
  ASSERT_EQ(load.Images[0].Notes.size(), 1u);
  EXPECT_EQ(load.Images[0].Notes[0], "The file holds 5 bytes after the last sector; they are not part of the image.");
  // What the reader has to say goes into the Notes of the load result; the image's own Messages
  // stay empty.
  EXPECT_TRUE(load.Images[0].Image->Messages.empty());
}

TEST(ContainersRows, TheContainerAndCommentShowOnlyWhenSet) {
  auto image = test::MakeImage(1, 2, 9, 512);
  // The rows are built anew from the image on each call, so a second call shows what was set in
  // between. Each becomes "label=value" from its first two cells.
  auto keys = [&] {
    std::vector<std::string> out;
    for (const TDetailRow& row : ImageDetailRows(*image).Rows) out.push_back(row.Cells.at(0) + "=" + row.Cells.at(1));
    return out;
  };
  std::vector<std::string> rows = keys();
  EXPECT_EQ(std::count_if(rows.begin(), rows.end(), [](const std::string& r) { return r.starts_with("Container"); }),
            0);
  image->ContainerName = "IMD";
  image->ContainerComment = "Side A";
  rows = keys();
  const auto format =
      std::find_if(rows.begin(), rows.end(), [](const std::string& r) { return r.starts_with("Format="); });
  ASSERT_NE(format, rows.end());
  // Makes sure that both rows after Format exist before they are read.
  ASSERT_LT(format + 2, rows.end());
  EXPECT_EQ(*(format + 1), "Container=IMD");
  EXPECT_EQ(*(format + 2), "Comment=Side A");
}

// ---- what each file keeps ------------------------------------------------------------

TEST(ContainersImd, SizeTableTracksKeepTheSizeCodeWhereALengthCanSayIt) {
  // Stored is the length put into the sector, BackN and BackSize are what the reader gives. A size
  // table holds only lengths, so the reader has to work the code out from a length.
  struct Case {
    const char* What;
    uint8_t N;
    uint16_t Stored;
    uint8_t ST;  // ST1 and ST2 data error bits
    uint8_t BackN;
    uint16_t BackSize;
    const char* Listed;  // a loss line that starts so; empty: only the size table's
  };
  // Code 6 means 8192 bytes, yet 6144 stored bytes come back as they were, with the code intact.
  // Code 8 means 32768, so 8192 bytes are padded to that length to save the code. Codes 9 and 12
  // cannot be saved: 512 bytes read back as code 2, and a sector without data comes back as code
  // 8.
  const Case cases[] = {
      {"weak copies", 2, 1536, 0x20, 2, 512, "sectors whose stored length differs"},
      {"gap bytes past a 256-byte sector", 1, 300, 0, 1, 256, "sectors whose stored length differs"},
      {"an 8K sector holding 6K", 6, 6144, 0, 6, 6144, ""},
      {"code 8 holding 8K", 8, 8192, 0, 8, 32768, "sectors whose stored length differs"},
      {"code 8 without data", 8, 0, 0, 8, 0, ""},
      {"code 12 without data", 12, 0, 0, 8, 0, "size codes that IMD cannot keep"},
      {"code 9 holding 512", 9, 512, 0, 2, 512, "size codes that IMD cannot keep"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    auto image = test::MakeImage(1, 2, 9, 512);
    // The last sector's own size makes the track one with a size table.
    TDSKSector& last = *image->Disk().Side[0]->Track[1]->Sector[8];
    // Its code and length agree, so this sector adds no loss line beyond the one for the size
    // table.
    last.FDCSize = 1;
    last.SetDataSize(256);
    TDSKSector& odd = *image->Disk().Side[0]->Track[1]->Sector[4];
    odd.FDCSize = c.N;
    odd.SetDataSize(c.Stored);
    odd.FDCStatus[1] = odd.FDCStatus[2] = c.ST;
    const std::vector<std::string> losses = ContainerLosses(*image, ctIMD);
    auto listed = [&](const std::string& Start) {
      return std::any_of(losses.begin(), losses.end(), [&](auto& l) { return l.starts_with(Start); });
    };
    EXPECT_TRUE(listed("tracks written with a size table"));
    if (*c.Listed) {
      EXPECT_TRUE(listed(c.Listed));
    } else {
      // An empty Listed means that the line for the size table, already found above, is the only
      // one.
      EXPECT_EQ(losses.size(), 1u) << losses.back();
    }
    auto back = ReadBack(ContainerBytes(*image, ctIMD));
    ASSERT_TRUE(back);
    const TDSKSector& got = *back->Disk().Side[0]->Track[1]->Sector[4];
    EXPECT_EQ(got.FDCSize, c.BackN);
    EXPECT_EQ(got.DataSize(), c.BackSize);
    EXPECT_EQ(got.FDCStatus[2], c.ST);
    EXPECT_EQ(back->Disk().Side[0]->Track[1]->Sector[3]->FDCSize, 2) << "its neighbours keep theirs";
    // A sector stored without data has no byte 0 to compare.
    if (c.Stored) {
      EXPECT_EQ(got.Data[0], odd.Data[0]);
      // Compares the last byte that both sides hold: index 511 when 1536 is cut to 512, index 8191
      // when 8192 is padded to 32768. The padding itself is not compared.
      EXPECT_EQ(got.Data[std::min<size_t>(c.Stored, c.BackSize) - 1],
                odd.Data[std::min<size_t>(c.Stored, c.BackSize) - 1]);
    }
  }
}

TEST(ContainersImd, ATrackWhoseCodesOverfillARecordStillReadsBack) {
  // Nine sectors of code 6 holding 512 bytes each: padded to 8192 they would make a record
  // of 73728 bytes, more than the reader takes from one track.
  auto image = test::MakeImage(1, 2, 9, 512);
  for (auto& sector : image->Disk().Side[0]->Track[0]->Sector) sector->FDCSize = 6;
  const std::vector<std::string> losses = ContainerLosses(*image, ctIMD);
  auto back = ReadBack(ContainerBytes(*image, ctIMD));
  ASSERT_TRUE(back);
  size_t kept = 0;
  for (const auto& sector : back->Disk().Side[0]->Track[0]->Sector) kept += sector->FDCSize == 6;
  // The limit is 65536 bytes. Seven padded sectors and two of 512 take 57344 + 1024 = 58368; an
  // eighth padded one would make 65536 + 512 = 66048. The first two sectors are the ones that lose
  // their code, as the loss line below says.
  EXPECT_EQ(kept, 7u) << "padding gives way only where the record would overfill";
  EXPECT_NE(std::find(losses.begin(), losses.end(),
                      "size codes that IMD cannot keep (a size table gives only lengths, from which a reader takes the "
                      "code back): 2 sectors, the first at side 0 track 0 ID 1 (N 6, read back as 2)"),
            losses.end());
}

// SAD stores no IDs and counts from 1, so a sector with ID 0 must be moved up and not dropped. The
// data has to stay in its position while the number grows by one.
TEST(ContainersSad, ADiskNumberedFromZeroKeepsEverySector) {
  auto image = test::MakeImage(2, 3, 10, 512);
  for (auto& side : image->Disk().Side)
    for (auto& track : side->Track)
      for (auto& sector : track->Sector) sector->ID = static_cast<uint8_t>(sector->ID - 1);
  const std::vector<std::string> losses = ContainerLosses(*image, ctSAD);
  // The whole list is compared, so a line about missing sectors or a changed count would fail here
  // as well.
  EXPECT_EQ(losses,
            std::vector<std::string>{
                "sector numbering: the disk's IDs are 0-9; SAD numbers sectors from 1, so they read back as 1-10"});
  auto back = ReadBack(ContainerBytes(*image, ctSAD));
  ASSERT_TRUE(back);
  for (size_t s = 0; s < 2; ++s)
    for (size_t t = 0; t < 3; ++t)
      for (size_t k = 0; k < 10; ++k) {
        SCOPED_TRACE(testing::Message() << s << " " << t << " " << k);
        const TDSKSector& was = *image->Disk().Side[s]->Track[t]->Sector[k];
        const TDSKSector& got = *back->Disk().Side[s]->Track[t]->Sector[k];
        EXPECT_EQ(got.ID, was.ID + 1);
        ASSERT_EQ(got.DataSize(), 512);
        // Every 97th byte is sampled, from 0 to 485, which gives six positions in each sector.
        for (size_t i = 0; i < 512; i += 97) ASSERT_EQ(got.Data[i], was.Data[i]) << i;
      }
}

// The size 184320 fits three formats that differ in their IDs. The writer has to name the format
// to ask for, and the reader has to say which one it took and that others fit.
TEST(ContainersRaw, ASystemDiskSaysItsIDsAreLostAndTheReadSaysWhatItAssumed) {
  auto image = test::MakeImage(1, 40, 9, 512);
  for (auto& track : image->Disk().Side[0]->Track)
    for (auto& sector : track->Sector) sector->ID = static_cast<uint8_t>(sector->ID + 0x40);
  const std::vector<std::string> losses = ContainerLosses(*image, ctRaw);
  EXPECT_EQ(losses, std::vector<std::string>{"sector IDs, which a raw image does not record: the disk's are 65-73, "
                                             "but other tools read them as 1-9 unless told the format cpcsys"});
  const std::vector<uint8_t> bytes = ContainerBytes(*image, ctRaw);
  TContainerLoad load = LoadOne(bytes, "out.img");
  ASSERT_TRUE(load.Ok()) << load.Error;
  // The two formats of this size that were not chosen.
  EXPECT_EQ(load.Images[0].OtherRawFormats.size(), 2u);
  ASSERT_EQ(load.Images[0].Notes.size(), 1u);
  const std::string& note = load.Images[0].Notes[0];
  const TDSKSector& first = *load.Images[0].Image->Disk().Side[0]->Track[0]->Sector[0];
  // The test does not fix which format is assumed without a hint. It takes the first ID that came
  // back and requires the note to name the matching format.
  const std::string assumed = first.ID == 1 ? "pcw180" : first.ID == 0x41 ? "cpcsys" : "cpcdata";
  EXPECT_NE(note.find("read by its size as " + assumed + ": 1 side of 40 tracks of 9 sectors of 512 bytes"),
            std::string::npos)
      << note;
  EXPECT_NE(note.find("the same size also fits "), std::string::npos) << note;
  EXPECT_NE(note.find("cpcsys"), std::string::npos) << note;
  // Told the format, the IDs come back.
  load = LoadOne(bytes, "out.img", Index("cpcsys"));
  ASSERT_TRUE(load.Ok()) << load.Error;
  EXPECT_TRUE(load.Images[0].OtherRawFormats.empty());
  EXPECT_TRUE(load.Images[0].Notes.empty());
  EXPECT_EQ(SectorDifference(*image, *load.Images[0].Image), "");
}

TEST(ContainersWrite, NothingIsWrittenThatTheReaderRefuses) {
  // A sector longer than any the IMD reader takes, made in memory.
  auto image = test::MakeImage(1, 2, 1, 512);
  TDSKSector& big = *image->Disk().Side[0]->Track[0]->Sector[0];
  big.FDCSize = 15;
  big.SetDataSize(MaxSectorSize);
  big.SetMore(100);
  EXPECT_NO_THROW((void)ContainerBytes(*image, ctIMD)) << "the record is cut to what a track holds";
  // More sector data on one track than an IMD record takes (a SAD file can hold it).
  auto crowded = test::MakeImage(1, 1, 200, 512);
  EXPECT_EQ(ContainerRefusal(*crowded, ctIMD),
            "Side 0 track 0 holds 102400 bytes of sector data, more than an IMD track record holds (65536).");
  EXPECT_THROW((void)ContainerBytes(*crowded, ctIMD), std::runtime_error);
  // Raw: a geometry no raw file holds is refused before anything is made.
  auto odd = test::MakeImage(1, 40, 5, 1024);
  EXPECT_THROW((void)ContainerBytes(*odd, ctRaw), std::runtime_error);
  // SAD writes the sector count and size into its header, so it can hold the 5 sectors of 1024
  // bytes for which there is no raw geometry.
  EXPECT_EQ(ContainerRefusal(*odd, ctSAD), "");
  EXPECT_TRUE(ReadBack(ContainerBytes(*odd, ctSAD)));
  // Sector bytes that start like another kind of file would not read back as a raw image.
  auto mgt = test::MakeImage(2, 80, 10, 512);
  // The geometry is a plain MGT one, so a refusal can only come from the content: these four bytes
  // land at the very start of the raw file, where the reader looks for a signature.
  for (size_t i = 0; i < 4; ++i) mgt->Disk().FirstSector()->Data[i] = static_cast<uint8_t>("IMD "[i]);
  try {
    (void)ContainerBytes(*mgt, ctRaw);
    ADD_FAILURE() << "written";
  } catch (const std::runtime_error& e) {
    EXPECT_TRUE(std::string(e.what()).starts_with("The raw image made of this image would not read back (The IMD"))
        << e.what();
  }
  test::TempDir dir;
  const std::string target = dir.File("kept.img");
  test::WriteFile(target, {1, 2, 3});
  // The refusal has to come before the target is touched. If the file were opened for writing
  // first, its three bytes would be lost.
  EXPECT_THROW(SaveContainerFile(*odd, target, ctRaw), std::runtime_error);
  EXPECT_EQ(test::ReadFile(target), (std::vector<uint8_t>{1, 2, 3})) << "the old file is left as it was";
}
