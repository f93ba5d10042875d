/*
 * Holds a disk image in memory as a tree of owned parts, disk to sides to tracks to sectors, where
 * each new child is given its parent. Sector bytes may be a view of memory owned elsewhere until a
 * write makes a private copy. Sectors of a loaded image sit side by side in counted blocks, and a
 * block goes when its last slot is released. The remaining methods walk the tree to answer
 * questions about sizes, uniformity, recorded offsets, repeated copies and boot code, or edit a
 * sector and mark it changed.
 */
#include "DskImage.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <type_traits>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
// Clang announces the sanitizer through __has_feature and GCC through the macro tested below;
// either way one name guards the poisoning calls.
#define QUILVANE_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) && !defined(QUILVANE_ASAN)
#define QUILVANE_ASAN 1
#endif
#ifdef QUILVANE_ASAN
#include <sanitizer/asan_interface.h>
#endif

#include "DSKFormat.h"

namespace quilvane {

// Takes the first table entry that is large enough, so a size between two entries gets the larger
// one's code; 8 when none is large enough.
uint8_t GetFDCSectorSize(uint16_t SizeInBytes) {
  for (uint8_t n = 0; n < FDCSectorSizes.size(); ++n)
    if (FDCSectorSizes[n] >= SizeInBytes) return n;
  return 8;
}

// Extends the bytes to NewSize, the new ones zero. NewSize must not be below FSize, as the
// unsigned difference passed to memset would wrap.
void TSectorData::Grow(size_t NewSize) {
  if (NewSize > Capacity) throw std::out_of_range("sector data index beyond the sector buffer");
  // A view must become a private copy first, since its bytes belong to someone else and the code
  // below writes in place.
  Own();
  const size_t capacity = FState == sOwned ? OwnedCapacity() : 0;
  if (NewSize > capacity) {
    // Doubling, as a growing vector does, so byte-by-byte writes stay linear.
    const size_t room = std::min(Capacity, std::max(NewSize, 2 * capacity));
    // The new buffer is allocated and filled before Clear lets go of the old one, so a failed
    // allocation leaves the contents intact. With room for 512, growing to 513 allocates 1024,
    // Capacity permitting.
    uint8_t* bytes = new uint8_t[room];
    if (FSize) std::memcpy(bytes, FBytes, FSize);
    const uint32_t size = FSize;
    Clear();
    FBytes = bytes;
    FState = sOwned;
    ::new (static_cast<void*>(FSlot)) uint32_t(static_cast<uint32_t>(room));
    FSize = size;
  }
  std::memset(Bytes() + FSize, 0, NewSize - FSize);
  FSize = static_cast<uint32_t>(NewSize);
}

// Turns a shared or borrowed view into a private copy and leaves any other state alone. The copy
// has no spare room, so the next growth reallocates.
void TSectorData::Own() {
  if (FState != sShared && FState != sBorrowed) return;
  const uint8_t* view = FBytes;
  const uint32_t size = FSize;
  // The view's owner may hold the only count of those bytes: copy them before letting go.
  uint8_t* bytes = new uint8_t[size];
  std::memcpy(bytes, view, size);
  Clear();
  FBytes = bytes;
  FState = sOwned;
  ::new (static_cast<void*>(FSlot)) uint32_t(size);
  FSize = size;
}

// Reading past the held bytes gives zeros instead of failing: with 512 held, 32 bytes from offset
// 500 are 12 copied and 20 zeros.
void TSectorData::CopyTo(size_t Offset, uint8_t* Out, size_t Count) const {
  const size_t size = Held();
  const size_t held = Offset < size ? std::min(Count, size - Offset) : 0;
  if (held) std::memcpy(Out, Stored() + Offset, held);
  if (Count > held) std::memset(Out + held, 0, Count - held);
}

// Resizes an owned child list keeping the children already present.
template <typename Child, typename Parent>
static void ResizeChildren(TOwnedList<Child>& List, size_t NewCount, Parent* Owner) {
  // Shrinking destroys the children at the end, so pointers to them must not be kept.
  if (NewCount < List.size()) {
    List.resize(NewCount);
    return;
  }
  List.reserve(NewCount);
  while (List.size() < NewCount) List.push_back(std::make_unique<Child>(Owner));
}

// ---- TDSKImage

TDSKImage::TDSKImage() : FCreator(CreatorSig), FDisk(std::make_unique<TDSKDisk>(this)) {}

TDSKImage::~TDSKImage() = default;

// Recording a line also marks the image corrupt.
void TDSKImage::AddMessage(std::string Line) {
  Messages.push_back(std::move(Line));
  FCorrupt = true;
}

// ---- TDSKDisk

TDSKDisk::TDSKDisk(TDSKImage* OwnerImage)
    : FFileSystem(std::make_unique<TDSKFileSystem>(this)),
      FParentImage(OwnerImage),
      FSpecification(std::make_unique<TDSKSpecification>(this)) {}

// The sides are freed in the body, with the parent pointer already null, while the disk's other
// members still exist.
TDSKDisk::~TDSKDisk() {
  FParentImage = nullptr;
  Side.clear();
}

// Only sides added by this call are numbered; those kept retain their number.
void TDSKDisk::SetSides(uint8_t NewSides) {
  const size_t old = Side.size();
  ResizeChildren(Side, NewSides, this);
  for (size_t s = old; s < Side.size(); ++s) Side[s]->Side = static_cast<uint8_t>(s);
}

// Adds up stored bytes, so every copy of a repeatedly read sector counts.
int64_t TDSKDisk::GetFormattedCapacity() const {
  int64_t total = 0;
  for (const auto& side : Side)
    for (const auto& track : side->Track) total += track->GetTrackSizeFromSectors();
  return total;
}

// Sixteen bits suffice: 255 sides of 255 tracks, the most the setters accept, make 65025.
uint16_t TDSKDisk::GetTrackTotal() const {
  uint16_t total = 0;
  for (const auto& side : Side) total = static_cast<uint16_t>(total + side->GetTracks());
  return total;
}

namespace {

// One lookup for a const disk and a writable one: the track comes out as the disk went in.
template <typename TDisk>
TAsConstAs<TDisk, TDSKTrack>* LogicalTrackOf(TDisk& Disk, uint16_t LogicalTrack) {
  // Logical tracks alternate between the sides here, whatever side order the format names: on two
  // sides, logical track 5 is side 1, index 2. Null when there are no sides or the index is past
  // that side's end.
  if (Disk.Side.empty()) return nullptr;
  auto& side = Disk.Side[LogicalTrack % Disk.Side.size()];
  const size_t index = LogicalTrack / Disk.Side.size();
  return index < side->Track.size() ? side->Track[index].get() : nullptr;
}

}  // namespace

const TDSKTrack* TDSKDisk::GetLogicalTrack(uint16_t LogicalTrack) const { return LogicalTrackOf(*this, LogicalTrack); }

TDSKTrack* TDSKDisk::GetLogicalTrack(uint16_t LogicalTrack) { return LogicalTrackOf(*this, LogicalTrack); }

// Compares stored bytes per track with the first track of side 0. A track without sectors totals
// 0, so it differs from any track holding data.
bool TDSKDisk::IsTrackSizeUniform() const {
  if (Side.empty() || Side[0]->Track.empty()) return true;
  const uint32_t reference = Side[0]->Track[0]->GetTrackSizeFromSectors();
  for (const auto& side : Side)
    for (const auto& track : side->Track)
      if (track->GetTrackSizeFromSectors() != reference) return false;
  return true;
}

// Any bit set in either register counts, not only data errors.
bool TDSKDisk::HasFDCErrors() const {
  for (const auto& side : Side)
    for (const auto& track : side->Track)
      for (const auto& sector : track->Sector)
        if (sector->FDCStatus[1] != 0 || sector->FDCStatus[2] != 0) return true;
  return false;
}

// Measures everything against the first track of side 0 and its first sector. IgnoreEmptyTracks
// excuses only a track with no sectors from the sector count; sides with different track counts
// still fail.
bool TDSKDisk::IsUniform(bool IgnoreEmptyTracks) const {
  if (!HasFirstSector()) return true;
  const size_t tracks = Side[0]->Track.size();
  const size_t sectors = Side[0]->Track[0]->Sector.size();
  const uint16_t size = Side[0]->Track[0]->Sector[0]->DataSize();
  bool uniform = true;
  for (const auto& side : Side) {
    if (side->Track.size() != tracks) uniform = false;
    for (const auto& track : side->Track) {
      if (track->Sector.size() != sectors && !(IgnoreEmptyTracks && track->Sector.empty())) uniform = false;
      for (const auto& sector : track->Sector)
        if (sector->DataSize() != size) uniform = false;
    }
  }
  return uniform;
}

// Must hold before Side[0]->Track[0]->Sector[0] is touched, as IsUniform does.
bool TDSKDisk::HasFirstSector() const {
  return !Side.empty() && !Side[0]->Track.empty() && !Side[0]->Track[0]->Sector.empty();
}

std::string TDSKDisk::BootableOn() const {
  std::string result = "None";
  const TDSKSector* first = FirstSector();
  if (!first) return result;
  // Only a sector with differing bytes is tested for boot code; an unformatted or uniformly filled
  // one stays "None".
  if (first->GetStatus() == ssFormattedInUse) {
    const int32_t sum = first->GetModChecksum(256);
    if (const TBootMachine* machine = BootMachineOfChecksum(sum))
      result = machine->Name;
    else
      result = first->ID == 0x41 ? CPCBootMachine.Name : "Unknown (" + std::to_string(sum) + ")";
  }
  // Added whatever the result was, so "None (Corrupt?)" is possible.
  if ((first->FDCStatus[1] & 0x20) || (first->FDCStatus[2] & 0x40)) result += " (Corrupt?)";
  return result;
}

// ---- TDSKSide

void TDSKSide::SetTracks(uint8_t NewTracks) { ResizeChildren(Track, NewTracks, this); }

// Drops unformatted tracks from the end only: 42 tracks with the last two unformatted give 40,
// while a gap in the middle still counts. Never goes below 1 unless the side has no tracks.
uint8_t TDSKSide::GetHighTrackCount() const {
  size_t count = Track.size();
  while (count > 1 && !Track[count - 1]->GetIsFormatted()) --count;
  return static_cast<uint8_t>(count);
}

// ---- TDSKTrack

void TDSKTrack::SetSectors(uint8_t NewSectors) { ResizeChildren(Sector, NewSectors, this); }

// ---- A loaded image's sectors: a few heap blocks instead of one per sector, and one
// counted reference to the file's bytes per block instead of one per sector.

struct TDSKSector::TBlock {
  // The slots not yet freed: every slot counts until its sector is freed, or until the
  // arena lets go of the block with the slots it never used.
  std::atomic<uint32_t> Live;
  // All slots in the block, fixed for its life, while Live falls.
  uint32_t Count;
  // Holds the file's bytes for as long as the block exists, on behalf of its sectors.
  TSectorData::TOwner Keep;
  // The sectors follow the block's head.
  static size_t SectorsAt() {
    // Plain operator new promises no more than this alignment, so a stricter sector type would end
    // up misaligned.
    static_assert(alignof(TDSKSector) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);
    // Rounds the head up to a multiple of the sector's alignment: a 36-byte head with alignment 8
    // puts the sectors at 40.
    return (sizeof(TBlock) + alignof(TDSKSector) - 1) / alignof(TDSKSector) * alignof(TDSKSector);
  }
  // Address arithmetic only: K is not checked, and the slot may not hold a constructed sector yet.
  TDSKSector* Slot(size_t K) {
    return reinterpret_cast<TDSKSector*>(reinterpret_cast<unsigned char*>(this) + SectorsAt() + K * sizeof(TDSKSector));
  }
  // Drops Slots of the count; the last one out frees the block.
  void Release(uint32_t Slots) {
    // fetch_sub returns the count before the subtraction, so equality means it has just reached
    // zero. The acquire-release order makes other threads' last work on the block visible before
    // it is freed.
    if (!Slots || Live.fetch_sub(Slots, std::memory_order_acq_rel) != Slots) return;
#ifdef QUILVANE_ASAN
    // Freed sectors left their slots poisoned; the mark must go before the memory returns to the
    // allocator.
    ASAN_UNPOISON_MEMORY_REGION(Slot(0), size_t{Count} * sizeof(TDSKSector));
#endif
    // Built by placement new, so the destructor is called by hand; it gives up Keep. The sectors
    // themselves are already destroyed.
    this->~TBlock();
    ::operator delete(static_cast<void*>(this));
  }
};

// Gives back the slots never handed out. With 100 slots and 60 used it releases 40, and the block
// lives until the 60 sectors are freed.
void TSectorArena::Close() {
  if (!FBlock) return;
  TDSKSector::TBlock* block = std::exchange(FBlock, nullptr);
  block->Release(block->Count - FUsed);
}

// Replaces the track's sectors with Count new ones from a single block. The returned pointer
// refers into that block, so it is good only while the block lives; null when Count is 0 or the
// arena keeps no owner.
const TSectorData::TOwner* TSectorArena::MakeSectors(TDSKTrack& Track, uint8_t Count) {
  Track.Sector.clear();
  if (!Count) return nullptr;
  Track.Sector.reserve(Count);
  // A track is not split over two blocks: if the remaining slots are too few, the block is closed
  // and a new one begun.
  if (!FBlock || FBlock->Count - FUsed < Count) {
    Close();
    // Room for what is still expected, and for this track whatever the estimate said.
    const size_t slots = std::clamp<size_t>(FExpected, Count, 4096);
    void* raw = ::operator new(TDSKSector::TBlock::SectorsAt() + slots * sizeof(TDSKSector));
    const auto count = static_cast<uint32_t>(slots);
    // Live starts at the full slot count, so the block cannot be freed while the arena still has
    // unused slots in it.
    FBlock = ::new (raw) TDSKSector::TBlock{{count}, count, FKeep};
    FUsed = 0;
#ifdef QUILVANE_ASAN
    // Slots not yet handed out are poisoned, so a stray access to one is reported.
    ASAN_POISON_MEMORY_REGION(FBlock->Slot(0), slots * sizeof(TDSKSector));
#endif
  }
  // Nothing below throws: the reserve above made room for every pointer.
  for (uint8_t k = 0; k < Count; ++k) {
    void* slot = FBlock->Slot(FUsed++);
#ifdef QUILVANE_ASAN
    ASAN_UNPOISON_MEMORY_REGION(slot, sizeof(TDSKSector));
#endif
    TDSKSector* sector = ::new (slot) TDSKSector(&Track);
    // Tells operator delete which block to release; a sector made on its own has none.
    sector->FBlock = FBlock;
    Track.Sector.emplace_back(sector);
  }
  // Stops at 0 when the file has more sectors than estimated; later blocks are then sized for the
  // track at hand.
  FExpected = FExpected > Count ? FExpected - Count : 0;
  return FBlock->Keep ? &FBlock->Keep : nullptr;
}

// Out of line, so that the compiler pairs it with the delete below rather than with the global one.
[[gnu::noinline]] void* TDSKSector::operator new(size_t Size) { return ::operator new(Size); }

// The destroying form receives the sector still alive, so its block can be read before the
// destructor ends it.
void TDSKSector::operator delete(TDSKSector* Doomed, std::destroying_delete_t) {
  TBlock* block = Doomed->FBlock;
  Doomed->~TDSKSector();
  if (!block) {
    ::operator delete(static_cast<void*>(Doomed));
    return;
  }
#ifdef QUILVANE_ASAN
  // A freed sector whose block lives on still reads as freed under the sanitizer.
  ASAN_POISON_MEMORY_REGION(Doomed, sizeof(TDSKSector));
#endif
  // Comes last because it may free the block, and the sector's memory with it.
  block->Release(1);
}

// 255 for a track with no sectors, the same as for one whose lowest ID is 255.
uint8_t TDSKTrack::GetLowSectorID() const {
  uint8_t low = 255;
  for (const auto& sector : Sector) low = std::min(low, sector->ID);
  return low;
}

// Compares the sector count and each stored size, in order, with those kept for the track; changed
// contents alone do not matter.
bool TDSKTrack::KeepsLayout() const {
  if (!Kept.Valid || Kept.Layout.size() != Sector.size()) return false;
  for (size_t k = 0; k < Sector.size(); ++k)
    if (Sector[k]->StoredSize() != Kept.Layout[k]) return false;
  return true;
}

int32_t TDSKTrack::ReadSlotOf(size_t K) const {
  if (K >= Sector.size()) return -1;
  const TDSKSector& sector = *Sector[K];
  const int32_t slot = sector.ReadSlot();
  // A slot number means something only in the track the sector was read from, so a sector with
  // another parent gets -1.
  if (slot < 0 || static_cast<size_t>(slot) >= Kept.Layout.size() || sector.ParentTrack() != this) return -1;
  return slot;
}

// Follows the sector's slot when read, not its present place: the third sector read, moved to the
// front, still gives Offsets[2]. -1 when nothing is recorded.
int32_t TDSKTrack::SectorOffset(size_t K) const {
  if (!Kept.HasOffsets) return -1;
  const int32_t slot = ReadSlotOf(K);
  return slot >= 0 && static_cast<size_t>(slot) < Kept.Offsets.size() ? Kept.Offsets[static_cast<size_t>(slot)] : -1;
}

const char* TDSKTrack::SectorOffsetProblem(size_t K) const {
  const int32_t offset = SectorOffset(K);
  if (offset < 0) return nullptr;
  if (Kept.TrackLength == 0) return "no track length";
  if (offset >= Kept.TrackLength) return "past the track's length";
  // Equal offsets are refused too. A previous sector without an offset gives -1 and so never
  // triggers this.
  if (K > 0 && SectorOffset(K - 1) >= offset) return "not after the sector before";
  return nullptr;
}

// True when every sector has an offset and they still stand in the order read. Slots 0, 2, 3 pass,
// since a removed sector does no harm; 0, 2, 1 fail. A missing offset becomes -1, which fails at
// once.
bool TDSKTrack::HasSectorOffsets() const {
  if (!Kept.HasOffsets) return false;
  int32_t last = -1;
  for (size_t k = 0; k < Sector.size(); ++k) {
    const int32_t slot = SectorOffset(k) >= 0 ? ReadSlotOf(k) : -1;
    if (slot <= last) return false;
    last = slot;
  }
  return true;
}

uint32_t TDSKTrack::GetTrackSizeFromSectors() const {
  uint32_t total = 0;
  for (const auto& sector : Sector) total += sector->StoredSize();
  return total;
}

// ---- TDSKSector

uint16_t TDSKSector::NativeSize() const { return SizeOfCode(FDCSize); }

namespace {

constexpr uint32_t EarlyWeakRecord = 49152;  // three 16 KB reads
constexpr uint32_t EarlyWeakCopy = 16384;
constexpr uint8_t CopyMarker = 0x7B;

}  // namespace

// With a 512-byte size code, 1536 stored bytes are 3 copies, while 544 are one copy with 32 bytes
// over.
uint16_t TDSKSector::GetCopyCount() const {
  const uint32_t native = NativeSize();
  const uint32_t stored = StoredSize();
  // Whole copies of the size code's length come first: six reads of an 8 KB sector are 48 KB
  // too. Only a record the code's length does not divide is the early three 16 KB reads.
  if (stored > native && stored % native == 0) return static_cast<uint16_t>(stored / native);
  if (stored == EarlyWeakRecord && HasDataError()) return EarlyWeakRecord / EarlyWeakCopy;
  return 1;
}

// Recognises one extra byte after whole lengths, such as 513 stored for 512, and only in a sector
// with a data error.
bool TDSKSector::HasCopyMarker() const {
  const uint32_t native = NativeSize();
  const uint32_t stored = StoredSize();
  return HasDataError() && stored > native && stored % native == 1 && StoredByte(stored - 1) == CopyMarker;
}

// For a 512-byte code, 1536 stored gives 512 and 513 with a marker gives 512, but 544 stays 544,
// gap bytes included.
uint32_t TDSKSector::CopySize() const {
  const uint16_t copies = GetCopyCount();
  if (copies > 1) return StoredSize() / copies;
  return StoredSize() - (HasCopyMarker() ? 1 : 0);
}

// K counts from 0, and a copy that does not exist gives an empty vector. Of 1536 bytes in 3
// copies, K = 1 is bytes 512 to 1023.
std::vector<uint8_t> TDSKSector::CopyData(uint16_t K) const {
  if (K >= GetCopyCount()) return {};
  const size_t length = CopySize();
  std::vector<uint8_t> bytes(length);
  for (size_t i = 0; i < length; ++i) bytes[i] = StoredByte(K * length + i);
  return bytes;
}

// Returns the byte value 0 to 255 when all the data is alike, -1 when it is mixed and -2 when
// there is none; GetStatus depends on these codes.
int32_t TDSKSector::GetFillByte() const {
  if (FDataSize == 0) return -2;
  const uint8_t first = Data[0];
  const size_t held = std::min<size_t>(FDataSize, Data.Held());
  const uint8_t* bytes = Data.Stored();
  // Every byte equals the first when every byte equals the one after it: one memcmp.
  if (held > 1 && std::memcmp(bytes, bytes + 1, held - 1) != 0) return -1;
  // Bytes past what is stored read as zero.
  if (held < FDataSize && first != 0) return -1;
  return first;
}

TDSKSectorStatus TDSKSector::GetStatus() const {
  const int32_t fill = GetFillByte();
  if (fill == -2) return ssUnformatted;
  if (fill == -1) return ssFormattedInUse;
  // Without a parent track there is no filler to compare with, so a uniform sector counts as
  // filled, not blank.
  return FParentTrack && fill == FParentTrack->Filler ? ssFormattedBlank : ssFormattedFilled;
}

// Clears ST1 and ST2 only, and marks the sector changed only if one of them was set.
void TDSKSector::ResetFDC() {
  for (int reg = 1; reg <= 2; ++reg)
    if (FDCStatus[reg] != 0) {
      FDCStatus[reg] = 0;
      FIsChanged = true;
    }
}

void TDSKSector::FillSector(uint8_t FillByte) {
  // A sector already filled this way is not marked changed. The results -1 and -2 match no byte
  // value.
  if (GetFillByte() == FillByte) return;
  Data.Fill(0, FDataSize, FillByte);
  More.Fill(0, FMoreSize, FillByte);
  FIsChanged = true;
}

void TDSKSector::Format(uint16_t NewDataSize, uint8_t FillByte) {
  // An oversized request is cut to MaxSectorSize. The size is otherwise kept as given; only its
  // code rounds up.
  const uint16_t size = NewDataSize > MaxSectorSize ? MaxSectorSize : NewDataSize;
  const uint8_t code = GetFDCSectorSize(size);
  if (FDataSize != size || FDCSize != code || FMoreSize) {
    FDataSize = size;
    FDCSize = code;
    ClearMore();
    FIsChanged = true;
  }
  // Must follow the resize, as it checks and fills FDataSize bytes. If 512 held bytes of 0xE5
  // become a 1024-byte sector, the rest reads as zero, so the sector counts as mixed and is
  // refilled.
  FillSector(FillByte);
}

// A data size of 0 is what GetStatus reports as unformatted; the bytes held in Data are not wiped
// here.
void TDSKSector::Unformat() {
  if (FDataSize == 0) return;
  FDCSize = 0;
  FDataSize = 0;
  ClearMore();
  FIsChanged = true;
}

// Sums the data bytes and takes the remainder: 200, 100 and 3 make 303, which is 47 modulo 256.
// Bytes declared but not held read as zero and add nothing. A modulus of 0 or less gives 0 instead
// of a division error.
int32_t TDSKSector::GetModChecksum(int32_t ModValue) const {
  if (ModValue <= 0) return 0;
  int64_t sum = 0;
  const size_t held = std::min<size_t>(FDataSize, Data.Held());
  const uint8_t* bytes = Data.Stored();
  for (size_t i = 0; i < held; ++i) sum += bytes[i];
  return static_cast<int32_t>(sum % ModValue);
}

}  // namespace quilvane
