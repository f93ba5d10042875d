// quilvane-cli on HFE files: a row of the format table like any container.

#include <gtest/gtest.h>

#include "CliRun.h"

using namespace quilvane;

namespace {

using clitest::RunCli;
using nlohmann::json;

// The sectors of every track, as info --json lists them.
json Sectors(const std::string& File) {
  const clitest::Result r = RunCli({"info", "--json", File});
  EXPECT_EQ(r.Exit, 0) << r.Err;
  return json::parse(r.Out).at(0).at("sides");
}

}  // namespace

// A disk goes to HFE and back with every sector as it was; floptool takes the file as HFE.
TEST(CliHfe, ConvertsBothWaysAndFloptoolKnowsTheFile) {
  test::TempDir dir;
  for (const char* name :
       {"programandala-net__solo-forth__disk_0_boot.720.dsk", "programandala-net__solo-forth__disk_2_games.dsk"}) {
    SCOPED_TRACE(name);
    const std::string dsk = test::RealFixture(name);
    const std::string hfe = dir.File("disk.hfe"), back = dir.File("back.dsk");
    const clitest::Result to = RunCli({"convert", dsk, hfe});
    ASSERT_EQ(to.Exit, 0) << to.Err;
    const clitest::Result info = RunCli({"info", hfe});
    EXPECT_NE(info.Out.find("Container           HFE"), std::string::npos) << info.Out;
    ASSERT_EQ(RunCli({"convert", hfe, back, "--extended"}).Exit, 0);
    EXPECT_EQ(Sectors(back), Sectors(dsk));
    if (test::HavePeer("floptool")) {
      const test::CommandResult id = test::Run("floptool identify " + test::Quote(hfe));
      EXPECT_NE(id.Output.find("- hfe "), std::string::npos) << id.Output;
    }
  }
}

// Version 3 files are named as such, not taken for something else.
TEST(CliHfe, AVersion3FileIsRefusedPlainly) {
  test::TempDir dir;
  const std::string v3 = dir.File("v3.hfe");
  std::vector<uint8_t> bytes(512, 0xFF);
  const std::string signature = "HXCHFEV3";
  std::copy(signature.begin(), signature.end(), bytes.begin());
  test::WriteFile(v3, bytes);
  const clitest::Result r = RunCli({"info", v3});
  EXPECT_EQ(r.Exit, 3);
  EXPECT_NE(r.Err.find("HFE version 3"), std::string::npos) << r.Err;
}
