#pragma once
// What the CP/M sources share and no caller needs: the directory entry's marks and
// fields, and where a layout puts its sectors.

#include <cstddef>
#include <cstdint>

#include "CpmFileSystem.h"
#include "DskImage.h"

namespace quilvane::cpm_entry {

inline constexpr uint8_t FreeMark = 0xE5;
inline constexpr uint8_t LabelMark = 0x20;
inline constexpr uint8_t StampMark = 0x21;
inline constexpr int32_t RecordSize = 128;
inline constexpr int32_t RecordsPerExtent = 128;

// Directory entry fields.
inline constexpr size_t DeUser = 0, DeName = 1, DeType = 9, DeExtent = 12, DeLastBytes = 13, DeExtentHigh = 14,
                        DeRecords = 15, DeBlocks = 16;

// Sector Index of the file-system area (after the reserved tracks), found by its ID so
// the physical interleave does not matter; null when missing or shorter than the layout
// says. A const disk gives a const sector.
const TDSKSector* LayoutSector(const TDSKDisk& Disk, const TCpmLayout& Layout, int64_t Index);
TDSKSector* LayoutSector(TDSKDisk& Disk, const TCpmLayout& Layout, int64_t Index);

}  // namespace quilvane::cpm_entry
