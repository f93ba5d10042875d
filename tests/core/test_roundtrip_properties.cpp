// Save then load gives back the same model, for many generated models within the DSK
// limits, in each variant. The generator is seeded, so a failure names the model that
// shows it and repeats on every run.
//
// What a file does not carry, and so is left out of the comparison (ModelCompare.h):
//   both variants: the creator text (files we write say "QORN Disk Man"), a sector's
//     declared size (a reload declares what was written), the bytes past DataSize;
//   standard: nothing, but a sector whose DataSize is not the size of its FDCSize code
//     cannot be held (the file has no lengths), so such a save is refused;
//   extended: the header fields of a track without sectors that came from no block (it
//     gets no block), and with Compress, the sectors of a track that holds no data.

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "DSKFormat.h"
#include "DskBuilder.h"
#include "ModelCompare.h"

using namespace quilvane;

namespace {

using roundtrip::Difference;

class Generator {
 public:
  explicit Generator(uint32_t Seed) : FRandom(Seed) {}

  int Between(int Low, int High) { return std::uniform_int_distribution<int>(Low, High)(FRandom); }
  bool Chance(int Percent) { return Between(1, 100) <= Percent; }
  uint8_t Byte() { return static_cast<uint8_t>(Between(0, 255)); }

  // StandardExact: every sector holds exactly its code's size, so a standard file
  // carries everything.
  std::unique_ptr<TDSKImage> Model(bool StandardExact) {
    auto image = std::make_unique<TDSKImage>();
    TDSKDisk& disk = image->Disk();
    const int sides = Chance(10) ? 3 : Between(1, 2);
    // Now and then a disk near the extended file's 204 blocks, with small tracks.
    const bool wide = Chance(5);
    const int tracks = wide ? MaxTracks / sides : Between(0, 10);
    disk.SetSides(static_cast<uint8_t>(sides));
    for (int s = 0; s < sides; ++s) {
      disk.Side[s]->SetTracks(static_cast<uint8_t>(tracks));
      for (int t = 0; t < tracks; ++t) {
        TDSKTrack& track = *disk.Side[s]->Track[t];
        track.Logical = static_cast<uint16_t>(t * sides + s);
        Track(track, StandardExact, wide);
      }
    }
    return image;
  }

 private:
  void Track(TDSKTrack& Track, bool StandardExact, bool Small) {
    Track.Track = Chance(90) ? static_cast<uint8_t>(Track.Logical) : Byte();
    Track.Side = Byte() & 1;
    Track.Filler = Chance(50) ? 0xE5 : Byte();
    Track.GapLength = Byte();
    Track.DataRate = Chance(80) ? 0 : Byte();
    Track.RecordingMode = Chance(80) ? 0 : Byte();
    Track.SectorSize = FDCSectorSizes[Between(0, 6)];
    Track.HadBlock = Chance(20);  // as if read from an extended file's block
    if (Chance(15)) return;       // unformatted
    // Past 29 sectors the track header grows beyond 256 bytes.
    const int sectors = Small ? Between(0, 3) : Chance(15) ? Between(30, 70) : Between(0, 12);
    // An extended block, header included, is at most 65280 bytes (standard: 65535).
    uint32_t budget = Small ? 2048 : static_cast<uint32_t>(ExtMaxBlockSize - TTrkInfoBlock::HeaderSizeFor(sectors));
    for (int k = 0; k < sectors; ++k) {
      const uint8_t code = static_cast<uint8_t>(Chance(80) ? Between(0, 3) : Between(0, 8));
      uint32_t size = SizeOfCode(code);
      if (!StandardExact) {
        const int pick = Between(1, 10);
        if (pick == 1) {
          size = 0;  // a sector without data
        } else if (pick == 2) {
          size = Alt8KSize;  // the 6144-byte 8K sector
        } else if (pick == 3) {
          size = static_cast<uint32_t>(Between(1, 1024));
        }
      }
      if (size > budget) {
        if (StandardExact) break;
        size = budget;
      }
      budget -= size;
      Track.SetSectors(static_cast<uint8_t>(k + 1));
      TDSKSector& sector = *Track.Sector[k];
      sector.Sector = static_cast<uint8_t>(k);
      sector.Track = Chance(90) ? Track.Track : Byte();
      sector.Side = Chance(90) ? Track.Side : Byte();
      sector.ID = Byte();
      sector.FDCSize = code;
      sector.FDCStatus[1] = Chance(80) ? 0 : Byte();
      sector.FDCStatus[2] = Chance(80) ? 0 : Byte();
      sector.SetDataSize(static_cast<uint16_t>(size));
      Data(sector, Track.Filler);
    }
  }

  void Data(TDSKSector& Sector, uint8_t Filler) {
    const size_t size = Sector.DataSize();
    switch (Between(1, 4)) {
      case 1:
        Sector.Data.Fill(0, size, Filler);
        break;
      case 2:
        break;  // nothing stored: reads as zeros
      case 3:   // only the first part stored
        for (size_t i = 0; i < size / 3; ++i) Sector.Data[i] = Byte();
        break;
      default:
        for (size_t i = 0; i < size; ++i) Sector.Data[i] = Byte();
    }
    // Bytes past the data size stay in the model but not in the file.
    if (Chance(20)) Sector.Data.Fill(size, std::min<size_t>(16, TSectorData::Capacity - size), 0xAA);
  }

  std::mt19937 FRandom;
};

struct Variant {
  TDSKImageFormat Format;
  bool Compress;
  const char* Name;
};
constexpr Variant Variants[] = {
    {diStandardDSK, false, "standard"}, {diExtendedDSK, false, "extended"}, {diExtendedDSK, true, "compressed"}};

void CheckRoundTrip(TDSKImage& Image, const Variant& V, const std::string& Model, bool Exact) {
  TVectorSink sink;
  test::RecordBoxes boxes;
  if (V.Format == diStandardDSK && !roundtrip::StandardCarriesAll(Image)) {
    // Refused with the sector named, and nothing written.
    EXPECT_FALSE(Image.SaveFileDSK(sink, V.Format, V.Compress)) << Model << " " << V.Name;
    ASSERT_EQ(boxes.Boxes.size(), 1u) << Model << " " << V.Name;
    EXPECT_EQ(boxes.Boxes[0].second, Image.CheckStandardSectors()) << Model << " " << V.Name;
    EXPECT_NE(boxes.Boxes[0].second, "") << Model << " " << V.Name;
    EXPECT_TRUE(sink.Buffer.empty()) << Model << " " << V.Name;
    return;
  }
  ASSERT_TRUE(Image.SaveFileDSK(sink, V.Format, V.Compress)) << Model << " " << V.Name << ": refused";
  const auto back = test::LoadBytes(sink.Buffer);
  ASSERT_TRUE(back.Ok) << Model << " " << V.Name << ": does not load";
  EXPECT_EQ(back.Image->FileFormat, V.Format);
  // Files we write load without complaint wherever the variant carries every sector.
  if (Exact) {
    EXPECT_EQ(roundtrip::LoaderMessages(*back.Image), std::vector<std::string>{}) << Model << " " << V.Name;
  }
  const std::string difference = Difference(Image, *back.Image, V.Format, V.Compress);
  EXPECT_EQ(difference, "") << Model << " " << V.Name;
}

// Through real files: the atomic save, and a load whose sectors share the file's bytes.
TEST(RoundTripProperties, GeneratedModelsSurviveFiles) {
  test::TempDir dir;
  for (uint32_t seed = 1000; seed < 1030; ++seed) {
    Generator generator(seed);
    auto image = generator.Model(false);
    const std::string path = dir.File("model.dsk");
    test::RecordBoxes boxes;
    ASSERT_TRUE(image->SaveFile(path, diExtendedDSK, true, false)) << "model " << seed;
    TLoadResult backResult = LoadImageFile(path);
    ASSERT_TRUE(backResult.Image) << "model " << seed;
    TDSKImage& back = *backResult.Image;
    EXPECT_EQ(roundtrip::LoaderMessages(back), std::vector<std::string>{}) << "model " << seed;
    EXPECT_EQ(Difference(*image, back, diExtendedDSK, false), "") << "model " << seed;
    // Writing into one shared sector changes it alone.
    for (auto& side : back.Disk().Side)
      for (auto& track : side->Track)
        for (auto& sector : track->Sector) sector->Data[0] ^= 0xFF;
    for (auto& side : image->Disk().Side)
      for (auto& track : side->Track)
        for (auto& sector : track->Sector) sector->Data[0] ^= 0xFF;
    EXPECT_EQ(Difference(*image, back, diExtendedDSK, false), "") << "model " << seed << " after writes";
  }
}

TEST(RoundTripProperties, GeneratedModelsSurviveBothVariants) {
  for (uint32_t seed = 1; seed <= 300; ++seed) {
    Generator generator(seed);
    const bool standardExact = seed % 3 == 0;
    auto image = generator.Model(standardExact);
    const std::string model = "model " + std::to_string(seed);
    for (const Variant& v : Variants) {
      const bool exact = v.Format == diExtendedDSK || standardExact;
      CheckRoundTrip(*image, v, model, exact);
      if (HasFailure()) return;
    }
  }
}

// A track whose sectors all lost their data keeps their ID fields in an extended
// file, however many sectors there are.
TEST(RoundTripProperties, SectorIDsWithoutDataSurviveAnyCount) {
  for (const uint8_t sectors : {1, 29, 30, 64, 255}) {
    auto image = test::MakeImage(1, 2, sectors, 128);
    for (auto& sector : image->Disk().Side[0]->Track[1]->Sector) sector->SetDataSize(0);
    CheckRoundTrip(*image, Variants[1], std::to_string(sectors) + " sectors", true);
  }
}

}  // namespace
