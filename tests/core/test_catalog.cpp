// The catalogue's hashes against sha256sum over their documented bytes, and the record
// of files and archive members read through the one load path.

#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "Catalog.h"
#include "Containers.h"
#include "DSKFormat.h"
#include "DskBuilder.h"
#include "Sha256.h"

using namespace quilvane;

namespace {

// sha256sum of Bytes, as 64 hex digits.
std::string Sha256Sum(const std::vector<uint8_t>& Bytes) {
  test::TempDir dir;
  const std::string file = dir.File("input");
  test::WriteFile(file, Bytes);
  const test::CommandResult r = test::Run("sha256sum " + test::Quote(file));
  EXPECT_EQ(r.Exit, 0) << r.Output;
  return r.Output.substr(0, 64);
}

std::vector<uint8_t> Pattern(size_t Size, uint32_t Seed) {
  std::vector<uint8_t> bytes(Size);
  for (size_t i = 0; i < Size; ++i) {
    Seed = Seed * 1103515245u + 12345u;
    bytes[i] = static_cast<uint8_t>(Seed >> 16);
  }
  return bytes;
}

void AddLE32(std::vector<uint8_t>& To, uint32_t Value) {
  for (int i = 0; i < 4; ++i) To.push_back(static_cast<uint8_t>(Value >> (8 * i)));
}

std::vector<TCatalogRecord> Catalog(const std::string& Path, bool OnlyImages = false) {
  std::vector<TCatalogRecord> records;
  TCatalogOptions options;
  options.OnlyImages = OnlyImages;
  CatalogFile(
      Path, [&](TCatalogRecord& Record) { records.push_back(std::move(Record)); }, options);
  return records;
}

}  // namespace

// Every padding case (lengths around the 56- and 64-byte edges, several blocks), added in
// one piece and in uneven pieces, through the processor's instructions and without them.
TEST(CatalogHash, Sha256MatchesSha256sum) {
  REQUIRE_PEER("sha256sum");
  for (const size_t size : {0u, 1u, 3u, 55u, 56u, 57u, 63u, 64u, 65u, 119u, 120u, 128u, 1000u, 100003u}) {
    SCOPED_TRACE(size);
    const std::vector<uint8_t> bytes = Pattern(size, static_cast<uint32_t>(size));
    const std::string expected = Sha256Sum(bytes);
    for (const bool processor : {true, false}) {
      TSha256 whole(processor);
      whole.Add(bytes);
      EXPECT_EQ(DigestHex(whole.Finish()), expected) << "processor " << processor;
      TSha256 pieces(processor);
      for (size_t at = 0, step = 1; at < bytes.size(); at += step, step = step * 3 % 97 + 1)
        pieces.Add(bytes.data() + at, std::min(step, bytes.size() - at));
      EXPECT_EQ(DigestHex(pieces.Finish()), expected) << "processor " << processor;
    }
  }
}

// A disk of two sides: side 0 has a formatted track, an unformatted one between, a track
// with status bytes and a weak sector of two copies, then a blank track at its end; side 1
// is blank. The hash is the one the documented bytes give: the trailing blank track and
// the blank side do not enter.
TEST(CatalogHash, DiskHashIsSha256OfTheDocumentedBytes) {
  REQUIRE_PEER("sha256sum");
  auto image = test::MakeImage(2, 4, 2, 256);
  TDSKDisk& disk = image->Disk();
  disk.Side[0]->Track[1]->Unformat();
  disk.Side[0]->Track[3]->Unformat();
  for (auto& track : disk.Side[1]->Track) track->Unformat();
  TDSKSector& odd = *disk.Side[0]->Track[2]->Sector[1];
  odd.FDCStatus[1] = 0x20;
  odd.FDCStatus[2] = 0x20;
  odd.SetDataSize(512);  // two reads of a 256-byte sector
  const std::vector<uint8_t> copies = Pattern(512, 7);
  odd.Data.Assign(0, copies.data(), copies.size());
  ASSERT_EQ(odd.GetCopyCount(), 2);

  std::vector<uint8_t> expected;
  for (const uint8_t t : {0, 1, 2}) {
    const TDSKTrack& track = *disk.Side[0]->Track[t];
    for (const uint8_t b : {uint8_t{'T'}, uint8_t{0}, t, track.GetSectors()}) expected.push_back(b);
    for (const auto& s : track.Sector) {
      for (const uint8_t b : {s->Track, s->Side, s->ID, s->FDCSize, s->FDCStatus[1], s->FDCStatus[2]})
        expected.push_back(b);
      AddLE32(expected, s->DataSize());
      for (size_t i = 0; i < s->DataSize(); ++i) expected.push_back(s->Data[i]);
    }
  }
  EXPECT_EQ(DigestHex(DiskHash(disk)), Sha256Sum(expected));
}

// What enters the disk hash changes it; what the definition leaves out does not.
TEST(CatalogHash, DiskHashFollowsTheSectorsOnly) {
  auto base = test::MakeImage(1, 3, 9, 512);
  const TSha256Digest original = DiskHash(base->Disk());
  struct TCase {
    const char* What;
    void (*Change)(TDSKImage&);
    bool Changes;
  };
  const TCase cases[] = {
      {"one data byte", [](TDSKImage& I) { I.Disk().Side[0]->Track[2]->Sector[8]->Data.Set(511, 0x55); }, true},
      {"a sector ID", [](TDSKImage& I) { I.Disk().Side[0]->Track[1]->Sector[0]->ID = 0x99; }, true},
      {"ST2", [](TDSKImage& I) { I.Disk().Side[0]->Track[0]->Sector[3]->FDCStatus[2] = 0x40; }, true},
      {"the stored length", [](TDSKImage& I) { I.Disk().Side[0]->Track[0]->Sector[0]->SetDataSize(256); }, true},
      {"sector order",
       [](TDSKImage& I) { std::swap(I.Disk().Side[0]->Track[0]->Sector[0], I.Disk().Side[0]->Track[0]->Sector[1]); },
       true},
      {"a middle track unformatted", [](TDSKImage& I) { I.Disk().Side[0]->Track[1]->Unformat(); }, true},
      {"the creator", [](TDSKImage& I) { I.SetCreator("Another tool"); }, false},
      {"the file name", [](TDSKImage& I) { I.SetFileName("elsewhere.dsk"); }, false},
      {"gap and filler",
       [](TDSKImage& I) {
         I.Disk().Side[0]->Track[0]->GapLength = 0x2A;
         I.Disk().Side[0]->Track[0]->Filler = 0x00;
       },
       false},
      {"blank tracks and a blank side added",
       [](TDSKImage& I) {
         I.Disk().Side[0]->SetTracks(42);
         I.Disk().SetSides(2);
         I.Disk().Side[1]->SetTracks(42);
       },
       false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    auto image = test::MakeImage(1, 3, 9, 512);
    c.Change(*image);
    EXPECT_EQ(DiskHash(image->Disk()) != original, c.Changes);
  }
}

// The same disk in every container the table reads gives one disk hash and one files hash.
TEST(CatalogRecord, OneDiskInEveryContainerHasOneHash) {
  REQUIRE_PEER("gzip");
  test::TempDir dir;
  auto image = test::MakeImage(1, 40, 9, 512);
  image->SetCreator("Someone");
  const std::string dsk = dir.File("disk.dsk");
  test::WriteFile(dsk, test::SaveBytes(*image, diExtendedDSK));
  test::WriteFile(dir.File("standard.dsk"), test::SaveBytes(*image, diStandardDSK));
  for (const auto target : {ctRaw, ctSAD, ctIMD, ctHFE})
    SaveContainerFile(*image, dir.File(std::string("disk.") + ContainerTargetNames[target]), target);
  ASSERT_EQ(test::Run("gzip -k " + test::Quote(dsk)).Exit, 0);
  const std::vector<TCatalogRecord> first = Catalog(dsk);
  ASSERT_EQ(first.size(), 1u);
  ASSERT_TRUE(first[0].Ok()) << first[0].Error;
  for (const char* name : {"standard.dsk", "disk.raw", "disk.sad", "disk.imd", "disk.hfe", "disk.dsk.gz"}) {
    SCOPED_TRACE(name);
    const std::vector<TCatalogRecord> records = Catalog(dir.File(name));
    ASSERT_EQ(records.size(), 1u);
    ASSERT_TRUE(records[0].Ok()) << records[0].Error;
    EXPECT_EQ(DigestHex(records[0].DiskHash), DigestHex(first[0].DiskHash)) << records[0].Container;
    EXPECT_EQ(records[0].FilesHash.has_value(), first[0].FilesHash.has_value());
    // The creator is what the file recorded: this program's name in the DSK files it wrote,
    // the image's own in IMD's comment, none in the others (not this program's name).
    const std::string file = name;
    EXPECT_EQ(records[0].Creator, file.find(".dsk") != std::string::npos ? std::string(CreatorSig)
                                  : file == "disk.imd"                   ? "Someone"
                                                                         : "");
  }
}

// A zip of a good image, a damaged one, a note and an image of no known format: a row for
// each image, the damaged one a row with its error, the note passed over, in the
// archive's order; nothing thrown.
TEST(CatalogRecord, ArchiveMembersAreRowsInOrder) {
  REQUIRE_PEER("zip");
  test::TempDir dir;
  auto image = test::MakeImage(1, 40, 9, 512);
  const std::vector<uint8_t> good = test::SaveBytes(*image, diExtendedDSK);
  test::WriteFile(dir.File("a.dsk"), good);
  test::WriteFile(dir.File("b.dsk"), std::vector<uint8_t>(good.begin(), good.begin() + 100));
  test::WriteFile(dir.File("c.txt"), {'h', 'i', '\n'});
  test::WriteFile(dir.File("d.dsk"), good);
  ASSERT_EQ(test::Run("cd " + test::Quote(dir.Path().string()) + " && zip -q all.zip a.dsk b.dsk c.txt d.dsk").Exit, 0);
  const std::vector<TCatalogRecord> records = Catalog(dir.File("all.zip"));
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].Member, "a.dsk");
  EXPECT_TRUE(records[0].Ok()) << records[0].Error;
  EXPECT_EQ(records[0].Container, "Extended DSK in zip");
  EXPECT_EQ(records[0].Variant, "extended");
  EXPECT_EQ(records[1].Member, "b.dsk");
  EXPECT_FALSE(records[1].Ok());
  EXPECT_EQ(records[2].Member, "d.dsk");
  EXPECT_EQ(records[2].DiskHash, records[0].DiskHash);
  for (const TCatalogRecord& r : records) EXPECT_EQ(r.Path, dir.File("all.zip"));
}

// A file that is no image is one row with the reason when named, and none when met in a
// folder; a damaged image is read as far as it goes and says why.
TEST(CatalogRecord, BadFilesAreRowsWithTheirError) {
  test::TempDir dir;
  test::WriteFile(dir.File("notes.txt"), std::vector<uint8_t>(300, 'x'));
  EXPECT_TRUE(Catalog(dir.File("notes.txt"), true).empty());
  const std::vector<TCatalogRecord> named = Catalog(dir.File("notes.txt"));
  ASSERT_EQ(named.size(), 1u);
  EXPECT_FALSE(named[0].Ok());
  EXPECT_FALSE(named[0].Error.empty());
  const std::vector<TCatalogRecord> missing = Catalog(dir.File("missing.dsk"));
  ASSERT_EQ(missing.size(), 1u);
  EXPECT_FALSE(missing[0].Ok());
  // The record names the file; its reason does not name it again.
  EXPECT_EQ(missing[0].Error, std::strerror(ENOENT));

  auto image = test::MakeImage(1, 40, 9, 512);
  std::vector<uint8_t> bytes = test::SaveBytes(*image, diExtendedDSK);
  bytes.resize(bytes.size() - 3000);
  test::WriteFile(dir.File("cut.dsk"), bytes);
  const std::vector<TCatalogRecord> cut = Catalog(dir.File("cut.dsk"));
  ASSERT_EQ(cut.size(), 1u);
  ASSERT_TRUE(cut[0].Ok()) << cut[0].Error;
  EXPECT_TRUE(cut[0].Damaged);
  EXPECT_FALSE(cut[0].Damage.empty());
}

// Folders are walked in name order, their subfolders only when recursive, and a folder
// that cannot be read is one entry with the reason.
TEST(CatalogWalk, FoldersInNameOrder) {
  test::TempDir dir;
  std::filesystem::create_directories(dir.Path() / "sub" / "deeper");
  for (const char* name : {"b.dsk", "a.dsk", "sub/c.dsk", "sub/deeper/d.dsk", "z.dsk"})
    test::WriteFile(dir.File(name), {});
  auto walk = [&](bool Recursive) {
    TCatalogWalk walker({dir.Path().string(), dir.File("given.txt")}, Recursive);
    std::vector<std::string> seen;
    std::string path, error;
    bool walked = false;
    while (walker.Next(path, walked, error))
      seen.push_back(std::filesystem::relative(path, dir.Path()).string() + (walked ? "" : " (named)"));
    return seen;
  };
  EXPECT_EQ(walk(false), (std::vector<std::string>{"a.dsk", "b.dsk", "z.dsk", "given.txt (named)"}));
  EXPECT_EQ(walk(true), (std::vector<std::string>{"a.dsk", "b.dsk", "sub/c.dsk", "sub/deeper/d.dsk", "z.dsk",
                                                  "given.txt (named)"}));
}

// A zip cut short after its first member: that member's row, then one for the archive
// with the reason; nothing read is lost. A sink that throws (a cancelled catalogue) stops
// the reading at once and its exception comes out.
TEST(CatalogRecord, ArchiveCutShortAndCancelled) {
  REQUIRE_PEER("zip");
  test::TempDir dir;
  auto image = test::MakeImage(1, 40, 9, 512);
  test::WriteFile(dir.File("a.dsk"), test::SaveBytes(*image, diExtendedDSK));
  image->Disk().Side[0]->Track[5]->Sector[0]->Data.Set(0, 1);
  test::WriteFile(dir.File("b.dsk"), test::SaveBytes(*image, diExtendedDSK));
  ASSERT_EQ(test::Run("cd " + test::Quote(dir.Path().string()) + " && zip -q -0 all.zip a.dsk b.dsk").Exit, 0);
  std::vector<uint8_t> zip = test::ReadFile(dir.File("all.zip"));
  zip.resize(zip.size() - 50000);
  test::WriteFile(dir.File("cut.zip"), zip);
  const std::vector<TCatalogRecord> records = Catalog(dir.File("cut.zip"));
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].Member, "a.dsk");
  EXPECT_TRUE(records[0].Ok()) << records[0].Error;
  EXPECT_EQ(records[1].Member, "");
  EXPECT_FALSE(records[1].Ok());

  size_t calls = 0;
  struct TCancelled {};
  EXPECT_THROW(CatalogFile(dir.File("all.zip"),
                           [&](TCatalogRecord&) {
                             ++calls;
                             throw TCancelled{};
                           }),
               TCancelled);
  EXPECT_EQ(calls, 1u);
}
