// HFE versions 1 and 3: the bytes as HxC's format lays them out, DSK → HFE → DSK on every
// real image, weak sectors as random cells, hostile opcodes, and MAME floptool reading the
// files this program writes.

#include <gtest/gtest.h>

#include <cstring>
#include <iostream>

#include "Containers.h"
#include "DskBuilder.h"
#include "Flux/Hfe.h"
#include "Flux/TrackCodec.h"
#include "TrackTraits.h"

using namespace quilvane;
using namespace quilvane::flux;

namespace {

// What a PC-style raw image of an 80-cylinder disk holds: cylinder by cylinder, side by
// side, each track's sectors in ID order (floptool's "pc" output).
std::vector<uint8_t> RawInIdOrder(const TDSKImage& Image) {
  std::vector<uint8_t> bytes;
  for (size_t c = 0; c < 80; ++c)
    for (const auto& side : Image.Disk().Side) {
      std::vector<const TDSKSector*> sectors;
      for (const auto& s : side->Track[c]->Sector) sectors.push_back(s.get());
      std::sort(sectors.begin(), sectors.end(), [](auto* A, auto* B) { return A->ID < B->ID; });
      for (const TDSKSector* s : sectors)
        for (size_t i = 0; i < s->DataSize(); ++i) bytes.push_back(s->Data[i]);
    }
  return bytes;
}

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

// What HFE v3 keeps of a weak sector: its ID and status, and reads that differ from each
// other only where the copies of Want differ, equal to them everywhere else.
std::string WeakDifference(const TDSKSector& Want, const TDSKSector& Got) {
  const std::string id = "R" + Hex(Want.ID);
  if (Want.Track != Got.Track || Want.Side != Got.Side || Want.ID != Got.ID || Want.FDCSize != Got.FDCSize)
    return id + ": ID read as R" + Hex(Got.ID);
  if (Want.FDCStatus[1] != Got.FDCStatus[1] || Want.FDCStatus[2] != Got.FDCStatus[2])
    return id + ": status " + Hex(Got.FDCStatus[1]) + "/" + Hex(Got.FDCStatus[2]);
  if (Got.GetCopyCount() < 2) return id + ": one copy";
  std::vector<std::vector<uint8_t>> want, got;
  for (uint16_t k = 0; k < Want.GetCopyCount(); ++k) want.push_back(Want.CopyData(k));
  for (uint16_t k = 0; k < Got.GetCopyCount(); ++k) got.push_back(Got.CopyData(k));
  for (size_t a = 0; a < got.size(); ++a)
    for (size_t b = a + 1; b < got.size(); ++b)
      if (got[a] == got[b]) return id + ": copies " + std::to_string(a) + " and " + std::to_string(b) + " are equal";
  for (size_t i = 0; i < want[0].size(); ++i) {
    if (!std::all_of(want.begin(), want.end(), [&](const auto& Copy) { return Copy[i] == want[0][i]; })) continue;
    for (size_t k = 0; k < got.size(); ++k)
      if (got[k].size() != want[0].size() || got[k][i] != want[0][i])
        return id + ": copy " + std::to_string(k) + " byte " + std::to_string(i);
  }
  return {};
}

// Compares Back with Original track by track, skipping the sectors HfeBytes named as lost
// (by their place); counts the sectors that matched. WeakKept: weak sectors must come back
// weak (HFE v3), else as their first copy.
std::string ImageDifference(const TDSKImage& Original, const TDSKImage& Back, const std::vector<std::string>& Losses,
                            size_t& Matched, bool WeakKept = false) {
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
        const TDSKSector& sector = *want.Sector[k];
        const std::string difference = WeakKept && track_traits::CopiesDiffer(sector)
                                           ? WeakDifference(sector, *got.Sector[g++])
                                           : HfeDifference(sector, *got.Sector[g++]);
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
  for (const uint8_t version : {1, 3}) {
    size_t matched = 0, lost = 0;
    for (const std::string& name : test::RealFixtures()) {
      SCOPED_TRACE(name + " v" + std::to_string(version));
      auto image = Load(name);
      ASSERT_TRUE(image);
      THfeLosses losses;
      const std::vector<uint8_t> file = HfeBytes(*image, losses, version);
      std::string error;
      std::vector<std::string> notes;
      auto back = ReadHfe(file, error, notes);
      ASSERT_TRUE(back) << error;
      EXPECT_EQ(back->ContainerName, version == 3 ? "HFE v3" : "HFE");
      EXPECT_EQ(ImageDifference(*image, *back, losses.Data, matched, version == 3), "");
      for (const std::string& loss : losses.Data) std::cout << name << ": " << loss << "\n";
      lost += losses.Data.size();
    }
    std::cout << matched << " sectors back from HFE v" << int(version) << ", " << lost << " losses listed\n";
    EXPECT_GT(matched, 8000u);
  }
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
      EXPECT_EQ(test::ReadFile(raw), RawInIdOrder(*image));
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

// ---- version 3 ---------------------------------------------------------------------------

namespace {

// The time-order bytes of a version 3 side (the file holds each reversed).
constexpr uint8_t Nop = 0xF0, Index = 0xF1, BitRate = 0xF2, SkipBits = 0xF3, Random = 0xF4;

uint8_t Reversed(uint8_t Value) {
  uint8_t out = 0;
  for (int bit = 0; bit < 8; ++bit) out = static_cast<uint8_t>(out << 1 | ((Value >> bit) & 1));
  return out;
}

// Byte I of side S of the cylinder whose data start at Start, in time order.
uint8_t SideByte(const std::vector<uint8_t>& File, size_t Start, size_t S, size_t I) {
  return Reversed(File[Start + I / 256 * 512 + S * 256 + I % 256]);
}

// A one-cylinder, one-sided version 3 file holding Stream (time order) as its side.
std::vector<uint8_t> OneSideV3(const std::vector<uint8_t>& Stream) {
  std::vector<uint8_t> file(0x400, 0xFF);
  const std::string header = "HXCHFEV3";
  std::copy(header.begin(), header.end(), file.begin());
  const uint8_t fields[] = {0x00, 1, 1, 0x00, 0xFA, 0x00, 0x00, 0x00, 0x06, 0x01, 0x01, 0x00};
  std::copy(std::begin(fields), std::end(fields), file.begin() + 8);
  file[0x200] = 2, file[0x201] = 0;
  file[0x202] = static_cast<uint8_t>(Stream.size() * 2), file[0x203] = static_cast<uint8_t>(Stream.size() * 2 >> 8);
  const size_t blocks = (Stream.size() + 255) / 256;
  file.resize(0x400 + blocks * 512, Reversed(Nop));
  for (size_t i = 0; i < Stream.size(); ++i) file[0x400 + i / 256 * 512 + i % 256] = Reversed(Stream[i]);
  return file;
}

// The cells of a standard 9 × 512 track as time-order bytes (12 500 of them).
std::vector<uint8_t> TrackCells(const TDSKImage& Image) {
  return EncodeTrack(*Image.Disk().Side[0]->Track[0]).Revolutions[0].Bytes();
}

std::unique_ptr<TDSKImage> ReadV3(const std::vector<uint8_t>& File, std::vector<std::string>& Notes) {
  std::string error;
  auto image = ReadHfe(File, error, Notes);
  EXPECT_TRUE(image) << error;
  return image;
}

}  // namespace

// The file as HxC lays out version 3: v1's header under its own signature, and every side
// starting with the index and the cell length (72 / 36 MHz = 2 µs), NOPs after the cells.
TEST(FluxHfe3, EverySideStartsWithTheIndexAndTheCellLength) {
  auto image = test::MakeImage(2, 40, 9, 512);
  THfeLosses losses;
  const std::vector<uint8_t> file = HfeBytes(*image, losses, 3);
  EXPECT_TRUE(losses.Data.empty() && losses.Said.empty());
  const std::vector<uint8_t> header = {'H',  'X',  'C',  'H',  'F',  'E',  'V',  '3',  0x00, 40,   2,    0x00, 0xFA,
                                       0x00, 0x00, 0x00, 0x06, 0x01, 0x01, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  ASSERT_GE(file.size(), 0x400u);
  EXPECT_TRUE(std::equal(header.begin(), header.end(), file.begin()));
  // 12 500 bytes of cells and 3 of opcodes per side, still 49 blocks a cylinder.
  EXPECT_EQ(file[0x202] | file[0x203] << 8, 2 * 12503);
  EXPECT_EQ(file[0x204] | file[0x205] << 8, 2 + 49);
  EXPECT_EQ(file.size(), 0x400u + 40 * 49 * 512);
  for (size_t s = 0; s < 2; ++s) {
    // In the file: 8F (SETINDEX), 4F 12 (SETBITRATE 72), then gap 4a as in version 1.
    const std::vector<uint8_t> start(file.begin() + 0x400 + 256 * s, file.begin() + 0x400 + 256 * s + 5);
    EXPECT_EQ(start, (std::vector<uint8_t>{0x8F, 0x4F, 0x12, 0x49, 0x2A}));
    for (size_t i = 3; i < 12503; ++i) ASSERT_LT(SideByte(file, 0x400, s, i), 0xF0) << i;
    for (size_t i = 12503; i < 49 * 256; ++i) ASSERT_EQ(SideByte(file, 0x400, s, i), Nop) << i;
  }
  std::vector<std::string> notes;
  auto back = ReadV3(file, notes);
  ASSERT_TRUE(back);
  EXPECT_TRUE(notes.empty());
  size_t matched = 0;
  EXPECT_EQ(ImageDifference(*image, *back, {}, matched, true), "");
  EXPECT_EQ(matched, 2u * 40 * 9);
  EXPECT_EQ(back->ContainerName, "HFE v3");
}

// Version 1 cannot hold a weak sector and says so; version 3 writes the bytes where its
// copies differ as random cells (RAND), so every read differs there, and reads the file
// back into sectors of three differing copies, the same ones each time it is read.
TEST(FluxHfe3, WeakSectorsAreRandomCellsThatReadDifferentlyEveryTime) {
  auto image = test::MakeImage(1, 1, 4, 512);
  TDSKTrack& track = *image->Disk().Side[0]->Track[0];
  track.GapLength = 0x20;
  struct Weak {
    size_t Slot;
    uint8_t St2;
    uint16_t Copies;
    size_t From, To;  // the bytes where the copies differ
  };
  const Weak weak[] = {{1, 0x20, 3, 100, 300}, {2, 0x60, 2, 0, 512}, {3, 0x20, 2, 0, 0}};
  for (const Weak& w : weak) {
    TDSKSector& sector = *track.Sector[w.Slot];
    sector.FDCStatus = {0, 0x20, w.St2};
    sector.SetDataSize(static_cast<uint16_t>(512 * w.Copies));
    for (size_t i = 0; i < sector.DataSize(); ++i) {
      const size_t at = i % 512, copy = i / 512;
      sector.Data[i] = static_cast<uint8_t>(at >= w.From && at < w.To ? at * 7 + copy * 85 + 1 : at ^ 0x5A);
    }
  }
  // Version 1: every weak sector is a loss (copies that never differ are one in both).
  THfeLosses v1;
  HfeBytes(*image, v1, 1);
  ASSERT_EQ(v1.Data.size(), 3u);
  EXPECT_NE(v1.Data[0].find("sector 3 (ID 4): copies that repeat read back as fewer copies"), std::string::npos)
      << v1.Data[0];
  EXPECT_NE(v1.Data[1].find("sector 1 (ID 2): a weak sector; HFE version 1 keeps only its first copy (HFE version 3"),
            std::string::npos)
      << v1.Data[1];
  EXPECT_NE(v1.Data[2].find("sector 2 (ID 3): a weak sector; HFE version 1"), std::string::npos) << v1.Data[2];
  // Version 3: kept as random cells (said, not a loss).
  THfeLosses v3;
  const std::vector<uint8_t> file = HfeBytes(*image, v3, 3);
  EXPECT_EQ(v3.Data, std::vector<std::string>{v1.Data[0]});
  ASSERT_EQ(v3.Said.size(), 2u);
  EXPECT_NE(v3.Said[0].find("sector 1 (ID 2): a weak sector; HFE version 3 keeps the bytes where its 3 copies differ "
                            "as random cells"),
            std::string::npos)
      << v3.Said[0];
  // 16 random cells per differing byte, 8 to a RAND: 200 + 512 data bytes and both
  // sectors' CRCs (each copy's own), the ends of runs as partial bytes.
  const size_t perSide = (file[0x202] | file[0x203] << 8) / 2;
  size_t random = 0, skips = 0;
  for (size_t i = 0; i < perSide; ++i) {
    const uint8_t value = SideByte(file, 0x400, 0, i);
    random += value == Random;
    skips += value == SkipBits;
    if (value == SkipBits || value == BitRate) ++i;  // the operand
  }
  EXPECT_GE(random, (200 + 512) * 2u);
  EXPECT_LE(random, (200 + 512 + 4) * 2u);
  EXPECT_LE(skips, 8u);
  std::vector<std::string> notes;
  auto back = ReadV3(file, notes);
  ASSERT_TRUE(back);
  EXPECT_TRUE(notes.empty());
  size_t matched = 0;
  EXPECT_EQ(ImageDifference(*image, *back, v3.Data, matched, true), "");
  EXPECT_EQ(matched, 3u);
  const TDSKTrack& got = *back->Disk().Side[0]->Track[0];
  EXPECT_EQ(got.Sector[1]->GetCopyCount(), 3);
  EXPECT_EQ(got.Sector[2]->GetCopyCount(), 3);
  EXPECT_EQ(got.Sector[3]->GetCopyCount(), 1);
  // The same file reads the same every time.
  auto again = ReadV3(file, notes);
  ASSERT_TRUE(again);
  for (size_t k = 0; k < 4; ++k)
    EXPECT_EQ(again->Disk().Side[0]->Track[0]->Sector[k]->CopyData(1), got.Sector[k]->CopyData(1));
}

// The index opcode marks where the revolution starts, wherever it is in the stream; the
// cell length may change along the track (the cells then go through the PLL) and sets the
// track's data rate; cells in a partial byte (SKIPBITS) are exact.
TEST(FluxHfe3, TheIndexCellLengthAndPartialBytesAreHonoured) {
  auto image = test::MakeImage(1, 1, 9, 512);
  const std::vector<uint8_t> cells = TrackCells(*image);
  auto join = [](std::initializer_list<std::vector<uint8_t>> Parts) {
    std::vector<uint8_t> out;
    for (const auto& part : Parts) out.insert(out.end(), part.begin(), part.end());
    return out;
  };
  const std::vector<uint8_t> head(cells.begin(), cells.begin() + 7000), tail(cells.begin() + 7000, cells.end());
  // Bytes 6999 and 7000 as 3 + 5 + 8 cells, the first two as partial bytes.
  const uint8_t a = cells[6999], b = cells[7000];
  const std::vector<uint8_t> split = {
      SkipBits, 5, static_cast<uint8_t>(a >> 5), SkipBits, 3, static_cast<uint8_t>(a & 0x1F), b};
  struct Case {
    const char* Name;
    std::vector<uint8_t> Stream;
    uint8_t DataRate;
  };
  const std::vector<Case> cases = {
      {"index after 7000 bytes", join({{BitRate, 72}, tail, {Index}, head}), 1},
      {"rate changes by 5 % mid-track", join({{Index, BitRate, 72}, head, {BitRate, 76}, tail}), 1},
      {"HD cells", join({{Index, BitRate, 36}, cells}), 2},
      {"no opcodes at all", cells, 1},
      {"partial bytes",
       join({{Index, BitRate, 72},
             std::vector<uint8_t>(head.begin(), head.end() - 1),
             split,
             std::vector<uint8_t>(tail.begin() + 1, tail.end())}),
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    std::vector<std::string> notes;
    auto back = ReadV3(OneSideV3(c.Stream), notes);
    ASSERT_TRUE(back);
    EXPECT_TRUE(notes.empty()) << notes[0];
    size_t matched = 0;
    EXPECT_EQ(ImageDifference(*image, *back, {}, matched), "");
    EXPECT_EQ(matched, 9u);
    EXPECT_EQ(back->Disk().Side[0]->Track[0]->DataRate, c.DataRate);
  }
}

// Opcodes that make no sense: the side is read up to them and a note says where; a
// file of nothing but NOPs is an unformatted track. Nothing runs past the file's bytes.
TEST(FluxHfe3, HostileOpcodesAreNamedAndTheRestIsRead) {
  auto image = test::MakeImage(1, 1, 9, 512);
  const std::vector<uint8_t> cells = TrackCells(*image);
  // In the fifth sector's gap 3 (146 + 5 × 656 bytes of track, 2 bytes of cells per byte).
  const size_t middle = (146 + 5 * 656 - 30) * 2;
  auto with = [&](size_t At, std::vector<uint8_t> Opcodes) {
    std::vector<uint8_t> stream = {Index, BitRate, 72};
    stream.insert(stream.end(), cells.begin(), cells.end());
    stream.insert(stream.begin() + static_cast<ptrdiff_t>(3 + std::min(At, cells.size())), Opcodes.begin(),
                  Opcodes.end());
    return stream;
  };
  const size_t end = cells.size();
  struct Case {
    const char* Name;
    std::vector<uint8_t> Stream;
    const char* Note;  // empty: no note
    size_t Sectors;
  };
  const std::vector<Case> cases = {
      {"SETBITRATE at the end", with(end, {BitRate}), "ends inside a SETBITRATE opcode", 9},
      {"SKIPBITS at the end", with(end, {SkipBits}), "ends inside a SKIPBITS opcode", 9},
      {"SKIPBITS without its byte", with(end, {SkipBits, 3}), "without the byte it cuts", 9},
      {"SKIPBITS of 0", with(middle, {SkipBits, 0}), "SKIPBITS of 0 cells", 5},
      {"SKIPBITS beyond the byte", with(middle, {SkipBits, 8}), "SKIPBITS of 8 cells", 5},
      {"SKIPBITS of 200", with(middle, {SkipBits, 200}), "SKIPBITS of 200 cells", 5},
      {"SKIPBITS then an opcode", with(middle, {SkipBits, 2, Nop}), "followed by an opcode (F0)", 5},
      {"SETBITRATE 0", with(middle, {BitRate, 0}), "a bit rate of 0 (SETBITRATE)", 5},
      {"undefined opcodes", with(100, {0xF5, 0xFF, 0xFA}), "3 bytes of undefined opcodes", 9},
      {"NOPs among the cells", with(middle, std::vector<uint8_t>(3000, Nop)), "", 9},
      {"nothing but NOPs", std::vector<uint8_t>(0x7FFF, Nop), "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    std::vector<std::string> notes;
    auto back = ReadV3(OneSideV3(c.Stream), notes);
    ASSERT_TRUE(back);
    if (*c.Note) {
      ASSERT_EQ(notes.size(), 1u);
      EXPECT_EQ(notes[0].rfind("Cylinder 0 side 0: ", 0), 0u) << notes[0];
      EXPECT_NE(notes[0].find(c.Note), std::string::npos) << notes[0];
    } else {
      EXPECT_TRUE(notes.empty()) << notes[0];
    }
    const TDSKTrack& track = *back->Disk().Side[0]->Track[0];
    EXPECT_EQ(track.Sector.size(), c.Sectors);
    EXPECT_EQ(track.GetIsFormatted(), c.Sectors > 0);
  }
  // The header and track list are checked as in version 1.
  std::vector<uint8_t> file = OneSideV3(with(end, {}));
  for (const auto& [at, value, reason] :
       {std::tuple{size_t{8}, uint8_t{1}, "revision 1"}, std::tuple{size_t{10}, uint8_t{0}, "0 sides"},
        std::tuple{size_t{0x200}, uint8_t{0x40}, "past the end"}}) {
    std::vector<uint8_t> bad = file;
    bad[at] = value;
    std::string error;
    std::vector<std::string> notes;
    EXPECT_FALSE(ReadHfe(bad, error, notes));
    EXPECT_NE(error.find(reason), std::string::npos) << error;
  }
}

// MAME's floptool knows only version 1: identify does not name a version 3 file HFE (its
// size matches another format's), and a forced `flopconvert hfe` reads it as version 1,
// opcodes as cells. This program's opcodes are three bytes in gap 4a, so that still gives
// every sector of a disk without weak sectors: its raw image equals ours.
TEST(FluxHfe3, FloptoolReadsVersion3AsVersion1) {
  REQUIRE_PEER("floptool");
  test::TempDir dir;
  size_t raws = 0;
  for (const std::string& name : test::RealFixtures()) {
    auto image = Load(name);
    ASSERT_TRUE(image);
    if (image->Disk().GetSides() != 2 || image->Disk().Side[0]->Track.size() != 80) continue;
    SCOPED_TRACE(name);
    THfeLosses losses;
    const std::string hfe = dir.File(name + ".hfe"), raw = dir.File(name + ".raw");
    test::WriteFile(hfe, HfeBytes(*image, losses, 3));
    const test::CommandResult identify = test::Run("floptool identify " + test::Quote(hfe));
    EXPECT_EQ(identify.Output.find("- hfe "), std::string::npos) << identify.Output;
    ASSERT_EQ(test::Run("floptool flopconvert hfe pc " + test::Quote(hfe) + " " + test::Quote(raw)).Exit, 0);
    EXPECT_EQ(test::ReadFile(raw), RawInIdOrder(*image));
    ++raws;
  }
  EXPECT_EQ(raws, 2u);
}
