// Writing the model as a standard or extended DSK file.

#include <algorithm>

#include "AtomicFile.h"
#include "DSKFormat.h"
#include "DskImage.h"
#include "FileIdentity.h"
#include "Notify.h"
#include "Utils.h"

namespace quilvane {

namespace {

size_t BlockBytesFor(const TDSKTrack& TrackRef) {
  return TTrkInfoBlock::HeaderSizeFor(TrackRef.GetSectors()) + TrackRef.GetTrackSizeFromSectors();
}

// The size code a track header gets. Readers of standard files take every sector's size
// from the header's code (others from each sector's own): there it is the sectors' code,
// which a standard save makes sure they share.
uint8_t TrackHeaderCode(const TDSKTrack& TrackRef, bool Extended) {
  if (!Extended && TrackRef.GetIsFormatted()) return TrackRef.Sector[0]->FDCSize;
  return GetFDCSectorSize(TrackRef.SectorSize);
}

// The first Bytes bytes of a track block: header, and sector data when WithSectors is set.
void BuildTrackBlock(std::vector<uint8_t>& Block, size_t Bytes, const TDSKTrack& TrackRef, bool Extended,
                     bool WithSectors) {
  const size_t sectors = WithSectors ? TrackRef.GetSectors() : 0;
  const size_t headerSize = TTrkInfoBlock::HeaderSizeFor(sectors);
  std::fill(Block.begin(), Block.begin() + static_cast<std::ptrdiff_t>(Bytes), 0);
  std::copy(DiskInfoTrack.begin(), DiskInfoTrack.end(), Block.begin());
  Block[TTrkInfoBlock::TIB_TrackNum] = TrackRef.Track;
  Block[TTrkInfoBlock::TIB_SideNum] = TrackRef.Side;
  Block[TTrkInfoBlock::TIB_DataRate] = TrackRef.DataRate;
  Block[TTrkInfoBlock::TIB_RecordingMode] = TrackRef.RecordingMode;
  Block[TTrkInfoBlock::TIB_SectorSize] = TrackHeaderCode(TrackRef, Extended);
  Block[TTrkInfoBlock::TIB_NumSectors] = static_cast<uint8_t>(sectors);
  Block[TTrkInfoBlock::TIB_GapLength] = TrackRef.GapLength;
  Block[TTrkInfoBlock::TIB_FillerByte] = TrackRef.Filler;
  size_t dataOffset = headerSize;
  for (size_t k = 0; k < sectors; ++k) {
    const TDSKSector& sector = *TrackRef.Sector[k];
    uint8_t* entry = Block.data() + TTrkInfoBlock::SectorInfoList + TSctInfoBlock::Size * k;
    entry[TSctInfoBlock::SIB_TrackNum] = sector.Track;
    entry[TSctInfoBlock::SIB_SideNum] = sector.Side;
    entry[TSctInfoBlock::SIB_ID] = sector.ID;
    entry[TSctInfoBlock::SIB_Size] = sector.FDCSize;
    entry[TSctInfoBlock::SIB_FDC1] = sector.FDCStatus[1];
    entry[TSctInfoBlock::SIB_FDC2] = sector.FDCStatus[2];
    if (Extended) WriteLE16(entry + TSctInfoBlock::SIB_DataLength, static_cast<uint16_t>(sector.StoredSize()));
    sector.Data.CopyTo(0, Block.data() + dataOffset, sector.DataSize());
    sector.More.CopyTo(0, Block.data() + dataOffset + sector.DataSize(), sector.MoreSize());
    dataOffset += sector.StoredSize();
  }
}

// Writes back the bytes the file held around the track's modelled fields: the header's
// unused bytes (signature, padding, what follows the sector list, the sector-info bytes the
// model does not hold) and the block's padding after the data.
void OverlayKept(std::vector<uint8_t>& Block, size_t Bytes, const TDSKTrack& TrackRef, bool Extended) {
  const TDSKTrack::TKeptBlock& kept = TrackRef.Kept;
  const size_t sectors = TrackRef.GetSectors();
  const size_t header = std::min(kept.Header.size(), Bytes);
  const size_t listEnd = TTrkInfoBlock::SectorInfoList + TSctInfoBlock::Size * sectors;
  // Rate and mode read from where some writers misplaced them are written where they belong.
  const bool moved = MisplacedRateAndMode(kept.Header);
  for (size_t i = 0; i < header; ++i) {
    bool modelled =
        i >= TTrkInfoBlock::TIB_TrackNum && i <= TTrkInfoBlock::TIB_FillerByte && i != TTrkInfoBlock::TIB_NumSectors;
    if (moved && (i == TTrkInfoBlock::TIB_OldDataRate || i == TTrkInfoBlock::TIB_OldRecordingMode)) modelled = true;
    // Every code from 7 up stands for the same size: keep the one the file had, but for a
    // standard track with sectors, whose code must be theirs.
    if (i == TTrkInfoBlock::TIB_SectorSize)
      modelled = (!Extended && sectors) || SizeOfCode(kept.Header[i]) != TrackRef.SectorSize;
    if (i >= TTrkInfoBlock::SectorInfoList && i < listEnd)
      modelled = (i - TTrkInfoBlock::SectorInfoList) % TSctInfoBlock::Size < TSctInfoBlock::SIB_DataLength;
    if (!modelled) Block[i] = kept.Header[i];
  }
  const size_t padding = TTrkInfoBlock::HeaderSizeFor(sectors) + TrackRef.GetTrackSizeFromSectors();
  if (padding < Bytes && !kept.Padding.empty())
    std::copy_n(kept.Padding.begin(), std::min(kept.Padding.size(), Bytes - padding), Block.begin() + padding);
}

// The Offset-Info block for the tracks as a save writes them (BlockSizes: each slot's
// table entry, 0 for no block), its entries rewritten for the sectors the tracks still
// have; the reason there can be none when an entry cannot be known.
std::string OffsetInfoFor(const TDSKImage& Image, const std::vector<uint8_t>& BlockSizes, std::vector<uint8_t>& Block) {
  const TDSKKeptFile& kept = Image.KeptFile();
  const TDSKDisk& disk = Image.Disk();
  const int sides = disk.GetSides();
  const int tracks = sides ? disk.Side[0]->GetTracks() : 0;
  // The entries follow the slots (track by track, side by side); a header without sides
  // has none, whatever track count it names.
  const int keptTracks = kept.Header[TDSKInfoBlock::Disk_NumTracks];
  const int keptSides = kept.Header[TDSKInfoBlock::Disk_NumSides] & TDSKInfoBlock::SidesMask;
  const bool sameSlots =
      tracks * sides == keptTracks * keptSides && (tracks * sides == 0 || (tracks == keptTracks && sides == keptSides));
  if (!sameSlots || BlockSizes.size() != static_cast<size_t>(tracks * sides))
    return "The Offset-Info block was not saved: the image no longer has the tracks it was read with.";
  constexpr size_t start = DiskSectorOffsetBlock.size() + 2;  // signature, a zero and the flags
  Block.assign(kept.Trailer.begin(), kept.Trailer.begin() + start);
  auto put = [&Block](uint16_t Value) {
    Block.push_back(static_cast<uint8_t>(Value));
    Block.push_back(static_cast<uint8_t>(Value >> 8));
  };
  // Each entry: the track's length, then an offset for every sector the saved block lists.
  // A sector keeps its offset while it is the one read, in the order read; deleted ones
  // drop out. No value stands for an unknown offset, so one such sector costs the block.
  for (size_t slot = 0; slot < kept.OffsetInfoSlots; ++slot) {
    const int t = static_cast<int>(slot) / sides, s = static_cast<int>(slot) % sides;
    const TDSKTrack& track = *disk.Side[s]->Track[t];
    const size_t written = BlockSizes[slot] ? track.GetSectors() : 0;
    put(track.Kept.HasOffsets ? track.Kept.TrackLength : 0);
    int32_t last = -1;
    for (size_t k = 0; k < written; ++k) {
      const int32_t offset = track.SectorOffset(k);
      const int32_t read = offset >= 0 ? track.ReadSlotOf(k) : -1;
      if (read <= last)
        return Format(
            "The Offset-Info block was not saved: side %d track %d no longer has the sectors it was read with.", s, t);
      last = read;
      put(static_cast<uint16_t>(offset));
    }
  }
  // A block that ended inside an entry keeps that part while its track is as read.
  if (kept.OffsetInfoSize > kept.OffsetInfoWhole && kept.OffsetInfoSlots < BlockSizes.size()) {
    const int t = static_cast<int>(kept.OffsetInfoSlots) / sides, s = static_cast<int>(kept.OffsetInfoSlots) % sides;
    const TDSKTrack& track = *disk.Side[s]->Track[t];
    const size_t written = BlockSizes[kept.OffsetInfoSlots] ? track.GetSectors() : 0;
    bool asRead = written == track.Kept.Layout.size();
    for (size_t k = 0; k < written && asRead; ++k) asRead = track.ReadSlotOf(k) == static_cast<int32_t>(k);
    if (asRead)
      Block.insert(Block.end(), kept.Trailer.begin() + static_cast<std::ptrdiff_t>(kept.OffsetInfoWhole),
                   kept.Trailer.begin() + static_cast<std::ptrdiff_t>(kept.OffsetInfoSize));
  }
  return {};
}

// Writes what the file held after its last track, its Offset-Info block brought up to date
// or dropped (with a message saying why).
void WriteTrailer(TDSKImage& Image, TByteSink& DiskFile, const std::vector<uint8_t>& BlockSizes) {
  std::span<const uint8_t> trailer = Image.KeptFile().Trailer;
  if (const size_t offsets = Image.OffsetInfoSize()) {
    // Offsets recorded for sectors a track no longer has would mislead: such entries are
    // rewritten, and the block is dropped where they cannot be.
    std::vector<uint8_t> block;
    const std::string stale = OffsetInfoFor(Image, BlockSizes, block);
    if (stale.empty())
      DiskFile.Write(block.data(), block.size());
    else if (Image.Messages.empty() || Image.Messages.back() != stale)
      Image.Messages.push_back(stale);
    trailer = trailer.subspan(offsets);
  }
  if (!trailer.empty()) DiskFile.Write(trailer.data(), trailer.size());
}

}  // namespace

std::string TDSKImage::CheckSaveLimits(TDSKImageFormat SaveFileFormat) const {
  if (SaveFileFormat != diStandardDSK && SaveFileFormat != diExtendedDSK) return "Could not save file. Save aborted.";
  const TDSKDisk& disk = Disk();
  const int sides = disk.GetSides();
  if (sides > TDSKInfoBlock::SidesMask)
    return Format("Image has %d sides but a DSK file holds at most %d. Save aborted.", sides, TDSKInfoBlock::SidesMask);
  const int tracks = sides ? disk.Side[0]->GetTracks() : 0;
  for (int s = 1; s < sides; ++s)
    if (disk.Side[s]->GetTracks() != tracks)
      return Format("Side %d has %s but side 0 has %d; a DSK file needs the same count on every side. Save aborted.", s,
                    Counted(disk.Side[s]->GetTracks(), "track", "tracks").c_str(), tracks);
  const bool extended = SaveFileFormat == diExtendedDSK;
  if (extended && tracks * sides > MaxTracks)
    return Format("Image has %d track blocks but an extended DSK file holds at most %d. Save aborted.", tracks * sides,
                  MaxTracks);
  const size_t limit = extended ? ExtMaxBlockSize : StdMaxBlockSize;
  for (int t = 0; t < tracks; ++t)
    for (int s = 0; s < sides; ++s) {
      const TDSKTrack& track = *disk.Side[s]->Track[t];
      const size_t needed = BlockBytesFor(track);
      if (needed > limit)
        return Format("Side %d track %d needs a %d-byte track block but a%s DSK file holds at most %d. Save aborted.",
                      s, t, static_cast<int>(needed), extended ? "n extended" : " standard", static_cast<int>(limit));
    }
  // A standard file has no lengths: a sector of any other length would shift the rest.
  if (!extended) return CheckStandardSectors();
  return {};
}

std::string TDSKImage::CheckStandardSectors() const {
  // Numbered as the workspace tree numbers them: track and sector by position.
  const TDSKDisk& disk = Disk();
  for (int s = 0; s < disk.GetSides(); ++s)
    for (int t = 0; t < disk.Side[s]->GetTracks(); ++t) {
      const TDSKTrack& track = *disk.Side[s]->Track[t];
      for (int k = 0; k < track.GetSectors(); ++k) {
        const TDSKSector& sector = *track.Sector[k];
        const uint16_t stored = SizeOfCode(sector.FDCSize);
        if (sector.StoredSize() != stored)
          return Format(
              "Side %d track %d sector %d holds %d bytes but a standard DSK file stores %d for its size. Save it "
              "as an extended DSK file instead.",
              s, t, k, static_cast<int>(sector.StoredSize()), static_cast<int>(stored));
        // The track header has one size code, which other readers take for every sector.
        if (const uint8_t first = track.Sector[0]->FDCSize; sector.FDCSize != first)
          return Format(
              "Side %d track %d sector %d has size code %d but sector 0 has %d; a standard DSK file gives every "
              "sector of a track the one size its header names. Save it as an extended DSK file instead.",
              s, t, k, sector.FDCSize, first);
      }
    }
  return {};
}

bool TDSKImage::SaveFileDSK(TByteSink& DiskFile, TDSKImageFormat SaveFileFormat, bool Compress) {
  if (const std::string problem = CheckSaveLimits(SaveFileFormat); !problem.empty()) {
    Notify(nkError, problem);
    return false;
  }
  const bool extended = SaveFileFormat == diExtendedDSK;
  const TDSKDisk& disk = Disk();
  const int sides = disk.GetSides();
  const int tracks = sides ? disk.Side[0]->GetTracks() : 0;
  // A save in the variant the file was read in writes back what the model does not hold;
  // a new image or a conversion writes clean bytes.
  const TDSKKeptFile& kept = FKeptFile;
  const bool keep = SaveFileFormat == kept.Variant && kept.Header.size() == TDSKInfoBlock::Size;
  // A track keeps its block's bytes while it has the layout it was read with.
  auto keeps = [&](const TDSKTrack& TrackRef) {
    return keep && TrackRef.Kept.Valid && TrackRef.KeepsLayout() &&
           !(Compress && TrackRef.GetTrackSizeFromSectors() == 0);
  };

  std::array<uint8_t, TDSKInfoBlock::Size> header{};
  const std::string_view signature = extended ? DiskInfoExtended : DiskInfoStandard;
  std::copy(signature.begin(), signature.end(), header.begin());
  const size_t keptEntries = keep ? size_t{kept.Header[TDSKInfoBlock::Disk_NumTracks]} *
                                        (kept.Header[TDSKInfoBlock::Disk_NumSides] & TDSKInfoBlock::SidesMask)
                                  : 0;
  if (keep) {
    std::copy(kept.Header.begin(), kept.Header.end(), header.begin());
    // Size entries the file had but the image no longer fills would name blocks that are gone.
    if (extended)
      std::fill_n(header.begin() + TDSKInfoBlock::Disk_ExtTrackSize, std::min<size_t>(keptEntries, MaxTracks), 0);
  }
  std::fill_n(header.begin() + TDSKInfoBlock::Disk_Creator, TDSKInfoBlock::Disk_CreatorLen, 0);
  std::copy(CreatorSig.begin(), CreatorSig.end(), header.begin() + TDSKInfoBlock::Disk_Creator);
  // Without sides a track count describes nothing: the file's own is kept.
  if (!keep || sides || (kept.Header[TDSKInfoBlock::Disk_NumSides] & TDSKInfoBlock::SidesMask))
    header[TDSKInfoBlock::Disk_NumTracks] = static_cast<uint8_t>(tracks);
  // Bit 7 of the sides byte is a flag some writers set: kept while the count is the same.
  if (!keep || (header[TDSKInfoBlock::Disk_NumSides] & TDSKInfoBlock::SidesMask) != sides)
    header[TDSKInfoBlock::Disk_NumSides] = static_cast<uint8_t>(sides);

  // Standard files give every position a block of the common size, so the file stays
  // aligned with its header even where a track holds no data.
  size_t stdTrackSize = TTrkInfoBlock::HeaderSize;
  if (keep && !extended)
    stdTrackSize = std::max<size_t>(stdTrackSize, ReadLE16(kept.Header.data() + TDSKInfoBlock::Disk_StdTrackSize));
  std::vector<uint8_t> blockSize(static_cast<size_t>(tracks * sides), 0);
  for (int t = 0; t < tracks; ++t)
    for (int s = 0; s < sides; ++s) {
      const TDSKTrack& track = *disk.Side[s]->Track[t];
      const bool hasData = track.GetTrackSizeFromSectors() > 0;
      if (hasData) stdTrackSize = std::max(stdTrackSize, BlockBytesFor(track));
      // Extended: a track with sectors but no data keeps its IDs in a header-only block,
      // which grows past 256 bytes with more than 29 sectors; a track read from such a
      // block keeps it even without sectors, so a re-save keeps the file's layout.
      const size_t headerOnly = !Compress && (track.GetIsFormatted() || track.HadBlock)
                                    ? TTrkInfoBlock::HeaderSizeFor(track.GetSectors())
                                    : 0;
      size_t bytes = hasData ? BlockBytesFor(track) : headerOnly;
      if (keeps(track)) bytes = std::max(bytes, track.Kept.BlockSize);
      blockSize[t * sides + s] = static_cast<uint8_t>((bytes + 255) / 256);
    }
  // Blank tracks the file ended before stay so while they are the last slots and still
  // blank: the header goes on naming them, and no block is written, as the file was.
  size_t written = blockSize.size();
  if (keep && tracks == kept.Header[TDSKInfoBlock::Disk_NumTracks] &&
      sides == (kept.Header[TDSKInfoBlock::Disk_NumSides] & TDSKInfoBlock::SidesMask))
    while (written > 0) {
      const size_t slot = written - 1;
      const TDSKTrack& track = *disk.Side[slot % sides]->Track[slot / sides];
      // Slots the header never named a block for have none to write either.
      if (track.Kept.BlockSize || track.HadBlock || track.GetIsFormatted()) break;
      --written;
    }
  if (extended) {
    std::copy(blockSize.begin(), blockSize.end(), header.begin() + TDSKInfoBlock::Disk_ExtTrackSize);
    for (size_t slot = written; slot < blockSize.size(); ++slot)
      header[TDSKInfoBlock::Disk_ExtTrackSize + slot] = kept.Header[TDSKInfoBlock::Disk_ExtTrackSize + slot];
  } else
    WriteLE16(header.data() + TDSKInfoBlock::Disk_StdTrackSize, static_cast<uint16_t>(stdTrackSize));
  DiskFile.Write(header.data(), header.size());

  std::vector<uint8_t> block(std::max(stdTrackSize, ExtMaxBlockSize));
  for (int t = 0; t < tracks; ++t)
    for (int s = 0; s < sides; ++s) {
      const TDSKTrack& track = *disk.Side[s]->Track[t];
      const bool hasData = track.GetTrackSizeFromSectors() > 0;
      const size_t bytes = extended ? size_t{blockSize[t * sides + s]} * 256 : stdTrackSize;
      if (bytes == 0 || static_cast<size_t>(t * sides + s) >= written) continue;
      BuildTrackBlock(block, bytes, track, extended, hasData || extended);
      if (keeps(track)) OverlayKept(block, bytes, track, extended);
      DiskFile.Write(block.data(), bytes);
    }
  if (keep && !kept.Trailer.empty()) WriteTrailer(*this, DiskFile, blockSize);
  return true;
}

bool TDSKImage::IsSourceFile(const std::string& Path) const {
  return !FSourceFileName.empty() && SameFile(Path, FSourceFileName);
}

bool TDSKImage::SaveFile(const std::string& SaveFileName, TDSKImageFormat SaveFileFormat, bool Copy, bool Compress) {
  // What a damaged load read may go to another file, never over the one it came from.
  if (FCorrupt && IsSourceFile(SaveFileName)) {
    Notify(nkError, "Image is corrupt. Save aborted.");
    return false;
  }
  if (const std::string problem = CheckSaveLimits(SaveFileFormat); !problem.empty()) {
    Notify(nkError, problem);
    return false;
  }
  TAtomicFileSink file(SaveFileName);
  if (!SaveFileDSK(file, SaveFileFormat, SaveFileFormat == diExtendedDSK && Compress)) return false;
  file.Commit();
  if (!Copy) {
    FIsChanged = false;
    FFileName = SaveFileName;
    FileFormat = SaveFileFormat;
    FFileSize = file.Written();  // the image now stands for the file just written
    FCreator = CreatorSig;
  }
  return true;
}

}  // namespace quilvane
