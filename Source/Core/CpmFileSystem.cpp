// CP/M directories on Amstrad and Spectrum +3 layouts: reading the directory into files,
// their checks, sizes and headers, and their bytes. The layout, the names, the edits and
// the deleted files have their own sources (CpmLayout, CpmNames, CpmEdit, CpmDeleted).

#include "CpmFileSystem.h"

#include <algorithm>
#include <map>
#include <set>

#include "CpmEntry.h"
#include "Utils.h"

namespace quilvane {

namespace {

using namespace cpm_entry;

// ---- dates ----------------------------------------------------------------------------

// Days from 1970-01-01 to the civil date, and back (Howard Hinnant's algorithms).
void CivilFromDays(int64_t Days, int& Year, int& Month, int& Day) {
  // Shifts the count to start at 0000-03-01, so each counted year runs March to February and a
  // leap day falls at its very end.
  Days += 719468;
  // 146097 days make one 400-year cycle. Integer division truncates toward zero, so negative
  // counts are moved down first to get the floor, which keeps doe between 0 and 146096.
  const int64_t era = (Days >= 0 ? Days : Days - 146096) / 146097;
  const int64_t doe = Days - era * 146097;
  // Takes the leap days out before dividing by 365. For 1978-01-01, Days is 2922 + 719468 =
  // 722390, giving era 4, doe 138002, yoe 377 and doy 306.
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Months count from March as 0. With doy 306, mp is 10, so the day is 306 - 306 + 1 = 1 and the
  // month 10 - 9 = 1. January and February belong to the next calendar year, hence 377 + 1600 + 1
  // = 1978.
  const int64_t mp = (5 * doy + 2) / 153;
  Day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  Month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  Year = static_cast<int>(yoe + era * 400 + (Month <= 2 ? 1 : 0));
}

// Each nibble is one decimal digit: 0x23 gives 2 * 10 + 3 = 23.
int Bcd(uint8_t Value) { return (Value >> 4) * 10 + (Value & 0x0F); }

// A CP/M 3 stamp: day number from 1 = 1978-01-01, hour and minute in BCD; 0 days = none.
std::string StampText(const uint8_t* Stamp) {
  const int days = Stamp[0] | (Stamp[1] << 8);
  if (days == 0) return "";
  int y = 0, m = 0, d = 0;
  // One is taken off because day 1 is the epoch itself: a stamp of 1 becomes 2922, which is
  // 1978-01-01.
  CivilFromDays(int64_t{days} - 1 + 2922, y, m, d);  // 1978-01-01 is day 2922 after 1970-01-01
  return Format("%04d-%02d-%02d %02d:%02d", y, m, d, Bcd(Stamp[2]), Bcd(Stamp[3]));
}

}  // namespace

// ---- files ----------------------------------------------------------------------------

uint32_t TCpmFile::GetDataSize() const {
  // Without a header the size is the directory's figure. With one, its length counts, but no
  // further than the records left after the header; the comparison keeps the unsigned subtraction
  // from wrapping when the file holds less than a header.
  if (Header.Kind == fhNone) return CpmSize;
  const uint32_t held = Records * RecordSize;
  return std::min<uint32_t>(Header.Length, held > FileHeaderSize ? held - FileHeaderSize : 0);
}

std::string TCpmFile::GetQualifiedName() const { return (Deleted ? "" : StrInt(User) + ":") + Name; }

// The constructor already reads the directory, so readability can be tested straight after it. The
// result keeps a reference to Image, which must outlive it.
std::unique_ptr<TCpmFileSystem> TCpmFileSystem::Open(TDSKImage& Image, std::string& Message) {
  const TCpmLayoutResult layout = DetectCpmLayout(Image.Disk());
  if (!layout.Layout) {
    Message = layout.Message;
    return nullptr;
  }
  auto fs = std::make_unique<TCpmFileSystem>(Image, *layout.Layout);
  if (!fs->DirectoryReadable()) {
    Message = "The " + layout.Layout->Name + " directory's sectors are missing from the disk, so it shows no files.";
    return nullptr;
  }
  Message.clear();
  return fs;
}

TCpmFileSystem::TCpmFileSystem(TDSKImage& Image, const TCpmLayout& Layout) : FImage(Image), FLayout(Layout) {
  Reread();
}

// FImage is a reference member, so it stays non-const even inside a const method; as_const is what
// selects the const disk and with it the const sector.
const TDSKSector* TCpmFileSystem::LogicalSector(int64_t Index) const {
  return LayoutSector(std::as_const(FImage).Disk(), FLayout, Index);
}
TDSKSector* TCpmFileSystem::LogicalSector(int64_t Index) { return LayoutSector(FImage.Disk(), FLayout, Index); }

// Any number outside the layout counts as absent, so block numbers taken straight from a directory
// entry can be passed in.
bool TCpmFileSystem::BlockPresent(int32_t Block) const {
  return Block >= 0 && static_cast<size_t>(Block) < FPresent.size() && FPresent[static_cast<size_t>(Block)];
}

// A block is a run of consecutive logical sectors: with 1024-byte blocks and 512-byte sectors,
// block 5 is sectors 10 and 11. Out needs room for a whole block, and may be partly written when
// the result is false.
bool TCpmFileSystem::ReadBlock(int32_t Block, uint8_t* Out) const {
  const int32_t per = FLayout.BlockSize / FLayout.SectorSize;
  for (int32_t k = 0; k < per; ++k) {
    const TDSKSector* sector = LogicalSector(int64_t{Block} * per + k);
    if (!sector) return false;
    sector->Data.CopyTo(0, Out + size_t(k) * FLayout.SectorSize, FLayout.SectorSize);
  }
  return true;
}

// Slot must be below GetPointersPerEntry(). Eight two-byte pointers, low byte first, or sixteen
// single bytes fill the same 16 bytes of the entry. Callers treat 0 as a hole.
uint16_t TCpmFileSystem::Pointer(int32_t EntryIndex, int32_t Slot) const {
  const uint8_t* e = Entry(EntryIndex) + DeBlocks;
  return FLayout.GetWidePointers() ? static_cast<uint16_t>(e[Slot * 2] | (e[Slot * 2 + 1] << 8)) : e[Slot];
}

// In a stamped directory each fourth entry belongs to the stamps, so it is not offered for a file
// even when it carries the free mark.
bool TCpmFileSystem::EntryUsable(int32_t Index) const {
  return Entry(Index)[DeUser] == FreeMark && !(FStamped && Index % 4 == 3);
}

// Rebuilds all state from the sectors in a fixed order: directory bytes and block presence, stamp
// detection, grouping of entries, files, shared blocks, and headers last. The file lists are
// cleared, so pointers and references to earlier TCpmFile objects are invalid afterwards.
void TCpmFileSystem::Reread() {
  FFiles.clear();
  FDeleted.clear();
  FKeptBlocks.clear();
  FChecks.clear();
  FLabel.clear();
  FStamped = false;
  const int32_t entries = FLayout.GetDirEntries();
  const int32_t blocks = FLayout.GetBlockCount();
  // ReadBlock writes straight into this buffer, so it must cover all DirBlocks blocks.
  FDirectory.assign(size_t(entries) * DirEntSize, FreeMark);
  FDirectoryReadable = true;
  for (int32_t b = 0; b < FLayout.DirBlocks; ++b)
    if (!ReadBlock(b, FDirectory.data() + size_t(b) * FLayout.BlockSize)) FDirectoryReadable = false;
  // Filled before the early return below, so BlockPresent and the free-block count have a table of
  // the right size even when the directory cannot be read.
  FPresent.assign(static_cast<size_t>(blocks), false);
  {
    const int32_t per = FLayout.BlockSize / FLayout.SectorSize;
    for (int32_t b = 0; b < blocks; ++b) {
      bool present = true;
      for (int32_t k = 0; present && k < per; ++k) present = LogicalSector(int64_t{b} * per + k) != nullptr;
      FPresent[static_cast<size_t>(b)] = present;
    }
  }
  if (!FDirectoryReadable) return;

  const int32_t pointers = FLayout.GetPointersPerEntry();
  // One directory entry may cover several 16K extents: an extent mask of 1 gives 2. Dividing an
  // extent number by this gives the entry's place in the file.
  const int32_t perEntry = FLayout.GetExtentMask() + 1;
  bool createStamps = false;
  for (int32_t i = 0; i < entries; ++i)
    if (Entry(i)[DeUser] == StampMark && i % 4 == 3) FStamped = true;

  // Group entries: live ones by user and name, deleted ones by name alone (deleting loses
  // the user), then into the files their extents chain into.
  std::map<std::pair<int, TCpmName>, std::vector<int32_t>> live, deleted;
  int32_t junk = 0, highUsers = 0;
  for (int32_t i = 0; i < entries; ++i) {
    const uint8_t* e = Entry(i);
    TCpmName name;
    // The top bits carry attributes, not name characters. Dropping them keeps entries of one file
    // together even when their attribute bits differ.
    for (size_t k = 0; k < name.size(); ++k) name[k] = e[DeName + k] & 0x7F;
    const uint8_t user = e[DeUser];
    if (user <= 15) {
      live[{user, name}].push_back(i);
    } else if (user == LabelMark) {
      FLabel.assign(name.begin(), name.end());
      while (!FLabel.empty() && FLabel.back() == ' ') FLabel.pop_back();
      // This label bit says the first stamp records creation. With no label it stays false, and
      // that stamp is then taken as an access date.
      createStamps = (e[DeExtent] & 0x10) != 0;
    } else if (user == FreeMark) {
      // A formatter leaves every byte E5; a deletion leaves the name and blocks.
      if (std::all_of(e + 1, e + DirEntSize, [](uint8_t b) { return b == FreeMark; })) continue;
      // A freed entry whose name has unprintable characters is passed over rather than listed as a
      // deleted file.
      if (std::all_of(name.begin(), name.end(), [](uint8_t c) { return c >= 0x20 && c < 0x7F; }))
        deleted[{0, name}].push_back(i);
    } else if (user != StampMark) {
      // Users 16-31 (cpmtools lists them as files) and bytes no CP/M writes: not listed,
      // but whatever their blocks hold is not overwritten.
      bool holds = false;
      for (int32_t s = 0; s < pointers; ++s)
        if (const uint16_t b = Pointer(i, s); b >= FLayout.DirBlocks && b < blocks) {
          // Only data blocks within the disk get here, which is why kept[b] and used[b] are later
          // indexed without a range check.
          FKeptBlocks.push_back(b);
          holds = true;
        }
      // Users 0 to 15, the label, stamp and free marks are dealt with above, so what exceeds 0x1F
      // here is an unknown kind. It is counted even without blocks, while users 16 to 31 count
      // only when they name some.
      if (user > 0x1F)
        ++junk;
      else if (holds)
        ++highUsers;
    }
  }
  if (junk > 0) FChecks.push_back(Format("%d directory entries hold neither a file nor a free mark.", junk));
  if (highUsers == 1)
    FChecks.push_back(
        "A directory entry of users 16 to 31 names blocks; it is not listed, and its blocks stay in use.");
  else if (highUsers > 1)
    FChecks.push_back(
        Format("%d directory entries of users 16 to 31 name blocks; they are not listed, and their "
               "blocks stay in use.",
               highUsers));

  const int64_t recordsPerBlock = FLayout.BlockSize / RecordSize;
  // Turns one group of entries into a file, for live and deleted ones alike. Indices must not be
  // empty, as its first and last elements are used. Problems go both to the checks and to the
  // file's own notes.
  auto build = [&](int User, const TCpmName& Name, std::vector<int32_t> Indices, bool Deleted) {
    TCpmFile file;
    file.User = static_cast<uint8_t>(User);
    file.RawName = Name;
    file.Name = CpmNameText(Name);
    file.Deleted = Deleted;
    const std::string who = Deleted ? "Deleted " + file.Name : StrInt(User) + ":" + file.Name;
    auto report = [&](std::string Text) {
      FChecks.push_back(Text);
      file.Notes.push_back(std::move(Text));
    };
    // The extent number is split over two bytes, five low bits and six high ones: a high byte of 1
    // and a low byte of 3 give 1 * 32 + 3 = 35.
    auto extentOf = [&](int32_t i) { return (Entry(i)[DeExtentHigh] & 0x3F) * 32 + (Entry(i)[DeExtent] & 0x1F); };
    // Later steps rely on this order for the first and last entries. Equal extents keep their
    // directory order.
    std::stable_sort(Indices.begin(), Indices.end(), [&](int32_t a, int32_t b) { return extentOf(a) < extentOf(b); });
    bool whole = true;
    std::set<int32_t> numbers;
    for (const int32_t i : Indices)
      if (!numbers.insert(extentOf(i) / perEntry).second) {
        report(Format("%s has two entries for extent %d.", who.c_str(), extentOf(i) / perEntry));
        whole = false;
      }
    const int32_t last = Indices.back();
    const int32_t firstNumber = extentOf(Indices.front()) / perEntry;
    const int32_t lastNumber = extentOf(last) / perEntry;
    // Extents missing before the first one present are not part of what can be read;
    // those between present ones are holes.
    for (int32_t n = 0; n < lastNumber;) {
      if (numbers.count(n)) {
        ++n;
        continue;
      }
      // Joins neighbouring gaps into one message. With entries 2 and 5 present, this reports 0 to
      // 1 as lost from the start, then 3 to 4 as a hole.
      int32_t to = n;
      while (to + 1 < lastNumber && !numbers.count(to + 1)) ++to;
      const std::string which = to == n ? Format("extent %d", n) : Format("extents %d to %d", n, to);
      const std::string effect =
          n == 0 ? Format("; it is read from extent %d", firstNumber) : std::string(", which read as zeros");
      report(Format("%s lacks %s%s.", who.c_str(), which.c_str(), effect.c_str()));
      whole = false;
      n = to + 1;
    }
    // Only the last entry's record count matters; the extents before it are counted as full.
    int32_t rc = Entry(last)[DeRecords];
    if (rc > RecordsPerExtent) {
      report(Format("%s: an entry counts %d records, more than an extent holds.", who.c_str(), rc));
      rc = RecordsPerExtent;
    }
    // The directory's count, from the first extent present, holds only as far as blocks back it.
    const int64_t claimed = int64_t{extentOf(last)} * RecordsPerExtent + rc;
    // Drops the lost leading extents: with one extent per entry, a lone entry for extent 2 with 10
    // records claims 266 records, of which 266 - 256 = 10 can be read.
    const int64_t fromFirst = claimed - int64_t{firstNumber} * perEntry * RecordsPerExtent;
    // The highest slot in use sets how far blocks reach, so holes below it count as backed. With
    // 1K blocks, a last pointer in slot 2 of the first entry backs 3 * 8 = 24 records.
    int64_t backed = 0;
    for (const int32_t i : Indices)
      for (int32_t s = 0; s < pointers; ++s)
        if (Pointer(i, s) != 0)
          backed =
              std::max(backed, (int64_t{extentOf(i) / perEntry - firstNumber} * pointers + s + 1) * recordsPerBlock);
    const int64_t held = std::min(fromFirst, backed);
    const uint8_t s1 = Entry(last)[DeLastBytes];
    // The last-byte count applies to the final record only: 3 records with a count of 10 give 2 *
    // 128 + 10 = 266 bytes. A count of 0, or of 128 and above, leaves the record full.
    auto exact = [&](int64_t Records) {
      return s1 > 0 && s1 < RecordSize && Records > 0 ? (Records - 1) * RecordSize + s1 : Records * RecordSize;
    };
    file.FirstExtent = firstNumber;
    file.Records = static_cast<uint32_t>(held);
    file.ClaimedSize = static_cast<uint32_t>(exact(claimed));
    // When the blocks run out early the real final record is gone, so its byte count no longer
    // applies and whole records are used.
    file.CpmSize = static_cast<uint32_t>(held == fromFirst ? exact(held) : held * RecordSize);
    if (held < fromFirst) {
      const auto given = static_cast<long long>(file.ClaimedSize);
      const std::string bytes = Counted(given, "byte", "bytes");
      report(held == 0 ? Format("%s: the directory gives %s but names no blocks; it is read as 0 bytes.", who.c_str(),
                                bytes.c_str())
                       : Format("%s: the directory gives %s, but its blocks hold only %lld.", who.c_str(),
                                bytes.c_str(), static_cast<long long>(file.CpmSize)));
      whole = false;
    }
    const uint8_t* firstEntry = Entry(Indices.front());
    file.Attributes = static_cast<uint8_t>(((firstEntry[DeType] & 0x80) ? caReadOnly : 0) |
                                           ((firstEntry[DeType + 1] & 0x80) ? caSystem : 0) |
                                           ((firstEntry[DeType + 2] & 0x80) ? caArchive : 0));
    // Holes are left out of Blocks, so an index in it is not a file offset; Extract goes back to
    // the entries' slots for that.
    for (const int32_t i : Indices) {
      file.Entries.push_back(i);
      for (int32_t s = 0; s < pointers; ++s)
        if (const uint16_t b = Pointer(i, s)) file.Blocks.push_back(b);
    }
    for (const uint16_t b : file.Blocks)
      if (b < FLayout.DirBlocks || b >= blocks) {
        if (!Deleted)
          report(Format("%s uses block %d, which is %s.", who.c_str(), b,
                        b < FLayout.DirBlocks ? "in the directory" : "outside the disk"));
        whole = false;
      }
    if (FStamped) {
      // A stamp entry serves the three entries before it, ten bytes each. For entry 6 that is
      // entry 7 at offset 1 + 2 * 10 = 21, with the first stamp there and the update stamp four
      // bytes on.
      const int32_t e0 = Indices.front();
      const uint8_t* stamps = Entry(e0 / 4 * 4 + 3);
      if (stamps[DeUser] == StampMark && e0 % 4 != 3) {
        const uint8_t* slot = stamps + 1 + (e0 % 4) * 10;
        file.Created = StampText(slot);
        file.Updated = StampText(slot + 4);
        file.CreatedIsAccess = !createStamps;
      }
    }
    // Provisional: the pass over shared blocks in Reread can still withdraw it, but never grants
    // it.
    file.Recoverable = Deleted && whole;
    return file;
  };

  for (auto& [key, indices] : live) FFiles.push_back(build(key.first, key.second, indices, false));
  for (auto& [key, indices] : deleted)
    for (std::vector<int32_t>& chain : SplitDeleted(indices))
      FDeleted.push_back(build(FreeMark, key.second, std::move(chain), true));

  // Blocks used twice, and what deleted files could still get back.
  std::vector<const TCpmFile*> owner(static_cast<size_t>(blocks), nullptr);
  // The owner table holds pointers into FFiles, so that vector must not grow from here on.
  std::vector<bool> kept(static_cast<size_t>(blocks), false);
  for (const uint16_t b : FKeptBlocks) kept[b] = true;
  for (const TCpmFile& file : FFiles)
    for (const uint16_t b : file.Blocks) {
      // Numbers outside the disk were already reported while the file was built, and would overrun
      // the tables here. The first file to claim a block stays its owner, so a third user is
      // reported against the first.
      if (b >= blocks) continue;
      if (const TCpmFile* other = owner[b])
        FChecks.push_back(Format("Block %d is used by both %s and %s.", b, other->GetQualifiedName().c_str(),
                                 file.GetQualifiedName().c_str()));
      else if (kept[b])
        FChecks.push_back(Format("Block %d is used by both %s and an entry of users 16 to 31 or an unknown kind.", b,
                                 file.GetQualifiedName().c_str()));
      else
        owner[b] = &file;
    }
  // Counts claims among deleted files. When two of them name the same block, neither can be
  // recovered, as nothing tells whose data it holds.
  std::vector<int> deletedUse(static_cast<size_t>(blocks), 0);
  for (const TCpmFile& file : FDeleted)
    for (const uint16_t b : file.Blocks)
      if (b < blocks) ++deletedUse[b];
  for (TCpmFile& file : FDeleted)
    for (const uint16_t b : file.Blocks)
      if (b >= blocks || owner[b] || kept[b] || deletedUse[b] > 1) file.Recoverable = false;

  for (TCpmFile& file : FFiles) ReadHeader(file);
  for (TCpmFile& file : FDeleted) ReadHeader(file);
  if (GetFreeEntries() == 0) FChecks.push_back("The directory is full.");
}

void TCpmFileSystem::ReadHeader(TCpmFile& File) {
  // A header can only be looked for when the file's true start survives, so a file that lost its
  // leading extents keeps the default header.
  if (File.Records == 0 || File.FirstExtent != 0 || File.Blocks.empty() || File.Blocks.front() >= FPresent.size())
    return;
  std::vector<uint8_t> block(FLayout.BlockSize);
  // The first record is the first block's only when the file starts at extent 0 slot 0.
  if (Pointer(File.Entries.front(), 0) == 0 || !ReadBlock(File.Blocks.front(), block.data())) return;
  const std::span<const uint8_t> record(block.data(), FileHeaderSize);
  File.Header = ReadFileHeader(record);
  const std::string who = File.Deleted ? "Deleted " + File.Name : File.GetQualifiedName();
  if (!File.Deleted) {
    auto report = [&](std::string Text) {
      FChecks.push_back(Text);
      File.Notes.push_back(std::move(Text));
    };
    if (const TFileHeaderKind bad = BadHeaderChecksum(record); bad != fhNone)
      report(Format("%s: its %s header fails its checksum; it is read as data.", who.c_str(),
                    bad == fhAmsdos ? "AMSDOS" : "+3DOS"));
    // This only reports; GetDataSize and Extract cut the length to what the records hold.
    if (File.Header.Kind != fhNone && File.Header.Length + FileHeaderSize > File.Records * RecordSize)
      report(Format("%s: its header gives %s, more than the file holds.", who.c_str(),
                    Counted(File.Header.Length, "byte", "bytes").c_str()));
  }
}

// Counting starts after the directory, because UsedBlocks does not mark the directory's own
// blocks. Blocks with missing sectors are not free either, while those of deleted files are.
int32_t TCpmFileSystem::GetFreeBlocks() const {
  const std::vector<bool> used = UsedBlocks();
  int32_t free = 0;
  for (size_t b = FLayout.DirBlocks; b < used.size(); ++b)
    if (!used[b] && FPresent[b]) ++free;
  return free;
}

int32_t TCpmFileSystem::GetFreeEntries() const {
  int32_t free = 0;
  for (int32_t i = 0; i < FLayout.GetDirEntries(); ++i)
    if (EntryUsable(i)) ++free;
  return free;
}

std::vector<bool> TCpmFileSystem::UsedBlocks() const {
  std::vector<bool> used(FPresent.size(), false);
  for (const TCpmFile& file : FFiles)
    for (const uint16_t b : file.Blocks)
      if (b < used.size()) used[b] = true;
  for (const uint16_t b : FKeptBlocks) used[b] = true;
  return used;
}
// Holes and missing sectors are skipped, so the list can be shorter than the file's size suggests.
std::vector<const TDSKSector*> TCpmFileSystem::GetFileSectors(const TCpmFile& File) const {
  std::vector<const TDSKSector*> sectors;
  const int32_t per = FLayout.BlockSize / FLayout.SectorSize;
  for (const uint16_t b : File.Blocks)
    for (int32_t k = 0; k < per; ++k)
      if (const TDSKSector* s = LogicalSector(int64_t{b} * per + k)) sectors.push_back(s);
  return sectors;
}

// Places each block by its extent and slot in a zero-filled buffer, so holes come out as zeros.
// File must come from the current directory read, since its entry numbers are looked up again. Out
// is assigned only on success.
bool TCpmFileSystem::Extract(const TCpmFile& File, TCpmExtract Mode, std::vector<uint8_t>& Out,
                             std::string& Error) const {
  const int32_t pointers = FLayout.GetPointersPerEntry();
  const int32_t perEntry = FLayout.GetExtentMask() + 1;
  std::vector<uint8_t> bytes(size_t(File.Records) * RecordSize, 0);
  std::vector<uint8_t> block(FLayout.BlockSize);
  for (const int32_t i : File.Entries) {
    const int32_t number =
        ((Entry(i)[DeExtentHigh] & 0x3F) * 32 + (Entry(i)[DeExtent] & 0x1F)) / perEntry - File.FirstExtent;
    if (number < 0) continue;
    for (int32_t s = 0; s < pointers; ++s) {
      const uint16_t b = Pointer(i, s);
      if (b == 0) continue;
      // With 16 pointers and 1K blocks, slot 2 of the second entry lands at (16 + 2) * 1024 =
      // 18432. Blocks wholly past the record count are skipped, even unreadable ones.
      const size_t at = (size_t(number) * pointers + size_t(s)) * FLayout.BlockSize;
      if (at >= bytes.size()) continue;
      // One block that is missing, or lies in the directory, fails the whole extraction instead of
      // leaving a gap.
      if (!BlockPresent(b) || b < FLayout.DirBlocks || !ReadBlock(b, block.data())) {
        Error = Format("%s: block %d cannot be read.", File.Name.c_str(), b);
        return false;
      }
      // The last block is cut to the records: a file of 3 records takes 384 bytes from it.
      std::copy_n(block.begin(), std::min(block.size(), bytes.size() - at), bytes.begin() + static_cast<long>(at));
    }
  }
  size_t from = 0, length = File.CpmSize;
  if (File.Header.Kind != fhNone && Mode != ceRaw) {
    // Subtracting the smaller of the two sizes gives 0 rather than a wrapped value when the file
    // is shorter than a header.
    const size_t held = bytes.size() - std::min(bytes.size(), FileHeaderSize);
    const size_t exact = std::min<size_t>(File.Header.Length, held);
    from = Mode == ceData ? FileHeaderSize : 0;
    length = Mode == ceData ? exact : exact + FileHeaderSize;
  }
  // A last clamp, so that from plus length stays inside the buffer in each mode.
  length = std::min(length, bytes.size() - std::min(bytes.size(), from));
  Out.assign(bytes.begin() + static_cast<long>(from), bytes.begin() + static_cast<long>(from + length));
  return true;
}

// ---- views ----------------------------------------------------------------------------

TDetailTable CpmFileTable(const TCpmFileSystem& FileSystem, bool Deleted) {
  TDetailTable table;
  table.Layout = dlKeyValue;
  table.ShowHeaders = true;
  if (Deleted) {
    table.Columns = {{"Name", daLeft}, {"Size", daRight}, {"Type", daLeft}, {"Blocks", daRight}, {"Status", daLeft}};
    for (const TCpmFile& f : FileSystem.DeletedFiles())
      table.Rows.push_back(
          {{f.Name, StrInt(static_cast<int32_t>(f.GetDataSize())), f.Header.TypeName(),
            StrInt(static_cast<int32_t>(f.Blocks.size())), f.Recoverable ? "recoverable" : "not recoverable"}});
    return table;
  }
  table.Columns = {{"Name", daLeft},    {"User", daRight},  {"Size", daRight},      {"Type", daLeft},
                   {"Load", daLeft},    {"Exec", daLeft},   {"Attributes", daLeft}, {"Blocks", daRight},
                   {"Created", daLeft}, {"Updated", daLeft}};
  // Index 8 is the Created column in the list above; a change to the column order must be followed
  // here and in the row values.
  if (!FileSystem.Files().empty() && FileSystem.Files().front().CreatedIsAccess) table.Columns[8].Caption = "Accessed";
  for (const TCpmFile& f : FileSystem.Files()) {
    std::string attributes;
    // Each attribute keeps its own position: read-only with archive shows as "R-A".
    attributes += (f.Attributes & caReadOnly) ? 'R' : '-';
    attributes += (f.Attributes & caSystem) ? 'S' : '-';
    attributes += (f.Attributes & caArchive) ? 'A' : '-';
    table.Rows.push_back({{f.Name, StrInt(f.User), StrInt(static_cast<int32_t>(f.GetDataSize())), f.Header.TypeName(),
                           f.Header.LoadText(), f.Header.ExecText(), attributes,
                           StrInt(static_cast<int32_t>(f.Blocks.size())), f.Created, f.Updated}});
  }
  return table;
}

std::string CpmFreeText(const TCpmFileSystem& FileSystem) {
  const int64_t bytes = FileSystem.GetFreeBytes();
  return Format("%lldK free (%lld bytes), %d of %d directory entries free", static_cast<long long>(bytes / BytesPerKB),
                static_cast<long long>(bytes), FileSystem.GetFreeEntries(), FileSystem.Layout().GetDirEntries());
}

}  // namespace quilvane
