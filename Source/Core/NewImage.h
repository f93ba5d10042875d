#pragma once
// What the New disk image dialog and `quilvane-cli new` share: the format list, the
// adjustable fields with their ranges, the summary, the warnings, the boot binary and
// the creation of the formatted image. No toolkit: the dialog only shows these.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "DskFormatSpecification.h"
#include "DskImage.h"

namespace quilvane {

// One row of the format list: "Name", "Size KB", "Free KB" as shown.
struct TNewFormatRow {
  int32_t Index = 0;
  std::string Name;
  std::string SizeKB;
  std::string FreeKB;
};

// The nine built-in formats, index 0 first.
std::vector<TNewFormatRow> ListNewFormats();

// The side-structure choices, item index = TDSKSpecSide value.
inline constexpr std::array<const char*, 4> NewSideNames = {DSKSpecSides[0], DSKSpecSides[1], DSKSpecSides[2],
                                                            DSKSpecSides[3]};

// The numeric fields of the Advanced tab, in the tab's order.
enum TNewField : uint8_t {
  nfTracks,
  nfSectors,
  nfSecSize,
  nfFirstSector,
  nfInterleave,
  nfResTracks,
  nfSkewTrack,
  nfSkewSide,
  nfGapRW,
  nfGapFormat,
  nfDirBlocks,
  nfBlockSize,
  nfFiller
};

struct TNewFieldInfo {
  const char* Label;
  int32_t Min;
  int32_t Max;
  int32_t Step;
};

inline constexpr std::array<TNewFieldInfo, 13> NewFields = {{
    {"Tracks per side", 1, 255, 1},
    {"Sectors/track", 1, 255, 1},
    {"Sector size", 0, 6912, 256},
    {"First sector ID", 0, 255, 1},
    {"Interleave", -127, 127, 1},
    {"Reserve tracks", 0, 255, 1},
    {"Skew tracks", -127, 127, 1},
    {"Skew sides", -127, 127, 1},
    {"Gap read/write", 0, 255, 1},
    {"Gap format", 0, 255, 1},
    {"Directory blocks", 0, 255, 1},
    {"Block size", 0, 16384, 128},
    {"Filler byte", 0, 255, 1},
}};

inline constexpr const char* NewSidesLabel = "Side structure";

int32_t GetNewField(const TDSKFormatSpecification& Formatter, TNewField Field);
// Stores Value into the field; false (and nothing changes) when it is outside the
// field's range. A new sector size also sets FDCSectorSize.
bool SetNewField(TDSKFormatSpecification& Formatter, TNewField Field, int32_t Value);
// The filler as shown beside its field: two upper-case hex digits.
std::string FillerHexText(uint8_t Filler);

// Boot machines, item index as in the dialog's list: the model's table.
using TNewBootMachine = TBootMachine;
inline constexpr const auto& NewBootMachines = BootMachines;

// The largest boot binary kept; longer files are read only this far.
inline constexpr size_t MaxBootBinarySize = TSectorData::Capacity;

// Everything the dialog holds besides its controls.
struct TNewImageSettings {
  TNewImageSettings() : Format(0) {}

  // Makes a built-in format current, dropping every adjustment made to the previous one.
  void SelectFormat(int32_t Index);

  // 16 when the specification block is written (the binary follows it), otherwise 0.
  uint16_t BootOffset() const { return WriteDiskSpec ? 16 : 0; }
  bool HasBootBinary() const { return !BootBinary.empty(); }
  // From the chosen machine; only the first three require a checksum.
  bool BootChecksumRequired() const;
  uint8_t BootChecksum() const;

  TDSKFormatSpecification Format;   // the format being edited
  int32_t SelectedFormat = 0;       // the list row chosen, -1 when none
  bool WriteDiskSpec = false;       // "Write disk specification block"
  int32_t BootMachine = -1;         // index into NewBootMachines, -1 when none chosen
  std::vector<uint8_t> BootBinary;  // empty when no binary is loaded
  std::string BootFileName;         // the file the binary came from
};

// The standard +3 layout, the one a PCW/+3 assumes without a specification block.
bool IsPlus3Format(const TDSKFormatSpecification& Formatter);

// The SAM Coupe format with its MGT geometry kept: the new disk gets an empty SAM
// directory instead of a specification block or boot binary.
bool IsSamNewDisk(const TNewImageSettings& Settings);

struct TNewDetailRow {
  std::string Key;
  std::string Value;
};

// "Disk capacity", "Free space", "Directory entries", "Boot/disk spec capable".
std::vector<TNewDetailRow> BuildSummary(const TNewImageSettings& Settings);
// The advice for these settings, in display order; none of it stops creation.
std::vector<std::string> BuildWarnings(const TNewImageSettings& Settings);
// Offset, space available, binary size, fit and checksum; empty when no binary is
// loaded (the dialog then hides the boot type and details).
std::vector<TNewDetailRow> BuildBootDetails(const TNewImageSettings& Settings);

// Reads up to MaxBootBinarySize bytes of FileName as the boot binary and remembers the
// name. Throws TDSKStreamError when the file cannot be opened or read; the binary and
// name loaded before stay as they were.
void LoadBootBinary(TNewImageSettings& Settings, const std::string& FileName);
void ClearBootBinary(TNewImageSettings& Settings);

// "Untitled %d.dsk".
std::string UntitledFileName(int32_t Number);

// Why this format cannot be laid out on a disk at all (no tracks, more than 255
// tracks, no sectors, sectors beyond what a sector holds), or empty when it can.
std::string CheckNewImageFormat(const TDSKFormatSpecification& Formatter);

// The "Format" button: a new image named UntitledFileName(FileNumber), not yet saved,
// formatted from Settings.Format, with the specification block and the boot binary
// (checksum fixed up for the chosen machine) when asked for. Null when
// CheckNewImageFormat refuses the format.
std::unique_ptr<TDSKImage> CreateNewImage(const TNewImageSettings& Settings, int32_t FileNumber);

}  // namespace quilvane
