#pragma once
// The sector dialog's edit rules: what its fields do to a sector when applied.

#include <cstdint>

#include "DskImage.h"

namespace quilvane {

// The dialog's fields as the user left them.
struct TSectorEdit {
  uint8_t ID = 0;
  uint16_t Size = 0;  // the data size asked for; 0 leaves the sector without data
  uint8_t FDCSize = 0;
  uint8_t FDCStatus1 = 0;
  uint8_t FDCStatus2 = 0;
  TDSKSectorStatus Status = ssUnformatted;  // the status chosen
  uint8_t Fill = 0;                         // the filler, used when formatting
  uint8_t Pad = 0;                          // for the bytes a grown sector gains
};

// The edit that changes nothing: the sector's own values, and its filler (or the
// track's, when the data is not one byte throughout) as fill and pad.
TSectorEdit SectorEditOf(const TDSKSector& SectorRef);

// Applies Edit. Formatting (blank or filled) with another filler fills the data; a
// sector that grows keeps its bytes and pads the new ones with Pad, and one that had
// no data and is formatted is filled whole. True only when something really changed,
// which is when the caller marks the image changed.
bool ApplySectorEdit(TDSKSector& SectorRef, const TSectorEdit& Edit);

}  // namespace quilvane
