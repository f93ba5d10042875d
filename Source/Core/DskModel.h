#pragma once
// The in-memory disk image: image -> disk -> sides -> tracks -> sectors, plus the
// disk's specification block and directory view.
//
// What the model's names hold (the same word names a list and a number):
//   TDSKDisk::Side        the disk's sides, in file order
//   TDSKSide::Side        the side's index on the disk
//   TDSKSide::Track       the side's tracks, in file order
//   TDSKTrack::Track      the cylinder number as the track header records it
//   TDSKTrack::Side       the side number as the track header records it
//   TDSKTrack::Logical    the track block's position in the file (track * sides + side)
//   TDSKTrack::Sector     the track's sectors, in the order the header lists them
//   TDSKTrack::SectorSize the bytes the header's size code stands for
//   TDSKSector::Sector    the slot: the sector's position in its track's list
//   TDSKSector::ID        R, the sector number the controller looks for
//   TDSKSector::Track     C, the cylinder as the sector's ID records it
//   TDSKSector::Side      H, the head as the sector's ID records it
//   TDSKSector::FDCSize   N, the size code of the sector's ID
//   TDSKSector::FDCStatus ST1 and ST2 as read ([0] unused)
//   DataSize()            the bytes the model holds; AdvertisedSize(): what the file declared
// Parameters and locals never take these names: a parameter is TrackRef or FromSide,
// a number TrackIndex or OnSide.
// The lists are TOwnedList (OwnedList.h): a const disk hands out const sides, a const side
// const tracks, a const track const sectors; a loop that changes them takes `auto&`.

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <new>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "ByteSink.h"
#include "DskTypes.h"
#include "OwnedList.h"
#include "SectorData.h"

namespace quilvane {

class TDSKImage;
class TDSKDisk;
class TDSKSide;
class TDSKTrack;
class TDSKSector;
class TDSKFormatSpecification;
namespace flux {
struct TTrackDecode;
}

class TDSKSpecification {
 public:
  explicit TDSKSpecification(TDSKDisk* OwnerDisk) : FParentDisk(OwnerDisk) {}
  ~TDSKSpecification() { FParentDisk = nullptr; }
  TDSKSpecification(const TDSKSpecification&) = delete;
  TDSKSpecification& operator=(const TDSKSpecification&) = delete;

  // The block of the disk's first sector (DecodeSpecificationBlock); a CPC system or data
  // disk (lowest sector ID of its first track 0x4x/0xCx) gives its fixed layout instead,
  // and a first sector without data gives dsFormatInvalid.
  TDSKSpecFormat Read();
  // The same from a given first sector (its track gives the lowest ID); the disk's own
  // block is not needed, so a const image can be read into a block of its own.
  TDSKSpecFormat Read(const TDSKSector& First);
  bool Write();

  const TDSKDisk* ParentDisk() const { return FParentDisk; }
  TDSKDisk* ParentDisk() { return FParentDisk; }
  bool IsChanged() const { return FIsChanged; }
  int32_t BlockSize() const { return FBlockSize; }
  uint8_t Checksum() const { return FChecksum; }
  uint8_t DirectoryBlocks() const { return FDirectoryBlocks; }
  TDSKSpecFormat GetFormat() const { return FFormat; }
  uint8_t GapFormat() const { return FGapFormat; }
  uint8_t GapReadWrite() const { return FGapReadWrite; }
  uint8_t ReservedTracks() const { return FReservedTracks; }
  uint8_t SectorsPerTrack() const { return FSectorsPerTrack; }
  uint8_t FDCSectorSize() const { return FFDCSectorSize; }
  uint16_t SectorSize() const { return FSectorSize; }
  TDSKSpecSide Side() const { return FSide; }
  TDSKSpecTrack Track() const { return FTrack; }
  uint8_t TracksPerSide() const { return FTracksPerSide; }

  void SetBlockSize(int32_t NewBlockSize) { Change(FBlockSize, NewBlockSize); }
  void SetChecksum(uint8_t NewChecksum) { Change(FChecksum, NewChecksum); }
  void SetDirectoryBlocks(uint8_t NewDirectoryBlocks) { Change(FDirectoryBlocks, NewDirectoryBlocks); }
  void SetFDCSectorSize(uint8_t NewFDCSectorSize) { Change(FFDCSectorSize, NewFDCSectorSize); }
  void SetGapFormat(uint8_t NewGapFormat) { Change(FGapFormat, NewGapFormat); }
  void SetGapReadWrite(uint8_t NewGapReadWrite) { Change(FGapReadWrite, NewGapReadWrite); }
  void SetReservedTracks(uint8_t NewReservedTracks) { Change(FReservedTracks, NewReservedTracks); }
  void SetSectorsPerTrack(uint8_t NewSectorsPerTrack) { Change(FSectorsPerTrack, NewSectorsPerTrack); }
  void SetTracksPerSide(uint8_t NewTracksPerSide) { Change(FTracksPerSide, NewTracksPerSide); }
  void SetSectorSize(uint16_t NewSectorSize) { Change(FSectorSize, NewSectorSize); }
  void SetFormat(TDSKSpecFormat NewFormat) { Change(FFormat, NewFormat); }
  void SetSide(TDSKSpecSide NewSide) { Change(FSide, NewSide); }
  void SetTrack(TDSKSpecTrack NewTrack) { Change(FTrack, NewTrack); }

 private:
  template <typename T>
  void Change(T& Field, T Value) {
    if (Field == Value) return;
    Field = Value;
    FIsChanged = true;
  }

  TDSKDisk* FParentDisk;
  bool FIsChanged = false;
  int32_t FBlockSize = 0;
  uint8_t FChecksum = 0;
  uint8_t FDirectoryBlocks = 0;
  TDSKSpecFormat FFormat = dsFormatPCW_SS;
  uint8_t FGapFormat = 0;
  uint8_t FGapReadWrite = 0;
  uint8_t FReservedTracks = 0;
  uint8_t FSectorsPerTrack = 0;
  uint8_t FFDCSectorSize = 0;
  uint16_t FSectorSize = 0;
  TDSKSpecSide FSide = dsSideSingle;
  TDSKSpecTrack FTrack = dsTrackSingle;
  uint8_t FTracksPerSide = 0;
};

class TDSKFileSystem;

class TDSKFile {
 public:
  // A file is a view of its file system's directory: it never changes the file system.
  explicit TDSKFile(const TDSKFileSystem* OwnerFileSystem) : FParentFileSystem(OwnerFileSystem) {}
  ~TDSKFile() { FParentFileSystem = nullptr; }
  const TDSKFileSystem* ParentFileSystem() const { return FParentFileSystem; }

  std::vector<uint8_t> Data;
  bool Deleted = false;
  std::string FileName;
  std::string FileType;
  int32_t Size = 0;

 private:
  const TDSKFileSystem* FParentFileSystem;
};

class TDSKFileSystem {
 public:
  explicit TDSKFileSystem(TDSKDisk* OwnerDisk) : FParentDisk(OwnerDisk) {}
  ~TDSKFileSystem() { FParentDisk = nullptr; }
  TDSKFileSystem(const TDSKFileSystem&) = delete;
  TDSKFileSystem& operator=(const TDSKFileSystem&) = delete;

  const TDSKDisk* ParentDisk() const { return FParentDisk; }
  TDSKDisk* ParentDisk() { return FParentDisk; }
  // A new entry read from the directory; the caller owns it.
  std::unique_ptr<TDSKFile> GetDiskFile(int32_t Offset) const;

  TOwnedList<TDSKFile> DiskFile;

 private:
  TDSKDisk* FParentDisk;
};

class TDSKSector {
 public:
  explicit TDSKSector(TDSKTrack* OwnerTrack) : FParentTrack(OwnerTrack) {}
  ~TDSKSector() { FParentTrack = nullptr; }
  TDSKSector(const TDSKSector&) = delete;
  TDSKSector& operator=(const TDSKSector&) = delete;
  // A loaded track's sectors live in one block, freed with the last of them; any other
  // sector has a heap block of its own.
  static void* operator new(size_t Size);
  void operator delete(TDSKSector* Doomed, std::destroying_delete_t);

  int32_t AdvertisedSize() const { return FAdvertisedSize; }
  // The sector's place in its track's list when the file was read; -1 for a sector made
  // since, or one whose track was formatted anew.
  int32_t ReadSlot() const { return FReadSlot; }
  void ForgetReadSlot() { FReadSlot = -1; }
  // For a reader: the slot the sector is read at.
  void SetReadSlot(uint8_t Slot) { FReadSlot = Slot; }
  // For readers of other containers, whose files declare each sector's size their own way.
  void SetAdvertisedSize(int32_t NewSize) { FAdvertisedSize = NewSize; }
  uint16_t DataSize() const { return FDataSize; }
  void SetDataSize(uint16_t NewDataSize) {
    FDataSize = NewDataSize > MaxSectorSize ? MaxSectorSize : NewDataSize;
    ClearMore();
  }
  // The whole record an extended file stored: DataSize bytes in Data, then, for a record
  // longer than MaxSectorSize (copies of a 16 KB sector), the rest in More.
  uint32_t StoredSize() const { return uint32_t{FDataSize} + FMoreSize; }
  uint16_t MoreSize() const { return FMoreSize; }
  // Gives the record its bytes past MaxSectorSize; only a record of MaxSectorSize has them.
  void SetMore(uint16_t NewMoreSize) { FMoreSize = FDataSize == MaxSectorSize ? NewMoreSize : 0; }
  // The record's byte at Index, past DataSize from More.
  uint8_t StoredByte(size_t Index) const { return Index < FDataSize ? Data[Index] : More[Index - FDataSize]; }
  // The bytes the size code stands for; every code from 7 up stands for MaxSectorSize.
  uint16_t NativeSize() const;
  // A record of two or more whole native sizes holds that many reads of a weak sector,
  // back to back; a 48 KB record with a data error that its native size does not divide
  // (size code 7 and up) holds three 16 KB reads (early weak-sector images). Any other
  // record is one copy.
  uint16_t GetCopyCount() const;
  // The bytes of each copy: the native size, 16 KB for a 48 KB record, or for a sector of
  // one copy its whole record but a trailing marker.
  uint32_t CopySize() const;
  // A data-error record one byte longer than a whole multiple of its native size, ending
  // in 0x7B: one read, the 0x7B a marker that keeps it from reading as copies.
  bool HasCopyMarker() const;
  // Copy K (from 0) of the record; for a sector of one copy its record but the marker.
  std::vector<uint8_t> CopyData(uint16_t K) const;
  // The bytes of the first copy held in Data: what a search looks at.
  uint16_t FirstCopySize() const { return static_cast<uint16_t>(std::min<uint32_t>(CopySize(), FDataSize)); }
  // Bytes stored past the native size that are neither copies nor the marker: CRC and gap
  // bytes the controller read after the data.
  uint32_t GapSize() const { return GetCopyCount() == 1 && CopySize() > NativeSize() ? CopySize() - NativeSize() : 0; }
  // ST2's data error flag: the controller found a bad CRC in the data field.
  bool HasDataError() const { return (FDCStatus[2] & 0x20) != 0; }
  bool IsChanged() const { return FIsChanged; }
  const TDSKTrack* ParentTrack() const { return FParentTrack; }
  TDSKTrack* ParentTrack() { return FParentTrack; }

  int32_t GetFillByte() const;
  TDSKSectorStatus GetStatus() const;
  void ResetFDC();
  void FillSector(uint8_t FillByte);
  // Gives the sector NewDataSize bytes of FillByte, with the size code that size stands for.
  void Format(uint16_t NewDataSize, uint8_t FillByte);
  void Unformat();
  int32_t GetModChecksum(int32_t ModValue) const;
  int32_t FindText(const std::string& Text, bool CaseSensitive) const;

  TSectorData Data;
  TSectorMore More;  // the record's bytes past MaxSectorSize (MoreSize of them)
  uint8_t FDCSize = 0;
  std::array<uint8_t, 3> FDCStatus = {0, 0, 0};  // [1] is ST1, [2] is ST2; [0] unused
  uint8_t ID = 0;
  uint8_t Sector = 0;
  uint8_t Side = 0;
  uint8_t Track = 0;

 private:
  void ClearMore() {
    FMoreSize = 0;
    More.Clear();
  }
  friend class TSectorArena;
  struct TBlock;
  int32_t FAdvertisedSize = 0;
  int16_t FReadSlot = -1;
  uint16_t FDataSize = 0;
  uint16_t FMoreSize = 0;
  bool FIsChanged = false;
  TDSKTrack* FParentTrack;
  TBlock* FBlock = nullptr;
};

class TDSKTrack {
 public:
  explicit TDSKTrack(TDSKSide* OwnerSide) : FParentSide(OwnerSide) {}
  ~TDSKTrack() { FParentSide = nullptr; }
  TDSKTrack(const TDSKTrack&) = delete;
  TDSKTrack& operator=(const TDSKTrack&) = delete;

  const TDSKSide* ParentSide() const { return FParentSide; }
  TDSKSide* ParentSide() { return FParentSide; }
  uint8_t GetSectors() const { return static_cast<uint8_t>(Sector.size()); }
  void SetSectors(uint8_t NewSectors);
  bool GetIsFormatted() const { return !Sector.empty(); }
  uint8_t GetLowSectorID() const;
  // Sum of the sectors' stored sizes; a track may hold more than 64 KB.
  uint32_t GetTrackSizeFromSectors() const;
  void Unformat() { SetSectors(0); }
  // Unformats the track, handing its sectors over so that they can be put back as they were.
  TOwnedList<TDSKSector> TakeSectors() { return std::exchange(Sector, {}); }
  void PutBackSectors(TOwnedList<TDSKSector> Sectors) { Sector = std::move(Sectors); }
  void Format(const TDSKFormatSpecification& Formatter);

  uint8_t Filler = 0;
  uint8_t GapLength = 0;
  uint16_t Logical = 0;
  TOwnedList<TDSKSector> Sector;
  uint16_t SectorSize = 0;
  uint8_t Side = 0;
  uint8_t Track = 0;
  // Header bytes 0x12 and 0x13 as other tools recorded them; kept so a re-save keeps them.
  uint8_t DataRate = 0;
  uint8_t RecordingMode = 0;
  // An extended file gave the track a block though it may hold no sectors; a re-save keeps it.
  bool HadBlock = false;
  // The block's bytes the model does not hold, as views into the file read, and the layout
  // the track was read with: a save in the file's variant writes them back while the track
  // still has that layout (the same sectors with the same stored lengths).
  struct TKeptBlock {
    std::span<const uint8_t> Header;   // the block's header as read
    std::span<const uint8_t> Padding;  // the bytes after the sector data to the block's end
    size_t BlockSize = 0;              // the block's length in the file
    size_t ReadSize = 0;               // what the file held of it
    uint8_t DeclaredSectors = 0;       // the header's sector count
    std::vector<uint32_t> Layout;      // each sector's stored length as read
    bool Valid = false;
    // From an Offset-Info block: the track's length and each sector's ID offset from the
    // index, in bytes of MFM data (16 bitcells); HasOffsets when the block covered the track.
    bool HasOffsets = false;
    uint16_t TrackLength = 0;
    std::vector<uint16_t> Offsets;
  } Kept;
  // What decoding a flux image found on this track; null for a track not read from flux.
  std::shared_ptr<const flux::TTrackDecode> FluxDecode;
  // The slot sector K was read at: the same sector, edited or not (an ID edit does not move
  // the sector on the track); -1 for a sector made since or formatted anew.
  int32_t ReadSlotOf(size_t K) const;
  // The offset the file recorded for sector K, or -1 when none describes it.
  int32_t SectorOffset(size_t K) const;
  // Whether the recorded offsets still describe every sector: each is one read from the
  // file, and they keep the order they were read in.
  bool HasSectorOffsets() const;
  // What a strict reader finds wrong with sector K's recorded offset (the track has no
  // length, the offset is not below it, or not above the previous sector's), or null.
  const char* SectorOffsetProblem(size_t K) const;
  // Whether the track still has the layout it was read with.
  bool KeepsLayout() const;

 private:
  TDSKSide* FParentSide;
};

class TDSKSide {
 public:
  explicit TDSKSide(TDSKDisk* OwnerDisk) : FParentDisk(OwnerDisk) {}
  ~TDSKSide() { FParentDisk = nullptr; }
  TDSKSide(const TDSKSide&) = delete;
  TDSKSide& operator=(const TDSKSide&) = delete;

  const TDSKDisk* ParentDisk() const { return FParentDisk; }
  TDSKDisk* ParentDisk() { return FParentDisk; }
  uint8_t GetTracks() const { return static_cast<uint8_t>(Track.size()); }
  void SetTracks(uint8_t NewTracks);
  uint8_t GetHighTrackCount() const;

  uint8_t Side = 0;
  TOwnedList<TDSKTrack> Track;

 private:
  TDSKDisk* FParentDisk;
};

class TDSKDisk {
 public:
  explicit TDSKDisk(TDSKImage* OwnerImage);
  ~TDSKDisk();
  TDSKDisk(const TDSKDisk&) = delete;
  TDSKDisk& operator=(const TDSKDisk&) = delete;

  const TDSKFileSystem& FileSystem() const { return *FFileSystem; }
  TDSKFileSystem& FileSystem() { return *FFileSystem; }
  const TDSKImage* ParentImage() const { return FParentImage; }
  TDSKImage* ParentImage() { return FParentImage; }
  const TDSKSpecification& Specification() const { return *FSpecification; }
  TDSKSpecification& Specification() { return *FSpecification; }

  uint8_t GetSides() const { return static_cast<uint8_t>(Side.size()); }
  void SetSides(uint8_t NewSides);
  int64_t GetFormattedCapacity() const;
  uint16_t GetTrackTotal() const;
  const TDSKTrack* GetLogicalTrack(uint16_t LogicalTrack) const;
  TDSKTrack* GetLogicalTrack(uint16_t LogicalTrack);
  bool IsTrackSizeUniform() const;
  bool HasFDCErrors() const;
  bool IsUniform(bool IgnoreEmptyTracks) const;
  bool HasFirstSector() const;
  const TDSKSector* FirstSector() const { return HasFirstSector() ? Side[0]->Track[0]->Sector[0].get() : nullptr; }
  TDSKSector* FirstSector() { return HasFirstSector() ? Side[0]->Track[0]->Sector[0].get() : nullptr; }
  std::string BootableOn() const;
  std::string DetectFormat() const;
  bool Format(const TDSKFormatSpecification& Formatter);

  TOwnedList<TDSKSide> Side;

 private:
  std::unique_ptr<TDSKFileSystem> FFileSystem;
  TDSKImage* FParentImage;
  std::unique_ptr<TDSKSpecification> FSpecification;
};

// Where a match of Find begins: the sector and the position in its data of the first
// matched byte. The match may run on into the next sectors (by ID) of the same track.
template <typename TSector>
struct TDSKTextMatchOf {
  TSector* Sector = nullptr;
  int32_t Offset = -1;
};
using TDSKTextMatch = TDSKTextMatchOf<TDSKSector>;
using TDSKConstTextMatch = TDSKTextMatchOf<const TDSKSector>;

// The bytes of the DSK file an image was read from that the model does not hold, as views
// into the file read (Owner keeps them alive): its header and what followed the last
// track. The DSK format fills the record when it reads and writes it back when it saves
// in the variant read.
struct TDSKKeptFile {
  TSectorData::TOwner Owner;
  TDSKImageFormat Variant = diInvalid;
  std::span<const uint8_t> Header;
  std::span<const uint8_t> Trailer;
  size_t OffsetInfoSize = 0;   // the first bytes of Trailer that are an Offset-Info block
  size_t OffsetInfoSlots = 0;  // the slots whose entries the block holds whole
  size_t OffsetInfoWhole = 0;  // the bytes up to the end of the last whole entry (or of the header)
  int64_t DroppedBytes = 0;    // bytes after the last track beyond what is kept
};

class TDSKImage {
 public:
  TDSKImage();
  ~TDSKImage();
  TDSKImage(const TDSKImage&) = delete;
  TDSKImage& operator=(const TDSKImage&) = delete;

  bool Corrupt() const { return FCorrupt; }
  const std::string& Creator() const { return FCreator; }
  // Another container's record of the creator a DSK file had (an IMD comment line).
  void SetCreator(std::string Text) { FCreator = std::move(Text); }
  const TDSKDisk& Disk() const { return *FDisk; }
  TDSKDisk& Disk() { return *FDisk; }
  const std::string& FileName() const { return FFileName; }
  void SetFileName(const std::string& NewFileName) { FFileName = NewFileName; }
  int64_t FileSize() const { return FFileSize; }
  void SetFileSize(int64_t NewFileSize) { FFileSize = NewFileSize; }
  bool IsChanged() const { return FIsChanged; }
  void SetIsChanged(bool NewValue) { FIsChanged = NewValue; }
  // The file a reader read the image from, damaged or not.
  void SetSourceFileName(const std::string& Path) { FSourceFileName = Path; }
  // Records a problem a reader found in the file: the image is then corrupt.
  void AddMessage(std::string Line);

  // Refuses a corrupt image only over the file it was loaded from.
  bool SaveFile(const std::string& SaveFileName, TDSKImageFormat SaveFileFormat, bool Copy, bool Compress);
  // Whether Path names the file the image was loaded from (the same path or the same file).
  bool IsSourceFile(const std::string& Path) const;
  // Serialises the whole image; refuses (with an error box) what the variant cannot hold.
  bool SaveFileDSK(TByteSink& DiskFile, TDSKImageFormat SaveFileFormat, bool Compress);
  // The reason the image cannot be written in that variant, or empty when it can.
  std::string CheckSaveLimits(TDSKImageFormat SaveFileFormat) const;
  // The first sector a standard file cannot hold as it is (its stored length is not the
  // length its size code stands for), as the refusal to show; empty when every one fits.
  std::string CheckStandardSectors() const;

  // The sector of the next match after From (or from the first sector), in sector order;
  // the sectors a const image hands out are const.
  const TDSKSector* FindText(const TDSKSector* From, const std::string& Text, bool CaseSensitive) const;
  TDSKSector* FindText(const TDSKSector* From, const std::string& Text, bool CaseSensitive);
  const TDSKSector* GetNextLogicalSector(const TDSKSector* Current) const;
  TDSKSector* GetNextLogicalSector(const TDSKSector* Current);
  // The first sector with data that a search from what is selected examines: the whole
  // image (also for its specification or messages), a side or a track from its own first
  // sector on, a sector from the one after it (so a repeated search moves on). Tracks
  // and sectors without data are passed over; null when nothing is left to search.
  const TDSKSector* GetSearchStart() const;
  const TDSKSector* GetSearchStart(const TDSKSide& FromSide) const;
  const TDSKSector* GetSearchStart(const TDSKTrack& FromTrack) const;
  const TDSKSector* GetSearchStart(const TDSKSector& AfterSector) const;
  TDSKSector* GetSearchStart();
  TDSKSector* GetSearchStart(const TDSKSide& FromSide);
  TDSKSector* GetSearchStart(const TDSKTrack& FromTrack);
  TDSKSector* GetSearchStart(const TDSKSector& AfterSector);
  // The first match of Text that begins in Start or a later sector in search order. A
  // match may cross from a sector into the next ones by ID on its track, as a file's
  // records do; it is reported in the sector where it begins. No match: Sector is null.
  TDSKConstTextMatch FindTextFrom(const TDSKSector* Start, const std::string& Text, bool CaseSensitive) const;
  TDSKTextMatch FindTextFrom(const TDSKSector* Start, const std::string& Text, bool CaseSensitive);

  // The bytes the file held after its last track (an Offset-Info block, a text stamp),
  // written back by a save in the file's variant; the first OffsetInfoSize() of them are
  // an Offset-Info block.
  std::span<const uint8_t> TrailingBytes() const { return FKeptFile.Trailer; }
  // The disk header as read (empty for an image not read from a DSK file).
  std::span<const uint8_t> HeaderBytes() const { return FKeptFile.Header; }
  size_t OffsetInfoSize() const { return FKeptFile.OffsetInfoSize; }
  // Bytes after the last track beyond what is kept: a save does not write them.
  int64_t DroppedTrailingBytes() const { return FKeptFile.DroppedBytes; }
  // The DSK file's bytes the model does not hold, for the DSK format's reader and writer.
  const TDSKKeptFile& KeptFile() const { return FKeptFile; }
  TDSKKeptFile& KeptFile() { return FKeptFile; }

  TDSKImageFormat FileFormat = diStandardDSK;
  std::vector<std::string> Messages;
  // What the image was read from when not a plain DSK file ("Raw (MGT)", "IMD", "Extended DSK
  // in zip"), and that file's own text (an IMD comment); both empty for a plain DSK file.
  std::string ContainerName;
  std::string ContainerComment;

 private:
  bool FCorrupt = false;
  TDSKKeptFile FKeptFile;
  std::string FCreator;
  std::unique_ptr<TDSKDisk> FDisk;
  std::string FFileName;
  std::string FSourceFileName;  // the file LoadImageFile read, damaged or not
  int64_t FFileSize = 0;
  bool FIsChanged = false;
};

// A standard file gives every track one size; an image whose tracks differ is saved
// with the largest.
inline constexpr const char* VariableTrackSizes =
    "This image has variable track sizes that \"Standard DSK format\" does not support.";
inline std::string VariableTrackSizesQuestion() {
  return std::string(VariableTrackSizes) + " Save anyway using largest track size?";
}

}  // namespace quilvane
