// CP/M layouts: the figures of a layout, and telling a disk's layout from its
// specification block, its geometry and what its directory holds.

#include <string>
#include <vector>

#include "CpmEntry.h"
#include "CpmFileSystem.h"
#include "DskFormatSpecification.h"

namespace quilvane {

namespace {

using namespace cpm_entry;

// The track that logical track Logical of the layout is, or null when the disk lacks it;
// as const as the disk.
template <typename TDisk>
TAsConstAs<TDisk, TDSKTrack>* LayoutTrack(TDisk& Disk, const TCpmLayout& Layout, int64_t Logical) {
  int64_t side = 0, cylinder = Logical;
  if (Layout.Sides == dsSideDoubleAlternate) {
    side = Logical % 2;
    cylinder = Logical / 2;
  }
  if (side >= Disk.GetSides()) return nullptr;
  auto& s = *Disk.Side[static_cast<size_t>(side)];
  return cylinder < s.GetTracks() ? s.Track[static_cast<size_t>(cylinder)].get() : nullptr;
}

template <typename TDisk>
TAsConstAs<TDisk, TDSKSector>* LayoutSectorOf(TDisk& Disk, const TCpmLayout& Layout, int64_t Index) {
  auto* track = LayoutTrack(Disk, Layout, Layout.ReservedTracks + Index / Layout.SectorsPerTrack);
  if (!track) return nullptr;
  const auto id = static_cast<uint8_t>(Layout.FirstSectorID + Index % Layout.SectorsPerTrack);
  for (auto& sector : track->Sector)
    if (sector->ID == id) return sector->DataSize() >= Layout.SectorSize ? sector.get() : nullptr;
  return nullptr;
}

}  // namespace

namespace cpm_entry {

const TDSKSector* LayoutSector(const TDSKDisk& Disk, const TCpmLayout& Layout, int64_t Index) {
  return LayoutSectorOf(Disk, Layout, Index);
}
TDSKSector* LayoutSector(TDSKDisk& Disk, const TCpmLayout& Layout, int64_t Index) {
  return LayoutSectorOf(Disk, Layout, Index);
}

}  // namespace cpm_entry

namespace {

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

}  // namespace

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

}  // namespace quilvane
