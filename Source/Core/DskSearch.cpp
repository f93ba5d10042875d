// Text search through sector data, and the order in which Find visits sectors.

#include <vector>

#include "DskImage.h"

namespace {
uint8_t Fold(uint8_t c, bool CaseSensitive) { return !CaseSensitive && c >= 'a' && c <= 'z' ? c - 32 : c; }

// Knuth-Morris-Pratt: one pass over the data that still finds a match starting inside
// a partial match that failed.
class TPattern {
 public:
  TPattern(const std::string& Text, bool CaseSensitive)
      : FBytes(Text.size()), FFallback(Text.size(), 0), FCaseSensitive(CaseSensitive) {
    for (size_t i = 0; i < Text.size(); ++i) FBytes[i] = Fold(static_cast<uint8_t>(Text[i]), CaseSensitive);
    for (size_t i = 1, k = 0; i < FBytes.size(); ++i) {
      while (k > 0 && FBytes[i] != FBytes[k]) k = FFallback[k - 1];
      if (FBytes[i] == FBytes[k]) ++k;
      FFallback[i] = k;
    }
  }
  size_t Size() const { return FBytes.size(); }
  // How many leading bytes of the text are matched after Byte, given Matched before it.
  size_t Step(size_t Matched, uint8_t Byte) const {
    if (Matched == FBytes.size()) Matched = FFallback[Matched - 1];
    const uint8_t c = Fold(Byte, FCaseSensitive);
    while (Matched > 0 && c != FBytes[Matched]) Matched = FFallback[Matched - 1];
    return c == FBytes[Matched] ? Matched + 1 : 0;
  }

 private:
  std::vector<uint8_t> FBytes;
  std::vector<size_t> FFallback;
  bool FCaseSensitive;
};

template <typename T>
size_t IndexOf(const std::vector<std::unique_ptr<T>>& List, const T* Item) {
  size_t i = 0;
  while (i < List.size() && List[i].get() != Item) ++i;
  return i;
}

// Whether the sector lies on a track of a side of this disk.
bool OnDisk(const TDSKSector* SectorPtr, const TDSKDisk& DiskRef) {
  const TDSKTrack* track = SectorPtr ? SectorPtr->ParentTrack() : nullptr;
  const TDSKSide* side = track ? track->ParentSide() : nullptr;
  return side && side->ParentDisk() == &DiskRef;
}

// The first sector with data at slot p of track t of side s, or after it in search order.
const TDSKSector* FirstWithData(const TDSKDisk& DiskRef, size_t s, size_t t, size_t p) {
  for (; s < DiskRef.Side.size(); ++s, t = 0)
    for (; t < DiskRef.Side[s]->Track.size(); ++t, p = 0)
      for (const auto& track = DiskRef.Side[s]->Track[t]; p < track->Sector.size(); ++p)
        if (track->Sector[p]->DataSize() > 0) return track->Sector[p].get();
  return nullptr;
}

// The sector a file's next record would be in: the one on the same track whose ID
// follows, when it holds data. A file's records follow the IDs, not the order in
// which the sectors lie on the track.
const TDSKSector* NextByID(const TDSKSector& SectorRef) {
  const TDSKTrack* track = SectorRef.ParentTrack();
  if (!track || SectorRef.ID == 0xFF) return nullptr;
  for (const auto& other : track->Sector)
    if (other->ID == SectorRef.ID + 1) return other->DataSize() > 0 ? other.get() : nullptr;
  return nullptr;
}

// Where in Sector's data the first match begins that starts there, reading on into the
// following sectors by ID for a match that runs past its end; -1 when none.
int32_t MatchStart(const TDSKSector& SectorRef, const TPattern& Pattern) {
  const size_t own = SectorRef.FirstCopySize();
  const size_t n = Pattern.Size();
  size_t matched = 0;
  for (size_t i = 0; i < own; ++i)
    if ((matched = Pattern.Step(matched, SectorRef.Data[i])) == n) return static_cast<int32_t>(i + 1 - n);
  // A match begun here is still open at the end of the data: it may finish in the next.
  size_t read = own;
  for (const TDSKSector* next = NextByID(SectorRef); next && matched > 0; next = NextByID(*next))
    for (size_t i = 0; i < next->FirstCopySize() && matched > 0; ++i, ++read) {
      if ((matched = Pattern.Step(matched, next->Data[i])) == n) return static_cast<int32_t>(read + 1 - n);
      // Matches from here on would begin past the end of Sector.
      if (matched <= read + 1 - own) return -1;
    }
  return -1;
}

}  // namespace

int32_t TDSKSector::FindText(const std::string& Text, bool CaseSensitive) const {
  if (FDataSize == 0 || Text.empty()) return -1;
  const TPattern pattern(Text, CaseSensitive);
  size_t matched = 0;
  // A weak sector's later copies are other reads of the same bytes.
  for (size_t i = 0; i < FirstCopySize(); ++i)
    if ((matched = pattern.Step(matched, Data[i])) == pattern.Size()) return static_cast<int32_t>(i);
  return -1;
}

const TDSKSector* TDSKImage::GetNextLogicalSector(const TDSKSector* Current) const {
  // Another image's sector has no place in this one's order.
  if (!OnDisk(Current, Disk())) return nullptr;
  const TDSKTrack* track = Current->ParentTrack();
  const TDSKSide* side = track->ParentSide();
  size_t p = static_cast<size_t>(Current->Sector) + 1;
  if (p < track->Sector.size()) return track->Sector[p].get();
  // Find the track's own position: its list index is what the order follows.
  size_t t = 0;
  while (t < side->Track.size() && side->Track[t].get() != track) ++t;
  ++t;
  const TDSKDisk& disk = Disk();
  for (size_t s = side->Side; s < disk.Side.size(); ++s, t = 0)
    for (; t < disk.Side[s]->Track.size(); ++t)
      if (disk.Side[s]->Track[t]->GetIsFormatted()) return disk.Side[s]->Track[t]->Sector[0].get();
  return nullptr;
}

const TDSKSector* TDSKImage::FindText(const TDSKSector* From, const std::string& Text, bool CaseSensitive) const {
  const TDSKSector* candidate = From ? GetNextLogicalSector(From) : Disk().FirstSector();
  while (candidate && candidate->FindText(Text, CaseSensitive) < 0) candidate = GetNextLogicalSector(candidate);
  return candidate;
}

const TDSKSector* TDSKImage::GetSearchStart() const { return FirstWithData(Disk(), 0, 0, 0); }

const TDSKSector* TDSKImage::GetSearchStart(const TDSKSide& FromSide) const {
  const size_t s = IndexOf(Disk().Side, &FromSide);
  return s < Disk().Side.size() ? FirstWithData(Disk(), s, 0, 0) : nullptr;
}

const TDSKSector* TDSKImage::GetSearchStart(const TDSKTrack& FromTrack) const {
  const TDSKSide* side = FromTrack.ParentSide();
  const size_t s = side ? IndexOf(Disk().Side, side) : Disk().Side.size();
  if (s >= Disk().Side.size()) return nullptr;
  const size_t t = IndexOf(side->Track, &FromTrack);
  return t < side->Track.size() ? FirstWithData(Disk(), s, t, 0) : nullptr;
}

const TDSKSector* TDSKImage::GetSearchStart(const TDSKSector& AfterSector) const {
  const TDSKTrack* track = AfterSector.ParentTrack();
  const TDSKSide* side = track ? track->ParentSide() : nullptr;
  const size_t s = side ? IndexOf(Disk().Side, side) : Disk().Side.size();
  if (s >= Disk().Side.size()) return nullptr;
  const size_t t = IndexOf(side->Track, track);
  const size_t p = t < side->Track.size() ? IndexOf(track->Sector, &AfterSector) : track->Sector.size();
  return p < track->Sector.size() ? FirstWithData(Disk(), s, t, p + 1) : nullptr;
}

TDSKConstTextMatch TDSKImage::FindTextFrom(const TDSKSector* Start, const std::string& Text, bool CaseSensitive) const {
  if (Text.empty() || !OnDisk(Start, Disk())) return {};
  const TPattern pattern(Text, CaseSensitive);
  for (const TDSKSector* sector = Start; sector; sector = GetNextLogicalSector(sector))
    if (const int32_t offset = MatchStart(*sector, pattern); offset >= 0) return {sector, offset};
  return {};
}
