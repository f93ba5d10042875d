#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "UniformImage.h"

using namespace quilvane;

// The sector bytes land where each track order puts them, and every sector gets the
// geometry's ID, size code and size.
TEST(UniformImage, PlacesTheBytesInEitherTrackOrder) {
  TUniformGeometry g;
  g.Sides = 2;
  g.Tracks = 3;
  g.Sectors = 2;
  g.SectorSize = 256;
  g.FirstID = 0xFE;  // wraps to 0 on the third slot of a longer track
  g.Declared = true;
  std::vector<uint8_t> bytes(g.ByteCount());
  // Each sector's bytes start with its index in the file.
  for (size_t i = 0; i < bytes.size(); i += g.SectorSize) bytes[i] = static_cast<uint8_t>(i / g.SectorSize);
  for (const TTrackOrder order : {toAlternate, toSideAfterSide}) {
    SCOPED_TRACE(order == toAlternate ? "alternate" : "side after side");
    g.Order = order;
    const auto image = MakeUniformImage(g, bytes);
    const TDSKDisk& disk = image->Disk();
    ASSERT_EQ(disk.GetSides(), 2);
    for (uint8_t s = 0; s < 2; ++s)
      for (uint8_t t = 0; t < 3; ++t) {
        const TDSKTrack& track = *disk.Side[s]->Track[t];
        EXPECT_EQ(track.Logical, t * 2 + s);
        EXPECT_EQ(track.SectorSize, 256);
        ASSERT_EQ(track.GetSectors(), 2);
        const size_t trackIndex = order == toAlternate ? t * 2u + s : s * 3u + t;
        for (uint8_t k = 0; k < 2; ++k) {
          const TDSKSector& sector = *track.Sector[k];
          EXPECT_EQ(sector.ID, static_cast<uint8_t>(0xFE + k));
          EXPECT_EQ(sector.FDCSize, 1);
          EXPECT_EQ(sector.DataSize(), 256);
          EXPECT_EQ(sector.AdvertisedSize(), 256);
          EXPECT_EQ(sector.Data[0], trackIndex * 2 + k);
        }
      }
  }
  bytes.pop_back();
  EXPECT_THROW(MakeUniformImage(g, bytes), std::length_error);
}

TEST(UniformImage, WithoutBytesEverySectorHoldsTheFiller) {
  TUniformGeometry g;
  g.Tracks = 2;
  g.SectorSize = 300;  // no size code holds exactly 300: the next one up
  g.Filler = 0x42;
  const auto image = MakeUniformImage(g);
  const TDSKSector& sector = *image->Disk().Side[0]->Track[1]->Sector[8];
  EXPECT_EQ(sector.ID, 9);
  EXPECT_EQ(sector.FDCSize, 2);
  EXPECT_EQ(sector.DataSize(), 300);
  EXPECT_EQ(sector.AdvertisedSize(), 0) << "made in code, so nothing declared it";
  EXPECT_EQ(sector.Data[0], 0x42);
  EXPECT_EQ(sector.Data[299], 0x42);
  EXPECT_EQ(image->Disk().Side[0]->Track[1]->Filler, 0x42);
}
