// quilvane-cli on CP/M directories that claim more than they hold, hold blocks outside
// users 0-15, or keep deleted files of one name from several users; cpmtools checks
// the images we write.

#include <gtest/gtest.h>

#include <map>

#include "CliRun.h"

using namespace quilvane;

namespace {

using clitest::RunCli;
using nlohmann::json;

// One disk layout under the names two tools give it. Both must mean the same geometry, or cpmtools
// would look for the directory and blocks in the wrong places.
struct PeerFormat {
  const char* Dskform;   // libdsk's name
  const char* Cpmtools;  // cpmtools' diskdef
};
const PeerFormat kFormats[] = {
    {"pcw180", "pcw"},
    {"cpcsys", "cpcsys"},
    {"cpcdata", "cpcdata"},
    {"pcw720", "cf2dd"},
};

// The same size and seed give the same bytes, so a test can rebuild what it expects instead of
// keeping it. Since i * 11 repeats every 256 bytes, i >> 10 is added to set neighbouring kilobytes
// apart: with seed 3, byte 0 is 3 and byte 1024 is 4.
std::vector<uint8_t> Pattern(size_t Size, uint8_t Seed) {
  std::vector<uint8_t> bytes(Size);
  for (size_t i = 0; i < Size; ++i) bytes[i] = static_cast<uint8_t>(i * 11 + Seed + (i >> 10));
  return bytes;
}

std::string Dskform(const test::TempDir& Dir, const PeerFormat& F) {
  const std::string image = Dir.File(std::string(F.Dskform) + ".dsk");
  // The name depends only on the format, so a second call in the same folder meets the first
  // image; removing it makes every call start from a new disk.
  std::filesystem::remove(image);
  EXPECT_EQ(test::Run("dskform -type dsk -format " + std::string(F.Dskform) + " " + test::Quote(image)).Exit, 0);
  return image;
}

// Copies either way: the side with a user prefix, such as 16:held.bin, is in the image, and the
// other is a host path. The ASSERT leaves only this helper, so the calling test carries on after a
// failed copy.
void CpmCp(const PeerFormat& F, const std::string& Image, const std::string& From, const std::string& To) {
  const test::CommandResult r = test::Run("cpmcp -f " + std::string(F.Cpmtools) + " " + test::Quote(Image) + " " +
                                          test::Quote(From) + " " + test::Quote(To));
  ASSERT_EQ(r.Exit, 0) << r.Output;
}

std::vector<uint8_t> CpmGet(const test::TempDir& Dir, const PeerFormat& F, const std::string& Image,
                            const std::string& Name) {
  const std::string out = Dir.File("cpmget.bin");
  // Tests call this twice in a row with the same output path. Without the removal, a failed second
  // copy would hand back the first file's bytes.
  std::filesystem::remove(out);
  CpmCp(F, Image, Name, out);
  // A copy that produced nothing becomes an empty vector, which then fails the caller's
  // comparison.
  return std::filesystem::exists(out) ? test::ReadFile(out) : std::vector<uint8_t>{};
}

void ExpectFsckClean(const PeerFormat& F, const std::string& Image) {
  // With -n fsck.cpm only reports and repairs nothing, so the image is judged as our writer left
  // it.
  const test::CommandResult fsck = test::Run("fsck.cpm -n -f " + std::string(F.Cpmtools) + " " + test::Quote(Image));
  EXPECT_EQ(fsck.Exit, 0) << fsck.Output;
}

// Every directory entry of a CPC data disk (IDs C1-C4 of track 0) passed to Edit, then saved.
template <typename TEdit>
void EditDirectory(const std::string& Image, TEdit Edit) {
  TLoadResult loaded = LoadImageFile(Image);
  ASSERT_TRUE(loaded.Image);
  for (auto& s : loaded.Image->Disk().Side[0]->Track[0]->Sector) {
    // Sectors are picked by ID because their order on the track need not follow the numbering.
    if (s->ID < 0xC1 || s->ID > 0xC4) continue;
    for (size_t e = 0; e < 16; ++e) {
      std::array<uint8_t, 32> entry;
      for (size_t i = 0; i < 32; ++i) entry[i] = s->Data[e * 32 + i];
      // Edit works on a copy, which is written back below. Its index follows the sector ID: entry
      // 3 of sector C2 is 16 + 3 = 19, and the four sectors give 0 to 63.
      Edit(size_t(s->ID - 0xC1) * 16 + e, entry);
      s->Data.Assign(e * 32, entry.data(), entry.size());
    }
  }
  // Saved over the same path in the format it was loaded from, so commands run afterwards see the
  // edited directory.
  ASSERT_TRUE(loaded.Image->SaveFile(Image, loaded.Image->FileFormat, false, false));
}

// Keyed by bare file name, so two folders compare equal whatever their paths or the order in which
// the directory is read.
std::map<std::string, std::vector<uint8_t>> FolderFiles(const std::string& Dir) {
  std::map<std::string, std::vector<uint8_t>> files;
  for (const auto& entry : std::filesystem::directory_iterator(Dir))
    files[entry.path().filename().string()] = test::ReadFile(entry.path().string());
  return files;
}

}  // namespace

TEST(CliCpmDirectory, CountsWithoutBlocksListAndExtractAsEmpty) {
  test::TempDir dir;
  const std::string image = dir.File("huge.dsk");
  ASSERT_EQ(RunCli({"new", image, "--format", "3"}).Exit, 0);
  // Eight entries claiming extent 2047, full, with no blocks.
  EditDirectory(image, [](size_t Index, std::array<uint8_t, 32>& E) {
    if (Index >= 8) return;
    // Eleven characters, as the directory wants: HUGE0 padded to eight, then the extension BIN.
    const std::string name = "HUGE" + std::to_string(Index) + "   BIN";
    // Zeroing the entry makes it a live file of user 0 and leaves all 16 bytes of block numbers
    // empty.
    E.fill(0);
    std::copy(name.begin(), name.end(), E.begin() + 1);
    // The extent number is E[14] * 32 + E[12] = 63 * 32 + 31 = 2047. With 0x80 records of 128
    // bytes in the last extent, the claimed size is 2048 * 16384 = 33554432 bytes, the figure in
    // the messages below.
    E[12] = 0x1F;
    E[14] = 0x3F;
    E[15] = 0x80;
  });
  const clitest::Result listed = RunCli({"ls", "--json", image});
  ASSERT_EQ(listed.Exit, 0) << listed.Err;
  const json ls = json::parse(listed.Out);
  ASSERT_EQ(ls.at("files").size(), 8u);
  for (const json& f : ls.at("files")) EXPECT_EQ(f.at("size"), 0) << f.dump();
  // Everything but the 2 KB directory is free: the eight entries take up directory slots but no
  // blocks.
  EXPECT_EQ(ls.at("free").at("bytes"), 178 * 1024);
  EXPECT_NE(listed.Out.find("HUGE0.BIN: the directory gives 33554432 bytes but names no blocks"), std::string::npos);

  const std::string out = dir.File("out");
  std::filesystem::create_directory(out);
  const clitest::Result got = RunCli({"get", image, "*", "-o", out});
  // The false sizes give warnings only; the command still succeeds and writes eight empty files.
  ASSERT_EQ(got.Exit, 0) << got.Err;
  const auto files = FolderFiles(out);
  EXPECT_EQ(files.size(), 8u);
  for (const auto& [name, bytes] : files) EXPECT_TRUE(bytes.empty()) << name;
  EXPECT_NE(got.Err.find("0:HUGE7.BIN: the directory gives 33554432 bytes but names no blocks; it is read as 0 bytes."),
            std::string::npos)
      << got.Err;
}

TEST(CliCpmDirectory, ARealImageWithEveryExtentShiftedExtractsTheSameBytes) {
  // Extent numbers raised by 2016 in every live entry: the files keep their bytes, not 32 MB each.
  test::TempDir dir;
  const std::string image = dir.File("money.dsk");
  // EditDirectory saves in place, so it gets a copy and the shared fixture stays as it is.
  std::filesystem::copy_file(test::RealFixture("muckypaws__AmstradCPC__MoneyMattersArtWork.dsk"), image);
  // One file has a block on a protected track, which cannot be read either way.
  std::map<std::string, std::vector<uint8_t>> before, after;
  // The first pass extracts the untouched image and then edits it; the second extracts the edited
  // one. The edit after the second pass only sets the same value again.
  for (auto* result : {&before, &after}) {
    const std::string out = dir.File(result == &before ? "before" : "after");
    std::filesystem::create_directory(out);
    const clitest::Result got = RunCli({"get", image, "*", "-o", out, "--raw"});
    // The unreadable block has to be reported on both passes. The exit code is left unchecked for
    // that reason.
    EXPECT_NE(got.Err.find("STUDIO.BIN: block 97 cannot be read."), std::string::npos) << got.Err;
    *result = FolderFiles(out);
    EditDirectory(image, [](size_t, std::array<uint8_t, 32>& E) {
      // User numbers up to 15 mark live entries; deleted ones, which start with 0xE5, are skipped.
      // 0x3F * 32 is the 2016 added.
      if (E[0] <= 15) E[14] = 0x3F;
    });
  }
  // Without this count, two empty folders would compare equal and the test would pass having
  // extracted nothing.
  ASSERT_EQ(before.size(), 16u);
  EXPECT_EQ(after, before);
}

TEST(CliCpmDirectory, PutLeavesTheBlocksOfUsers16To31Alone) {
  REQUIRE_PEER("cpmcp");
  REQUIRE_PEER("dskform");
  REQUIRE_PEER("fsck.cpm");
  test::TempDir dir;
  const std::string held = dir.File("held.bin");
  test::WriteFile(held, Pattern(7000, 3));
  for (const PeerFormat& f : kFormats) {
    SCOPED_TRACE(f.Dskform);
    const std::string image = Dskform(dir, f);
    CpmCp(f, image, held, "16:held.bin");
    const json ls = json::parse(RunCli({"ls", "--json", image}).Out);
    // A file of user 16 is not listed, yet its blocks are taken. The free figure read next must
    // leave them out, or the put that fills the disk would overwrite them.
    EXPECT_TRUE(ls.at("files").empty());
    const size_t free = ls.at("free").at("bytes").get<size_t>();
    // One byte more than is free is refused; exactly what is free fills the disk.
    test::WriteFile(dir.File("fill.bin"), Pattern(free + 1, 5));
    // The refused put must also leave no blocks behind, because the next one needs every free
    // byte.
    EXPECT_EQ(RunCli({"put", image, dir.File("fill.bin")}).Exit, 3);
    test::WriteFile(dir.File("fill.bin"), Pattern(free, 5));
    const clitest::Result put = RunCli({"put", image, dir.File("fill.bin")});
    ASSERT_EQ(put.Exit, 0) << put.Err;
    ExpectFsckClean(f, image);
    // Read through cpmtools, since our own listing does not show this user.
    EXPECT_EQ(CpmGet(dir, f, image, "16:held.bin"), Pattern(7000, 3));
    EXPECT_EQ(CpmGet(dir, f, image, "0:fill.bin"), Pattern(free, 5));
  }
}

TEST(CliCpmDirectory, DeletedFilesOfOneNameFromTwoUsersAreBothRecovered) {
  REQUIRE_PEER("cpmcp");
  REQUIRE_PEER("cpmrm");
  REQUIRE_PEER("dskform");
  test::TempDir dir;
  // Different sizes and seeds let the recovered contents be told apart. The large one exceeds the
  // 16 KB of a single extent, so several extents have to be joined again.
  const auto small = Pattern(5000, 1), large = Pattern(40000, 2);
  test::WriteFile(dir.File("small.txt"), small);
  test::WriteFile(dir.File("large.txt"), large);
  for (const PeerFormat& f : kFormats) {
    SCOPED_TRACE(f.Dskform);
    const std::string image = Dskform(dir, f);
    CpmCp(f, image, dir.File("small.txt"), "0:a.txt");
    CpmCp(f, image, dir.File("large.txt"), "3:a.txt");
    // Deleting overwrites the user number in the entry with 0xE5. Afterwards nothing tells whose
    // A.TXT is whose, which is why recover is told the user.
    ASSERT_EQ(test::Run("cpmrm -f " + std::string(f.Cpmtools) + " " + test::Quote(image) + " 0:a.txt 3:a.txt").Exit, 0);
    const json ls = json::parse(RunCli({"ls", "--json", "--deleted", image}).Out);
    ASSERT_EQ(ls.at("deleted").size(), 2u) << ls.dump();
    for (const json& d : ls.at("deleted")) {
      EXPECT_EQ(d.at("name"), "A.TXT");
      EXPECT_TRUE(d.at("recoverable").get<bool>());
    }
    // One run recovers one of them and says the other is left; the next takes it into another user.
    clitest::Result r = RunCli({"recover", image, "A.TXT", "--user", "0"});
    ASSERT_EQ(r.Exit, 0) << r.Err;
    EXPECT_EQ(r.Out, "recovered 0:A.TXT\n");
    EXPECT_NE(r.Err.find("another deleted A.TXT is left"), std::string::npos) << r.Err;
    r = RunCli({"recover", image, "A.TXT", "--user", "3"});
    ASSERT_EQ(r.Exit, 0) << r.Err;
    EXPECT_EQ(r.Out, "recovered 3:A.TXT\n");
    EXPECT_EQ(r.Err, "");
    // A set, because either file may come back first. If the same content came back twice, the set
    // would shrink to one element and fail the comparison.
    std::set<std::vector<uint8_t>> back = {CpmGet(dir, f, image, "0:a.txt"), CpmGet(dir, f, image, "3:a.txt")};
    EXPECT_EQ(back, (std::set<std::vector<uint8_t>>{small, large}));
    // Only an extra check here: the test runs without fsck.cpm, unlike the tools required at the
    // top.
    if (test::HavePeer("fsck.cpm")) ExpectFsckClean(f, image);
  }
}

TEST(CliCpmDirectory, RecoverTakesTheRecoverableOfTwoDeletedFilesOfOneName) {
  test::TempDir dir;
  const std::string image = dir.File("two.dsk");
  ASSERT_EQ(RunCli({"new", image, "--format", "3"}).Exit, 0);
  // Two deleted A.TXT; the first one's block now belongs to B.TXT.
  EditDirectory(image, [](size_t Index, std::array<uint8_t, 32>& E) {
    if (Index >= 3) return;
    const std::string name = Index == 2 ? "B       TXT" : "A       TXT";
    E.fill(0);
    E[0] = Index == 2 ? 0 : 0xE5;
    std::copy(name.begin(), name.end(), E.begin() + 1);
    // Eight records of 128 bytes make 1024 bytes, which is one block on this disk.
    E[15] = 8;
    // Entry 0 (deleted) and entry 2 (the live B.TXT) both name block 2; entry 1 (deleted) has
    // block 3 to itself. Blocks 0 and 1 hold the directory.
    E[16] = Index == 1 ? 3 : 2;
  });
  const clitest::Result r = RunCli({"recover", image, "A.TXT"});
  ASSERT_EQ(r.Exit, 0) << r.Err;
  EXPECT_EQ(r.Out, "recovered 0:A.TXT\n");
  EXPECT_NE(r.Err.find("another deleted A.TXT is left"), std::string::npos) << r.Err;
  const json ls = json::parse(RunCli({"ls", "--json", "--deleted", image}).Out);
  ASSERT_EQ(ls.at("files").size(), 2u);
  EXPECT_EQ(ls.at("files")[0].at("name"), "A.TXT");
  // Block 3 proves that the second entry was taken. Going by name alone would have picked the
  // first and shared block 2 with B.TXT.
  EXPECT_EQ(ls.at("files")[0].at("blocks"), json::array({3}));
  ASSERT_EQ(ls.at("deleted").size(), 1u);
  // The A.TXT still deleted is the one whose block 2 is in use, so it is listed but cannot be
  // brought back.
  EXPECT_FALSE(ls.at("deleted")[0].at("recoverable").get<bool>());
}
