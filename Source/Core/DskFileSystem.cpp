// A read-only directory view: one 32-byte entry from the directory the specification locates.

#include "DskImage.h"
#include "Utils.h"

namespace quilvane {

// Offset counts entries, not bytes: entry 3 is bytes 96 to 127 of a sector. A negative number, or
// an entry that would run past the sector buffer, returns the file object without reading the
// disk.
std::unique_ptr<TDSKFile> TDSKFileSystem::GetDiskFile(int32_t Offset) const {
  auto file = std::make_unique<TDSKFile>(this);
  if (!FParentDisk || Offset < 0) return file;
  const TDSKSpecification& spec = FParentDisk->Specification();
  const size_t start = static_cast<size_t>(Offset) * DirEntSize;
  if (start + DirEntSize > TSectorData::Capacity) return file;
  for (int d = 0; d < spec.DirectoryBlocks(); ++d) {
    const TDSKTrack* track = FParentDisk->GetLogicalTrack(static_cast<uint16_t>(spec.ReservedTracks() + d));
    if (!track || !track->GetIsFormatted()) continue;
    uint8_t entry[DirEntSize];
    // CopyTo zero-fills what the sector does not hold, so the whole entry is set even for a short
    // sector.
    track->Sector[0]->Data.CopyTo(start, entry, DirEntSize);
    file->FileName = StrBlockClean(std::span<const uint8_t>(entry, DirEntSize), 1, 8);
    file->Size = entry[12] * 256 + entry[13];
    file->FileType = "BASIC";
  }
  return file;
}

}  // namespace quilvane
