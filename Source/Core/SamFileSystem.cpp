// SAMDOS and MasterDOS directories: reading them, matching names and extracting files
// (SamEdit.cpp changes them).

#include "SamFileSystem.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "SamEntry.h"
#include "Utils.h"

namespace quilvane {

using namespace sam_entry;

namespace {

// Compares one character, then recurses on the rest; letters match in either case, for ASCII only.
bool WildMatch(std::string_view Pattern, std::string_view Text) {
  if (Pattern.empty()) return Text.empty();
  if (Pattern[0] == '*') {
    // The bound includes the end of the text, so '*' can also stand for nothing: "GAME*" matches
    // "GAME".
    for (size_t i = 0; i <= Text.size(); ++i)
      if (WildMatch(Pattern.substr(1), Text.substr(i))) return true;
    return false;
  }
  if (Text.empty()) return false;
  auto upper = [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; };
  if (Pattern[0] != '?' && upper(Pattern[0]) != upper(Text[0])) return false;
  return WildMatch(Pattern.substr(1), Text.substr(1));
}

}  // namespace

std::string TSamFile::TypeName() const {
  static constexpr const char* Names[] = {"",
                                          "ZX BASIC",
                                          "ZX number array",
                                          "ZX string array",
                                          "ZX CODE",
                                          "ZX 48K snapshot",
                                          "Microdrive",
                                          "ZX SCREEN$",
                                          "Special",
                                          "ZX 128K snapshot",
                                          "Opentype",
                                          "ZX execute",
                                          "UniDOS",
                                          "UniDOS",
                                          "",
                                          "",
                                          "BASIC",
                                          "Number array",
                                          "String array",
                                          "CODE",
                                          "SCREEN$",
                                          "Directory"};
  // Types without a name in the table, such as 14, and those past its end, such as 22, are shown
  // by number.
  if (Type < std::size(Names) && Names[Type][0]) return Names[Type];
  return "Type " + StrInt(Type);
}

// Geometry is tested before the directory is read, and Message is set only on failure. The result
// keeps a reference to Image, which must outlive it.
std::unique_ptr<TSamFileSystem> TSamFileSystem::Open(TDSKImage& Image, std::string& Message) {
  const TDSKDisk& disk = Image.Disk();
  bool geometry =
      disk.GetSides() == 2 && disk.Side[0]->GetTracks() >= SamTracks && disk.Side[1]->GetTracks() >= SamTracks;
  if (geometry) {
    // Only the first track's layout is tested here; a missing or short sector elsewhere shows up
    // when Sector looks for it.
    const TDSKTrack& t0 = *disk.Side[0]->Track[0];
    geometry = t0.GetSectors() == SamSectors && t0.GetLowSectorID() == 1 && t0.Sector[0]->DataSize() == SamSectorSize;
  }
  if (!geometry) {
    Message = "The disk does not have the MGT layout of SAM Coupe disks.";
    return nullptr;
  }
  auto fs = std::make_unique<TSamFileSystem>(Image);
  if (!fs->FValid) {
    Message = "The disk has the MGT layout but no SAM directory.";
    return nullptr;
  }
  return fs;
}

TSamFileSystem::TSamFileSystem(TDSKImage& Image) : FImage(Image) { FValid = Read(); }

// Bit 7 of the track byte is the side: 0x84 is side 1, track 4. Sectors are found by ID, not by
// position, and those under 512 bytes are passed over, so callers can copy 512 bytes and read the
// link at 510 and 511.
const TDSKSector* TSamFileSystem::Sector(uint8_t Track, uint8_t SectorID) const {
  // FImage is a reference, so even in a const method it needs as_const to select the const Disk().
  const TDSKDisk& disk = std::as_const(FImage).Disk();
  const size_t side = Track >> 7, cylinder = Track & 0x7F;
  if (side >= disk.Side.size() || cylinder >= disk.Side[side]->Track.size()) return nullptr;
  for (const auto& s : disk.Side[side]->Track[cylinder]->Sector)
    if (s->ID == SectorID && s->DataSize() >= SamSectorSize) return s.get();
  return nullptr;
}

// Applies the same tests as Sector, so a place found there is found here too.
TDSKSector* TSamFileSystem::WritableSector(uint8_t Track, uint8_t SectorID) {
  TDSKDisk& disk = FImage.Disk();
  const size_t side = Track >> 7, cylinder = Track & 0x7F;
  if (side >= disk.Side.size() || cylinder >= disk.Side[side]->Track.size()) return nullptr;
  for (auto& s : disk.Side[side]->Track[cylinder]->Sector)
    if (s->ID == SectorID && s->DataSize() >= SamSectorSize) return s.get();
  return nullptr;
}

// Two entries share a sector and twenty a track: entry 27 is track 1, sector 4, offset 256.
TDSKSector* TSamFileSystem::EntrySector(int32_t Entry, size_t& Offset) {
  Offset = size_t(EntrySize) * (Entry % 2);
  return WritableSector(static_cast<uint8_t>(Entry / 20), static_cast<uint8_t>((Entry % 20) / 2 + 1));
}

// Rebuilds all that is known of the directory: a quick look at types and starts, then every entry
// in full, and erased entries last. False means that this is no SAM directory or that one of its
// sectors is missing.
bool TSamFileSystem::Read() {
  FFiles.clear();
  FDeleted.clear();
  FChecks.clear();
  FFreeEntries = 0;
  uint8_t first[EntrySize];
  const TDSKSector* s0 = Sector(0, 1);
  if (!s0) return false;
  s0->Data.CopyTo(0, first, EntrySize);
  const bool bdos = std::string_view(reinterpret_cast<const char*>(first + SeBdos), 4) == "BDOS";
  const bool master = !bdos && first[SeDosLabel] != 0 && first[SeDosLabel] != 0xFF;
  FDosName = bdos ? "B-DOS" : master ? "MasterDOS" : "SAMDOS";
  // Only MasterDOS has extra directory tracks: a byte of 3 gives 7 tracks and 140 entries. The cap
  // of 39 limits the directory to 780 entries, all on side 0.
  FDirTracks = master ? std::min(4 + first[SeExtraTracks], 39) : 4;
  FEntries = FDirTracks * SamSectors * 2;
  // Most disks that are not SAM disks fail on the entries' types and starts alone: that
  // is told first, from three bytes an entry, before any entry is read whole.
  int32_t plausible = 0, implausible = 0;
  bool whole = true;
  for (int32_t n = 0; n < FEntries && whole; ++n) {
    const TDSKSector* sector = Sector(static_cast<uint8_t>(n / 20), static_cast<uint8_t>((n % 20) / 2 + 1));
    whole = sector != nullptr;  // else the full read below stops there, as it always did
    if (!whole) break;
    const size_t at = size_t(EntrySize) * (n % 2);
    const uint8_t type = sector->Data[at + SeType] & 0x3F;
    if (type == 0) continue;
    const uint8_t track = sector->Data[at + SeTrack], start = sector->Data[at + SeSector];
    const bool validStart = (track & 0x7F) < SamTracks && start >= 1 && start <= SamSectors;
    ++(validStart && type <= 31 ? plausible : implausible);
  }
  // The same majority rule as after the full read. It is skipped when a sector was missing, as the
  // full read then returns false itself.
  if (whole && implausible > plausible) return false;
  plausible = implausible = 0;
  FUsed.assign(MapBits, false);
  // Erased entries wait here because CheckDeleted needs FUsed complete: a live file further on may
  // have taken their sectors.
  std::vector<std::pair<int32_t, std::vector<uint8_t>>> erased;
  for (int32_t n = 0; n < FEntries; ++n) {
    const TDSKSector* sector = Sector(static_cast<uint8_t>(n / 20), static_cast<uint8_t>((n % 20) / 2 + 1));
    if (!sector) return false;
    uint8_t e[EntrySize];
    sector->Data.CopyTo(size_t(EntrySize) * (n % 2), e, EntrySize);
    const uint8_t type = e[SeType] & 0x3F;
    TSamFile file;
    file.Entry = n;
    file.Type = type;
    file.Protected = (e[SeType] & 0x40) != 0;
    file.Hidden = (e[SeType] & 0x80) != 0;
    for (size_t i = SeName; i < SeName + SamNameSize; ++i) file.Name += static_cast<char>(e[i]);
    while (!file.Name.empty() && file.Name.back() == ' ') file.Name.pop_back();
    // High byte first: 01 2C is 300 sectors.
    file.Sectors = static_cast<uint16_t>((e[SeSectors] << 8) | e[SeSectors + 1]);
    file.FirstTrack = e[SeTrack];
    file.FirstSector = e[SeSector];
    const bool validStart =
        ((file.FirstTrack & 0x7F) < SamTracks) && file.FirstSector >= 1 && file.FirstSector <= SamSectors;
    if (type == 0) {
      // Counts erased and never-used entries alike, as AddFile can take either.
      ++FFreeEntries;
      // An erased file keeps all but its type; one never used starts with a zero name.
      if (e[SeName] != 0 && validStart && file.Sectors > 0)
        erased.emplace_back(n, std::vector<uint8_t>(e, e + EntrySize));
      continue;
    }
    if (!validStart || type > 31) {
      ++implausible;
      continue;
    }
    ++plausible;
    if (file.HasHeader()) {
      // One page and a remainder of 0x0E20 make 16384 + 3616 = 20000 bytes.
      file.Length = uint32_t{e[SePages]} * 16384 + (e[SeLengthMod] | (e[SeLengthMod + 1] << 8));
      file.Start = uint32_t(e[SeStartPage] & 0x1F) * 16384 + (e[SeStartOffset] | (e[SeStartOffset + 1] << 8)) - 0x4000;
    } else {
      // Without a SAM header only the sector count is used, so the length is the whole room of the
      // chain, 510 bytes a sector.
      file.Length = uint32_t{file.Sectors} * DataPerSector;
    }
    // The date stays empty unless the day is 1 to 31 and the month 1 to 12 with its top bit clear.
    // The 0xFF that AddFile writes fails here.
    if (e[SeDate] != 0xFF && e[SeDate] != 0 && e[SeDate] <= 31 && (e[SeDate + 1] & 0x7F) >= 1 &&
        (e[SeDate + 1] & 0x7F) <= 12 && !(e[SeDate + 1] & 0x80)) {
      // Two-digit years turn at 80: 79 is 2079, 80 is 1980.
      const int year = e[SeDate + 2] < 80 ? 2000 + e[SeDate + 2] : 1900 + e[SeDate + 2];
      file.Date = Format("%04d-%02d-%02d %02d:%02d", year, e[SeDate + 1], e[SeDate], e[SeDate + 3], e[SeDate + 4]);
    }
    // Said once per file, however many of its sectors are shared.
    bool shares = false;
    for (int32_t i = 0; i < MapBits; ++i)
      if (e[SeMap + i / 8] & (1 << (i % 8))) {
        // Tested before the bit is set, or every file would seem to share its own sectors.
        shares = shares || FUsed[i];
        FUsed[i] = true;
      }
    if (shares) FChecks.push_back(Format("%s shares a sector with another file.", file.Name.c_str()));
    FFiles.push_back(std::move(file));
  }
  // A freshly formatted disk has no entry in use at all; anything else needs more files
  // than entries that make no sense.
  if (implausible > plausible) return false;
  // Up to half of the used entries may be senseless; they are reported but not listed as files.
  if (implausible > 0) FChecks.push_back(Format("%d directory entries do not describe a file.", implausible));
  FFreeSectors = static_cast<int32_t>(std::count(FUsed.begin(), FUsed.end(), false));
  for (const auto& [n, e] : erased) {
    TSamFile file;
    file.Entry = n;
    CheckDeleted(file, e.data());
    FDeleted.push_back(std::move(file));
  }
  return true;
}

void TSamFileSystem::Reread() { FValid = Read(); }

namespace {

// The map bit of a sector, or -1 for a directory track or a place off the disk.
int32_t MapBit(uint8_t Track, uint8_t SectorID) {
  // The inverse of BitPlace: track byte 0x80, sector 1 is index 80 and so bit 760.
  const int32_t index = (Track & 0x80) ? SamTracks + (Track & 0x7F) : Track;
  // What passes lies between 0 and 1559, so it can index FUsed and the map directly.
  if ((Track & 0x7F) >= SamTracks || index < 4 || SectorID < 1 || SectorID > SamSectors) return -1;
  return (index - 4) * SamSectors + SectorID - 1;
}

bool MapHas(const uint8_t* Entry, int32_t Bit) { return (Entry[SeMap + Bit / 8] & (1 << (Bit % 8))) != 0; }

std::string Upper(std::string Text) {
  for (char& c : Text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return Text;
}

}  // namespace

// Fills in an erased file in two steps: its type from the header in its first sector, then whether
// its chain could be taken back. Read sets Entry beforehand. Without a type it returns early and
// Recoverable stays false.
void TSamFileSystem::CheckDeleted(TSamFile& File, const uint8_t* Entry) const {
  const uint8_t* e = Entry;
  File.Deleted = true;
  for (size_t i = SeName; i < SeName + SamNameSize; ++i) File.Name += static_cast<char>(e[i]);
  File.Name = Trimmed(File.Name);
  File.Sectors = static_cast<uint16_t>((e[SeSectors] << 8) | e[SeSectors + 1]);
  File.FirstTrack = e[SeTrack];
  File.FirstSector = e[SeSector];
  File.Length = uint32_t{e[SePages]} * 16384 + (e[SeLengthMod] | (e[SeLengthMod + 1] << 8));
  File.Start = uint32_t(e[SeStartPage] & 0x1F) * 16384 + (e[SeStartOffset] | (e[SeStartOffset + 1] << 8)) - 0x4000;
  // Erasing clears the type; a SAM file's own header still names it, if it is the copy
  // of this entry.
  const TDSKSector* first = Sector(File.FirstTrack, File.FirstSector);
  if (first) {
    uint8_t h[SamHeaderSize];
    first->Data.CopyTo(0, h, SamHeaderSize);
    // Only types 16 to 21 have such a header, so other erased files keep type 0 and RecoverFile
    // refuses them. Header bytes 5 and 6 are not compared.
    if (h[0] >= 16 && h[0] <= 21 && h[1] == e[SeLengthMod] && h[2] == e[SeLengthMod + 1] && h[3] == e[SeStartOffset] &&
        h[4] == e[SeStartOffset + 1] && h[7] == e[SePages] && h[8] == e[SeStartPage])
      File.Type = h[0];
  }
  if (File.Type == 0) {
    // As for live files without a header, the length falls back to the sectors' room.
    File.Length = uint32_t{File.Sectors} * DataPerSector;
    File.Start = 0;
    return;
  }
  // Recoverable when the chain is whole, runs exactly over the entry's map and no live
  // file has taken any of it since.
  std::vector<bool> seen(MapBits, false);
  uint8_t track = File.FirstTrack, sector = File.FirstSector;
  uint16_t count = 0;
  bool whole = false;
  while (count < File.Sectors) {
    const int32_t bit = MapBit(track, sector);
    const TDSKSector* s = Sector(track, sector);
    // The test for a negative bit must come first, as the later ones use it as an index. seen
    // stops a chain that loops, and the second test keeps it out of the extra directory tracks.
    // FUsed knows live files only, so two erased files may both claim a sector until one is
    // recovered.
    if (bit < 0 || bit < (FDirTracks - 4) * SamSectors || !s || seen[bit] || FUsed[bit] || !MapHas(e, bit)) break;
    seen[bit] = true;
    ++count;
    track = s->Data[510];
    sector = s->Data[511];
    if (track == 0 && sector == 0) {
      // A chain that ends early is not whole, and neither is one that reaches the entry's count
      // without the 00 00 mark.
      whole = count == File.Sectors;
      break;
    }
  }
  int32_t mapped = 0;
  // Together with the test in the loop, equal counts mean that map and chain cover the same
  // sectors; a spare map bit would mark a foreign sector as used after recovery.
  for (int32_t i = 0; i < MapBits; ++i) mapped += MapHas(e, i) ? 1 : 0;
  // The data must fit as well: two sectors hold 1020 bytes, 1011 after the header.
  File.Recoverable = whole && mapped == File.Sectors && File.Length + SamHeaderSize <= size_t{count} * DataPerSector;
}

// The pointers lead into FFiles and last until the next edit rereads it.
std::vector<const TSamFile*> TSamFileSystem::Match(const std::string& Pattern) const {
  std::vector<const TSamFile*> found;
  for (const TSamFile& f : FFiles)
    if (WildMatch(Pattern, f.Name)) found.push_back(&f);
  return found;
}

// Erased entries can share a name, so one plain name may give several results.
std::vector<const TSamFile*> TSamFileSystem::MatchDeleted(const std::string& Pattern) const {
  std::vector<const TSamFile*> found;
  for (const TSamFile& f : FDeleted)
    if (WildMatch(Pattern, f.Name)) found.push_back(&f);
  return found;
}

// Blanks at the end are ignored as well as case; of several matches the first in directory order
// wins.
const TSamFile* TSamFileSystem::Find(const std::string& Name) const {
  const std::string wanted = Upper(Trimmed(Name));
  for (const TSamFile& f : FFiles)
    if (Upper(f.Name) == wanted) return &f;
  return nullptr;
}

// Collects the chain in a local buffer, so Out is unchanged when a sector is missing.
bool TSamFileSystem::Extract(const TSamFile& File, TSamExtract Mode, std::vector<uint8_t>& Out,
                             std::string& Error) const {
  std::vector<uint8_t> bytes;
  uint8_t track = File.FirstTrack, sector = File.FirstSector;
  // The chain ends at 00 00; a damaged one could loop, so it stops at the entry's count.
  for (uint16_t n = 0; n < File.Sectors; ++n) {
    const TDSKSector* s = Sector(track, sector);
    if (!s) {
      Error = Format("%s: track %d sector %d of its chain is missing.", File.Name.c_str(), track, sector);
      return false;
    }
    uint8_t data[SamSectorSize];
    s->Data.CopyTo(0, data, SamSectorSize);
    // The two link bytes are left out.
    bytes.insert(bytes.end(), data, data + DataPerSector);
    track = data[510];
    sector = data[511];
    if (track == 0 && sector == 0) break;
  }
  if (Mode == seRaw || !File.HasHeader()) {
    Out = std::move(bytes);
    return true;
  }
  const size_t available = bytes.size() > SamHeaderSize ? bytes.size() - SamHeaderSize : 0;
  // A chain shorter than the entry's length limits the result: for 20000 bytes claimed by a chain
  // of two sectors, 1011 data bytes come out.
  const size_t length = std::min<size_t>(File.Length, available);
  const size_t from = Mode == seData ? SamHeaderSize : 0;
  Out.assign(bytes.begin() + static_cast<long>(from), bytes.begin() + static_cast<long>(SamHeaderSize + length));
  return true;
}

bool ValidSamName(const std::string& Name) {
  const std::string name = Trimmed(Name);
  if (name.empty() || name.size() > SamNameSize || name[0] == ' ') return false;
  // Bytes from 0x80 up fail whether char is signed or not: they are either negative, so below
  // 0x20, or above 0x7E.
  for (const char c : name)
    if (c < 0x20 || c > 0x7E || c == '*' || c == '?') return false;
  return true;
}

std::string SamNameFromHost(const std::string& HostName) {
  std::string base = HostName;
  if (const size_t slash = base.find_last_of("/\\"); slash != std::string::npos) base = base.substr(slash + 1);
  std::string name;
  // The cut to ten comes before leading blanks are removed, so two blanks and ten letters leave
  // eight letters. The extension is kept, and a character of several bytes gives several '_'.
  for (const char c : base) {
    if (name.size() == SamNameSize) break;
    const auto b = static_cast<uint8_t>(c);
    name += (b < 0x20 || b > 0x7E || c == '*' || c == '?') ? '_' : c;
  }
  while (!name.empty() && name.front() == ' ') name.erase(name.begin());
  name = Trimmed(name);
  // The fallback makes sure that even an empty or blank host name gives a name ValidSamName
  // accepts.
  return name.empty() ? "_" : name;
}

std::string UniqueSamName(const TSamFileSystem& FileSystem, const std::string& Name) {
  if (!FileSystem.Find(Name)) return Name;
  for (int n = 1; n < 100000; ++n) {
    const std::string number = StrInt(n);
    // The number replaces the end only as far as ten characters require: GAME becomes GAME1,
    // LONGNAME12 becomes LONGNAME11. With at most five digits the subtraction cannot wrap.
    const std::string name = Name.substr(0, std::min(Name.size(), SamNameSize - number.size())) + number;
    if (!FileSystem.Find(name)) return name;
  }
  // With no free number the taken name goes back, and AddFile refuses it.
  return Name;
}

std::string HostNameFromSam(const std::string& Name) {
  std::string out = Name;
  for (char& c : out) {
    const auto b = static_cast<uint8_t>(c);
    if (b < 0x20 || b >= 0x7F || std::string_view("/\\:<>\"|?*").find(c) != std::string_view::npos) c = '_';
  }
  // Names made only of dots are replaced too, since "." and ".." mean directories on the host.
  if (out.empty() || out.find_first_not_of('.') == std::string::npos) out = "_";
  return out;
}

TDetailTable SamFileTable(const TSamFileSystem& FileSystem) {
  TDetailTable table;
  table.ShowHeaders = true;
  table.Columns = {{"Name", daLeft},     {"Size", daRight},      {"Type", daLeft}, {"Start", daLeft},
                   {"Sectors", daRight}, {"Attributes", daLeft}, {"Date", daLeft}};
  for (const TSamFile& f : FileSystem.Files()) {
    std::string attributes = std::string(f.Protected ? "P" : "-") + (f.Hidden ? "H" : "-");
    // The start is given in hexadecimal, 32768 as 08000, and left blank for types without a SAM
    // header, for which Read sets none.
    table.Rows.push_back({{f.Name, StrInt(static_cast<int32_t>(f.Length)), f.TypeName(),
                           f.HasHeader() ? Format("%05X", f.Start) : "", StrInt(f.Sectors), attributes, f.Date}});
  }
  return table;
}

}  // namespace quilvane
