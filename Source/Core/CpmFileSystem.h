#pragma once
// CP/M 2.2 and CP/M 3 directories (AMSDOS and +3DOS disks included), read and written
// through the model's sectors in the order the disk's layout gives.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "DetailRows.h"
#include "DskImage.h"
#include "FileHeaders.h"

namespace quilvane {

using TCpmName = std::array<uint8_t, 11>;  // name and type, 7-bit, space padded

// Where the file system lies on the disk and its figures.
struct TCpmLayout {
  std::string Name;      // "CPC system", "CPC data", "PCW/+3 (specification)", ...
  bool Assumed = false;  // no specification block: the standard values for the geometry
  TDSKSpecSide Sides = dsSideSingle;
  uint16_t TracksPerSide = 0;
  uint8_t SectorsPerTrack = 0;
  uint16_t SectorSize = 0;
  uint8_t FirstSectorID = 0;
  uint8_t ReservedTracks = 0;
  uint16_t BlockSize = 0;
  uint8_t DirBlocks = 0;

  int32_t GetBlockCount() const;
  int32_t GetDirEntries() const;
  // Block numbers take two bytes when there are more than 256 blocks.
  bool GetWidePointers() const;
  uint8_t GetExtentMask() const;
  int32_t GetPointersPerEntry() const { return GetWidePointers() ? 8 : 16; }
};

// The layout, or none with the reason.
struct TCpmLayoutResult {
  std::optional<TCpmLayout> Layout;
  std::string Message;
};
TCpmLayoutResult DetectCpmLayout(const TDSKDisk& Disk);

enum TCpmAttribute : uint8_t { caReadOnly = 1, caSystem = 2, caArchive = 4 };

struct TCpmFile {
  uint8_t User = 0;  // 0 to 15; deleted files have lost theirs
  TCpmName RawName{};
  std::string Name;  // "NAME.TYP", blanks trimmed
  uint8_t Attributes = 0;
  // 128-byte records the file holds: what the directory gives from the first extent
  // present, cut where its blocks end (a count with no blocks behind it holds nothing).
  uint32_t Records = 0;
  uint32_t CpmSize = 0;          // bytes: records, cut to the last record's count when set
  uint32_t ClaimedSize = 0;      // bytes the directory gives, counted from extent 0
  int32_t FirstExtent = 0;       // extent (entry number) the file's data starts at; above 0 when earlier ones are lost
  TFileHeader Header;            // recognised from the first record
  std::vector<uint16_t> Blocks;  // in file order; a hole (missing extent or slot) has none
  std::vector<int32_t> Entries;  // directory entry numbers, in extent order
  std::string Created, Updated;  // "YYYY-MM-DD HH:MM" from CP/M 3 stamps, empty when none
  bool CreatedIsAccess = false;  // the first stamp is an access stamp on this directory
  bool Deleted = false;
  bool Recoverable = false;        // deleted, whole, and every block still free
  std::vector<std::string> Notes;  // the directory's problems with this file (also among the checks)

  // What extraction gives by default: the header's length when there is one.
  uint32_t GetDataSize() const;
  // "U:NAME.TYP" as the command line takes it.
  std::string GetQualifiedName() const;
};

enum TCpmExtract : uint8_t { ceData, ceKeepHeader, ceRaw };

// What to add: the data, its directory name and user, and the header to put before it.
struct TCpmAddRequest {
  TCpmName Name{};
  uint8_t User = 0;
  std::vector<uint8_t> Data;
  TFileHeaderKind Header = fhNone;
  uint8_t HeaderType = 0;
  uint16_t Load = 0, Exec = 0;
  // Text files are padded to a whole record with the soft end-of-file byte.
  bool PadWithEof = false;
};

class TCpmFileSystem {
 public:
  // Reads the directory of the disk; null with the reason when the layout cannot be told
  // or its directory cannot be read.
  static std::unique_ptr<TCpmFileSystem> Open(TDSKImage& Image, std::string& Message);
  TCpmFileSystem(TDSKImage& Image, const TCpmLayout& Layout);
  TCpmFileSystem(const TCpmFileSystem&) = delete;
  TCpmFileSystem& operator=(const TCpmFileSystem&) = delete;

  const TCpmLayout& Layout() const { return FLayout; }
  const std::vector<TCpmFile>& Files() const { return FFiles; }
  const std::vector<TCpmFile>& DeletedFiles() const { return FDeleted; }
  const std::string& Label() const { return FLabel; }
  // Problems found in the directory, one plain sentence each.
  const std::vector<std::string>& Checks() const { return FChecks; }
  bool DirectoryReadable() const { return FDirectoryReadable; }

  int32_t GetFreeBlocks() const;
  int64_t GetFreeBytes() const { return int64_t{GetFreeBlocks()} * FLayout.BlockSize; }
  int32_t GetFreeEntries() const;
  // The sectors holding a file's blocks, in file order, for highlighting.
  std::vector<const TDSKSector*> GetFileSectors(const TCpmFile& File) const;

  // Files matching a CP/M pattern ("*.BAS", "GAME?.BIN", "3:*.*"); no user prefix means every user.
  std::vector<const TCpmFile*> Match(const std::string& Pattern) const;
  // Deleted files matching a pattern; a user prefix is ignored, as deleted files have none.
  std::vector<const TCpmFile*> MatchDeleted(const std::string& Pattern) const;
  const TCpmFile* Find(uint8_t User, const TCpmName& Name) const;

  // The file's bytes; false with the reason in Error.
  bool Extract(const TCpmFile& File, TCpmExtract Mode, std::vector<uint8_t>& Out, std::string& Error) const;

  // Each edit returns an empty string when done, otherwise the refusal; a refused edit changes nothing.
  std::string AddFile(const TCpmAddRequest& Request);
  std::string DeleteFile(const TCpmFile& File);
  std::string RenameFile(const TCpmFile& File, uint8_t NewUser, const TCpmName& NewName);
  std::string SetAttributes(const TCpmFile& File, uint8_t Attributes);
  std::string RecoverFile(const TCpmFile& File, uint8_t User);

  // Re-reads the directory from the sectors.
  void Reread();

 private:
  const TDSKSector* LogicalSector(int64_t Index) const;
  TDSKSector* LogicalSector(int64_t Index);
  bool BlockPresent(int32_t Block) const;
  bool ReadBlock(int32_t Block, uint8_t* Out) const;
  void WriteBlock(int32_t Block, const uint8_t* Bytes, size_t Count);
  void WriteDirectory();
  const uint8_t* Entry(int32_t Index) const { return FDirectory.data() + size_t(Index) * DirEntSize; }
  uint8_t* Entry(int32_t Index) { return FDirectory.data() + size_t(Index) * DirEntSize; }
  uint16_t Pointer(int32_t EntryIndex, int32_t Slot) const;
  void SetPointer(int32_t EntryIndex, int32_t Slot, uint16_t Block);
  bool EntryUsable(int32_t Index) const;
  std::vector<bool> UsedBlocks() const;
  std::vector<std::vector<int32_t>> SplitDeleted(std::vector<int32_t> Indices) const;
  // Reads the file's header; what is wrong with it goes to the checks too.
  void ReadHeader(TCpmFile& File);
  const TCpmFile* Owner(const TCpmFile& File) const;
  std::vector<const TCpmFile*> MatchIn(const std::vector<TCpmFile>& List, const std::string& Pattern,
                                       bool UseUser) const;

  TDSKImage& FImage;
  TCpmLayout FLayout;
  std::vector<uint8_t> FDirectory;
  bool FDirectoryReadable = false;
  bool FStamped = false;       // entries 3, 7, 11, ... hold date stamps
  std::vector<bool> FPresent;  // blocks whose sectors are all on the disk
  std::vector<TCpmFile> FFiles;
  std::vector<TCpmFile> FDeleted;
  // Blocks named by live entries that are not files of users 0-15 (CP/M 3 users 16-31,
  // bytes no CP/M writes): never handed out, as another system may hold data there.
  std::vector<uint16_t> FKeptBlocks;
  std::string FLabel;
  std::vector<std::string> FChecks;
};

// A name typed by the user ("GAME.BIN"); false when it is not a valid CP/M name.
bool ParseCpmName(const std::string& Text, TCpmName& Name);
// A valid name made from a host file name: upper case, unsafe characters as '_', cut to 8.3.
TCpmName CpmNameFromHost(const std::string& HostName);
std::string CpmNameText(const TCpmName& Name);
// The file's name as a host file name: bytes that could leave the folder or drive a
// terminal ('/', '\', control bytes, ...) become '_', and "." or ".." becomes "_".
std::string HostNameFromCpm(const TCpmName& Name);

// The list the window and the command line show; Deleted selects the deleted files.
TDetailTable CpmFileTable(const TCpmFileSystem& FileSystem, bool Deleted);
// "123K free (125952 bytes), 60 of 64 directory entries free".
std::string CpmFreeText(const TCpmFileSystem& FileSystem);
// Name itself when no file of user User has it, otherwise the name with its end replaced
// by the lowest number that is free ("GAME1.BIN", "LONGNAM2.BIN").
TCpmName UniqueCpmName(const TCpmFileSystem& FileSystem, uint8_t User, const TCpmName& Name);

}  // namespace quilvane
