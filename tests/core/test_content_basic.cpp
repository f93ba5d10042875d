// Locomotive, Sinclair and SAM BASIC listings: the documented byte forms, every real
// AMSDOS BASIC file listed whole and tokenised back byte for byte.

#include <gtest/gtest.h>

#include <filesystem>

#include "Content/Content.h"
#include "Content/LocomotiveTokens.h"
#include "CpmFileSystem.h"
#include "DskImage.h"

using namespace quilvane;

namespace {

std::vector<uint8_t> Hex(const char* Text) {
  std::vector<uint8_t> out;
  for (const char* p = Text; *p;) {
    if (*p == ' ') {
      ++p;
      continue;
    }
    out.push_back(static_cast<uint8_t>(std::stoi(std::string(p, 2), nullptr, 16)));
    p += 2;
  }
  return out;
}

// Each line of the program the content notes list by hand, with what LIST shows.
struct TLocoCase {
  const char* Bytes;
  const char* Listed;
};
const TLocoCase LocoCases[] = {
    {"1b 00 0a 00 bf 20 22 48 49 22 3b 20 03 00 00 e1 01 c0 20 63 6f 6d 6d 65 6e 74 00",
     "10 PRINT \"HI\"; a$' comment"},
    {"19 00 14 00 a1 20 0d 00 00 f8 ef 0f 20 eb 20 1e 0a 00 01 97 20 1e 14 00 00", "20 IF x=1 THEN 10 ELSE 20"},
    {"21 00 1e 00 a5 20 04 00 00 e2 ef 1f 00 00 00 40 81 f4 19 c8 f4 1a 39 30 f4 1c ff 00 f4 1b 05 00 00",
     "30 LET b!=1.5+200+12345+&FF+&X101"},
    {"13 00 28 00 7c 00 44 49 d2 01 c5 20 72 65 73 74 20 3a 00", "40 |DIR:REM rest :"},
    {"17 00 32 00 bf 20 ff 12 28 1a 00 c0 29 2c ff 45 01 83 20 1c 00 bb 00", "50 PRINT PEEK(-16384),RND:CALL &BB00"},
    {"20 00 3c 00 a5 20 02 00 00 e3 ef 1f 98 6e 12 03 77 01 9e 20 0d 00 00 69 b1 ef 0f 20 ec 20 18 00",
     "60 LET c%=0.001:FOR i1=1 TO 10"},
    // No stored space after FOR: LIST supplies one between the keyword and the name.
    {"0d 00 46 00 9e 0d 00 00 69 b1 ef 0f 00", "70 FOR i1=1"},
    // A control byte in a string, and a backslash that would read as an escape.
    {"0e 00 50 00 bf 22 41 07 5c 78 34 31 22 00", "80 PRINT\"A\\x07\\x5Cx41\""},
};

TEST(ContentLocomotive, ListsTheDocumentedLineForms) {
  std::vector<uint8_t> program;
  for (const TLocoCase& c : LocoCases) {
    const std::vector<uint8_t> line = Hex(c.Bytes);
    const TLocoListing one = ListLocomotiveBasic([&] {
      std::vector<uint8_t> p = line;
      p.push_back(0);
      p.push_back(0);
      return p;
    }());
    ASSERT_EQ(one.Lines.size(), 1u) << c.Listed;
    EXPECT_EQ(one.Lines[0], c.Listed);
    EXPECT_EQ(one.UnknownTokens, 0u) << c.Listed;
    program.insert(program.end(), line.begin(), line.end());
  }
  program.insert(program.end(), {0, 0, 0x1A, 0x1A});
  const TLocoListing all = ListLocomotiveBasic(program);
  EXPECT_EQ(all.Lines.size(), std::size(LocoCases));
  EXPECT_EQ(all.BytesAfterEnd, 2u);
  EXPECT_EQ(all.ProgramBytes, program.size() - 2);
  // Tokenised again it lists the same. (Bytes differ where these hand-made lines use forms
  // the machine does not write: 18 for 10, no stored space before ELSE.)
  const TTokenised back = TokeniseLocomotiveBasic(all.Joined());
  EXPECT_TRUE(back.Ok);
  EXPECT_EQ(ListLocomotiveBasic(back.Bytes).Lines, all.Lines);
}

TEST(ContentLocomotive, PrintsRealsAsListDoes) {
  struct TCase {
    const char* Bytes;
    const char* Text;
  } cases[] = {{"00 00 00 40 81", "1.5"},
               {"98 6e 12 03 77", "0.001"},
               {"00 00 00 00 00", "0"},
               {"00 00 00 80 81", "-1"},
               {"00 00 00 00 90", "32768"},
               {"00 00 00 00 a0", "2.14748365E+09"},
               {"00 00 00 00 a1", "4.2949673E+09"},
               {"00 f9 02 15 a2", "1E+10"},
               {"a2 da 0f 49 82", "3.14159265"}};
  for (const TCase& c : cases) {
    const std::vector<uint8_t> b = Hex(c.Bytes);
    EXPECT_EQ(LocomotiveReal(std::span<const uint8_t, 5>(b.data(), 5)), c.Text) << c.Bytes;
  }
}

TEST(ContentLocomotive, ReportsProtectedProgramsAndBadRecords) {
  const TLocoListing p = ListLocomotiveBasic(Hex("07 00 0a 00 c5 00 00"), 0x170, true);
  EXPECT_TRUE(p.Protected);
  EXPECT_FALSE(p.Decoded);
  EXPECT_TRUE(p.Lines.empty());
  // A record that claims more than the file holds stops the listing with a note.
  const TLocoListing cut = ListLocomotiveBasic(Hex("06 00 0a 00 c5 00 40 00 14 00"));
  EXPECT_EQ(cut.Lines.size(), 1u);
  EXPECT_FALSE(cut.Notes.empty());
  // Unused codes are counted, never guessed.
  const TLocoListing unknown = ListLocomotiveBasic(Hex("08 00 0a 00 e2 ff 30 00 00 00"));
  EXPECT_EQ(unknown.UnknownTokens, 2u);
  EXPECT_EQ(unknown.Lines[0], "10 \\xE2\\xFF\\x30");
}

// Every BASIC file with an AMSDOS header on the real disks.
struct TRealBasic {
  std::string Where;
  std::vector<uint8_t> Data;
  uint16_t Load = 0;
};
std::vector<TRealBasic> RealAmsdosBasic(size_t& Protected) {
  std::vector<TRealBasic> out;
  Protected = 0;
  std::vector<std::filesystem::path> images;
  for (const auto& e : std::filesystem::directory_iterator(QUILVANE_REAL_FIXTURES_DIR))
    if (e.path().extension() == ".dsk") images.push_back(e.path());
  std::sort(images.begin(), images.end());
  for (const auto& path : images) {
    TLoadResult loaded = LoadImageFile(path.string());
    if (!loaded.Image) continue;
    std::string message;
    auto fs = TCpmFileSystem::Open(*loaded.Image, message);
    if (!fs) continue;
    for (const TCpmFile& f : fs->Files()) {
      if (f.Deleted || f.Header.Kind != fhAmsdos || ((f.Header.Type >> 1) & 7) != 0) continue;
      if (f.Header.Type & 1) {
        ++Protected;
        continue;
      }
      TRealBasic b;
      b.Where = path.filename().string() + " " + f.Name;
      std::string error;
      if (!fs->Extract(f, ceData, b.Data, error)) continue;  // unreadable blocks (copy protection)
      b.Load = f.Header.Load;
      out.push_back(std::move(b));
    }
  }
  return out;
}

// Files whose text reads two ways: typed without a space where LIST puts one
// ("PRINT CHR$", "PRINT y$"), or holding the 0B variable code of a program never run.
const std::string AmbiguousFiles[] = {
    "cpcsdk__rust.cpclib__pirate.dsk BLOCK.N25",
    "muckypaws__AmstradCPC__8kSectAndSpeedlock.dsk CREATE.BAS",
    "muckypaws__AmstradCPC__8kSectAndSpeedlock.dsk CREATOR.BAK",
    "muckypaws__AmstradCPC__8kSectAndSpeedlock.dsk CREATOR.BAS",
    "muckypaws__AmstradCPC__ChoiceCheatsVolume3DiskMasterAdjusted.dsk HITSQUAD.TPE",
    "muckypaws__AmstradCPC__ChoiceCheatsVolume3DiskMasterAdjusted.dsk TTURBOV8.TPE",
    "muckypaws__AmstradCPC__SpeedlockCopiers.dsk HARDINKS.BAS",
};

TEST(ContentLocomotive, ListsEveryRealBasicFileWholeAndTokenisesItBack) {
  size_t protectedFiles = 0;
  const auto files = RealAmsdosBasic(protectedFiles);
  ASSERT_GE(files.size(), 50u);
  size_t roundTrips = 0, sameListing = 0, lines = 0;
  for (const TRealBasic& f : files) {
    const TLocoListing l = ListLocomotiveBasic(f.Data, f.Load);
    EXPECT_EQ(l.UnknownTokens, 0u) << f.Where;
    EXPECT_TRUE(std::is_sorted(l.LineNumbers.begin(), l.LineNumbers.end()) &&
                std::adjacent_find(l.LineNumbers.begin(), l.LineNumbers.end()) == l.LineNumbers.end())
        << f.Where;
    EXPECT_EQ(l.ProgramBytes + l.BytesAfterEnd, f.Data.size()) << f.Where;
    EXPECT_GE(l.ProgramBytes, 2u) << f.Where;
    lines += l.Lines.size();
    const TTokenised t = TokeniseLocomotiveBasic(l.Joined());
    const std::vector<uint8_t> program(f.Data.begin(), f.Data.begin() + static_cast<long>(l.ProgramBytes));
    if (t.Bytes == program) {
      ++roundTrips;
      continue;
    }
    // The text cannot tell everything: a space LIST adds reads as one typed, and the
    // variable codes 0B and 0D print alike. Such files must still list the same.
    if (std::find(std::begin(AmbiguousFiles), std::end(AmbiguousFiles), f.Where) != std::end(AmbiguousFiles)) {
      EXPECT_EQ(ListLocomotiveBasic(t.Bytes, f.Load).Lines, l.Lines) << f.Where;
      ++sameListing;
      continue;
    }
    {
      size_t at = 0;
      while (at < t.Bytes.size() && at < program.size() && t.Bytes[at] == program[at]) ++at;
      // Name the line: the record that holds the first difference.
      size_t record = 0, index = 0;
      while (index + 1 < l.Lines.size() && record + (program[record] | (program[record + 1] << 8)) <= at) {
        record += program[record] | (program[record + 1] << 8);
        ++index;
      }
      auto bytes = [record](const std::vector<uint8_t>& B) {
        std::string s;
        char h[4];
        for (size_t i = record; i < std::min(B.size(), record + (B[record] | (B[record + 1] << 8))); ++i) {
          std::snprintf(h, sizeof h, "%02x ", B[i]);
          s += h;
        }
        return s;
      };
      ADD_FAILURE() << f.Where << ": tokenised differs in \"" << (index < l.Lines.size() ? l.Lines[index] : "")
                    << "\"\n file " << bytes(program) << "\n ours " << bytes(t.Bytes);
    }
  }
  std::cout << "[ content ] " << files.size() << " real AMSDOS BASIC files (" << lines << " lines) listed, "
            << roundTrips << " tokenised back byte for byte, " << sameListing << " to a program that lists the same; "
            << protectedFiles << " protected ones reported\n";
  EXPECT_EQ(roundTrips + sameListing, files.size());
}

}  // namespace
