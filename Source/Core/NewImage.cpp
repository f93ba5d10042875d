#include "NewImage.h"

#include <algorithm>
#include <cstring>

#include "FileRead.h"
#include "Utils.h"

namespace {

// Bit-exact limit of an extended track block: its size byte counts 256-byte units.
constexpr int64_t MaxTrackBlockBytes = 255 * 256;

// The track header grows past 256 bytes only beyond 29 sector entries.
int64_t TrackHeaderBytes(int64_t Sectors) {
  if (Sectors <= 29) return 256;
  return (0x18 + 8 * Sectors + 255) / 256 * 256;
}

bool IsCPCBootMachine(int32_t Machine) {
  return Machine >= 0 && Machine < static_cast<int32_t>(BootMachines.size()) &&
         &BootMachines[Machine] == &CPCBootMachine;
}

bool IsCPCFormatRow(int32_t Row) { return Row == 2 || Row == 3 || Row == 7; }

}  // namespace

std::vector<TNewFormatRow> ListNewFormats() {
  std::vector<TNewFormatRow> rows;
  for (int32_t i = 0; i < BuiltInFormatCount; ++i) {
    const TDSKFormatSpecification format(i);
    rows.push_back({i, format.Name, StrInt(format.GetCapacityBytes() / 1024), StrInt(format.GetUsableBytes() / 1024)});
  }
  return rows;
}

int32_t GetNewField(const TDSKFormatSpecification& Format, TNewField Field) {
  switch (Field) {
    case nfTracks:
      return Format.TracksPerSide;
    case nfSectors:
      return Format.SectorsPerTrack;
    case nfSecSize:
      return Format.SectorSize;
    case nfFirstSector:
      return Format.FirstSector;
    case nfInterleave:
      return Format.Interleave;
    case nfResTracks:
      return Format.ResTracks;
    case nfSkewTrack:
      return Format.SkewTrack;
    case nfSkewSide:
      return Format.SkewSide;
    case nfGapRW:
      return Format.GapRW;
    case nfGapFormat:
      return Format.GapFormat;
    case nfDirBlocks:
      return Format.DirBlocks;
    case nfBlockSize:
      return Format.BlockSize;
    case nfFiller:
      return Format.FillerByte;
  }
  return 0;
}

bool SetNewField(TDSKFormatSpecification& Format, TNewField Field, int32_t Value) {
  if (Field >= NewFields.size()) return false;
  const TNewFieldInfo& info = NewFields[Field];
  if (Value < info.Min || Value > info.Max) return false;
  switch (Field) {
    case nfTracks:
      Format.TracksPerSide = static_cast<uint16_t>(Value);
      break;
    case nfSectors:
      Format.SectorsPerTrack = static_cast<uint8_t>(Value);
      break;
    case nfSecSize:
      Format.SectorSize = static_cast<uint16_t>(Value);
      Format.FDCSectorSize = GetFDCSectorSize(Format.SectorSize);
      break;
    case nfFirstSector:
      Format.FirstSector = static_cast<uint8_t>(Value);
      break;
    case nfInterleave:
      Format.Interleave = static_cast<int8_t>(Value);
      break;
    case nfResTracks:
      Format.ResTracks = static_cast<uint8_t>(Value);
      break;
    case nfSkewTrack:
      Format.SkewTrack = static_cast<int8_t>(Value);
      break;
    case nfSkewSide:
      Format.SkewSide = static_cast<int8_t>(Value);
      break;
    case nfGapRW:
      Format.GapRW = static_cast<uint8_t>(Value);
      break;
    case nfGapFormat:
      Format.GapFormat = static_cast<uint8_t>(Value);
      break;
    case nfDirBlocks:
      Format.DirBlocks = static_cast<uint8_t>(Value);
      break;
    case nfBlockSize:
      Format.BlockSize = static_cast<uint16_t>(Value);
      break;
    case nfFiller:
      Format.FillerByte = static_cast<uint8_t>(Value);
      break;
  }
  return true;
}

std::string FillerHexText(uint8_t Filler) { return StrHex(Filler); }

void TNewImageSettings::SelectFormat(int32_t Index) {
  Format = TDSKFormatSpecification(Index);
  SelectedFormat = Index;
}

bool TNewImageSettings::BootChecksumRequired() const {
  return BootMachine >= 0 && BootMachine < static_cast<int32_t>(NewBootMachines.size()) &&
         NewBootMachines[BootMachine].ChecksumRequired;
}

uint8_t TNewImageSettings::BootChecksum() const {
  return BootChecksumRequired() ? NewBootMachines[BootMachine].Checksum : 0;
}

bool IsPlus3Format(const TDSKFormatSpecification& Format) {
  return Format.Sides == dsSideSingle && Format.TracksPerSide == 40 && Format.SectorsPerTrack == 9 &&
         Format.SectorSize == 512 && Format.GapRW == 42 && Format.GapFormat == 82 && Format.ResTracks == 1 &&
         Format.DirBlocks == 2 && Format.BlockSize == 1024;
}

std::vector<TNewDetailRow> BuildSummary(const TNewImageSettings& Settings) {
  const TDSKFormatSpecification& f = Settings.Format;
  return {
      {"Disk capacity", Format("%d KB", f.GetCapacityBytes() / 1024)},
      {"Free space", Format("%d KB", f.GetUsableBytes() / 1024)},
      {"Directory entries", Format("%d", f.GetDirectoryEntries())},
      {"Boot/disk spec capable", f.ResTracks > 0 ? "Yes" : "No"},
  };
}

std::vector<std::string> BuildWarnings(const TNewImageSettings& Settings) {
  const TDSKFormatSpecification& f = Settings.Format;
  const bool boot = Settings.HasBootBinary();
  const bool cpcBoot = IsCPCBootMachine(Settings.BootMachine);
  const bool spec = Settings.WriteDiskSpec;
  std::vector<std::string> warnings;
  auto warn = [&warnings](bool Condition, const char* Text) {
    if (Condition) warnings.emplace_back(Text);
  };

  warn(boot && cpcBoot && f.FirstSector != 65, "Boot on CPC requires first sector ID of 65");
  warn(boot && cpcBoot && spec, "CPC boot sector overwrites disk specification");
  warn(boot && f.ResTracks == 0, "Boot requires a reserved track");
  warn(boot && !cpcBoot && !spec, "Boot on PCW/+3 requires a disk specification");
  warn(!IsPlus3Format(f) && !spec, "Format requires disk specification on PCW/+3");
  warn(f.DirBlocks == 0, "File system has no directory blocks");
  warn(f.ResTracks == 0 && spec, "Disk spec should use a reserved track");
  warn(f.SectorSize > 512, "512 bytes per sector limit in +3DOS");
  warn(f.Interleave == 0, "Interleave can not be 0");
  warn(int32_t{f.SectorSize} * f.SectorsPerTrack > Alt8KSize, "6144 bytes per track limit on +3");
  warn(Settings.SelectedFormat >= 0 && spec && IsCPCFormatRow(Settings.SelectedFormat),
       "Disk specification unsupported by Amstrad CPC");
  warn(f.BlockSize == 0, "Block size can not be 0");
  const int64_t trackBytes = TrackHeaderBytes(f.SectorsPerTrack) + int64_t{f.SectorsPerTrack} * f.SectorSize;
  warn(trackBytes > MaxTrackBlockBytes, "Tracks too large to save as a DSK file");
  return warnings;
}

std::vector<TNewDetailRow> BuildBootDetails(const TNewImageSettings& Settings) {
  if (!Settings.HasBootBinary()) return {};
  const int32_t offset = Settings.BootOffset();
  // A sector smaller than the block leaves no room at all rather than negative room.
  const int32_t available = std::max<int32_t>(0, int32_t{Settings.Format.SectorSize} - offset);
  const int32_t size = static_cast<int32_t>(Settings.BootBinary.size());
  std::string fit = "Perfect";
  if (size > available) fit = "Truncate";
  if (size < available) fit = "Pad (" + StrHex(Settings.Format.FillerByte) + ")";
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
  Settings.BootFileName = FileName;
}

void ClearBootBinary(TNewImageSettings& Settings) {
  Settings.BootBinary.clear();
  Settings.BootFileName.clear();
}

std::string UntitledFileName(int32_t Number) { return Format("Untitled %d.dsk", Number); }

std::string CheckNewImageFormat(const TDSKFormatSpecification& Format) {
  if (Format.TracksPerSide < 1 || Format.TracksPerSide > 255) return "Tracks per side must be from 1 to 255";
  if (Format.SectorsPerTrack == 0) return "Sectors per track must be from 1 to 255";
  if (Format.SectorSize > MaxSectorSize) return ::Format("Sector size must be at most %d", MaxSectorSize);
  return {};
}

namespace {

void WriteSpecification(TDSKDisk& Disk, const TNewImageSettings& Settings) {
  const TDSKFormatSpecification& f = Settings.Format;
  TDSKSpecification& spec = Disk.Specification();
  TDSKSpecFormat kind = dsFormatPCW_SS;
  if (Settings.SelectedFormat == 2) kind = dsFormatCPC_System;
  if (Settings.SelectedFormat == 3) kind = dsFormatCPC_Data;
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
  spec.SetChecksum(0);
  spec.SetTrack(spec.TracksPerSide() > 50 ? dsTrackDouble : dsTrackSingle);
  spec.Write();
}

void WriteBootBinary(TDSKDisk& Disk, const TNewImageSettings& Settings) {
  TDSKSector& sector = *Disk.FirstSector();
  const int32_t offset = Settings.BootOffset();
  const int32_t room = int32_t{Settings.Format.SectorSize} - offset;
  if (room > 0) {
    const size_t count = std::min<size_t>(Settings.BootBinary.size(), static_cast<size_t>(room));
    sector.Data.Assign(static_cast<size_t>(offset), Settings.BootBinary.data(), count);
  }
  if (!Settings.WriteDiskSpec || !Settings.BootChecksumRequired()) return;
  // The checksum byte is still 0 here, so the sum is of everything else.
  const int32_t sum = sector.GetModChecksum(256);
  TDSKSpecification& spec = Disk.Specification();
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
  if (!disk.Format(Settings.Format)) return nullptr;
  if (Settings.WriteDiskSpec) WriteSpecification(disk, Settings);
  if (Settings.HasBootBinary()) WriteBootBinary(disk, Settings);
  return image;
}
