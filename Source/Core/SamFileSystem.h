#pragma once
// The SAMDOS / MasterDOS directory of MGT-format disks: 80 tracks a side, ten 512-byte
// sectors, files as chains of sectors. Read only.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "DetailRows.h"
#include "DskImage.h"

namespace quilvane {

inline constexpr size_t SamHeaderSize = 9;

struct TSamFile {
  int32_t Entry = 0;
  uint8_t Type = 0;  // bits 0-5 of the entry's first byte
  bool Hidden = false, Protected = false;
  std::string Name;  // blanks trimmed
  uint16_t Sectors = 0;
  uint8_t FirstTrack = 0, FirstSector = 0;
  uint32_t Length = 0;  // data bytes the entry gives (after the 9-byte header of SAM files)
  uint32_t Start = 0;   // linear load address, SAM files only
  std::string Date;     // "YYYY-MM-DD HH:MM", empty when none

  std::string TypeName() const;
  // SAM's own file types begin with a copy of the entry's 9-byte header.
  bool HasHeader() const { return Type >= 16 && Type <= 21; }
};

enum TSamExtract : uint8_t { seData, seKeepHeader, seRaw };

class TSamFileSystem {
 public:
  // Null with the reason when the disk is not an MGT disk with a SAM directory.
  static std::unique_ptr<TSamFileSystem> Open(const TDSKImage& Image, std::string& Message);
  explicit TSamFileSystem(const TDSKImage& Image);

  const std::vector<TSamFile>& Files() const { return FFiles; }
  const std::string& DosName() const { return FDosName; }
  const std::vector<std::string>& Checks() const { return FChecks; }
  int32_t GetFreeSectors() const { return FFreeSectors; }
  int32_t GetFreeEntries() const { return FFreeEntries; }

  // Files whose names match a pattern with '*' and '?', case ignored.
  std::vector<const TSamFile*> Match(const std::string& Pattern) const;
  // seData: the data at the entry's length; seKeepHeader: with the 9-byte header; seRaw:
  // every data byte of the chain's sectors.
  bool Extract(const TSamFile& File, TSamExtract Mode, std::vector<uint8_t>& Out, std::string& Error) const;

 private:
  const TDSKSector* Sector(uint8_t Track, uint8_t SectorID) const;
  bool Read();

  const TDSKImage& FImage;
  std::vector<TSamFile> FFiles;
  std::string FDosName;
  std::vector<std::string> FChecks;
  int32_t FFreeSectors = 0;
  int32_t FFreeEntries = 0;
  bool FValid = false;
};

// A file name as a host file name, unsafe bytes as '_'.
std::string HostNameFromSam(const std::string& Name);
TDetailTable SamFileTable(const TSamFileSystem& FileSystem);

}  // namespace quilvane
