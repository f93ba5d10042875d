// put --tokenise on a SAM disk: the program's bytes could be made, the directory entry a
// SAM BASIC file needs could not, so nothing is written and the message says why.

#include <gtest/gtest.h>

#include "CliRun.h"

namespace {

using clitest::RunCli;

TEST(CliSamBasic, TokenisingOntoASamDiskIsRefusedAndChangesNothing) {
  test::TempDir dir;
  const std::string image = dir.File("sam.dsk");
  ASSERT_EQ(RunCli({"new", image, "--format", "mgt800"}).Exit, 0);
  test::WriteFile(dir.File("prog.bas"), {'1', '0', ' ', 'P', 'R', 'I', 'N', 'T', ' ', '1', '\n'});
  const std::vector<uint8_t> before = test::ReadFile(image);
  const clitest::Result r = RunCli({"put", image, dir.File("prog.bas"), "--tokenise"});
  EXPECT_EQ(r.Exit, 3);
  EXPECT_EQ(r.Out, "");
  EXPECT_NE(r.Err.find("no SAM BASIC file is written"), std::string::npos) << r.Err;
  EXPECT_NE(r.Err.find("Nothing was written."), std::string::npos) << r.Err;
  EXPECT_EQ(test::ReadFile(image), before);
  EXPECT_EQ(RunCli({"ls", image, "--json"}).Out.find("prog"), std::string::npos);
}

}  // namespace
