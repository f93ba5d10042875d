// MFI: the header, the track table and each track's events, to flux intervals and a model
// image through the codec.

#include "Flux/Mfi.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "DskImage.h"
#include "Flux/FluxDecode.h"

namespace quilvane::flux {

namespace {

// Turns the bytes of a disk image into a model image. The header is checked and the track table
// sized before anything is allocated; then one pass over the table sorts out entries that cannot
// be used and lists the rest as work. ForEachTrack inflates each listed track through the caller's
// function, turns its words into flux intervals and hands them to the codec. Workers share the
// input bytes but write only to their own track and note slot, and the notes are merged in table
// order afterwards.
constexpr size_t HeaderSize = 32;
constexpr size_t EntrySize = 16;
// Event types of the current format (bits 28-31: 0 a transition, 1 and 2 open a zone
// without flux, 3 closes it) and levels of the old one.
constexpr uint32_t MgF = 0;
constexpr uint32_t OldA = 0, OldB = 1;

// Does no bounds check, so callers make sure At + 3 is inside Bytes. The top byte is cast first
// because shifting it as an int could reach the sign bit.
uint32_t LE32(std::span<const uint8_t> Bytes, size_t At) {
  return Bytes[At] | Bytes[At + 1] << 8 | Bytes[At + 2] << 16 | static_cast<uint32_t>(Bytes[At + 3]) << 24;
}

// Longer results are cut to 239 characters by snprintf.
std::string Text(const char* Format, long A = 0, long B = 0, long C = 0) {
  char buffer[240];
  std::snprintf(buffer, sizeof buffer, Format, A, B, C);
  return buffer;
}

}  // namespace

// Word lengths add up to a 64-bit position, and each accepted transition stores its distance from
// the one before. Trailing bytes that do not fill a word are ignored, and the stretch from the
// last transition to the end of the turn gives no interval.
std::vector<uint32_t> MfiIntervals(std::span<const uint8_t> Words, bool OldFormat) {
  std::vector<uint32_t> out;
  const size_t count = Words.size() / 4;
  out.reserve(count);
  uint64_t position = 0, last = 0;
  auto transition = [&](uint64_t At) {
    // Past a turn (MAME's HFE conversion runs a little over) is the next revolution's.
    if (At >= MfiTurn || (At == last && !out.empty())) return;
    out.push_back(static_cast<uint32_t>(At - last));
    last = At;
  };
  if (OldFormat) {
    // Zones of one level; a transition where A meets B.
    uint32_t previous = 0xFF;
    for (size_t w = 0; w < count; ++w) {
      const uint32_t word = LE32(Words, 4 * w);
      // Zones A 3000, B 5000, A 4000 put transitions at 3000 and 8000, so the intervals are 3000
      // and 5000. A zone of another level also becomes previous, so neither of its edges counts.
      const uint32_t level = word >> 28;
      if ((level == OldA || level == OldB) && (previous == OldA || previous == OldB) && level != previous)
        transition(position);
      previous = level;
      position += word & 0x0FFFFFFF;
    }
    // The transition at the index itself (first and last zones differ) starts no interval.
    return out;
  }
  for (size_t w = 0; w < count; ++w) {
    const uint32_t word = LE32(Words, 4 * w);
    // Every type moves the position, so a zone's length goes into the next interval: type 2 with
    // 5000, then type 0 with 3000, gives one interval of 8000.
    position += word & 0x0FFFFFFF;
    if (word >> 28 == MgF) transition(position);
  }
  return out;
}

// A bad header returns null with Error set; a bad track only adds a note and stays unformatted, so
// the other tracks are still read.
std::unique_ptr<TDSKImage> ReadMfi(std::span<const uint8_t> Bytes, const TMfiInflate& Inflate, std::string& Error,
                                   std::vector<std::string>& Notes) {
  Error.clear();
  // Sixteen bytes are compared, so the zero after the 15 letters must match too.
  const bool current = Bytes.size() >= 16 && std::memcmp(Bytes.data(), "MAMEFLOPPYIMAGE", 16) == 0;
  const bool old = Bytes.size() >= 16 && std::memcmp(Bytes.data(), "MESSFLOPPYIMAGE", 16) == 0;
  if (!current && !old) {
    Error = "The file is not an MFI image (no MAMEFLOPPYIMAGE header).";
    return nullptr;
  }
  if (Bytes.size() < HeaderSize) {
    Error = "The MFI file ends inside its header.";
    return nullptr;
  }
  // The top two bits are the resolution: 0x40000050 means 80 cylinders at resolution 1, hence 160
  // positions per head.
  const uint32_t cylinders = LE32(Bytes, 16) & 0x3FFFFFFF, resolution = LE32(Bytes, 16) >> 30;
  const uint32_t heads = LE32(Bytes, 20);
  if (resolution > 2) {
    Error = "The MFI header gives a track resolution MAME does not know (3).";
    return nullptr;
  }
  // Cylinder numbers are held in a uint8_t here, and the numbering loop near the end would not
  // finish with 256.
  if (cylinders == 0 || cylinders > 255) {
    Error = Text("The MFI header gives %ld cylinders; a disk has 1 to 255.", static_cast<long>(cylinders));
    return nullptr;
  }
  if (heads < 1 || heads > 2) {
    Error = Text("The MFI header gives %ld heads; a disk has one or two.", static_cast<long>(heads));
    return nullptr;
  }
  const size_t positions = size_t{cylinders} << resolution;
  const size_t entries = positions * heads;
  // Once this passes, the table reads below stay inside Bytes.
  if (HeaderSize + entries * EntrySize > Bytes.size()) {
    Error = Text("The MFI track table (%ld entries) runs past the end of the file.", static_cast<long>(entries));
    return nullptr;
  }

  auto image = std::make_unique<TDSKImage>();
  TDSKDisk& disk = image->Disk();
  disk.SetSides(static_cast<uint8_t>(heads));
  for (auto& side : disk.Side) side->SetTracks(static_cast<uint8_t>(cylinders));
  size_t between = 0;
  bool cut = false;
  // Each entry's note, in table order; the tracks to read.
  std::vector<std::string> notes(entries);
  struct TWork {
    size_t Entry;
    TDSKTrack* Track;
  };
  std::vector<TWork> work;
  for (size_t e = 0; e < entries; ++e) {
    const size_t at = HeaderSize + e * EntrySize;
    const uint32_t offset = LE32(Bytes, at), packed = LE32(Bytes, at + 4), size = LE32(Bytes, at + 8);
    // With two heads and resolution 1, entry 13 is position 6, head 1, which is cylinder 3;
    // position 7 is a half track.
    const size_t position = e / heads, head = e % heads;
    const size_t cylinder = position >> resolution;
    if (size == 0) continue;  // unformatted
    if (position & ((size_t{1} << resolution) - 1)) {
      ++between;  // a half or quarter track: no model track stands for it
      continue;
    }
    const std::string where = Text("MFI cylinder %ld head %ld", static_cast<long>(cylinder), static_cast<long>(head));
    // Subtracting avoids offset + packed, which could wrap in 32 bits and pass.
    if (offset > Bytes.size() || packed > Bytes.size() - offset) {
      cut = true;
      notes[e] = where +
                 ": its data run past the end of the file (the file is cut short); the track is left "
                 "unformatted.";
      continue;
    }
    // Checked before inflating, so a damaged size cannot ask for a huge buffer; events are whole
    // 4-byte words.
    if (size > MfiMaxTrackBytes || size % 4) {
      notes[e] = where + Text(
                             ": its data are said to inflate to %ld bytes, which is no track's; the track is left "
                             "unformatted.",
                             static_cast<long>(size));
      continue;
    }
    // Only whole-cylinder entries get here, so no two work items point to the same track.
    work.push_back({e, disk.Side[head]->Track[cylinder].get()});
  }
  ForEachTrack(work.size(), [&](size_t Index) {
    const size_t e = work[Index].Entry, at = HeaderSize + e * EntrySize;
    const uint32_t offset = LE32(Bytes, at), packed = LE32(Bytes, at + 4), size = LE32(Bytes, at + 8);
    TDSKTrack& track = *work[Index].Track;
    track.Track = static_cast<uint8_t>(e / heads >> resolution);
    track.Side = static_cast<uint8_t>(e % heads);
    track.Logical = static_cast<uint16_t>(track.Track * heads + track.Side);
    std::vector<uint8_t> words;
    if (!Inflate(Bytes.subspan(offset, packed), size, words)) {
      notes[e] = Text(
          "MFI cylinder %ld head %ld: its data could not be inflated (damaged zlib data); the track is "
          "left unformatted.",
          track.Track, track.Side);
      return;
    }
    const std::vector<std::vector<uint32_t>> revolutions = {MfiIntervals(words, old)};
    words = {};
    const double turn = MfiTurn;
    // A DD cell is 2 000 units whatever the drive's speed: a position is a share of a turn.
    DecodeFluxTrack(revolutions, std::span(&turn, 1), 2000, 800000, track);
  });
  for (std::string& note : notes)
    if (!note.empty()) Notes.push_back(std::move(note));
  // Counts table entries, so a half track used on both heads counts twice.
  if (between)
    Notes.push_back(
        Text("The MFI file holds %ld half or quarter tracks; they are not read.", static_cast<long>(between)));
  // Covers the tracks that had no work item too, so unformatted ones also carry their numbers.
  for (uint8_t s = 0; s < heads; ++s)
    for (uint8_t c = 0; c < cylinders; ++c) {
      TDSKTrack& track = *disk.Side[s]->Track[c];
      track.Track = c;
      track.Side = s;
      track.Logical = static_cast<uint16_t>(c * heads + s);
    }
  CompleteDecodeRecords(*image);
  AddDecodeNotes(*image, Notes);
  // Set only by data running past the end of the file; a track that fails to inflate gets just its
  // note.
  if (cut) image->AddMessage("The MFI file is cut short: the tracks past its end are missing.");
  image->ContainerName = "MFI";
  return image;
}

}  // namespace quilvane::flux
