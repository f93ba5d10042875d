// Reading DSK files, standard and extended, into the model.

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "DSKFormat.h"
#include "DskImage.h"
#include "DskLint.h"
#include "FileRead.h"
#include "Utils.h"

namespace quilvane {

namespace {

// The most bytes the loader reads from a file with this header: its track blocks follow
// the 256-byte header, and nothing after them is used.
size_t DescribedSize(const uint8_t* Header, bool Extended) {
  const size_t blocks =
      size_t{Header[TDSKInfoBlock::Disk_NumTracks]} * (Header[TDSKInfoBlock::Disk_NumSides] & TDSKInfoBlock::SidesMask);
  size_t tracks = blocks * ReadLE16(Header + TDSKInfoBlock::Disk_StdTrackSize);
  if (Extended) {
    tracks = 0;
    for (size_t entry = 0; entry < std::min<size_t>(blocks, MaxTracks); ++entry)
      tracks += size_t{Header[TDSKInfoBlock::Disk_ExtTrackSize + entry]} * 256;
  }
  return TDSKInfoBlock::Size + tracks;
}

// Leaves new elements uninitialised: the read overwrites them, so zeroing them first
// would only cost a second pass over the whole file.
template <typename T>
struct TUninitAllocator : std::allocator<T> {
  template <typename U>
  struct rebind {
    using other = TUninitAllocator<U>;
  };
  template <typename U, typename... Args>
  void construct(U* Place, Args&&... Values) {
    if constexpr (sizeof...(Values) == 0)
      ::new (static_cast<void*>(Place)) U;
    else
      ::new (static_cast<void*>(Place)) U(std::forward<Args>(Values)...);
  }
};
using TFileBytes = std::vector<uint8_t, TUninitAllocator<uint8_t>>;

constexpr size_t MaxTrailerSize = 65536;
constexpr int MissingBlankTracksFrom = 40;

constexpr const char* UnknownFileType = "Unknown file type. Load aborted.";

// The variant a header's signature names, or diInvalid.
TDSKImageFormat VariantOf(std::span<const uint8_t> Header) {
  const auto signature = Header.first(std::min(Header.size(), TDSKInfoBlock::DiskInfoBlockLen));
  if (CompareBlock(signature, "MV - CPC")) return diStandardDSK;
  if (CompareBlock(signature, "EXTENDED CPC DSK File")) return diExtendedDSK;
  return diInvalid;
}

struct TFileRead {
  TFileBytes Bytes;      // only the header when it names no known variant
  size_t Header = 0;     // bytes of the header read (less than 256: the file is shorter)
  int64_t FileSize = 0;  // the file's length when it has one, otherwise the bytes read
};

// Reads the header, then only as far as the header can describe: a file of another kind
// costs 256 bytes, and a huge, endless or growing file no more than its header claims.
TFileRead ReadDSKFile(const std::string& Path) {
  TFileReader file(Path);
  const int64_t length = file.Length();
  TFileRead result;
  TFileBytes& bytes = result.Bytes;
  bytes.resize(TDSKInfoBlock::Size);
  result.Header = file.Read(bytes.data(), bytes.size());
  result.FileSize = std::max<int64_t>(length, static_cast<int64_t>(result.Header));
  const TDSKImageFormat variant = result.Header < TDSKInfoBlock::Size ? diInvalid : VariantOf(bytes);
  if (variant == diInvalid) {
    bytes.resize(result.Header);
    return result;
  }
  // What follows the last track (another tool's Offset-Info block, a text stamp) is kept
  // too, up to a bound, so that a re-save can write it back.
  const size_t limit = DescribedSize(bytes.data(), variant == diExtendedDSK) + MaxTrailerSize;
  size_t used = TDSKInfoBlock::Size;
  // Sized to the file when it says how long it is; a file that grows meanwhile, or a
  // source without a length, is read in doubling steps up to the limit.
  size_t size = length > 0 ? std::min(limit, static_cast<size_t>(length)) : std::min(limit, size_t{65536});
  size = std::max(size, used);
  for (;;) {
    bytes.resize(size);
    used += file.Read(bytes.data() + used, size - used);
    if (used < size || size >= limit) break;
    // Only a source that holds more than it said makes the buffer grow.
    const int next = file.Next();
    if (next < 0) break;
    size = std::min(limit, size * 2);
    bytes.resize(size);
    bytes[used++] = static_cast<uint8_t>(next);
  }
  bytes.resize(used);
  result.FileSize = std::max(result.FileSize, static_cast<int64_t>(used));
  return result;
}

// Reads a block's bytes with everything past what the file held reading as zero.
struct TBlockView {
  std::span<const uint8_t> Bytes;
  uint8_t At(size_t Offset) const { return Offset < Bytes.size() ? Bytes[Offset] : 0; }
  uint16_t Le16(size_t Offset) const { return static_cast<uint16_t>(At(Offset) | (At(Offset + 1) << 8)); }
};

// How much of a file to map: as far as its header can describe, or nothing when it
// names no known variant (the reader then says why).
size_t MappedSize(const uint8_t* Header, size_t Size) {
  if (Size < TDSKInfoBlock::Size) return 0;
  const TDSKImageFormat variant = VariantOf({Header, Size});
  return variant == diInvalid ? 0 : DescribedSize(Header, variant == diExtendedDSK) + MaxTrailerSize;
}

// About how many sectors the track blocks hold, from their headers, so that the model's
// sectors can be made in one go; the read itself decides what there is.
size_t ExpectedSectors(std::span<const uint8_t> DiskFile, bool Extended, size_t Blocks, size_t StdTrackSize) {
  size_t offset = TDSKInfoBlock::Size, total = 0;
  for (size_t entry = 0; entry < Blocks && offset < DiskFile.size(); ++entry) {
    size_t blockSize = StdTrackSize;
    if (Extended) blockSize = entry < MaxTracks ? size_t{DiskFile[TDSKInfoBlock::Disk_ExtTrackSize + entry]} * 256 : 0;
    const size_t readSize = std::min(blockSize, DiskFile.size() - offset);
    if (readSize > TTrkInfoBlock::SectorInfoList)
      total += std::min<size_t>(DiskFile[offset + TTrkInfoBlock::TIB_NumSectors],
                                (readSize - TTrkInfoBlock::SectorInfoList) / TSctInfoBlock::Size);
    offset += readSize;
  }
  return total;
}

// Fills a fresh image from a whole file of that variant; sectors share Owner's bytes when
// it is set. The reason the file cannot be read, or empty.
std::string ReadDSK(TDSKImage& Image, std::span<const uint8_t> DiskFile, TDSKImageFormat Variant,
                    const TSectorData::TOwner& Owner);

}  // namespace

TLoadResult LoadImageFile(const std::string& FileName) {
  TLoadResult result;
  // The sectors share the file's bytes (mapped or read) instead of copying them one by one.
  const auto build = [&](std::span<const uint8_t> Bytes, TDSKImageFormat Variant, const TSectorData::TOwner& Owner,
                         int64_t FileSize) {
    auto image = std::make_unique<TDSKImage>();
    image->KeptFile().DroppedBytes = std::max<int64_t>(FileSize - static_cast<int64_t>(Bytes.size()), 0);
    result.Reason = ReadDSK(*image, Bytes, Variant, Owner);
    if (!result.Reason.empty()) return;
    image->SetFileName(FileName);
    image->SetSourceFileName(FileName);
    image->SetFileSize(FileSize);
    result.Status = lsLoaded;
    result.Image = std::move(image);
  };
  if (MapImageFiles())
    if (const TMappedFile mapped = MapFileStart(FileName, TDSKInfoBlock::Size, MappedSize); mapped.Bytes) {
      const std::span<const uint8_t> bytes(mapped.Bytes.get(), mapped.Size);
      build(bytes, VariantOf(bytes), mapped.Bytes, mapped.Length);
      return result;
    }
  TFileRead read;
  try {
    read = ReadDSKFile(FileName);
  } catch (const TDSKStreamError& error) {
    result.Reason = error.Reason();
    return result;
  } catch (const std::exception& error) {
    result.Reason = error.what();
    return result;
  }
  if (read.Header < TDSKInfoBlock::Size) {
    result.Reason = "the file is shorter than a DSK header (" + std::to_string(read.Header) + " of 256 bytes)";
    return result;
  }
  const TDSKImageFormat variant = VariantOf(read.Bytes);
  if (variant == diInvalid) {
    result.Status = lsNotDSK;
    result.Reason = UnknownFileType;
    return result;
  }
  const auto bytes = std::make_shared<const TFileBytes>(std::move(read.Bytes));
  build(*bytes, variant, TSectorData::TOwner(bytes, bytes->data()), read.FileSize);
  return result;
}

TLoadResult LoadImageBytes(std::span<const uint8_t> DiskFile) {
  TLoadResult result;
  if (DiskFile.size() < TDSKInfoBlock::Size) {
    result.Reason = "the data is shorter than a DSK header (" + std::to_string(DiskFile.size()) + " of 256 bytes)";
    return result;
  }
  const TDSKImageFormat variant = VariantOf(DiskFile);
  if (variant == diInvalid) {
    result.Status = lsNotDSK;
    result.Reason = UnknownFileType;
    return result;
  }
  return LoadFileDSK(DiskFile, variant);
}

TLoadResult LoadFileDSK(std::span<const uint8_t> DiskFile, TDSKImageFormat Variant) {
  TLoadResult result;
  if (DiskFile.size() < TDSKInfoBlock::Size) {
    result.Reason = "the data is shorter than a DSK header (" + std::to_string(DiskFile.size()) + " of 256 bytes)";
    return result;
  }
  if (Variant != diStandardDSK && Variant != diExtendedDSK) {
    result.Status = lsNotDSK;
    result.Reason = UnknownFileType;
    return result;
  }
  // One copy of the file, shared by the sectors and the kept bytes, bounded as a file read is.
  const size_t limit = DescribedSize(DiskFile.data(), Variant == diExtendedDSK) + MaxTrailerSize;
  const auto kept = DiskFile.first(std::min(limit, DiskFile.size()));
  const auto bytes = std::make_shared<const std::vector<uint8_t>>(kept.begin(), kept.end());
  const TSectorData::TOwner owner(bytes, bytes->data());
  auto image = std::make_unique<TDSKImage>();
  image->KeptFile().DroppedBytes = static_cast<int64_t>(DiskFile.size() - kept.size());
  result.Reason = ReadDSK(*image, *bytes, Variant, owner);
  if (!result.Reason.empty()) return result;
  image->SetFileSize(static_cast<int64_t>(DiskFile.size()));
  result.Status = lsLoaded;
  result.Image = std::move(image);
  return result;
}

namespace {

// The Offset-Info block at the start of the trailer: each track's length and its sectors'
// offsets go to the tracks, what of the block is whole to the kept record.
void ReadOffsetInfo(TDSKImage& Image) {
  TDSKKeptFile& kept = Image.KeptFile();
  const std::span<const uint8_t> block = kept.Trailer;
  constexpr size_t start = DiskSectorOffsetBlock.size() + 2;  // signature, a zero and the flags
  if (block.size() < start ||
      std::memcmp(block.data(), DiskSectorOffsetBlock.data(), DiskSectorOffsetBlock.size()) != 0)
    return;
  // Every slot in file order, unformatted ones too: the track's length, then each sector's
  // offset. Values are read while bytes remain, as the tool that writes them reads them.
  size_t at = start;
  // Until a slot's entry is read whole, what is kept of the block is its header alone.
  kept.OffsetInfoWhole = start;
  TDSKDisk& disk = Image.Disk();
  const uint16_t slots = disk.GetSides() ? static_cast<uint16_t>(disk.GetSides() * disk.Side[0]->GetTracks()) : 0;
  for (uint16_t slot = 0; slot < slots && at + 2 <= block.size(); ++slot) {
    TDSKTrack* track = disk.GetLogicalTrack(slot);
    if (!track) break;
    const size_t sectors = track->Kept.Layout.size();
    const bool whole = at + 2 * (1 + sectors) <= block.size();
    track->Kept.TrackLength = ReadLE16(block.data() + at);
    at += 2;
    for (size_t k = 0; k < sectors && at + 2 <= block.size(); ++k, at += 2)
      track->Kept.Offsets.push_back(ReadLE16(block.data() + at));
    track->Kept.HasOffsets = whole;
    if (whole && kept.OffsetInfoSlots == slot) {
      kept.OffsetInfoSlots = slot + 1u;
      kept.OffsetInfoWhole = at;
    }
  }
  kept.OffsetInfoSize = at;
}

// Reads the track block at Offset into TrackRef and moves Offset past it; the reason the
// file cannot be read, or empty.
std::string ReadTrack(TDSKImage& Image, std::span<const uint8_t> DiskFile, size_t& Offset, TDSKTrack& TrackRef,
                      bool Extended, uint8_t SideIndex, uint8_t TrackIndex, size_t BlockSize, TSectorArena& Arena) {
  const size_t trackOffset = Offset;
  const size_t left = trackOffset < DiskFile.size() ? DiskFile.size() - trackOffset : 0;
  size_t readSize = BlockSize;
  if (readSize > left) {
    Image.AddMessage(
        Format("Side %d track %d indicated %s of data but file had only %s left.", SideIndex, TrackIndex,
               Counted(static_cast<long long>(BlockSize - TTrkInfoBlock::HeaderSize), "byte", "bytes").c_str(),
               Counted(static_cast<long long>(left), "byte", "bytes").c_str()));
    readSize = left;
  }
  const TBlockView block{DiskFile.subspan(trackOffset, readSize)};
  Offset += readSize;

  // Some writers leave out the line end after the signature; the ten letters are what matters.
  constexpr std::string_view signature = DiskInfoTrack.substr(0, 10);
  if (readSize < signature.size() || std::memcmp(block.Bytes.data(), signature.data(), signature.size()) != 0) {
    if (readSize == 0)
      return Format("Side %d track %d not found: the file ends at offset %d. Load aborted.", SideIndex, TrackIndex,
                    static_cast<int>(trackOffset));
    return Format("Side %d track %d not found at offset %d to %d. Load aborted.", SideIndex, TrackIndex,
                  static_cast<int>(trackOffset), static_cast<int>(Offset));
  }

  TrackRef.Track = block.At(TTrkInfoBlock::TIB_TrackNum);
  TrackRef.Side = block.At(TTrkInfoBlock::TIB_SideNum);
  TrackRef.DataRate = block.At(TTrkInfoBlock::TIB_DataRate);
  TrackRef.RecordingMode = block.At(TTrkInfoBlock::TIB_RecordingMode);
  // Some writers put the two a few bytes early, in what is padding.
  if (MisplacedRateAndMode(block.Bytes)) {
    TrackRef.DataRate = block.At(TTrkInfoBlock::TIB_OldDataRate);
    TrackRef.RecordingMode = block.At(TTrkInfoBlock::TIB_OldRecordingMode);
  }
  TrackRef.SectorSize = SizeOfCode(block.At(TTrkInfoBlock::TIB_SectorSize));
  TrackRef.GapLength = block.At(TTrkInfoBlock::TIB_GapLength);
  TrackRef.Filler = block.At(TTrkInfoBlock::TIB_FillerByte);
  const uint8_t declaredSectors = block.At(TTrkInfoBlock::TIB_NumSectors);
  // A sector exists only where the block holds its entry, so a header cannot make the
  // model larger than the file.
  const size_t entries =
      readSize > TTrkInfoBlock::SectorInfoList ? (readSize - TTrkInfoBlock::SectorInfoList) / TSctInfoBlock::Size : 0;
  const uint8_t sectors = static_cast<uint8_t>(std::min<size_t>(declaredSectors, entries));
  if (sectors < declaredSectors)
    Image.AddMessage(Format("Side %d track %d indicated %s but its block held entries for only %d.", SideIndex,
                            TrackIndex, Counted(declaredSectors, "sector", "sectors").c_str(), sectors));
  const TSectorData::TOwner* keep = Arena.MakeSectors(TrackRef, sectors);

  // A block that is only a header holds no sector data at all.
  const bool headerOnly = BlockSize == TTrkInfoBlock::HeaderSize;
  // The data follows the header laid out for every declared sector.
  const size_t headerSize = TTrkInfoBlock::HeaderSizeFor(declaredSectors);
  const size_t held = readSize > headerSize ? readSize - headerSize : 0;
  const uint8_t* data = held ? block.Bytes.data() + headerSize : nullptr;

  size_t dataOffset = 0;  // advances by the declared lengths, as the file lays them out
  size_t modelled = 0;    // the data the model holds, as a save lays it out
  bool missing = false;
  TrackRef.Kept = {};
  TrackRef.Kept.Layout.reserve(sectors);
  for (uint8_t k = 0; k < sectors; ++k) {
    TDSKSector& sector = *TrackRef.Sector[k];
    // Within the block: a sector is made only where the block holds its whole entry.
    const uint8_t* info = block.Bytes.data() + TTrkInfoBlock::SectorInfoList + TSctInfoBlock::Size * k;
    sector.Sector = k;
    sector.SetReadSlot(k);
    sector.Track = info[TSctInfoBlock::SIB_TrackNum];
    sector.Side = info[TSctInfoBlock::SIB_SideNum];
    sector.ID = info[TSctInfoBlock::SIB_ID];
    sector.FDCSize = info[TSctInfoBlock::SIB_Size];
    sector.FDCStatus[1] = info[TSctInfoBlock::SIB_FDC1];
    sector.FDCStatus[2] = info[TSctInfoBlock::SIB_FDC2];
    const size_t declared = Extended ? ReadLE16(info + TSctInfoBlock::SIB_DataLength) : SizeOfCode(sector.FDCSize);
    sector.SetAdvertisedSize(static_cast<int32_t>(declared));

    size_t size = headerOnly ? 0 : declared;
    if (dataOffset + size > TTrkInfoBlock::MaxDataSize) {
      size = dataOffset < TTrkInfoBlock::MaxDataSize ? TTrkInfoBlock::MaxDataSize - dataOffset : 0;
      missing = true;
    }
    // A sector holds only what the block does: bytes it declares past the block's end are
    // not made up, so neither its size nor the track's capacity counts them.
    const size_t copy = dataOffset < held ? std::min(size, held - dataOffset) : 0;
    if (copy < size) missing = true;
    size = copy;
    // A record past MaxSectorSize (copies of a large sector) keeps its rest in More.
    const size_t first = std::min<size_t>(size, MaxSectorSize);
    sector.SetDataSize(static_cast<uint16_t>(first));
    sector.SetMore(static_cast<uint16_t>(size - first));
    const uint8_t* from = data + (copy ? dataOffset : 0);
    if (keep) {
      sector.Data.Borrow(*keep, from, std::min(copy, first));
      if (copy > first) sector.More.Borrow(*keep, from + first, copy - first);
    } else {
      sector.Data.Assign(0, from, std::min(copy, first));
      if (copy > first) sector.More.Assign(0, from + first, copy - first);
    }
    dataOffset += declared;
    modelled += size;
    TrackRef.Kept.Layout.push_back(static_cast<uint32_t>(size));
  }
  TDSKTrack::TKeptBlock& kept = TrackRef.Kept;
  kept.Header = block.Bytes.first(std::min(readSize, headerSize));
  if (headerSize + modelled < readSize) kept.Padding = block.Bytes.subspan(headerSize + modelled);
  kept.BlockSize = BlockSize;
  kept.ReadSize = readSize;
  kept.DeclaredSectors = declaredSectors;
  // A block the file cut short, or one the model could not hold whole, is written afresh.
  kept.Valid =
      readSize == BlockSize && sectors == declaredSectors && !missing && (headerOnly || modelled == dataOffset);
  if (missing)
    Image.AddMessage(Format("Side %d track %d sectors declared %s of data but the track block held only %d.", SideIndex,
                            TrackIndex, Counted(static_cast<long long>(dataOffset), "byte", "bytes").c_str(),
                            static_cast<int>(held)));
  return {};
}

std::string ReadDSK(TDSKImage& Image, std::span<const uint8_t> DiskFile, TDSKImageFormat Variant,
                    const TSectorData::TOwner& Owner) {
  const TBlockView header{DiskFile.first(TDSKInfoBlock::Size)};
  const bool extended = Variant == diExtendedDSK;
  TDSKKeptFile& kept = Image.KeptFile();
  Image.FileFormat = Variant;
  kept.Owner = Owner;
  kept.Variant = Variant;
  kept.Header = header.Bytes;

  if (CompareBlockStart(header.Bytes, CreatorDU54, 16))
    Image.SetCreator(std::string(CreatorDU54));
  else
    Image.SetCreator(StrBlockClean(header.Bytes, TDSKInfoBlock::Disk_Creator, TDSKInfoBlock::Disk_CreatorLen));

  const uint8_t tracks = header.At(TDSKInfoBlock::Disk_NumTracks);
  const uint8_t sides = header.At(TDSKInfoBlock::Disk_NumSides) & TDSKInfoBlock::SidesMask;
  const uint16_t stdTrackSize = header.Le16(TDSKInfoBlock::Disk_StdTrackSize);

  if (tracks > MaxTracks) Image.AddMessage(Format("Image indicates %d tracks; the limit is %d.", tracks, MaxTracks));
  if (extended && tracks * sides > MaxTracks)
    Image.AddMessage(
        Format("Image indicates %d track blocks but the track size table holds only %d; the rest are read "
               "as unformatted.",
               tracks * sides, MaxTracks));
  if (!extended && stdTrackSize < TTrkInfoBlock::HeaderSize)
    return Format("Image indicates a track size of %d bytes, less than the %d-byte track header. Load aborted.",
                  stdTrackSize, static_cast<int>(TTrkInfoBlock::HeaderSize));

  TDSKDisk& disk = Image.Disk();
  disk.SetSides(sides);
  for (auto& side : disk.Side) side->SetTracks(tracks);
  TSectorArena arena(ExpectedSectors(DiskFile, extended, size_t{tracks} * sides, stdTrackSize), Owner);

  size_t offset = TDSKInfoBlock::Size;
  for (int t = 0; t < tracks; ++t)
    for (int s = 0; s < sides; ++s) {
      const int entry = t * sides + s;
      size_t blockSize = stdTrackSize;
      if (extended)
        blockSize = entry < MaxTracks ? size_t{header.At(TDSKInfoBlock::Disk_ExtTrackSize + entry)} * 256 : 0;
      TDSKTrack& track = *disk.Side[s]->Track[t];
      track.Logical = static_cast<uint16_t>(entry);
      if (blockSize == 0) continue;
      // Some writers leave out the blank tracks past the 40 a disk normally has: a file that
      // ends where such a block would begin gives them as unformatted, as other tools read it.
      if (offset >= DiskFile.size() && t >= MissingBlankTracksFrom) continue;
      track.HadBlock = extended;
      std::string problem = ReadTrack(Image, DiskFile, offset, track, extended, static_cast<uint8_t>(s),
                                      static_cast<uint8_t>(t), blockSize, arena);
      if (!problem.empty()) return problem;
    }
  if (offset < DiskFile.size()) kept.Trailer = DiskFile.subspan(offset);
  if (extended) ReadOffsetInfo(Image);
  // What other tools tolerate is worth knowing, but it does not make the image damaged.
  for (TLintFinding& finding : LintImage(Image)) Image.Messages.push_back(std::move(finding.Text));
  return {};
}

}  // namespace

}  // namespace quilvane
