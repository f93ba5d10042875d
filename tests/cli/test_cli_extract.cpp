// get into a folder: every file its own name, nothing there replaced unless asked, no
// link followed; and the commands that change an image wait for its lock.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <map>

#include "CliRun.h"
#include "ImageLock.h"

using namespace quilvane;

namespace {

using clitest::RunCli;
namespace fs = std::filesystem;

std::vector<uint8_t> Content(size_t Index) {
  return std::vector<uint8_t>(100 + Index, static_cast<uint8_t>('a' + Index));
}

// A CPC data disk holding one file per entry of Names, "U:NNNNNNNNEEE" (11 raw name bytes),
// in that directory order; file i holds Content(i).
std::string DiskWithNames(const test::TempDir& Dir, const std::vector<std::string>& Names) {
  const std::string image = Dir.File("names.dsk");
  EXPECT_EQ(RunCli({"new", image, "--format", "3"}).Exit, 0);
  std::vector<std::string> put = {"put", image};
  for (size_t i = 0; i < Names.size(); ++i) {
    const std::string host = Dir.File("X" + std::to_string(i) + ".BIN");
    test::WriteFile(host, Content(i));
    put.push_back(host);
  }
  EXPECT_EQ(RunCli(put).Exit, 0);
  TLoadResult loaded = LoadImageFile(image);
  EXPECT_TRUE(loaded.Image);
  if (!loaded.Image) return image;
  for (auto& s : loaded.Image->Disk().Side[0]->Track[0]->Sector) {
    if (s->ID < 0xC1 || s->ID > 0xC4) continue;
    for (size_t e = 0; e < s->Data.Held() / 32; ++e) {
      uint8_t* entry = s->Data.Writable(e * 32, 32);
      if (entry[0] != 0 || entry[1] != 'X') continue;
      const size_t i = static_cast<size_t>(std::stoi(std::string(entry + 2, entry + 9)));
      const std::string& name = Names[i];
      entry[0] = static_cast<uint8_t>(name[0] - '0');
      for (size_t k = 0; k < 11; ++k) entry[1 + k] = static_cast<uint8_t>(name[2 + k]);
    }
  }
  EXPECT_TRUE(loaded.Image->SaveFile(image, loaded.Image->FileFormat, false, false));
  return image;
}

std::map<std::string, std::vector<uint8_t>> Folder(const std::string& Path) {
  std::map<std::string, std::vector<uint8_t>> files;
  for (const auto& entry : fs::directory_iterator(Path))
    files[entry.path().filename().string()] =
        fs::is_symlink(entry.path()) ? std::vector<uint8_t>{'@'} : test::ReadFile(entry.path().string());
  return files;
}

struct EnvGuard {
  EnvGuard(const char* Name, const char* Value) : FName(Name) { ::setenv(Name, Value, 1); }
  ~EnvGuard() { ::unsetenv(FName); }
  const char* FName;
};

}  // namespace

// Names that one host name stands for, also told apart only by case, each get their own
// file (the first in directory order keeps the name); a chosen name is never another
// file's own; every line names a file written.
TEST(CliGet, EveryFileGetsItsOwnName) {
  test::TempDir dir;
  const std::string image = DiskWithNames(dir, {"0:A/B        ", "0:A:B        ", "0:A\\B        ", "1:A/B        ",
                                                "0:HELLO   TXT", "0:hello   txt", "0:A_B_2      "});
  const std::string out = dir.File("out");
  fs::create_directory(out);
  const clitest::Result r = RunCli({"get", image, "*", "-o", out});
  ASSERT_EQ(r.Exit, 0) << r.Err;
  const std::vector<std::string> expected = {
      "0:A/B -> " + out + "/A_B (100 bytes)",
      "0:A:B -> " + out + "/A_B_3 (101 bytes; renamed, as 0:A/B is written as A_B)",
      "0:A\\B -> " + out + "/A_B_4 (102 bytes; renamed, as 0:A/B is written as A_B)",
      "0:A_B_2 -> " + out + "/A_B_2 (106 bytes)",
      "0:HELLO.TXT -> " + out + "/HELLO.TXT (104 bytes)",
      "0:hello.txt -> " + out + "/hello_2.txt (105 bytes; renamed, as 0:HELLO.TXT is written as HELLO.TXT)",
      "1:A/B -> " + out + "/1_A_B (103 bytes; renamed, as 0:A/B is written as A_B)",
  };
  EXPECT_EQ(clitest::Lines(r.Out), expected);
  const std::map<std::string, std::vector<uint8_t>> want = {
      {"A_B", Content(0)},       {"A_B_3", Content(1)},       {"A_B_4", Content(2)}, {"1_A_B", Content(3)},
      {"HELLO.TXT", Content(4)}, {"hello_2.txt", Content(5)}, {"A_B_2", Content(6)},
  };
  EXPECT_EQ(Folder(out), want);
}

// On a SAM disk too: a file that two patterns match is written once, and names told
// apart only by case get a file each.
TEST(CliGet, SamFilesGetTheirOwnNamesOnce) {
  test::TempDir dir;
  const std::string image = dir.File("sam.dsk");
  ASSERT_EQ(RunCli({"new", image, "--format", "8"}).Exit, 0);
  {
    TLoadResult loaded = LoadImageFile(image);
    ASSERT_TRUE(loaded.Image);
    TDSKDisk& disk = loaded.Image->Disk();
    auto sector = [&](int Track, int Id) -> TSectorData& {
      for (auto& s : disk.Side[0]->Track[Track]->Sector)
        if (s->ID == Id) return s->Data;
      throw std::runtime_error("missing");
    };
    for (int t = 0; t < 4; ++t)
      for (int id = 1; id <= 10; ++id) sector(t, id).Fill(0, 512, 0);
    // Two CODE files of 10 bytes, each in one sector of track 4, named alike but for case.
    const std::string names[] = {"Code file ", "CODE FILE "};
    for (int f = 0; f < 2; ++f) {
      TSectorData& data = sector(4, 1 + f);
      const std::vector<uint8_t> header = {19, 10, 0, 0x00, 0x80, 0xFF, 0xFF, 0, 1};
      for (size_t i = 0; i < header.size(); ++i) data[i] = header[i];
      for (size_t i = 0; i < 10; ++i) data[9 + i] = static_cast<uint8_t>('0' + f);
      TSectorData& entry = sector(0, 1);
      const size_t at = static_cast<size_t>(f) * 256;
      entry[at] = 19;
      for (size_t i = 0; i < 10; ++i) entry[at + 1 + i] = static_cast<uint8_t>(names[f][i]);
      entry[at + 11] = 0;
      entry[at + 12] = 1;
      entry[at + 13] = 4;
      entry[at + 14] = static_cast<uint8_t>(1 + f);
      entry[at + 15] = static_cast<uint8_t>(1 << f);  // the sector map: sector 1 + f of track 4
      entry[at + 236] = 1;
      entry[at + 238] = 0x80;
      entry[at + 240] = 10;
      for (size_t i = 245; i < 250; ++i) entry[at + i] = 0xFF;
    }
    ASSERT_TRUE(loaded.Image->SaveFile(image, loaded.Image->FileFormat, false, false));
  }
  const std::string out = dir.File("out");
  fs::create_directory(out);
  const clitest::Result r = RunCli({"get", image, "Code*", "*", "-o", out});
  ASSERT_EQ(r.Exit, 0) << r.Err;
  EXPECT_EQ(clitest::Lines(r.Out), (std::vector<std::string>{
                                       "Code file -> " + out + "/Code file (10 bytes)",
                                       "CODE FILE -> " + out +
                                           "/CODE FILE_2 (10 bytes; renamed, as Code file is "
                                           "written as Code file)",
                                   }));
  const std::map<std::string, std::vector<uint8_t>> want = {{"Code file", std::vector<uint8_t>(10, '0')},
                                                            {"CODE FILE_2", std::vector<uint8_t>(10, '1')}};
  EXPECT_EQ(Folder(out), want);
}

// What is in the folder already is listed and nothing is written, unless --force, which
// replaces files but never writes through a link; what was skipped is said, not reported
// as written.
TEST(CliGet, ExistingFilesAndLinksInTheFolder) {
  test::TempDir dir;
  const std::string image = DiskWithNames(dir, {"0:GAME    BIN", "0:HELLO   TXT", "0:INTRO   BAS", "0:NEW     BIN"});
  const std::string out = dir.File("out"), outside = dir.File("outside");
  fs::create_directory(out);
  fs::create_directory(outside);
  const std::vector<uint8_t> old = {'o', 'l', 'd'};
  test::WriteFile(out + "/game.bin", old);  // another case: a case-blind folder's same file
  test::WriteFile(out + "/GAME.BIN", old);
  test::WriteFile(outside + "/victim", old);
  fs::create_symlink("../outside/victim", out + "/HELLO.TXT");
  fs::create_symlink("../outside/absent", out + "/INTRO.BAS");
  const auto before = Folder(out);

  clitest::Result r = RunCli({"get", image, "*", "-o", out});
  EXPECT_EQ(r.Exit, 3);
  EXPECT_EQ(r.Out, "");
  EXPECT_EQ(r.Err, "quilvane-cli: " + out +
                       ": 3 of the files to extract are there already; nothing was written (add --force to replace "
                       "files):\n  " +
                       out + "/GAME.BIN\n  " + out +
                       "/HELLO.TXT (a symbolic link, which extraction never follows)\n  " + out +
                       "/INTRO.BAS (a symbolic link, which extraction never follows)\n");
  EXPECT_EQ(Folder(out), before);

  r = RunCli({"get", image, "*", "-o", out, "--force"});
  EXPECT_EQ(r.Exit, 3);
  EXPECT_EQ(clitest::Lines(r.Out), (std::vector<std::string>{
                                       "0:GAME.BIN -> " + out + "/GAME.BIN (100 bytes; replacing the file there)",
                                       "0:NEW.BIN -> " + out + "/NEW.BIN (103 bytes)",
                                   }));
  EXPECT_EQ(r.Err, "quilvane-cli: " + out +
                       "/HELLO.TXT: not written: it is a symbolic link, which extraction never "
                       "follows\nquilvane-cli: " +
                       out + "/INTRO.BAS: not written: it is a symbolic link, which extraction never follows\n");
  auto after = before;
  after["GAME.BIN"] = Content(0);
  after["NEW.BIN"] = Content(3);
  EXPECT_EQ(Folder(out), after);
  EXPECT_EQ(test::ReadFile(outside + "/victim"), old);
  EXPECT_FALSE(fs::exists(outside + "/absent"));
  EXPECT_TRUE(fs::is_symlink(out + "/HELLO.TXT"));
}

// While another program holds an image's lock, each command that changes it gives up
// after the wait, naming the holder, and leaves the file alone; readers go on.
TEST(CliLock, WritersWaitForTheLockAndSayWhoHoldsIt) {
  test::TempDir dir;
  const std::string image = dir.File("disk.dsk");
  ASSERT_EQ(RunCli({"new", image, "--format", "3"}).Exit, 0);
  test::WriteFile(dir.File("A.BIN"), Content(1));
  ASSERT_EQ(RunCli({"put", image, dir.File("A.BIN")}).Exit, 0);
  ASSERT_EQ(RunCli({"put", image, dir.File("A.BIN"), "--as", "GONE.BIN"}).Exit, 0);
  ASSERT_EQ(RunCli({"rm", image, "GONE.BIN"}).Exit, 0);
  const auto before = test::ReadFile(image);

  const EnvGuard wait("QUILVANE_LOCK_WAIT", "0.2");
  TImageLock lock = TImageLock::Acquire(image, std::chrono::milliseconds(0));
  ASSERT_TRUE(lock.Held());
  const std::string holder = TImageLock::Holder(image);
  if (fs::exists("/proc/locks")) {
    EXPECT_NE(holder.find(", process " + std::to_string(::getpid())), std::string::npos);
  }
  const std::string message = "quilvane-cli: " + image + ": another program is changing this file" +
                              (holder.empty() ? "" : " (" + holder + ")") +
                              " and did not finish within 200 milliseconds. Nothing was changed; try again once it has "
                              "finished.\n";
  const std::vector<std::vector<std::string>> writers = {
      {"put", image, dir.File("A.BIN"), "--as", "B.BIN"},
      {"rm", image, "A.BIN"},
      {"ren", image, "A.BIN", "C.BIN"},
      {"attrib", image, "A.BIN", "--set", "r"},
      {"recover", image, "GONE.BIN"},
      {"convert", dir.File("A.BIN"), image, "--extended"},
      {"new", image, "--format", "2"},
  };
  for (const auto& args : writers) {
    SCOPED_TRACE(args[0]);
    const clitest::Result r = RunCli(args);
    EXPECT_EQ(r.Exit, 3);
    EXPECT_EQ(r.Out, "");
    // new lists what it would write before it saves.
    EXPECT_TRUE(r.Err.ends_with(message)) << r.Err;
    EXPECT_EQ(test::ReadFile(image), before);
  }
  for (const std::vector<std::string>& args : {std::vector<std::string>{"ls", image},
                                               {"get", image, "A.BIN", "-o", "-"},
                                               {"attrib", image, "A.BIN"},
                                               {"info", image},
                                               {"check", image}}) {
    EXPECT_EQ(RunCli(args).Exit, 0) << args[0];
  }
  lock.Release();
  EXPECT_EQ(RunCli({"ren", image, "A.BIN", "C.BIN"}).Exit, 0);
}

// More files than one batch of syncs holds: every file whole under its name, one line for
// each in get's order, and a file that cannot be written is said in its place while
// the files around it are written.
TEST(CliGet, ManyFilesAreAllWrittenAndSaidInOrder) {
  test::TempDir dir;
  const std::string image = dir.File("many.dsk");
  ASSERT_EQ(RunCli({"new", image, "--format", "pcw720"}).Exit, 0);
  constexpr size_t Count = 150;
  std::vector<std::string> put = {"put", image};
  for (size_t i = 0; i < Count; ++i) {
    const std::string host = dir.File("F" + std::to_string(i) + ".BIN");
    test::WriteFile(host, Content(i));
    put.push_back(host);
  }
  const clitest::Result putting = RunCli(put);
  ASSERT_EQ(putting.Exit, 0) << putting.Err;
  const std::string out = dir.File("out");
  fs::create_directory(out);
  fs::create_symlink("../F0.BIN", out + "/F100.BIN");  // refused in its turn, never followed

  const clitest::Result r = RunCli({"get", image, "*", "-o", out, "--force"});
  EXPECT_EQ(r.Exit, 3);
  EXPECT_EQ(r.Err,
            "quilvane-cli: " + out + "/F100.BIN: not written: it is a symbolic link, which extraction never follows\n");
  std::vector<std::string> expected;
  for (size_t i = 0; i < Count; ++i)
    if (i != 100)
      expected.push_back("0:F" + std::to_string(i) + ".BIN -> " + out + "/F" + std::to_string(i) + ".BIN (" +
                         std::to_string(Content(i).size()) + " bytes)");
  std::sort(expected.begin(), expected.end());  // the order get takes: by name
  EXPECT_EQ(clitest::Lines(r.Out), expected);
  const auto files = Folder(out);
  EXPECT_EQ(files.size(), Count);  // no temporary beside them
  for (size_t i = 0; i < Count; ++i) {
    if (i == 100) continue;
    EXPECT_EQ(files.at("F" + std::to_string(i) + ".BIN"), Content(i)) << i;
  }
  EXPECT_EQ(test::ReadFile(dir.File("F0.BIN")), Content(0));
}
