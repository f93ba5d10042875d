#pragma once
// The text of every detail view, built without a toolkit so the window and the command
// line show the same words from the same code. The window only copies these tables
// into its list; the command line prints them.

#include <cstdint>
#include <string>
#include <vector>

#include "DskImage.h"

namespace quilvane {

enum TDetailLayout : uint8_t { dlKeyValue, dlTrackList, dlSectorList, dlSectorData };
enum TDetailAlign : uint8_t { daLeft, daRight };

struct TDetailColumn {
  std::string Caption;
  TDetailAlign Align = daRight;
};

struct TDetailRow {
  // Cells[0] is the row caption (the first column); one cell per column, empty ones included.
  std::vector<std::string> Cells;
  // What a double-click on the row selects: set on track-list and sector-list rows only.
  const TDSKTrack* Track = nullptr;
  const TDSKSector* Sector = nullptr;
};

// How sector IDs, offsets, FDC status and fill bytes are written: decimal, or hex after
// Prefix ("&C1", "0xC1"). Fill bytes are hex in both ("&E5"): a bare "50" would read as
// fifty. The default is the decimal form the command line prints.
struct TNumberStyle {
  bool Hex = false;
  std::string Prefix = "&";
};
// The cells of the JSON rows, which have always carried the fill byte as two bare digits.
inline const TNumberStyle JsonRowStyle{false, ""};
// A byte-sized value: "193", or "&C1" in hex.
std::string StyledByte(const TNumberStyle& Style, uint32_t Value);
// An offset into a sector: "24", or "&0018" in hex (four digits at least).
std::string StyledOffset(const TNumberStyle& Style, uint32_t Value);
// A fill byte, always in hex after the prefix: "&E5" (or "0xE5").
std::string StyledFiller(const TNumberStyle& Style, uint8_t Value);

struct TDetailTable {
  TDetailLayout Layout = dlKeyValue;
  // Key/value views hide their headers; the lists show them.
  bool ShowHeaders = false;
  std::vector<TDetailColumn> Columns;
  std::vector<TDetailRow> Rows;
};

// The column sets of each layout, in display order.
std::vector<TDetailColumn> KeyValueColumns();
std::vector<TDetailColumn> TrackListColumns();
std::vector<TDetailColumn> SectorListColumns();
std::vector<TDetailColumn> SectorDataColumns();

// Facts about the image, including its format analysis and boot machine.
TDetailTable ImageDetailRows(const TDSKImage& Image);
// Re-reads the block from the disk first, so the rows show what the disk holds now.
TDetailTable SpecificationDetailRows(TDSKSpecification& Block);
// One row per line, empty key.
TDetailTable MessageRows(const std::vector<std::string>& Lines);
TDetailTable TrackListRows(const TDSKSide& SideRef, const TNumberStyle& Style = {});
// With an "Offset" column before the last when the file recorded the sectors' offsets; an
// offset a strict reader refuses says why ("7000 (invalid: past the track's length)").
TDetailTable SectorListRows(const TDSKTrack& TrackRef, const TNumberStyle& Style = {});
// The track's header facts, the data rate and recording mode as words.
TDetailTable TrackDetailRows(const TDSKTrack& TrackRef, const TNumberStyle& Style = {});
// For an image read from flux, one row a track: "Cylinder 0 side 0" and how it decoded
// (sectors, bad CRCs, weak); no rows for any other image.
TDetailTable FluxDecodeRows(const TDSKImage& Image);
// What a sector's stored length holds: "512", "512, 3 copies", "512 + 32 gap bytes", or
// "stored (declared)" when the file held less than it declared.
std::string SectorSizeText(const TDSKSector& SectorRef);
// Whether SectorSizeText is the stored length alone: no copies, gap bytes, marker, or
// difference from the declared length. Whoever writes the size cell another way asks this.
bool SectorSizeIsPlain(const TDSKSector& SectorRef);
// Header bytes 0x12 and 0x13 as words: "Double density", "MFM", "Unknown" for 0.
std::string DataRateText(uint8_t DataRate);
std::string RecordingModeText(uint8_t RecordingMode);
// Hex and text of the first DataSize bytes, BytesPerLine bytes a row (values below 1
// count as 1). Bytes below 32 show as NonDisplay in the text column.
// Copy from 0 shows only that copy of a weak sector; below 0, the whole stored record.
TDetailTable SectorDataRows(const TDSKSector& SectorRef, int32_t BytesPerLine, const std::string& NonDisplay,
                            const TNumberStyle& Style = {}, int32_t Copy = -1);
// The same rows for a file's bytes; the text column ends at the first 0x1A (the soft
// end of a CP/M text file), the hex column shows every byte.
TDetailTable FileDataRows(const std::vector<uint8_t>& Bytes, int32_t BytesPerLine, const std::string& NonDisplay,
                          const TNumberStyle& Style = {});

// Single rows, as the lists above hold them.
TDetailRow TrackListRow(const TDSKTrack& TrackRef, const TNumberStyle& Style = {});
TDetailRow SectorListRow(const TDSKSector& SectorRef, const TNumberStyle& Style = {});

// The controller errors a sector's ST1 and ST2 record, one name each ("Data error in ID
// or data field"); empty when there are none.
std::vector<std::string> FDCErrorNames(const TDSKSector& SectorRef);
// The lines a pointer over the sector shows: where it is, its ID, sizes, status, errors
// and copies.
std::vector<std::string> SectorSummary(const TDSKSector& SectorRef, const TNumberStyle& Style = {});

// Whether the workspace tree gives the image a "Specification" node: the disk has a
// side and its first sector holds data that carries a valid block, or the disk is a CPC
// system or data disk, whose IDs imply its layout. Reads the block into the disk's
// specification, which the node then shows.
bool HasSpecificationNode(TDSKImage& Image);
// Whether the tree gives the image a "Messages" node: the disk has a side and the
// loader left at least one line.
bool HasMessagesNode(const TDSKImage& Image);

}  // namespace quilvane
