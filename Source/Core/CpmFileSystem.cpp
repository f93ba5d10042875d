// CP/M directories on Amstrad and Spectrum +3 layouts.

#include "CpmFileSystem.h"

#include <algorithm>
#include <map>
#include <set>

#include "DskFormatSpecification.h"
#include "Utils.h"

namespace quilvane {

namespace {

constexpr uint8_t FreeMark = 0xE5;
constexpr uint8_t LabelMark = 0x20;
constexpr uint8_t StampMark = 0x21;
constexpr int32_t RecordSize = 128;
constexpr int32_t RecordsPerExtent = 128;

// Directory entry fields.
constexpr size_t DeUser = 0, DeName = 1, DeType = 9, DeExtent = 12, DeLastBytes = 13, DeExtentHigh = 14, DeRecords = 15,
                 DeBlocks = 16;

constexpr std::string_view InvalidNameChars = "<>.,;:=?*[]|/\\\"";

// ---- layout ---------------------------------------------------------------------------

// The track that logical track Logical of the layout is, or null when the disk lacks it.
const TDSKTrack* LayoutTrack(const TDSKDisk& Disk, const TCpmLayout& Layout, int64_t Logical) {
  int64_t side = 0, cylinder = Logical;
  if (Layout.Sides == dsSideDoubleAlternate) {
    side = Logical % 2;
    cylinder = Logical / 2;
  }
  if (side >= Disk.GetSides()) return nullptr;
  const TDSKSide& s = *Disk.Side[static_cast<size_t>(side)];
  return cylinder < s.GetTracks() ? s.Track[static_cast<size_t>(cylinder)].get() : nullptr;
}

// Sector Index of the file-system area (after the reserved tracks), found by its ID so
// the physical interleave does not matter; null when missing or shorter than the layout says.
TDSKSector* LayoutSector(const TDSKDisk& Disk, const TCpmLayout& Layout, int64_t Index) {
  const TDSKTrack* track = LayoutTrack(Disk, Layout, Layout.ReservedTracks + Index / Layout.SectorsPerTrack);
  if (!track) return nullptr;
  const auto id = static_cast<uint8_t>(Layout.FirstSectorID + Index % Layout.SectorsPerTrack);
  for (const auto& sector : track->Sector)
    if (sector->ID == id) return sector->DataSize() >= Layout.SectorSize ? sector.get() : nullptr;
  return nullptr;
}

TCpmLayout FromRow(int32_t Row, const std::string& Name, bool Assumed) {
  const TDSKFormatSpecification f(Row);
  TCpmLayout l;
  l.Name = Name;
  l.Assumed = Assumed;
  l.Sides = f.Sides;
  l.TracksPerSide = f.TracksPerSide;
  l.SectorsPerTrack = f.SectorsPerTrack;
  l.SectorSize = f.SectorSize;
  l.FirstSectorID = f.FirstSector;
  l.ReservedTracks = f.ResTracks;
  l.BlockSize = f.BlockSize;
  l.DirBlocks = f.DirBlocks;
  return l;
}

// The layout a decoded specification block gives (the CPC rows of the format table
// included); its sizes as the block has them, for LayoutProblem to judge.
TCpmLayout FromBlock(const TSpecificationBlock& B, const std::string& Name) {
  TCpmLayout l;
  l.Name = Name;
  l.Sides = B.SideCode ? dsSideDoubleAlternate : dsSideSingle;
  l.TracksPerSide = B.TracksPerSide;
  l.SectorsPerTrack = B.SectorsPerTrack;
  // CP/M sectors are 128 to 2048 bytes and blocks 1K to 16K.
  l.SectorSize = B.SectorSizeCode <= 4 ? B.SectorSize : 0;
  l.FirstSectorID = B.FirstSectorID;
  l.ReservedTracks = B.ReservedTracks;
  l.BlockSize = B.BlockSizeCode >= 3 && B.BlockSizeCode <= 7 ? static_cast<uint16_t>(B.BlockSize) : 0;
  l.DirBlocks = B.DirectoryBlocks;
  return l;
}

// Entries a directory of this layout could hold: users, labels, stamps and free marks only.
bool PlausibleDirectory(const TDSKDisk& Disk, const TCpmLayout& Layout) {
  const int32_t perSector = Layout.SectorSize / DirEntSize;
  const int32_t sectors = Layout.GetDirEntries() / perSector;
  int32_t used = 0;
  for (int32_t s = 0; s < sectors; ++s) {
    const TDSKSector* sector = LayoutSector(Disk, Layout, s);
    if (!sector) return false;
    for (int32_t e = 0; e < perSector; ++e) {
      const uint8_t user = sector->Data[size_t(e) * DirEntSize];
      if (user == FreeMark) continue;
      if (user > StampMark) return false;
      ++used;
    }
  }
  return used > 0;
}

// A directory whose every entry is free, as a freshly formatted disk has.
bool BlankDirectory(const TDSKDisk& Disk, const TCpmLayout& Layout) {
  const int32_t perSector = Layout.SectorSize / DirEntSize;
  for (int32_t s = 0; s < Layout.GetDirEntries() / perSector; ++s) {
    const TDSKSector* sector = LayoutSector(Disk, Layout, s);
    if (!sector) return false;
    for (int32_t e = 0; e < perSector; ++e)
      if (sector->Data[size_t(e) * DirEntSize] != FreeMark) return false;
  }
  return true;
}

// Whether every track has the sectors, sizes and ID order the built-in format lays down.
bool FormattedAs(const TDSKDisk& Disk, const TDSKFormatSpecification& F) {
  if (Disk.GetSides() != F.GetSidesCount()) return false;
  for (uint8_t s = 0; s < Disk.GetSides(); ++s) {
    const TDSKSide& side = *Disk.Side[s];
    if (side.GetTracks() != F.TracksPerSide) return false;
    for (uint8_t t = 0; t < side.GetTracks(); ++t) {
      const TDSKTrack& track = *side.Track[t];
      uint16_t logical = t;
      if (F.Sides == dsSideDoubleAlternate) logical = static_cast<uint16_t>(t * 2 + s);
      if (F.Sides == dsSideDoubleSuccessive) logical = static_cast<uint16_t>(s * F.TracksPerSide + t);
      if (F.Sides == dsSideDoubleReverse && s == 1) logical = static_cast<uint16_t>(F.TracksPerSide - t);
      if (track.GetSectors() != F.SectorsPerTrack) return false;
      for (uint8_t i = 0; i < track.GetSectors(); ++i)
        if (track.Sector[i]->ID != F.GetSectorID(s, logical, i) || track.Sector[i]->DataSize() != F.SectorSize)
          return false;
    }
  }
  return true;
}

std::string LayoutProblem(const TCpmLayout& L) {
  if (L.SectorsPerTrack == 0 || L.TracksPerSide == 0 || L.SectorSize < 128 || L.BlockSize < 1024 ||
      L.BlockSize < L.SectorSize || L.DirBlocks == 0 || L.DirBlocks > 16)
    return "its values do not make a CP/M layout";
  if (L.GetBlockCount() <= L.DirBlocks) return "it leaves no room for files";
  if (L.GetBlockCount() > 65536) return "it has more blocks than CP/M can number";
  return "";
}

// ---- dates ----------------------------------------------------------------------------

// Days from 1970-01-01 to the civil date, and back (Howard Hinnant's algorithms).
void CivilFromDays(int64_t Days, int& Year, int& Month, int& Day) {
  Days += 719468;
  const int64_t era = (Days >= 0 ? Days : Days - 146096) / 146097;
  const int64_t doe = Days - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  Day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  Month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  Year = static_cast<int>(yoe + era * 400 + (Month <= 2 ? 1 : 0));
}

int Bcd(uint8_t Value) { return (Value >> 4) * 10 + (Value & 0x0F); }

// A CP/M 3 stamp: day number from 1 = 1978-01-01, hour and minute in BCD; 0 days = none.
std::string StampText(const uint8_t* Stamp) {
  const int days = Stamp[0] | (Stamp[1] << 8);
  if (days == 0) return "";
  int y = 0, m = 0, d = 0;
  CivilFromDays(int64_t{days} - 1 + 2922, y, m, d);  // 1978-01-01 is day 2922 after 1970-01-01
  return Format("%04d-%02d-%02d %02d:%02d", y, m, d, Bcd(Stamp[2]), Bcd(Stamp[3]));
}

bool ValidNameChar(uint8_t C) {
  return C > 0x20 && C < 0x7F && InvalidNameChars.find(static_cast<char>(C)) == std::string_view::npos;
}

uint8_t Upper(uint8_t C) { return (C >= 'a' && C <= 'z') ? static_cast<uint8_t>(C - 32) : C; }

// Pattern bytes for one field: '*' fills the rest with '?'.
bool PatternField(std::string_view Text, uint8_t* Out, size_t Width) {
  size_t n = 0;
  for (const char c : Text) {
    if (c == '*') {
      while (n < Width) Out[n++] = '?';
      return true;
    }
    if (n == Width) return false;
    Out[n++] = Upper(static_cast<uint8_t>(c));
  }
  while (n < Width) Out[n++] = ' ';
  return true;
}

}  // namespace

// ---- layout ---------------------------------------------------------------------------

int32_t TCpmLayout::GetBlockCount() const {
  if (BlockSize == 0) return 0;
  const int64_t sides = Sides == dsSideSingle ? 1 : 2;
  const int64_t tracks = int64_t{TracksPerSide} * sides - ReservedTracks;
  if (tracks <= 0) return 0;
  return static_cast<int32_t>(tracks * SectorsPerTrack * SectorSize / BlockSize);
}

int32_t TCpmLayout::GetDirEntries() const { return int32_t{DirBlocks} * BlockSize / DirEntSize; }

bool TCpmLayout::GetWidePointers() const { return GetBlockCount() > 256; }

uint8_t TCpmLayout::GetExtentMask() const {
  const int32_t unit = GetWidePointers() ? 2048 : 1024;
  return BlockSize >= unit ? static_cast<uint8_t>(BlockSize / unit - 1) : 0;
}

TCpmLayoutResult DetectCpmLayout(const TDSKDisk& Disk) {
  TCpmLayoutResult result;
  if (!Disk.HasFirstSector()) {
    result.Message = "The disk has no formatted first track, so it has no CP/M directory.";
    return result;
  }
  const TDSKTrack& first = *Disk.Side[0]->Track[0];
  const uint8_t low = first.GetLowSectorID();
  if (const TSpecificationBlock cpc = DecodeSpecificationBlock(*first.Sector[0]); cpc.FromSectorIDs) {
    result.Layout = FromBlock(cpc, cpc.Format == dsFormatCPC_System ? "CPC system" : "CPC data");
    return result;
  }

  const TDSKSector* specSector = nullptr;
  for (const auto& sector : first.Sector)
    if (sector->ID == 1) specSector = sector.get();
  // A disk with no reserved track has its directory there: a user 0 entry starts with 0
  // too, and reads as a block that cannot be used.
  std::string specProblem;
  const TSpecificationBlock block = specSector ? DecodeSpecificationBlock(*specSector) : TSpecificationBlock{};
  if (specSector && (block.Format == dsFormatPCW_SS || block.Format == dsFormatPCW_DS)) {
    const TCpmLayout l = FromBlock(
        block, block.Format == dsFormatPCW_DS ? "PCW double-sided (specification)" : "PCW/+3 (specification)");
    const uint8_t sides = block.SideCode;
    if (sides > 1) {
      specProblem =
          "The specification block puts the second side after the first; Quilvane reads files only "
          "on single-sided disks and disks whose sides alternate.";
    } else if (const std::string problem = LayoutProblem(l); !problem.empty()) {
      specProblem = "The specification block cannot be used: " + problem + ".";
    } else {
      result.Layout = l;
      return result;
    }
  }

  // No specification block: the built-in formats whose geometry the disk has.
  const uint8_t sides = Disk.GetSides();
  const uint8_t tracks = Disk.Side[0]->GetTracks();
  const uint16_t size = first.Sector[0]->DataSize();
  bool blankFirst = specSector != nullptr;
  for (size_t i = 0; blankFirst && i < 10; ++i) blankFirst = specSector->Data[i] == FreeMark;
  std::vector<TCpmLayout> candidates, blank;
  std::vector<int32_t> rows;
  for (int32_t row = 0; row < BuiltInFormatCount; ++row) {
    const TDSKFormatSpecification f(row);
    if (f.FirstSector != 1 || f.Name.find("Sam") != std::string::npos) continue;
    // The +3/PCW formats carry a specification block unless formatted blank.
    if ((row == 0 || row == 1) && !blankFirst) continue;
    if (f.SectorsPerTrack != first.GetSectors() || f.SectorSize != size || f.GetSidesCount() != sides || low != 1 ||
        tracks < f.TracksPerSide)
      continue;
    // 180K disks without a specification are read with the standard values, as +3DOS does.
    if (!specProblem.empty() && !FormattedAs(Disk, f)) continue;
    TCpmLayout l = FromRow(row, f.Name + (row <= 1 ? " (assumed)" : ""), row <= 1);
    if (row <= 1 || PlausibleDirectory(Disk, l)) {
      candidates.push_back(l);
      rows.push_back(row);
    } else if (FormattedAs(Disk, f) && BlankDirectory(Disk, l)) {
      blank.push_back(l);
    }
  }
  // An empty disk is read in the one format whose sector order it has.
  if (candidates.empty() && blank.size() == 1) candidates = blank;
  // Where several directories make sense, the disk's sector order can still tell.
  if (candidates.size() > 1) {
    std::vector<TCpmLayout> laid;
    for (size_t i = 0; i < candidates.size(); ++i)
      if (FormattedAs(Disk, TDSKFormatSpecification(rows[i]))) laid.push_back(candidates[i]);
    if (laid.size() == 1) candidates = laid;
  }
  if (candidates.size() == 1) {
    result.Layout = candidates.front();
    return result;
  }
  if (!specProblem.empty()) {
    result.Message = specProblem;
    return result;
  }
  if (candidates.size() > 1) {
    std::string names;
    for (const TCpmLayout& l : candidates) names += (names.empty() ? "" : " or ") + l.Name;
    result.Message = "The disk could be " + names + "; Quilvane cannot tell which, so it shows no files.";
    return result;
  }
  result.Message = "Quilvane cannot tell this disk's layout, so it shows no files.";
  return result;
}

// ---- names ----------------------------------------------------------------------------

bool ParseCpmName(const std::string& Text, TCpmName& Name) {
  const size_t dot = Text.find('.');
  const std::string_view name = std::string_view(Text).substr(0, dot);
  const std::string_view type = dot == std::string::npos ? std::string_view() : std::string_view(Text).substr(dot + 1);
  if (name.empty() || name.size() > 8 || type.size() > 3) return false;
  Name.fill(' ');
  for (size_t i = 0; i < name.size(); ++i) {
    if (!ValidNameChar(static_cast<uint8_t>(name[i]))) return false;
    Name[i] = Upper(static_cast<uint8_t>(name[i]));
  }
  for (size_t i = 0; i < type.size(); ++i) {
    if (!ValidNameChar(static_cast<uint8_t>(type[i]))) return false;
    Name[8 + i] = Upper(static_cast<uint8_t>(type[i]));
  }
  return true;
}

TCpmName CpmNameFromHost(const std::string& HostName) {
  std::string base =
      HostName.substr(HostName.find_last_of("/\\") == std::string::npos ? 0 : HostName.find_last_of("/\\") + 1);
  const size_t dot = base.find_last_of('.');
  std::string name = base.substr(0, dot);
  std::string type = dot == std::string::npos ? "" : base.substr(dot + 1);
  TCpmName out;
  out.fill(' ');
  auto fill = [](const std::string& From, uint8_t* To, size_t Width) {
    size_t n = 0;
    for (const char c : From) {
      if (n == Width) break;
      const uint8_t u = Upper(static_cast<uint8_t>(c));
      To[n++] = ValidNameChar(u) ? u : '_';
    }
  };
  fill(name.empty() ? "_" : name, out.data(), 8);
  fill(type, out.data() + 8, 3);
  return out;
}

std::string CpmNameText(const TCpmName& Name) {
  auto field = [&](size_t From, size_t Width) {
    std::string s;
    for (size_t i = From; i < From + Width; ++i) s += static_cast<char>(Name[i] & 0x7F);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  };
  const std::string type = field(8, 3);
  return field(0, 8) + (type.empty() ? "" : "." + type);
}

std::string HostNameFromCpm(const TCpmName& Name) {
  std::string out = CpmNameText(Name);
  for (char& c : out) {
    const auto b = static_cast<uint8_t>(c);
    if (b < 0x20 || b == 0x7F || std::string_view("/\\:<>\"|?*").find(c) != std::string_view::npos) c = '_';
  }
  if (out.empty() || out.find_first_not_of('.') == std::string::npos) out = "_";
  return out;
}

TCpmName UniqueCpmName(const TCpmFileSystem& FileSystem, uint8_t User, const TCpmName& Name) {
  if (!FileSystem.Find(User, Name)) return Name;
  size_t length = 8;
  while (length > 1 && Name[length - 1] == ' ') --length;
  for (int n = 1; n < 10000000; ++n) {
    const std::string digits = std::to_string(n);
    TCpmName candidate = Name;
    const size_t keep = std::min(length, 8 - digits.size());
    std::fill(candidate.begin() + static_cast<long>(keep), candidate.begin() + 8, ' ');
    std::copy(digits.begin(), digits.end(), candidate.begin() + static_cast<long>(keep));
    if (!FileSystem.Find(User, candidate)) return candidate;
  }
  return Name;
}

// ---- files ----------------------------------------------------------------------------

uint32_t TCpmFile::GetDataSize() const {
  if (Header.Kind == fhNone) return CpmSize;
  const uint32_t held = Records * RecordSize;
  return std::min<uint32_t>(Header.Length, held > FileHeaderSize ? held - FileHeaderSize : 0);
}

std::string TCpmFile::GetQualifiedName() const { return (Deleted ? "" : StrInt(User) + ":") + Name; }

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

TDSKSector* TCpmFileSystem::LogicalSector(int64_t Index) const { return LayoutSector(FImage.Disk(), FLayout, Index); }

bool TCpmFileSystem::BlockPresent(int32_t Block) const {
  return Block >= 0 && static_cast<size_t>(Block) < FPresent.size() && FPresent[static_cast<size_t>(Block)];
}

bool TCpmFileSystem::ReadBlock(int32_t Block, uint8_t* Out) const {
  const int32_t per = FLayout.BlockSize / FLayout.SectorSize;
  for (int32_t k = 0; k < per; ++k) {
    const TDSKSector* sector = LogicalSector(int64_t{Block} * per + k);
    if (!sector) return false;
    sector->Data.CopyTo(0, Out + size_t(k) * FLayout.SectorSize, FLayout.SectorSize);
  }
  return true;
}

void TCpmFileSystem::WriteBlock(int32_t Block, const uint8_t* Bytes, size_t Count) {
  const int32_t per = FLayout.BlockSize / FLayout.SectorSize;
  for (int32_t k = 0; k < per; ++k) {
    TDSKSector* sector = LogicalSector(int64_t{Block} * per + k);
    const size_t from = size_t(k) * FLayout.SectorSize;
    std::vector<uint8_t> bytes(FLayout.SectorSize, 0);
    if (from < Count) std::copy(Bytes + from, Bytes + std::min(Count, from + FLayout.SectorSize), bytes.begin());
    sector->Data.Assign(0, bytes.data(), bytes.size());
  }
}

void TCpmFileSystem::WriteDirectory() {
  const int32_t sectors = FLayout.DirBlocks * (FLayout.BlockSize / FLayout.SectorSize);
  for (int32_t s = 0; s < sectors; ++s) {
    TDSKSector* sector = LogicalSector(s);
    const uint8_t* bytes = FDirectory.data() + size_t(s) * FLayout.SectorSize;
    bool same = true;
    for (size_t i = 0; same && i < FLayout.SectorSize; ++i) same = sector->Data[i] == bytes[i];
    if (!same) sector->Data.Assign(0, bytes, FLayout.SectorSize);
  }
  FImage.SetIsChanged(true);
}

uint16_t TCpmFileSystem::Pointer(int32_t EntryIndex, int32_t Slot) const {
  const uint8_t* e = Entry(EntryIndex) + DeBlocks;
  return FLayout.GetWidePointers() ? static_cast<uint16_t>(e[Slot * 2] | (e[Slot * 2 + 1] << 8)) : e[Slot];
}

void TCpmFileSystem::SetPointer(int32_t EntryIndex, int32_t Slot, uint16_t Block) {
  uint8_t* e = Entry(EntryIndex) + DeBlocks;
  if (FLayout.GetWidePointers()) {
    e[Slot * 2] = static_cast<uint8_t>(Block);
    e[Slot * 2 + 1] = static_cast<uint8_t>(Block >> 8);
  } else {
    e[Slot] = static_cast<uint8_t>(Block);
  }
}

bool TCpmFileSystem::EntryUsable(int32_t Index) const {
  return Entry(Index)[DeUser] == FreeMark && !(FStamped && Index % 4 == 3);
}

void TCpmFileSystem::Reread() {
  FFiles.clear();
  FDeleted.clear();
  FKeptBlocks.clear();
  FChecks.clear();
  FLabel.clear();
  FStamped = false;
  const int32_t entries = FLayout.GetDirEntries();
  const int32_t blocks = FLayout.GetBlockCount();
  FDirectory.assign(size_t(entries) * DirEntSize, FreeMark);
  FDirectoryReadable = true;
  for (int32_t b = 0; b < FLayout.DirBlocks; ++b)
    if (!ReadBlock(b, FDirectory.data() + size_t(b) * FLayout.BlockSize)) FDirectoryReadable = false;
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
    for (size_t k = 0; k < name.size(); ++k) name[k] = e[DeName + k] & 0x7F;
    const uint8_t user = e[DeUser];
    if (user <= 15) {
      live[{user, name}].push_back(i);
    } else if (user == LabelMark) {
      FLabel.assign(name.begin(), name.end());
      while (!FLabel.empty() && FLabel.back() == ' ') FLabel.pop_back();
      createStamps = (e[DeExtent] & 0x10) != 0;
    } else if (user == FreeMark) {
      // A formatter leaves every byte E5; a deletion leaves the name and blocks.
      if (std::all_of(e + 1, e + DirEntSize, [](uint8_t b) { return b == FreeMark; })) continue;
      if (std::all_of(name.begin(), name.end(), [](uint8_t c) { return c >= 0x20 && c < 0x7F; }))
        deleted[{0, name}].push_back(i);
    } else if (user != StampMark) {
      // Users 16-31 (cpmtools lists them as files) and bytes no CP/M writes: not listed,
      // but whatever their blocks hold is not overwritten.
      bool holds = false;
      for (int32_t s = 0; s < pointers; ++s)
        if (const uint16_t b = Pointer(i, s); b >= FLayout.DirBlocks && b < blocks) {
          FKeptBlocks.push_back(b);
          holds = true;
        }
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
    auto extentOf = [&](int32_t i) { return (Entry(i)[DeExtentHigh] & 0x3F) * 32 + (Entry(i)[DeExtent] & 0x1F); };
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
      int32_t to = n;
      while (to + 1 < lastNumber && !numbers.count(to + 1)) ++to;
      const std::string which = to == n ? Format("extent %d", n) : Format("extents %d to %d", n, to);
      const std::string effect =
          n == 0 ? Format("; it is read from extent %d", firstNumber) : std::string(", which read as zeros");
      report(Format("%s lacks %s%s.", who.c_str(), which.c_str(), effect.c_str()));
      whole = false;
      n = to + 1;
    }
    int32_t rc = Entry(last)[DeRecords];
    if (rc > RecordsPerExtent) {
      report(Format("%s: an entry counts %d records, more than an extent holds.", who.c_str(), rc));
      rc = RecordsPerExtent;
    }
    // The directory's count, from the first extent present, holds only as far as blocks back it.
    const int64_t claimed = int64_t{extentOf(last)} * RecordsPerExtent + rc;
    const int64_t fromFirst = claimed - int64_t{firstNumber} * perEntry * RecordsPerExtent;
    int64_t backed = 0;
    for (const int32_t i : Indices)
      for (int32_t s = 0; s < pointers; ++s)
        if (Pointer(i, s) != 0)
          backed =
              std::max(backed, (int64_t{extentOf(i) / perEntry - firstNumber} * pointers + s + 1) * recordsPerBlock);
    const int64_t held = std::min(fromFirst, backed);
    const uint8_t s1 = Entry(last)[DeLastBytes];
    auto exact = [&](int64_t Records) {
      return s1 > 0 && s1 < RecordSize && Records > 0 ? (Records - 1) * RecordSize + s1 : Records * RecordSize;
    };
    file.FirstExtent = firstNumber;
    file.Records = static_cast<uint32_t>(held);
    file.ClaimedSize = static_cast<uint32_t>(exact(claimed));
    file.CpmSize = static_cast<uint32_t>(held == fromFirst ? exact(held) : held * RecordSize);
    if (held < fromFirst) {
      const auto given = static_cast<long long>(file.ClaimedSize);
      report(held == 0 ? Format("%s: the directory gives %lld bytes but names no blocks; it is read as 0 bytes.",
                                who.c_str(), given)
                       : Format("%s: the directory gives %lld bytes, but its blocks hold only %lld.", who.c_str(),
                                given, static_cast<long long>(file.CpmSize)));
      whole = false;
    }
    const uint8_t* firstEntry = Entry(Indices.front());
    file.Attributes = static_cast<uint8_t>(((firstEntry[DeType] & 0x80) ? caReadOnly : 0) |
                                           ((firstEntry[DeType + 1] & 0x80) ? caSystem : 0) |
                                           ((firstEntry[DeType + 2] & 0x80) ? caArchive : 0));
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
      const int32_t e0 = Indices.front();
      const uint8_t* stamps = Entry(e0 / 4 * 4 + 3);
      if (stamps[DeUser] == StampMark && e0 % 4 != 3) {
        const uint8_t* slot = stamps + 1 + (e0 % 4) * 10;
        file.Created = StampText(slot);
        file.Updated = StampText(slot + 4);
        file.CreatedIsAccess = !createStamps;
      }
    }
    file.Recoverable = Deleted && whole;
    return file;
  };

  for (auto& [key, indices] : live) FFiles.push_back(build(key.first, key.second, indices, false));
  for (auto& [key, indices] : deleted)
    for (std::vector<int32_t>& chain : SplitDeleted(indices))
      FDeleted.push_back(build(FreeMark, key.second, std::move(chain), true));

  // Blocks used twice, and what deleted files could still get back.
  std::vector<const TCpmFile*> owner(static_cast<size_t>(blocks), nullptr);
  std::vector<bool> kept(static_cast<size_t>(blocks), false);
  for (const uint16_t b : FKeptBlocks) kept[b] = true;
  for (const TCpmFile& file : FFiles)
    for (const uint16_t b : file.Blocks) {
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

void TCpmFileSystem::ReadHeader(TCpmFile& File) const {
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
      const_cast<TCpmFileSystem*>(this)->FChecks.push_back(Text);
      File.Notes.push_back(std::move(Text));
    };
    if (const TFileHeaderKind bad = BadHeaderChecksum(record); bad != fhNone)
      report(Format("%s: its %s header fails its checksum; it is read as data.", who.c_str(),
                    bad == fhAmsdos ? "AMSDOS" : "+3DOS"));
    if (File.Header.Kind != fhNone && File.Header.Length + FileHeaderSize > File.Records * RecordSize)
      report(Format("%s: its header gives %u bytes, more than the file holds.", who.c_str(), File.Header.Length));
  }
}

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

// Deleted entries of one name as the files they were. Files of one name in several users
// leave entries for the same extents; each such file is a chain from its first extent
// through full entries, continued by the entry whose blocks follow on most closely.
std::vector<std::vector<int32_t>> TCpmFileSystem::SplitDeleted(std::vector<int32_t> Indices) const {
  const int32_t mask = FLayout.GetExtentMask();
  const int32_t pointers = FLayout.GetPointersPerEntry();
  auto extentOf = [&](int32_t i) { return (Entry(i)[DeExtentHigh] & 0x3F) * 32 + (Entry(i)[DeExtent] & 0x1F); };
  auto numberOf = [&](int32_t i) { return extentOf(i) / (mask + 1); };
  std::stable_sort(Indices.begin(), Indices.end(), [&](int32_t a, int32_t b) { return numberOf(a) < numberOf(b); });
  bool repeated = false;
  for (size_t k = 1; k < Indices.size(); ++k) repeated = repeated || numberOf(Indices[k]) == numberOf(Indices[k - 1]);
  // One file's entries, however damaged, stay one file.
  if (!repeated) return {Indices};
  auto firstBlock = [&](int32_t i) {
    for (int32_t s = 0; s < pointers; ++s)
      if (const uint16_t b = Pointer(i, s)) return int64_t{b};
    return int64_t{-1};
  };
  auto lastBlock = [&](int32_t i) {
    for (int32_t s = pointers; s-- > 0;)
      if (const uint16_t b = Pointer(i, s)) return int64_t{b};
    return int64_t{-1};
  };
  std::vector<std::vector<int32_t>> chains;
  for (const int32_t i : Indices) {
    std::vector<int32_t>* best = nullptr;
    int64_t bestKey = 0;
    for (std::vector<int32_t>& chain : chains) {
      const int32_t tail = chain.back();
      const bool full = Entry(tail)[DeRecords] == RecordsPerExtent && (extentOf(tail) & mask) == mask;
      if (numberOf(tail) + 1 != numberOf(i) || !full) continue;
      // Blocks are handed out upwards, so the nearest tail below this entry's first block wins.
      const int64_t gap = firstBlock(i) - lastBlock(tail);
      const int64_t key = gap > 0 ? gap : 0x20000 - gap;
      if (!best || key < bestKey) {
        best = &chain;
        bestKey = key;
      }
    }
    if (best)
      best->push_back(i);
    else
      chains.push_back({i});
  }
  return chains;
}

std::vector<TDSKSector*> TCpmFileSystem::GetFileSectors(const TCpmFile& File) const {
  std::vector<TDSKSector*> sectors;
  const int32_t per = FLayout.BlockSize / FLayout.SectorSize;
  for (const uint16_t b : File.Blocks)
    for (int32_t k = 0; k < per; ++k)
      if (TDSKSector* s = LogicalSector(int64_t{b} * per + k)) sectors.push_back(s);
  return sectors;
}

const TCpmFile* TCpmFileSystem::Find(uint8_t User, const TCpmName& Name) const {
  for (const TCpmFile& file : FFiles)
    if (file.User == User && file.RawName == Name) return &file;
  return nullptr;
}

std::vector<const TCpmFile*> TCpmFileSystem::Match(const std::string& Pattern) const {
  return MatchIn(FFiles, Pattern, true);
}

std::vector<const TCpmFile*> TCpmFileSystem::MatchDeleted(const std::string& Pattern) const {
  return MatchIn(FDeleted, Pattern, false);
}

std::vector<const TCpmFile*> TCpmFileSystem::MatchIn(const std::vector<TCpmFile>& List, const std::string& Pattern,
                                                     bool UseUser) const {
  std::vector<const TCpmFile*> found;
  std::string_view text = Pattern;
  int user = -1;
  if (const size_t colon = text.find(':'); colon != std::string_view::npos && colon > 0 && colon <= 2) {
    const std::string digits(text.substr(0, colon));
    if (digits.find_first_not_of("0123456789") != std::string::npos) return found;
    user = std::stoi(digits);
    if (user > 15) return found;
    text.remove_prefix(colon + 1);
  }
  const size_t dot = text.find('.');
  TCpmName pattern;
  const std::string_view name = text.substr(0, dot);
  if (!PatternField(name, pattern.data(), 8)) return found;
  // "NAME" alone means no type, but "*" alone means every file.
  const std::string_view type = dot != std::string_view::npos ? text.substr(dot + 1) : (name.ends_with('*') ? "*" : "");
  if (!PatternField(type, pattern.data() + 8, 3)) return found;
  for (const TCpmFile& file : List) {
    if (UseUser && user >= 0 && file.User != user) continue;
    bool match = true;
    for (size_t i = 0; match && i < pattern.size(); ++i)
      match = pattern[i] == '?' || Upper(pattern[i]) == Upper(file.RawName[i]);
    if (match) found.push_back(&file);
  }
  return found;
}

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
      const size_t at = (size_t(number) * pointers + size_t(s)) * FLayout.BlockSize;
      if (at >= bytes.size()) continue;
      if (!BlockPresent(b) || b < FLayout.DirBlocks || !ReadBlock(b, block.data())) {
        Error = Format("%s: block %d cannot be read.", File.Name.c_str(), b);
        return false;
      }
      std::copy_n(block.begin(), std::min(block.size(), bytes.size() - at), bytes.begin() + static_cast<long>(at));
    }
  }
  size_t from = 0, length = File.CpmSize;
  if (File.Header.Kind != fhNone && Mode != ceRaw) {
    const size_t held = bytes.size() - std::min(bytes.size(), FileHeaderSize);
    const size_t exact = std::min<size_t>(File.Header.Length, held);
    from = Mode == ceData ? FileHeaderSize : 0;
    length = Mode == ceData ? exact : exact + FileHeaderSize;
  }
  length = std::min(length, bytes.size() - std::min(bytes.size(), from));
  Out.assign(bytes.begin() + static_cast<long>(from), bytes.begin() + static_cast<long>(from + length));
  return true;
}

std::string TCpmFileSystem::AddFile(const TCpmAddRequest& Request) {
  if (Request.User > 15) return "The user number must be 0 to 15.";
  if (Find(Request.User, Request.Name))
    return Format("A file %s already exists in user %d.", CpmNameText(Request.Name).c_str(), Request.User);
  std::vector<uint8_t> bytes;
  if (Request.Header == fhAmsdos) {
    const auto h = BuildAmsdosHeader(Request.User, Request.Name, Request.HeaderType, Request.Load, Request.Exec,
                                     static_cast<uint32_t>(Request.Data.size()));
    bytes.assign(h.begin(), h.end());
  } else if (Request.Header == fhPlus3dos) {
    if (Request.Data.size() > 0xFFFF) return "A +3DOS header holds at most 65535 bytes of data.";
    const uint16_t length = static_cast<uint16_t>(Request.Data.size());
    const auto h = BuildPlus3Header(Request.HeaderType, Request.Load,
                                    Request.HeaderType == Plus3Program ? length : uint16_t{0x8000}, length);
    bytes.assign(h.begin(), h.end());
  }
  bytes.insert(bytes.end(), Request.Data.begin(), Request.Data.end());
  if (Request.PadWithEof) bytes.resize((bytes.size() + RecordSize - 1) / RecordSize * RecordSize, 0x1A);

  const int32_t pointers = FLayout.GetPointersPerEntry();
  const size_t entrySpan = size_t(pointers) * FLayout.BlockSize;
  const size_t blocksNeeded = (bytes.size() + FLayout.BlockSize - 1) / FLayout.BlockSize;
  const size_t entriesNeeded = std::max<size_t>(1, (bytes.size() + entrySpan - 1) / entrySpan);
  const size_t records = (bytes.size() + RecordSize - 1) / RecordSize;
  if (records > size_t(2048) * RecordsPerExtent) return "The file is larger than a CP/M directory can describe.";

  // Entries never used go before those of deleted files, which recovery needs.
  std::vector<int32_t> freeEntries;
  for (const bool deletedEntry : {false, true})
    for (int32_t i = 0; i < FLayout.GetDirEntries(); ++i) {
      const uint8_t* e = Entry(i);
      if (EntryUsable(i) && std::any_of(e + 1, e + DirEntSize, [](uint8_t b) { return b != FreeMark; }) == deletedEntry)
        freeEntries.push_back(i);
    }
  if (freeEntries.size() < entriesNeeded)
    return Format("The directory is full: the file needs %zu entries and %zu are free.", entriesNeeded,
                  freeEntries.size());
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
    std::fill(e, e + DirEntSize, 0);
    e[DeUser] = Request.User;
    std::copy(Request.Name.begin(), Request.Name.end(), e + DeName);
    const bool last = n + 1 == entriesNeeded;
    // The logical extent of the entry's last 16K, and the records in it.
    const size_t extent =
        last ? (records == 0 ? n * perEntry : (records - 1) / RecordsPerExtent) : n * perEntry + perEntry - 1;
    e[DeExtent] = static_cast<uint8_t>(extent & 0x1F);
    e[DeExtentHigh] = static_cast<uint8_t>(extent >> 5);
    e[DeRecords] = static_cast<uint8_t>(last ? records - extent * RecordsPerExtent : RecordsPerExtent);
    e[DeLastBytes] = last ? static_cast<uint8_t>(bytes.size() % RecordSize) : 0;
    for (int32_t s = 0; s < pointers; ++s) {
      const size_t k = n * pointers + size_t(s);
      if (k < blocksNeeded) SetPointer(index, s, freeBlocks[k]);
    }
    if (FStamped) std::fill_n(Entry(index / 4 * 4 + 3) + 1 + (index % 4) * 10, 10, 0);
  }
  WriteDirectory();
  Reread();
  return "";
}

// The live or deleted file that File stands for, after checking its entries still do.
const TCpmFile* TCpmFileSystem::Owner(const TCpmFile& File) const {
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
  if (const TCpmFile* other = Find(NewUser, NewName); other && other != file)
    return Format("A file %s already exists in user %d.", CpmNameText(NewName).c_str(), NewUser);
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

std::string TCpmFileSystem::SetAttributes(const TCpmFile& File, uint8_t Attributes) {
  const TCpmFile* file = Owner(File);
  if (!file || file->Deleted) return "The file is no longer in the directory.";
  for (const int32_t i : file->Entries) {
    uint8_t* e = Entry(i);
    const uint8_t bits[3] = {caReadOnly, caSystem, caArchive};
    for (size_t k = 0; k < 3; ++k)
      e[DeType + k] = static_cast<uint8_t>((e[DeType + k] & 0x7F) | ((Attributes & bits[k]) ? 0x80 : 0));
  }
  WriteDirectory();
  Reread();
  return "";
}

std::string TCpmFileSystem::RecoverFile(const TCpmFile& File, uint8_t User) {
  const TCpmFile* file = Owner(File);
  if (!file || !file->Deleted) return "The file is no longer among the deleted files.";
  if (User > 15) return "The user number must be 0 to 15.";
  if (!file->Recoverable)
    return file->Name + " cannot be recovered: its entries are incomplete or its blocks are in use.";
  if (Find(User, file->RawName)) return Format("A file %s already exists in user %d.", file->Name.c_str(), User);
  for (const int32_t i : file->Entries) Entry(i)[DeUser] = User;
  WriteDirectory();
  Reread();
  return "";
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
  if (!FileSystem.Files().empty() && FileSystem.Files().front().CreatedIsAccess) table.Columns[8].Caption = "Accessed";
  for (const TCpmFile& f : FileSystem.Files()) {
    std::string attributes;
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
