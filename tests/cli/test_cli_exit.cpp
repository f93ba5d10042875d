// One exit status rule for every command, as the man page gives it: 0 done or found,
// 1 nothing found or findings, 2 usage, 3 unreadable input, failed output or a refusal.

#include <gtest/gtest.h>

#include "CliRun.h"

namespace {

using clitest::RunCli;

}  // namespace

TEST(CliExit, EveryCommandFollowsOneRule) {
  test::TempDir dir;
  const std::string image = dir.File("cpc.dsk");
  ASSERT_EQ(RunCli({"new", image, "--format", "3"}).Exit, 0);
  test::WriteFile(dir.File("hello.txt"), {'h', 'e', 'l', 'l', 'o', ' ', 'q', 'v'});
  ASSERT_EQ(RunCli({"put", image, dir.File("hello.txt")}).Exit, 0);
  auto quirky = test::ReadFile(image);
  quirky.insert(quirky.end(), 3, 'x');
  const std::string odd = dir.File("quirky.dsk");
  test::WriteFile(odd, quirky);
  const std::string missing = dir.File("missing.dsk"), out = dir.File("out");
  std::filesystem::create_directory(out);
  test::WriteFile(dir.File("notdsk.dsk"), {'n', 'o'});
  const std::string notDsk = dir.File("notdsk.dsk");

  struct Case {
    std::vector<std::string> Args;
    int Exit;
  };
  const Case cases[] = {
      // 0: done, found
      {{"find", image, "hello qv"}, 0},
      {{"check", image}, 0},
      {{"get", image, "HELLO.TXT", "-o", out}, 0},
      {{"dump", image, "0", "0", "0"}, 0},
      // 1: nothing found, or findings
      {{"find", image, "not on the disk"}, 1},
      {{"check", odd}, 1},
      {{"get", image, "NONE.BIN", "-o", "-"}, 1},
      {{"rm", image, "NONE.BIN"}, 1},
      {{"ren", image, "NONE.BIN", "X.BIN"}, 1},
      {{"attrib", image, "NONE.BIN"}, 1},
      {{"recover", image, "NONE.BIN"}, 1},
      {{"dump", image, "0", "50", "0"}, 1},
      // 2: usage
      {{"find", image}, 2},
      {{"dump", image, "0", "0", "x"}, 2},
      {{"get", image, "*", "--raw", "--keep-header"}, 2},
      // 3: unreadable input, failed output, refusal
      {{"info", missing}, 3},
      {{"check", missing}, 3},
      {{"find", missing, "x"}, 3},
      {{"dump", notDsk, "0", "0", "0"}, 3},
      {{"ls", missing}, 3},
      {{"get", missing, "*"}, 3},
      {{"put", image, dir.File("none.bin")}, 3},
      {{"convert", missing, dir.File("c.dsk"), "--extended"}, 3},
      {{"new", dir.File("b.dsk"), "--boot", dir.File("none.bin")}, 3},
      {{"get", image, "HELLO.TXT", "-o", out}, 3},  // it is there now
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const std::string& a : c.Args) shown += " " + a;
    SCOPED_TRACE(shown);
    const clitest::Result r = RunCli(c.Args);
    EXPECT_EQ(r.Exit, c.Exit) << r.Err;
    if (c.Exit != 0) {
      EXPECT_FALSE(r.Err.empty() && r.Out.empty()) << "a status says why";
    }
  }
  // A name that matches several files where ren needs one is a usage error.
  ASSERT_EQ(RunCli({"put", image, dir.File("hello.txt"), "--as", "HELLO2.TXT"}).Exit, 0);
  EXPECT_EQ(RunCli({"ren", image, "HELLO*", "X.TXT"}).Exit, 2);
}
