// quilvane-cli against libdsk: images libdsk formats are identified, and images we make
// read back through libdsk with the geometry, sector IDs and bytes we wrote.

#include <gtest/gtest.h>

#include <map>
#include <regex>

#include "CliRun.h"

using namespace quilvane;

namespace {

using clitest::RunCli;
using clitest::Value;
using nlohmann::json;

// dskid's "Name:  value" lines.
std::map<std::string, std::string> DskId(const std::string& Path) {
  // The exit status is not checked here. When dskid fails, the map lacks the fields that a caller
  // asks for, and the caller's comparisons fail on them.
  const test::CommandResult r = test::Run("dskid " + test::Quote(Path));
  std::map<std::string, std::string> fields;
  // The value must be one word up to the end of the line, so a line whose value has spaces in it
  // does not match and is skipped.
  static const std::regex line(R"(^\s*([A-Za-z ]+):\s+(\S+)\s*$)");
  std::stringstream in(r.Output);
  for (std::string l; std::getline(in, l);) {
    std::smatch m;
    // A name that turns up twice keeps its later value.
    if (std::regex_match(l, m, line)) fields[m[1]] = m[2];
  }
  return fields;
}

// dskscan's ID fields per cylinder and head, in physical order: "C R size" each.
std::map<std::pair<int, int>, std::vector<std::string>> DskScan(const std::string& Path) {
  const test::CommandResult r = test::Run("dskscan " + test::Quote(Path));
  std::map<std::pair<int, int>, std::vector<std::string>> tracks;
  static const std::regex header(R"(Cylinder\s+(\d+) Head (\d+):)");
  static const std::regex id(R"(Cyl (\d+)\s+Head (\d+)\s+Sec\s+(\d+) size\s+(\d+))");
  // An ID line printed before the first heading would land under cylinder -1, head -1, a key that
  // no lookup by real position can hit.
  std::pair<int, int> at = {-1, -1};
  std::stringstream in(r.Output);
  for (std::string l; std::getline(in, l);) {
    std::smatch m;
    // A heading sets the position for the ID lines that follow it, so the lines have to be taken
    // in the order dskscan prints them.
    if (std::regex_search(l, m, header)) {
      at = {std::stoi(m[1]), std::stoi(m[2])};
    } else if (std::regex_search(l, m, id)) {
      // Going through an integer drops leading zeros from the cylinder ("07" becomes "7"), so that
      // it compares equal to the report's plain number. Head, sector and size are kept as printed.
      tracks[at].push_back(std::to_string(std::stoi(m[1])) + " " + m[2].str() + " " + m[3].str() + " " + m[4].str());
    }
  }
  return tracks;
}

// Converts the image to a flat dump of its sector data with dsktrans and returns those bytes. A
// failed conversion is recorded as a test failure and normally gives an empty vector, which the
// callers' size checks then catch.
std::vector<uint8_t> RawOf(const test::TempDir& Dir, const std::string& Image) {
  const std::string raw = Dir.File("out.raw");
  // The tests call this several times with the same directory. Without the removal, a failed run
  // could return the bytes of the image before it.
  std::filesystem::remove(raw);
  const test::CommandResult r = test::Run("dsktrans " + test::Quote(Image) + " -otype raw " + test::Quote(raw));
  EXPECT_EQ(r.Exit, 0) << r.Output;
  return std::filesystem::exists(raw) ? test::ReadFile(raw) : std::vector<uint8_t>{};
}

// Here libdsk writes the image and quilvane-cli reads it; the tests below go the other way.
TEST(CliPeers, DskformImagesAreIdentified) {
  REQUIRE_PEER("dskform");
  struct Case {
    const char* Format;
    std::string Analysis;
    std::string Sides;
  };
  const std::vector<Case> cases = {
      {"pcw180", "Amstrad PCW/Spectrum +3 CF2", "1"},
      {"cpcsys", "Amstrad CPC system", "1"},
      {"cpcdata", "Amstrad CPC data", "1"},
      {"pcw720", "Amstrad PCW/Spectrum +3 CF2DD", "2"},
  };
  test::TempDir dir;
  for (const Case& c : cases) {
    const std::string path = dir.File(std::string(c.Format) + ".dsk");
    const test::CommandResult made =
        test::Run("dskform -type dsk -format " + std::string(c.Format) + " " + test::Quote(path));
    // A format that dskform cannot make ends the test at once, since there would be no image to
    // inspect.
    ASSERT_EQ(made.Exit, 0) << made.Output;
    const json info = clitest::InfoJson(path);
    ASSERT_TRUE(info.at("loaded").get<bool>()) << c.Format;
    EXPECT_EQ(Value(info.at("image"), "Format analysis"), c.Analysis) << c.Format;
    EXPECT_EQ(Value(info.at("image"), "Sides"), c.Sides) << c.Format;
    EXPECT_EQ(Value(info.at("image"), "FDC errors"), "No");
  }
}

TEST(CliPeers, NewImagesHaveTheGeometryLibdskSees) {
  REQUIRE_PEER("dskid");
  REQUIRE_PEER("dsktrans");
  struct Case {
    std::vector<std::string> Args;
    std::string Cylinders, Heads, Sectors, First;
    size_t RawSize;
  };
  // RawSize is cylinders x heads x sectors x 512: 40 x 1 x 9 x 512 = 184320 for format 0 and 42 x
  // 1 x 10 x 512 = 215040 for format 4. First is in decimal, as dskid prints it, so 65 is ID 0x41
  // and 193 is 0xC1.
  const std::vector<Case> cases = {
      {{"--format", "0"}, "40", "1", "9", "1", 184320},
      {{"--format", "1", "--spec"}, "80", "2", "9", "1", 737280},
      {{"--format", "2"}, "40", "1", "9", "65", 184320},
      {{"--format", "3"}, "40", "1", "9", "193", 184320},
      {{"--format", "4", "--spec"}, "42", "1", "10", "1", 215040},
  };
  test::TempDir dir;
  for (const Case& c : cases) {
    for (const bool extended : {false, true}) {
      // The same file name serves all cases, so `new` must also replace an image that is already
      // there.
      const std::string path = dir.File("n.dsk");
      std::vector<std::string> args = {"new", path};
      args.insert(args.end(), c.Args.begin(), c.Args.end());
      if (extended) args.push_back("--extended");
      ASSERT_EQ(RunCli(args).Exit, 0);
      SCOPED_TRACE(c.Args[1] + (extended ? " extended" : " standard"));
      // Not const, because operator[] adds an empty string for a field dskid did not print; the
      // comparison then fails instead of throwing.
      std::map<std::string, std::string> id = DskId(path);
      EXPECT_EQ(id["Cylinders"], c.Cylinders);
      EXPECT_EQ(id["Heads"], c.Heads);
      EXPECT_EQ(id["Sectors"], c.Sectors);
      EXPECT_EQ(id["First sector"], c.First);
      EXPECT_EQ(id["Sector size"], "512");
      const std::vector<uint8_t> raw = RawOf(dir, path);
      EXPECT_EQ(raw.size(), c.RawSize);
    }
  }
}

TEST(CliPeers, SectorIdsMatchWhatLibdskScans) {
  REQUIRE_PEER("dskscan");
  // The last case sets interleave, skew and first sector by hand, so that slot order and sector
  // IDs clearly differ from a plain 1 to 9.
  const std::vector<std::vector<std::string>> cases = {
      {"--format", "2"},
      {"--format", "4", "--spec"},
      {"--format", "6", "--spec"},
      {"--format", "1", "--spec"},
      {"--format", "0", "--interleave", "3", "--skew-track", "2", "--first-sector", "0x11"},
  };
  test::TempDir dir;
  for (const auto& c : cases) {
    const std::string path = dir.File("ids.dsk");
    std::vector<std::string> args = {"new", path};
    args.insert(args.end(), c.begin(), c.end());
    ASSERT_EQ(RunCli(args).Exit, 0);
    SCOPED_TRACE(c[1] + " " + c.back());
    const auto scanned = DskScan(path);
    const json sides = clitest::InfoJson(path).at("sides");
    size_t compared = 0;
    // The report is indexed by side and then track, while DskScan's key is cylinder and then head,
    // hence the swapped order in the lookup below.
    for (size_t h = 0; h < sides.size(); ++h)
      for (size_t t = 0; t < sides[h].size(); ++t) {
        std::vector<std::string> ours;
        for (const json& cells : sides[h][t].at("sectors"))
          ours.push_back(cells[1].get<std::string>() + " " + cells[2].get<std::string>() + " " +
                         cells[3].get<std::string>() + " " +
                         std::to_string(128 << std::stoi(cells[4].get<std::string>())));
        const auto found = scanned.find({static_cast<int>(t), static_cast<int>(h)});
        ASSERT_NE(found, scanned.end()) << "cylinder " << t << " head " << h;
        // The vectors compare in order, so a right set of IDs in the wrong physical sequence, such
        // as a wrong interleave, fails too.
        EXPECT_EQ(found->second, ours) << "cylinder " << t << " head " << h;
        ++compared;
      }
    // Without this, a report with no tracks would pass with nothing compared.
    EXPECT_GT(compared, 0u);
  }
}

TEST(CliPeers, BootSectorReadsBackThroughLibdsk) {
  REQUIRE_PEER("dsktrans");
  test::TempDir dir;
  // At 600 bytes the binary is longer than a 512-byte sector, so both cases below have to cut it.
  std::vector<uint8_t> binary(600);
  for (size_t i = 0; i < binary.size(); ++i) binary[i] = static_cast<uint8_t>(i * 13 + 5);
  const std::string bin = dir.File("boot.bin");
  test::WriteFile(bin, binary);

  // +3: the block, then as much of the binary as fits, summing to 3.
  const std::string plus3 = dir.File("plus3.dsk");
  ASSERT_EQ(RunCli({"new", plus3, "--spec", "--boot", bin, "--machine", "Spectrum +3"}).Exit, 0);
  std::vector<uint8_t> raw = RawOf(dir, plus3);
  ASSERT_GE(raw.size(), 512u);
  EXPECT_EQ(std::vector<uint8_t>(raw.begin(), raw.begin() + 10),
            (std::vector<uint8_t>{0x00, 0x00, 0x28, 0x09, 0x02, 0x01, 0x03, 0x02, 0x2A, 0x52}));
  // The binary starts at offset 16, which leaves room for its first 496 bytes. Bytes 10 to 15 are
  // not compared one by one; they count only in the sum below.
  EXPECT_TRUE(std::equal(raw.begin() + 16, raw.begin() + 512, binary.begin()));
  unsigned sum = 0;
  for (size_t i = 0; i < 512; ++i) sum += raw[i];
  EXPECT_EQ(sum % 256, 3u);

  // CPC: the sector with ID 65 holds the binary from its first byte.
  const std::string cpc = dir.File("cpc.dsk");
  ASSERT_EQ(RunCli({"new", cpc, "--format", "2", "--boot", bin, "--machine", "Amstrad CPC 664/6128"}).Exit, 0);
  raw = RawOf(dir, cpc);
  ASSERT_GE(raw.size(), 1024u);
  EXPECT_TRUE(std::equal(raw.begin(), raw.begin() + 512, binary.begin()));
  // The first byte of the next sector is still filler, so the 88 bytes of the binary that did not
  // fit have not spilled over.
  EXPECT_EQ(raw[512], 0xE5);
}

}  // namespace
