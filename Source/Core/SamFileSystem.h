#pragma once
// The SAMDOS / MasterDOS directory of MGT-format disks: 80 tracks a side, ten 512-byte
// sectors, files as chains of sectors. Read, and written through the model's sectors.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "DetailRows.h"
#include "DskImage.h"

namespace quilvane {

inline constexpr size_t SamHeaderSize = 9;
inline constexpr size_t SamNameSize = 10;
inline constexpr uint8_t SamCodeType = 19;
// Where SAM BASIC's LOAD "name" CODE puts a file that names no address of its own.
inline constexpr uint32_t SamDefaultStart = 0x8000;

struct TSamFile {
  int32_t Entry = 0;
  uint8_t Type = 0;  // bits 0-5 of the entry's first byte; for a deleted file, from its header (0 if unknown)
  bool Hidden = false, Protected = false;
  std::string Name;  // blanks trimmed
  uint16_t Sectors = 0;
  uint8_t FirstTrack = 0, FirstSector = 0;
  uint32_t Length = 0;  // data bytes the entry gives (after the 9-byte header of SAM files)
  uint32_t Start = 0;   // linear load address, SAM files only
  std::string Date;     // "YYYY-MM-DD HH:MM", empty when none
  bool Deleted = false;
  bool Recoverable = false;  // deleted, its type known, its whole chain present and still free

  std::string TypeName() const;
  // SAM's own file types begin with a copy of the entry's 9-byte header.
  bool HasHeader() const { return Type >= 16 && Type <= 21; }
};

enum TSamExtract : uint8_t { seData, seKeepHeader, seRaw };

// A CODE file to add: its name (1 to 10 characters), bytes and linear addresses.
struct TSamAddRequest {
  std::string Name;
  std::vector<uint8_t> Data;
  uint32_t Start = SamDefaultStart;
  std::optional<uint32_t> Exec;  // none: the file does not run when loaded
};

class TSamFileSystem {
 public:
  // Null with the reason when the disk is not an MGT disk with a SAM directory. A
  // directory whose every entry is unused (a freshly formatted disk) is an empty one.
  static std::unique_ptr<TSamFileSystem> Open(TDSKImage& Image, std::string& Message);
  explicit TSamFileSystem(TDSKImage& Image);
  TSamFileSystem(const TSamFileSystem&) = delete;
  TSamFileSystem& operator=(const TSamFileSystem&) = delete;

  const std::vector<TSamFile>& Files() const { return FFiles; }
  const std::vector<TSamFile>& DeletedFiles() const { return FDeleted; }
  const std::string& DosName() const { return FDosName; }
  const std::vector<std::string>& Checks() const { return FChecks; }
  int32_t GetFreeSectors() const { return FFreeSectors; }
  int32_t GetFreeEntries() const { return FFreeEntries; }

  // Files whose names match a pattern with '*' and '?', case ignored.
  std::vector<const TSamFile*> Match(const std::string& Pattern) const;
  std::vector<const TSamFile*> MatchDeleted(const std::string& Pattern) const;
  // The live file of this name, case ignored; null when none.
  const TSamFile* Find(const std::string& Name) const;
  // seData: the data at the entry's length; seKeepHeader: with the 9-byte header; seRaw:
  // every data byte of the chain's sectors.
  bool Extract(const TSamFile& File, TSamExtract Mode, std::vector<uint8_t>& Out, std::string& Error) const;

  // Each edit returns an empty string when done, otherwise the refusal; a refused edit
  // changes nothing. Every edit re-reads the directory, so earlier TSamFile references go.
  std::string AddFile(const TSamAddRequest& Request);
  std::string DeleteFile(const TSamFile& File);
  std::string RenameFile(const TSamFile& File, const std::string& NewName);
  std::string SetAttributes(const TSamFile& File, bool Protected, bool Hidden);
  std::string RecoverFile(const TSamFile& File);

 private:
  const TDSKSector* Sector(uint8_t Track, uint8_t SectorID) const;
  TDSKSector* WritableSector(uint8_t Track, uint8_t SectorID);
  // The entry's sector and the entry's offset in it; null when missing.
  TDSKSector* EntrySector(int32_t Entry, size_t& Offset);
  bool Read();
  void Reread();
  void CheckDeleted(TSamFile& File, const uint8_t* Entry) const;

  TDSKImage& FImage;
  std::vector<TSamFile> FFiles;
  std::vector<TSamFile> FDeleted;
  std::string FDosName;
  std::vector<std::string> FChecks;
  std::vector<bool> FUsed;  // sector address map bits taken by live files
  int32_t FDirTracks = 4;
  int32_t FEntries = 0;
  int32_t FFreeSectors = 0;
  int32_t FFreeEntries = 0;
  bool FValid = false;
};

// Whether Name can be a SAM file name: 1 to 10 printable ASCII characters, no leading
// blank, no '*' or '?'. Trailing blanks are ignored.
bool ValidSamName(const std::string& Name);
// A valid name from a host file name: the last part of the path, unsafe characters as
// '_', cut to 10 characters.
std::string SamNameFromHost(const std::string& HostName);
// Name itself when no live file has it, otherwise with its end replaced by the lowest
// number that is free.
std::string UniqueSamName(const TSamFileSystem& FileSystem, const std::string& Name);
// A file name as a host file name, unsafe bytes as '_'.
std::string HostNameFromSam(const std::string& Name);
TDetailTable SamFileTable(const TSamFileSystem& FileSystem);

}  // namespace quilvane
