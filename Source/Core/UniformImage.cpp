/*
 * Builds a disk image whose tracks all share one geometry, filling the sectors from a flat run of
 * bytes or, when none is given, with the filler.
 */
#include "UniformImage.h"

#include <stdexcept>

namespace quilvane {

std::unique_ptr<TDSKImage> MakeUniformImage(const TUniformGeometry& G, std::span<const uint8_t> Data) {
  // Empty data asks for a blank image and passes; bytes beyond those the geometry needs are
  // ignored.
  if (!Data.empty() && Data.size() < G.ByteCount())
    throw std::length_error("fewer sector bytes than the geometry needs");
  auto image = std::make_unique<TDSKImage>();
  TDSKDisk& disk = image->Disk();
  disk.SetSides(G.Sides);
  const uint8_t code = GetFDCSectorSize(G.SectorSize);
  const size_t trackBytes = size_t{G.Sectors} * G.SectorSize;
  for (uint8_t s = 0; s < G.Sides; ++s) {
    TDSKSide& side = *disk.Side[s];
    side.SetTracks(G.Tracks);
    for (uint8_t t = 0; t < G.Tracks; ++t) {
      TDSKTrack& track = *side.Track[t];
      track.Track = t;
      track.Side = s;
      track.Logical = static_cast<uint16_t>(t * G.Sides + s);
      track.SectorSize = G.SectorSize;
      track.GapLength = G.GapLength;
      track.Filler = G.Filler;
      track.SetSectors(G.Sectors);
      // Finds where this track lies in Data. With 2 sides of 40 tracks, track 3 of side 1 is
      // number 7 when sides alternate and 43 when side 0 comes whole first. Logical above
      // alternates whatever the order.
      const size_t index = G.Order == toAlternate ? size_t{t} * G.Sides + s : size_t{s} * G.Tracks + t;
      for (uint8_t k = 0; k < G.Sectors; ++k) {
        TDSKSector& sector = *track.Sector[k];
        sector.Sector = k;
        sector.Track = t;
        sector.Side = s;
        // IDs wrap at a byte: from FirstID 250, the seventh sector gets 0.
        sector.ID = static_cast<uint8_t>(G.FirstID + k);
        sector.FDCSize = code;
        sector.SetDataSize(G.SectorSize);
        if (G.Declared) sector.SetAdvertisedSize(G.SectorSize);
        if (Data.empty())
          sector.Data.Fill(0, G.SectorSize, G.Filler);
        else
          sector.Data.Assign(0, Data.data() + index * trackBytes + size_t{k} * G.SectorSize, G.SectorSize);
      }
    }
  }
  return image;
}

}  // namespace quilvane
