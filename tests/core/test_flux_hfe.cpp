// HFE version 1: the bytes as HxC's format lays them out, DSK → HFE → DSK on every real
// image, and MAME floptool reading the files this program writes.

#include <gtest/gtest.h>

#include <cstring>
#include <iostream>

#include "Containers.h"
#include "DskBuilder.h"
#include "Flux/Hfe.h"
#include "Flux/TrackCodec.h"

using namespace quilvane;
using namespace quilvane::flux;

namespace {

std::unique_ptr<TDSKImage> Load(const std::string& Name) {
  TLoadResult loaded = LoadImageFile(test::RealFixture(Name));
  return std::move(loaded.Image);
}

std::string Hex(unsigned Value) {
  char text[8];
  std::snprintf(text, sizeof text, "%02X", Value);
  return text;
}

// What HFE v1 keeps of a sector: its ID, status and bytes, the first copy of a weak one
// (then with a bad CRC); an empty result when Got is that.
std::string HfeDifference(const TDSKSector& Want, const TDSKSector& Got) {
  const std::string id = "R" + Hex(Want.ID);
  if (Want.Track != Got.Track || Want.Side != Got.Side || Want.ID != Got.ID || Want.FDCSize != Got.FDCSize)
    return id + ": ID read as R" + Hex(Got.ID);
  if (Want.FDCStatus[1] != Got.FDCStatus[1] || Want.FDCStatus[2] != Got.FDCStatus[2])
    return id + ": status " + Hex(Got.FDCStatus[1]) + "/" + Hex(Got.FDCStatus[2]);
  const std::vector<uint8_t> copy = Want.CopyData(0);
  const size_t size = Want.GetCopyCount() > 1 ? copy.size() : Want.StoredSize();
  if (Got.StoredSize() != size) return id + ": " + std::to_string(Got.StoredSize()) + " bytes";
  for (size_t i = 0; i < size; ++i)
    if (Got.StoredByte(i) != copy[i]) return id + ": byte " + std::to_string(i);
  return {};
}

// Compares Back with Original track by track, skipping the sectors HfeBytes named as lost
// (by their place); counts the sectors that matched.
std::string ImageDifference(const TDSKImage& Original, const TDSKImage& Back, const std::vector<std::string>& Losses,
                            size_t& Matched) {
  for (size_t s = 0; s < Original.Disk().Side.size(); ++s)
    for (size_t c = 0; c < Original.Disk().Side[s]->Track.size(); ++c) {
      const TDSKTrack& want = *Original.Disk().Side[s]->Track[c];
      const std::string where = "Cylinder " + std::to_string(c) + " side " + std::to_string(s);
      auto lost = [&](size_t K) {
        const std::string name = where + " sector " + std::to_string(K) + " ";
        for (const std::string& loss : Losses)
          if (loss.rfind(name, 0) == 0 && loss.find("weak sector") == std::string::npos) return true;
        return false;
      };
      if (s >= Back.Disk().Side.size() || c >= Back.Disk().Side[s]->Track.size()) return where + ": missing";
      const TDSKTrack& got = *Back.Disk().Side[s]->Track[c];
      size_t g = 0;
      for (size_t k = 0; k < want.Sector.size(); ++k) {
        if (lost(k)) {
          if (g < got.Sector.size() && got.Sector[g]->ID == want.Sector[k]->ID) ++g;
          continue;
        }
        if (g >= got.Sector.size()) return where + ": sector " + std::to_string(k) + " missing";
        const std::string difference = HfeDifference(*want.Sector[k], *got.Sector[g++]);
        if (!difference.empty()) return where + " sector " + std::to_string(k) + " " + difference;
        ++Matched;
      }
      if (g != got.Sector.size()) return where + ": extra sectors";
    }
  return {};
}

// An MFI file as a model image, through the format table's MFI row.
std::unique_ptr<TDSKImage> MfiImage(const std::string& File) {
  TContainerLoad load = LoadAnyFile(File);
  return load.Ok() ? std::move(load.Images[0].Image) : nullptr;
}

}  // namespace

// The header and first cells of a CPC data track, byte for byte as HxC's layout gives them.
TEST(FluxHfe, WritesTheHeaderTrackListAndInterleavedCells) {
  auto image = test::MakeImage(2, 40, 9, 512);
  std::vector<std::string> losses;
  const std::vector<uint8_t> file = HfeBytes(*image, losses);
  EXPECT_TRUE(losses.empty());
  const std::vector<uint8_t> header = {'H',  'X',  'C',  'P',  'I',  'C',  'F',  'E',  0x00, 40,   2,    0x00, 0xFA,
                                       0x00, 0x00, 0x00, 0x06, 0x01, 0x01, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  ASSERT_GE(file.size(), 0x400u);
  EXPECT_TRUE(std::equal(header.begin(), header.end(), file.begin()));
  EXPECT_TRUE(std::all_of(file.begin() + 0x1A, file.begin() + 0x200, [](uint8_t B) { return B == 0xFF; }));
  // Cylinder 0 at block 2 with 2 × 12 500 bytes; cylinder 1 49 blocks later.
  EXPECT_EQ(file[0x200], 2);
  EXPECT_EQ(file[0x201], 0);
  EXPECT_EQ(file[0x202] | file[0x203] << 8, 25000);
  EXPECT_EQ(file[0x204] | file[0x205] << 8, 2 + 49);
  EXPECT_EQ(file[0x200 + 4 * 40], 0xFF);
  EXPECT_EQ(file.size(), 0x400u + 40 * 49 * 512);
  // Gap 4a (4E after a data bit 0: 49 2A) on both sides, the side-1 half at 0x100 of the block.
  for (size_t at : {size_t{0x400}, size_t{0x500}}) {
    EXPECT_EQ(file[at], 0x49);
    EXPECT_EQ(file[at + 1], 0x2A);
  }
  // The first sector's sync: 00 after 4E is AAAA (55 55), A1 is 4489 (22 91), FE 5554 (AA 2A).
  auto side0 = [&](size_t Byte) { return file[0x400 + Byte / 256 * 512 + Byte % 256]; };
  const size_t sync = 146 * 2;
  EXPECT_EQ(side0(sync - 1), 0x2A);
  EXPECT_EQ(side0(sync), 0x55);
  EXPECT_EQ(side0(sync + 24), 0x22);
  EXPECT_EQ(side0(sync + 25), 0x91);
  EXPECT_EQ(side0(sync + 30), 0xAA);
  EXPECT_EQ(side0(sync + 31), 0x2A);
  // And back.
  std::string error;
  std::vector<std::string> notes;
  auto back = ReadHfe(file, error, notes);
  ASSERT_TRUE(back) << error;
  EXPECT_TRUE(notes.empty());
  size_t matched = 0;
  EXPECT_EQ(ImageDifference(*image, *back, losses, matched), "");
  EXPECT_EQ(matched, 2u * 40 * 9);
  EXPECT_EQ(back->ContainerName, "HFE");
}

TEST(FluxHfe, RealImagesRoundTripThroughHfe) {
  size_t matched = 0, lost = 0;
  for (const std::string& name : test::RealFixtures()) {
    SCOPED_TRACE(name);
    auto image = Load(name);
    ASSERT_TRUE(image);
    std::vector<std::string> losses;
    const std::vector<uint8_t> file = HfeBytes(*image, losses);
    std::string error;
    std::vector<std::string> notes;
    auto back = ReadHfe(file, error, notes);
    ASSERT_TRUE(back) << error;
    EXPECT_EQ(ImageDifference(*image, *back, losses, matched), "");
    for (const std::string& loss : losses) std::cout << name << ": " << loss << "\n";
    lost += losses.size();
  }
  std::cout << matched << " sectors back from HFE, " << lost << " losses listed\n";
  EXPECT_GT(matched, 8000u);
}

// floptool reads HFE of 43 cylinders or more: it names the file hfe, its raw image of the
// 720K disks is this program's, and its MFI of every such image decodes to the same sectors.
TEST(FluxHfe, FloptoolReadsTheHfeFilesWritten) {
  REQUIRE_PEER("floptool");
  test::TempDir dir;
  size_t checked = 0, raws = 0, matched = 0;
  for (const std::string& name : test::RealFixtures()) {
    auto image = Load(name);
    ASSERT_TRUE(image);
    if (image->Disk().Side[0]->Track.size() <= 42) continue;
    SCOPED_TRACE(name);
    std::vector<std::string> losses;
    const std::string hfe = dir.File(name + ".hfe"), mfi = dir.File(name + ".mfi"), raw = dir.File(name + ".raw");
    test::WriteFile(hfe, HfeBytes(*image, losses));
    const test::CommandResult identify = test::Run("floptool identify " + test::Quote(hfe));
    EXPECT_NE(identify.Output.find("hfe"), std::string::npos) << identify.Output;
    ASSERT_EQ(test::Run("floptool flopconvert hfe mfi " + test::Quote(hfe) + " " + test::Quote(mfi)).Exit, 0);
    auto back = MfiImage(mfi);
    ASSERT_TRUE(back);
    EXPECT_EQ(ImageDifference(*image, *back, losses, matched), "");
    ++checked;
    if (image->Disk().GetSides() == 2 && image->Disk().Side[0]->Track.size() == 80) {
      ASSERT_EQ(test::Run("floptool flopconvert hfe pc " + test::Quote(hfe) + " " + test::Quote(raw)).Exit, 0);
      std::vector<uint8_t> expected;
      for (size_t c = 0; c < 80; ++c)
        for (const auto& side : image->Disk().Side) {
          std::vector<const TDSKSector*> sectors;
          for (const auto& s : side->Track[c]->Sector) sectors.push_back(s.get());
          std::sort(sectors.begin(), sectors.end(), [](auto* A, auto* B) { return A->ID < B->ID; });
          for (const TDSKSector* s : sectors)
            for (size_t i = 0; i < s->DataSize(); ++i) expected.push_back(s->Data[i]);
        }
      EXPECT_EQ(test::ReadFile(raw), expected);
      ++raws;
    }
  }
  std::cout << checked << " HFE files read back by floptool (" << matched << " sectors), " << raws
            << " raw images equal\n";
  EXPECT_EQ(checked, 5u);
  EXPECT_EQ(raws, 2u);
}

TEST(FluxHfe, DamagedFilesAreRefusedWithAReason) {
  auto image = test::MakeImage(1, 2, 9, 512);
  std::vector<std::string> losses;
  const std::vector<uint8_t> good = HfeBytes(*image, losses);
  struct Case {
    const char* Name;
    std::vector<uint8_t> Bytes;
    const char* Reason;
  };
  auto with = [&](size_t At, uint8_t Value) {
    std::vector<uint8_t> bytes = good;
    bytes[At] = Value;
    return bytes;
  };
  const std::vector<Case> cases = {
      {"empty", {}, "not an HFE image"},
      {"header only", std::vector<uint8_t>(good.begin(), good.begin() + 512), "past the end"},
      {"cut in the last cylinder", std::vector<uint8_t>(good.begin(), good.end() - 1000), "cylinder 1"},
      {"other signature", with(0, 'X'), "not an HFE image"},
      {"revision 1", with(8, 1), "revision 1"},
      {"no tracks", with(9, 0), "no tracks"},
      {"three sides", with(10, 3), "3 sides"},
      {"list far away", with(18, 0x7F), "track list"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    std::string error;
    std::vector<std::string> notes;
    EXPECT_FALSE(ReadHfe(c.Bytes, error, notes));
    EXPECT_NE(error.find(c.Reason), std::string::npos) << error;
  }
  // Cells that hold no sector are named, not passed over in silence.
  std::vector<uint8_t> noise = good;
  for (size_t i = 0x400; i < noise.size(); ++i) noise[i] = static_cast<uint8_t>(i * 37);
  std::string error;
  std::vector<std::string> notes;
  auto read = ReadHfe(noise, error, notes);
  ASSERT_TRUE(read) << error;
  EXPECT_EQ(notes.size(), 2u);
}

// One fixed revolution cannot hold a weak sector: the loss is listed and the first copy
// comes back with its data error.
TEST(FluxHfe, WeakSectorsAreListedAsLosses) {
  auto image = test::MakeImage(1, 1, 2, 512);
  TDSKSector& weak = *image->Disk().Side[0]->Track[0]->Sector[1];
  weak.FDCStatus = {0, 0x20, 0x20};
  weak.SetDataSize(1024);
  for (size_t i = 0; i < 1024; ++i) weak.Data[i] = static_cast<uint8_t>(i < 512 ? i : i * 3);
  std::vector<std::string> losses;
  const std::vector<uint8_t> file = HfeBytes(*image, losses);
  ASSERT_EQ(losses.size(), 1u);
  EXPECT_NE(losses[0].find("sector 1 (ID 2): a weak sector"), std::string::npos) << losses[0];
  std::string error;
  std::vector<std::string> notes;
  auto back = ReadHfe(file, error, notes);
  ASSERT_TRUE(back) << error;
  size_t matched = 0;
  EXPECT_EQ(ImageDifference(*image, *back, losses, matched), "");
  EXPECT_EQ(matched, 2u);
}

// One file has one bit rate: an HD disk's DD and FM tracks are stored with cells two or
// four of the file's long, and read back at their own rate.
TEST(FluxHfe, TracksOfOtherRatesKeepTheirRateInAnHdFile) {
  auto image = test::MakeImage(1, 3, 9, 512);
  auto& tracks = image->Disk().Side[0]->Track;
  tracks[0]->DataRate = 2;  // HD MFM
  tracks[1]->DataRate = 1;  // DD MFM
  tracks[2]->DataRate = 1;  // DD FM, five 256-byte sectors
  tracks[2]->RecordingMode = 1;
  tracks[2]->SetSectors(5);
  for (uint8_t k = 0; k < 5; ++k) {
    TDSKSector& sector = *tracks[2]->Sector[k];
    sector.Sector = k, sector.ID = static_cast<uint8_t>(k + 1), sector.FDCSize = 1, sector.Track = 2;
    sector.SetDataSize(256);
    sector.Data.Fill(0, 256, static_cast<uint8_t>(0x10 + k));
  }
  std::vector<std::string> losses;
  const std::vector<uint8_t> file = HfeBytes(*image, losses);
  EXPECT_TRUE(losses.empty());
  EXPECT_EQ(file[12] | file[13] << 8, 500);
  EXPECT_EQ(file[0x202] | file[0x203] << 8, 50000);
  std::string error;
  std::vector<std::string> notes;
  auto back = ReadHfe(file, error, notes);
  ASSERT_TRUE(back) << error;
  size_t matched = 0;
  EXPECT_EQ(ImageDifference(*image, *back, losses, matched), "");
  EXPECT_EQ(matched, 9u + 9u + 5u);
  const auto& got = back->Disk().Side[0]->Track;
  EXPECT_EQ(got[0]->DataRate, 2);
  EXPECT_EQ(got[1]->DataRate, 1);
  EXPECT_EQ(got[2]->RecordingMode, 1);
}
