// info's two reports of one image, the text (--tracks) and the JSON, read back and held
// against each other: the real images, plain and inside zip and gzip archives, and a
// built image with every stored form of a sector.

#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "CliRun.h"
#include "DskBuilder.h"

using namespace quilvane;
using clitest::RunCli;

namespace {

// A line's cells: the columns are at least two spaces apart, and no cell holds two but
// the last, which runs to the end of the line (a value may end in spaces).
std::vector<std::string> Cells(const std::string& Line) {
  std::vector<std::string> cells;
  size_t at = Line.find_first_not_of(' ');
  while (at != std::string::npos) {
    const size_t end = Line.find("  ", at);
    const size_t next = end == std::string::npos ? end : Line.find_first_not_of(' ', end);
    cells.push_back(next == std::string::npos ? Line.substr(at) : Line.substr(at, end - at));
    at = next;
  }
  return cells;
}

struct TTextTrack {
  std::string Heading;
  std::map<std::string, std::string> Details;
  std::vector<std::vector<std::string>> Sectors;
};

struct TTextImage {
  std::string Name;
  std::vector<std::vector<std::string>> Image, Specification;
  bool HasSpecification = false;
  std::vector<std::string> Messages;
  std::vector<TTextTrack> Tracks;
};

// The text report of info --tracks, image by image, as its layout gives it.
std::vector<TTextImage> ParseText(const std::string& Text) {
  enum { kImage, kSpecification, kMessages, kTrack, kSectors } part = kImage;
  std::vector<TTextImage> images;
  for (const std::string& line : clitest::Lines(Text)) {
    const size_t indent = line.find_first_not_of(' ');
    if (indent == std::string::npos) continue;
    if (indent == 0) {
      images.push_back({line});
      part = kImage;
      continue;
    }
    if (images.empty()) {
      ADD_FAILURE() << "a line before the first image: " << line;
      continue;
    }
    TTextImage& image = images.back();
    if (indent == 2) {
      if (line == "  Specification") {
        part = kSpecification;
        image.HasSpecification = true;
      } else if (line == "  Messages") {
        part = kMessages;
      } else if (line.starts_with("  Side ") && line.find(" track ") != std::string::npos) {
        part = kTrack;
        image.Tracks.push_back({line.substr(2)});
      } else {
        image.Image.push_back(Cells(line));
      }
      continue;
    }
    switch (part) {
      case kSpecification:
        image.Specification.push_back(Cells(line));
        break;
      case kMessages:
        image.Messages.push_back(line.substr(4));
        break;
      case kTrack:
        if (line.starts_with("    Sector  ")) {
          part = kSectors;
        } else {
          const std::vector<std::string> cells = Cells(line);
          image.Tracks.back().Details[cells.at(0)] = cells.size() > 1 ? cells[1] : "";
        }
        break;
      case kSectors:
        image.Tracks.back().Sectors.push_back(Cells(line));
        break;
      default:
        ADD_FAILURE() << "an unexpected line: " << line;
    }
  }
  return images;
}

// A JSON row as the text shows it: without the trailing cells that are empty.
std::vector<std::string> Shown(const nlohmann::json& Row) {
  std::vector<std::string> cells = Row.get<std::vector<std::string>>();
  while (!cells.empty() && cells.back().empty()) cells.pop_back();
  return cells;
}

// Every fact the JSON gives of each image is what the text says of it.
void ExpectSameReports(const std::vector<std::string>& Files) {
  std::vector<std::string> args = {"info", "--json"};
  args.insert(args.end(), Files.begin(), Files.end());
  const clitest::Result json = RunCli(args);
  args[1] = "--tracks";
  const clitest::Result text = RunCli(args);
  ASSERT_EQ(json.Exit, 0) << json.Err;
  ASSERT_EQ(text.Exit, 0) << text.Err;
  const nlohmann::json reports = nlohmann::json::parse(json.Out);
  const std::vector<TTextImage> images = ParseText(text.Out);
  ASSERT_EQ(reports.size(), images.size());
  for (size_t i = 0; i < images.size(); ++i) {
    const nlohmann::json& report = reports[i];
    const TTextImage& image = images[i];
    SCOPED_TRACE(image.Name);
    EXPECT_EQ(report.at("file"), image.Name);
    ASSERT_EQ(report.at("image").size(), image.Image.size());
    for (size_t r = 0; r < image.Image.size(); ++r) EXPECT_EQ(Shown(report["image"][r]), image.Image[r]);
    EXPECT_EQ(!report.at("specification").is_null(), image.HasSpecification);
    if (image.HasSpecification) {
      ASSERT_EQ(report["specification"].size(), image.Specification.size());
      for (size_t r = 0; r < image.Specification.size(); ++r)
        EXPECT_EQ(Shown(report["specification"][r]), image.Specification[r]);
    }
    EXPECT_EQ(report.at("messages").get<std::vector<std::string>>(), image.Messages);
    size_t t = 0;
    for (const auto& side : report.at("sides"))
      for (const auto& track : side) {
        ASSERT_LT(t, image.Tracks.size());
        const TTextTrack& shown = image.Tracks[t++];
        SCOPED_TRACE(shown.Heading);
        // The list row: logical, physical, bytes, sectors, sector size, gap, filler.
        const auto row = track.at("row").get<std::vector<std::string>>();
        const std::map<std::string, std::string>& details = shown.Details;
        EXPECT_EQ(details.at("Logical"), row.at(0));
        EXPECT_EQ(details.at("Physical"), row.at(1));
        EXPECT_EQ(details.at("Sectors"), row.at(3));
        EXPECT_EQ(details.at("Sector size"), row.at(4));
        EXPECT_EQ(details.at("Gap"), row.at(5));
        // The text marks the fill byte as hex; the JSON row keeps its two bare digits.
        EXPECT_EQ(details.at("Filler"), "&" + row.at(6));
        ASSERT_EQ(track.at("sectors").size(), shown.Sectors.size());
        for (size_t k = 0; k < shown.Sectors.size(); ++k) {
          const std::vector<std::string> cells = Shown(track["sectors"][k]);
          ASSERT_EQ(cells.size(), 8u);
          // The text may add the offset the file recorded; the rest is the same row.
          ASSERT_GE(shown.Sectors[k].size(), cells.size());
          EXPECT_EQ(std::vector<std::string>(shown.Sectors[k].begin(), shown.Sectors[k].begin() + 8), cells)
              << "sector " << k;
        }
      }
    EXPECT_EQ(t, image.Tracks.size());
  }
}

// One track with a sector of every stored form: copies, gap bytes, markers, short data.
std::vector<uint8_t> EveryStoredForm() {
  test::TrackSpec track = test::NineSectorTrack(0, 0, 0x41);
  auto weak = [](test::SectorSpec& Sector, uint16_t Length, uint8_t N, int Last) {
    Sector.N = N;
    Sector.Length = Length;
    Sector.ST1 = Sector.ST2 = 0x20;
    Sector.Bytes.assign(Length, 0x5A);
    if (Last >= 0) Sector.Bytes.back() = static_cast<uint8_t>(Last);
  };
  weak(track.Sectors[1], 257, 1, 0x7B);   // one read and a marker
  weak(track.Sectors[2], 4097, 5, 0x7B);  // the same of 4 KB
  weak(track.Sectors[3], 1536, 2, -1);    // three copies
  weak(track.Sectors[4], 1537, 2, 0x7B);  // gap bytes and a marker
  weak(track.Sectors[5], 49152, 6, -1);   // six copies of 8 KB
  track.Sectors[6].Length = 544;          // gap bytes
  track.Sectors[7].Length = 117;          // short data
  track.Sectors[8].Length = 0;            // none
  const auto block = test::TrackBlock(track, true);
  auto file = test::DiskHeader(true, 1, 1, 0, {static_cast<uint8_t>(block.size() / 256)});
  test::Append(file, block);
  return file;
}

TEST(CliReport, TextAndJsonSayTheSameOfEveryRealImage) {
  std::vector<std::string> files;
  for (const std::string& name : test::RealFixtures()) files.push_back(test::RealFixture(name));
  ASSERT_GE(files.size(), 14u);
  ExpectSameReports(files);
}

TEST(CliReport, TextAndJsonSayTheSameOfImagesInArchives) {
  REQUIRE_PEER("zip");
  REQUIRE_PEER("gzip");
  test::TempDir dir;
  test::WriteFile(dir.File("forms.dsk"), EveryStoredForm());
  std::string copy = "cd " + test::Quote(dir.Path().string());
  for (const std::string& name : test::RealFixtures()) copy += " && cp " + test::Quote(test::RealFixture(name)) + " .";
  ASSERT_EQ(test::Run(copy + " && zip -q all.zip *.dsk && gzip -k forms.dsk").Exit, 0);
  ExpectSameReports({dir.File("all.zip"), dir.File("forms.dsk.gz")});
}

TEST(CliReport, EveryStoredFormReadsTheSameInTextAndJson) {
  test::TempDir dir;
  const std::string path = dir.File("forms.dsk");
  test::WriteFile(path, EveryStoredForm());
  ExpectSameReports({path});
  // The marker rule decides both: JSON takes no shortcut past it.
  const nlohmann::json report = clitest::InfoJson(path);
  const auto& sectors = report.at("sides").at(0).at(0).at("sectors");
  const std::vector<std::string> sizes = {"512",
                                          "256 + 0x7B marker",
                                          "4096 + 0x7B marker",
                                          "512, 3 copies",
                                          "512 + 1024 gap bytes + 0x7B marker",
                                          "8192, 6 copies",
                                          "512 + 32 gap bytes",
                                          "117",
                                          "0"};
  ASSERT_EQ(sectors.size(), sizes.size());
  for (size_t k = 0; k < sizes.size(); ++k) EXPECT_EQ(sectors[k].at(6), sizes[k]) << k;
}

// check names what makes a strict reader ignore an Offset-Info block, and the sector rows
// of info --tracks mark the offsets it would refuse.
TEST(CliReport, CheckAndTrackRowsNameInvalidOffsets) {
  struct Case {
    const char* Name;
    std::vector<uint16_t> Values;  // the track's length, then its nine sectors' offsets
    uint8_t Flags;
    std::string Finding, Cell;  // Cell: sector 2's offset as the rows show it
  };
  const Case cases[] = {
      {"decreasing",
       {6250, 100, 700, 650, 1900, 2500, 3100, 3700, 4300, 4900},
       0,
       "Side 0 track 0 sector 2: its Offset-Info offset 650 is not after the one before it (700); other tools ignore "
       "the block.",
       "650 (invalid: not after the sector before)"},
      {"past the track",
       {6250, 100, 700, 6300, 6400, 6500, 6600, 6700, 6800, 6900},
       0,
       "Side 0 track 0 sector 2: its Offset-Info offset 6300 is not below the track's length of 6250; other tools "
       "ignore the block.",
       "6300 (invalid: past the track's length)"},
      {"no length",
       {0, 100, 700, 1300, 1900, 2500, 3100, 3700, 4300, 4900},
       0,
       "Side 0 track 0: the Offset-Info block gives it no length though it has sectors; other tools ignore the "
       "block.",
       "1300 (invalid: no track length)"},
      {"flags set",
       {6250, 100, 700, 1300, 1900, 2500, 3100, 3700, 4300, 4900},
       2,
       "The Offset-Info block's bytes 13 and 14 (a zero and its flags) are 0 and 2, not 0 and 0; other tools ignore "
       "the block.",
       "1300"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    test::TempDir dir;
    auto file = test::DiskHeader(true, 1, 1, 0, {0x13});
    test::Append(file, test::TrackBlock(test::NineSectorTrack(0, 0), true));
    const std::string signature = "Offset-Info\r\n";
    file.insert(file.end(), signature.begin(), signature.end());
    file.push_back(0);
    file.push_back(c.Flags);
    for (const uint16_t value : c.Values) {
      file.push_back(static_cast<uint8_t>(value));
      file.push_back(static_cast<uint8_t>(value >> 8));
    }
    const std::string path = dir.File("offsets.dsk");
    test::WriteFile(path, file);
    const clitest::Result check = RunCli({"check", path});
    EXPECT_EQ(check.Out, c.Finding + "\n");
    const std::vector<TTextImage> text = ParseText(RunCli({"info", "--tracks", path}).Out);
    ASSERT_EQ(text.size(), 1u);
    ASSERT_EQ(text[0].Tracks.size(), 1u);
    const auto& rows = text[0].Tracks[0].Sectors;
    ASSERT_EQ(rows.size(), 9u);
    ASSERT_EQ(rows[2].size(), 9u);
    EXPECT_EQ(rows[2][8], c.Cell);
    EXPECT_EQ(text[0].Messages, std::vector<std::string>{c.Finding});
  }
}

}  // namespace

// check says what a copy must keep after its findings, in text and JSON; such features
// are no findings, so a disk that has nothing else wrong still checks clean.
TEST(CliReport, CheckListsWhatACopyMustKeep) {
  const std::string pinball = test::RealFixture("muckypaws__AmstradCPC__PinballCode.dsk");
  const std::string plain = test::RealFixture("ha1tch__plus3__hello.dsk");
  clitest::Result r = clitest::RunCli({"check", pinball});
  EXPECT_EQ(r.Exit, 0) << r.Err;
  EXPECT_NE(r.Out.find("no findings\nA copy must keep:\n  side 0 track 27: ID 196 (slot 9) names cylinder 26\n"
                       "  side 0 track 27: CRC error with data in ID 196 (slot 9)\n"),
            std::string::npos)
      << r.Out;
  r = clitest::RunCli({"check", "--json", pinball});
  ASSERT_EQ(r.Exit, 0) << r.Err;
  const nlohmann::json copy = nlohmann::json::parse(r.Out).at("copy");
  ASSERT_EQ(copy.size(), 2u);
  EXPECT_EQ(copy[0].at("kind"), "other-cylinder");
  EXPECT_EQ(copy[0].at("track"), 27);
  EXPECT_EQ(copy[0].at("values"), nlohmann::json::array({26}));
  EXPECT_EQ(copy[1].at("kind"), "crc-error");
  EXPECT_EQ(copy[1].at("slots"), nlohmann::json::array({9}));

  r = clitest::RunCli({"check", plain});
  EXPECT_EQ(r.Out.find("A copy must keep"), std::string::npos) << r.Out;
  r = clitest::RunCli({"check", "--json", plain});
  EXPECT_TRUE(nlohmann::json::parse(r.Out).at("copy").empty()) << r.Out;
}
