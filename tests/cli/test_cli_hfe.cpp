// quilvane-cli on HFE files: a row of the format table like any container.

#include <gtest/gtest.h>

#include <filesystem>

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

// A version 3 header is checked as version 1's is: a bad one is refused with its reason.
TEST(CliHfe, AVersion3FileWithABadHeaderIsRefusedPlainly) {
  test::TempDir dir;
  const std::string v3 = dir.File("v3.hfe");
  std::vector<uint8_t> bytes(512, 0xFF);
  const std::string signature = "HXCHFEV3";
  std::copy(signature.begin(), signature.end(), bytes.begin());
  test::WriteFile(v3, bytes);
  const clitest::Result r = RunCli({"info", v3});
  EXPECT_EQ(r.Exit, 3);
  EXPECT_NE(r.Err.find("v3.hfe"), std::string::npos) << r.Err;
  EXPECT_NE(r.Err.find("format revision 255"), std::string::npos) << r.Err;
}

// A weak sector: a .hfe name (version 1) cannot hold it and nothing is written without
// --lossy; --to hfe3 keeps it as random cells, and the file reads back with it weak.
TEST(CliHfe, WeakSectorsNeedVersion3) {
  test::TrackSpec track = test::NineSectorTrack(0, 0);
  test::SectorSpec& weak = track.Sectors[1];
  weak.ST1 = weak.ST2 = 0x20;
  weak.Length = 3 * 512;
  weak.Bytes.resize(weak.Length);
  for (size_t i = 0; i < weak.Bytes.size(); ++i)
    weak.Bytes[i] = static_cast<uint8_t>(i % 512 < 256 ? i : i * 3 + i / 512);
  const std::vector<uint8_t> block = test::TrackBlock(track, true);
  std::vector<uint8_t> file = test::DiskHeader(true, 1, 1, 0, {static_cast<uint8_t>(block.size() / 256)});
  test::Append(file, block);
  test::TempDir dir;
  const std::string dsk = dir.File("weak.dsk"), hfe = dir.File("weak.hfe"), back = dir.File("back.dsk");
  test::WriteFile(dsk, file);

  const clitest::Result v1 = RunCli({"convert", dsk, hfe});
  EXPECT_EQ(v1.Exit, 3) << v1.Err;
  EXPECT_NE(v1.Err.find("sector 1 (ID 2): a weak sector; HFE version 1 keeps only its first copy (HFE version 3 keeps "
                        "it weak)"),
            std::string::npos)
      << v1.Err;
  EXPECT_FALSE(std::filesystem::exists(hfe));

  const clitest::Result v3 = RunCli({"convert", dsk, hfe, "--to", "hfe3"});
  ASSERT_EQ(v3.Exit, 0) << v3.Err;
  EXPECT_NE(v3.Err.find("keeps the bytes where its 3 copies differ as random cells"), std::string::npos) << v3.Err;
  const std::vector<uint8_t> written = test::ReadFile(hfe);
  ASSERT_GE(written.size(), 8u);
  EXPECT_EQ(std::string(written.begin(), written.begin() + 8), "HXCHFEV3");
  const clitest::Result info = RunCli({"info", hfe});
  EXPECT_NE(info.Out.find("Container           HFE v3"), std::string::npos) << info.Out;

  ASSERT_EQ(RunCli({"convert", hfe, back, "--extended"}).Exit, 0);
  const TLoadResult loaded = LoadImageFile(back);
  ASSERT_TRUE(loaded.Image) << loaded.Reason;
  const TDSKTrack& got = *loaded.Image->Disk().Side[0]->Track[0];
  ASSERT_EQ(got.Sector.size(), 9u);
  const TDSKSector& sector = *got.Sector[1];
  EXPECT_EQ(sector.ID, 2);
  EXPECT_EQ(sector.FDCStatus[1], 0x20);
  EXPECT_EQ(sector.FDCStatus[2], 0x20);
  ASSERT_EQ(sector.GetCopyCount(), 3);
  // The first 256 bytes, the same in every copy, are kept; the rest differs.
  for (uint16_t k = 0; k < 3; ++k) {
    const std::vector<uint8_t> copy = sector.CopyData(k);
    EXPECT_TRUE(std::equal(copy.begin(), copy.begin() + 256, weak.Bytes.begin())) << k;
  }
  EXPECT_NE(sector.CopyData(0), sector.CopyData(1));
  EXPECT_NE(sector.CopyData(1), sector.CopyData(2));
}
