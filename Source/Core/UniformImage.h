#pragma once
// An image whose every track has the same sectors: what a raw or SAD file holds, and
// what seed makers and tests build in code.

#include <cstdint>
#include <memory>
#include <span>

#include "DskImage.h"

namespace quilvane {

// How a run of sector bytes lays out the tracks.
enum TTrackOrder : uint8_t {
  toAlternate,      // C0H0, C0H1, C1H0 ... (raw and MGT files)
  toSideAfterSide,  // every track of side 0, then side 1 (SAD files)
};

struct TUniformGeometry {
  uint8_t Sides = 1;
  uint8_t Tracks = 40;
  uint8_t Sectors = 9;
  uint16_t SectorSize = 512;
  uint8_t FirstID = 1;  // slot k holds ID FirstID + k (wrapping past 255)
  uint8_t GapLength = 0x4E;
  uint8_t Filler = 0xE5;
  TTrackOrder Order = toAlternate;
  // The sizes count as declared by a file (a raw or SAD reader), as a loaded DSK's do;
  // sectors made in code declare none.
  bool Declared = false;

  // Sides × Tracks × Sectors × SectorSize.
  size_t ByteCount() const { return size_t{Sides} * Tracks * Sectors * SectorSize; }
};

// Every track gets G.Sectors sectors of G.SectorSize bytes with the size code that holds
// them (declared as that size when G.Declared), numbered from G.FirstID. The sectors take Data in G.Order
// (at least G.ByteCount() bytes, else std::length_error), or G.Filler throughout when
// Data is empty.
std::unique_ptr<TDSKImage> MakeUniformImage(const TUniformGeometry& G, std::span<const uint8_t> Data = {});

}  // namespace quilvane
