// Writing raw, SAD and IMD files, and the list of what each cannot hold.

#include <algorithm>
#include <ctime>
#include <stdexcept>

#include "AtomicFile.h"
#include "ContainerInternal.h"
#include "Containers.h"
#include "DSKFormat.h"
#include "Utils.h"

namespace quilvane {

using namespace containers;

namespace {

// The cast to unsigned char matters: a plain char above 7F can be negative, and std::tolower is
// undefined for such values.
std::string Lower(std::string Text) {
  for (char& c : Text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return Text;
}

// The geometry a raw or SAD file takes: from the first formatted track.
struct TGeometry {
  // N is the FDC size code of the sector with the lowest ID, and Size its length in bytes. FirstID
  // is the lowest ID on the track, which need not be the first in physical order.
  uint8_t Sides = 0, Tracks = 0, Sectors = 0, N = 0, FirstID = 0;
  size_t Size = 0;
};

// Lets the loss report stop early on an image for which GeometryOf would throw.
bool HasFormattedTrack(const TDSKImage& Image) {
  for (const auto& side : Image.Disk().Side)
    for (const auto& track : side->Track)
      if (track->GetIsFormatted()) return true;
  return false;
}

// Tracks is the longest side's count, so a shorter side gets filler at its end. The sector values
// come from one track alone, searched side by side from side 0; tracks that differ are cut, padded
// or filled to match. Throws if no track is formatted.
TGeometry GeometryOf(const TDSKImage& Image) {
  TGeometry g;
  const TDSKDisk& disk = Image.Disk();
  g.Sides = disk.GetSides();
  for (const auto& side : disk.Side) g.Tracks = std::max(g.Tracks, side->GetTracks());
  for (const auto& side : disk.Side)
    for (const auto& track : side->Track)
      if (track->GetIsFormatted()) {
        g.Sectors = track->GetSectors();
        g.FirstID = track->GetLowSectorID();
        for (const auto& sector : track->Sector)
          if (sector->ID == g.FirstID) g.N = sector->FDCSize;
        g.Size = NativeSize(g.N);
        return g;
      }
  throw std::runtime_error("The image has no formatted track to take the geometry from.");
}

// Counts each kind of loss and keeps where it first happens.
class TLosses {
 public:
  // The tables grow on demand: a first call with kind 4 makes five entries, and the four zero
  // counts are skipped by Lines. Later calls of the same kind only raise the count.
  void Add(size_t Kind, const std::string& Where) {
    if (Kind >= FCount.size()) {
      FCount.resize(Kind + 1, 0);
      FFirst.resize(Kind + 1);
    }
    if (FCount[Kind]++ == 0) FFirst[Kind] = Where;
  }
  // Labels and Units are indexed by kind and must reach the highest kind added. With unit "sector"
  // and three hits the line reads "label: 3 sectors, the first at side 0 track 2 ID 5". An empty
  // unit drops the count and shows just the text given to Add, or the bare label if that is empty
  // too.
  std::vector<std::string> Lines(const std::vector<std::string>& Labels, const std::vector<std::string>& Units) const {
    std::vector<std::string> lines;
    for (size_t k = 0; k < FCount.size(); ++k) {
      if (!FCount[k]) continue;
      std::string line = Labels[k];
      if (!Units[k].empty())
        line += ": " + std::to_string(FCount[k]) + " " + Units[k] + (FCount[k] == 1 ? "" : "s") + ", the first at " +
                FFirst[k];
      else if (!FFirst[k].empty())
        line += ": " + FFirst[k];
      lines.push_back(std::move(line));
    }
    return lines;
  }

 private:
  // Parallel to FFirst: both are indexed by loss kind and resized together.
  std::vector<size_t> FCount;
  std::vector<std::string> FFirst;
};

std::string Where(size_t Side, size_t Track) {
  return Format("side %d track %d", static_cast<int>(Side), static_cast<int>(Track));
}
std::string Where(size_t Side, size_t Track, const TDSKSector& Sector) {
  return Where(Side, Track) + Format(" ID %d", Sector.ID);
}
std::string Status(const TDSKSector& Sector) {
  return Format(" (ST1 %d, ST2 %d)", Sector.FDCStatus[1], Sector.FDCStatus[2]);
}

// The values index the labels and units tables in ContainerLosses, so a new kind must go in at the
// same position in all three. They also set the order of the reported lines.
enum TLossKind : size_t {
  lkFDC,
  lkDeleted,
  lkLength,
  lkSize,
  lkCount,
  lkIDs,
  lkOrder,
  lkCH,
  lkRate,
  lkGeometry,
  lkNumbering,
  lkSpecification,
  lkCreator,
  lkComment,
  lkKinds
};

// Considers only formats with alternating sides, because RawBytes writes both sides of a track
// before the next track. All five values must match; null means no known format does.
const TRawFormat* RawFormatFor(const TGeometry& G) {
  for (const TRawFormat& f : RawFormats())
    if (f.Order == roAlternate && f.Sides == G.Sides && f.Tracks == G.Tracks && f.Sectors == G.Sectors &&
        f.SectorSize == G.Size && f.FirstID == G.FirstID)
      return &f;
  return nullptr;
}

// Compares each track and sector with the geometry the writer will use, so it must stay in step
// with PutTrack and PutSector. It changes nothing in the image.
void SectorFileLosses(const TDSKImage& Image, TContainerTarget Target, TLosses& Losses) {
  if (!HasFormattedTrack(Image)) return;  // the writer refuses it with its reason
  const TGeometry g = GeometryOf(Image);
  const TDSKDisk& disk = Image.Disk();
  for (size_t s = 0; s < disk.Side.size(); ++s)
    for (size_t t = 0; t < g.Tracks; ++t) {
      // The loop runs to the longest side's track count, so a shorter side yields null here and is
      // reported as unformatted.
      const TDSKTrack* track = t < disk.Side[s]->Track.size() ? disk.Side[s]->Track[t].get() : nullptr;
      const size_t count = track ? track->GetSectors() : 0;
      if (count != g.Sectors)
        Losses.Add(lkCount,
                   Where(s, t) + (count ? Format(" (%d sectors)", static_cast<int>(count)) : " (unformatted)"));
      if (!track || !count) continue;
      if (track->DataRate > 1 || track->RecordingMode == 1) Losses.Add(lkRate, Where(s, t));
      // One slot per ID the file has room for; a slot is taken by the first sector with that ID,
      // the same one FindID picks.
      std::vector<bool> seen(g.Sectors, false);
      uint8_t previous = 0;
      bool ordered = true;
      for (const auto& sector : track->Sector) {
        const TDSKSector& x = *sector;
        // Bit 40 of ST2 is the deleted data mark and is counted apart. A sector with ST2 = 60
        // therefore appears under both kinds, since bit 20 remains after the mask.
        if (x.FDCStatus[1] || (x.FDCStatus[2] & ~0x40)) Losses.Add(lkFDC, Where(s, t, x) + Status(x));
        if (x.FDCStatus[2] & 0x40) Losses.Add(lkDeleted, Where(s, t, x));
        // A wrong size code is reported as such and not also as a wrong length, so a sector counts
        // under one of the two at most.
        if (x.FDCSize != g.N)
          Losses.Add(lkSize, Where(s, t, x) + Format(" (%d bytes)", static_cast<int>(NativeSize(x.FDCSize))));
        else if (x.DataSize() != g.Size)
          Losses.Add(lkLength,
                     Where(s, t, x) + Format(" (stored %d, size %d)", x.DataSize(), static_cast<int>(g.Size)));
        // Signed, so that an ID below FirstID shows as negative. With FirstID 1 and 9 sectors, ID
        // 9 is slot 8 and fits, while ID 10 is slot 9 and is reported, as is a second sector with
        // ID 3.
        const int slot = x.ID - g.FirstID;
        if (slot < 0 || slot >= g.Sectors || seen[slot])
          Losses.Add(lkIDs, Where(s, t, x));
        else
          seen[slot] = true;
        if (x.Track != t || x.Side != s) Losses.Add(lkCH, Where(s, t, x) + Format(" (C %d, H %d)", x.Track, x.Side));
        // Interleaved IDs such as 1, 6, 2 trip this at 2 < 6. Equal neighbours do not, being
        // reported as duplicates above. The track is counted once, however many steps go
        // backwards.
        if (&sector != &track->Sector.front() && x.ID < previous) ordered = false;
        previous = x.ID;
      }
      if (!ordered) Losses.Add(lkOrder, Where(s, t));
    }
  if (Target == ctRaw) {
    // Only raw needs this lookup: it has no header, so a reader must know the geometry already,
    // whereas SAD states its own.
    const TRawFormat* f = RawFormatFor(g);
    if (!f)
      Losses.Add(
          lkGeometry,
          Format("%d side(s) of %d tracks of %d sectors of %d bytes from ID %d, which no raw geometry I know holds",
                 g.Sides, g.Tracks, g.Sectors, static_cast<int>(g.Size), g.FirstID));
  } else if (g.FirstID != 1) {
    // The SAD header has no field for the first ID, so the original numbering cannot be recovered
    // from the file.
    Losses.Add(lkNumbering, Format("the disk's IDs start at %d; SAD numbers sectors from 1", g.FirstID));
  }
  // Read into a block of its own: the image is only looked at.
  TDSKSpecification spec(nullptr);
  const TDSKSector* first = Image.Disk().FirstSector();
  // An image without a first sector is treated like one with an invalid block: nothing is
  // reported.
  const TDSKSpecFormat format = first ? spec.Read(*first) : dsFormatInvalid;
  // Only a block that could describe a real disk says anything.
  if (format != dsFormatInvalid && format != dsFormatAssumedPCW_SS && spec.SectorSize() >= 128 &&
      spec.SectorSize() <= 8192 && spec.TracksPerSide() >= 35 && spec.SectorsPerTrack() >= 1) {
    const uint8_t sides = spec.Side() == dsSideSingle ? 1 : 2;
    if (sides != g.Sides || spec.TracksPerSide() != g.Tracks || spec.SectorsPerTrack() != g.Sectors ||
        spec.SectorSize() != g.Size)
      Losses.Add(lkSpecification,
                 Format("it describes %d side(s) of %d tracks of %d sectors of %d bytes, but the file is read by its "
                        "own geometry",
                        sides, spec.TracksPerSide(), spec.SectorsPerTrack(), spec.SectorSize()));
  }
}

// The IMD record of a sector: what IMD can say about its status.
bool ImdFlags(const TDSKSector& X, bool& Deleted, bool& Error) {
  // Both outputs are set even when the result is false; ImdBytes relies on that and writes as much
  // of the status as fits.
  Deleted = X.FDCStatus[2] & 0x40;
  Error = X.FDCStatus[2] & 0x20;
  // IMD has a single error flag, standing here for a data CRC error: bit 20 in both ST1 and ST2.
  // Bit 20 in ST1 alone, an ID field CRC error, makes the two sides differ and so cannot be
  // expressed.
  const bool other = (X.FDCStatus[1] & ~0x20) || (X.FDCStatus[2] & ~0x60) ||
                     bool(X.FDCStatus[1] & 0x20) != bool(X.FDCStatus[2] & 0x20);
  return !other;
}

// A track IMD can only write with a size per sector: sizes differ, or are beyond code 6.
bool NeedsSizeTable(const TDSKTrack& Track) {
  // Sector[0] is touched only inside the loop, so an unformatted track is fine and gives false.
  for (const auto& sector : Track.Sector)
    if (sector->FDCSize > 6 || sector->FDCSize != Track.Sector[0]->FDCSize) return true;
  return false;
}

// Unlike the raw and SAD check this needs no disk-wide geometry, as each IMD track record carries
// its own.
void ImdLosses(const TDSKImage& Image, TLosses& Losses) {
  const TDSKDisk& disk = Image.Disk();
  for (size_t s = 0; s < disk.Side.size(); ++s)
    for (size_t t = 0; t < disk.Side[s]->Track.size(); ++t) {
      const TDSKTrack& track = *disk.Side[s]->Track[t];
      const bool table = NeedsSizeTable(track);
      if (table && track.GetSectors()) Losses.Add(lkSize, Where(s, t));
      for (const auto& sector : track.Sector) {
        const TDSKSector& x = *sector;
        bool deleted = false, error = false;
        // A sector without data is written as the single byte 0, which has no room for flags, so
        // any status on it is lost even if ImdFlags could express it.
        if (!ImdFlags(x, deleted, error) || (x.DataSize() == 0 && (x.FDCStatus[1] || x.FDCStatus[2])))
          Losses.Add(lkFDC, Where(s, t, x) + Status(x));
        // With a size table the stored length itself is written, so nothing is cut or padded. An
        // empty sector is left out because it is recorded as having no data.
        if (!table && x.DataSize() != 0 && x.DataSize() != NativeSize(x.FDCSize))
          Losses.Add(lkLength, Where(s, t, x) + Format(" (stored %d, size %d)", x.DataSize(),
                                                       static_cast<int>(NativeSize(x.FDCSize))));
      }
    }
}

// ---- bytes -------------------------------------------------------------------------------

void PutSector(std::vector<uint8_t>& Out, const TDSKSector* Sector, size_t Size, uint8_t Filler) {
  // Appends exactly Size bytes whatever the input. A missing sector becomes filler; a present one
  // is cut or padded with zeros, so 300 stored bytes at Size 512 give those 300 and 212 zeros.
  const size_t start = Out.size();
  Out.resize(start + Size, Sector ? 0 : Filler);
  if (Sector) Sector->Data.CopyTo(0, Out.data() + start, std::min<size_t>(Size, Sector->DataSize()));
}

// The first match wins if an ID occurs twice. A null track gives null, which PutSector turns into
// filler.
const TDSKSector* FindID(const TDSKTrack* Track, uint8_t ID) {
  if (!Track) return nullptr;
  for (const auto& sector : Track->Sector)
    if (sector->ID == ID) return sector.get();
  return nullptr;
}

const TDSKTrack* TrackAt(const TDSKDisk& Disk, size_t Side, size_t Track) {
  if (Side >= Disk.Side.size() || Track >= Disk.Side[Side]->Track.size()) return nullptr;
  return Disk.Side[Side]->Track[Track].get();
}

// Sectors go out by ascending ID, not physical position, which is how interleave is lost. The
// length is the same for every track, unformatted ones included; without that, later tracks would
// sit at wrong offsets.
void PutTrack(std::vector<uint8_t>& Out, const TDSKTrack* Track, const TGeometry& G) {
  for (size_t k = 0; k < G.Sectors; ++k)
    PutSector(Out, FindID(Track, static_cast<uint8_t>(G.FirstID + k)), G.Size, 0xE5);
}

// More than any floppy disk holds (2.88 MB is the largest): a geometry taken from a damaged
// or odd track must not make a file of gigabytes out of a few kilobytes.
constexpr size_t MaxRawSize = 8 * 1024 * 1024;

std::vector<uint8_t> RawBytes(const TDSKImage& Image) {
  const TGeometry g = GeometryOf(Image);
  // Two sides of 80 tracks with 9 sectors of 512 bytes give 737280. The limit is tested before any
  // memory is reserved.
  const size_t total = size_t{g.Sides} * g.Tracks * g.Sectors * g.Size;
  if (total > MaxRawSize)
    throw std::runtime_error(
        Format("A raw image of this geometry would take %zu bytes, more than any floppy disk holds.", total));
  std::vector<uint8_t> out;
  out.reserve(size_t{g.Sides} * g.Tracks * g.Sectors * g.Size);
  // Track outside, side inside: track 0 of side 0, track 0 of side 1, then track 1. RawFormatFor
  // depends on this order.
  for (size_t t = 0; t < g.Tracks; ++t)
    for (size_t s = 0; s < g.Sides; ++s) PutTrack(out, TrackAt(Image.Disk(), s, t), g);
  return out;
}

std::vector<uint8_t> SadBytes(const TDSKImage& Image) {
  TGeometry g = GeometryOf(Image);
  if (g.Sides > 2) throw std::runtime_error("A SAD file holds at most 2 sides.");
  // The header keeps the size divided by 64 in one byte: 8192 gives 128, but 16384 would give 256
  // and wrap to 0.
  if (g.Size > 8192)
    throw std::runtime_error(Format("A SAD file cannot hold sectors of %d bytes.", static_cast<int>(g.Size)));
  // The 18 signature bytes and the four geometry bytes after them form a 22-byte header, directly
  // followed by sector data.
  std::vector<uint8_t> out = {'A', 'l', 'e', 'y', '\'', 's', ' ', 'd', 'i',
                              's', 'k', ' ', 'b', 'a',  'c', 'k', 'u', 'p'};
  out.push_back(g.Sides);
  out.push_back(g.Tracks);
  out.push_back(g.Sectors);
  out.push_back(static_cast<uint8_t>(g.Size / 64));
  g.FirstID = g.FirstID ? g.FirstID : 1;
  // Unlike raw, all of side 0 comes before side 1.
  for (size_t s = 0; s < g.Sides; ++s)
    for (size_t t = 0; t < g.Tracks; ++t) PutTrack(out, TrackAt(Image.Disk(), s, t), g);
  return out;
}

// The MFM code is the FM code plus 3. Rates other than 2 and 3 are written as the double density
// codes 2 and 5.
uint8_t ImdMode(const TDSKTrack& Track) {
  const bool fm = Track.RecordingMode == 1;
  switch (Track.DataRate) {
    case 2:
      return fm ? 0 : 3;
    case 3:
      return fm ? 6 : 9;
    default:
      return fm ? 2 : 5;
  }
}

// Writes a text header, the comment and then one record per track. The header holds the local
// time, so saving the same image twice can give different bytes.
std::vector<uint8_t> ImdBytes(const TDSKImage& Image) {
  if (Image.Disk().GetSides() > 2) throw std::runtime_error("An IMD file holds at most 2 sides.");
  std::vector<uint8_t> out;
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%d/%m/%Y %H:%M:%S", &local);
  const std::string header = std::string("IMD Quilvane ") + QUILVANE_VERSION + ": " + stamp + "\r\n";
  out.insert(out.end(), header.begin(), header.end());
  // The comment ends at the first 1A, so one inside it cannot be kept.
  for (char c : Image.ContainerComment)
    if (c != 0x1A) out.push_back(static_cast<uint8_t>(c));
  out.push_back(0x1A);
  const TDSKDisk& disk = Image.Disk();
  size_t tracks = 0;
  for (const auto& side : disk.Side) tracks = std::max<size_t>(tracks, side->Track.size());
  for (size_t t = 0; t < tracks; ++t)
    for (size_t s = 0; s < disk.Side.size(); ++s) {
      const TDSKTrack* track = TrackAt(disk, s, t);
      // A side shorter than the other gets no record here, while an unformatted track that exists
      // gets one with zero sectors.
      if (!track) continue;
      const size_t n = track->GetSectors();
      bool cylMap = false, headMap = false;
      for (const auto& sector : track->Sector) {
        // One deviating sector is enough to need a map, which then lists all sectors of the track.
        cylMap = cylMap || sector->Track != t;
        headMap = headMap || sector->Side != s;
      }
      const bool table = NeedsSizeTable(*track);
      // An unformatted track has no sector to take values from, so it gets mode 5 and size code 2
      // as placeholders.
      out.push_back(n ? ImdMode(*track) : 5);
      out.push_back(static_cast<uint8_t>(t));
      // The head number shares its byte with the map flags: head 1 with only a cylinder map is 81.
      // Heads above 1 were refused at the start.
      out.push_back(static_cast<uint8_t>(s | (cylMap ? 0x80 : 0) | (headMap ? 0x40 : 0)));
      out.push_back(static_cast<uint8_t>(n));
      out.push_back(table ? 0xFF : n ? track->Sector[0]->FDCSize : 2);
      // The order is fixed by the format: IDs, cylinder map, head map, size table, data. Each
      // follows the sectors' physical order, so interleave survives.
      for (const auto& sector : track->Sector) out.push_back(sector->ID);
      if (cylMap)
        for (const auto& sector : track->Sector) out.push_back(sector->Track);
      if (headMap)
        for (const auto& sector : track->Sector) out.push_back(sector->Side);
      if (table)
        for (const auto& sector : track->Sector) {
          // Low byte first, two bytes per sector.
          out.push_back(static_cast<uint8_t>(sector->DataSize() & 0xFF));
          out.push_back(static_cast<uint8_t>(sector->DataSize() >> 8));
        }
      for (const auto& sector : track->Sector) {
        const TDSKSector& x = *sector;
        if (x.DataSize() == 0) {
          out.push_back(0);
          continue;
        }
        bool deleted = false, error = false;
        // The result is ignored on purpose: status that does not fit is reported by ImdLosses, not
        // here.
        ImdFlags(x, deleted, error);
        const size_t size = table ? x.DataSize() : NativeSize(x.FDCSize);
        std::vector<uint8_t> data;
        PutSector(data, &x, size, 0);
        // A sector of one repeated value is stored as that value alone, so 512 bytes of E5 take
        // two bytes with the type.
        const bool same = std::all_of(data.begin(), data.end(), [&](uint8_t b) { return b == data[0]; });
        // Types run from 1, normal data in full, to 8, which is 1 + 1 + 2 + 4: one repeated value,
        // deleted and with an error.
        out.push_back(static_cast<uint8_t>(1 + (same ? 1 : 0) + (deleted ? 2 : 0) + (error ? 4 : 0)));
        if (same)
          out.push_back(data[0]);
        else
          out.insert(out.end(), data.begin(), data.end());
      }
    }
  return out;
}

}  // namespace

// Case does not matter. An unknown name gives ctInvalid rather than an exception, so the caller
// must check.
TContainerTarget TargetFromName(const std::string& Name) {
  const std::string name = Lower(Name);
  if (name == "edsk" || name == "extended") return ctExtendedDSK;
  if (name == "dsk" || name == "standard") return ctStandardDSK;
  if (name == "raw" || name == "mgt" || name == "img") return ctRaw;
  if (name == "sad") return ctSAD;
  if (name == "imd") return ctIMD;
  return ctInvalid;
}

// DSK extensions also give ctInvalid here, as only raw, SAD and IMD are recognised.
TContainerTarget TargetFromExtension(const std::string& FileName) {
  const size_t slash = FileName.find_last_of("/\\");
  const size_t dot = FileName.find_last_of('.');
  // A dot before the last slash belongs to a directory: "disks.v1/image" has no extension.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return ctInvalid;
  const std::string ext = Lower(FileName.substr(dot + 1));
  if (ext == "img" || ext == "raw" || ext == "mgt") return ctRaw;
  if (ext == "sad") return ctSAD;
  if (ext == "imd") return ctIMD;
  return ctInvalid;
}

// Only predicts what a save would lose; it writes nothing and does not stop a save. An empty list
// means no loss was found. For the DSK targets just the IMD comment is checked.
std::vector<std::string> ContainerLosses(const TDSKImage& Image, TContainerTarget Target) {
  TLosses losses;
  const char* name = Target == ctRaw ? "a raw image" : Target == ctSAD ? "SAD" : Target == ctIMD ? "IMD" : "DSK";
  if (Target == ctRaw || Target == ctSAD) SectorFileLosses(Image, Target, losses);
  if (Target == ctIMD) ImdLosses(Image, losses);
  // Every file this program writes names it as the creator; another tool's name is what goes.
  if (Target != ctExtendedDSK && Target != ctStandardDSK && !Image.Creator().empty() && Image.Creator() != CreatorSig)
    losses.Add(lkCreator, "\"" + Image.Creator() + "\"");
  // The empty place together with the empty unit makes Lines print the bare label.
  if (Target != ctIMD && !Image.ContainerComment.empty()) losses.Add(lkComment, "");
  const bool imd = Target == ctIMD;
  // Entries follow TLossKind one by one. Length and size have their own IMD wording because the
  // IMD writer handles them differently.
  const std::vector<std::string> labels = {
      std::string("FDC status errors that ") + name + " cannot record",
      std::string("deleted data marks, which ") + name + " cannot record",
      imd ? "sectors whose stored length differs from their size (cut or padded to the size; weak copies and gap "
            "data are lost)"
          : "sectors whose stored length differs from their size (cut or padded to the size)",
      imd ? "tracks whose sector sizes vary or exceed 8192 bytes (written with a size table that ImageDisk and "
            "libdsk do not read)"
          : "sector sizes that differ from the disk's first sector (cut or padded)",
      "tracks whose sector count differs from the disk's (missing sectors are written as E5)",
      "sector IDs that raw order cannot express",
      "sector order: the file keeps ID order only",
      "sector IDs whose cylinder or head differ from the track's",
      "tracks that are not double density MFM",
      "the geometry",
      "sector numbering",
      "the specification block's meaning",
      "the creator",
      "the IMD comment"};
  // Each unit names what one Add call counted: IMD adds a size loss per track, raw and SAD per
  // sector. An empty unit marks a loss that concerns the whole disk.
  const std::vector<std::string> units = {
      "sector", "sector", "sector", imd ? "track" : "sector", "track", "sector", "track", "sector", "track", "", "",
      "",       "",       ""};
  return losses.Lines(labels, units);
}

// Throws for the DSK targets, for an image the chosen writer refuses, and for ctInvalid.
std::vector<uint8_t> ContainerBytes(const TDSKImage& Image, TContainerTarget Target) {
  switch (Target) {
    case ctRaw:
      return RawBytes(Image);
    case ctSAD:
      return SadBytes(Image);
    case ctIMD:
      return ImdBytes(Image);
    default:
      throw std::runtime_error("This writer handles raw, SAD and IMD files only.");
  }
}

void SaveContainerFile(const TDSKImage& Image, const std::string& FileName, TContainerTarget Target) {
  // The whole file is built in memory before the sink exists, so an image the writer refuses
  // throws before the target file is involved.
  const std::vector<uint8_t> bytes = ContainerBytes(Image, Target);
  TAtomicFileSink sink(FileName);
  sink.Write(bytes.data(), bytes.size());
  // Comes last, so a failed write that throws never reaches it.
  sink.Commit();
}

}  // namespace quilvane
