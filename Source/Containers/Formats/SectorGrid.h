#pragma once
// What raw and SAD files share: a grid of equal sectors, every track alike, the geometry
// taken from the disk's first formatted track, and what such a file cannot hold.

#include <vector>

#include "Format.h"
#include "Losses.h"

namespace quilvane::formats {

// The geometry a raw or SAD file takes: from the first formatted track. A raw file takes
// the track count of the raw geometry chosen for it, which a reader can be told.
struct TGeometry {
  uint8_t Sides = 0, Tracks = 0, Sectors = 0, N = 0, FirstID = 0;
  size_t Size = 0;
  uint8_t DiskTracks = 0;           // the image's own track count
  const TRawFormat* Raw = nullptr;  // raw target only
};

inline constexpr const char* NoFormattedTrack = "The image has no formatted track to take the geometry from.";

bool HasFormattedTrack(const TDSKImage& Image);
// Throws std::runtime_error (NoFormattedTrack) for an image without a formatted track.
TGeometry GeometryOf(const TDSKImage& Image);
// With the raw geometry that reads the disk back, when one does (Raw null otherwise).
TGeometry RawGeometryOf(const TDSKImage& Image);

// What a raw (Target ctRaw) or SAD file cannot hold of the image.
void SectorFileLosses(const TDSKImage& Image, TContainerTarget Target, TLosses& Losses);

const TDSKTrack* TrackAt(const TDSKDisk& Disk, size_t Side, size_t Track);
// Size bytes of the sector's data (cut or padded with zeros), or Filler for no sector.
void PutSector(std::vector<uint8_t>& Out, const TDSKSector* Sector, size_t Size, uint8_t Filler);
// Slot K holds the sector numbered K from the disk's first ID, whatever number a reader
// gives it back: every sector's data keeps its place.
void PutTrack(std::vector<uint8_t>& Out, const TDSKTrack* Track, const TGeometry& G);

}  // namespace quilvane::formats
