// Every command on one image in each container info reads, and the images on pipes and
// FIFOs: the reading commands read each; the writing ones write the same container back,
// or refuse an archive without touching it.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "CliRun.h"
#include "ImageLock.h"

namespace {

using clitest::RunCli;
using clitest::Value;
using nlohmann::json;

const std::string Content = "HELLO QUILVANE\n";

struct TCase {
  const char* File;
  bool Writable;      // a file the writers change in place
  const char* Name;   // the file on it
  const char* Gone;   // a deleted file to recover
  const char* Fresh;  // what put names new.txt
};

// CP/M images hold HELLO.TXT and a deleted BYE.TXT; the SAM one the same under SAM names.
const TCase Cases[] = {
    {"plain.dsk", true, "HELLO.TXT", "BYE.TXT", "NEW.TXT"},
    {"extended.dsk", true, "HELLO.TXT", "BYE.TXT", "NEW.TXT"},
    {"raw.img", true, "HELLO.TXT", "BYE.TXT", "NEW.TXT"},
    {"sam.mgt", true, "hello.txt", "bye.txt", "new.txt"},
    {"plain.sad", true, "HELLO.TXT", "BYE.TXT", "NEW.TXT"},
    {"plain.imd", true, "HELLO.TXT", "BYE.TXT", "NEW.TXT"},
    {"plain.dsk.gz", false, "HELLO.TXT", "BYE.TXT", "NEW.TXT"},
    {"plain.zip", false, "HELLO.TXT", "BYE.TXT", "NEW.TXT"},
};

void Cli(const std::vector<std::string>& Args) {
  const clitest::Result r = RunCli(Args);
  ASSERT_EQ(r.Exit, 0) << Args.front() << ": " << r.Err;
}

// Builds every case's file in Dir.
void MakeImages(const test::TempDir& Dir) {
  const std::string hello = Dir.File("hello.txt"), bye = Dir.File("bye.txt");
  test::WriteFile(hello, std::vector<uint8_t>(Content.begin(), Content.end()));
  test::WriteFile(bye, std::vector<uint8_t>(600, 'B'));
  const std::string plain = Dir.File("plain.dsk"), sam = Dir.File("sam.mgt");
  Cli({"new", plain});
  Cli({"put", plain, hello, bye});
  Cli({"rm", plain, "BYE.TXT"});
  Cli({"new", sam, "--format", "8"});
  Cli({"put", sam, hello, bye});
  Cli({"rm", sam, "bye.txt"});
  Cli({"convert", plain, Dir.File("extended.dsk"), "--extended"});
  Cli({"convert", plain, Dir.File("raw.img")});
  Cli({"convert", plain, Dir.File("plain.sad")});
  Cli({"convert", plain, Dir.File("plain.imd")});
  const std::string in = "cd " + test::Quote(Dir.Path().string()) + " && ";
  ASSERT_EQ(test::Run(in + "gzip -c plain.dsk > plain.dsk.gz && zip -q plain.zip plain.dsk").Exit, 0);
}

// What info says the file is: its format and container rows.
std::string Kind(const std::string& File) {
  const clitest::Result r = RunCli({"info", "--json", File});
  if (r.Exit != 0) return "unreadable: " + r.Err;
  const json all = json::parse(r.Out);
  return Value(all.at(0).at("image"), "Format") + " / " + Value(all.at(0).at("image"), "Container");
}

}  // namespace

TEST(CliEveryContainer, EveryReadingCommandReadsEveryContainer) {
  REQUIRE_PEER("gzip");
  REQUIRE_PEER("zip");
  test::TempDir dir;
  MakeImages(dir);
  for (const TCase& c : Cases) {
    SCOPED_TRACE(c.File);
    const std::string file = dir.File(c.File);
    const clitest::Result info = RunCli({"info", file});
    EXPECT_EQ(info.Exit, 0) << info.Err;
    EXPECT_EQ(info.Err.find("error:"), std::string::npos) << info.Err;

    const clitest::Result ls = RunCli({"ls", file});
    EXPECT_EQ(ls.Exit, 0) << ls.Err;
    EXPECT_NE(ls.Out.find(c.Name), std::string::npos) << ls.Out;

    const clitest::Result get = RunCli({"get", file, c.Name, "-o", "-"});
    EXPECT_EQ(get.Exit, 0) << get.Err;
    EXPECT_EQ(get.Out, Content);

    const clitest::Result find = RunCli({"find", file, "QUILVANE"});
    EXPECT_EQ(find.Exit, 0) << find.Err;
    EXPECT_NE(find.Out.find("side 0, track "), std::string::npos) << find.Out;

    const clitest::Result dump = RunCli({"dump", file, "0", "0", "0"});
    EXPECT_EQ(dump.Exit, 0) << dump.Err;
    EXPECT_FALSE(dump.Out.empty());

    const clitest::Result check = RunCli({"check", file});
    EXPECT_LE(check.Exit, 1) << check.Err;

    const clitest::Result attrib = RunCli({"attrib", file, c.Name});
    EXPECT_EQ(attrib.Exit, 0) << attrib.Err;

    const std::string out = dir.File(std::string(c.File) + ".out.dsk");
    const clitest::Result convert = RunCli({"convert", file, out, "--extended"});
    EXPECT_EQ(convert.Exit, 0) << convert.Err;
    EXPECT_EQ(RunCli({"get", out, c.Name, "-o", "-"}).Out, Content);
  }
}

TEST(CliEveryContainer, WritersWriteTheSameContainerBackOrRefuseArchives) {
  REQUIRE_PEER("gzip");
  REQUIRE_PEER("zip");
  test::TempDir dir;
  MakeImages(dir);
  const std::string added = dir.File("new.txt");
  test::WriteFile(added, std::vector<uint8_t>(3000, 'N'));
  struct TWriter {
    const char* Command;
    std::vector<std::string> Args;  // after the image; "@" is the case's file name on the disk
    const char* Listed;             // what ls shows after it ("@" the file, "!" the deleted, "+" the new)
    bool Shown;                     // whether it is then listed
  };
  const TWriter writers[] = {
      {"put", {added}, "+", true},
      {"rm", {"@"}, "@", false},
      {"ren", {"@", "RENAMED"}, "RENAMED", true},
      {"attrib", {"@", "--set", "r"}, "@", true},
      {"recover", {"!"}, "!", true},
  };
  for (const TCase& c : Cases)
    for (const TWriter& w : writers) {
      SCOPED_TRACE(std::string(c.File) + " " + w.Command);
      const std::string file = dir.File(std::string("w-") + w.Command + "-" + c.File);
      std::filesystem::copy_file(dir.File(c.File), file);
      const std::string kind = Kind(file);
      const std::vector<uint8_t> before = test::ReadFile(file);
      auto name = [&](const std::string& Text) {
        return Text == "@" ? std::string(c.Name) : Text == "!" ? std::string(c.Gone) : Text == "+" ? c.Fresh : Text;
      };
      std::vector<std::string> args = {w.Command, file};
      for (const std::string& arg : w.Args) args.push_back(name(arg));
      const clitest::Result r = RunCli(args);
      if (!c.Writable) {
        EXPECT_EQ(r.Exit, 3);
        EXPECT_NE(r.Err.find("convert it to DSK first"), std::string::npos) << r.Err;
        EXPECT_EQ(r.Out, "");
        EXPECT_EQ(test::ReadFile(file), before);
        continue;
      }
      EXPECT_EQ(r.Exit, 0) << r.Err;
      EXPECT_NE(test::ReadFile(file), before);
      EXPECT_EQ(Kind(file), kind);  // the same container, the same DSK variant
      const clitest::Result ls = RunCli({"ls", file});
      EXPECT_EQ(ls.Exit, 0) << ls.Err;
      const std::string listed = name(w.Listed);
      const bool shown = ls.Out.find(listed + " ") != std::string::npos;
      EXPECT_EQ(shown, w.Shown) << ls.Out;
      if (std::string(w.Command) == "attrib") {
        EXPECT_EQ(RunCli({"attrib", file, c.Name}).Out.substr(0, 1), c.Name[0] == 'h' ? "P" : "R");
      }
    }
}

// The raw and IMD files written back read in the peers as they do here.
TEST(CliEveryContainer, WrittenBackRawAndImdFilesReadInThePeers) {
  REQUIRE_PEER("cpmls");
  REQUIRE_PEER("dsktrans");
  REQUIRE_PEER("gzip");
  REQUIRE_PEER("zip");
  test::TempDir dir;
  MakeImages(dir);
  const std::string added = dir.File("new.txt");
  test::WriteFile(added, std::vector<uint8_t>(3000, 'N'));
  Cli({"put", dir.File("raw.img"), added});
  Cli({"put", dir.File("plain.imd"), added});
  const std::string in = "cd " + test::Quote(dir.Path().string()) + " && ";
  const test::CommandResult raw = test::Run(in + "cpmls -f pcw raw.img");
  EXPECT_EQ(raw.Exit, 0) << raw.Output;
  EXPECT_NE(raw.Output.find("new.txt"), std::string::npos) << raw.Output;
  EXPECT_NE(raw.Output.find("hello.txt"), std::string::npos) << raw.Output;
  ASSERT_EQ(test::Run(in + "dsktrans -itype imd plain.imd -otype raw fromimd.img >/dev/null 2>&1").Exit, 0);
  const test::CommandResult imd = test::Run(in + "cpmls -f pcw fromimd.img");
  EXPECT_NE(imd.Output.find("new.txt"), std::string::npos) << imd.Output;
}

TEST(CliEveryContainer, ArchiveMembersAreChosenWithMember) {
  REQUIRE_PEER("zip");
  test::TempDir dir;
  MakeImages(dir);
  const std::string in = "cd " + test::Quote(dir.Path().string()) + " && ";
  ASSERT_EQ(test::Run(in + "zip -q two.zip plain.dsk extended.dsk").Exit, 0);
  const std::string two = dir.File("two.zip");
  const clitest::Result unchosen = RunCli({"ls", two});
  EXPECT_EQ(unchosen.Exit, 2);
  EXPECT_NE(unchosen.Err.find("choose one with --member:\n  " + two + ": plain.dsk\n  " + two + ": extended.dsk\n"),
            std::string::npos)
      << unchosen.Err;
  for (const std::vector<std::string>& args : {std::vector<std::string>{"ls", two, "--member", "extended.dsk"},
                                               {"get", two, "HELLO.TXT", "-o", "-", "--member", "plain.dsk"},
                                               {"find", two, "QUILVANE", "--member", "plain.dsk"},
                                               {"dump", two, "0", "0", "0", "--member", "plain.dsk"},
                                               {"check", two, "--member", "extended.dsk"}}) {
    SCOPED_TRACE(args.front());
    const clitest::Result r = RunCli(args);
    EXPECT_LE(r.Exit, args.front() == "check" ? 1 : 0) << r.Err;
  }
  const clitest::Result missing = RunCli({"ls", two, "--member", "other.dsk"});
  EXPECT_EQ(missing.Exit, 1);
  EXPECT_NE(missing.Err.find("no image is named \"other.dsk\""), std::string::npos) << missing.Err;
}

TEST(CliEveryContainer, PipesAreReadOnceWhole) {
  REQUIRE_PEER("bash");
  REQUIRE_PEER("gzip");
  REQUIRE_PEER("zip");
  test::TempDir dir;
  MakeImages(dir);
  const std::string cli = test::Quote(QUILVANE_CLI_PATH);
  for (const char* file : {"plain.dsk", "raw.img", "plain.imd", "plain.dsk.gz", "plain.zip"}) {
    SCOPED_TRACE(file);
    const std::string path = test::Quote(dir.File(file));
    const test::CommandResult piped =
        test::Run("cat " + path + " | { " + cli + " get /dev/stdin HELLO.TXT -o - 2>/dev/null; }");
    EXPECT_EQ(piped.Exit, 0);
    EXPECT_EQ(piped.Output, Content);
    const std::string substituted = cli + " info <(cat " + path + ") 2>&1";
    const test::CommandResult info = test::Run("bash -c " + test::Quote(substituted));
    EXPECT_EQ(info.Exit, 0) << info.Output;
    EXPECT_EQ(info.Output.find("error:"), std::string::npos) << info.Output;
  }
  // Nothing is written back to a pipe; it is said before anything is read.
  const test::CommandResult put = test::Run("cat " + test::Quote(dir.File("plain.dsk")) + " | " + cli +
                                            " put /dev/stdin " + test::Quote(dir.File("hello.txt")) + " 2>&1");
  EXPECT_EQ(put.Exit, 3);
  EXPECT_NE(put.Output.find("not a regular file"), std::string::npos) << put.Output;
}

// A FIFO is opened once, without waiting for a writer: one that comes is read, and one
// that never comes ends the command with an error instead of holding it.
TEST(CliEveryContainer, FifoIsReadOnceAndNeverHangs) {
  REQUIRE_PEER("mkfifo");
  REQUIRE_PEER("timeout");
  REQUIRE_PEER("gzip");
  REQUIRE_PEER("zip");
  test::TempDir dir;
  MakeImages(dir);
  const std::string fifo = test::Quote(dir.File("fifo"));
  ASSERT_EQ(test::Run("mkfifo " + fifo).Exit, 0);
  const std::string cli = test::Quote(QUILVANE_CLI_PATH);
  // The outer timeout only guards the suite: the command's own wait is one second.
  const test::CommandResult lonely = test::Run("QUILVANE_INPUT_WAIT=1 timeout 120 " + cli + " info " + fifo + " 2>&1");
  EXPECT_EQ(lonely.Exit, 3) << lonely.Output;
  EXPECT_NE(lonely.Output.find("error: nothing to read came within 1 second"), std::string::npos) << lonely.Output;

  // The writer blocks opening until the command opens the FIFO, then writes it all once.
  const test::CommandResult fed = test::Run("cat " + test::Quote(dir.File("plain.dsk.gz")) + " > " + fifo +
                                            " & QUILVANE_INPUT_WAIT=60 timeout 120 " + cli + " ls " + fifo + " 2>&1");
  EXPECT_EQ(fed.Exit, 0) << fed.Output;
  EXPECT_NE(fed.Output.find("HELLO.TXT"), std::string::npos) << fed.Output;

  const test::CommandResult put =
      test::Run("timeout 120 " + cli + " put " + fifo + " " + test::Quote(dir.File("hello.txt")) + " 2>&1");
  EXPECT_EQ(put.Exit, 3);
  EXPECT_NE(put.Output.find("not a regular file"), std::string::npos) << put.Output;
}

// One job writes a report as it is made, several make it on their threads: the same bytes.
TEST(CliEveryContainer, StreamedJsonMatchesTheThreadedBatch) {
  REQUIRE_PEER("gzip");
  REQUIRE_PEER("zip");
  test::TempDir dir;
  MakeImages(dir);
  std::vector<std::string> files;
  for (const TCase& c : Cases) files.push_back(dir.File(c.File));
  // One report large enough to be streamed by the writing thread in a threaded batch too.
  const std::string big = dir.File("big.dsk");
  ASSERT_TRUE(test::MakeImage(2, 100, 29, 128)->SaveFile(big, quilvane::diExtendedDSK, true, false));
  files.insert(files.begin() + 2, big);
  std::vector<std::string> one = {"info", "--json", "-j", "1"}, many = {"info", "--json", "-j", "4"};
  one.insert(one.end(), files.begin(), files.end());
  many.insert(many.end(), files.begin(), files.end());
  const clitest::Result a = RunCli(one), b = RunCli(many);
  EXPECT_EQ(a.Exit, 0) << a.Err;
  EXPECT_EQ(a.Out, b.Out);
  ASSERT_TRUE(json::accept(a.Out));
  EXPECT_EQ(json::parse(a.Out).size(), files.size());
}

// A file no format takes is one error on one line, named as an error, in text and JSON.
TEST(CliEveryContainer, UnknownFileIsOnePlainError) {
  test::TempDir dir;
  const std::string junk = dir.File("junk.bin");
  std::vector<uint8_t> bytes(300);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7 + 3);
  test::WriteFile(junk, bytes);
  for (const char* command : {"ls", "find", "check"}) {
    SCOPED_TRACE(command);
    std::vector<std::string> args = {command, junk};
    if (std::string(command) == "find") args.push_back("x");
    const clitest::Result r = RunCli(args);
    EXPECT_EQ(r.Exit, 3);
    EXPECT_EQ(r.Err, "quilvane-cli: " + junk + ": error: Unknown file type. Load aborted.\n");
    EXPECT_EQ(r.Out, "");
  }
  const clitest::Result r = RunCli({"info", "--json", junk});
  EXPECT_EQ(r.Exit, 3);
  EXPECT_EQ(json::parse(r.Out).at(0).at("error"), "Unknown file type. Load aborted.");
  EXPECT_EQ(r.Err, "quilvane-cli: " + junk + ": error: Unknown file type. Load aborted.\n");
}

// A DSK member the reader refuses is a note in the reader's words, named by the member;
// the archive's one error says only that it holds no image.
TEST(CliEveryContainer, ARefusedMemberIsNamedWithTheReadersReason) {
  REQUIRE_PEER("zip");
  test::TempDir dir;
  const std::string header = "MV - CPCEMU Disk-File\r\nDisk-Info\r\n";
  std::vector<uint8_t> cut(header.begin(), header.end());
  cut.resize(300);
  test::WriteFile(dir.File("cut.dsk"), cut);
  ASSERT_EQ(test::Run("cd " + test::Quote(dir.Path().string()) + " && zip -q a.zip cut.dsk").Exit, 0);
  const std::string zip = dir.File("a.zip");
  const clitest::Result r = RunCli({"info", zip});
  EXPECT_EQ(r.Exit, 3);
  EXPECT_EQ(r.Err, "quilvane-cli: " + zip +
                       ": note: cut.dsk: skipped: Image indicates a track size of 0 bytes, less than the 256-byte "
                       "track header. Load aborted.\n"
                       "quilvane-cli: " +
                       zip + ": error: The zip archive holds no disk image.\n");
}

// A raw file with all of side 0 first is read with --format, but the raw writer writes the
// sides in turn: changing it in place would reorder the file, so it is refused.
TEST(CliEveryContainer, SideBySideRawIsReadButNotRewritten) {
  REQUIRE_PEER("gzip");
  REQUIRE_PEER("zip");
  test::TempDir dir;
  MakeImages(dir);
  const std::vector<uint8_t> alternate = test::ReadFile(dir.File("sam.mgt"));
  ASSERT_EQ(alternate.size(), 819200u);
  std::vector<uint8_t> sideBySide(alternate.size());
  constexpr size_t track = 10 * 512;
  for (size_t t = 0; t < 80; ++t)
    for (size_t s = 0; s < 2; ++s)
      std::copy_n(alternate.begin() + static_cast<std::ptrdiff_t>((t * 2 + s) * track), track,
                  sideBySide.begin() + static_cast<std::ptrdiff_t>((s * 80 + t) * track));
  const std::string file = dir.File("sides.mgt");
  test::WriteFile(file, sideBySide);
  const clitest::Result get = RunCli({"get", file, "hello.txt", "-o", "-", "--format", "mgt800-img"});
  EXPECT_EQ(get.Exit, 0) << get.Err;
  EXPECT_EQ(get.Out, Content);
  const clitest::Result put = RunCli({"put", file, dir.File("hello.txt"), "--as", "again", "--format", "mgt800-img"});
  EXPECT_EQ(put.Exit, 3);
  EXPECT_NE(put.Err.find("convert it to DSK first"), std::string::npos) << put.Err;
  EXPECT_EQ(test::ReadFile(file), sideBySide);
}

// The writer's lock covers raw, SAD and IMD files as it does DSK files: while another
// program holds it, nothing is written.
TEST(CliEveryContainer, WritersHoldTheLockOnEveryContainer) {
  REQUIRE_PEER("gzip");
  REQUIRE_PEER("zip");
  test::TempDir dir;
  MakeImages(dir);
  ::setenv("QUILVANE_LOCK_WAIT", "0.2", 1);
  for (const char* name : {"raw.img", "sam.mgt", "plain.sad", "plain.imd"}) {
    SCOPED_TRACE(name);
    const std::string file = dir.File(name);
    const std::vector<uint8_t> before = test::ReadFile(file);
    quilvane::TImageLock lock = quilvane::TImageLock::Acquire(file, std::chrono::milliseconds(0));
    ASSERT_TRUE(lock.Held());
    const clitest::Result r = RunCli({"put", file, dir.File("hello.txt"), "--as", "again"});
    EXPECT_EQ(r.Exit, 3);
    EXPECT_NE(r.Err.find("another program is changing this file"), std::string::npos) << r.Err;
    EXPECT_EQ(test::ReadFile(file), before);
    lock.Release();
    EXPECT_EQ(RunCli({"put", file, dir.File("hello.txt"), "--as", "again"}).Exit, 0);
  }
  ::unsetenv("QUILVANE_LOCK_WAIT");
}
