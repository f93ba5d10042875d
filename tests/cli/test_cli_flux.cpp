// quilvane-cli on SCP and MFI flux images: info names the container and says per track how
// it decoded (text and JSON), a track that did not decode is reported, and convert makes a
// DSK of the decoded sectors.

#include <gtest/gtest.h>

#include <random>

#include "CliRun.h"
#include "Flux/Scp.h"
#include "Flux/TrackCodec.h"
#include "FluxCompare.h"

using namespace quilvane;

namespace {

using clitest::RunCli;
using nlohmann::json;

// Two cylinders of nine sectors on one side, cylinder 1 sector 3 weak (two copies), and a
// third cylinder of flux that holds no sector.
std::vector<uint8_t> SmallScp() {
  auto image = test::MakeImage(1, 2, 9, 512);
  TDSKSector& weak = *image->Disk().Side[0]->Track[1]->Sector[2];
  weak.FDCStatus = {0, 0x20, 0x20};
  weak.SetDataSize(1024);
  for (size_t i = 0; i < 1024; ++i) weak.Data[i] = static_cast<uint8_t>(i * 5 + i / 512);
  std::mt19937 random(5);
  // Cylinder 2 holds noise.
  flux::TScpFile noise;
  noise.Revolutions = 2;
  noise.Heads = 1;
  for (uint8_t c = 0; c < 3; ++c) {
    flux::TScpTrack& track = noise.Tracks.emplace_back();
    track.Number = static_cast<uint8_t>(2 * c);
    for (int r = 0; r < 2; ++r) {
      flux::TScpRevolution& revolution = track.Revolutions.emplace_back();
      if (c < 2) {
        flux::TEncodedTrack encoded = flux::EncodeTrack(*image->Disk().Side[0]->Track[c]);
        revolution.Intervals =
            test::JitteredFlux(encoded.Revolutions[r % encoded.Revolutions.size()], 80, 1.02, 0.1, random);
      } else {
        revolution.Intervals.assign(30000, 130);
      }
      revolution.IndexTime = 8100000;
    }
  }
  return flux::ScpFileBytes(noise);
}

}  // namespace

TEST(CliFlux, InfoNamesTheContainerAndTheDecodeOfEveryTrack) {
  test::TempDir dir;
  const std::string scp = dir.File("disk.scp");
  test::WriteFile(scp, SmallScp());
  const clitest::Result text = RunCli({"info", scp});
  ASSERT_EQ(text.Exit, 0) << text.Err;
  EXPECT_NE(text.Out.find("Container           SCP"), std::string::npos) << text.Out;
  EXPECT_NE(text.Out.find("  Flux decode\n"), std::string::npos) << text.Out;
  EXPECT_NE(text.Out.find("Cylinder 0 side 0  9 sectors, 0 bad CRCs, 0 weak"), std::string::npos) << text.Out;
  EXPECT_NE(text.Out.find("Cylinder 1 side 0  9 sectors, 1 bad CRC, 1 weak"), std::string::npos) << text.Out;
  EXPECT_NE(text.Out.find("Cylinder 2 side 0  no sector decoded"), std::string::npos) << text.Out;
  // The track that did not decode is among the load's reports.
  EXPECT_NE((text.Out + text.Err).find("Cylinder 2 side 0 holds flux but no sector could be decoded"),
            std::string::npos)
      << text.Out << text.Err;

  const clitest::Result tracks = RunCli({"info", "--tracks", scp});
  EXPECT_NE(tracks.Out.find("Revolution 2"), std::string::npos) << tracks.Out;
  EXPECT_NE(tracks.Out.find("9 sectors, 1 bad CRC"), std::string::npos) << tracks.Out;

  const clitest::Result r = RunCli({"info", "--json", scp});
  ASSERT_EQ(r.Exit, 0) << r.Err;
  const json info = json::parse(r.Out).at(0);
  EXPECT_EQ(clitest::Value(info.at("image"), "Container"), "SCP");
  const json& flux = info.at("flux");
  EXPECT_EQ(flux.at("container"), "SCP");
  ASSERT_EQ(flux.at("tracks").size(), 3u);
  const json& weak = flux.at("tracks").at(1);
  EXPECT_EQ(weak.at("cylinder"), 1);
  EXPECT_EQ(weak.at("head"), 0);
  EXPECT_EQ(weak.at("hasFlux"), true);
  EXPECT_EQ(weak.at("sectors"), 9);
  EXPECT_EQ(weak.at("badCrcs"), 1);
  EXPECT_EQ(weak.at("weak"), 1);
  EXPECT_EQ(weak.at("cutShort"), false);
  ASSERT_EQ(weak.at("revolutions").size(), 2u);
  EXPECT_EQ(weak.at("revolutions").at(0).at("sectors"), 9);
  EXPECT_EQ(weak.at("revolutions").at(0).at("badCrcs"), 1);
  EXPECT_EQ(flux.at("tracks").at(2).at("sectors"), 0);
  EXPECT_EQ(flux.at("tracks").at(2).at("hasFlux"), true);

  // A DSK file's JSON has no such key.
  const clitest::Result plain = RunCli({"info", "--json", test::RealFixture("jeromelesaux__dsk__ironman.dsk")});
  EXPECT_FALSE(json::parse(plain.Out).at(0).contains("flux"));
}

// floptool's MFI of a real image and an SCP of it convert to DSK with the same sectors.
TEST(CliFlux, ConvertsScpAndMfiToDsk) {
  test::TempDir dir;
  const std::string dsk = test::RealFixture("jeromelesaux__dsk__ironman.dsk");
  auto image = LoadImageFile(dsk).Image;
  ASSERT_TRUE(image);
  std::mt19937 random(8);
  const std::string scp = dir.File("disk.scp"), fromScp = dir.File("scp.dsk");
  test::WriteFile(scp, test::ScpOfImage(*image, random));
  ASSERT_EQ(RunCli({"convert", scp, fromScp, "--extended"}).Exit, 0);
  const auto sectors = [](const std::string& File) {
    const clitest::Result r = RunCli({"info", "--json", File});
    EXPECT_EQ(r.Exit, 0) << r.Err;
    json sides = json::parse(r.Out).at(0).at("sides");
    for (json& side : sides)
      for (json& track : side) track.erase("row");  // gap and filler are the decoder's guess
    return sides;
  };
  EXPECT_EQ(sectors(fromScp), sectors(dsk));
  if (!test::HavePeer("floptool")) GTEST_SKIP() << "floptool is not installed";
  const std::string mfi = dir.File("disk.mfi"), fromMfi = dir.File("mfi.dsk");
  ASSERT_EQ(test::Run("floptool flopconvert dsk mfi " + test::Quote(dsk) + " " + test::Quote(mfi)).Exit, 0);
  const clitest::Result info = RunCli({"info", mfi});
  EXPECT_NE(info.Out.find("Container           MFI"), std::string::npos) << info.Out;
  ASSERT_EQ(RunCli({"convert", mfi, fromMfi, "--extended"}).Exit, 0);
  EXPECT_EQ(sectors(fromMfi), sectors(dsk));
}
