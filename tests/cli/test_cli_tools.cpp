// quilvane-cli's usage errors, convert, find, dump, new and formats.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "CliRun.h"

using namespace quilvane;

namespace {

using clitest::Lines;
using clitest::RunCli;
using clitest::Value;
using nlohmann::json;

// Drives the command line as a user would and checks exit status, standard output and standard
// error separately. Input is a real image or bytes assembled from track specifications, a disk
// header and track blocks; what a command wrote is mostly read back through info's JSON or
// compared byte for byte. The exit codes form one scheme across the tests: 0 for success, 1 for
// nothing found, a missing sector or findings, 2 for bad usage, 3 for a file that cannot be read
// or is refused. Tests that write keep their files in a temporary folder of their own.
const std::string Solo180 = test::RealFixture("programandala-net__solo-forth__disk_0_boot.180.dsk");
const std::string Solo720 = test::RealFixture("programandala-net__solo-forth__disk_0_boot.720.dsk");

// A standard one-sided image of two tracks of nine 512-byte sectors filled with 0xE5,
// with the given bytes at the start of chosen sectors ([track][slot]).
std::string WriteImage(const test::TempDir& Dir, const std::string& Name,
                       const std::vector<std::tuple<int, int, std::vector<uint8_t>>>& Contents) {
  // The third argument is the first sector ID, so slot k carries ID k + 1: the find tests expect
  // "sector 3, ID 4".
  std::vector<test::TrackSpec> tracks = {test::NineSectorTrack(0, 0, 1, 0xE5), test::NineSectorTrack(1, 0, 1, 0xE5)};
  for (const auto& [t, k, bytes] : Contents) {
    std::vector<uint8_t>& data = tracks[t].Sectors[k].Bytes;
    // Resizing comes before the copy, which writes into existing elements and does not grow the
    // vector. New elements get the fill byte; the given bytes may number at most 512.
    data.resize(512, 0xE5);
    std::copy(bytes.begin(), bytes.end(), data.begin());
  }
  // 0x1300 is 4864: a 256-byte track header and nine sectors of 512 bytes. A standard file has one
  // track size for the whole disk, so the header and the blocks must be given the same value.
  std::vector<uint8_t> file = test::DiskHeader(false, 2, 1, 0x1300);
  for (const auto& track : tracks) test::Append(file, test::TrackBlock(track, false, 0x1300));
  const std::string path = Dir.File(Name);
  test::WriteFile(path, file);
  return path;
}

// The braces hold two iterators, not two byte values, so the vector takes the range between them;
// no terminating zero is added.
std::vector<uint8_t> Text(const std::string& S) { return {S.begin(), S.end()}; }

// ---- usage --------------------------------------------------------------------------

TEST(CliUsage, BadUsageExitsWithTwo) {
  // The numeric rows probe the edges of the ranges, such as 0 and 256 for --tracks and
  // --bytes-per-line. "E5" fails as a filler because hex needs its prefix; AdvancedOverrides
  // passes 0x41 that way.
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"frobnicate"},
      {"info"},
      {"info", "--colour", Solo180},
      {"convert", Solo180, "out.foo"},  // a name that says no format (a .dsk one keeps IN's variant)
      {"convert", Solo180, "out.dsk", "--standard", "--extended"},
      {"convert", Solo180, "out.dsk", "--standard", "--remove-empty-tracks"},
      {"dump", Solo180, "0", "0"},
      {"dump", Solo180, "0", "0", "0", "--bytes-per-line", "0"},
      {"dump", Solo180, "0", "0", "0", "--bytes-per-line", "256"},
      {"dump", Solo180, "0", "zero", "0"},
      {"find", Solo180},
      {"new", "out.dsk", "--format", "9"},
      {"new", "out.dsk", "--format", "-1"},
      {"new", "out.dsk", "--tracks", "0"},
      {"new", "out.dsk", "--tracks", "256"},
      {"new", "out.dsk", "--sector-size", "6913"},
      {"new", "out.dsk", "--interleave", "-128"},
      {"new", "out.dsk", "--block-size", "16385"},
      {"new", "out.dsk", "--filler", "256"},
      {"new", "out.dsk", "--filler", "E5"},
      {"new", "out.dsk", "--sides", "double"},
      {"new", "out.dsk", "--machine", "ZX81"},
  };
  test::TempDir dir;
  for (const auto& args : cases) {
    // Paths are filled in on a copy, so the failure messages built from args keep the short names
    // of the table.
    std::vector<std::string> withPaths = args;
    for (std::string& a : withPaths)
      if (a == "out.dsk") a = dir.File("out.dsk");
    const clitest::Result r = RunCli(withPaths);
    std::string shown;
    for (const std::string& a : args) shown += a + " ";
    EXPECT_EQ(r.Exit, 2) << shown << "\n" << r.Err;
    EXPECT_FALSE(r.Err.empty()) << shown;
    // The complaint belongs on standard error alone: a script that pipes the output must not
    // receive it as data.
    EXPECT_TRUE(r.Out.empty()) << shown;
    EXPECT_FALSE(std::filesystem::exists(dir.File("out.dsk"))) << shown;
  }
}

TEST(CliUsage, HelpAndVersion) {
  const clitest::Result version = RunCli({"--version"});
  EXPECT_EQ(version.Exit, 0);
  EXPECT_EQ(version.Out, std::string("quilvane-cli ") + QUILVANE_VERSION + "\n");
  const clitest::Result help = RunCli({"--help"});
  EXPECT_EQ(help.Exit, 0);
  for (const char* command : {"info", "convert", "new", "formats", "find", "dump", "check", "ls", "get", "put", "rm",
                              "ren", "attrib", "recover"})
    EXPECT_NE(help.Out.find(command), std::string::npos) << command;
  const clitest::Result sub = RunCli({"new", "--help"});
  EXPECT_EQ(sub.Exit, 0);
  for (const char* option : {"--sides", "--tracks", "--sector-size", "--skew-side", "--filler", "--machine"})
    EXPECT_NE(sub.Out.find(option), std::string::npos) << option;
  // Only the command named first gets its options: each must still show and take its own.
  const std::pair<const char*, const char*> own[] = {
      {"info", "--jobs"},  {"convert", "--member"}, {"find", "--case"},    {"dump", "--copy"},
      {"check", "--json"}, {"ls", "--deleted"},     {"get", "--raw"},      {"put", "--amsdos"},
      {"rm", "NAME"},      {"ren", "NEW"},          {"attrib", "--clear"}, {"recover", "--user"}};
  // The option is looked for in the command's own help, so a command whose options were not
  // registered fails here even if the general help lists its name.
  for (const auto& [command, option] : own) {
    const clitest::Result r = RunCli({command, "--help"});
    EXPECT_EQ(r.Exit, 0) << command;
    EXPECT_NE(r.Out.find(option), std::string::npos) << command << " " << option;
  }
  // Named after a flag, every command gets its options: the help must read the same.
  EXPECT_EQ(RunCli({"--help", "put"}).Out, RunCli({"put", "--help"}).Out);
}

// ---- convert ------------------------------------------------------------------------

TEST(CliConvert, RoundTripKeepsEveryTrackAndSector) {
  test::TempDir dir;
  const std::string ext = dir.File("x.dsk"), back = dir.File("y.dsk");
  // The extended file serves as the input of the second step, so anything lost in either direction
  // shows up in the last image.
  ASSERT_EQ(RunCli({"convert", Solo720, ext, "--extended"}).Exit, 0);
  ASSERT_EQ(RunCli({"convert", ext, back, "--standard"}).Exit, 0);

  const json a = clitest::InfoJson(Solo720), b = clitest::InfoJson(ext), c = clitest::InfoJson(back);
  EXPECT_EQ(Value(b.at("image"), "Format"), "Extended DSK");
  EXPECT_EQ(Value(c.at("image"), "Format"), "Standard DSK");
  // Comparing the whole sides value covers the track rows and the sector rows inside them at once,
  // with no list of fields to keep up to date.
  EXPECT_EQ(b.at("sides"), a.at("sides"));
  EXPECT_EQ(c.at("sides"), a.at("sides"));
  EXPECT_EQ(c.at("specification"), a.at("specification"));
  EXPECT_EQ(Value(c.at("image"), "Format analysis"), Value(a.at("image"), "Format analysis"));

  // Only the creator in the header may differ; every track block is the same.
  const std::vector<uint8_t> original = test::ReadFile(Solo720), again = test::ReadFile(back);
  // This must hold before the comparison below: std::equal takes just the start of its second
  // range and would read past the end of a shorter file.
  ASSERT_EQ(again.size(), original.size());
  // In a DSK header the signature and the creator fill the bytes before 0x30, where the track
  // count begins, so the comparison starts there.
  EXPECT_TRUE(std::equal(original.begin() + 0x30, original.end(), again.begin() + 0x30));
}

TEST(CliConvert, RemovingEmptyTracksDropsTracksWithoutData) {
  // Track 1 keeps its sector IDs but holds no data bytes.
  test::TrackSpec empty = test::NineSectorTrack(1, 0);
  // Length and Bytes are cleared together, so the stored length of 0 agrees with the data that
  // follows: none.
  for (auto& sector : empty.Sectors) {
    sector.Length = 0;
    sector.Bytes.clear();
  }
  const std::vector<uint8_t> full = test::TrackBlock(test::NineSectorTrack(0, 0), true);
  const std::vector<uint8_t> idsOnly = test::TrackBlock(empty, true);
  // An extended header lists track sizes in units of 256 bytes. The full track has 256 + 9 * 512 =
  // 4864 bytes, hence 19. The track with IDs alone still has its header block, so its entry is not
  // 0, which would mean no track at all.
  std::vector<uint8_t> file = test::DiskHeader(
      true, 2, 1, 0, {static_cast<uint8_t>(full.size() / 256), static_cast<uint8_t>(idsOnly.size() / 256)});
  test::Append(file, full);
  test::Append(file, idsOnly);
  test::TempDir dir;
  const std::string in = dir.File("in.dsk"), kept = dir.File("kept.dsk"), squeezed = dir.File("squeezed.dsk");
  test::WriteFile(in, file);

  ASSERT_EQ(RunCli({"convert", in, kept, "--extended"}).Exit, 0);
  ASSERT_EQ(RunCli({"convert", in, squeezed, "--extended", "--remove-empty-tracks"}).Exit, 0);
  // Element 3 of a track row is its sector count. The plain conversion keeps the nine IDs; the
  // squeezed one still lists track 1, but with 0 sectors.
  EXPECT_EQ(clitest::InfoJson(kept).at("sides")[0][1].at("row")[3], "9");
  EXPECT_EQ(clitest::InfoJson(squeezed).at("sides")[0][1].at("row")[3], "0");
  // The neighbouring track that does hold data must come through untouched.
  EXPECT_EQ(clitest::InfoJson(squeezed).at("sides")[0][0], clitest::InfoJson(in).at("sides")[0][0]);
}

TEST(CliConvert, CorruptImageIsRefusedAndTheTargetKept) {
  test::TrackSpec track;
  track.Sectors = {{.C = 0, .H = 0, .R = 1, .N = 2, .ST1 = 0, .ST2 = 0, .Length = 512, .Bytes = {}}};
  std::vector<uint8_t> block = test::TrackBlock(track, true);
  // The block is patched after it was built, so its real data stays at 512 bytes and just the
  // declared length is wrong. The sector list starts at 0x18, and an entry keeps its stored length
  // in bytes 6 and 7, low byte first.
  block[0x18 + 6] = 0x01;  // declares 0x8101 bytes, more than a sector holds
  block[0x18 + 7] = 0x81;
  std::vector<uint8_t> file = test::DiskHeader(true, 1, 1, 0, {static_cast<uint8_t>(block.size() / 256)});
  test::Append(file, block);
  test::TempDir dir;
  const std::string in = dir.File("corrupt.dsk"), out = dir.File("out.dsk");
  test::WriteFile(in, file);
  // The target exists beforehand with known content, so a command that truncated it before
  // noticing the damage would be caught.
  test::WriteFile(out, Text("keep me"));

  const clitest::Result r = RunCli({"convert", in, out, "--extended"});
  EXPECT_EQ(r.Exit, 3);
  EXPECT_EQ(r.Err, "quilvane-cli: " + in +
                       ": the image was damaged when it was loaded (see its messages with `quilvane-cli info`); pass "
                       "--allow-corrupt to convert what was read\n");
  EXPECT_EQ(test::ReadFile(out), Text("keep me"));

  // Asked for, what was read goes to another file, but never over the damaged one.
  const clitest::Result over = RunCli({"convert", in, in, "--extended", "--allow-corrupt"});
  // The option lifts the refusal for a different target, not for the source itself: the damaged
  // file may be the sole copy of what could not be read.
  EXPECT_EQ(over.Exit, 3);
  EXPECT_NE(over.Err.find("Image is corrupt. Save aborted."), std::string::npos) << over.Err;
  EXPECT_EQ(test::ReadFile(in), file);
  const clitest::Result allowed = RunCli({"convert", in, out, "--extended", "--allow-corrupt"});
  EXPECT_EQ(allowed.Exit, 0) << allowed.Err;
  // The new file is rebuilt from what was read, so it loads without messages and still has its one
  // sector.
  const json converted = clitest::InfoJson(out);
  EXPECT_EQ(converted.at("messages"), json::array());
  EXPECT_EQ(converted.at("sides")[0][0].at("sectors").size(), 1u);
}

// A standard file holds no lengths: an image whose sectors it cannot hold as they are is
// refused with the sector named, and no file is written.
TEST(CliConvert, StandardRefusesSectorsItCannotHold) {
  test::TrackSpec track = test::NineSectorTrack(0, 0);
  // A size code N stands for 128 << N bytes, so 3 means 1024. The extended input states the real
  // 512 next to it, which makes it a valid image that a standard file cannot express.
  for (auto& sector : track.Sectors) sector.N = 3;  // 512 bytes each, coded as 1024
  const std::vector<uint8_t> block = test::TrackBlock(track, true);
  std::vector<uint8_t> file = test::DiskHeader(true, 1, 1, 0, {static_cast<uint8_t>(block.size() / 256)});
  test::Append(file, block);
  test::TempDir dir;
  const std::string in = dir.File("n3.dsk"), out = dir.File("std.dsk");
  test::WriteFile(in, file);
  const clitest::Result r = RunCli({"convert", in, out, "--standard"});
  EXPECT_EQ(r.Exit, 3);
  EXPECT_NE(r.Err.find("Side 0 track 0 sector 0 holds 512 bytes but a standard DSK file stores 1024 for its size. "
                       "Save it as an extended DSK file instead."),
            std::string::npos)
      << r.Err;
  EXPECT_FALSE(std::filesystem::exists(out));
  // The same input converts once the target can record lengths, which shows that the refusal came
  // from the variant and not from the image.
  EXPECT_EQ(RunCli({"convert", in, out, "--extended"}).Exit, 0);
}

// A link to the program's own output is a pipe here: refused, not replaced by a file.
TEST(CliConvert, TargetsThatAreNotRegularFilesAreRefused) {
  if (!std::filesystem::exists("/proc/self/fd/1")) GTEST_SKIP() << "no /proc";
  test::TempDir dir;
  const std::string out = dir.File("out.dsk");
  // /proc/self resolves in the process that opens it, so the command sees its own standard output
  // here, not that of the test.
  std::filesystem::create_symlink("/proc/self/fd/1", out);
  const clitest::Result r = RunCli({"convert", Solo720, out, "--extended"});
  EXPECT_EQ(r.Exit, 3);
  // Had the image been written through the link, its bytes would have arrived here.
  EXPECT_EQ(r.Out, "");
  EXPECT_EQ(r.Err, "quilvane-cli: " + out + ": it is a link to a pipe (FIFO), not a file\n");
  // is_symlink looks at the link itself, so this also catches a new file renamed over it.
  EXPECT_TRUE(std::filesystem::is_symlink(out));
}

TEST(CliConvert, UnreadableInputFails) {
  test::TempDir dir;
  // The input is missing, so the command has to fail before it creates the target.
  const clitest::Result r = RunCli({"convert", dir.File("none.dsk"), dir.File("out.dsk"), "--standard"});
  EXPECT_EQ(r.Exit, 3);
  EXPECT_NE(r.Err.find("none.dsk"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(dir.File("out.dsk")));
}

// ---- find ---------------------------------------------------------------------------

TEST(CliFind, ListsMatchesInSearchOrder) {
  test::TempDir dir;
  // The sectors are given out of disk order, so the sorted result shows that find walks the image.
  // Two are near misses: a space splits "HEL LO", and 0xD6 is an accented O in Latin-1, which must
  // not pass for a plain one.
  const std::string path = WriteImage(dir, "f.dsk",
                                      {{1, 8, Text("xx hello")},
                                       {0, 3, Text("Hello there")},
                                       {1, 0, Text("HELLO")},
                                       {0, 5, Text("HEL LO")},
                                       {0, 6, {0x48, 0x45, 0x4C, 0x4C, 0xD6}}});
  struct Case {
    std::vector<std::string> Args;
    std::vector<std::string> Lines;
  };
  // The first search ignores case and finds three spellings. With --case just the exact "Hello" of
  // track 0 remains, although track 1 holds "HELLO" and "hello".
  const std::vector<Case> cases = {
      {{"find", path, "hello"},
       {"side 0, track 0, sector 3, ID 4", "side 0, track 1, sector 0, ID 1", "side 0, track 1, sector 8, ID 9"}},
      {{"find", "--case", path, "Hello"}, {"side 0, track 0, sector 3, ID 4"}},
      {{"find", path, "nowhere"}, {}},
  };
  for (const Case& c : cases) {
    const clitest::Result r = RunCli(c.Args);
    EXPECT_EQ(r.Exit, c.Lines.empty() ? 1 : 0) << r.Err;  // nothing found: 1, as grep
    EXPECT_EQ(Lines(r.Out), c.Lines) << c.Args.back();
  }
}

TEST(CliFind, TextAcrossTwoSectorsIsReportedWhereItBegins) {
  test::TempDir dir;
  std::vector<uint8_t> tail(512, 0xE5);
  // "spl" takes the last three bytes, 509 to 511, and the next sector opens with "it", so "split"
  // exists just across the border. The hit is reported once, for the sector with the first letter.
  std::copy_n("spl", 3, tail.end() - 3);
  const std::string path = WriteImage(dir, "s.dsk", {{0, 4, tail}, {0, 5, Text("it here")}});
  const clitest::Result r = RunCli({"find", path, "split"});
  EXPECT_EQ(r.Exit, 0) << r.Err;
  EXPECT_EQ(Lines(r.Out), (std::vector<std::string>{"side 0, track 0, sector 4, ID 5"}));
}

TEST(CliFind, LatinTextMatchesItsByte) {
  test::TempDir dir;
  const std::string path = WriteImage(dir, "e.dsk", {{1, 2, {'c', 'a', 'f', 0xE9}}});
  // The argument is UTF-8, where the last letter takes two bytes; the disk holds it as the single
  // Latin-1 byte 0xE9. The capitals also show that case is ignored by default.
  const clitest::Result r = RunCli({"find", path, "CAF\xC3\xA9"});
  EXPECT_EQ(r.Exit, 0);
  EXPECT_EQ(Lines(r.Out), (std::vector<std::string>{"side 0, track 1, sector 2, ID 3"}));
}

// ---- dump ---------------------------------------------------------------------------

TEST(CliDump, HexAndTextRows) {
  test::TempDir dir;
  const std::string path = WriteImage(dir, "d.dsk", {{1, 4, {0x41, 0x0D, 0x9B, 0x7F, 0xE9, 0x20, 0x1B, 0x5A}}});
  // The numbers are side, track and sector, and the sector is a slot counted from 0, not an ID:
  // slot 4 has ID 5.
  const clitest::Result r = RunCli({"dump", "--bytes-per-line", "4", path, "0", "1", "4"});
  ASSERT_EQ(r.Exit, 0) << r.Err;
  const std::vector<std::string> lines = Lines(r.Out);
  // 512 bytes at 4 a row make 128 rows, below one heading.
  ASSERT_EQ(lines.size(), 1u + 128u);
  EXPECT_EQ(lines[0], "Off  Hex           ASCII");
  // Bytes below 32 show as "?"; other control codes are escaped so they cannot drive the terminal.
  EXPECT_EQ(lines[1], "  0  41 0D 9B 7F   A?\\x9B\\x7F");
  // Bytes from 0xA0 up are shown as Latin-1 characters in UTF-8, so 0xE9 becomes two output bytes.
  // Escape, 0x1B, is below 32 and becomes "?".
  EXPECT_EQ(lines[2], "  4  E9 20 1B 5A   \xC3\xA9 ?Z");
  EXPECT_EQ(lines[3], "  8  E5 E5 E5 E5   \xC3\xA5\xC3\xA5\xC3\xA5\xC3\xA5");
  // The last row starts at 512 - 4 = 508.
  EXPECT_EQ(lines.back().substr(0, 5), "508  ");
}

TEST(CliDump, DefaultsAndNonDisplayText) {
  test::TempDir dir;
  const std::string path = WriteImage(dir, "d.dsk", {{0, 0, {0x00, 0x41}}});
  const clitest::Result r = RunCli({"dump", path, "0", "0", "0"});
  ASSERT_EQ(r.Exit, 0);
  const std::vector<std::string> lines = Lines(r.Out);
  ASSERT_EQ(lines.size(), 65u) << "eight bytes a row by default";
  // The text column starts at 31: five characters for the offset, 23 for eight hex pairs with
  // their spaces, three for the gap.
  EXPECT_EQ(lines[1].substr(0, 31), "  0  00 41 E5 E5 E5 E5 E5 E5   ");
  EXPECT_EQ(lines[1].substr(31, 2), "?A");
  const clitest::Result dot = RunCli({"dump", "--non-display", ".", path, "0", "0", "0"});
  EXPECT_EQ(Lines(dot.Out)[1].substr(31, 2), ".A");
}

TEST(CliDump, MissingSectorIsAnError) {
  test::TempDir dir;
  const std::string path = WriteImage(dir, "d.dsk", {});
  // The image has one side, two tracks and nine sectors a track, so these addresses are each one
  // step past the end: side 1, track 2, sector 9. They are well-formed arguments, which is why the
  // exit status is 1 and not 2.
  for (const std::vector<std::string>& at :
       {std::vector<std::string>{"1", "0", "0"}, {"0", "2", "0"}, {"0", "0", "9"}}) {
    const clitest::Result r = RunCli({"dump", path, at[0], at[1], at[2]});
    EXPECT_EQ(r.Exit, 1) << at[0] << at[1] << at[2];
    EXPECT_TRUE(r.Out.empty());
    EXPECT_NE(r.Err.find("no "), std::string::npos) << r.Err;
  }
}

TEST(CliDump, CopyShowsOneReadOfAWeakSector) {
  test::TempDir dir;
  test::TrackSpec track;
  std::vector<uint8_t> bytes(384);
  // Size code 0 means 128 bytes, so 384 bytes are three reads of the sector. i / 128 runs from 0
  // to 2 and gives the reads the letters A, B and C, which tells them apart in the dump.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(0x41 + i / 128);  // A.., B.., C..
  // 0x20 in both status bytes is the controller's data CRC error. Together with a length that is a
  // multiple of the sector size it makes the stored bytes count as several reads.
  track.Sectors.push_back({.R = 1, .N = 0, .ST1 = 0x20, .ST2 = 0x20, .Length = 384, .Bytes = bytes});
  const auto block = test::TrackBlock(track, true);
  auto file = test::DiskHeader(true, 1, 1, 0, {static_cast<uint8_t>(block.size() / 256)});
  test::Append(file, block);
  const std::string path = dir.File("weak.dsk");
  test::WriteFile(path, file);
  struct Case {
    const char* Copy;
    int Exit;
    size_t Lines;
    const char* First;
  };
  // Without --copy the dump shows all 384 bytes, 48 rows of 8; one copy is 128 bytes, 16 rows.
  // Copy 4 does not exist, so there is not even a heading.
  for (const Case& c : {Case{"", 0, 1 + 48, "AAAAAAAA"}, Case{"1", 0, 1 + 16, "AAAAAAAA"},
                        Case{"3", 0, 1 + 16, "CCCCCCCC"}, Case{"4", 1, 0, ""}}) {
    SCOPED_TRACE(c.Copy);
    std::vector<std::string> args = {"dump", path, "0", "0", "0"};
    if (*c.Copy) args.insert(args.end(), {"--copy", c.Copy});
    const clitest::Result r = RunCli(args);
    EXPECT_EQ(r.Exit, c.Exit) << r.Err;
    const std::vector<std::string> lines = Lines(r.Out);
    // This has to stop the test on a mismatch, as the next check indexes the second line.
    ASSERT_EQ(lines.size(), c.Lines);
    if (c.Lines) {
      EXPECT_EQ(lines[1].substr(lines[1].size() - 8), c.First);
    }
  }
  // Copies count from 1, so 0 is bad usage, whereas 4 above is a valid number this sector cannot
  // meet.
  EXPECT_EQ(RunCli({"dump", path, "0", "0", "0", "--copy", "0"}).Exit, 2);
}

TEST(CliDump, CopyFollowsTheEarlyWeakAndMarkerRecords) {
  struct Case {
    uint8_t N;
    uint16_t Length;
    const char* Copy;
    int Exit;
    size_t Lines;  // a heading and 8 bytes a line
  };
  // Size code 7 means 16384 bytes, so 49152 holds three copies of 2048 rows; code 6 means 8192, so
  // the same length holds six copies of 1024 rows. 257 bytes with code 1 are one read of 256 and a
  // marker: the full dump needs a 33rd row for the marker, copy 1 leaves it out, and there is no
  // copy 2.
  const Case cases[] = {
      {7, 49152, "", 0, 1 + 6144}, {7, 49152, "1", 0, 1 + 2048}, {7, 49152, "3", 0, 1 + 2048},
      {7, 49152, "4", 1, 0},       {6, 49152, "6", 0, 1 + 1024}, {6, 49152, "7", 1, 0},
      {1, 257, "", 0, 1 + 33},     {1, 257, "1", 0, 1 + 32},     {1, 257, "2", 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.Length) + " --copy " + c.Copy);
    test::TempDir dir;
    test::TrackSpec track;
    std::vector<uint8_t> bytes(c.Length, 0x11);
    // The last byte is 0x7B in the 49152-byte cases too. There the length is an exact multiple of
    // the sector size, so it remains part of the last copy.
    bytes.back() = 0x7B;
    track.Sectors.push_back({.R = 1, .N = c.N, .ST1 = 0x20, .ST2 = 0x20, .Length = c.Length, .Bytes = bytes});
    const auto block = test::TrackBlock(track, true);
    // The largest block here is 256 + 49152 bytes, 193 units of 256, which still fits the one-byte
    // entry.
    auto file = test::DiskHeader(true, 1, 1, 0, {static_cast<uint8_t>(block.size() / 256)});
    test::Append(file, block);
    const std::string path = dir.File("weak.dsk");
    test::WriteFile(path, file);
    std::vector<std::string> args = {"dump", path, "0", "0", "0"};
    if (*c.Copy) args.insert(args.end(), {"--copy", c.Copy});
    const clitest::Result r = RunCli(args);
    EXPECT_EQ(r.Exit, c.Exit) << r.Err;
    EXPECT_EQ(Lines(r.Out).size(), c.Lines);
  }
}

// ---- formats and new ----------------------------------------------------------------

TEST(CliNew, FormatsListTheNineCapacities) {
  const clitest::Result r = RunCli({"formats"});
  ASSERT_EQ(r.Exit, 0);
  const std::vector<std::string> lines = Lines(r.Out);
  ASSERT_EQ(lines.size(), 10u);
  // Indexed by format number; a pair holds the last two columns of its row.
  const std::vector<std::pair<std::string, std::string>> sizes = {{"180", "173"}, {"720", "706"}, {"180", "173"},
                                                                  {"180", "178"}, {"210", "203"}, {"200", "192"},
                                                                  {"210", "208"}, {"160", "154"}, {"800", "793"}};
  for (size_t i = 0; i < sizes.size(); ++i) {
    std::stringstream row(lines[i + 1]);
    std::vector<std::string> words;
    for (std::string w; row >> w;) words.push_back(w);
    // Format names differ in their number of words, so the sizes are counted from the end of the
    // row. The check keeps those accesses inside the vector.
    ASSERT_GE(words.size(), 4u);
    EXPECT_EQ(words.front(), std::to_string(i));
    EXPECT_EQ(words[words.size() - 2], sizes[i].first) << lines[i + 1];
    EXPECT_EQ(words.back(), sizes[i].second) << lines[i + 1];
  }
  EXPECT_NE(lines[1].find("Amstrad PCW/Spectrum +3"), std::string::npos);
  EXPECT_NE(lines[9].find("MGT Sam Coupe"), std::string::npos);
}

TEST(CliNew, EachFormatMakesAnImageOfItsCapacity) {
  // Indexed by format number; the values are the first column of sizes in the test above.
  const std::vector<std::string> capacity = {"180", "720", "180", "180", "210", "200", "210", "160", "800"};
  test::TempDir dir;
  for (int f = 0; f < 9; ++f) {
    for (const bool extended : {false, true}) {
      const std::string out = dir.File("f" + std::to_string(f) + (extended ? "e" : "s") + ".dsk");
      std::vector<std::string> args = {"new", out, "--format", std::to_string(f)};
      if (extended) args.push_back("--extended");
      const clitest::Result r = RunCli(args);
      ASSERT_EQ(r.Exit, 0) << f << r.Err;
      // The summary goes to standard error, and the same figure must come back from the file when
      // info reads it.
      EXPECT_NE(r.Err.find("Disk capacity: " + capacity[f] + " KB"), std::string::npos) << r.Err;
      const json info = clitest::InfoJson(out);
      EXPECT_EQ(Value(info.at("image"), "Format"), extended ? "Extended DSK" : "Standard DSK");
      EXPECT_EQ(Value(info.at("image"), "Formatted capacity"), capacity[f] + " KB") << f;
      EXPECT_EQ(Value(info.at("image"), "Is changed"), "No");
      if (f == 2 || f == 3) {
        // CPC disks carry no block; their sector IDs imply the layout.
        ASSERT_TRUE(info.at("specification").is_array()) << f;
        EXPECT_EQ(Value(info.at("specification"), "Format"),
                  f == 2 ? "Amstrad CPC DD/SS/ST system" : "Amstrad CPC DD/SS/ST data");
      } else {
        EXPECT_TRUE(info.at("specification").is_null()) << "no block unless asked for";
      }
    }
  }
}

TEST(CliNew, SpecificationBlockAndWarnings) {
  struct Case {
    std::vector<std::string> Args;
    std::string SpecFormat;  // empty: no block
    std::vector<std::string> Warnings;
  };
  // Warnings do not stop the command: the rows all expect exit 0 and an image. Format 1 warns when
  // it has no specification block and is quiet with --spec; format 3 is the reverse and warns
  // twice once a block is asked for.
  const std::vector<Case> cases = {
      {{"--format", "0"}, "", {}},
      {{"--format", "1"}, "", {"Format requires disk specification on PCW/+3"}},
      {{"--format", "1", "--spec"}, "Amstrad PCW DD/DS/DT", {}},
      {{"--format", "0", "--spec"}, "Amstrad PCW/+3 DD/SS/ST", {}},
      {{"--format", "3", "--spec"},
       "Amstrad CPC DD/SS/ST data",
       {"Disk spec should use a reserved track", "Disk specification unsupported by Amstrad CPC"}},
      {{"--interleave", "0"}, "", {"Interleave can not be 0"}},
  };
  test::TempDir dir;
  for (const Case& c : cases) {
    // The cases share one file name, so from the second round on new has to replace the image of
    // the round before.
    std::vector<std::string> args = {"new", dir.File("n.dsk")};
    args.insert(args.end(), c.Args.begin(), c.Args.end());
    const clitest::Result r = RunCli(args);
    ASSERT_EQ(r.Exit, 0) << r.Err;
    std::vector<std::string> warnings;
    // Standard error also carries the capacity summary, so the warnings are picked out by their
    // prefix, whose nine characters substr drops. The comparison then covers their number and
    // order too.
    for (const std::string& line : Lines(r.Err))
      if (line.starts_with("warning: ")) warnings.push_back(line.substr(9));
    EXPECT_EQ(warnings, c.Warnings) << c.Args.back();
    const json info = clitest::InfoJson(dir.File("n.dsk"));
    if (c.SpecFormat.empty())
      EXPECT_TRUE(info.at("specification").is_null()) << c.Args.back();
    else
      EXPECT_EQ(Value(info.at("specification"), "Format"), c.SpecFormat) << c.Args.back();
  }
}

TEST(CliNew, AdvancedOverrides) {
  test::TempDir dir;
  const std::string out = dir.File("custom.dsk");
  const clitest::Result r =
      RunCli({"new",           out,    "--sides",        "alternate", "--tracks",     "42", "--sectors",         "5",
              "--sector-size", "1024", "--first-sector", "0x41",      "--interleave", "1",  "--skew-track",      "0",
              "--gap-rw",      "12",   "--gap-format",   "23",        "--filler",     "0",  "--reserved-tracks", "2",
              "--dir-blocks",  "3",    "--block-size",   "2048",      "--skew-side",  "0"});
  ASSERT_EQ(r.Exit, 0) << r.Err;
  // Sectors of 1024 bytes draw a warning about +3DOS, yet the image is made as asked.
  EXPECT_NE(r.Err.find("warning: 512 bytes per sector limit in +3DOS"), std::string::npos);
  const json info = clitest::InfoJson(out);
  EXPECT_EQ(Value(info.at("image"), "Sides"), "2");
  EXPECT_EQ(Value(info.at("image"), "Tracks total"), "84");
  // This is the last track of the second side. Alternating sides number it 41 * 2 + 1 = 83, and it
  // holds 5 * 1024 = 5120 bytes.
  const json& track = info.at("sides")[1][41];
  EXPECT_EQ(track.at("row"), json::array({"83", "41", "5120", "5", "1024", "23", "00", "", ""}));
  const json& first = track.at("sectors")[0];
  // ID 0x41 is shown in decimal as 65, and 1024-byte sectors have size code 3, as 128 << 3 is
  // 1024.
  EXPECT_EQ(first, json::array({"0", "41", "1", "65", "3", "0, 0", "1024", "Formatted (track filler)", ""}));
  // With interleave 1 and no skew the IDs run 65 to 69 in slot order, even on this last track.
  for (size_t k = 0; k < 5; ++k) EXPECT_EQ(track.at("sectors")[k][3], std::to_string(65 + k));
}

TEST(CliNew, BootBinaryMakesTheDiskBootable) {
  test::TempDir dir;
  // 600 bytes do not fit one 512-byte sector, so the binary has to spread over more than one.
  std::vector<uint8_t> binary(600);
  for (size_t i = 0; i < binary.size(); ++i) binary[i] = static_cast<uint8_t>(i * 7 + 1);
  const std::string bin = dir.File("boot.bin");
  test::WriteFile(bin, binary);
  struct Case {
    std::vector<std::string> Args;
    std::string Boot;
  };
  // The binary is the same throughout, so it is the chosen machine that must make the difference
  // in what info recognises. The CPC row takes the system format and no specification block.
  const std::vector<Case> cases = {
      {{"--spec", "--machine", "Spectrum +3"}, "Spectrum +3"},
      {{"--spec", "--machine", "Amstrad PCW 8256"}, "Amstrad PCW 8256"},
      {{"--spec", "--machine", "Amstrad PCW 9512"}, "Amstrad PCW 9512"},
      {{"--format", "2", "--machine", "Amstrad CPC 664/6128"}, "Amstrad CPC 664/6128"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"new", dir.File("b.dsk"), "--boot", bin};
    args.insert(args.end(), c.Args.begin(), c.Args.end());
    const clitest::Result r = RunCli(args);
    ASSERT_EQ(r.Exit, 0) << r.Err;
    EXPECT_EQ(Value(clitest::InfoJson(dir.File("b.dsk")).at("image"), "Boot sector"), c.Boot);
  }
  // A boot file that cannot be read must fail the command without leaving an image behind.
  const clitest::Result missing = RunCli({"new", dir.File("m.dsk"), "--boot", dir.File("none.bin")});
  EXPECT_EQ(missing.Exit, 3);
  EXPECT_FALSE(std::filesystem::exists(dir.File("m.dsk")));
}

// ---- output -------------------------------------------------------------------------

// File names reach the terminal with their controls escaped as disk text is: newline,
// ESC and BEL, C1 controls in UTF-8 (U+009B) and as stray bytes; other UTF-8 unchanged.
TEST(CliOutput, ControlCharactersInFileNamesAreEscaped) {
  test::TempDir dir;
  // The literal is in pieces because a hex escape takes in as many hex digits as follow it: in one
  // piece, the c after \x9B and the d after \x07 would become part of the escape.
  const std::string name =
      "a\nb\xC2\x9B"
      "c\x1B]0;x\x07"
      "d\x9B"
      "caf\xC3\xA9.dsk";
  const std::string shown = "a\\x0Ab\\x9Bc\\x1B]0;x\\x07d\\x9Bcaf\xC3\xA9.dsk";
  // This runs while the file does not exist yet. WriteImage creates it under the same name
  // afterwards, so both the error path and the report are checked.
  const clitest::Result missing = RunCli({"info", dir.File(name)});
  EXPECT_EQ(missing.Exit, 3);
  EXPECT_EQ(missing.Err, "quilvane-cli: " + dir.File(shown) + ": error: " + std::strerror(ENOENT) + "\n");

  const std::string path = WriteImage(dir, name, {});
  const clitest::Result info = RunCli({"info", path});
  EXPECT_EQ(info.Exit, 0);
  EXPECT_EQ(Lines(info.Out).at(0), dir.File(shown));
}

}  // namespace

TEST(CliCheck, ListsTheQuirksAndExitsWithOne) {
  test::TempDir dir;
  auto file = test::DiskHeader(true, 1, 1, 0, {0x13});
  test::Append(file, test::TrackBlock(test::NineSectorTrack(0, 0), true));
  // The clean file is written before the three bytes are added to the same buffer, so the two
  // images differ in that tail and nothing else.
  const std::string clean = dir.File("clean.dsk");
  test::WriteFile(clean, file);
  file.insert(file.end(), 3, 'x');
  const std::string quirky = dir.File("quirky.dsk");
  test::WriteFile(quirky, file);

  clitest::Result r = RunCli({"check", clean});
  EXPECT_EQ(r.Exit, 0) << r.Err;
  EXPECT_EQ(r.Out, clean + ": no findings\n");
  r = RunCli({"check", quirky});
  // Findings give 1, while a file that cannot be read gives 3 below, so a script can tell a quirky
  // image from a missing one.
  EXPECT_EQ(r.Exit, 1);
  EXPECT_EQ(r.Out, "3 bytes follow the last track.\n");
  r = RunCli({"check", "--json", quirky});
  EXPECT_EQ(r.Exit, 1);
  const auto json = nlohmann::json::parse(r.Out);
  EXPECT_EQ(json["file"], quirky);
  ASSERT_EQ(json["findings"].size(), 1u);
  // Bytes after the last track belong to the file and not to a side, so the field is present but
  // null.
  EXPECT_TRUE(json["findings"][0]["side"].is_null());
  EXPECT_EQ(json["findings"][0]["text"], "3 bytes follow the last track.");
  EXPECT_EQ(RunCli({"check", dir.File("missing.dsk")}).Exit, 3);
}
