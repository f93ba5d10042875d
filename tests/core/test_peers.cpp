// Interoperability with other disk tools: libdsk's dskform/dsktrans/dskid and real images.

#include <gtest/gtest.h>

#include <filesystem>

#include "DskBuilder.h"

using namespace quilvane;

namespace {

// Name is handed to dskform as its -format argument; the other fields are what the loaded image
// must then show, so a row has to agree with the geometry libdsk itself gives that name.
struct PeerFormat {
  const char* Name;
  uint8_t Sides, Tracks, Sectors, FirstID;
  uint16_t Size;
};
const PeerFormat kPeerFormats[] = {
    {"pcw180", 1, 40, 9, 1, 512},
    {"cpcsys", 1, 40, 9, 0x41, 512},
    {"cpcdata", 1, 40, 9, 0xC1, 512},
    {"pcw720", 2, 80, 9, 1, 512},
};

// Builds the expected output from the model in memory, so comparing it with a peer's raw file
// checks both our writer and the peer's reading of it. The disk needs at least one side.
std::vector<uint8_t> RawSectors(const TDSKImage& Image) {
  // Logical order as dsktrans writes a raw image: cylinder by cylinder, head by head, by ID.
  std::vector<uint8_t> out;
  const TDSKDisk& disk = Image.Disk();
  // Side 0's track count indexes every side, so the other sides must have at least as many tracks.
  for (size_t t = 0; t < disk.Side[0]->Track.size(); ++t)
    for (const auto& side : disk.Side) {
      // Sorting a list of pointers leaves the sectors in their stored order in the image.
      std::vector<const TDSKSector*> sectors;
      for (const auto& s : side->Track[t]->Sector) sectors.push_back(s.get());
      // std::sort promises no order among equal IDs, so the result is defined only where the IDs
      // on a track are unique.
      std::sort(sectors.begin(), sectors.end(), [](auto* a, auto* b) { return a->ID < b->ID; });
      for (const TDSKSector* s : sectors)
        for (size_t i = 0; i < s->DataSize(); ++i) out.push_back(s->Data[i]);
    }
  return out;
}

}  // namespace

TEST(Peers, DskformImagesLoadAndResaveByteForByte) {
  REQUIRE_PEER("dskform");
  test::TempDir dir;
  for (const auto& f : kPeerFormats)
    for (const char* type : {"dsk", "edsk"}) {
      SCOPED_TRACE(std::string(f.Name) + " " + type);
      // Four formats in two types give eight files, each with its own name; again.dsk below is
      // overwritten every round.
      const std::string path = dir.File(std::string(f.Name) + "." + type + ".dsk");
      ASSERT_EQ(test::Run("dskform -type " + std::string(type) + " -format " + f.Name + " " + test::Quote(path)).Exit,
                0);
      TLoadResult imageResult = LoadImageFile(path);
      ASSERT_TRUE(imageResult.Image);
      TDSKImage& image = *imageResult.Image;
      EXPECT_FALSE(image.Corrupt());
      // The std::string makes this compare characters; two const char pointers would compare
      // addresses.
      EXPECT_EQ(image.FileFormat, std::string(type) == "dsk" ? diStandardDSK : diExtendedDSK);
      const TDSKDisk& disk = image.Disk();
      ASSERT_EQ(disk.GetSides(), f.Sides);
      EXPECT_EQ(disk.Side[0]->GetTracks(), f.Tracks);
      EXPECT_TRUE(disk.IsUniform(false));
      // The far corner of the disk, for pcw720 side 1 track 79, shows that the geometry holds to
      // the end and not just at the first track.
      const TDSKTrack& t = *disk.Side[f.Sides - 1]->Track[f.Tracks - 1];
      // An ASSERT, since Sector[0] is read below and an empty track has none.
      ASSERT_EQ(t.GetSectors(), f.Sectors);
      EXPECT_EQ(t.GetLowSectorID(), f.FirstID);
      EXPECT_EQ(t.Sector[0]->DataSize(), f.Size);

      // Saving in its own variant changes nothing but the creator.
      const std::string again = dir.File("again.dsk");
      ASSERT_TRUE(image.SaveFile(again, image.FileFormat, true, false));
      auto original = test::ReadFile(path);
      auto written = test::ReadFile(again);
      ASSERT_EQ(original.size(), written.size());
      // The end is exclusive: bytes 0x22 to 0x2F, 14 in all, are blanked in both copies, and every
      // other byte must match.
      std::fill(original.begin() + 0x22, original.begin() + 0x30, 0);
      std::fill(written.begin() + 0x22, written.begin() + 0x30, 0);
      EXPECT_TRUE(original == written);
    }
}

TEST(Peers, LibdskReadsWhatWeWrite) {
  REQUIRE_PEER("dsktrans");
  test::TempDir dir;
  // A CPC data disk, known to libdsk by its IDs, and a PCW 720K disk with its specification block.
  auto cpc = test::MakeImage(1, 40, 9, 512);
  // The lowest Sector number, 0, gets ID 0xC1, which is the 193 expected from dskid below.
  for (auto& track : cpc->Disk().Side[0]->Track)
    for (auto& s : track->Sector) s->ID = static_cast<uint8_t>(0xC1 + s->Sector);
  cpc->Disk().FirstSector()->Data[0] = 0xE5;
  auto pcw = test::MakeImage(2, 80, 9, 512);
  const uint8_t spec[] = {0x03, 0x81, 0x50, 0x09, 0x02, 0x01, 0x04, 0x04, 0x2A, 0x52};
  for (size_t i = 0; i < sizeof spec; ++i) pcw->Disk().FirstSector()->Data[i] = spec[i];
  // The pointers are borrowed, so cpc and pcw must outlive the table. The strings carry dskid's
  // column padding and are searched for literally; a changed space would fail the test.
  const std::pair<TDSKImage*, std::vector<std::string>> cases[] = {
      {cpc.get(), {"Cylinders:     40", "Heads:          1", "First sector: 193"}},
      {pcw.get(), {"Cylinders:     80", "Heads:          2", "First sector:   1"}}};
  for (const auto& [image, facts] : cases)
    for (auto format : {diStandardDSK, diExtendedDSK}) {
      // The name depends on the variant alone, so the second image overwrites the first one's
      // files.
      const std::string path = dir.File(format == diStandardDSK ? "std.dsk" : "ext.dsk");
      ASSERT_TRUE(image->SaveFile(path, format, true, false));
      const std::string raw = dir.File("out.raw");
      auto r = test::Run("dsktrans -otype raw " + test::Quote(path) + " " + test::Quote(raw) + " >/dev/null");
      // Stopping here matters because out.raw is shared by all four rounds: after a failed run it
      // could still hold the previous round's sectors.
      ASSERT_EQ(r.Exit, 0) << r.Output;
      EXPECT_TRUE(test::ReadFile(raw) == RawSectors(*image));
      auto id = test::Run("dskid " + test::Quote(path));
      EXPECT_EQ(id.Exit, 0) << id.Output;
      for (const auto& fact : facts) EXPECT_NE(id.Output.find(fact), std::string::npos) << id.Output;
    }
}

// MAME reads a standard file's sectors at the size its track header names. A header
// that disagrees with its sectors (the model's track says 1024, the sectors hold 512, or
// a file read so) is written with the sectors' code, so MAME reads the sectors we hold.
TEST(Peers, MameReadsOurStandardTracksAtTheirSectorsSize) {
  REQUIRE_PEER("floptool");
  test::TempDir dir;
  auto made = test::MakeImage(1, 40, 9, 512);
  // Only the track's nominal size changes; the sectors keep their 512 bytes, which sets up the
  // disagreement.
  for (auto& track : made->Disk().Side[0]->Track) track->SectorSize = 1024;
  // The block size 0x1300 is 4864 bytes: a 256-byte track header and nine sectors of 512.
  std::vector<uint8_t> file = test::DiskHeader(false, 40, 1, 0x1300);
  for (uint8_t t = 0; t < 40; ++t) {
    test::TrackSpec track = test::NineSectorTrack(t, 0);
    // Code 3 means 128 << 3 = 1024 bytes, while the block is still sized for 512-byte sectors.
    track.SizeCode = 3;
    test::Append(file, test::TrackBlock(track, false));
  }
  auto read = test::LoadBytes(file);
  ASSERT_TRUE(read.Ok);
  for (TDSKImage* image : {made.get(), read.Image.get()}) {
    const std::string path = dir.File("ours.dsk"), raw = dir.File("ours.img");
    // Without this, the second image could be compared with the first one's output. A missing file
    // is no error to remove.
    std::filesystem::remove(raw);
    ASSERT_TRUE(image->SaveFile(path, diStandardDSK, true, false));
    const auto saved = test::ReadFile(path);
    // The first track header follows the 256-byte disk header, and its size code is at 0x14. Code
    // 2 is 128 << 2 = 512, the sectors' size and not the track's 1024.
    EXPECT_EQ(saved[256 + 0x14], 2);
    const test::CommandResult r =
        test::Run("floptool flopconvert dsk pc " + test::Quote(path) + " " + test::Quote(raw) + " 2>&1");
    ASSERT_EQ(r.Exit, 0) << r.Output;
    EXPECT_TRUE(test::ReadFile(raw) == RawSectors(*image));
    // libdsk, which takes each sector's own code, reads the same.
    const std::string libdsk = dir.File("libdsk.img");
    ASSERT_EQ(
        test::Run("dsktrans -format pcw180 -otype raw " + test::Quote(path) + " " + test::Quote(libdsk) + " >/dev/null")
            .Exit,
        0);
    EXPECT_TRUE(test::ReadFile(libdsk) == RawSectors(*image));
  }
}

// Compares the model before and after a save, field by field. Each count is an ASSERT because the
// next loop uses it to index both images.
TEST(RealImages, LoadCleanAndResaveWithoutLoss) {
  test::TempDir dir;
  const auto names = test::RealFixtures();
  // Keeps the test from passing with an empty fixture list, when the loop would check nothing.
  ASSERT_GE(names.size(), 10u);
  for (const auto& name : names) {
    SCOPED_TRACE(name);
    // Set up before the load, so that the check below covers it.
    test::RecordBoxes boxes;
    TLoadResult imageResult = LoadImageFile(test::RealFixture(name));
    ASSERT_TRUE(imageResult.Image);
    TDSKImage& image = *imageResult.Image;
    EXPECT_FALSE(image.Corrupt()) << (image.Messages.empty() ? "" : image.Messages[0]);
    EXPECT_TRUE(boxes.Boxes.empty());
    const std::string again = dir.File("again.dsk");
    ASSERT_TRUE(image.SaveFile(again, image.FileFormat, true, false));
    TLoadResult backResult = LoadImageFile(again);
    ASSERT_TRUE(backResult.Image);
    TDSKImage& back = *backResult.Image;
    ASSERT_EQ(back.Disk().GetSides(), image.Disk().GetSides());
    for (size_t s = 0; s < image.Disk().Side.size(); ++s) {
      const TDSKSide& a = *image.Disk().Side[s];
      const TDSKSide& b = *back.Disk().Side[s];
      ASSERT_EQ(a.GetTracks(), b.GetTracks());
      for (size_t t = 0; t < a.Track.size(); ++t) {
        ASSERT_EQ(a.Track[t]->GetSectors(), b.Track[t]->GetSectors()) << "track " << t;
        for (size_t k = 0; k < a.Track[t]->Sector.size(); ++k) {
          const TDSKSector& x = *a.Track[t]->Sector[k];
          const TDSKSector& y = *b.Track[t]->Sector[k];
          EXPECT_EQ(x.ID, y.ID);
          EXPECT_EQ(x.FDCStatus[1], y.FDCStatus[1]);
          EXPECT_EQ(x.FDCStatus[2], y.FDCStatus[2]);
          ASSERT_EQ(x.DataSize(), y.DataSize()) << "track " << t << " sector " << k;
          // ASSERT stops at the first differing byte; EXPECT would report every one.
          for (size_t i = 0; i < x.DataSize(); ++i) ASSERT_EQ(x.Data[i], y.Data[i]);
        }
      }
    }
  }
}

TEST(Peers, LibdskReadsOurByteForByteResavesAsItReadsTheOriginals) {
  REQUIRE_PEER("dskid");
  test::TempDir dir;
  // The originals, and built files with what only an extended file holds: weak copies and
  // an Offset-Info block (libdsk keeps the first copy only; that is its limit).
  std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
  for (const auto& name : test::RealFixtures()) files.emplace_back(name, test::ReadFile(test::RealFixture(name)));
  test::TrackSpec weak = test::NineSectorTrack(0, 0, 0xC1);
  weak.Sectors[3].ST1 = weak.Sectors[3].ST2 = 0x20;
  // Three copies of 512 bytes, with the data error bits set above.
  weak.Sectors[3].Length = 1536;
  // The size table counts 256-byte pages: 256 for the header, 8 * 512 for the plain sectors and
  // 1536 for the weak one make 5888, or 0x17 pages. Changing the length above means changing this
  // entry too.
  auto built = test::DiskHeader(true, 1, 1, 0, {0x17});
  test::Append(built, test::TrackBlock(weak, true));
  files.emplace_back("weak copies", built);
  for (const auto& [name, bytes] : files) {
    SCOPED_TRACE(name);
    const std::string original = dir.File("original.dsk"), resaved = dir.File("resaved.dsk");
    test::WriteFile(original, bytes);
    TLoadResult loaded = LoadImageFile(original);
    ASSERT_TRUE(loaded.Image);
    ASSERT_TRUE(loaded.Image->SaveFile(resaved, loaded.Image->FileFormat, true, false));
    const auto before = test::Run("dskid " + test::Quote(original) + " 2>&1");
    const auto after = test::Run("dskid " + test::Quote(resaved) + " 2>&1");
    // Compared with the original's exit code and not with 0: where dskid refuses the original, it
    // must refuse the re-save alike.
    EXPECT_EQ(after.Exit, before.Exit) << after.Output;
    // The same facts but the file name.
    auto facts = [](std::string Text, const std::string& Path) {
      // Removes each occurrence of the path. The loop ends because every erase shortens the text,
      // which needs a path that is not empty.
      for (size_t at; (at = Text.find(Path)) != std::string::npos;) Text.erase(at, Path.size());
      return Text;
    };
    EXPECT_EQ(facts(after.Output, resaved), facts(before.Output, original));
  }
}
