/*
 * Compares what a loaded image kept of its file with what its disk model needs, and words each
 * mismatch as a finding. LintImage goes through the track blocks first, then the blocks the file
 * ends before, then the bytes after the last track, and the findings keep that order. It depends
 * on the kept headers, block sizes and offsets that the loader fills in, so ReadDSK calls it as
 * its last step and copies the sentences into the image's messages. CheckImage adds the copy
 * features of the disk, and CheckReportLines flattens both into lines for display.
 */
#include "DskLint.h"

#include <algorithm>
#include <cstring>

#include "DSKFormat.h"
#include "Utils.h"

namespace quilvane {

namespace {

// Header-only Track-Info blocks at Bytes' start, one per 256 bytes.
size_t StrayHeaders(std::span<const uint8_t> Bytes) {
  // Ten letters without the line end, the same test ReadTrack uses to accept a track block.
  constexpr std::string_view signature = DiskInfoTrack.substr(0, 10);
  size_t count = 0;
  // The size test comes first, so the comparison stays inside Bytes and a partial header at the
  // end is not counted: 600 bytes that start with two headers give 2 and leave 88 for the caller.
  while ((count + 1) * TTrkInfoBlock::HeaderSize <= Bytes.size() &&
         std::memcmp(Bytes.data() + count * TTrkInfoBlock::HeaderSize, signature.data(), signature.size()) == 0)
    ++count;
  return count;
}

// The two checks exclude each other: an extended file stores a length for each sector, so copies
// can show, while a standard file's lengths come from the size codes alone. The k in a finding is
// the sector's position in the track, not its ID.
void LintSectors(std::vector<TLintFinding>& Out, const TDSKTrack& TrackRef, int S, int T, bool Extended) {
  bool mixed = false;
  for (int k = 0; k < TrackRef.GetSectors(); ++k) {
    const TDSKSector& sector = *TrackRef.Sector[k];
    // Bit 0x20 of status register 2 is the controller's data error in the data field. Several
    // copies together with that error are left unreported.
    if (Extended && sector.GetCopyCount() > 1 && !(sector.FDCStatus[2] & 0x20))
      Out.push_back(
          {S, T, k,
           Format("Side %d track %d sector %d stores %u bytes, %d copies of %d, but has no data error; "
                  "other tools read it as one sector and gap bytes.",
                  S, T, k, static_cast<unsigned>(sector.StoredSize()), sector.GetCopyCount(), sector.NativeSize())});
    // Once a track: the first sector whose size differs moves every one after it.
    if (!Extended && !mixed && sector.DataSize() && SizeOfCode(sector.FDCSize) != TrackRef.SectorSize) {
      mixed = true;
      // The test compares bytes, because ReadTrack stores the track's size through SizeOfCode;
      // GetFDCSectorSize turns it back into a code for the sentence.
      Out.push_back({S, T, k,
                     Format("Side %d track %d sector %d has size code %d but the track header says %d; other tools "
                            "read this track's data at other offsets.",
                            S, T, k, sector.FDCSize, GetFDCSectorSize(TrackRef.SectorSize))});
    }
  }
}

// What a strict reader of the Offset-Info block checks: the two bytes after its
// signature are 0, and each track with sectors has a length, with every offset below it
// and above the one before. Such a reader ignores the whole block otherwise.
void LintOffsetInfo(std::vector<TLintFinding>& Out, const TDSKImage& Image, std::span<const uint8_t> Block) {
  constexpr const char* ignored = "; other tools ignore the block.";
  const size_t zero = DiskSectorOffsetBlock.size(), flags = zero + 1;
  // The flags byte is the later of the two, so one size test covers both reads.
  if (Block.size() > flags && (Block[zero] || Block[flags]))
    Out.push_back({-1, -1, -1,
                   Format("The Offset-Info block's bytes 13 and 14 (a zero and its flags) are %d and %d, not 0 and 0%s",
                          Block[zero], Block[flags], ignored)});
  const TDSKDisk& disk = Image.Disk();
  const int sides = disk.GetSides();
  const int tracks = sides ? disk.Side[0]->GetTracks() : 0;
  int covered = 0;
  for (int t = 0; t < tracks; ++t)
    for (int s = 0; s < sides; ++s) {
      const TDSKTrack& track = *disk.Side[s]->Track[t];
      // Unformatted tracks count as covered too, so this must come before the skip below.
      // ReadOffsetInfo sets HasOffsets only when the slot's whole entry lies in the block.
      covered += track.Kept.HasOffsets;
      if (!track.Kept.HasOffsets || !track.GetIsFormatted()) continue;
      // With a length of 0 no offset could be below it, so the track gets this one finding instead
      // of one about a sector.
      if (track.Kept.TrackLength == 0) {
        Out.push_back({s, t, -1,
                       Format("Side %d track %d: the Offset-Info block gives it no length though it has sectors%s", s,
                              t, ignored)});
        continue;
      }
      for (int k = 0; k < track.GetSectors(); ++k) {
        if (!track.SectorOffsetProblem(static_cast<size_t>(k))) continue;
        const int offset = track.SectorOffset(static_cast<size_t>(k));
        // Tells the two problems apart for the sentence. The other branch reads sector k - 1, so
        // SectorOffsetProblem must flag sector 0 only for an offset not below the length.
        if (offset >= track.Kept.TrackLength)
          Out.push_back({s, t, k,
                         Format("Side %d track %d sector %d: its Offset-Info offset %d is not below the track's "
                                "length of %d%s",
                                s, t, k, offset, track.Kept.TrackLength, ignored)});
        else
          Out.push_back({s, t, k,
                         Format("Side %d track %d sector %d: its Offset-Info offset %d is not after the one before "
                                "it (%d)%s",
                                s, t, k, offset, track.SectorOffset(static_cast<size_t>(k - 1)), ignored)});
        break;  // once a track: the rest of its entry is as doubtful
      }
    }
  if (covered < tracks * sides)
    Out.push_back({-1, -1, -1, Format("The Offset-Info block covers %d of the %d tracks.", covered, tracks * sides)});
}

}  // namespace

std::vector<TLintFinding> LintImage(const TDSKImage& Image) {
  std::vector<TLintFinding> out;
  const std::span<const uint8_t> header = Image.HeaderBytes();
  // Guards the reads at fixed header positions further down.
  if (header.size() < TDSKInfoBlock::Size) return out;
  const bool extended = Image.FileFormat == diExtendedDSK;
  const TDSKDisk& disk = Image.Disk();
  const int sides = disk.GetSides();
  const int tracks = sides ? disk.Side[0]->GetTracks() : 0;
  if (extended && tracks * sides > MaxTracks)
    out.push_back({-1, -1, -1,
                   Format("The header declares %d track blocks but the track size table holds only %d.", tracks * sides,
                          MaxTracks)});
  const size_t stdSize = ReadLE16(header.data() + TDSKInfoBlock::Disk_StdTrackSize);
  // The largest need of any block read, gathered in the loop and compared with the one standard
  // track size after it.
  size_t stdNeeded = 0;
  for (int t = 0; t < tracks; ++t)
    for (int s = 0; s < sides; ++s) {
      const TDSKTrack& track = *disk.Side[s]->Track[t];
      const TDSKTrack::TKeptBlock& kept = track.Kept;
      // A slot without a block has nothing to measure; the second pass decides whether the header
      // named one.
      if (!kept.BlockSize) continue;
      if (kept.ReadSize < kept.BlockSize)
        out.push_back({s, t, -1,
                       Format("Side %d track %d: the file ends %s into its %d-byte block.", s, t,
                              Counted(static_cast<long long>(kept.ReadSize), "byte", "bytes").c_str(),
                              static_cast<int>(kept.BlockSize))});
      // What the header's sectors declare, held or not: a block the file cuts short is no larger.
      size_t declared = 0;
      for (const auto& sector : track.Sector) declared += static_cast<size_t>(std::max(sector->AdvertisedSize(), 0));
      // Uses the declared sector count, not the number of sectors made, because ReadTrack places
      // the data after a header laid out for all declared sectors.
      const size_t needed = TTrkInfoBlock::HeaderSizeFor(kept.DeclaredSectors) + declared;
      stdNeeded = std::max(stdNeeded, needed);
      // The extended size table counts in units of 256 bytes, so the need is rounded up before
      // comparing: 4700 bytes needed allow a block of 4864, and a block of 5120 is reported as 256
      // too many.
      if (extended && kept.BlockSize > (needed + 255) / 256 * 256)
        out.push_back(
            {s, t, -1,
             Format("Side %d track %d: the block holds %s more than its header and sectors need.", s, t,
                    Counted(static_cast<long long>(kept.BlockSize - (needed + 255) / 256 * 256), "byte", "bytes")
                        .c_str())});
      if (extended && track.GetSectors() == 0)
        out.push_back(
            {s, t, -1, Format("Side %d track %d: the size table names a block that holds no sectors.", s, t)});
      // Looks at the raw header bytes, since ReadTrack has already moved the two values to their
      // proper fields in the track.
      if (MisplacedRateAndMode(kept.Header))
        out.push_back({s, t, -1,
                       Format("Side %d track %d: the data rate and recording mode (%d, %d) are at header bytes 0x0D "
                              "and 0x0E instead of 0x12 and 0x13.",
                              s, t, kept.Header[TTrkInfoBlock::TIB_OldDataRate],
                              kept.Header[TTrkInfoBlock::TIB_OldRecordingMode])});
      LintSectors(out, track, s, t, extended);
    }
  // Blocks the header names that the file ends before: read as unformatted tracks.
  int missing = 0, firstSide = 0, firstTrack = 0;
  for (int t = 0; t < tracks; ++t)
    for (int s = 0; s < sides; ++s) {
      // The same numbering as in ReadDSK, track by track with the sides alternating: on a
      // two-sided disk, track 3 side 1 is entry 7.
      const int entry = t * sides + s;
      // The entry is checked against MaxTracks before the table is read; slots past the table have
      // no size and are not named.
      const bool named =
          extended ? entry < MaxTracks && header[TDSKInfoBlock::Disk_ExtTrackSize + entry] != 0 : stdSize != 0;
      // ReadDSK leaves a named slot without a block only from track 40 on; an earlier one makes
      // the load fail.
      if (!named || disk.Side[s]->Track[t]->Kept.BlockSize) continue;
      // True for the first missing slot only, whose place is kept so that a whole run yields a
      // single finding.
      if (!missing++) {
        firstSide = s;
        firstTrack = t;
      }
    }
  if (missing == 1)
    out.push_back({firstSide, firstTrack, -1,
                   Format("Side %d track %d: the file ends before the block the header names for it; it is read as "
                          "unformatted.",
                          firstSide, firstTrack)});
  else if (missing > 1)
    out.push_back({firstSide, firstTrack, -1,
                   Format("Side %d track %d on: the file ends before the blocks of the %d tracks the header names "
                          "from there; they are read as unformatted.",
                          firstSide, firstTrack, missing)});
  // A block cannot be smaller than its header, so a size of exactly one header is not reported,
  // however little the tracks need.
  if (!extended && tracks && stdSize > std::max<size_t>(stdNeeded, TTrkInfoBlock::HeaderSize))
    out.push_back({-1, -1, -1,
                   Format("Every track block holds %s more than the largest track needs.",
                          Counted(static_cast<long long>(stdSize - stdNeeded), "byte", "bytes").c_str())});

  // Each step below cuts its part off the front, so their order matters: of 900 bytes, an
  // Offset-Info block of 300 and two stray headers leave 88 for the last finding.
  std::span<const uint8_t> trailer = Image.TrailingBytes();
  if (const size_t offsets = Image.OffsetInfoSize()) {
    LintOffsetInfo(out, Image, trailer.first(offsets));
    trailer = trailer.subspan(offsets);
  }
  if (const size_t stray = StrayHeaders(trailer)) {
    out.push_back({-1, -1, -1,
                   Counted(static_cast<long long>(stray), "Track-Info header without sectors follows",
                           "Track-Info headers without sectors follow") +
                       " the last track."});
    trailer = trailer.subspan(stray * TTrkInfoBlock::HeaderSize);
  }
  if (!trailer.empty())
    out.push_back(
        {-1, -1, -1,
         Counted(static_cast<long long>(trailer.size()), "byte follows", "bytes follow") + " the last track."});
  // These bytes lie beyond the loader's read limit and are not part of the trailer, so they are
  // counted apart from it.
  if (Image.DroppedTrailingBytes())
    out.push_back({-1, -1, -1,
                   Format("The file holds %lld more bytes after the last track than are kept; a save does not "
                          "write them.",
                          static_cast<long long>(Image.DroppedTrailingBytes()))});
  return out;
}

// The copy features come from the disk model alone, so an image that was not read from a file can
// still have them while its findings stay empty.
TCheckReport CheckImage(const TDSKImage& Image) { return {LintImage(Image), DiskCopyFeatures(Image.Disk())}; }

std::vector<TCheckLine> CheckReportLines(const TCheckReport& Report) {
  std::vector<TCheckLine> lines;
  for (const TLintFinding& finding : Report.Findings) lines.push_back({clFinding, 0, finding.Text});
  // Written even when copy features follow, because those are not findings.
  if (Report.Findings.empty()) lines.push_back({clNoFindings, 0, "no findings"});
  if (!Report.Copy.empty()) lines.push_back({clCopyHeading, 0, "A copy must keep:"});
  for (const TTrackCopyFeatures& track : Report.Copy)
    for (const TCopyFeature& feature : track.Features)
      lines.push_back(
          {clCopyFeature, 1,
           "side " + std::to_string(track.Side) + " track " + std::to_string(track.Track) + ": " + feature.Text});
  return lines;
}

}  // namespace quilvane
