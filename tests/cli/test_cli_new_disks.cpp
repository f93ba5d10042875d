// New disks of every built-in format take files (cpmtools reads the CP/M ones back), the
// file commands on SAM disks, and the container a new image's name asks for.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "CliRun.h"

using namespace quilvane;

namespace {

using clitest::RunCli;
using nlohmann::json;

// Makes disks in formats 0 to 8, puts files on them and reads them back through the command line,
// then checks raw bytes, refusals and container choice. Pattern supplies file contents that can be
// rebuilt later for comparison, and LsJson with Names reduces a listing to the names a test
// compares. WriteDiskDefs must run before cpmls is called, and cpmls must run in that same folder.
// Each test has its own temporary folder, but the steps inside a test build on the image left by
// the steps before.
std::vector<uint8_t> Pattern(size_t Size, uint8_t Seed) {
  std::vector<uint8_t> bytes(Size);
  // Adding i >> 8 stops the data repeating every 256 bytes. With Seed 5, byte 0 is 5 and byte 256
  // is 6, so two swapped 512-byte sectors show up as a difference.
  for (size_t i = 0; i < Size; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + Seed + (i >> 8));
  return bytes;
}

// The system's diskdefs plus the four CPC formats cpmtools does not name; cpmtools reads
// a diskdefs file in the current folder first.
void WriteDiskDefs(const test::TempDir& Dir) {
  std::string defs;
  // Without the system's file the text starts empty and holds just the four definitions added
  // below.
  if (std::filesystem::exists("/etc/cpmtools/diskdefs")) {
    const auto bytes = test::ReadFile("/etc/cpmtools/diskdefs");
    defs.assign(bytes.begin(), bytes.end());
  }
  struct Def {
    const char* Name;
    int Tracks, Sectors, MaxDir, Boot;
  };
  // The numbers follow the order of the fields: hiform has 42 tracks of 10 sectors, 64 directory
  // entries and 1 boot track. Each definition begins with a newline, so it cannot run into a last
  // line that lacks one.
  for (const Def& d : {Def{"hiform", 42, 10, 64, 1}, Def{"supermat", 40, 10, 96, 1}, Def{"ultra", 42, 10, 64, 0},
                       Def{"cpcibm", 40, 8, 64, 1}})
    defs += "\ndiskdef " + std::string(d.Name) + "\n  seclen 512\n  tracks " + std::to_string(d.Tracks) +
            "\n  sectrk " + std::to_string(d.Sectors) + "\n  blocksize 1024\n  maxdir " + std::to_string(d.MaxDir) +
            "\n  skew 1\n  boottrk " + std::to_string(d.Boot) + "\n  os 3\nend\n";
  test::WriteFile(Dir.File("diskdefs"), std::vector<uint8_t>(defs.begin(), defs.end()));
}

json LsJson(const std::string& Image) {
  // The deleted files are asked for too, so that Names can read the "deleted" list from the same
  // result.
  const clitest::Result r = RunCli({"ls", "--json", "--deleted", Image});
  EXPECT_EQ(r.Exit, 0) << r.Err;
  // Output of a failed run is not parsed, since a parse error would throw. The empty object lets
  // Names return an empty list instead.
  return r.Exit == 0 ? json::parse(r.Out) : json::object();
}

std::vector<std::string> Names(const json& Listing, const char* Key = "files") {
  std::vector<std::string> names;
  // A missing key gives no names; calling at() without this test would throw.
  if (Listing.contains(Key))
    for (const json& f : Listing.at(Key)) names.push_back(f.at("name"));
  return names;
}

}  // namespace

TEST(CliNewDisks, EveryBuiltInFormatShowsAnEmptyDirectoryAndTakesFiles) {
  // The index is the format number, so the order must match the built-in formats. The null at 8
  // marks the SAM format, which has no CP/M definition.
  const char* cpmtools[] = {"pcw", "cf2dd", "cpcsys", "cpcdata", "hiform", "supermat", "ultra", "cpcibm", nullptr};
  test::TempDir dir;
  WriteDiskDefs(dir);
  // 3150 is 24 records of 128 bytes plus 78, so a size rounded up to whole CP/M records, 3200,
  // would fail the checks below.
  const auto data = Pattern(3150, 5);
  test::WriteFile(dir.File("text.bin"), data);
  for (int f = 0; f < 9; ++f) {
    SCOPED_TRACE("format " + std::to_string(f));
    const std::string image = dir.File("n" + std::to_string(f) + ".dsk");
    ASSERT_EQ(RunCli({"new", image, "--format", std::to_string(f)}).Exit, 0);
    const json empty = LsJson(image);
    EXPECT_EQ(empty.value("fileSystem", ""), f == 8 ? "SAMDOS" : "CP/M");
    EXPECT_TRUE(Names(empty).empty());

    const clitest::Result put = RunCli({"put", image, dir.File("text.bin")});
    ASSERT_EQ(put.Exit, 0) << put.Err;
    const json listing = LsJson(image);
    // The CP/M formats store the name in capitals, while the SAM format keeps it as given; the
    // extracted file's name follows the same rule.
    ASSERT_EQ(Names(listing), std::vector<std::string>{f == 8 ? "text.bin" : "TEXT.BIN"});
    EXPECT_EQ(listing.at("files").at(0).at("size"), 3150);

    const std::string out = dir.File("out" + std::to_string(f));
    std::filesystem::create_directory(out);
    const clitest::Result got = RunCli({"get", image, "*", "-o", out});
    ASSERT_EQ(got.Exit, 0) << got.Err;
    EXPECT_EQ(test::ReadFile(out + (f == 8 ? "/text.bin" : "/TEXT.BIN")), data);

    // The null test has to come first, because the name is joined into the command string below.
    if (cpmtools[f] && test::HavePeer("cpmls")) {
      // The cd makes the folder with the written diskdefs the current one; without it the four
      // added names would not be found there.
      const test::CommandResult ls = test::Run("cd " + test::Quote(dir.Path().string()) + " && cpmls -f " +
                                               cpmtools[f] + " -l " + test::Quote(image));
      EXPECT_EQ(ls.Exit, 0) << ls.Output;
      EXPECT_NE(ls.Output.find("3150"), std::string::npos) << ls.Output;
      EXPECT_NE(ls.Output.find("text.bin"), std::string::npos) << ls.Output;
    }
  }
}

// The SAM disk as MGT bytes: entry 0 and the file's first sector as the SAM notes lay them.
TEST(CliNewDisks, SamFilesLandWhereSamdosLooksForThem) {
  test::TempDir dir;
  const std::string image = dir.File("sam.dsk");
  ASSERT_EQ(RunCli({"new", image, "--format", "8", "--spec"}).Exit, 0);
  const auto data = Pattern(600, 1);
  test::WriteFile(dir.File("code"), data);
  // The two addresses are given in different bases: 0x10000 is 65536, and 65546 lies 10 bytes
  // after it.
  ASSERT_EQ(RunCli({"put", image, dir.File("code"), "--load", "0x10000", "--exec", "65546"}).Exit, 0);
  const std::string mgt = dir.File("sam.mgt");
  // The gap of the built-in format is said, not a reason to refuse.
  const clitest::Result converted = RunCli({"convert", image, mgt});
  ASSERT_EQ(converted.Exit, 0) << converted.Err;
  EXPECT_NE(converted.Err.find("note: the target does not record:\n  track gap lengths"), std::string::npos)
      << converted.Err;
  const auto m = test::ReadFile(mgt);
  // 80 tracks of 2 sides, each with 10 sectors of 512 bytes, make 819200.
  ASSERT_EQ(m.size(), 819200u);
  EXPECT_EQ(m[0], 19);
  EXPECT_EQ(std::string(m.begin() + 1, m.begin() + 11), "code      ");
  // This count is stored high byte first, unlike the lengths below. The file's 600 bytes and a
  // 9-byte header make 609, and at 510 bytes per sector that takes 2 sectors.
  EXPECT_EQ((m[11] << 8) | m[12], 2);
  EXPECT_EQ(m[13], 4);
  EXPECT_EQ(m[14], 1);
  EXPECT_EQ(m[15], 0x03) << "map bits 0 and 1: track 4 sectors 1 and 2";
  // 0x10000 is page 3 offset 8000; 65546 runs from page 3 offset 800A.
  EXPECT_EQ(std::vector<int>(m.begin() + 236, m.begin() + 245),
            (std::vector<int>{3, 0x00, 0x80, 0, 600 % 256, 600 / 256, 3, 0x0A, 0x80}));
  // Both sides of a track lie together, 5120 bytes each, so four whole tracks put the file at byte
  // 40960.
  const size_t first = 4 * 2 * 5120;  // track 4 side 0 sector 1
  // The header repeats type, length and start: 600 is 2 * 256 + 88, stored as 88 then 2, and the
  // offset 8000 is stored as 00 80 with page 3 at the end.
  EXPECT_EQ(std::vector<int>(m.begin() + first, m.begin() + first + 9),
            (std::vector<int>{19, 600 % 256, 600 / 256, 0x00, 0x80, 0xFF, 0xFF, 0, 3}));
  // The first sector has room for 501 file bytes: 510 less the 9 of the header.
  EXPECT_TRUE(std::equal(data.begin(), data.begin() + 501, m.begin() + first + 9));
  // The last two bytes of a sector name the track and sector that follow, here track 4 sector 2.
  EXPECT_EQ(m[first + 510], 4);
  EXPECT_EQ(m[first + 511], 2);
  // The other 99 bytes start at the very beginning of the second sector, since the header is not
  // repeated.
  EXPECT_TRUE(std::equal(data.begin() + 501, data.end(), m.begin() + first + 512));
  // A link of track 0, sector 0 ends the chain.
  EXPECT_EQ(m[first + 512 + 510], 0);
  EXPECT_EQ(m[first + 512 + 511], 0);
}

TEST(CliNewDisks, SamDisksTakeRmRenAttribAndRecover) {
  test::TempDir dir;
  const std::string image = dir.File("sam.dsk");
  ASSERT_EQ(RunCli({"new", image, "--format", "8"}).Exit, 0);
  test::WriteFile(dir.File("one.bin"), Pattern(1000, 1));
  test::WriteFile(dir.File("two.bin"), Pattern(20, 2));
  ASSERT_EQ(RunCli({"put", image, dir.File("one.bin"), dir.File("two.bin")}).Exit, 0);

  clitest::Result r = RunCli({"rm", image, "one.bin"});
  ASSERT_EQ(r.Exit, 0) << r.Err;
  EXPECT_EQ(r.Out, "deleted one.bin\n");
  json listing = LsJson(image);
  EXPECT_EQ(Names(listing), std::vector<std::string>{"two.bin"});
  ASSERT_EQ(Names(listing, "deleted"), std::vector<std::string>{"one.bin"});
  EXPECT_TRUE(listing.at("deleted").at(0).at("recoverable").get<bool>());

  // The name is given in capitals though the disk holds one.bin, so recover must match without
  // regard to case.
  r = RunCli({"recover", image, "ONE.BIN"});
  ASSERT_EQ(r.Exit, 0) << r.Err;
  r = RunCli({"ren", image, "two.bin", "Second"});
  ASSERT_EQ(r.Exit, 0) << r.Err;
  EXPECT_EQ(r.Out, "renamed two.bin to Second\n");
  r = RunCli({"attrib", image, "Second", "--set", "r"});
  ASSERT_EQ(r.Exit, 0) << r.Err;
  listing = LsJson(image);
  // The recovered file is listed ahead of Second again, the order in which the two were put.
  ASSERT_EQ(Names(listing), (std::vector<std::string>{"one.bin", "Second"}));
  EXPECT_FALSE(listing.at("files").at(0).at("protected").get<bool>());
  EXPECT_TRUE(listing.at("files").at(1).at("protected").get<bool>());
  const std::string out = dir.File("out");
  std::filesystem::create_directory(out);
  ASSERT_EQ(RunCli({"get", image, "one.bin", "-o", out}).Exit, 0);
  // Building the pattern again with the same size and seed shows that deleting and recovering left
  // the contents intact.
  EXPECT_EQ(test::ReadFile(out + "/one.bin"), Pattern(1000, 1));

  // Refusals name the reason and leave the file alone.
  const auto before = test::ReadFile(image);
  struct Case {
    std::vector<std::string> Args;
    int Exit;
    const char* Error;
  };
  // Status 2 goes to words that cannot be right for a SAM disk, and 3 to requests the disk's
  // present state or kind refuses. The address range spans 512K from 16384, so 100 is too low.
  // Renaming to "second" collides with Second because case is ignored.
  const Case cases[] = {
      {{"rm", image, "Second"}, 3, "Second is protected. Nothing was written."},
      {{"put", image, dir.File("one.bin"), "--user", "2"}, 2, "no user numbers"},
      {{"put", image, dir.File("one.bin"), "--amsdos", "binary"}, 2, "no user numbers and no AMSDOS"},
      {{"put", image, dir.File("one.bin"), "--load", "100"}, 2, "is not a SAM address from 16384 to 540671"},
      {{"put", image, dir.File("one.bin"), "--as", "one.bin"},
       3,
       "one.bin is on the disk already; nothing was written"},
      {{"put", image, dir.File("one.bin"), "--as", "much too long"}, 2, "is not a valid SAM file name"},
      {{"ren", image, "one.bin", "second"}, 3, "A file named second is already on the disk."},
      {{"attrib", image, "one.bin", "--set", "a"}, 3, "SAM files have no archive attribute."},
      {{"recover", image, "*"}, 1, "no deleted file matches"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Args[0] + " " + c.Args.back());
    r = RunCli(c.Args);
    EXPECT_EQ(r.Exit, c.Exit) << r.Err;
    EXPECT_NE(r.Err.find(c.Error), std::string::npos) << r.Err;
    // Comparing the whole image after each case also ensures that the next case starts from the
    // same disk.
    EXPECT_EQ(test::ReadFile(image), before);
  }
}

TEST(CliNew, TheOutputNameChoosesTheContainer) {
  test::TempDir dir;
  struct Case {
    const char* Name;
    int Format;
    size_t Size;           // 0: not checked
    const char* Magic;     // the file's first bytes
    const char* Analysis;  // info's format analysis
  };
  // Capitals in the suffix make no difference, and a name without a suffix gets a DSK. The exact
  // size is checked for the raw images: 819200 for SAM and 184320, which is 360 sectors of 512
  // bytes, for format 0.
  const Case cases[] = {
      {"sam.mgt", 8, 819200, "", "MGT SAM Coupe SAMDOS"},
      {"SAM.IMG", 8, 819200, "", "MGT SAM Coupe SAMDOS"},
      {"plus3.raw", 0, 184320, "", nullptr},
      {"sam.sad", 8, 0, "Aley's disk backup", "MGT SAM Coupe SAMDOS"},
      {"sam.imd", 8, 0, "IMD ", "MGT SAM Coupe SAMDOS"},
      {"sam.dsk", 8, 0, "MV - CPC", "MGT SAM Coupe SAMDOS"},
      {"plain", 0, 0, "MV - CPC", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string out = dir.File(c.Name);
    const clitest::Result r = RunCli({"new", out, "--format", std::to_string(c.Format)});
    ASSERT_EQ(r.Exit, 0) << r.Err;
    const auto bytes = test::ReadFile(out);
    if (c.Size) {
      EXPECT_EQ(bytes.size(), c.Size);
    }
    // Compares as many leading bytes as Magic has characters, so "IMD " checks four.
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + static_cast<long>(std::strlen(c.Magic))), c.Magic);
    const json info = clitest::InfoJson(out);
    EXPECT_TRUE(info.at("loaded").get<bool>());
    // A null Analysis skips the comparison, as a null pointer cannot be compared with a string.
    if (c.Analysis) {
      EXPECT_EQ(clitest::Value(info.at("image"), "Format analysis"), c.Analysis);
    }
  }
  // Names of kinds new cannot write are refused before anything is made.
  for (const char* name : {"disk.zip", "disk.dsk.gz", "disk.txt"}) {
    // The last suffix decides: disk.dsk.gz is refused even though .dsk stands inside the name.
    const clitest::Result r = RunCli({"new", dir.File(name), "--format", "8"});
    EXPECT_EQ(r.Exit, 2) << name;
    EXPECT_NE(r.Err.find(name), std::string::npos) << r.Err;
    EXPECT_NE(r.Err.find("DSK (.dsk/.edsk), IMD (.imd), SAD (.sad), HFE (.hfe) or raw sectors (.img/.raw/.mgt)"),
              std::string::npos)
        << r.Err;
    EXPECT_FALSE(std::filesystem::exists(dir.File(name)));
  }
  // A CPC system disk's interleave is more than a raw image keeps: refused, or written when asked.
  const std::string cpc = dir.File("cpc.img");
  clitest::Result lossy = RunCli({"new", cpc, "--format", "2"});
  EXPECT_EQ(lossy.Exit, 3);
  EXPECT_NE(lossy.Err.find("the target cannot hold:\n"), std::string::npos) << lossy.Err;
  EXPECT_NE(lossy.Err.find("\n  sector order"), std::string::npos) << lossy.Err;
  EXPECT_NE(lossy.Err.find("nothing written"), std::string::npos) << lossy.Err;
  // This has to be checked before the --lossy run below, which does create the file.
  EXPECT_FALSE(std::filesystem::exists(cpc));
  lossy = RunCli({"new", cpc, "--format", "2", "--lossy"});
  EXPECT_EQ(lossy.Exit, 0) << lossy.Err;
  EXPECT_NE(lossy.Err.find("warning: the target does not keep:"), std::string::npos) << lossy.Err;
  EXPECT_EQ(test::ReadFile(cpc).size(), 184320u);

  // The option does not fit a raw target, and that is a usage error, 2, rather than the 3 given
  // for lost data.
  const clitest::Result r = RunCli({"new", dir.File("x.mgt"), "--format", "8", "--extended"});
  EXPECT_EQ(r.Exit, 2);
  EXPECT_NE(r.Err.find("--extended"), std::string::npos) << r.Err;
  EXPECT_FALSE(std::filesystem::exists(dir.File("x.mgt")));
}
