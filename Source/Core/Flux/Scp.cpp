// SCP: header, track table, per-track revolution headers and big-endian tick counts, to
// flux intervals and a model image, and back to bytes.

#include "Flux/Scp.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>

#include "DskImage.h"
#include "Flux/FluxDecode.h"

namespace quilvane::flux {

namespace {

constexpr size_t HeaderSize = 0x10;
constexpr size_t TableEntries = 168;
constexpr size_t FirstTrackHeader = HeaderSize + 4 * TableEntries;  // 0x2B0
// Cells one revolution may make: an ED track at 300 RPM is 400 000, a slow drive adds 10 %.
constexpr size_t MaxCellsPerRevolution = 800000;

uint32_t LE32(std::span<const uint8_t> Bytes, size_t At) {
  return Bytes[At] | Bytes[At + 1] << 8 | Bytes[At + 2] << 16 | static_cast<uint32_t>(Bytes[At + 3]) << 24;
}
void PutLE32(std::vector<uint8_t>& Bytes, size_t At, uint32_t Value) {
  for (int i = 0; i < 4; ++i) Bytes[At + i] = static_cast<uint8_t>(Value >> (8 * i));
}

// The sum of the bytes, modulo 2³², as the header's checksum counts them. Eight bytes at a
// time in sixteen-bit lanes: a byte-wise loop over a whole dump costs as much as reading it.
uint32_t ByteSum(std::span<const uint8_t> Bytes) {
  uint32_t sum = 0;
  size_t i = 0;
  constexpr uint64_t Lanes = 0x00FF00FF00FF00FFull;
  while (Bytes.size() - i >= 8) {
    // 128 words add at most 128 × 2 × 255 to a lane: no lane overflows.
    uint64_t lanes = 0;
    for (size_t k = 0; k < 128 && Bytes.size() - i >= 8; ++k, i += 8) {
      uint64_t word;
      std::memcpy(&word, Bytes.data() + i, 8);
      lanes += (word & Lanes) + ((word >> 8) & Lanes);
    }
    for (int lane = 0; lane < 4; ++lane) sum += static_cast<uint32_t>((lanes >> (16 * lane)) & 0xFFFF);
  }
  for (; i < Bytes.size(); ++i) sum += Bytes[i];
  return sum;
}

std::string Text(const char* Format, long A = 0, long B = 0, long C = 0) {
  char buffer[240];
  std::snprintf(buffer, sizeof buffer, Format, A, B, C);
  return buffer;
}

// Where a revolution's samples lie in the file.
struct TRevolutionPlace {
  uint32_t IndexTime = 0;
  size_t Offset = 0, Count = 0;
  bool Cut = false;  // the file ends inside its samples
};
struct TTrackPlace {
  size_t Entry = 0;  // the table index
  uint8_t Cylinder = 0, Head = 0;
  std::vector<TRevolutionPlace> Revolutions;
};

// The samples of a revolution as intervals: 0 adds 65 536 ticks to the next one.
std::vector<uint32_t> Intervals(std::span<const uint8_t> Bytes, const TRevolutionPlace& Place) {
  std::vector<uint32_t> out;
  out.reserve(Place.Count);
  uint64_t pending = 0;
  const uint8_t* at = Bytes.data() + Place.Offset;
  for (size_t i = 0; i < Place.Count; ++i, at += 2) {
    const uint32_t sample = static_cast<uint32_t>(at[0] << 8 | at[1]);
    if (sample == 0) {
      pending += 65536;
      continue;
    }
    pending += sample;
    out.push_back(static_cast<uint32_t>(std::min<uint64_t>(pending, std::numeric_limits<uint32_t>::max())));
    pending = 0;
  }
  return out;
}

}  // namespace

std::vector<uint8_t> ScpFileBytes(const TScpFile& File) {
  std::vector<uint8_t> out(FirstTrackHeader, 0);
  std::memcpy(out.data(), "SCP", 3);
  out[3] = File.Version;
  out[4] = File.DiskType;
  out[5] = File.Revolutions;
  uint8_t first = 0xFF, last = 0;
  for (const TScpTrack& track : File.Tracks) {
    first = std::min(first, track.Number);
    last = std::max(last, track.Number);
  }
  out[6] = File.Tracks.empty() ? 0 : first;
  out[7] = last;
  out[8] = File.Flags;
  out[9] = 0;
  out[10] = File.Heads;
  out[11] = File.Resolution;
  for (const TScpTrack& track : File.Tracks) {
    if (track.Number >= TableEntries) continue;
    const size_t start = out.size();
    PutLE32(out, HeaderSize + 4 * track.Number, static_cast<uint32_t>(start));
    out.resize(start + 4 + 12 * size_t{File.Revolutions}, 0);
    std::memcpy(out.data() + start, "TRK", 3);
    out[start + 3] = track.Number;
    for (size_t r = 0; r < File.Revolutions && r < track.Revolutions.size(); ++r) {
      const TScpRevolution& revolution = track.Revolutions[r];
      const size_t data = out.size();
      for (uint32_t interval : revolution.Intervals) {
        // No interval ends on an overflow sample: a whole multiple of 65 536 gains a tick.
        if (interval == 0) interval = 1;
        while (interval > 65535) {
          out.push_back(0);
          out.push_back(0);
          interval -= 65536;
        }
        if (interval == 0) interval = 1;
        out.push_back(static_cast<uint8_t>(interval >> 8));
        out.push_back(static_cast<uint8_t>(interval));
      }
      const size_t at = start + 4 + 12 * r;
      PutLE32(out, at, revolution.IndexTime);
      PutLE32(out, at + 4, static_cast<uint32_t>((out.size() - data) / 2));
      PutLE32(out, at + 8, static_cast<uint32_t>(data - start));
    }
  }
  const uint32_t sum = ByteSum(std::span(out).subspan(HeaderSize));
  PutLE32(out, 12, File.Flags & ScpReadWrite ? 0 : sum);
  return out;
}

std::unique_ptr<TDSKImage> ReadScp(std::span<const uint8_t> Bytes, std::string& Error,
                                   std::vector<std::string>& Notes) {
  Error.clear();
  if (Bytes.size() < 3 || std::memcmp(Bytes.data(), "SCP", 3) != 0) {
    Error = "The file is not an SCP image (no SCP header).";
    return nullptr;
  }
  if (Bytes.size() < HeaderSize) {
    Error = "The SCP file ends inside its header.";
    return nullptr;
  }
  TScpFile file;
  file.Version = Bytes[3];
  file.DiskType = Bytes[4];
  file.Revolutions = Bytes[5];
  file.Flags = Bytes[8];
  file.Heads = Bytes[10];
  file.Resolution = Bytes[11];
  if (file.Revolutions == 0) {
    Error = "The SCP header gives 0 revolutions per track.";
    return nullptr;
  }
  if (Bytes[9] != 0 && Bytes[9] != 16) {
    Error = Text("The SCP header gives flux samples of %ld bits; only 16-bit samples are known.", Bytes[9]);
    return nullptr;
  }
  if (file.Flags & ScpExtended) {
    Error = "The SCP file is of a tape or hard disk (extended mode), not of a floppy disk.";
    return nullptr;
  }
  if (file.Heads > 2) {
    Error = Text("The SCP header gives heads %ld; it is 0 (both sides), 1 or 2.", file.Heads);
    return nullptr;
  }
  const size_t tripleBytes = 12 * size_t{file.Revolutions};

  // The table: some writers stop it short, where the first track's header begins.
  std::vector<std::pair<size_t, uint32_t>> entries;
  size_t tableEnd = std::min(Bytes.size(), FirstTrackHeader);
  for (size_t i = 0; i < TableEntries && HeaderSize + 4 * (i + 1) <= tableEnd; ++i) {
    const uint32_t offset = LE32(Bytes, HeaderSize + 4 * i);
    if (offset == 0) continue;
    if (offset < HeaderSize + 4 * (i + 1)) break;  // a header inside the table: the table ended
    tableEnd = std::min<size_t>(tableEnd, offset);
    entries.emplace_back(i, offset);
  }
  // Track numbers are cylinder × 2 + head; single-sided files of older tools number them
  // consecutively, which shows as both even and odd entries being used.
  bool even = false, odd = false;
  for (const auto& entry : entries) (entry.first % 2 ? odd : even) = true;
  const bool consecutive = file.Heads != 0 && even && odd;
  auto cylinderOf = [&](size_t Entry) { return consecutive ? Entry : Entry / 2; };
  auto headOf = [&](size_t Entry) { return consecutive ? size_t{file.Heads} - 1 : Entry % 2; };
  auto where = [&](size_t Entry) {
    return Text("SCP track %ld (cylinder %ld side %ld)", static_cast<long>(Entry), static_cast<long>(cylinderOf(Entry)),
                static_cast<long>(headOf(Entry)));
  };

  std::vector<TTrackPlace> places;
  bool cut = false;
  for (const auto& [i, offset] : entries) {
    if (offset + size_t{4} + tripleBytes > Bytes.size()) {
      Notes.push_back(where(i) +
                      ": its header lies past the end of the file (the file is cut short); the track is left "
                      "unformatted.");
      cut = true;
      continue;
    }
    if (std::memcmp(Bytes.data() + offset, "TRK", 3) != 0) {
      Notes.push_back(where(i) +
                      Text(": no TRK header at offset %ld; the track is left unformatted.", static_cast<long>(offset)));
      continue;
    }
    if (Bytes[offset + 3] != i)
      Notes.push_back(where(i) + Text(": its header gives track %ld; the table's place is taken.", Bytes[offset + 3]));
    TTrackPlace& place = places.emplace_back();
    place.Entry = i;
    for (size_t r = 0; r < file.Revolutions; ++r) {
      const size_t at = offset + 4 + 12 * r;
      TRevolutionPlace revolution;
      revolution.IndexTime = LE32(Bytes, at);
      revolution.Count = LE32(Bytes, at + 4);
      revolution.Offset = offset + size_t{LE32(Bytes, at + 8)};
      if (revolution.Count == 0 || revolution.IndexTime == 0) {
        revolution.Count = 0;
        place.Revolutions.push_back(revolution);
        continue;
      }
      if (revolution.Offset >= Bytes.size()) {
        revolution.Count = 0;
        revolution.Cut = true;
      } else if ((Bytes.size() - revolution.Offset) / 2 < revolution.Count) {
        revolution.Count = (Bytes.size() - revolution.Offset) / 2;
        revolution.Cut = true;
      }
      place.Revolutions.push_back(revolution);
    }
    // Empty revolutions at the end are what some writers leave; the others are said.
    while (!place.Revolutions.empty() && place.Revolutions.back().Count == 0 && !place.Revolutions.back().Cut)
      place.Revolutions.pop_back();
    for (size_t r = 0; r < place.Revolutions.size(); ++r) {
      const TRevolutionPlace& revolution = place.Revolutions[r];
      if (revolution.Cut) {
        Notes.push_back(where(i) + Text(" revolution %ld: its flux runs past the end of the file (the file is cut "
                                        "short); only what the file holds is read.",
                                        static_cast<long>(r + 1)));
      } else if (revolution.Count == 0) {
        Notes.push_back(where(i) + Text(" revolution %ld holds no flux; it is skipped.", static_cast<long>(r + 1)));
      }
    }
    // Without index cueing the first revolution starts anywhere: only whole ones are read.
    if (!(file.Flags & ScpIndex) && place.Revolutions.size() > 1) place.Revolutions.erase(place.Revolutions.begin());
  }

  // Revolutions lie back to back: samples counted twice mean revolutions that overlap, and
  // reading them would cost many times the file.
  uint64_t samples = 0;
  for (const TTrackPlace& place : places)
    for (const TRevolutionPlace& revolution : place.Revolutions) samples += revolution.Count;
  if (samples > Bytes.size() / 2) {
    Error = Text(
        "The SCP file's tracks give %ld flux samples, more than its %ld bytes hold: their revolutions "
        "overlap, so the file is damaged.",
        static_cast<long>(samples), static_cast<long>(Bytes.size()));
    return nullptr;
  }

  // The disk is as large as the table says, tracks that could not be read included: a
  // file cut short keeps its size, its missing tracks unformatted.
  uint8_t sides = 1, cylinders = 0;
  for (const auto& entry : entries) {
    sides = std::max<uint8_t>(sides, static_cast<uint8_t>(headOf(entry.first) + 1));
    cylinders = std::max<uint8_t>(cylinders, static_cast<uint8_t>(cylinderOf(entry.first) + 1));
  }
  for (TTrackPlace& place : places) {
    place.Cylinder = static_cast<uint8_t>(cylinderOf(place.Entry));
    place.Head = static_cast<uint8_t>(headOf(place.Entry));
    for (const TRevolutionPlace& revolution : place.Revolutions) cut = cut || revolution.Cut;
  }
  if (places.empty()) {
    Error = cut || Bytes.size() < FirstTrackHeader ? "The SCP file is cut short: none of its tracks is in it."
                                                   : "The SCP file holds no track.";
    return nullptr;
  }

  if (!(file.Flags & ScpReadWrite) && LE32(Bytes, 12) != 0) {
    if (ByteSum(Bytes.subspan(HeaderSize)) != LE32(Bytes, 12))
      Notes.push_back("The SCP file's checksum does not match its bytes: the file may be damaged.");
  }
  if ((file.Flags & ScpFooter) && (Bytes.size() < 48 || std::memcmp(Bytes.data() + Bytes.size() - 4, "FPCS", 4) != 0))
    Notes.push_back("The SCP header says a footer ends the file, but there is none: the file may be cut short.");

  auto image = std::make_unique<TDSKImage>();
  TDSKDisk& disk = image->Disk();
  disk.SetSides(sides);
  for (auto& side : disk.Side) side->SetTracks(cylinders);
  for (uint8_t s = 0; s < sides; ++s)
    for (uint8_t c = 0; c < cylinders; ++c) {
      TDSKTrack& track = *disk.Side[s]->Track[c];
      track.Track = c;
      track.Side = s;
      track.Logical = static_cast<uint16_t>(c * sides + s);
    }
  const double nominal = 2000.0 / file.TickNs();
  ForEachTrack(places.size(), [&](size_t Index) {
    const TTrackPlace& place = places[Index];
    std::vector<std::vector<uint32_t>> revolutions;
    std::vector<double> times;
    // A revolution the file's end cuts short is read only when no whole one is there: its
    // IDs' places along the turn would not match a whole revolution's.
    const bool whole = std::any_of(place.Revolutions.begin(), place.Revolutions.end(),
                                   [](const TRevolutionPlace& R) { return R.Count > 0 && !R.Cut; });
    for (const TRevolutionPlace& revolution : place.Revolutions) {
      if (revolution.Count == 0 || (whole && revolution.Cut)) continue;
      revolutions.push_back(Intervals(Bytes, revolution));
      times.push_back(revolution.Cut ? 0.0 : revolution.IndexTime);
    }
    TDSKTrack& track = *disk.Side[place.Head]->Track[place.Cylinder];
    DecodeFluxTrack(revolutions, times, nominal, MaxCellsPerRevolution, track);
  });
  CompleteDecodeRecords(*image);
  AddDecodeNotes(*image, Notes);
  // Damaged, as a DSK file cut short is: the disk read is not the whole disk dumped.
  if (cut) image->AddMessage("The SCP file is cut short: the tracks past its end are missing or partly read.");
  image->ContainerName = "SCP";
  return image;
}

}  // namespace quilvane::flux
