#pragma once
// A collection's catalogue: one record per disk image (an archive's members each one),
// read through the one load path, with the two hashes that tell the same disk under
// another name (docs/CATALOG.md defines them byte for byte). No Qt, no globals and no
// message boxes: any thread may read files into records at the same time as others.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Sha256.h"

namespace quilvane {

class TDSKImage;
class TDSKDisk;

// Texts are in the core's single-byte form (file names as the disk holds them).
struct TCatalogRecord {
  std::string Path;       // the file as it was named
  std::string Member;     // the archive member ("disk.dsk", "inner.zip: disk.dsk"); empty for a plain file
  std::string Container;  // what the image was read from, as info names it: "Extended DSK", "IMD in zip"
  std::string Variant;    // a DSK file's variant, "extended" or "standard"; empty for other formats
  int Sides = 0;
  int Tracks = 0;          // the most tracks a side has
  std::string Format;      // the layout's name; empty when no layout test matched
  std::string Protection;  // the copy-protection scheme's name; empty when none
  std::string Boot;        // the machine the boot sector is for; empty when none is known
  bool Damaged = false;    // the reader went past a problem in the file
  std::string Damage;      // the first such problem
  std::string Creator;     // a DSK file's creator text (not part of either hash)
  std::string FileSystem;  // "CP/M", "SAMDOS", "MasterDOS", "B-DOS"; empty when none was found
  int64_t FileCount = -1;  // -1 without a file system
  int64_t FreeBytes = -1;  // -1 without a file system
  // "U:NAME.TYP" (CP/M) or the SAM name, in directory order.
  std::vector<std::string> Files;
  TSha256Digest DiskHash{};
  std::optional<TSha256Digest> FilesHash;  // none without a file system
  // Why the file or member could not be read; every other field but Path and Member is
  // then empty.
  std::string Error;

  bool Ok() const { return Error.empty(); }
};

// The catalogue as comma-separated values, as catalog --csv writes it and the collection
// view exports it (docs/CATALOG.md gives the columns): the header and one record's row,
// UTF-8, neither with its line's end.
inline constexpr const char* CatalogCsvColumns =
    "path,member,container,variant,sides,tracks,format,protection,boot,damaged,damage,creator,file_system,"
    "file_count,free_bytes,disk_hash,files_hash,error";
std::string CatalogCsvRow(const TCatalogRecord& Record);

struct TCatalogOptions {
  // Files met by walking a folder: only those an image format names by extension or
  // claims by signature become records, so a folder's notes and pictures are not rows.
  bool OnlyImages = false;
};

using TCatalogSink = std::function<void(TCatalogRecord& Record)>;

// Reads one file into records handed to Each in order: one for an image, one per image
// member of an archive (each member inflated, catalogued and let go before the next,
// all within the file's one inflation budget), one with Error for a file or member that
// cannot be read. Never throws for a bad file. An exception from Each (a cancelled
// catalogue) stops the reading there, the rest of an archive not inflated, and goes on out.
void CatalogFile(const std::string& Path, const TCatalogSink& Each, const TCatalogOptions& Options = {});

// The record of an image already loaded (Path and Member left to the caller).
TCatalogRecord CatalogImage(TDSKImage& Image);

// The disk hash: every formatted track's sectors (ID, size code, status bytes and every
// stored byte) in track order, side by side.
TSha256Digest DiskHash(const TDSKDisk& Disk);

// The files named on a command line, folders walked (sorted by name; with Recursive, the
// folders inside them too, but never through a link to a folder), one at a time: memory
// holds one folder's listing per level, never the whole collection's names. One thread
// at a time: a pool takes the next file under its own lock.
class TCatalogWalk {
 public:
  TCatalogWalk(std::vector<std::string> Paths, bool Recursive);
  // The next file; false at the end. Walked is set for a file met inside a folder;
  // Error is set (and the path is the folder's) for a folder that cannot be read.
  bool Next(std::string& Path, bool& Walked, std::string& Error);

 private:
  struct TLevel {
    std::string Folder;
    std::vector<std::string> Names;
    size_t At = 0;
  };
  bool Enter(const std::string& Folder, std::string& Error);
  std::vector<std::string> FPaths;
  size_t FAt = 0;
  bool FRecursive;
  std::vector<TLevel> FLevels;
};

}  // namespace quilvane
