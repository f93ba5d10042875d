// The streaming JSON writer against the same output built as nlohmann-json trees: every
// real image, hand-built images with awkward text and sectors, failed loads, and strings
// of every kind of byte, ill-formed UTF-8 included.

#include <gtest/gtest.h>

#include <random>

#include "CliJson.h"
#include "DskBuilder.h"
#include "InfoJsonOracle.h"

using namespace quilvane;
using namespace std::string_literals;

namespace {

std::string Written(std::string_view File, TDSKImage* Image, std::string_view Error) {
  std::string out = "prefix kept:";
  cli::AppendInfoJson(out, File, Image, Error);
  EXPECT_TRUE(out.starts_with("prefix kept:"));
  return out.substr(12);
}

// Both writers on their own load of the same bytes: reading the specification block
// writes it into the model, so neither sees what the other did.
void ExpectSameJson(const std::vector<uint8_t>& Bytes, const std::string& File, void (*Adjust)(TDSKImage&) = nullptr) {
  test::Loaded ours = test::LoadBytes(Bytes), theirs = test::LoadBytes(Bytes);
  ASSERT_TRUE(ours.Image && theirs.Image);
  if (Adjust) {
    Adjust(*ours.Image);
    Adjust(*theirs.Image);
  }
  const std::string written = Written(File, ours.Image.get(), "");
  EXPECT_EQ(written, clitest::OracleInfoJson(File, theirs.Image.get(), ""));
  EXPECT_TRUE(nlohmann::json::accept(written));
}

TEST(CliJson, TextIsEscapedAsNlohmannDumpsIt) {
  const std::vector<std::string> cases = {
      "",
      "plain",
      "\0\x01\x08\x09\x0A\x0B\x0C\x0D\x1F\x20\x7F"s,
      "\"quoted\" and \\back\\slashed/",
      "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80",  // well-formed, two to four bytes
      "\xFF\xFE lone high bytes \x80\xBF",
      "\xC3(",  // a lead byte cut short by ASCII
      "\xE0\x80\x80 overlong, \xED\xA0\x80 surrogate, \xF4\x90\x80\x80 beyond U+10FFFF",
      "\xF0\x90\x80"
      "A",  // three of four bytes
      "ends cut short \xF0\x9F\x98",
      "\xC0\xAF\xC1\xBF\xF5\x80",
  };
  for (const std::string& text : cases) {
    SCOPED_TRACE(testing::PrintToString(text));
    std::string out;
    cli::AppendJsonText(out, text);
    EXPECT_EQ(out, clitest::OracleDump(text));
    out.clear();
    cli::AppendJsonModelText(out, text);
    EXPECT_EQ(out, clitest::OracleDump(clitest::OracleLatin1ToUtf8(text)));
  }
  // Short random strings, weighted to the bytes that need care.
  std::mt19937 random(20240611);
  const std::string awkward =
      "\0\x01\x1F\"\\\x7F\x80\xBF\xC2\xC3\xDF\xE0\xED\xEF\xF0\xF4\xF5\xFF"
      "a"s;
  for (int n = 0; n < 20000; ++n) {
    std::string text(random() % 9, '\0');
    for (char& c : text) c = random() % 3 ? awkward[random() % awkward.size()] : static_cast<char>(random() % 256);
    std::string out;
    cli::AppendJsonText(out, text);
    ASSERT_EQ(out, clitest::OracleDump(text)) << testing::PrintToString(text);
    out.clear();
    cli::AppendJsonModelText(out, text);
    ASSERT_EQ(out, clitest::OracleDump(clitest::OracleLatin1ToUtf8(text))) << testing::PrintToString(text);
  }
}

TEST(CliJson, RealImagesGiveTheTreesBytes) {
  const std::vector<std::string> names = test::RealFixtures();
  ASSERT_FALSE(names.empty());
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    ExpectSameJson(test::ReadFile(test::RealFixture(name)), test::RealFixture(name));
  }
}

// An extended image with a sector of every stored form, odd IDs, status bytes and fills,
// a track without sectors, and two sides.
std::vector<uint8_t> EveryKindOfSector(const std::string& Creator) {
  std::vector<test::TrackSpec> tracks;
  test::TrackSpec first = test::NineSectorTrack(0, 0, 0xC1);
  first.Filler = 0x0A;
  first.Gap = 0x2A;
  first.Sectors[0].Bytes.assign(512, 0x0A);  // the track's filler
  first.Sectors[1].Bytes.assign(512, 0xE5);  // another filler
  first.Sectors[2].Length = 1536;            // three copies
  first.Sectors[3].Length = 544;             // data and gap bytes
  first.Sectors[4].Length = 256;             // less than declared
  first.Sectors[5].Length = 0;               // nothing stored
  first.Sectors[6].ST1 = 0x20;               // data error
  first.Sectors[6].ST2 = 0x60;
  first.Sectors[7].R = 0xFF;
  first.Sectors[7].N = 6;  // 8K declared, 512 stored
  first.Sectors[8].N = 0;
  first.Sectors[8].Length = 128;
  test::SectorSpec marked{.R = 0xCA, .N = 1, .ST1 = 0x20, .ST2 = 0x20, .Length = 257};
  marked.Bytes.assign(257, 0x11);
  marked.Bytes.back() = 0x7B;  // one read and its marker
  first.Sectors.push_back(marked);
  tracks.push_back(first);
  test::TrackSpec empty;
  empty.Track = 0;
  empty.Side = 1;
  tracks.push_back(empty);
  tracks.push_back(test::NineSectorTrack(1, 0, 0x41, 0x00));
  tracks.push_back(test::NineSectorTrack(1, 1, 0x01, 0xFF));
  tracks.push_back(test::NineSectorTrack(2, 0));  // its block cut to the header: declared, none stored
  tracks.push_back(test::NineSectorTrack(2, 1));

  std::vector<std::vector<uint8_t>> blocks;
  std::vector<uint8_t> sizes;
  for (const test::TrackSpec& track : tracks) {
    blocks.push_back(track.Sectors.empty() ? std::vector<uint8_t>() : test::TrackBlock(track, true));
    if (blocks.size() == 5) blocks.back().resize(256);
    sizes.push_back(static_cast<uint8_t>(blocks.back().size() / 256));
  }
  std::vector<uint8_t> file = test::DiskHeader(true, 3, 2, 0, sizes, Creator);
  for (const auto& block : blocks) test::Append(file, block);
  return file;
}

TEST(CliJson, AwkwardImagesGiveTheTreesBytes) {
  const std::vector<std::string> creators = {"TESTER", "\x01\x08\t\n\r\"\\\x1F\x7F\x80\x9F\xFF\xC3",
                                             "\xE0\x80\xF0\x90\x80"
                                             "A\xED\xA0\x80z"};
  const std::vector<std::string> names = {"plain.dsk", "name\x01\x1F\"q\\b\xFF\xC3(.dsk",
                                          "bad\xE0\x80\xF0\x90\x80"
                                          "A\xED\xA0\x80z\xC3.dsk",
                                          "ok\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80.dsk", "cut\xF0\x9F\x98"};
  for (const std::string& creator : creators)
    for (const std::string& name : names) {
      SCOPED_TRACE(testing::PrintToString(creator) + " " + testing::PrintToString(name));
      ExpectSameJson(EveryKindOfSector(creator), name, [](TDSKImage& Image) {
        Image.Messages = {"", "nul \0 tab \t quote \" backslash \\ del \x7F"s, "\x80\xA0\xE9\xFF"};
        Image.ContainerName = "archive\x01.zip: in\xFF\"side.dsk";
        Image.ContainerComment = "line one\r\nline \\two\\";
      });
    }
  // The sectors the image is for did make it into the report.
  test::Loaded loaded = test::LoadBytes(EveryKindOfSector("TESTER"));
  ASSERT_TRUE(loaded.Image);
  const std::string written = Written("x.dsk", loaded.Image.get(), "");
  for (const char* part : {"3 copies", "gap bytes", "\"256 + 0x7B marker\"", "\"0 (512)\"", "\"32, 96\"",
                           "\"Unformatted\"", "\"Formatted (track filler)\"", "\"0A\""})
    EXPECT_NE(written.find(part), std::string::npos) << part;
}

TEST(CliJson, DamagedAndFailedLoadsGiveTheTreesBytes) {
  // A truncated image loads with messages; no image at all writes the error instead.
  std::vector<uint8_t> cut = EveryKindOfSector("TESTER");
  cut.resize(cut.size() - 700);
  ExpectSameJson(cut, "cut.dsk");
  for (const std::string& error : {std::string(), std::string("x.dsk: No such file or directory"),
                                   "bad\xFF\xC3(.dsk: Unknown file type.\nLoad aborted. \"\\\" \x01\x1F\x7F"s}) {
    for (const std::string& name : {std::string("x.dsk"), std::string("bad\xFF\xC3(.dsk")}) {
      SCOPED_TRACE(testing::PrintToString(error) + " " + testing::PrintToString(name));
      EXPECT_EQ(Written(name, nullptr, error), clitest::OracleInfoJson(name, nullptr, error));
    }
  }
}

}  // namespace

// A report handed to a sink as it is made is the same text, in pieces no larger than the
// threshold and a track's rows: what is held stays bounded however many tracks there are.
TEST(CliJson, StreamedReportIsTheSameTextInBoundedPieces) {
  auto image = test::MakeImage(2, 160, 29, 128);
  std::string whole = "[\n";
  cli::AppendInfoJson(whole, "big.dsk", image.get(), "");
  ASSERT_GT(whole.size(), 2 * cli::JsonSinkThreshold);  // big enough to need several pieces

  std::string streamed, held = "[\n";
  size_t pieces = 0, largest = 0;
  cli::AppendInfoJson(held, "big.dsk", image.get(), "", [&](std::string_view Piece) {
    streamed += Piece;
    ++pieces;
    largest = std::max(largest, Piece.size());
  });
  EXPECT_GE(pieces, 2u);
  // One track's rows (29 sectors of under 100 characters) past the threshold at most.
  EXPECT_LT(largest, cli::JsonSinkThreshold + 30 * 100);
  EXPECT_LT(held.size(), cli::JsonSinkThreshold + 30 * 100);
  EXPECT_EQ(streamed + held, whole);
}
