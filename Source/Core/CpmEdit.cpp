// Writing to a CP/M directory: adding, deleting and renaming files and setting their
// attributes, through the model's sectors.

#include <algorithm>
#include <string>
#include <vector>

#include "CpmEntry.h"
#include "CpmFileSystem.h"
#include "Utils.h"

namespace quilvane {

using namespace cpm_entry;

// Changes files on a CP/M disk by editing directory entries and then storing them. The public
// operations share one pattern: check the request, change the entries, call WriteDirectory to copy
// the directory into the sectors, and call Reread so the file lists match again. They return an
// empty string on success and a message otherwise, and the checks come before the first change, so
// a refused request leaves the disk as it was. AddFile also writes data blocks; the others touch
// only the directory.
void TCpmFileSystem::WriteBlock(int32_t Block, const uint8_t* Bytes, size_t Count) {
  const int32_t per = FLayout.BlockSize / FLayout.SectorSize;
  for (int32_t k = 0; k < per; ++k) {
    // Blocks are numbered from the start of the directory area. With 1024-byte blocks and 512-byte
    // sectors, block 5 is logical sectors 10 and 11.
    TDSKSector* sector = LogicalSector(int64_t{Block} * per + k);
    const size_t from = size_t(k) * FLayout.SectorSize;
    std::vector<uint8_t> bytes(FLayout.SectorSize, 0);
    // Past the end of the data nothing is copied and the sector stays zero. For 600 bytes in that
    // block, the first sector takes 512 and the second 88 followed by zeros.
    if (from < Count) std::copy(Bytes + from, Bytes + std::min(Count, from + FLayout.SectorSize), bytes.begin());
    sector->Data.Assign(0, bytes.data(), bytes.size());
  }
}

void TCpmFileSystem::WriteDirectory() {
  // The directory fills the first blocks, so its sectors are numbered from 0.
  const int32_t sectors = FLayout.DirBlocks * (FLayout.BlockSize / FLayout.SectorSize);
  for (int32_t s = 0; s < sectors; ++s) {
    TDSKSector* sector = LogicalSector(s);
    const uint8_t* bytes = FDirectory.data() + size_t(s) * FLayout.SectorSize;
    // Sectors that already hold the same bytes are not assigned again, so an edit leaves the rest
    // of the directory's sectors alone.
    bool same = true;
    for (size_t i = 0; same && i < FLayout.SectorSize; ++i) same = sector->Data[i] == bytes[i];
    if (!same) sector->Data.Assign(0, bytes, FLayout.SectorSize);
  }
  FImage.SetIsChanged(true);
}

// Wide pointers take two bytes, low byte first. Narrow ones take one, so Block must then be at
// most 255.
void TCpmFileSystem::SetPointer(int32_t EntryIndex, int32_t Slot, uint16_t Block) {
  uint8_t* e = Entry(EntryIndex) + DeBlocks;
  if (FLayout.GetWidePointers()) {
    e[Slot * 2] = static_cast<uint8_t>(Block);
    e[Slot * 2 + 1] = static_cast<uint8_t>(Block >> 8);
  } else {
    e[Slot] = static_cast<uint8_t>(Block);
  }
}

std::string TCpmFileSystem::AddFile(const TCpmAddRequest& Request) {
  if (Request.User > 15) return "The user number must be 0 to 15.";
  if (Find(Request.User, Request.Name))
    return Format("A file %s already exists in user %d.", CpmNameText(Request.Name).c_str(), Request.User);
  std::vector<uint8_t> bytes;
  // A header goes in front of the data and counts as part of the file in all the sizes below.
  if (Request.Header == fhAmsdos) {
    const auto h = BuildAmsdosHeader(Request.User, Request.Name, Request.HeaderType, Request.Load, Request.Exec,
                                     static_cast<uint32_t>(Request.Data.size()));
    bytes.assign(h.begin(), h.end());
  } else if (Request.Header == fhPlus3dos) {
    // The length is passed on as a 16-bit number, so anything larger has to be refused before the
    // cast.
    if (Request.Data.size() > 0xFFFF) return "A +3DOS header holds at most 65535 bytes of data.";
    const uint16_t length = static_cast<uint16_t>(Request.Data.size());
    const auto h = BuildPlus3Header(Request.HeaderType, Request.Load,
                                    Request.HeaderType == Plus3Program ? length : uint16_t{0x8000}, length);
    bytes.assign(h.begin(), h.end());
  }
  bytes.insert(bytes.end(), Request.Data.begin(), Request.Data.end());
  // Rounds up to whole records: with 128-byte records, 130 bytes become 256. An exact multiple
  // stays as it is.
  if (Request.PadWithEof) bytes.resize((bytes.size() + RecordSize - 1) / RecordSize * RecordSize, 0x1A);

  const int32_t pointers = FLayout.GetPointersPerEntry();
  const size_t entrySpan = size_t(pointers) * FLayout.BlockSize;
  const size_t blocksNeeded = (bytes.size() + FLayout.BlockSize - 1) / FLayout.BlockSize;
  // An empty file needs no block but still takes one entry, or it would have no name in the
  // directory.
  const size_t entriesNeeded = std::max<size_t>(1, (bytes.size() + entrySpan - 1) / entrySpan);
  const size_t records = (bytes.size() + RecordSize - 1) / RecordSize;
  // The extent number has 5 bits in one byte and 6 in another, which makes 2048 extents.
  if (records > size_t(2048) * RecordsPerExtent) return "The file is larger than a CP/M directory can describe.";

  // Entries never used go before those of deleted files, which recovery needs.
  std::vector<int32_t> freeEntries;
  for (const bool deletedEntry : {false, true})
    for (int32_t i = 0; i < FLayout.GetDirEntries(); ++i) {
      const uint8_t* e = Entry(i);
      // An entry counts as never used when all bytes after the user number are FreeMark. The first
      // pass collects those, the second the ones with something left in them.
      if (EntryUsable(i) && std::any_of(e + 1, e + DirEntSize, [](uint8_t b) { return b != FreeMark; }) == deletedEntry)
        freeEntries.push_back(i);
    }
  if (freeEntries.size() < entriesNeeded)
    return Format("The directory is full: the file needs %s and %zu %s free.",
                  Counted(static_cast<long long>(entriesNeeded), "entry", "entries").c_str(), freeEntries.size(),
                  freeEntries.size() == 1 ? "is" : "are");
  // Blocks no deleted file names go first, so what can be recovered stays recoverable.
  const std::vector<bool> used = UsedBlocks();
  std::vector<bool> heldByDeleted(used.size(), false);
  for (const TCpmFile& file : FDeleted)
    for (const uint16_t b : file.Blocks)
      if (b < used.size()) heldByDeleted[b] = true;
  std::vector<uint16_t> freeBlocks;
  for (const bool second : {false, true})
    for (size_t b = FLayout.DirBlocks; b < used.size(); ++b)
      if (!used[b] && FPresent[b] && heldByDeleted[b] == second) freeBlocks.push_back(static_cast<uint16_t>(b));
  if (freeBlocks.size() < blocksNeeded)
    return Format("The disk is full: the file needs %zuK and %lldK are free.",
                  blocksNeeded * FLayout.BlockSize / BytesPerKB, static_cast<long long>(GetFreeBytes() / BytesPerKB));
  // The cut must come before the sort: otherwise low blocks held by deleted files could push out
  // the ones preferred above. Sorting then makes the file's blocks rise, which SplitDeleted relies
  // on to match entries.
  freeBlocks.resize(blocksNeeded);
  std::sort(freeBlocks.begin(), freeBlocks.end());

  for (size_t k = 0; k < blocksNeeded; ++k) {
    const size_t at = k * FLayout.BlockSize;
    WriteBlock(freeBlocks[k], bytes.data() + at, std::min<size_t>(FLayout.BlockSize, bytes.size() - at));
  }
  const int32_t perEntry = FLayout.GetExtentMask() + 1;
  for (size_t n = 0; n < entriesNeeded; ++n) {
    const int32_t index = freeEntries[n];
    uint8_t* e = Entry(index);
    // Clearing the entry first leaves the pointers past the end of the file at zero, which stands
    // for no block.
    std::fill(e, e + DirEntSize, 0);
    e[DeUser] = Request.User;
    std::copy(Request.Name.begin(), Request.Name.end(), e + DeName);
    const bool last = n + 1 == entriesNeeded;
    // The logical extent of the entry's last 16K, and the records in it.
    const size_t extent =
        last ? (records == 0 ? n * perEntry : (records - 1) / RecordsPerExtent) : n * perEntry + perEntry - 1;
    // Extent 40 is stored as 8 here and 1 in the high byte.
    e[DeExtent] = static_cast<uint8_t>(extent & 0x1F);
    e[DeExtentHigh] = static_cast<uint8_t>(extent >> 5);
    // With 16 pointers to 1K blocks, 20000 bytes are 157 records in two entries. The first holds
    // extent 0 with 128 records, the second extent 1 with 157 - 128 = 29, and DeLastBytes is 20000
    // % 128 = 32.
    e[DeRecords] = static_cast<uint8_t>(last ? records - extent * RecordsPerExtent : RecordsPerExtent);
    e[DeLastBytes] = last ? static_cast<uint8_t>(bytes.size() % RecordSize) : 0;
    for (int32_t s = 0; s < pointers; ++s) {
      const size_t k = n * pointers + size_t(s);
      if (k < blocksNeeded) SetPointer(index, s, freeBlocks[k]);
    }
    // One entry in four holds 10-byte stamps for the three before it. For index 5 that is entry 7
    // at offset 11, cleared so the new file does not inherit an old stamp.
    if (FStamped) std::fill_n(Entry(index / 4 * 4 + 3) + 1 + (index % 4) * 10, 10, 0);
  }
  WriteDirectory();
  Reread();
  return "";
}

// The live or deleted file that File stands for, after checking its entries still do.
const TCpmFile* TCpmFileSystem::Owner(const TCpmFile& File) const {
  // The caller's copy may be out of date, so user, name, state and entry list must all agree. The
  // result points into these lists and is not used after Reread.
  for (const auto* list : {&FFiles, &FDeleted})
    for (const TCpmFile& f : *list)
      if (f.Deleted == File.Deleted && f.User == File.User && f.RawName == File.RawName && f.Entries == File.Entries)
        return &f;
  return nullptr;
}

std::string TCpmFileSystem::DeleteFile(const TCpmFile& File) {
  const TCpmFile* file = Owner(File);
  if (!file || file->Deleted) return "The file is no longer in the directory.";
  if (file->Attributes & caReadOnly) return file->GetQualifiedName() + " is read-only.";
  // Only the user byte changes. Name, pointers and data blocks remain, which is what RecoverFile
  // works from.
  for (const int32_t i : file->Entries) Entry(i)[DeUser] = FreeMark;
  WriteDirectory();
  Reread();
  return "";
}

std::string TCpmFileSystem::RenameFile(const TCpmFile& File, uint8_t NewUser, const TCpmName& NewName) {
  const TCpmFile* file = Owner(File);
  if (!file || file->Deleted) return "The file is no longer in the directory.";
  if (NewUser > 15) return "The user number must be 0 to 15.";
  if (file->Attributes & caReadOnly) return file->GetQualifiedName() + " is read-only.";
  // Finding the file itself is no conflict, so keeping its present name and user is allowed.
  if (const TCpmFile* other = Find(NewUser, NewName); other && other != file)
    return Format("A file %s already exists in user %d.", CpmNameText(NewName).c_str(), NewUser);
  // A file's entries are tied together by user and name, so all of them must change.
  for (const int32_t i : file->Entries) {
    uint8_t* e = Entry(i);
    e[DeUser] = NewUser;
    // The attribute bits stay with the file.
    for (size_t k = 0; k < NewName.size(); ++k)
      e[DeName + k] = static_cast<uint8_t>((e[DeName + k] & 0x80) | (NewName[k] & 0x7F));
  }
  WriteDirectory();
  Reread();
  return "";
}

// Read-only files are accepted here, since this is how the mark that blocks deleting and renaming
// is removed.
std::string TCpmFileSystem::SetAttributes(const TCpmFile& File, uint8_t Attributes) {
  const TCpmFile* file = Owner(File);
  if (!file || file->Deleted) return "The file is no longer in the directory.";
  for (const int32_t i : file->Entries) {
    uint8_t* e = Entry(i);
    // The order matters: the top bits of the three type letters stand for read-only, system and
    // archive in turn. The lower seven bits hold the letter and are kept.
    const uint8_t bits[3] = {caReadOnly, caSystem, caArchive};
    for (size_t k = 0; k < 3; ++k)
      e[DeType + k] = static_cast<uint8_t>((e[DeType + k] & 0x7F) | ((Attributes & bits[k]) ? 0x80 : 0));
  }
  WriteDirectory();
  Reread();
  return "";
}

}  // namespace quilvane
