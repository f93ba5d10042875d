// IMD, Dave Dunfield's ImageDisk: a text header and comment, then one record per track
// with its mode, IDs, optional cylinder and head maps, and each sector's data or fill.
// The comment also keeps a DSK file's creator, on a line of its own at its start.

#include <algorithm>
#include <ctime>

#include "DSKFormat.h"
#include "Format.h"
#include "Losses.h"
#include "SectorGrid.h"
#include "Utils.h"

namespace quilvane::formats {

namespace {

// The comment line that carries the creator of the DSK file an image came from.
constexpr std::string_view CreatorLine = "DSK creator: ";

TIdentify Identify(std::span<const uint8_t> Prefix, int64_t) {
  return StartsWith(Prefix, "IMD ") ? TIdentify::Yes() : TIdentify::No();
}

// A mode byte as the DSK track header records it; Rate 0 for a mode no drive records.
struct TTrackMode {
  uint8_t Rate = 0, Recording = 0;
};
TTrackMode ModeOf(uint8_t Mode) {
  uint8_t rate = 0;
  switch (Mode) {
    case 0:
    case 3:
      rate = 2;  // 500 kbit/s
      break;
    case 1:
    case 2:
    case 4:
    case 5:
      rate = 1;  // 250 or 300 kbit/s: double density either way
      break;
    case 6:
    case 7:
    case 9:
      rate = 3;
      break;
    default:
      return {};
  }
  return {rate, static_cast<uint8_t>((Mode <= 2 || Mode == 6) ? 1 : 2)};
}

// The creator as its comment line holds it: without the line end DU54's text has. Empty
// when the line could not hold it (too long for any DSK header, or not plain text).
std::string CreatorText(std::string Creator) {
  while (!Creator.empty() && (Creator.back() == '\n' || Creator.back() == '\r')) Creator.pop_back();
  const bool plain = std::all_of(Creator.begin(), Creator.end(), [](char c) {
    const auto b = static_cast<unsigned char>(c);
    return b >= 32 && b <= 127;
  });
  return plain && Creator.size() <= CreatorDU54.size() ? Creator : "";
}

// Takes the creator line off the comment's start into the image; any other first line,
// or a text no DSK header could have held, stays comment.
void TakeCreator(std::string& Comment, TDSKImage& Image) {
  if (!Comment.starts_with(CreatorLine)) return;
  size_t end = Comment.find('\n');
  const size_t next = end == std::string::npos ? Comment.size() : end + 1;
  if (end == std::string::npos) end = Comment.size();
  if (end > 0 && Comment[end - 1] == '\r') --end;
  const std::string text = Comment.substr(CreatorLine.size(), end - CreatorLine.size());
  if (text.empty() || CreatorText(text) != text) return;
  // The one creator text with a line end of its own.
  Image.SetCreator(text + "\r\n" == CreatorDU54 ? std::string(CreatorDU54) : text);
  Comment.erase(0, next);
}

TContainerLoad Read(std::span<const uint8_t> Bytes, const TReadContext& Context) {
  const auto end = std::find(Bytes.begin(), Bytes.end(), uint8_t{0x1A});
  if (end == Bytes.end()) return Failed("The IMD file is cut short: its header has no end mark.");
  const std::string header(Bytes.begin(), end);
  const size_t lineEnd = header.find('\n');
  std::string comment = lineEnd == std::string::npos ? "" : header.substr(lineEnd + 1);

  auto image = std::make_unique<TDSKImage>();
  TDSKDisk& disk = image->Disk();
  std::vector<std::vector<bool>> seen(2, std::vector<bool>(256, false));
  size_t pos = static_cast<size_t>(end - Bytes.begin()) + 1;
  bool rate300 = false;
  std::string error;
  auto need = [&](size_t Count) {
    if (Bytes.size() - pos >= Count) return true;
    error = Format("The IMD file is cut short in the track record at offset %d.", static_cast<int>(pos));
    return false;
  };
  while (pos < Bytes.size()) {
    const size_t recordStart = pos;
    if (!need(5)) return Failed(error);
    const uint8_t mode = Bytes[pos], cyl = Bytes[pos + 1], headByte = Bytes[pos + 2], count = Bytes[pos + 3],
                  sizeCode = Bytes[pos + 4];
    pos += 5;
    const TTrackMode trackMode = ModeOf(mode);
    if (!trackMode.Rate)
      return Failed(Format("The IMD track record at offset %d has mode %d, which no drive records.",
                           static_cast<int>(recordStart), mode));
    if ((headByte & 0x3E) != 0 || cyl == 255 || (sizeCode > 6 && sizeCode != 0xFF))
      return Failed(Format("The IMD track record at offset %d is not valid (cylinder %d, head byte %d, size code %d).",
                           static_cast<int>(recordStart), cyl, headByte, sizeCode));
    const uint8_t head = headByte & 1;
    if (seen[head][cyl]) return Failed(Format("The IMD file holds head %d cylinder %d twice.", head, cyl));
    seen[head][cyl] = true;
    if (mode == 1 || mode == 4) rate300 = true;

    if (!need(count)) return Failed(error);
    const uint8_t* ids = Bytes.data() + pos;
    pos += count;
    const uint8_t* cyls = nullptr;
    const uint8_t* heads = nullptr;
    if (headByte & 0x80) {
      if (!need(count)) return Failed(error);
      cyls = Bytes.data() + pos;
      pos += count;
    }
    if (headByte & 0x40) {
      if (!need(count)) return Failed(error);
      heads = Bytes.data() + pos;
      pos += count;
    }
    std::vector<size_t> sizes(count, NativeSize(sizeCode));
    if (sizeCode == 0xFF) {
      if (!need(2u * count)) return Failed(error);
      for (size_t k = 0; k < count; ++k) sizes[k] = ReadLE16(Bytes.data() + pos + 2 * k);
      pos += 2u * count;
    }
    size_t largest = 0;
    for (size_t size : sizes) largest = std::max(largest, size);
    if (largest > MaxSectorSize)
      return Failed(
          Format("The IMD track record at offset %d declares a sector of %d bytes, more than any sector holds.",
                 static_cast<int>(recordStart), static_cast<int>(largest)));
    // Only sectors with data take bytes; one without keeps its size for the code it stands for.
    size_t total = 0;

    if (disk.GetSides() <= head) disk.SetSides(static_cast<uint8_t>(head + 1));
    for (auto& side : disk.Side)
      if (side->GetTracks() <= cyl) side->SetTracks(static_cast<uint8_t>(cyl + 1));
    TDSKTrack& track = *disk.Side[head]->Track[cyl];
    track.Track = cyl;
    track.Side = head;
    track.DataRate = trackMode.Rate;
    track.RecordingMode = trackMode.Recording;
    track.SectorSize = static_cast<uint16_t>(count ? sizes[0] : 0);
    track.GapLength = ReadGap;
    track.Filler = ReadFiller;
    track.SetSectors(count);
    for (uint8_t k = 0; k < count; ++k) {
      if (!need(1)) return Failed(error);
      const uint8_t record = Bytes[pos++];
      const uint8_t c = cyls ? cyls[k] : cyl, h = heads ? heads[k] : head;
      const uint8_t n = sizeCode == 0xFF ? SizeCodeFor(sizes[k]) : sizeCode;
      if (record > 8)
        return Failed(Format("The IMD sector record at offset %d has type %d, which IMD does not define.",
                             static_cast<int>(pos - 1), record));
      TDSKSector& sector = *track.Sector[k];
      if (record == 0) {
        SetSector(track, k, c, h, ids[k], n, nullptr, 0);  // no data was read: nothing stored
        continue;
      }
      total += sizes[k];
      if (total > 65536)
        return Failed(Format("The IMD track record at offset %d declares %d bytes of sectors, more than a track holds.",
                             static_cast<int>(recordStart), static_cast<int>(total)));
      const int kind = record - 1;
      if (kind & 1) {
        if (!need(1)) return Failed(error);
        SetSector(track, k, c, h, ids[k], n, nullptr, sizes[k]);
        sector.Data.Fill(0, sizes[k], Bytes[pos++]);
      } else {
        if (!need(sizes[k])) return Failed(error);
        SetSector(track, k, c, h, ids[k], n, Bytes.data() + pos, sizes[k]);
        pos += sizes[k];
      }
      if (kind & 2) sector.FDCStatus[2] |= 0x40;
      if (kind & 4) {
        sector.FDCStatus[1] |= 0x20;
        sector.FDCStatus[2] |= 0x20;
      }
    }
  }
  // Logical numbers follow the side order a DSK file would give.
  for (auto& side : disk.Side)
    for (size_t t = 0; t < side->Track.size(); ++t) {
      TDSKTrack& track = *side->Track[t];
      track.Track = static_cast<uint8_t>(t);
      track.Side = side->Side;
      track.Logical = static_cast<uint16_t>(t * disk.GetSides() + side->Side);
    }
  image->ContainerName = "IMD";
  TakeCreator(comment, *image);
  image->ContainerComment = comment;
  std::vector<std::string> notes;
  if (rate300)
    notes.push_back(
        "Some tracks were recorded at 300 kbit/s; the image keeps them as double density, which reads as 250 kbit/s.");
  TContainerLoad load;
  AddImage(load, Context.Name, std::move(image), Bytes.size(), std::move(notes));
  return load;
}

// ---- writing ------------------------------------------------------------------------------

// The IMD record of a sector: what IMD can say about its status, and whether that is all.
struct TImdFlags {
  bool Deleted, Error, Whole;
};
TImdFlags ImdFlags(const TDSKSector& X) {
  const bool other = (X.FDCStatus[1] & ~0x20) || (X.FDCStatus[2] & ~0x60) ||
                     bool(X.FDCStatus[1] & 0x20) != bool(X.FDCStatus[2] & 0x20);
  return {bool(X.FDCStatus[2] & 0x40), bool(X.FDCStatus[2] & 0x20), !other};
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

std::vector<TLoss> Losses(const TDSKImage& Image, TContainerTarget) {
  TLosses losses;
  const TDSKDisk& disk = Image.Disk();
  for (size_t s = 0; s < disk.Side.size(); ++s)
    for (size_t t = 0; t < disk.Side[s]->Track.size(); ++t) {
      const TDSKTrack& track = *disk.Side[s]->Track[t];
      const TImdPlan plan = PlanImdTrack(track);
      if (plan.Table) losses.Add(lkSize, Where(s, t));
      GapLosses(track, s, t, losses);
      for (size_t k = 0; k < track.Sector.size(); ++k) {
        const TDSKSector& x = *track.Sector[k];
        const TImdSector& planned = plan.Sectors[k];
        if (!ImdFlags(x).Whole || (x.DataSize() == 0 && (x.FDCStatus[1] || x.FDCStatus[2])))
          losses.Add(lkFDC, Where(s, t, x) + Status(x));
        if (planned.Data && x.StoredSize() != planned.Length)
          losses.Add(lkLength, Where(s, t, x) +
                                   Format(" (stored %u, size %d)", x.StoredSize(), static_cast<int>(planned.Length)));
        if (planned.ReadN != x.FDCSize)
          losses.Add(lkSizeCode, Where(s, t, x) + Format(" (N %d, read back as %d)", x.FDCSize, planned.ReadN));
      }
    }
  // The comment keeps the creator beside its own text.
  if (HasForeignCreator(Image) && CreatorText(Image.Creator()).empty())
    losses.Add(lkCreator, "\"" + Image.Creator() + "\"");
  return losses.Lines("IMD", true);
}

std::string Refusal(const TDSKImage& Image, TContainerTarget) {
  if (Image.Disk().GetSides() > 2) return "An IMD file holds at most 2 sides.";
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

void Write(const TDSKImage& Image, TContainerTarget, TByteSink& Sink) {
  std::vector<uint8_t> out;
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%d/%m/%Y %H:%M:%S", &local);
  std::string header = std::string("IMD Quilvane ") + QUILVANE_VERSION + ": " + stamp + "\r\n";
  if (const std::string creator = CreatorText(Image.Creator()); HasForeignCreator(Image) && !creator.empty())
    header += std::string(CreatorLine) + creator + "\r\n";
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
        const TImdFlags flags = ImdFlags(x);
        std::vector<uint8_t> data;
        PutSector(data, &x, planned.Length, 0);
        const bool same = std::all_of(data.begin(), data.end(), [&](uint8_t b) { return b == data[0]; });
        out.push_back(static_cast<uint8_t>(1 + (same ? 1 : 0) + (flags.Deleted ? 2 : 0) + (flags.Error ? 4 : 0)));
        if (same)
          out.push_back(data[0]);
        else
          out.insert(out.end(), data.begin(), data.end());
      }
    }
  Sink.Write(out.data(), out.size());
}

constexpr const char* Extensions[] = {".imd"};
constexpr TFormatTarget Targets[] = {{ctIMD, "imd", "", "IMD"}};

}  // namespace

const TFormat ImdFormat = {
    .Info = {"imd", "IMD (ImageDisk)", Extensions, Targets, false},
    .Identify = Identify,
    .Read = Read,
    .Refusal = Refusal,
    .Losses = Losses,
    .Write = Write,
};

}  // namespace quilvane::formats
