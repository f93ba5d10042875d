#pragma once
// What a saved and reloaded model must still hold, in each variant. Shared by the
// round-trip fuzz targets and the round-trip property test.
//
// Not carried by either variant:
//   - the creator text (every file we write says "QORN Disk Man"), the file size,
//     the messages and the corrupt flag of the first load;
//   - a sector's declared size (AdvertisedSize): a reload declares what was written;
//   - sector bytes past StoredSize.
// A save in the variant the file was read in writes back, besides, every byte of the file
// the model does not hold (SameButCreator); a conversion writes clean bytes.
// The standard variant holds no lengths, so it takes only sectors whose DataSize is
// the size of their FDCSize code; a standard save of any other is refused
// (StandardCarriesAll), and what it does write carries everything else.
// Not carried by the extended variant:
//   - the header fields of a track without sectors that no extended file gave a block
//     (HadBlock): it gets no block;
//   - with Compress, the sectors of a track that holds no data: it gets no block.

#include <algorithm>
#include <string>
#include <vector>

#include "DSKFormat.h"
#include "DskImage.h"
#include "DskLint.h"

namespace roundtrip {

inline uint32_t TrackData(const quilvane::TDSKTrack& TrackRef) {
  uint32_t total = 0;
  for (const auto& sector : TrackRef.Sector) total += sector->StoredSize();
  return total;
}

// Whether the standard variant can carry every sector of the image exactly, and so
// whether a standard save may succeed.
inline bool StandardCarriesAll(const quilvane::TDSKImage& Image) {
  for (const auto& side : Image.Disk().Side)
    for (const auto& track : side->Track)
      for (const auto& sector : track->Sector) {
        if (sector->StoredSize() != quilvane::SizeOfCode(sector->FDCSize)) return false;
        // The track header's one size code stands for every sector of the track.
        if (sector->FDCSize != track->Sector[0]->FDCSize) return false;
      }
  return true;
}

// The size a standard file's track header gives a track after a save: its sectors' own.
inline uint16_t StandardTrackSize(const quilvane::TDSKTrack& TrackRef) {
  if (TrackRef.GetIsFormatted()) return quilvane::SizeOfCode(TrackRef.Sector[0]->FDCSize);
  return quilvane::SizeOfCode(quilvane::GetFDCSectorSize(TrackRef.SectorSize));
}

// Empty when Back is what Original becomes after a save in Format; else the first difference.
inline std::string Difference(const quilvane::TDSKImage& Original, const quilvane::TDSKImage& Back,
                              quilvane::TDSKImageFormat Format, bool Compress) {
  const bool extended = Format == quilvane::diExtendedDSK;
  const quilvane::TDSKDisk& a = Original.Disk();
  const quilvane::TDSKDisk& b = Back.Disk();
  if (!extended && !StandardCarriesAll(Original)) return "a standard save took sectors it cannot hold";
  if (a.GetSides() != b.GetSides()) return "side count";
  for (size_t s = 0; s < a.Side.size(); ++s) {
    const quilvane::TDSKSide& sa = *a.Side[s];
    const quilvane::TDSKSide& sb = *b.Side[s];
    const std::string where = "side " + std::to_string(s);
    if (sb.Side != s) return where + ": side number";
    if (sa.GetTracks() != sb.GetTracks()) return where + ": track count";
    for (size_t t = 0; t < sa.Track.size(); ++t) {
      const quilvane::TDSKTrack& ta = *sa.Track[t];
      const quilvane::TDSKTrack& tb = *sb.Track[t];
      const std::string at = where + " track " + std::to_string(t);
      const bool hasData = TrackData(ta) > 0;
      if (ta.Logical != tb.Logical) return at + ": logical number";
      const bool keepsHeader = !extended || (Compress ? hasData : ta.GetIsFormatted() || ta.HadBlock);
      if (tb.HadBlock != (extended && keepsHeader)) return at + ": block kept or dropped wrongly";
      // A blank track the file ended before is left out again by a re-save in the same
      // variant, so it reads back without a header (a written block gives a size code).
      const bool leftOut = !extended && !ta.GetIsFormatted() && !tb.GetIsFormatted() && tb.SectorSize == 0;
      if (keepsHeader && !leftOut) {
        if (ta.Track != tb.Track || ta.Side != tb.Side) return at + ": track or side number";
        if (ta.Filler != tb.Filler || ta.GapLength != tb.GapLength) return at + ": filler or gap";
        if (ta.DataRate != tb.DataRate || ta.RecordingMode != tb.RecordingMode) return at + ": rate or mode";
        const uint16_t size =
            extended ? quilvane::SizeOfCode(quilvane::GetFDCSectorSize(ta.SectorSize)) : StandardTrackSize(ta);
        if (size != tb.SectorSize) return at + ": sector size";
      }
      const bool keepsSectors = !extended || !Compress || hasData;
      if (!keepsSectors) {
        if (tb.GetSectors() != 0) return at + ": sectors where none were written";
        continue;
      }
      if (ta.GetSectors() != tb.GetSectors()) return at + ": sector count";
      for (size_t k = 0; k < ta.Sector.size(); ++k) {
        const quilvane::TDSKSector& x = *ta.Sector[k];
        const quilvane::TDSKSector& y = *tb.Sector[k];
        const std::string in = at + " sector " + std::to_string(k);
        if (y.Sector != k) return in + ": slot";
        if (x.ID != y.ID || x.Track != y.Track || x.Side != y.Side || x.FDCSize != y.FDCSize) return in + ": ID field";
        if (x.FDCStatus[1] != y.FDCStatus[1] || x.FDCStatus[2] != y.FDCStatus[2]) return in + ": status bytes";
        if (x.DataSize() != y.DataSize() || x.StoredSize() != y.StoredSize()) return in + ": data size";
        for (size_t i = 0; i < x.StoredSize(); ++i)
          if (x.StoredByte(i) != y.StoredByte(i)) return in + ": byte " + std::to_string(i);
      }
    }
  }
  return {};
}

// The loader's own messages: those that are not findings of the structure lint, which
// only describes what the file holds.
inline std::vector<std::string> LoaderMessages(const quilvane::TDSKImage& Image) {
  std::vector<std::string> messages = Image.Messages;
  for (const quilvane::TLintFinding& finding : LintImage(Image)) {
    const auto found = std::find(messages.begin(), messages.end(), finding.Text);
    if (found != messages.end()) messages.erase(found);
  }
  return messages;
}

// Original as a save in its own variant, without edits, writes it back: the bytes it
// held in the wrong place put right. Rate and mode found at track header bytes 0x0D and
// 0x0E move to 0x12 and 0x13; a standard track's header takes its sectors' size code.
inline std::vector<uint8_t> Resaved(const std::vector<uint8_t>& Original, const quilvane::TDSKImage& Image) {
  using namespace quilvane;
  std::vector<uint8_t> out = Original;
  const uint8_t* base = Image.HeaderBytes().data();
  if (!base) return out;
  for (const auto& side : Image.Disk().Side)
    for (const auto& track : side->Track) {
      const std::span<const uint8_t> header = track->Kept.Header;
      if (header.empty()) continue;
      const auto at = static_cast<size_t>(header.data() - base);
      if (MisplacedRateAndMode(header)) {
        out[at + TTrkInfoBlock::TIB_DataRate] = header[TTrkInfoBlock::TIB_OldDataRate];
        out[at + TTrkInfoBlock::TIB_RecordingMode] = header[TTrkInfoBlock::TIB_OldRecordingMode];
        out[at + TTrkInfoBlock::TIB_OldDataRate] = 0;
        out[at + TTrkInfoBlock::TIB_OldRecordingMode] = 0;
      }
      if (Image.FileFormat == diStandardDSK && track->GetIsFormatted() && header.size() > TTrkInfoBlock::TIB_SectorSize)
        out[at + TTrkInfoBlock::TIB_SectorSize] = track->Sector[0]->FDCSize;
    }
  return out;
}

// Whether Saved is Original but for the creator field: what a save in a file's own
// variant, without edits, must give for a file that loaded without messages.
inline bool SameButCreator(const std::vector<uint8_t>& Original, const std::vector<uint8_t>& Saved) {
  if (Original.size() != Saved.size()) return false;
  const auto from = static_cast<std::ptrdiff_t>(quilvane::TDSKInfoBlock::Disk_Creator);
  const auto to = from + static_cast<std::ptrdiff_t>(quilvane::TDSKInfoBlock::Disk_CreatorLen);
  return std::equal(Original.begin(), Original.begin() + from, Saved.begin()) &&
         std::equal(Original.begin() + to, Original.end(), Saved.begin() + to);
}

}  // namespace roundtrip
