// Raw and SAD files: geometry, the bytes of a track, and the losses they share.

#include "SectorGrid.h"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

#include "Utils.h"

namespace quilvane::formats {

// Fits a disk to one uniform grid of sides, tracks, sectors and size, writes tracks into that grid
// and reports what it cannot hold. GeometryOf takes the grid from the disk, and RawGeometryOf then
// matches it to a known raw format. PutTrack and SectorFileLosses work from the same TGeometry, so
// a change in how sectors are picked, cut or padded has to be made in both. HasFormattedTrack
// should be asked first, since GeometryOf throws on a disk without such a track.
bool HasFormattedTrack(const TDSKImage& Image) {
  for (const auto& side : Image.Disk().Side)
    for (const auto& track : side->Track)
      if (track->GetIsFormatted()) return true;
  return false;
}

// The track count is that of the longest side. Sector count, first ID and size come from the first
// formatted track, searching side by side, and stand for the whole disk; tracks that differ are
// left for SectorFileLosses to report.
TGeometry GeometryOf(const TDSKImage& Image) {
  TGeometry g;
  const TDSKDisk& disk = Image.Disk();
  g.Sides = disk.GetSides();
  for (const auto& side : disk.Side) g.Tracks = std::max(g.Tracks, side->GetTracks());
  // Kept apart because RawGeometryOf may replace Tracks with the raw format's count.
  g.DiskTracks = g.Tracks;
  for (const auto& side : disk.Side)
    for (const auto& track : side->Track)
      if (track->GetIsFormatted()) {
        g.Sectors = track->GetSectors();
        g.FirstID = track->GetLowSectorID();
        for (const auto& sector : track->Sector)
          if (sector->ID == g.FirstID) g.N = sector->FDCSize;
        // The size follows the size code of the sector with the lowest ID, not the length of its
        // stored data.
        g.Size = NativeSize(g.N);
        return g;
      }
  throw std::runtime_error(NoFormattedTrack);
}

namespace {

// The raw geometry that reads back this disk's sides, sectors and size: the nearest track
// count, then the same first ID, then IDs from 1 (what other tools assume). Side-major
// order is left to the MGT variant it exists for.
const TRawFormat* ChooseRawFormat(const TGeometry& G) {
  const TRawFormat* best = nullptr;
  // Lower is better. The factor 4 lets one track of distance outweigh both ID penalties, which add
  // up to 3 at most. For one side of 41 tracks, 9 sectors of 512 bytes and first ID 0xC1, cpcdata
  // scores 4 + 0 + 1 = 5 and beats pcw180 with 4 + 2 + 0 = 6.
  auto rank = [&](const TRawFormat& F) {
    const int distance = std::abs(int{F.Tracks} - int{G.Tracks});
    return distance * 4 + (F.FirstID == G.FirstID ? 0 : 2) + (F.FirstID == 1 ? 0 : 1);
  };
  for (const TRawFormat& f : RawFormats())
    if (f.Order == roAlternate && f.Sides == G.Sides && f.Sectors == G.Sectors && f.SectorSize == G.Size &&
        (!best || rank(f) < rank(*best)))
      best = &f;
  return best;
}

std::string IdRange(uint8_t First, size_t Count) { return Format("%d-%d", First, static_cast<int>(First + Count - 1)); }

}  // namespace

// Raw stays null when no format has the disk's sides, sectors and size, so callers must test it.
// Otherwise Tracks becomes the format's count, and a disk may be padded or lose its last tracks.
TGeometry RawGeometryOf(const TDSKImage& Image) {
  TGeometry g = GeometryOf(Image);
  g.Raw = ChooseRawFormat(g);
  if (g.Raw) g.Tracks = g.Raw->Tracks;
  return g;
}

void SectorFileLosses(const TDSKImage& Image, TContainerTarget Target, TLosses& Losses) {
  if (!HasFormattedTrack(Image)) return;  // the writer refuses it with its reason
  const TGeometry g = Target == ctRaw ? RawGeometryOf(Image) : GeometryOf(Image);
  if (Target == ctRaw && !g.Raw) return;  // refused likewise
  const TDSKDisk& disk = Image.Disk();
  // Runs to the larger count to see both cases: with a 40-track format, a 42-track disk reports
  // formatted tracks 40 and 41 as dropped, and a 38-track disk reports 38 and 39 as unformatted.
  for (size_t s = 0; s < disk.Side.size(); ++s)
    for (size_t t = 0; t < std::max(g.Tracks, g.DiskTracks); ++t) {
      const TDSKTrack* track = t < disk.Side[s]->Track.size() ? disk.Side[s]->Track[t].get() : nullptr;
      const size_t count = track ? track->GetSectors() : 0;
      if (t >= g.Tracks) {
        if (count) Losses.Add(lkDropped, Where(s, t));
        continue;
      }
      if (count != g.Sectors)
        Losses.Add(lkCount, Where(s, t) + (count == 1 ? std::string(" (1 sector)")
                                           : count    ? Format(" (%d sectors)", static_cast<int>(count))
                                                      : std::string(" (unformatted)")));
      if (!track || !count) continue;
      if (track->DataRate > 1 || track->RecordingMode == 1) Losses.Add(lkRate, Where(s, t));
      GapLosses(*track, s, t, Losses);
      std::vector<bool> seen(g.Sectors, false);
      uint8_t previous = 0;
      bool ordered = true;
      for (const auto& sector : track->Sector) {
        const TDSKSector& x = *sector;
        // Bit 0x40 of ST2 is masked out here and counted as a deleted data mark below. ST2 of 0x60
        // therefore counts under both kinds, 0x40 under lkDeleted alone.
        if (x.FDCStatus[1] || (x.FDCStatus[2] & ~0x40)) Losses.Add(lkFDC, Where(s, t, x) + Status(x));
        if (x.FDCStatus[2] & 0x40) Losses.Add(lkDeleted, Where(s, t, x));
        // A sector with another size code is reported for that alone; its stored length is
        // compared only when the code matches.
        if (x.FDCSize != g.N)
          Losses.Add(lkSize, Where(s, t, x) + Format(" (%d bytes)", static_cast<int>(NativeSize(x.FDCSize))));
        else if (x.StoredSize() != g.Size)
          Losses.Add(lkLength,
                     Where(s, t, x) + Format(" (stored %u, size %d)", x.StoredSize(), static_cast<int>(g.Size)));
        // The place PutTrack would give this ID. It is signed so that an ID below FirstID turns
        // negative, and the range tests must stand before seen[slot]. With IDs from 1 and 9
        // sectors, ID 10 gives slot 9 and is reported; so is a repeated ID, as FindID returns the
        // first match.
        const int slot = x.ID - g.FirstID;
        if (slot < 0 || slot >= g.Sectors || seen[slot])
          Losses.Add(lkIDs, Where(s, t, x));
        else
          seen[slot] = true;
        if (x.Track != t || x.Side != s) Losses.Add(lkCH, Where(s, t, x) + Format(" (C %d, H %d)", x.Track, x.Side));
        // The address test skips the first sector, which has no predecessor. Equal neighbouring
        // IDs do not count as out of order.
        if (&sector != &track->Sector.front() && x.ID < previous) ordered = false;
        previous = x.ID;
      }
      if (!ordered) Losses.Add(lkOrder, Where(s, t));
    }
  if (Target == ctRaw) {
    // The file records no IDs: other tools number sectors from 1, this program from the
    // raw geometry its size and contents suggest.
    if (g.FirstID != 1) {
      std::string line =
          "the disk's are " + IdRange(g.FirstID, g.Sectors) + ", but other tools read them as " + IdRange(1, g.Sectors);
      // Raw is not null here, because a raw target without a format returned early.
      line += g.Raw->FirstID == g.FirstID ? std::string(" unless told the format ") + g.Raw->Name
                                          : std::string(", as this program does (") + g.Raw->Name + ")";
      Losses.Add(lkRawIDs, line);
    }
  } else if (g.FirstID != 1) {
    // Slots follow the disk's own numbering, so every sector's data keeps its place.
    Losses.Add(lkNumbering, "the disk's IDs are " + IdRange(g.FirstID, g.Sectors) +
                                "; SAD numbers sectors from 1, so they read back as " + IdRange(1, g.Sectors));
  }
  // Read into a block of its own: the image is only looked at.
  TDSKSpecification spec(nullptr);
  // Without a first sector the format counts as invalid, which skips the comparison below.
  const TDSKSector* first = Image.Disk().FirstSector();
  const TDSKSpecFormat format = first ? spec.Read(*first) : dsFormatInvalid;
  // Only a block that could describe a real disk says anything.
  if (format != dsFormatInvalid && format != dsFormatAssumedPCW_SS && spec.SectorSize() >= 128 &&
      spec.SectorSize() <= 8192 && spec.TracksPerSide() >= 35 && spec.SectorsPerTrack() >= 1) {
    const uint8_t sides = spec.Side() == dsSideSingle ? 1 : 2;
    if (sides != g.Sides || spec.TracksPerSide() != g.Tracks || spec.SectorsPerTrack() != g.Sectors ||
        spec.SectorSize() != g.Size)
      Losses.Add(lkSpecification,
                 Format("it describes %s of %d tracks of %d sectors of %d bytes, but the file is read by its own "
                        "geometry",
                        Counted(sides, "side", "sides").c_str(), spec.TracksPerSide(), spec.SectorsPerTrack(),
                        spec.SectorSize()));
  }
  TextLosses(Image, Losses);
}

// Null stands for a track the disk does not have, and PutTrack fills its place.
const TDSKTrack* TrackAt(const TDSKDisk& Disk, size_t Side, size_t Track) {
  if (Side >= Disk.Side.size() || Track >= Disk.Side[Side]->Track.size()) return nullptr;
  return Disk.Side[Side]->Track[Track].get();
}

// Appends exactly Size bytes, which keeps later sectors at their offsets. A missing sector becomes
// filler, longer data is cut, and shorter data ends in zeros: 256 bytes in a 512-byte slot leave
// 256 zeros.
void PutSector(std::vector<uint8_t>& Out, const TDSKSector* Sector, size_t Size, uint8_t Filler) {
  const size_t start = Out.size();
  Out.resize(start + Size, Sector ? 0 : Filler);
  if (Sector) Sector->Data.CopyTo(0, Out.data() + start, std::min<size_t>(Size, Sector->DataSize()));
}

namespace {

const TDSKSector* FindID(const TDSKTrack* Track, uint8_t ID) {
  if (!Track) return nullptr;
  for (const auto& sector : Track->Sector)
    if (sector->ID == ID) return sector.get();
  return nullptr;
}

}  // namespace

// Writes sectors by rising ID, whatever their order on the track. IDs from 0xC1 with 9 sectors
// give 0xC1 to 0xC9; an ID not found, or a null track, still takes up its full space as E5.
void PutTrack(std::vector<uint8_t>& Out, const TDSKTrack* Track, const TGeometry& G) {
  for (size_t k = 0; k < G.Sectors; ++k)
    PutSector(Out, FindID(Track, static_cast<uint8_t>(G.FirstID + k)), G.Size, 0xE5);
}

}  // namespace quilvane::formats
