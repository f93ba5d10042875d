/*
 * Turns the chosen settings for a blank disk into display text, advice and finally a formatted
 * image in memory. A built-in row seeds the format, single fields are then read and changed
 * through an enum, and the reporting functions recompute their text from the same settings on each
 * call, changing nothing. Creation refuses a format that cannot be laid out, formats the disk,
 * then either clears a SAM directory or writes the specification block followed by the boot
 * binary. That last order matters, because the boot checksum is worked out over a sector that
 * already holds the block.
 */
#include "NewImage.h"

#include <algorithm>
#include <cstring>

#include "DSKFormat.h"
#include "FileRead.h"
#include "Utils.h"

namespace quilvane {

namespace {

// Bit-exact limit of an extended track block: its size byte counts 256-byte units.
constexpr int64_t MaxTrackBlockBytes = 255 * 256;

// Matches by address, not by content, so another row with equal values is not taken for the CPC.
// The range test comes first so that -1, no machine chosen, never indexes the table.
bool IsCPCBootMachine(int32_t Machine) {
  return Machine >= 0 && Machine < static_cast<int32_t>(BootMachines.size()) &&
         &BootMachines[Machine] == &CPCBootMachine;
}

// Goes by the list row alone. Changing fields leaves the row as it was, so a CPC format still
// counts as one after its geometry has been adjusted.
bool IsCPCFormatRow(int32_t Row) {
  return Row == CPCSystemFormatRow || Row == CPCDataFormatRow || Row == CPCIBMFormatRow;
}

// The list row that IsSamNewDisk requires; it must follow the SAM format if the built-in formats
// are ever reordered.
constexpr int32_t SamFormatRow = 8;
// Counted on side 0 only: 4 tracks of 10 sectors of 512 bytes make 20480 bytes of directory.
constexpr int32_t SamDirectoryTracks = 4;

}  // namespace

std::vector<TNewFormatRow> ListNewFormats() {
  std::vector<TNewFormatRow> rows;
  for (int32_t i = 0; i < BuiltInFormatCount; ++i) {
    const TDSKFormatSpecification format(i);
    // Index is the number SelectFormat takes. The divisions drop any part of a kilobyte, so 1535
    // bytes would show as 1.
    rows.push_back({i, format.Name, StrInt(format.GetCapacityBytes() / 1024), StrInt(format.GetUsableBytes() / 1024)});
  }
  return rows;
}

int32_t GetNewField(const TDSKFormatSpecification& Formatter, TNewField Field) {
  switch (Field) {
    case nfTracks:
      return Formatter.TracksPerSide;
    case nfSectors:
      return Formatter.SectorsPerTrack;
    case nfSecSize:
      return Formatter.SectorSize;
    case nfFirstSector:
      return Formatter.FirstSector;
    case nfInterleave:
      return Formatter.Interleave;
    case nfResTracks:
      return Formatter.ResTracks;
    case nfSkewTrack:
      return Formatter.SkewTrack;
    case nfSkewSide:
      return Formatter.SkewSide;
    case nfGapRW:
      return Formatter.GapRW;
    case nfGapFormat:
      return Formatter.GapFormat;
    case nfDirBlocks:
      return Formatter.DirBlocks;
    case nfBlockSize:
      return Formatter.BlockSize;
    case nfFiller:
      return Formatter.FillerByte;
  }
  // Reached only for a value outside the enum. Zero is also a valid reading of many fields, so a
  // caller cannot tell the two apart.
  return 0;
}

// The enum value doubles as the index into NewFields, so the two must keep the same order. The
// limits there are also what make the narrowing casts below lossless: 255 fits eight bits, -127 to
// 127 fits a signed byte, and 6912 and 16384 fit sixteen bits. Widening a range means checking its
// cast.
bool SetNewField(TDSKFormatSpecification& Formatter, TNewField Field, int32_t Value) {
  if (Field >= NewFields.size()) return false;
  const TNewFieldInfo& info = NewFields[Field];
  // Tested before anything is stored, so a refused value leaves the format untouched. Only the
  // limits count, not Step: 300 is accepted as a sector size although the step is 256.
  if (Value < info.Min || Value > info.Max) return false;
  switch (Field) {
    case nfTracks:
      Formatter.TracksPerSide = static_cast<uint16_t>(Value);
      break;
    case nfSectors:
      Formatter.SectorsPerTrack = static_cast<uint8_t>(Value);
      break;
    case nfSecSize:
      Formatter.SectorSize = static_cast<uint16_t>(Value);
      // The controller's size code is stored separately and goes into the specification block
      // beside the byte size, so it is derived again here to keep the two in agreement.
      Formatter.FDCSectorSize = GetFDCSectorSize(Formatter.SectorSize);
      break;
    case nfFirstSector:
      Formatter.FirstSector = static_cast<uint8_t>(Value);
      break;
    case nfInterleave:
      Formatter.Interleave = static_cast<int8_t>(Value);
      break;
    case nfResTracks:
      Formatter.ResTracks = static_cast<uint8_t>(Value);
      break;
    case nfSkewTrack:
      Formatter.SkewTrack = static_cast<int8_t>(Value);
      break;
    case nfSkewSide:
      Formatter.SkewSide = static_cast<int8_t>(Value);
      break;
    case nfGapRW:
      Formatter.GapRW = static_cast<uint8_t>(Value);
      break;
    case nfGapFormat:
      Formatter.GapFormat = static_cast<uint8_t>(Value);
      break;
    case nfDirBlocks:
      Formatter.DirBlocks = static_cast<uint8_t>(Value);
      break;
    case nfBlockSize:
      Formatter.BlockSize = static_cast<uint16_t>(Value);
      break;
    case nfFiller:
      Formatter.FillerByte = static_cast<uint8_t>(Value);
      break;
  }
  return true;
}

std::string FillerHexText(uint8_t Filler) { return "&" + StrHex(Filler); }

void TNewImageSettings::SelectFormat(int32_t Index) {
  // Replaces the whole format but leaves the boot machine, the binary and the specification choice
  // as they were.
  Format = TDSKFormatSpecification(Index);
  SelectedFormat = Index;
}

bool TNewImageSettings::BootChecksumRequired() const {
  return BootMachine >= 0 && BootMachine < static_cast<int32_t>(NewBootMachines.size()) &&
         NewBootMachines[BootMachine].ChecksumRequired;
}

uint8_t TNewImageSettings::BootChecksum() const {
  // Zero stands for no requirement, so ask BootChecksumRequired before treating the result as a
  // target.
  return BootChecksumRequired() ? NewBootMachines[BootMachine].Checksum : 0;
}

// First sector ID, interleave, skews and filler are not compared, so a format that differs from
// the +3 layout only in those still passes.
bool IsPlus3Format(const TDSKFormatSpecification& Formatter) {
  return Formatter.Sides == dsSideSingle && Formatter.TracksPerSide == 40 && Formatter.SectorsPerTrack == 9 &&
         Formatter.SectorSize == 512 && Formatter.GapRW == 42 && Formatter.GapFormat == 82 &&
         Formatter.ResTracks == 1 && Formatter.DirBlocks == 2 && Formatter.BlockSize == 1024;
}

// Both the row and the geometry must match: changing the SAM row to 9 sectors makes it an ordinary
// disk again. The two sides and 80 or more tracks also guarantee that the directory tracks cleared
// by CreateNewImage exist.
bool IsSamNewDisk(const TNewImageSettings& Settings) {
  const TDSKFormatSpecification& f = Settings.Format;
  return Settings.SelectedFormat == SamFormatRow && f.GetSidesCount() == 2 && f.TracksPerSide >= 80 &&
         f.SectorsPerTrack == 10 && f.SectorSize == 512 && f.FirstSector == 1;
}

std::vector<TNewDetailRow> BuildSummary(const TNewImageSettings& Settings) {
  const TDSKFormatSpecification& f = Settings.Format;
  return {
      {"Disk capacity", Format("%d KB", f.GetCapacityBytes() / 1024)},
      {"Free space", Format("%d KB", f.GetUsableBytes() / 1024)},
      {"Directory entries", Format("%d", f.GetDirectoryEntries())},
      // A SAM disk's first sector is its directory: neither goes there.
      {"Boot/disk spec capable", f.ResTracks > 0 && !IsSamNewDisk(Settings) ? "Yes" : "No"},
  };
}

std::vector<std::string> BuildWarnings(const TNewImageSettings& Settings) {
  const TDSKFormatSpecification& f = Settings.Format;
  const bool boot = Settings.HasBootBinary();
  const bool cpcBoot = IsCPCBootMachine(Settings.BootMachine);
  const bool spec = Settings.WriteDiskSpec;
  std::vector<std::string> warnings;
  // The conditions are independent and call order is display order. A CPC boot binary with the
  // specification block and no reserved tracks, for example, gives at least three lines: the
  // overwritten block, the boot track and the block's own track.
  auto warn = [&warnings](bool Condition, const char* Text) {
    if (Condition) warnings.emplace_back(Text);
  };

  warn(boot && cpcBoot && f.FirstSector != 65, "Boot on CPC requires first sector ID of 65");
  warn(boot && cpcBoot && spec, "CPC boot sector overwrites disk specification");
  warn(boot && f.ResTracks == 0, "Boot requires a reserved track");
  warn(boot && !cpcBoot && !spec, "Boot on PCW/+3 requires a disk specification");
  const bool sam = IsSamNewDisk(Settings);
  warn(sam && spec, "SAM Coupe disks have no disk specification; none is written");
  warn(sam && boot, "SAM Coupe disks boot from a file; the boot binary is not written");
  // A CPC disk is known by its sector IDs (or is the CPC's IBM layout); only a PCW/+3
  // format other than the one they assume needs the block.
  const bool cpc = IsCPCFormatRow(Settings.SelectedFormat) || f.FirstSector == 0x41 || f.FirstSector == 0xC1;
  warn(!sam && !cpc && !IsPlus3Format(f) && !spec, "Format requires disk specification on PCW/+3");
  warn(f.DirBlocks == 0, "File system has no directory blocks");
  warn(f.ResTracks == 0 && spec, "Disk spec should use a reserved track");
  warn(f.SectorSize > 512, "512 bytes per sector limit in +3DOS");
  warn(f.Interleave == 0, "Interleave can not be 0");
  warn(int32_t{f.SectorSize} * f.SectorsPerTrack > Alt8KSize, "6144 bytes per track limit on +3");
  warn(Settings.SelectedFormat >= 0 && spec && IsCPCFormatRow(Settings.SelectedFormat),
       "Disk specification unsupported by Amstrad CPC");
  warn(f.BlockSize == 0, "Block size can not be 0");
  // The track header takes part of the block too, and its size depends on the sector count. The
  // limit is 65280 bytes, so 128 sectors of 512 bytes, 65536 in all, exceed it before the header
  // is added.
  const int64_t trackBytes =
      static_cast<int64_t>(TTrkInfoBlock::HeaderSizeFor(f.SectorsPerTrack)) + int64_t{f.SectorsPerTrack} * f.SectorSize;
  warn(trackBytes > MaxTrackBlockBytes, "Tracks too large to save as a DSK file");
  return warnings;
}

std::vector<TNewDetailRow> BuildBootDetails(const TNewImageSettings& Settings) {
  if (!Settings.HasBootBinary() || IsSamNewDisk(Settings)) return {};
  const int32_t offset = Settings.BootOffset();
  // A sector smaller than the block leaves no room at all rather than negative room.
  const int32_t available = std::max<int32_t>(0, int32_t{Settings.Format.SectorSize} - offset);
  const int32_t size = static_cast<int32_t>(Settings.BootBinary.size());
  // With 512-byte sectors and the specification block, 496 bytes are available: a 496-byte binary
  // is "Perfect", 500 bytes give "Truncate", and 100 bytes give "Pad" with the filler in hex.
  // WriteBootBinary computes its room the same way, so change both together.
  std::string fit = "Perfect";
  if (size > available) fit = "Truncate";
  if (size < available) fit = "Pad (" + FillerHexText(Settings.Format.FillerByte) + ")";
  const std::string checksum =
      Settings.BootChecksumRequired() ? Format("%d / %d", Settings.BootChecksum(), 1) : "Not required";
  return {
      {"Boot offset", Format("%d", offset)},
      {"Space available", Format("%d bytes", available)},
      {"Binary size", Format("%d bytes", size)},
      {"Fit", fit},
      {"Checksum", checksum},
  };
}

void LoadBootBinary(TNewImageSettings& Settings, const std::string& FileName) {
  // Only a complete read replaces what was loaded before.
  Settings.BootBinary = ReadFileBytes(FileName, MaxBootBinarySize);
  // Set after the read, so an exception leaves the old name paired with the old binary.
  Settings.BootFileName = FileName;
}

void ClearBootBinary(TNewImageSettings& Settings) {
  Settings.BootBinary.clear();
  Settings.BootFileName.clear();
}

std::string UntitledFileName(int32_t Number) { return Format("Untitled %d.dsk", Number); }

// Reports the first problem found. The limit of 255 tracks is also what lets WriteSpecification
// store the track count in one byte.
std::string CheckNewImageFormat(const TDSKFormatSpecification& Formatter) {
  if (Formatter.TracksPerSide < 1 || Formatter.TracksPerSide > 255) return "Tracks per side must be from 1 to 255";
  if (Formatter.SectorsPerTrack == 0) return "Sectors per track must be from 1 to 255";
  if (Formatter.SectorSize > MaxSectorSize) return quilvane::Format("Sector size must be at most %d", MaxSectorSize);
  return {};
}

namespace {

void WriteSpecification(TDSKDisk& DiskRef, const TNewImageSettings& Settings) {
  const TDSKFormatSpecification& f = Settings.Format;
  TDSKSpecification& spec = DiskRef.Specification();
  TDSKSpecFormat kind = dsFormatPCW_SS;
  if (Settings.SelectedFormat == CPCSystemFormatRow) kind = dsFormatCPC_System;
  if (Settings.SelectedFormat == CPCDataFormatRow) kind = dsFormatCPC_Data;
  // Comes last so that it wins over the row: a CPC system format changed to two sides is written
  // as the double-sided PCW kind.
  if (f.Sides != dsSideSingle) kind = dsFormatPCW_DS;
  spec.SetFormat(kind);
  spec.SetSide(f.Sides);
  spec.SetBlockSize(f.BlockSize);
  spec.SetDirectoryBlocks(f.DirBlocks);
  spec.SetGapFormat(f.GapFormat);
  spec.SetGapReadWrite(f.GapRW);
  spec.SetReservedTracks(f.ResTracks);
  spec.SetSectorsPerTrack(f.SectorsPerTrack);
  spec.SetFDCSectorSize(f.FDCSectorSize);
  spec.SetSectorSize(f.SectorSize);
  spec.SetTracksPerSide(static_cast<uint8_t>(f.TracksPerSide));
  // WriteBootBinary relies on this zero when it sums the sector.
  spec.SetChecksum(0);
  // 40 tracks count as single density of tracks and 80 as double; the dividing line is above 50.
  spec.SetTrack(spec.TracksPerSide() > 50 ? dsTrackDouble : dsTrackSingle);
  spec.Write();
}

void WriteBootBinary(TDSKDisk& DiskRef, const TNewImageSettings& Settings) {
  // Dereferenced without a test: the caller has already formatted a disk with at least one track
  // and one sector.
  TDSKSector& sector = *DiskRef.FirstSector();
  const int32_t offset = Settings.BootOffset();
  const int32_t room = int32_t{Settings.Format.SectorSize} - offset;
  if (room > 0) {
    // A binary longer than the room is cut so that it stays within the sector.
    const size_t count = std::min<size_t>(Settings.BootBinary.size(), static_cast<size_t>(room));
    sector.Data.Assign(static_cast<size_t>(offset), Settings.BootBinary.data(), count);
  }
  // The correction is kept in the specification block's checksum byte, so without a block there is
  // nowhere to put it.
  if (!Settings.WriteDiskSpec || !Settings.BootChecksumRequired()) return;
  // The checksum byte is still 0 here, so the sum is of everything else.
  const int32_t sum = sector.GetModChecksum(256);
  TDSKSpecification& spec = DiskRef.Specification();
  // Picks the byte that brings the sector's sum to the machine's value modulo 256. If the value
  // were 3 and the sum 250, the byte would be 3 - 250 + 256 = 9, and 250 + 9 = 259 leaves 3.
  // Adding 256 keeps the remainder from going negative.
  spec.SetChecksum(static_cast<uint8_t>((Settings.BootChecksum() - sum + 256) % 256));
  spec.Write();
}

}  // namespace

std::unique_ptr<TDSKImage> CreateNewImage(const TNewImageSettings& Settings, int32_t FileNumber) {
  if (!CheckNewImageFormat(Settings.Format).empty()) return nullptr;
  auto image = std::make_unique<TDSKImage>();
  image->SetFileName(UntitledFileName(FileNumber));
  image->FileFormat = diNotYetSaved;
  TDSKDisk& disk = image->Disk();
  // A failed format also gives null, so callers must test the result even after
  // CheckNewImageFormat has passed.
  if (!disk.Format(Settings.Format)) return nullptr;
  if (IsSamNewDisk(Settings)) {
    // SAMDOS's empty directory: every entry zero, so each one reads as never used. The
    // first sector is directory entry 0, so no specification or boot binary goes there.
    for (uint8_t t = 0; t < SamDirectoryTracks; ++t)
      for (auto& sector : disk.Side[0]->Track[t]->Sector) sector->Data.Fill(0, sector->DataSize(), 0);
    // Leaving here is what makes the two SAM lines in BuildWarnings true: the block and the binary
    // are skipped even when both were asked for.
    return image;
  }
  // Must precede the boot binary, which starts after the block and whose checksum covers it.
  if (Settings.WriteDiskSpec) WriteSpecification(disk, Settings);
  if (Settings.HasBootBinary()) WriteBootBinary(disk, Settings);
  return image;
}

}  // namespace quilvane
