// Writing raw, SAD and IMD files, and the list of what each cannot hold.

#include <algorithm>
#include <cstdlib>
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

// The geometry a raw or SAD file takes: from the first formatted track. A raw file takes
// the track count of the raw geometry chosen for it, which a reader can be told.
struct TGeometry {
  uint8_t Sides = 0, Tracks = 0, Sectors = 0, N = 0, FirstID = 0;
  size_t Size = 0;
  uint8_t DiskTracks = 0;           // the image's own track count
  const TRawFormat* Raw = nullptr;  // raw target only
};

// Lets the loss report stop early on an image for which GeometryOf would throw.
bool HasFormattedTrack(const TDSKImage& Image) {
  for (const auto& side : Image.Disk().Side)
    for (const auto& track : side->Track)
      if (track->GetIsFormatted()) return true;
  return false;
}

constexpr const char* NoFormattedTrack = "The image has no formatted track to take the geometry from.";

TGeometry GeometryOf(const TDSKImage& Image) {
  TGeometry g;
  const TDSKDisk& disk = Image.Disk();
  g.Sides = disk.GetSides();
  for (const auto& side : disk.Side) g.Tracks = std::max(g.Tracks, side->GetTracks());
  g.DiskTracks = g.Tracks;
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
  throw std::runtime_error(NoFormattedTrack);
}

// The raw geometry that reads back this disk's sides, sectors and size: the nearest track
// count, then the same first ID, then IDs from 1 (what other tools assume). Side-major
// order is left to the MGT variant it exists for.
const TRawFormat* ChooseRawFormat(const TGeometry& G) {
  const TRawFormat* best = nullptr;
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

TGeometry RawGeometryOf(const TDSKImage& Image) {
  TGeometry g = GeometryOf(Image);
  g.Raw = ChooseRawFormat(g);
  if (g.Raw) g.Tracks = g.Raw->Tracks;
  return g;
}

std::string RawRefusal(const TGeometry& G) {
  std::vector<std::string> shapes;
  for (const TRawFormat& f : RawFormats()) {
    const std::string shape = Format("%d x %d x %d", f.Sides, f.Sectors, f.SectorSize);
    if (std::find(shapes.begin(), shapes.end(), shape) == shapes.end()) shapes.push_back(shape);
  }
  std::string known;
  for (size_t i = 0; i < shapes.size(); ++i)
    known += (i == 0 ? "" : i + 1 == shapes.size() ? " or " : ", ") + shapes[i];
  return Format(
      "No raw geometry holds %d side(s) of %d sectors of %d bytes, so a raw file of this disk could not be read "
      "back (raw geometries are sides x sectors x bytes: %s). Save it as DSK, SAD or IMD instead.",
      G.Sides, G.Sectors, static_cast<int>(G.Size), known.c_str());
}

// Counts each kind of loss and keeps where it first happens.
class TLosses {
 public:
  void Add(size_t Kind, const std::string& Where) {
    if (Kind >= FCount.size()) {
      FCount.resize(Kind + 1, 0);
      FFirst.resize(Kind + 1);
    }
    if (FCount[Kind]++ == 0) FFirst[Kind] = Where;
  }
  // The lines of the kinds Wanted says yes to.
  template <typename TWanted>
  std::vector<std::string> Lines(const std::vector<std::string>& Labels, const std::vector<std::string>& Units,
                                 TWanted Wanted) const {
    std::vector<std::string> lines;
    for (size_t k = 0; k < FCount.size(); ++k) {
      if (!FCount[k] || !Wanted(k)) continue;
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

enum TLossKind : size_t {
  lkFDC,
  lkDeleted,
  lkLength,
  lkSize,
  lkSizeCode,
  lkCount,
  lkDropped,
  lkIDs,
  lkRawIDs,
  lkOrder,
  lkCH,
  lkRate,
  lkGap,
  lkNumbering,
  lkSpecification,
  lkCreator,
  lkComment,
  lkKinds
};

// What every reader of these files gives a track: the gap and filler they do not record.
constexpr uint8_t ReadGap = 0x4E, ReadFiller = 0xE5;

void GapLosses(const TDSKTrack& Track, size_t Side, size_t TrackIndex, TLosses& Losses) {
  if (Track.GetIsFormatted() && (Track.GapLength != ReadGap || Track.Filler != ReadFiller))
    Losses.Add(lkGap, Where(Side, TrackIndex) + Format(" (gap %d, filler &%02X)", Track.GapLength, Track.Filler));
}

std::string IdRange(uint8_t First, size_t Count) { return Format("%d-%d", First, static_cast<int>(First + Count - 1)); }

void SectorFileLosses(const TDSKImage& Image, TContainerTarget Target, TLosses& Losses) {
  if (!HasFormattedTrack(Image)) return;  // the writer refuses it with its reason
  const TGeometry g = Target == ctRaw ? RawGeometryOf(Image) : GeometryOf(Image);
  if (Target == ctRaw && !g.Raw) return;  // refused likewise
  const TDSKDisk& disk = Image.Disk();
  for (size_t s = 0; s < disk.Side.size(); ++s)
    for (size_t t = 0; t < std::max(g.Tracks, g.DiskTracks); ++t) {
      const TDSKTrack* track = t < disk.Side[s]->Track.size() ? disk.Side[s]->Track[t].get() : nullptr;
      const size_t count = track ? track->GetSectors() : 0;
      if (t >= g.Tracks) {
        if (count) Losses.Add(lkDropped, Where(s, t));
        continue;
      }
      if (count != g.Sectors)
        Losses.Add(lkCount,
                   Where(s, t) + (count ? Format(" (%d sectors)", static_cast<int>(count)) : " (unformatted)"));
      if (!track || !count) continue;
      if (track->DataRate > 1 || track->RecordingMode == 1) Losses.Add(lkRate, Where(s, t));
      GapLosses(*track, s, t, Losses);
      std::vector<bool> seen(g.Sectors, false);
      uint8_t previous = 0;
      bool ordered = true;
      for (const auto& sector : track->Sector) {
        const TDSKSector& x = *sector;
        if (x.FDCStatus[1] || (x.FDCStatus[2] & ~0x40)) Losses.Add(lkFDC, Where(s, t, x) + Status(x));
        if (x.FDCStatus[2] & 0x40) Losses.Add(lkDeleted, Where(s, t, x));
        if (x.FDCSize != g.N)
          Losses.Add(lkSize, Where(s, t, x) + Format(" (%d bytes)", static_cast<int>(NativeSize(x.FDCSize))));
        else if (x.StoredSize() != g.Size)
          Losses.Add(lkLength,
                     Where(s, t, x) + Format(" (stored %u, size %d)", x.StoredSize(), static_cast<int>(g.Size)));
        const int slot = x.ID - g.FirstID;
        if (slot < 0 || slot >= g.Sectors || seen[slot])
          Losses.Add(lkIDs, Where(s, t, x));
        else
          seen[slot] = true;
        if (x.Track != t || x.Side != s) Losses.Add(lkCH, Where(s, t, x) + Format(" (C %d, H %d)", x.Track, x.Side));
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
  const TDSKSector* first = Image.Disk().FirstSector();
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

// Most bytes of sector data the IMD reader takes from one track record.
constexpr size_t ImdTrackData = 65536;

// How one track goes into its IMD record. A record gives every sector the size its one
// code stands for, or (a size table) a length per sector from which a reader takes the
// code back as the smallest that holds it; the plan keeps each sector's code where a
// length can say it, and its stored bytes where the code allows.
struct TImdSector {
  size_t Length = 0;  // the bytes written, or the table's length for a sector without data
  bool Data = false;  // written with a data record
  uint8_t ReadN = 0;  // the size code a reader takes back
};
struct TImdPlan {
  bool Table = false;
  uint8_t N = 2;  // the record's code when there is no table
  std::vector<TImdSector> Sectors;
};

TImdPlan PlanImdTrack(const TDSKTrack& Track) {
  TImdPlan plan;
  const size_t count = Track.GetSectors();
  plan.Sectors.resize(count);
  if (!count) return plan;
  const uint8_t n = Track.Sector[0]->FDCSize;
  bool uniform = n <= 6;
  size_t withData = 0;
  for (const auto& sector : Track.Sector) {
    uniform = uniform && sector->FDCSize == n;
    if (sector->DataSize()) ++withData;
  }
  if (uniform && withData * NativeSize(n) <= ImdTrackData) {
    plan.N = n;
    for (size_t k = 0; k < count; ++k) plan.Sectors[k] = {NativeSize(n), Track.Sector[k]->DataSize() != 0, n};
    return plan;
  }
  plan.Table = true;
  std::vector<bool> padded(count, false);
  size_t total = 0;
  for (size_t k = 0; k < count; ++k) {
    const TDSKSector& x = *Track.Sector[k];
    TImdSector& out = plan.Sectors[k];
    out.Data = x.DataSize() != 0;
    if (!out.Data || SizeCodeFor(x.DataSize()) == x.FDCSize || x.FDCSize <= 8) {
      // The length the code stands for, or the stored one where it says the same code.
      out.Length = out.Data && SizeCodeFor(x.DataSize()) == x.FDCSize ? x.DataSize() : NativeSize(x.FDCSize);
      padded[k] = out.Data && x.DataSize() < out.Length;
    } else {
      out.Length = x.DataSize();  // no length names a code above 8
    }
    out.ReadN = SizeCodeFor(out.Length);
    if (out.Data) total += out.Length;
  }
  // Padding that would overfill the record gives way to the stored bytes.
  for (size_t k = 0; k < count && total > ImdTrackData; ++k)
    if (padded[k]) {
      TImdSector& out = plan.Sectors[k];
      total -= out.Length - Track.Sector[k]->DataSize();
      out.Length = Track.Sector[k]->DataSize();
      out.ReadN = SizeCodeFor(out.Length);
    }
  return plan;
}

void ImdLosses(const TDSKImage& Image, TLosses& Losses) {
  const TDSKDisk& disk = Image.Disk();
  for (size_t s = 0; s < disk.Side.size(); ++s)
    for (size_t t = 0; t < disk.Side[s]->Track.size(); ++t) {
      const TDSKTrack& track = *disk.Side[s]->Track[t];
      const TImdPlan plan = PlanImdTrack(track);
      if (plan.Table) Losses.Add(lkSize, Where(s, t));
      GapLosses(track, s, t, Losses);
      for (size_t k = 0; k < track.Sector.size(); ++k) {
        const TDSKSector& x = *track.Sector[k];
        const TImdSector& planned = plan.Sectors[k];
        bool deleted = false, error = false;
        if (!ImdFlags(x, deleted, error) || (x.DataSize() == 0 && (x.FDCStatus[1] || x.FDCStatus[2])))
          Losses.Add(lkFDC, Where(s, t, x) + Status(x));
        if (planned.Data && x.StoredSize() != planned.Length)
          Losses.Add(lkLength, Where(s, t, x) +
                                   Format(" (stored %u, size %d)", x.StoredSize(), static_cast<int>(planned.Length)));
        if (planned.ReadN != x.FDCSize)
          Losses.Add(lkSizeCode, Where(s, t, x) + Format(" (N %d, read back as %d)", x.FDCSize, planned.ReadN));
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

// Slot K holds the sector numbered K from the disk's first ID, whatever number a reader
// gives it back: every sector's data keeps its place.
void PutTrack(std::vector<uint8_t>& Out, const TDSKTrack* Track, const TGeometry& G) {
  for (size_t k = 0; k < G.Sectors; ++k)
    PutSector(Out, FindID(Track, static_cast<uint8_t>(G.FirstID + k)), G.Size, 0xE5);
}

std::vector<uint8_t> RawBytes(const TGeometry& G, const TDSKImage& Image) {
  std::vector<uint8_t> out;
  out.reserve(G.Raw->Bytes());
  for (size_t t = 0; t < G.Tracks; ++t)
    for (size_t s = 0; s < G.Sides; ++s) PutTrack(out, TrackAt(Image.Disk(), s, t), G);
  return out;
}

std::vector<uint8_t> SadBytes(const TDSKImage& Image) {
  const TGeometry g = GeometryOf(Image);
  std::vector<uint8_t> out = {'A', 'l', 'e', 'y', '\'', 's', ' ', 'd', 'i',
                              's', 'k', ' ', 'b', 'a',  'c', 'k', 'u', 'p'};
  out.push_back(g.Sides);
  out.push_back(g.Tracks);
  out.push_back(g.Sectors);
  out.push_back(static_cast<uint8_t>(g.Size / 64));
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

std::vector<uint8_t> ImdBytes(const TDSKImage& Image) {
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
      if (!track) continue;
      const size_t n = track->GetSectors();
      bool cylMap = false, headMap = false;
      for (const auto& sector : track->Sector) {
        cylMap = cylMap || sector->Track != t;
        headMap = headMap || sector->Side != s;
      }
      const TImdPlan plan = PlanImdTrack(*track);
      out.push_back(n ? ImdMode(*track) : 5);
      out.push_back(static_cast<uint8_t>(t));
      out.push_back(static_cast<uint8_t>(s | (cylMap ? 0x80 : 0) | (headMap ? 0x40 : 0)));
      out.push_back(static_cast<uint8_t>(n));
      out.push_back(plan.Table ? 0xFF : plan.N);
      for (const auto& sector : track->Sector) out.push_back(sector->ID);
      if (cylMap)
        for (const auto& sector : track->Sector) out.push_back(sector->Track);
      if (headMap)
        for (const auto& sector : track->Sector) out.push_back(sector->Side);
      if (plan.Table)
        for (const TImdSector& planned : plan.Sectors) {
          out.push_back(static_cast<uint8_t>(planned.Length & 0xFF));
          out.push_back(static_cast<uint8_t>(planned.Length >> 8));
        }
      for (size_t k = 0; k < n; ++k) {
        const TDSKSector& x = *track->Sector[k];
        const TImdSector& planned = plan.Sectors[k];
        if (!planned.Data) {
          out.push_back(0);
          continue;
        }
        bool deleted = false, error = false;
        ImdFlags(x, deleted, error);
        std::vector<uint8_t> data;
        PutSector(data, &x, planned.Length, 0);
        const bool same = std::all_of(data.begin(), data.end(), [&](uint8_t b) { return b == data[0]; });
        out.push_back(static_cast<uint8_t>(1 + (same ? 1 : 0) + (deleted ? 2 : 0) + (error ? 4 : 0)));
        if (same)
          out.push_back(data[0]);
        else
          out.insert(out.end(), data.begin(), data.end());
      }
    }
  return out;
}

// The file's bytes before they are checked.
std::vector<uint8_t> BuildBytes(const TDSKImage& Image, TContainerTarget Target, int& RawFormat) {
  RawFormat = -1;
  switch (Target) {
    case ctRaw: {
      const TGeometry g = RawGeometryOf(Image);
      RawFormat = static_cast<int>(g.Raw - RawFormats().data());
      return RawBytes(g, Image);
    }
    case ctSAD:
      return SadBytes(Image);
    case ctIMD:
      return ImdBytes(Image);
    default:
      throw std::runtime_error("This writer handles raw, SAD and IMD files only.");
  }
}

const char* TargetLabel(TContainerTarget Target) {
  return Target == ctRaw ? "raw image" : Target == ctSAD ? "SAD file" : "IMD file";
}

}  // namespace

bool IsArchiveName(const std::string& FileName) {
  const std::string name = Lower(FileName);
  for (const char* ext : {".zip", ".gz", ".tgz"})
    if (name.ends_with(ext)) return true;
  return false;
}

std::string ContainerRefusal(const TDSKImage& Image, TContainerTarget Target) {
  if (Target != ctRaw && Target != ctSAD && Target != ctIMD) return "This writer handles raw, SAD and IMD files only.";
  const uint8_t sides = Image.Disk().GetSides();
  if (Target == ctIMD) {
    if (sides > 2) return "An IMD file holds at most 2 sides.";
    const TDSKDisk& disk = Image.Disk();
    for (size_t s = 0; s < disk.Side.size(); ++s)
      for (size_t t = 0; t < disk.Side[s]->Track.size(); ++t) {
        size_t total = 0;
        for (const TImdSector& planned : PlanImdTrack(*disk.Side[s]->Track[t]).Sectors)
          if (planned.Data) total += planned.Length;
        if (total > ImdTrackData)
          return Format("Side %d track %d holds %zu bytes of sector data, more than an IMD track record holds (%zu).",
                        static_cast<int>(s), static_cast<int>(t), total, ImdTrackData);
      }
    return "";
  }
  if (!HasFormattedTrack(Image)) return NoFormattedTrack;
  const TGeometry g = Target == ctRaw ? RawGeometryOf(Image) : GeometryOf(Image);
  if (Target == ctRaw) return g.Raw ? "" : RawRefusal(g);
  if (sides > 2) return "A SAD file holds at most 2 sides.";
  if (g.Size > 8192) return Format("A SAD file cannot hold sectors of %d bytes.", static_cast<int>(g.Size));
  return "";
}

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

namespace {

// Losses (Notes false) or the notes of what only describes the disk (Notes true).
std::vector<std::string> LossLines(const TDSKImage& Image, TContainerTarget Target, bool Notes) {
  TLosses losses;
  const char* name = Target == ctRaw ? "a raw image" : Target == ctSAD ? "SAD" : Target == ctIMD ? "IMD" : "DSK";
  if (Target == ctRaw || Target == ctSAD) SectorFileLosses(Image, Target, losses);
  if (Target == ctIMD) ImdLosses(Image, losses);
  // Every file this program writes names it as the creator; another tool's name is what goes.
  if (Target != ctExtendedDSK && Target != ctStandardDSK && !Image.Creator().empty() && Image.Creator() != CreatorSig)
    losses.Add(lkCreator, "\"" + Image.Creator() + "\"");
  if (Target != ctIMD && !Image.ContainerComment.empty()) losses.Add(lkComment, "");
  const bool imd = Target == ctIMD;
  const std::vector<std::string> labels = {
      std::string("FDC status errors that ") + name + " cannot record",
      std::string("deleted data marks, which ") + name + " cannot record",
      imd ? "sectors whose stored length differs from their size (cut or padded to the size; weak copies and gap "
            "data are lost)"
          : "sectors whose stored length differs from their size (cut or padded to the size)",
      imd ? "tracks written with a size table, which ImageDisk and libdsk do not read (sector sizes vary, exceed "
            "8192 bytes or fill more than a track)"
          : "sector sizes that differ from the disk's first sector (cut or padded)",
      "size codes that IMD cannot keep (a size table gives only lengths, from which a reader takes the code back)",
      "tracks whose sector count differs from the disk's (missing sectors are written as E5)",
      "tracks past the raw geometry's last, left out",
      "sector IDs that raw order cannot express",
      "sector IDs, which a raw image does not record",
      "sector order: the file keeps ID order only",
      "sector IDs whose cylinder or head differ from the track's",
      "tracks that are not double density MFM",
      std::string("track gap lengths and filler bytes, which ") + name + " does not record (read back as 78 and &E5)",
      "sector numbering",
      "the specification block's meaning",
      "the creator",
      "the IMD comment"};
  const std::vector<std::string> units = {"sector", "sector", "sector", imd ? "track" : "sector",
                                          "sector", "track",  "track",  "sector",
                                          "",       "track",  "sector", "track",
                                          "track",  "",       "",       "",
                                          ""};
  // Gap lengths and filler bytes describe how the disk was formatted; no reader of these
  // files uses them, so they never stand in the way of a conversion.
  return losses.Lines(labels, units, [Notes](size_t Kind) { return (Kind == lkGap) == Notes; });
}

}  // namespace

std::vector<std::string> ContainerLosses(const TDSKImage& Image, TContainerTarget Target) {
  return LossLines(Image, Target, false);
}

std::vector<std::string> ContainerNotes(const TDSKImage& Image, TContainerTarget Target) {
  return LossLines(Image, Target, true);
}

std::vector<uint8_t> ContainerBytes(const TDSKImage& Image, TContainerTarget Target) {
  if (const std::string refused = ContainerRefusal(Image, Target); !refused.empty()) throw std::runtime_error(refused);
  int rawFormat = -1;
  std::vector<uint8_t> bytes = BuildBytes(Image, Target, rawFormat);
  // Nothing is written that this program's own reader would refuse.
  TContainerOptions options;
  options.RawFormat = rawFormat;
  const TContainerLoad back = LoadAnyBytes("", bytes, options);
  if (!back.Ok())
    throw std::runtime_error(std::string("The ") + TargetLabel(Target) + " made of this image would not read back (" +
                             back.Error + "), so it is not written.");
  // Sector bytes that start like another kind of file would read back as that file.
  const std::string expected = Target == ctRaw ? RawFormats()[rawFormat].Label : Target == ctSAD ? "SAD" : "IMD";
  if (back.Images.size() != 1 || back.Images[0].Image->ContainerName != expected)
    throw std::runtime_error(
        std::string("The ") + TargetLabel(Target) + " made of this image would read back as " +
        (back.Images.empty() ? std::string("nothing") : "a " + back.Images[0].Image->ContainerName + " file") +
        ", so it is not written.");
  return bytes;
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
