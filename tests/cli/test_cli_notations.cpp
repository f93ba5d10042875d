// The notations every command shares: numbers in the field's forms, one set of --format
// names, attrib's chmod-style changes, and ls saying which base it prints.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "CliAttribChanges.h"
#include "CliFormatNames.h"
#include "CliNumbers.h"
#include "CliRun.h"
#include "Containers.h"
#include "CpmFileSystem.h"
#include "DskFormatSpecification.h"

namespace {

using clitest::RunCli;

// Checks the shared parsers directly and then through the commands that use them: numbers, format
// names, attribute changes and the address columns of ls. The direct tests walk tables of accepted
// and refused words, while the command tests compare results across spellings, taking one spelling
// as the reference. Where a word is refused, the tests also look for a message and, in several
// places, for an untouched image or an output that was not made. Tests that write use their own
// temporary folder.
TEST(CliNumbers, EveryNotationReadsTheSameValue) {
  struct Case {
    const char* Text;
    bool Ok;
    int32_t Value;
  };
  // A trailing h outranks a leading 0B: "0B00h" is hexadecimal B00, while "0b102" fails on its 2.
  // A sign goes before the prefix, so "-&10" is -16 but "&-1" is refused. 80000000h is 2147483648,
  // one more than int32_t holds, yet with a minus it is exactly INT32_MIN.
  const Case cases[] = {
      {"16384", true, 16384},   {"&4000", true, 0x4000},  {"#4000", true, 0x4000},  {"$4000", true, 0x4000},
      {"0x4000", true, 0x4000}, {"0X4000", true, 0x4000}, {"4000h", true, 0x4000},  {"4000H", true, 0x4000},
      {"&H4000", true, 0x4000}, {"&hc000", true, 0xC000}, {"0C000h", true, 0xC000}, {"0B00h", true, 0xB00},
      {"&X1010", true, 10},     {"0b1010", true, 10},     {"-&10", true, -16},      {"+12", true, 12},
      {"0", true, 0},           {"007", true, 7},         {"h", false, 0},          {"&", false, 0},
      {"#", false, 0},          {"0x", false, 0},         {"", false, 0},           {"12h3", false, 0},
      {"&-1", false, 0},        {"0x0x1", false, 0},      {"4000hh", false, 0},     {"&G", false, 0},
      {"1 2", false, 0},        {"0b102", false, 0},      {"80000000h", false, 0},  {"-80000000h", true, INT32_MIN},
      {"12.5", false, 0},
  };
  for (const Case& c : cases) {
    // No row expects -12345, so a parser that reports success without storing a value fails.
    int32_t value = -12345;
    EXPECT_EQ(cli::ParseNumber(c.Text, value), c.Ok) << c.Text;
    // What a refused word leaves in value is not checked, so callers should not rely on it.
    if (c.Ok) {
      EXPECT_EQ(value, c.Value) << c.Text;
    }
  }
}

// A put's load and exec addresses and a dump's sector place, in each notation.
TEST(CliNumbers, CommandsTakeEveryNotation) {
  test::TempDir dir;
  const std::string image = dir.File("n.dsk");
  ASSERT_EQ(RunCli({"new", image, "--format", "cpcdata"}).Exit, 0);
  test::WriteFile(dir.File("code.bin"), std::vector<uint8_t>(300, 0xC9));
  // Five spellings of 16384, so the listing below must show 0x4000 for each file.
  const char* notations[] = {"&4000", "#4000", "0x4000", "4000h", "16384"};
  int n = 0;
  for (const char* load : notations) {
    // The counter gives C0.BIN to C4.BIN, so no put meets a name that is already on the disk.
    const std::string name = "C" + std::to_string(n++) + ".BIN";
    const clitest::Result put = RunCli(
        {"put", image, dir.File("code.bin"), "--as", name, "--amsdos", "binary", "--load", load, "--exec", load});
    ASSERT_EQ(put.Exit, 0) << load << ": " << put.Err;
  }
  const clitest::Result ls = RunCli({"ls", image, "--json"});
  ASSERT_EQ(ls.Exit, 0) << ls.Err;
  const nlohmann::json listed = nlohmann::json::parse(ls.Out);
  // The count is checked first because the loop below would pass silently over an empty list.
  ASSERT_EQ(listed.at("files").size(), std::size(notations));
  for (const auto& f : listed.at("files")) {
    EXPECT_EQ(f.at("load"), 0x4000) << f.dump();
    EXPECT_EQ(f.at("exec"), 0x4000) << f.dump();
  }
  // The plain decimal dump is the reference; the other spellings must print exactly the same text.
  const clitest::Result decimal = RunCli({"dump", image, "0", "2", "1"});
  ASSERT_EQ(decimal.Exit, 0) << decimal.Err;
  // Both rows spell 0, 2, 1. The first names its type because a bare braced list gives the loop
  // nothing to deduce from.
  for (const std::vector<std::string>& place : {std::vector<std::string>{"&0", "#2", "1h"}, {"0x0", "0b10", "&X1"}}) {
    const clitest::Result r = RunCli({"dump", image, place[0], place[1], place[2]});
    EXPECT_EQ(r.Exit, 0) << r.Err;
    EXPECT_EQ(r.Out, decimal.Out) << place[0] << " " << place[1] << " " << place[2];
  }
  // The g is no hexadecimal digit, so the word fails despite its trailing h, and the message must
  // quote it as typed.
  const clitest::Result bad =
      RunCli({"put", image, dir.File("code.bin"), "--as", "X.BIN", "--amsdos", "binary", "--load", "40g0h"});
  EXPECT_EQ(bad.Exit, 2);
  EXPECT_NE(bad.Err.find("\"40g0h\" is not an address"), std::string::npos) << bad.Err;
}

// The one table of names: each raw geometry named once, each built-in format named, and
// a name that stands for both describes one disk.
TEST(CliFormatNames, OneTableNamesEveryFormatAndGeometry) {
  const auto names = cli::FormatNames();
  for (const quilvane::TRawFormat& raw : quilvane::RawFormats()) {
    // Counting instead of searching also catches a name entered twice. One side is made a
    // std::string so that the text is compared and not the pointers.
    const auto found = std::count_if(names.begin(), names.end(),
                                     [&](const cli::TFormatName& N) { return std::string(N.Name) == raw.Name; });
    EXPECT_EQ(found, 1) << raw.Name;
  }
  for (int row = 0; row < quilvane::BuiltInFormatCount; ++row) EXPECT_NE(cli::BuiltInFormatName(row), "") << row;
  for (const cli::TFormatName& n : names) {
    // A negative BuiltIn or a null Raw means the name has just one of the two meanings, so there
    // is nothing to compare.
    if (n.BuiltIn < 0 || !n.Raw) continue;
    const quilvane::TDSKFormatSpecification spec(n.BuiltIn);
    const int index = quilvane::FindRawFormat(n.Raw);
    // Must stop the test here: a negative index cast to size_t would read far outside the table.
    ASSERT_GE(index, 0) << n.Name;
    const quilvane::TRawFormat& raw = quilvane::RawFormats()[static_cast<size_t>(index)];
    EXPECT_EQ(raw.Sides, spec.GetSidesCount()) << n.Name;
    EXPECT_EQ(raw.Tracks, spec.TracksPerSide) << n.Name;
    EXPECT_EQ(raw.Sectors, spec.SectorsPerTrack) << n.Name;
    EXPECT_EQ(raw.SectorSize, spec.SectorSize) << n.Name;
    EXPECT_EQ(raw.FirstID, spec.FirstSector) << n.Name;
  }
}

TEST(CliFormatNames, ReadAndNewTakeTheSameSet) {
  struct Case {
    const char* Text;
    int Row;          // for new; -1 refused
    const char* Raw;  // for reading; null refused
  };
  // Some names work one way only: hiform203 and ultra208 make disks but cannot describe a raw
  // file, while mgt800-img and ibm360 do the reverse. Others map to a differently named geometry,
  // as supermat192 does to pcw200. Numbers accept the shared notations, so "&3" is row 3, and 9 is
  // past the last row, 8.
  const Case cases[] = {
      {"0", 0, "pcw180"},           {"pcw180", 0, "pcw180"},  {"PCW720", 1, "pcw720"},
      {"cpcsys", 2, "cpcsys"},      {"&3", 3, "cpcdata"},     {"hiform203", 4, nullptr},
      {"supermat192", 5, "pcw200"}, {"ultra208", 6, nullptr}, {"7", 7, "ibm160"},
      {"cpcibm", 7, "ibm160"},      {"mgt800", 8, "mgt800"},  {"mgt800-img", -1, "mgt800-img"},
      {"ibm360", -1, "ibm360"},     {"9", -1, nullptr},       {"nonsense", -1, nullptr},
  };
  for (const Case& c : cases) {
    // The start values differ from the results an accepted word should give, so a parser that
    // stores nothing is noticed.
    int row = -1, raw = -2;
    std::string error;
    EXPECT_EQ(cli::ParseNewFormat(c.Text, row, error), c.Row >= 0) << c.Text;
    if (c.Row >= 0) {
      EXPECT_EQ(row, c.Row) << c.Text;
    } else {
      EXPECT_NE(error.find("--format"), std::string::npos) << c.Text;
    }
    // Without this, a message left by ParseNewFormat could satisfy the check on ParseReadFormat.
    error.clear();
    EXPECT_EQ(cli::ParseReadFormat(c.Text, raw, error), c.Raw != nullptr) << c.Text;
    if (c.Raw) {
      EXPECT_EQ(raw, quilvane::FindRawFormat(c.Raw)) << c.Text;
    } else {
      EXPECT_NE(error.find("--format"), std::string::npos) << c.Text;
    }
  }
  // Empty text is accepted and means no format chosen. Starting from 5 shows that -1 is really
  // stored.
  int raw = 5;
  std::string error;
  EXPECT_TRUE(cli::ParseReadFormat("", raw, error));
  EXPECT_EQ(raw, -1);
}

// new by name makes the same bytes as new by number; a raw image reads with either.
TEST(CliFormatNames, NewByNameEqualsNewByNumberAndRawReadsByEither) {
  test::TempDir dir;
  // The loop must come first, since the raw image below is converted from its n7.dsk.
  for (int row = 0; row < quilvane::BuiltInFormatCount; ++row) {
    const std::string byNumber = dir.File("n" + std::to_string(row) + ".dsk");
    const std::string byName = dir.File("m" + std::to_string(row) + ".dsk");
    ASSERT_EQ(RunCli({"new", byNumber, "--format", std::to_string(row)}).Exit, 0);
    ASSERT_EQ(RunCli({"new", byName, "--format", cli::BuiltInFormatName(row)}).Exit, 0);
    EXPECT_EQ(test::ReadFile(byNumber), test::ReadFile(byName)) << row;
  }
  // A 160K raw file: the CPC IBM format's name, its number and the geometry's own name.
  const std::string raw = dir.File("ibm.img");
  ASSERT_EQ(RunCli({"convert", dir.File("n7.dsk"), raw, "--to", "raw", "--lossy"}).Exit, 0);
  // The geometry's own name gives the reference report, which the built-in format's name and
  // number must reproduce exactly.
  const clitest::Result plain = RunCli({"info", raw, "--format", "ibm160"});
  ASSERT_EQ(plain.Exit, 0) << plain.Err;
  for (const char* name : {"cpcibm", "7"}) {
    const clitest::Result r = RunCli({"info", raw, "--format", name});
    EXPECT_EQ(r.Exit, 0) << name << ": " << r.Err;
    EXPECT_EQ(r.Out, plain.Out) << name;
  }
  const clitest::Result refused = RunCli({"info", raw, "--format", "ultra208"});
  EXPECT_EQ(refused.Exit, 2);
  EXPECT_NE(refused.Err.find("ultra208 is a format new makes, with no raw geometry"), std::string::npos) << refused.Err;
  const clitest::Result rawOnly = RunCli({"new", dir.File("x.dsk"), "--format", "ibm360"});
  EXPECT_EQ(rawOnly.Exit, 2);
  EXPECT_NE(rawOnly.Err.find("ibm360 is a raw geometry only"), std::string::npos) << rawOnly.Err;
  // The refusal must come before the output file is created.
  EXPECT_FALSE(std::filesystem::exists(dir.File("x.dsk")));
  // formats lists each built-in format's name beside its number.
  const clitest::Result formats = RunCli({"formats"});
  for (int row = 0; row < quilvane::BuiltInFormatCount; ++row)
    EXPECT_NE(formats.Out.find(std::to_string(row) + "  " + cli::BuiltInFormatName(row)), std::string::npos)
        << formats.Out;
}

TEST(CliAttribChanges, WordsSetAndClearAsChmodsHabit) {
  using quilvane::caArchive;
  using quilvane::caReadOnly;
  using quilvane::caSystem;
  struct Case {
    std::vector<std::string> Words;
    bool Ok;
    uint8_t Set, Clear;
  };
  // w is the reverse of r, so "-w" sets read-only and "+w" clears it; p stands for r, and h for s.
  // A sign holds until the next one, so "+s-a" sets system and clears archive. "-rw" is refused
  // because it would clear and set read-only at once, and "+r-" because its last sign has no
  // letter.
  const Case cases[] = {
      {{"+r"}, true, caReadOnly, 0},
      {{"-w"}, true, caReadOnly, 0},
      {{"+r", "-w"}, true, caReadOnly, 0},
      {{"-r"}, true, 0, caReadOnly},
      {{"+w"}, true, 0, caReadOnly},
      {{"+s-a"}, true, caSystem, caArchive},
      {{"+rsa"}, true, caReadOnly | caSystem | caArchive, 0},
      {{"+p", "+h"}, true, caReadOnly | caSystem, 0},
      {{"+r", "+w"}, false, 0, 0},
      {{"-rw"}, false, 0, 0},
      {{"+x"}, false, 0, 0},
      {{"+"}, false, 0, 0},
      {{"+r-"}, false, 0, 0},
      {{"--set"}, false, 0, 0},
  };
  for (const Case& c : cases) {
    // Both masks start with all bits set, so a mask that should be 0 must be written by the
    // parser.
    uint8_t set = 0xFF, clear = 0xFF;
    std::string error;
    EXPECT_EQ(cli::ParseAttributeChanges(c.Words, set, clear, error), c.Ok) << c.Words[0];
    if (c.Ok) {
      EXPECT_EQ(set, c.Set) << c.Words[0];
      EXPECT_EQ(clear, c.Clear) << c.Words[0];
    } else {
      EXPECT_FALSE(error.empty()) << c.Words[0];
    }
  }
  EXPECT_FALSE(cli::IsAttributeChange("HELLO.TXT"));
  // A dash alone does not make a change: o is no attribute letter, so "-o" is not taken for one.
  EXPECT_FALSE(cli::IsAttributeChange("-o"));
  EXPECT_TRUE(cli::IsAttributeChange("-a"));
}

TEST(CliAttribChanges, AttribTakesChangesAmongTheNames) {
  test::TempDir dir;
  const std::string image = dir.File("a.dsk");
  ASSERT_EQ(RunCli({"new", image, "--format", "cpcdata"}).Exit, 0);
  test::WriteFile(dir.File("hello.txt"), {'h', 'i'});
  ASSERT_EQ(RunCli({"put", image, dir.File("hello.txt")}).Exit, 0);
  struct Step {
    std::vector<std::string> Words;
    const char* Shown;
  };
  // The steps build on each other. After "-w" the file shows R--; "+w" removes the R and "+s" adds
  // the S; "+a-s" then swaps S for A. The last two steps mix signed words with --set and --clear,
  // so both forms must act in one command. Reordering the rows would change the expected text.
  const Step steps[] = {
      {{"-w"}, "R--"},
      {{"+w", "+s"}, "-S-"},
      {{"+a-s"}, "--A"},
      {{"+r", "--clear", "a"}, "R--"},
      {{"-r", "--set", "s"}, "-S-"},
  };
  for (const Step& s : steps) {
    std::vector<std::string> args = {"attrib", image};
    args.insert(args.end(), s.Words.begin(), s.Words.end());
    args.push_back("HELLO.TXT");
    const clitest::Result r = RunCli(args);
    ASSERT_EQ(r.Exit, 0) << s.Words[0] << ": " << r.Err;
    EXPECT_EQ(r.Out, "changed 0:HELLO.TXT\n");
    // Without any change words attrib just shows the attributes, which reads the result back from
    // the image.
    EXPECT_EQ(RunCli({"attrib", image, "HELLO.TXT"}).Out, std::string(s.Shown) + "  0:HELLO.TXT\n") << s.Words[0];
  }
  // A contradiction or an unknown word changes nothing.
  const std::vector<uint8_t> before = test::ReadFile(image);
  for (const std::vector<std::string>& words : {std::vector<std::string>{"+r", "+w"}, {"-q"}, {"--bogus"}}) {
    std::vector<std::string> args = {"attrib", image};
    args.insert(args.end(), words.begin(), words.end());
    args.push_back("HELLO.TXT");
    const clitest::Result r = RunCli(args);
    EXPECT_EQ(r.Exit, 2) << words[0];
    EXPECT_EQ(r.Out, "") << words[0];
    // The contradiction lies between two words, so its message describes the clash; the other
    // cases must name the word that was not understood.
    EXPECT_NE(r.Err.find(words[0] == "+r" ? "both set and clear" : words[0]), std::string::npos) << r.Err;
  }
  EXPECT_EQ(test::ReadFile(image), before);
  // A SAM file: r protects, s hides; archive is refused.
  const std::string sam = dir.File("s.dsk");
  ASSERT_EQ(RunCli({"new", sam, "--format", "mgt800"}).Exit, 0);
  ASSERT_EQ(RunCli({"put", sam, dir.File("hello.txt")}).Exit, 0);
  ASSERT_EQ(RunCli({"attrib", sam, "-w", "+h", "hello.txt"}).Exit, 0);
  const clitest::Result shown = RunCli({"ls", sam, "--json"});
  const nlohmann::json files = nlohmann::json::parse(shown.Out).at("files");
  ASSERT_EQ(files.size(), 1u);
  // dump() without arguments writes compact JSON with no space after the colon, which this search
  // text relies on.
  EXPECT_NE(files[0].dump().find("\"protected\":true"), std::string::npos) << files[0].dump();
  EXPECT_NE(files[0].dump().find("\"hidden\":true"), std::string::npos) << files[0].dump();
  // The word itself is valid, so the status is 3, a refusal by the disk, and not the usage error
  // 2.
  EXPECT_EQ(RunCli({"attrib", sam, "+a", "hello.txt"}).Exit, 3);
}

// ls titles its address columns with their base; --json keeps numbers.
TEST(CliLsBase, AddressColumnsSayTheyAreHexadecimal) {
  test::TempDir dir;
  const std::string image = dir.File("b.dsk"), sam = dir.File("s.dsk");
  ASSERT_EQ(RunCli({"new", image, "--format", "cpcdata"}).Exit, 0);
  ASSERT_EQ(RunCli({"new", sam, "--format", "mgt800"}).Exit, 0);
  test::WriteFile(dir.File("code.bin"), std::vector<uint8_t>(20, 0));
  // Just the load address is given, yet the listing below expects 8000 in both columns: exec takes
  // the load address when it is left out.
  ASSERT_EQ(RunCli({"put", image, dir.File("code.bin"), "--amsdos", "binary", "--load", "&8000"}).Exit, 0);
  ASSERT_EQ(RunCli({"put", sam, dir.File("code.bin")}).Exit, 0);
  const clitest::Result cpc = RunCli({"ls", image});
  EXPECT_NE(cpc.Out.find("Load (hex)  Exec (hex)"), std::string::npos) << cpc.Out;
  EXPECT_NE(cpc.Out.find("8000        8000"), std::string::npos) << cpc.Out;
  const clitest::Result samLs = RunCli({"ls", sam});
  EXPECT_NE(samLs.Out.find("Start (hex)"), std::string::npos) << samLs.Out;
  const nlohmann::json json = nlohmann::json::parse(RunCli({"ls", image, "--json"}).Out);
  // The JSON value must equal the number 32768, so it carries no base and no text form.
  EXPECT_EQ(json.at("files").at(0).at("load"), 0x8000);
}

}  // namespace
