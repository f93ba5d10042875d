// SAMDOS and MasterDOS directories: adding, deleting, renaming and recovering files and
// setting their attributes, through the disk's sectors.

#include <algorithm>
#include <utility>

#include "SamEntry.h"
#include "SamFileSystem.h"
#include "Utils.h"

namespace quilvane {

using namespace sam_entry;

namespace {

// Turns a bit of the entry's sector map into the track byte and sector number the disk stores. Bit
// 0 is track 4 sector 1, since the map leaves out the first four tracks of side 0; bit 759 is
// track 79 sector 10, and bit 760 gives index 80, stored as 0x80: side 1, track 0. MapBit in
// SamFileSystem.cpp is the inverse, so the two must change together.
void BitPlace(int32_t Bit, uint8_t& Track, uint8_t& SectorID) {
  const int32_t index = 4 + Bit / SamSectors;
  Track = static_cast<uint8_t>(index < SamTracks ? index : (index - SamTracks) | 0x80);
  SectorID = static_cast<uint8_t>(Bit % SamSectors + 1);
}

// A linear address as page (bits 0-4) and offset 8000-BFFF; false when out of reach.
bool PageForm(uint32_t Linear, uint8_t& Page, uint16_t& Offset) {
  // The lower bound comes first because the unsigned subtraction would wrap. 0x8000 gives page 1,
  // offset 0x8000, which Read turns back into 16384 + 0x8000 - 0x4000 = 0x8000.
  if (Linear < 0x4000 || Linear - 0x4000 >= 32u * 16384) return false;
  Page = static_cast<uint8_t>((Linear - 0x4000) / 16384);
  Offset = static_cast<uint16_t>(0x8000 + (Linear - 0x4000) % 16384);
  return true;
}

}  // namespace

// Every refusal comes before the first sector is written. After that the chain goes down first,
// then the entry that points to it, then the reread that brings the lists and FUsed up to date.
std::string TSamFileSystem::AddFile(const TSamAddRequest& Request) {
  if (!FValid) return "The disk's SAM directory cannot be read.";
  const std::string name = Trimmed(Request.Name);
  if (!ValidSamName(name)) return "\"" + Request.Name + "\" is not a valid SAM file name.";
  if (Find(name)) return "A file named " + name + " is already on the disk.";
  // These two values go into the entry as they are when the request has no start address.
  uint8_t startPage = 0, execPage = 0xFF;
  uint16_t startOffset = 0, execOffset = 0xFFFF;
  if (!PageForm(Request.Start, startPage, startOffset))
    return Format("The load address %u is outside the SAM's memory (16384 to 540671).", Request.Start);
  if (Request.Exec && !PageForm(*Request.Exec, execPage, execOffset))
    return Format("The start address %u is outside the SAM's memory (16384 to 540671).", *Request.Exec);
  const size_t length = Request.Data.size();
  // The entry counts whole 16384-byte pages in one byte and the rest separately, so this is the
  // longest length it can state.
  if (length > size_t{255} * 16384 + 16383) return name + " is too long for a SAM file.";
  // Rounds up with the header counted: 501 data bytes fit one sector, 502 need two. An empty file
  // still takes one sector, so bits is not empty when its front is read below.
  const size_t needed = (length + SamHeaderSize + DataPerSector - 1) / DataPerSector;

  // Never-used entries first, so erased files stay recoverable as long as possible.
  int32_t entry = -1;
  for (int pass = 0; pass < 2 && entry < 0; ++pass)
    for (int32_t n = 0; n < FEntries && entry < 0; ++n) {
      // MasterDOS keeps track 4 sector 1 when the directory is longer than four tracks.
      if (FDirTracks > 4 && n / 20 == 4 && (n % 20) / 2 == 0) continue;
      size_t offset = 0;
      const TDSKSector* s = EntrySector(n, offset);
      if (!s || (s->Data[offset + SeType] & 0x3F) != 0) continue;
      const bool neverUsed = s->Data[offset + SeName] == 0;
      if (pass == 1 || neverUsed) entry = n;
    }
  if (entry < 0) return "The directory is full.";

  std::vector<int32_t> bits;
  // Skips the directory tracks beyond the fourth: with six of them the search starts at bit 20,
  // track 6 sector 1. FUsed covers live files only, so sectors of erased files may be taken.
  for (int32_t i = (FDirTracks - 4) * SamSectors; i < MapBits && bits.size() < needed; ++i) {
    uint8_t track = 0, id = 0;
    BitPlace(i, track, id);
    // Sector must find the place now, because the write below uses WritableSector's result without
    // a null test.
    if (!FUsed[i] && Sector(track, id)) bits.push_back(i);
  }
  if (bits.size() < needed)
    return Format("%s needs %s; the disk has %zu free.", name.c_str(),
                  Counted(static_cast<long long>(needed), "sector", "sectors").c_str(), bits.size());

  // The file: its header, then its data, 510 bytes a sector with the next sector's place after them.
  std::vector<uint8_t> bytes(needed * DataPerSector, 0);
  // A length of 20000 is one page and 3616 (0x0E20) bytes, so bytes 1 and 2 are 20 0E and byte 7
  // is 1.
  const uint8_t header[SamHeaderSize] = {SamCodeType,
                                         static_cast<uint8_t>(length % 16384 & 0xFF),
                                         static_cast<uint8_t>(length % 16384 >> 8),
                                         static_cast<uint8_t>(startOffset & 0xFF),
                                         static_cast<uint8_t>(startOffset >> 8),
                                         0xFF,
                                         0xFF,
                                         static_cast<uint8_t>(length / 16384),
                                         startPage};
  std::copy_n(header, SamHeaderSize, bytes.begin());
  std::copy(Request.Data.begin(), Request.Data.end(), bytes.begin() + SamHeaderSize);
  for (size_t k = 0; k < needed; ++k) {
    uint8_t track = 0, id = 0, nextTrack = 0, nextId = 0;
    BitPlace(bits[k], track, id);
    // The last sector keeps 0 and 0, the end mark that Extract and CheckDeleted look for.
    if (k + 1 < needed) BitPlace(bits[k + 1], nextTrack, nextId);
    uint8_t sector[SamSectorSize];
    std::copy_n(bytes.begin() + static_cast<long>(k * DataPerSector), DataPerSector, sector);
    sector[510] = nextTrack;
    sector[511] = nextId;
    WritableSector(track, id)->Data.Assign(0, sector, SamSectorSize);
  }

  size_t offset = 0;
  TDSKSector* dir = EntrySector(entry, offset);
  uint8_t e[EntrySize] = {};
  // Entry 0 also holds the disk's label, serial and directory size: those stay.
  if (entry == 0) {
    // Read works out the DOS and FDirTracks from these bytes; if they were zeroed, a longer
    // directory would shrink to four tracks at the reread.
    uint8_t old[EntrySize];
    dir->Data.CopyTo(0, old, EntrySize);
    std::copy(old + SeDosLabel, old + SeDosLabel + 10, e + SeDosLabel);
    std::copy(old + SeBdos, old + SeBdos + 4, e + SeBdos);
    std::copy(old + 250, old + EntrySize, e + 250);
  }
  e[SeType] = SamCodeType;
  for (size_t i = 0; i < SamNameSize; ++i) e[SeName + i] = i < name.size() ? static_cast<uint8_t>(name[i]) : ' ';
  // The sector count is stored high byte first, unlike the offsets and lengths in the entry.
  e[SeSectors] = static_cast<uint8_t>(needed >> 8);
  e[SeSectors + 1] = static_cast<uint8_t>(needed & 0xFF);
  BitPlace(bits.front(), e[SeTrack], e[SeSector]);
  // Lowest bit first: bit 20 sets 0x10 in the third map byte. The map's 195 bytes end just before
  // SeDosLabel.
  for (const int32_t bit : bits) e[SeMap + bit / 8] |= static_cast<uint8_t>(1 << (bit % 8));
  e[SeStartPage] = startPage;
  e[SeStartOffset] = static_cast<uint8_t>(startOffset & 0xFF);
  e[SeStartOffset + 1] = static_cast<uint8_t>(startOffset >> 8);
  // Taken from the header so that both copies agree: CheckDeleted compares them to find the type
  // of an erased file.
  e[SePages] = header[7];
  e[SeLengthMod] = header[1];
  e[SeLengthMod + 1] = header[2];
  e[SeExecPage] = execPage;
  e[SeExecOffset] = static_cast<uint8_t>(execOffset & 0xFF);
  e[SeExecOffset + 1] = static_cast<uint8_t>(execOffset >> 8);
  std::fill(e + SeDate, e + SeDate + 5, uint8_t{0xFF});  // no clock, no date
  dir->Data.Assign(offset, e, EntrySize);
  FImage.SetIsChanged(true);
  Reread();
  return "";
}

namespace {

// Entry and name must both match, as a record from before the last reread may carry an entry
// number that another file has now.
TSamFile const* Same(const std::vector<TSamFile>& List, const TSamFile& File) {
  for (const TSamFile& f : List)
    if (f.Entry == File.Entry && f.Name == File.Name) return &f;
  return nullptr;
}

}  // namespace

std::string TSamFileSystem::DeleteFile(const TSamFile& File) {
  if (!Same(FFiles, File)) return File.Name + " is not on the disk.";
  if (File.Protected) return File.Name + " is protected.";
  size_t offset = 0;
  // The sector is there, since Read listed the file from it.
  TDSKSector* dir = EntrySector(File.Entry, offset);
  // As SAMDOS erases: the type goes, the rest of the entry stays for a later recovery.
  dir->Data.Set(offset + SeType, 0);
  FImage.SetIsChanged(true);
  // The reread drops the file's bits from FUsed and has CheckDeleted judge whether it can come
  // back. File may refer into FFiles, so it is not used after this.
  Reread();
  return "";
}

std::string TSamFileSystem::RenameFile(const TSamFile& File, const std::string& NewName) {
  if (!Same(FFiles, File)) return File.Name + " is not on the disk.";
  if (File.Protected) return File.Name + " is protected.";
  const std::string name = Trimmed(NewName);
  if (!ValidSamName(name)) return "\"" + NewName + "\" is not a valid SAM file name.";
  // A match on the file's own entry is allowed, so that only the case of a name can be changed.
  if (const TSamFile* other = Find(name); other && other->Entry != File.Entry)
    return "A file named " + name + " is already on the disk.";
  size_t offset = 0;
  TDSKSector* dir = EntrySector(File.Entry, offset);
  uint8_t bytes[SamNameSize];
  for (size_t i = 0; i < SamNameSize; ++i) bytes[i] = i < name.size() ? static_cast<uint8_t>(name[i]) : ' ';
  dir->Data.Assign(offset + SeName, bytes, SamNameSize);
  FImage.SetIsChanged(true);
  Reread();
  return "";
}

std::string TSamFileSystem::SetAttributes(const TSamFile& File, bool Protected, bool Hidden) {
  if (!Same(FFiles, File)) return File.Name + " is not on the disk.";
  size_t offset = 0;
  TDSKSector* dir = EntrySector(File.Entry, offset);
  const uint8_t type = static_cast<uint8_t>(dir->Data[offset + SeType] & 0x3F);
  // CODE (0x13) with both attributes becomes 0xD3. The type is read from the disk, not from File.
  const auto byte = static_cast<uint8_t>(type | (Protected ? 0x40 : 0) | (Hidden ? 0x80 : 0));
  if (byte != dir->Data[offset + SeType]) {
    dir->Data.Set(offset + SeType, byte);
    FImage.SetIsChanged(true);
  }
  Reread();
  return "";
}

std::string TSamFileSystem::RecoverFile(const TSamFile& File) {
  const TSamFile* f = nullptr;
  // Uses the record of the last read, so Type and Recoverable do not depend on the caller's copy.
  for (const TSamFile& d : FDeleted)
    if (d.Entry == File.Entry) f = &d;
  if (!f) return File.Name + " is not a deleted file on the disk.";
  if (f->Type == 0) return f->Name + " cannot be recovered: its type went when it was erased.";
  if (!f->Recoverable) return f->Name + " cannot be recovered: its sectors have been reused or are missing.";
  if (Find(f->Name)) return f->Name + " cannot be recovered: a file of that name is on the disk.";
  size_t offset = 0;
  TDSKSector* dir = EntrySector(f->Entry, offset);
  // One byte is enough, as the erased entry still has its name, map and start. The type is written
  // alone, so the file returns neither hidden nor protected.
  dir->Data.Set(offset + SeType, f->Type);
  FImage.SetIsChanged(true);
  Reread();
  return "";
}

}  // namespace quilvane
