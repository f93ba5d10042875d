// quilvane-cli info over real images from other tools, checked against their bytes,
// and the JSON report's shape.

#include <gtest/gtest.h>

#include <cstdio>

#include "CliRun.h"

using namespace quilvane;

namespace {

using clitest::RunCli;
using clitest::Value;
using nlohmann::json;

// The low byte comes first, so the bytes 00 13 give 0x1300. There is no bounds check: the caller
// must know that At + 1 lies inside B.
uint16_t Le16(const std::vector<uint8_t>& B, size_t At) { return static_cast<uint16_t>(B[At] | (B[At + 1] << 8)); }

// Two digits are always written, in upper case, so 10 gives "0A" as the report's filler column
// does. The buffer holds those two digits and the terminating null.
std::string Hex2(uint8_t B) {
  char text[3];
  std::snprintf(text, sizeof text, "%02X", B);
  return text;
}

// What a reader of the raw bytes sees: the header, and per track block its
// track-information fields and sector entries.
struct RawTrack {
  // Stays false for a track whose size is zero or whose header would run past the end of the file.
  // The other fields then keep their zeros, so a test must look at this flag before comparing
  // them.
  bool Present = false;
  uint8_t Track = 0, Sectors = 0, Gap = 0, Filler = 0;
  // One entry per declared sector, in the order of the track header.
  std::vector<std::array<uint8_t, 6>> Ids;  // C H R N ST1 ST2
};
struct RawImage {
  bool Extended = false;
  uint8_t Tracks = 0, Sides = 0;
  std::string Creator;
  std::vector<std::vector<RawTrack>> Side;  // [side][track]
};

// Parses the image without the library's loader, so the report is compared with a second,
// independent reading of the bytes. It trusts its input: the buffer must hold a full 256-byte disk
// header, and the sector entries are read without a check against the end of the file. That suits
// the real fixtures but not damaged images.
RawImage ReadRaw(const std::vector<uint8_t>& B) {
  RawImage raw;
  // Only the first eight characters decide. Anything else is read as a standard image, with one
  // size for all its tracks.
  raw.Extended = std::string(B.begin(), B.begin() + 8) == "EXTENDED";
  raw.Tracks = B[0x30];
  raw.Sides = B[0x31];
  // The creator field is the 14 bytes from 0x22 to 0x2F. Bytes outside 32 to 127 are left out
  // rather than ending the text, so characters after an embedded zero still count.
  for (size_t i = 0x22; i < 0x30; ++i)
    if (B[i] >= 32 && B[i] <= 127) raw.Creator += static_cast<char>(B[i]);
  // Every slot exists before the walk, so a track without a block keeps its place and the indexes
  // still line up with the report's.
  raw.Side.assign(raw.Sides, std::vector<RawTrack>(raw.Tracks));
  // The first track block follows the 256-byte disk header.
  size_t offset = 0x100;
  for (uint8_t t = 0; t < raw.Tracks; ++t)
    for (uint8_t s = 0; s < raw.Sides; ++s) {
      // An extended image has a table with one byte per track, in units of 256 bytes and with the
      // sides interleaved. With two sides, track 3 side 1 is entry 3 * 2 + 1 = 7, at 0x3B, and a
      // value of 0x13 there means 4864 bytes. A standard image has a single 16-bit size at 0x32.
      const size_t size = raw.Extended ? size_t{B[0x34 + t * raw.Sides + s]} * 256 : Le16(B, 0x32);
      // A track of size zero takes no room in the file, so the offset must not move for it. Only
      // the 256-byte track header has to fit, so a track whose data is cut short still counts as
      // present.
      if (size == 0 || offset + 0x100 > B.size()) continue;
      RawTrack& track = raw.Side[s][t];
      track.Present = true;
      track.Track = B[offset + 0x10];
      track.Sectors = B[offset + 0x15];
      track.Gap = B[offset + 0x16];
      track.Filler = B[offset + 0x17];
      for (uint8_t k = 0; k < track.Sectors; ++k) {
        std::array<uint8_t, 6> id;
        // Entries are 8 bytes apart, starting at 0x18. The first six bytes are kept; the last two,
        // the stored length, are not compared by this test.
        for (size_t f = 0; f < 6; ++f) id[f] = B[offset + 0x18 + 8 * k + f];
        track.Ids.push_back(id);
      }
      offset += size;
    }
  return raw;
}

// All the fixtures go through one run, so this also checks that the reports come out in the order
// of the arguments: element i of the array must describe names[i].
TEST(CliInfo, RealImagesMatchTheirBytes) {
  const std::vector<std::string> names = test::RealFixtures();
  ASSERT_FALSE(names.empty());
  std::vector<std::string> args = {"info", "--json"};
  for (const std::string& name : names) args.push_back(test::RealFixture(name));
  const clitest::Result r = RunCli(args);
  ASSERT_EQ(r.Exit, 0) << r.Err;
  const json all = json::parse(r.Out);
  // Must hold before the loop, which indexes the array by fixture number.
  ASSERT_EQ(all.size(), names.size());

  for (size_t i = 0; i < names.size(); ++i) {
    SCOPED_TRACE(names[i]);
    const std::vector<uint8_t> bytes = test::ReadFile(test::RealFixture(names[i]));
    const RawImage raw = ReadRaw(bytes);
    const json& file = all[i];
    EXPECT_EQ(file.at("file"), test::RealFixture(names[i]));
    ASSERT_TRUE(file.at("loaded").get<bool>());
    const json& image = file.at("image");
    EXPECT_EQ(Value(image, "Creator"), raw.Creator);
    EXPECT_EQ(Value(image, "Format"), raw.Extended ? "Extended DSK" : "Standard DSK");
    EXPECT_EQ(Value(image, "Sides"), std::to_string(raw.Sides));
    // Counts every slot in the header's geometry, including tracks that have no block.
    EXPECT_EQ(Value(image, "Tracks total"), std::to_string(raw.Sides * raw.Tracks));
    EXPECT_EQ(Value(image, "File size"), std::to_string(bytes.size()) + " bytes");
    // This row is expected only for images with more than one side; for a single-sided one the
    // lookup must give "<absent>".
    EXPECT_EQ(Value(image, "Tracks on side 0"), raw.Sides > 1 ? std::to_string(raw.Tracks) : "<absent>");

    const json& sides = file.at("sides");
    ASSERT_EQ(sides.size(), raw.Sides);
    for (uint8_t s = 0; s < raw.Sides; ++s) {
      // An unformatted track still has an entry, so the position in the array is the physical
      // track number.
      ASSERT_EQ(sides[s].size(), raw.Tracks);
      for (uint8_t t = 0; t < raw.Tracks; ++t) {
        const RawTrack& rt = raw.Side[s][t];
        const json& row = sides[s][t].at("row");
        const json& sectors = sides[s][t].at("sectors");
        ASSERT_EQ(row.size(), 9u);
        EXPECT_EQ(row[7], "");
        EXPECT_EQ(row[8], "");
        // With no block there are no raw fields to compare, so only the zero sector count and the
        // empty sector list are checked.
        if (!rt.Present) {
          EXPECT_EQ(row[3], "0") << "track " << int{t};
          EXPECT_TRUE(sectors.empty());
          continue;
        }
        EXPECT_EQ(row[1], std::to_string(rt.Track));
        EXPECT_EQ(row[3], std::to_string(rt.Sectors));
        EXPECT_EQ(row[5], std::to_string(rt.Gap));
        // The filler is shown in hexadecimal, while the track number, sector count and gap beside
        // it are decimal.
        EXPECT_EQ(row[6], Hex2(rt.Filler));
        ASSERT_EQ(sectors.size(), rt.Sectors);
        for (size_t k = 0; k < rt.Sectors; ++k) {
          const auto& id = rt.Ids[k];
          const json& cells = sectors[k];
          ASSERT_EQ(cells.size(), 9u);
          EXPECT_EQ(cells[0], std::to_string(k));
          EXPECT_EQ(cells[1], std::to_string(id[0]));
          EXPECT_EQ(cells[2], std::to_string(id[1]));
          EXPECT_EQ(cells[3], std::to_string(id[2]));
          EXPECT_EQ(cells[4], std::to_string(id[3]));
          // Both status bytes share one cell in decimal, so 0x20 and 0x00 read "32, 0".
          EXPECT_EQ(cells[5], std::to_string(id[4]) + ", " + std::to_string(id[5]));
          // The last column is the sector's offset, which stays blank for these images.
          EXPECT_EQ(cells[8], "");
        }
      }
    }
  }
}

// Numeric rows are compared with the bytes of the block itself, and the names derived from it with
// fixed texts.
TEST(CliInfo, SpecificationBlocksOfPlus3Disks) {
  struct Case {
    const char* Name;
    std::string Format, Sided, Tracks, Analysis;
  };
  const std::vector<Case> cases = {
      {"programandala-net__solo-forth__disk_0_boot.180.dsk", "Amstrad PCW/+3 DD/SS/ST", "Single", "40",
       "Amstrad PCW/Spectrum +3 CF2"},
      {"programandala-net__solo-forth__disk_0_boot.720.dsk", "Amstrad PCW DD/DS/DT", "Double (Alternate)", "80",
       "Amstrad PCW/Spectrum +3 CF2DD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::vector<uint8_t> bytes = test::ReadFile(test::RealFixture(c.Name));
    const json file = clitest::InfoJson(test::RealFixture(c.Name));
    const json& spec = file.at("specification");
    ASSERT_TRUE(spec.is_array());
    // The block is the first 16 bytes of the first sector's data, just after the first track header.
    const uint8_t* block = bytes.data() + 0x200;
    EXPECT_EQ(Value(spec, "Format"), c.Format);
    EXPECT_EQ(Value(spec, "Sided"), c.Sided);
    EXPECT_EQ(Value(spec, "Tracks/side"), std::to_string(block[2]));
    // The same row is checked twice: against the byte on disk, and against a literal that would
    // reveal a changed fixture.
    EXPECT_EQ(Value(spec, "Tracks/side"), c.Tracks);
    EXPECT_EQ(Value(spec, "Sectors/track"), std::to_string(block[3]));
    // Sizes are stored as shift counts on 128: a code of 2 gives 512 bytes, and 3 gives 1024.
    EXPECT_EQ(Value(spec, "Sector size"), std::to_string(128 << block[4]));
    EXPECT_EQ(Value(spec, "Block size"), std::to_string(128 << block[6]));
    EXPECT_EQ(Value(spec, "Gap (read/write)"), std::to_string(block[8]));
    EXPECT_EQ(Value(file.at("image"), "Format analysis"), c.Analysis);
  }
}

// Good and bad inputs alternate, so a failure must neither stop the run nor shift the later
// results: an image, a text file, a missing file, another image and a directory.
TEST(CliInfo, JsonShapeForEachFileInArgumentOrder) {
  test::TempDir dir;
  const std::string text = dir.File("notes.txt");
  test::WriteFile(text, std::vector<uint8_t>(300, 'x'));
  const std::string hello = test::RealFixture("ha1tch__plus3__hello.dsk");
  const std::string solo = test::RealFixture("programandala-net__solo-forth__disk_0_boot.180.dsk");
  const clitest::Result r = RunCli({"info", "--json", hello, text, dir.File("missing.dsk"), solo, dir.Path().string()});
  // One failed file is enough for exit code 3, although two of the five load.
  EXPECT_EQ(r.Exit, 3);
  // The ordered variant is needed for the key check below, because plain nlohmann json sorts its
  // keys and would hide the order they were written in.
  const nlohmann::ordered_json all = nlohmann::ordered_json::parse(r.Out);
  ASSERT_EQ(all.size(), 5u);

  const std::vector<std::string> keys = {"file", "loaded", "image", "specification", "messages", "sides"};
  std::vector<std::string> got;
  for (const auto& [key, value] : all[0].items()) got.push_back(key);
  EXPECT_EQ(got, keys) << "keys in a fixed order";
  EXPECT_EQ(all[0].at("file"), hello);
  EXPECT_TRUE(all[0].at("specification").is_null()) << "hello.dsk's first sector holds no block";
  EXPECT_EQ(all[0].at("image")[0], nlohmann::ordered_json::array({"Creator", "ZenZX"}));
  for (const auto& row : all[0].at("image")) {
    ASSERT_EQ(row.size(), 2u);
    EXPECT_TRUE(row[0].is_string() && row[1].is_string());
  }

  EXPECT_EQ(all[1].at("file"), text);
  EXPECT_FALSE(all[1].at("loaded").get<bool>());
  EXPECT_EQ(all[1].at("error"), "Unknown file type. Load aborted.");
  EXPECT_FALSE(all[2].at("loaded").get<bool>());
  EXPECT_NE(all[2].at("error").get<std::string>().find("missing.dsk"), std::string::npos);

  EXPECT_TRUE(all[3].at("loaded").get<bool>());
  EXPECT_TRUE(all[3].at("specification").is_array());
  EXPECT_EQ(all[3].at("sides")[0].size(), 40u);
  EXPECT_FALSE(all[4].at("loaded").get<bool>());
  EXPECT_NE(all[4].at("error").get<std::string>().find("Is a directory"), std::string::npos);

  // The failure is reported on standard error as well as in the JSON entry.
  EXPECT_NE(r.Err.find("Unknown file type. Load aborted."), std::string::npos) << r.Err;
}

TEST(CliInfo, TextReportGoesOnPastABadFile) {
  test::TempDir dir;
  const std::string bad = dir.File("bad.dsk");
  test::WriteFile(bad, std::vector<uint8_t>(512, 0));
  const std::string solo = test::RealFixture("programandala-net__solo-forth__disk_0_boot.180.dsk");
  const clitest::Result r = RunCli({"info", bad, solo});
  EXPECT_EQ(r.Exit, 3);
  const std::vector<std::string> lines = clitest::Lines(r.Out);
  ASSERT_FALSE(lines.empty());
  // The first line of output belongs to the second file, so the failed one left nothing on
  // standard output.
  EXPECT_EQ(lines[0], solo);
  // The spaces and the line breaks are part of the match, which pins the indentation and the
  // column width too.
  EXPECT_NE(r.Out.find("  Format analysis     Amstrad PCW/Spectrum +3 CF2\n"), std::string::npos) << r.Out;
  EXPECT_NE(r.Out.find("  Specification\n    Format            Amstrad PCW/+3 DD/SS/ST\n"), std::string::npos);
  EXPECT_NE(r.Err.find(bad), std::string::npos);
  EXPECT_NE(r.Err.find("Unknown file type. Load aborted."), std::string::npos);
}

TEST(CliInfo, FileNamesAloneReportAsTheOptionParserWould) {
  // info with file names only skips the option parser; "--" sends the same names through it.
  test::TempDir dir;
  const std::string bad = dir.File("bad.dsk");
  test::WriteFile(bad, std::vector<uint8_t>(512, 0));
  // "convert" is here because it is also a command's name; after info it must be taken as a file
  // like the others.
  const std::vector<std::string> files = {test::RealFixture("programandala-net__solo-forth__disk_0_boot.180.dsk"), bad,
                                          dir.File("missing.dsk"), "convert",
                                          test::RealFixture("cpcsdk__rust.cpclib__pirate.dsk")};
  // One run has just the good image; the other has the whole list with its failures.
  for (size_t count : {size_t{1}, files.size()}) {
    std::vector<std::string> plain = {"info"}, parsed = {"info", "--"};
    plain.insert(plain.end(), files.begin(), files.begin() + static_cast<std::ptrdiff_t>(count));
    parsed.insert(parsed.end(), files.begin(), files.begin() + static_cast<std::ptrdiff_t>(count));
    const clitest::Result a = RunCli(plain), b = RunCli(parsed);
    EXPECT_EQ(a.Exit, b.Exit) << count;
    EXPECT_EQ(a.Out, b.Out) << count;
    EXPECT_EQ(a.Err, b.Err) << count;
    // Two empty outputs would compare equal and prove nothing.
    EXPECT_FALSE(a.Out.empty());
  }
}

TEST(CliInfo, MessagesAndCorruptFlagAreReported) {
  // A sector that declares more than a sector holds loads with a problem noted.
  test::TrackSpec track;
  track.Sectors = {{.C = 0, .H = 0, .R = 1, .N = 2, .ST1 = 0, .ST2 = 0, .Length = 512, .Bytes = {}}};
  std::vector<uint8_t> block = test::TrackBlock(track, true);
  // Bytes 6 and 7 of the first sector entry are its stored length, low byte first, so this
  // declares 0x8101 = 33025 bytes. Patching the finished block leaves the real 512 bytes of data
  // and the block's size as they were.
  block[0x18 + 6] = 0x01;
  block[0x18 + 7] = 0x81;
  std::vector<uint8_t> file = test::DiskHeader(true, 1, 1, 0, {static_cast<uint8_t>(block.size() / 256)});
  test::Append(file, block);
  test::TempDir dir;
  const std::string path = dir.File("odd.dsk");
  test::WriteFile(path, file);

  const json info = clitest::InfoJson(path);
  EXPECT_EQ(Value(info.at("image"), "Format"), "Extended DSK (Corrupt)");
  ASSERT_FALSE(info.at("messages").empty());
  const clitest::Result text = RunCli({"info", path});
  // A corrupt image that still loads counts as a success, unlike a file that is refused with exit
  // code 3.
  EXPECT_EQ(text.Exit, 0);
  EXPECT_NE(text.Out.find("  Messages\n    " + info.at("messages")[0].get<std::string>() + "\n"), std::string::npos)
      << text.Out;
}

TEST(CliInfo, JsonIsWrittenAsTheCompactFormOfItsTree) {
  // Written piece by piece, each file's line must still be exactly what dumping the whole
  // tree gives: two sides, a specification, messages, a failed file and an odd name.
  test::TempDir dir;
  // The track size is a 256-byte header and nine sectors of 512 bytes: 256 + 4608 = 4864 = 0x1300.
  // The blocks below are built with the same number.
  std::vector<uint8_t> file = test::DiskHeader(false, 2, 2, 0x1300);
  for (uint8_t t = 0; t < 2; ++t)
    for (uint8_t s = 0; s < 2; ++s) {
      test::TrackSpec track = test::NineSectorTrack(t, s, 0xC1);
      track.Sectors[0].Bytes = {0x00, 'G', 'R', 'Y', 'Z', 'O', 'R', 0x81, 0xE9};
      test::Append(file, test::TrackBlock(track, false, 0x1300));
    }
  // The cut falls in the last block, track 1 of side 1: its ninth sector loses all its data and
  // the eighth keeps 324 of its 512 bytes. This is what produces the messages.
  file.resize(file.size() - 700);
  // 0xE9 followed by a plain letter, and 0xFF anywhere, are ill-formed UTF-8, and the quotes need
  // escaping, so the name exercises both paths of the writer.
  const std::string odd = dir.File("\xE9t\xFF\"quote\".dsk");
  test::WriteFile(odd, file);
  const std::string bad = dir.File("bad.dsk");
  test::WriteFile(bad, std::vector<uint8_t>(256, 0xFF));
  const clitest::Result r = RunCli({"info", "--json", odd, bad});
  EXPECT_EQ(r.Exit, 3);
  const std::vector<std::string> lines = clitest::Lines(r.Out);
  // An opening bracket, one line per file and a closing bracket.
  ASSERT_EQ(lines.size(), 4u) << r.Out;
  EXPECT_EQ(lines[0], "[");
  EXPECT_EQ(lines[3], "]");
  for (size_t i = 1; i <= 2; ++i) {
    std::string line = lines[i];
    if (i == 1) {
      // The comma separates the array's elements; without it the line is a complete JSON value
      // that can be parsed alone.
      ASSERT_EQ(line.back(), ',');
      line.pop_back();
    }
    const nlohmann::ordered_json tree = nlohmann::ordered_json::parse(line);
    // The arguments ask for no indentation, no escaping of non-ASCII characters, and replacement
    // of ill-formed UTF-8. The ordered tree keeps the keys as they were read, so a difference in
    // spacing, escaping or number form fails here.
    EXPECT_EQ(tree.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace), line);
  }
  // The loop removed the comma from its own copy, so it has to be dropped again here.
  const json first = json::parse(lines[1].substr(0, lines[1].size() - 1));
  EXPECT_FALSE(first.at("messages").empty());
  EXPECT_EQ(Value(first.at("specification"), "Format"), "Amstrad CPC DD/SS/ST data");
  ASSERT_EQ(first.at("sides").size(), 2u);
  // The truncated track still lists its nine sectors, because its header with their entries
  // survived the cut.
  EXPECT_EQ(first.at("sides")[1][1].at("sectors").size(), 9u);
}

TEST(CliInfo, HostileSectorCountsStayWithinTheFile) {
  // 400 header-only blocks each declaring 255 sectors: 29 entries each are in the file.
  std::vector<uint8_t> file = test::DiskHeader(false, 200, 2, 256);
  for (int b = 0; b < 400; ++b) {
    test::TrackSpec track;
    track.Track = static_cast<uint8_t>(b / 2);
    std::vector<uint8_t> block = test::TrackBlock(track, false, 256);
    // The specification has no sectors, so the false count has to be written into the finished
    // block.
    block[0x15] = 255;
    test::Append(file, block);
  }
  test::TempDir dir;
  const std::string path = dir.File("claims.dsk");
  test::WriteFile(path, file);
  const json info = clitest::InfoJson(path);
  ASSERT_TRUE(info.at("loaded").get<bool>());
  ASSERT_EQ(info.at("sides").size(), 2u);
  size_t sectors = 0;
  for (const auto& side : info.at("sides"))
    for (const auto& track : side) sectors += track.at("sectors").size();
  // Entries start at 24 and take 8 bytes each, so a 256-byte block holds (256 - 24) / 8 = 29.
  // Believing the counts would give 102000 sectors instead of 11600.
  EXPECT_EQ(sectors, 400u * 29);
  EXPECT_EQ(info.at("messages")[0], "Side 0 track 0 indicated 255 sectors but its block held entries for only 29.");
}

TEST(CliInfo, ManyFilesStreamOneAfterAnother) {
  const std::string solo = test::RealFixture("programandala-net__solo-forth__disk_0_boot.180.dsk");
  std::vector<std::string> args = {"info", "--json"};
  for (int i = 0; i < 100; ++i) args.push_back(solo);
  const clitest::Result r = RunCli(args);
  ASSERT_EQ(r.Exit, 0) << r.Err;
  const json all = json::parse(r.Out);
  ASSERT_EQ(all.size(), 100u);
  // The last report must equal the first, so nothing may carry over from one file to the next.
  EXPECT_EQ(all[99], all[0]);
}

}  // namespace

namespace {

// The lines of a text report from the heading of a track up to the next heading.
std::vector<std::string> TrackSection(const std::string& Out, const std::string& Heading) {
  std::vector<std::string> section;
  bool in = false;
  for (const std::string& line : clitest::Lines(Out)) {
    // Each heading decides afresh, so the section opens at its own heading and closes at the next
    // one. The whole line is compared, which keeps "track 1" from also matching "track 10". Detail
    // lines are indented further and leave the state alone. A heading that never appears gives an
    // empty result.
    if (line.rfind("  Side ", 0) == 0) in = line == Heading;
    if (in) section.push_back(line);
  }
  return section;
}

TEST(CliInfo, TracksShowTheirDetailsAndEverySectorsCopiesGapsMarkersAndOffsets) {
  test::TempDir dir;
  test::TrackSpec track;
  track.SizeCode = 1;
  // The last stored byte is 0x7B whatever the length, but it is reported as a marker only where it
  // is the single byte beyond the sector's 256. Length must not be zero, since back() needs an
  // element.
  auto sector = [](uint8_t R, uint16_t Length, uint8_t ST2) {
    std::vector<uint8_t> bytes(Length, 0x22);
    bytes.back() = 0x7B;
    return test::SectorSpec{.R = R, .N = 1, .ST1 = 0x20, .ST2 = ST2, .Length = Length, .Bytes = bytes};
  };
  // Against a sector size of 256, the lengths give four cases: 256 is one plain read, 768 is three
  // copies, 300 is the data and 44 gap bytes, and 257 is the data and one marker byte.
  track.Sectors = {sector(1, 256, 0), sector(2, 768, 0x20), sector(3, 300, 0), sector(4, 257, 0x20)};
  const auto block = test::TrackBlock(track, true);
  // The size of 0 makes the second track unformatted, with no block in the file.
  auto file = test::DiskHeader(true, 2, 1, 0, {static_cast<uint8_t>(block.size() / 256), 0});
  test::Append(file, block);
  // Offsets: the first track's length and its four sectors, then the unformatted one.
  const std::string signature = "Offset-Info\r\n";
  file.insert(file.end(), signature.begin(), signature.end());
  for (const uint16_t value : {0, 6250, 150, 900, 1700, 2400, 0}) {  // the zero and the flags first
    // Each value is stored as 16 bits, low byte first: 6250 is 0x186A and goes out as 6A 18.
    file.push_back(static_cast<uint8_t>(value));
    file.push_back(static_cast<uint8_t>(value >> 8));
  }
  const std::string path = dir.File("weak.dsk");
  test::WriteFile(path, file);

  const clitest::Result plain = RunCli({"info", path});
  ASSERT_EQ(plain.Exit, 0) << plain.Err;
  // Without the option the report has no track headings.
  EXPECT_EQ(plain.Out.find("  Side 0 track 0"), std::string::npos);
  const clitest::Result r = RunCli({"info", "--tracks", path});
  ASSERT_EQ(r.Exit, 0) << r.Err;
  EXPECT_EQ(r.Out.rfind(plain.Out, 0), 0u);  // the plain report, then the tracks
  const std::vector<std::string> first = TrackSection(r.Out, "  Side 0 track 0");
  const std::vector<std::string> expected = {
      "  Side 0 track 0",
      "    Logical         0",
      "    Physical        0",
      "    Track side      0",
      "    Sectors         4",
      "    Sector size     256",
      "    Gap             78",
      "    Filler          &E5",
      "    Data rate       Unknown",
      "    Recording mode  Unknown",
      "    Track length    6250 bytes",
      // What a copy must keep of this track.
      "    Copy must keep  weak sector ID 2 (slot 1) with 3 copies",
      "    Copy must keep  4 sectors with CRC errors and data (IDs 1, 2, 3, 4)",
      "    Copy must keep  ID 3 (slot 2) keeps 44 bytes of CRC and gap after its data",
      "    Sector  Track  Side  ID  FDC size  FDC flags           Data size  Status              Offset",
      "         0      0     0   1         1      32, 0                 256  Formatted (in use)     150",
      "         1      0     0   2         1     32, 32       256, 3 copies  Formatted (in use)     900",
      "         2      0     0   3         1      32, 0  256 + 44 gap bytes  Formatted (in use)    1700",
      "         3      0     0   4         1     32, 32   256 + 0x7B marker  Formatted (in use)    2400",
  };
  // Comparing the whole section pins the order of the lines and the column alignment as well as
  // the values.
  EXPECT_EQ(first, expected);
  const std::vector<std::string> second = TrackSection(r.Out, "  Side 0 track 1");
  ASSERT_FALSE(second.empty());
  EXPECT_EQ(second.back(), "    Recording mode  Unknown");  // no length recorded, no sectors to list
  // The per-track text cannot be combined with either JSON form; that is a usage error with exit
  // code 2, distinct from the 3 of a file that fails to load.
  EXPECT_EQ(RunCli({"info", "--tracks", "--json", path}).Exit, 2);
  EXPECT_EQ(RunCli({"info", "--tracks", "--jsonl", path}).Exit, 2);
}

}  // namespace
