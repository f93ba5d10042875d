// Text search through sector data, and the order in which Find visits sectors.

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "DSKFormat.h"
#include "DskImage.h"
#include "TrackIdIndex.h"

namespace quilvane {

namespace {
constexpr size_t NoMatch = static_cast<size_t>(-1);

uint8_t Fold(uint8_t c, bool CaseSensitive) { return !CaseSensitive && c >= 'a' && c <= 'z' ? c - 32 : c; }

// The first byte at or after From whose value with bit 5 set is Lower: a letter in either
// case. A whole block is tested before looking inside it.
const uint8_t* FindEitherCase(const uint8_t* From, size_t Count, uint8_t Lower) {
  const uint8_t* p = From;
  const uint8_t* const end = From + Count;
#if defined(__GNUC__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  // 64 bytes a step in vector registers (SSE2 or NEON, whichever the target has); a
  // matching byte is all ones in the comparison, so its place is its lowest set bit.
  typedef uint8_t TBytes16 __attribute__((vector_size(16)));
  auto hitsAt = [Lower](const uint8_t* At) {
    TBytes16 v;
    std::memcpy(&v, At, sizeof v);
    return static_cast<TBytes16>((v | 0x20) == Lower);
  };
  for (; end - p >= 64; p += 64) {
    const TBytes16 a = hitsAt(p), b = hitsAt(p + 16), c = hitsAt(p + 32), d = hitsAt(p + 48);
    const TBytes16 any = a | b | c | d;
    uint64_t lanes[2];
    std::memcpy(lanes, &any, sizeof lanes);
    if (!(lanes[0] | lanes[1])) continue;
    uint64_t hits[8];
    std::memcpy(hits, &a, 16), std::memcpy(hits + 2, &b, 16), std::memcpy(hits + 4, &c, 16);
    std::memcpy(hits + 6, &d, 16);
    for (size_t k = 0; k < 8; ++k)
      if (hits[k]) return p + 8 * k + static_cast<size_t>(__builtin_ctzll(hits[k])) / 8;
  }
  // The rest 16 bytes a step too: the last bytes of every sector are looked at this way.
  for (; end - p >= 16; p += 16) {
    const TBytes16 a = hitsAt(p);
    uint64_t lanes[2];
    std::memcpy(lanes, &a, sizeof lanes);
    if (lanes[0]) return p + static_cast<size_t>(__builtin_ctzll(lanes[0])) / 8;
    if (lanes[1]) return p + 8 + static_cast<size_t>(__builtin_ctzll(lanes[1])) / 8;
  }
#else
  // Eight bytes a step: non-zero exactly when some byte of Word is (in either case) Lower.
  constexpr uint64_t Ones = 0x0101010101010101, High = 0x8080808080808080;
  const uint64_t want = Ones * Lower, caseBit = Ones * 0x20;
  auto holds = [&](uint64_t Word) {
    const uint64_t x = (Word | caseBit) ^ want;
    return (x - Ones) & ~x & High;
  };
  for (; end - p >= 32; p += 32) {
    uint64_t w[4];
    std::memcpy(w, p, sizeof w);
    if (holds(w[0]) | holds(w[1]) | holds(w[2]) | holds(w[3])) break;
  }
#endif
  for (; p < end; ++p)
    if ((*p | 0x20) == Lower) return p;
  return nullptr;
}

// The text to find, folded once. A search looks for the first byte with memchr (or the
// either-case scan) and compares the rest where it is found; where that keeps finding
// false starts it goes on with Knuth-Morris-Pratt, which reads each byte once.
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
    FEitherCase = !FBytes.empty() && !CaseSensitive && FBytes[0] >= 'A' && FBytes[0] <= 'Z';
  }
  size_t Size() const { return FBytes.size(); }

  // Where the first match wholly inside Bytes begins, or NoMatch.
  size_t FindIn(const uint8_t* Bytes, size_t Count) const {
    const size_t n = FBytes.size();
    if (n == 0 || Count < n) return NoMatch;
    const size_t last = Count - n;  // the last place a match can begin
    size_t budget = 2 * Count + 64;
    for (size_t at = 0; at <= last; ++at) {
      const uint8_t* hit = FindCandidate(Bytes, at, last);
      if (!hit) return NoMatch;
      at = static_cast<size_t>(hit - Bytes);
      const size_t same = Common(Bytes + at + 1, 1, n - 1) + 1;
      if (same == n) return at;
      const size_t cost = same + 8;  // the compare and the next scan's start
      if (cost > budget) return Scan(Bytes, Count, at + 1);
      budget -= cost;
    }
    return NoMatch;
  }

  // How many bytes from Bytes match the text from its position At on, up to Count.
  size_t Common(const uint8_t* Bytes, size_t At, size_t Count) const {
    size_t i = 0;
    while (i < Count && Fold(Bytes[i], FCaseSensitive) == FBytes[At + i]) ++i;
    return i;
  }
  bool Matches(uint8_t Byte, size_t At) const { return Fold(Byte, FCaseSensitive) == FBytes[At]; }

  // A sector's data in one piece: data past what is stored reads as zero, so such a
  // sector is copied out with its zeros.
  const uint8_t* BytesOf(const TDSKSector& SectorRef) {
    const size_t size = SectorRef.DataSize();
    if (SectorRef.Data.Held() >= size) return SectorRef.Data.Stored();
    FScratch.resize(size);
    SectorRef.Data.CopyTo(0, FScratch.data(), size);
    return FScratch.data();
  }
  // The first place from From to Last (both included) where the text's first and last
  // bytes both match: on data that holds the first byte often (random bytes, a sector of
  // 256 holds one of them about once) the pair rules out nearly every false start before
  // a compare. Bytes must hold Last plus the text's length.
  const uint8_t* FindCandidate(const uint8_t* Bytes, size_t From, size_t Last) const {
    const size_t n = FBytes.size();
    if (n < 2) return FindFirstByte(Bytes + From, Last + 1 - From);
    const uint8_t lastByte = FBytes[n - 1];
    const bool lastEitherCase = !FCaseSensitive && lastByte >= 'A' && lastByte <= 'Z';
    const uint8_t first = FEitherCase ? static_cast<uint8_t>(FBytes[0] | 0x20) : FBytes[0];
    const uint8_t end = lastEitherCase ? static_cast<uint8_t>(lastByte | 0x20) : lastByte;
    const uint8_t firstMask = FEitherCase ? 0x20 : 0, endMask = lastEitherCase ? 0x20 : 0;
    size_t p = From;
#if defined(__GNUC__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    typedef uint8_t TBytes16 __attribute__((vector_size(16)));
    for (; p + 16 <= Last + 1; p += 16) {
      TBytes16 a, b;
      std::memcpy(&a, Bytes + p, sizeof a);
      std::memcpy(&b, Bytes + p + n - 1, sizeof b);
      const TBytes16 hits =
          static_cast<TBytes16>((a | firstMask) == first) & static_cast<TBytes16>((b | endMask) == end);
      uint64_t lanes[2];
      std::memcpy(lanes, &hits, sizeof lanes);
      if (lanes[0]) return Bytes + p + static_cast<size_t>(__builtin_ctzll(lanes[0])) / 8;
      if (lanes[1]) return Bytes + p + 8 + static_cast<size_t>(__builtin_ctzll(lanes[1])) / 8;
    }
#endif
    for (; p <= Last; ++p)
      if ((Bytes[p] | firstMask) == first && (Bytes[p + n - 1] | endMask) == end) return Bytes + p;
    return nullptr;
  }
  const uint8_t* FindFirstByte(const uint8_t* From, size_t Count) const {
    if (FEitherCase) return FindEitherCase(From, Count, static_cast<uint8_t>(FBytes[0] | 0x20));
    return static_cast<const uint8_t*>(std::memchr(From, FBytes[0], Count));
  }

 private:
  // Knuth-Morris-Pratt from From on: finds a match that starts inside a failed one.
  size_t Scan(const uint8_t* Bytes, size_t Count, size_t From) const {
    const size_t n = FBytes.size();
    size_t matched = 0;
    for (size_t i = From; i < Count; ++i) {
      const uint8_t c = Fold(Bytes[i], FCaseSensitive);
      while (matched > 0 && c != FBytes[matched]) matched = FFallback[matched - 1];
      if (c == FBytes[matched] && ++matched == n) return i + 1 - n;
    }
    return NoMatch;
  }

  std::vector<uint8_t> FBytes;
  std::vector<size_t> FFallback;
  bool FCaseSensitive;
  bool FEitherCase = false;
  std::vector<uint8_t> FScratch;
};

template <typename T>
size_t IndexOf(const TOwnedList<T>& List, const T* Item) {
  size_t i = 0;
  while (i < List.size() && List[i].get() != Item) ++i;
  return i;
}

// Where a sector lies on a disk: its side's, its track's and its own list index.
struct TPlace {
  size_t SideIndex = 0, TrackIndex = 0, Slot = 0;
};

// Found from the numbers the sector and its track keep where the lists bear them out,
// else by looking; none for a sector of another disk.
std::optional<TPlace> PlaceOf(const TDSKDisk& DiskRef, const TDSKSector* SectorPtr) {
  const TDSKTrack* track = SectorPtr ? SectorPtr->ParentTrack() : nullptr;
  const TDSKSide* side = track ? track->ParentSide() : nullptr;
  if (!side || side->ParentDisk() != &DiskRef) return std::nullopt;
  TPlace place;
  place.SideIndex = IndexOf(DiskRef.Side, side);
  const size_t guess = track->Logical / DiskRef.Side.size();
  place.TrackIndex =
      guess < side->Track.size() && side->Track[guess].get() == track ? guess : IndexOf(side->Track, track);
  place.Slot = SectorPtr->Sector < track->Sector.size() && track->Sector[SectorPtr->Sector].get() == SectorPtr
                   ? SectorPtr->Sector
                   : IndexOf(track->Sector, SectorPtr);
  if (place.SideIndex >= DiskRef.Side.size() || place.TrackIndex >= side->Track.size() ||
      place.Slot >= track->Sector.size())
    return std::nullopt;
  return place;
}

// The searches below are written once for a const image and a writable one: what they
// find is looked up through the image, so it comes out as const as the image went in.
template <typename TImage>
using TSectorOf = TAsConstAs<TImage, TDSKSector>;

template <typename TImage>
TSectorOf<TImage>* OwnSector(TImage& Image, const TPlace& Place) {
  return Image.Disk().Side[Place.SideIndex]->Track[Place.TrackIndex]->Sector[Place.Slot].get();
}

// The first sector with data at slot p of track t of side s, or after it in search order.
template <typename TDisk>
TSectorOf<TDisk>* FirstWithData(TDisk& DiskRef, size_t s, size_t t, size_t p) {
  for (; s < DiskRef.Side.size(); ++s, t = 0)
    for (; t < DiskRef.Side[s]->Track.size(); ++t, p = 0)
      for (auto& track = DiskRef.Side[s]->Track[t]; p < track->Sector.size(); ++p)
        if (track->Sector[p]->DataSize() > 0) return track->Sector[p].get();
  return nullptr;
}

template <typename TImage>
TSectorOf<TImage>* NextLogicalSector(TImage& Image, const TDSKSector* Current) {
  // Another image's sector has no place in this one's order.
  const std::optional<TPlace> place = PlaceOf(Image.Disk(), Current);
  if (!place) return nullptr;
  auto& disk = Image.Disk();
  auto& own = disk.Side[place->SideIndex]->Track[place->TrackIndex];
  if (place->Slot + 1 < own->Sector.size()) return own->Sector[place->Slot + 1].get();
  for (size_t s = place->SideIndex, t = place->TrackIndex + 1; s < disk.Side.size(); ++s, t = 0)
    for (; t < disk.Side[s]->Track.size(); ++t)
      if (disk.Side[s]->Track[t]->GetIsFormatted()) return disk.Side[s]->Track[t]->Sector[0].get();
  return nullptr;
}

// The bytes of a sector a search looks at: its first copy. A record no longer than its
// size code is one copy, its data all of it; only longer ones need the copy rules.
size_t SearchedSize(const TDSKSector& SectorRef) {
  return SectorRef.StoredSize() <= SizeOfCode(SectorRef.FDCSize) ? SectorRef.DataSize() : SectorRef.FirstCopySize();
}

// The sector a file's next record would be in: the first on the same track whose ID
// follows, when it holds data. A file's records follow the IDs, not the order in which
// the sectors lie on the track. Ids indexes the sector's track (rebuilt when it is another).
const TDSKSector* NextByID(const TDSKSector& SectorRef, TTrackIdIndex& Ids) {
  const TDSKTrack* track = SectorRef.ParentTrack();
  if (!track || SectorRef.ID == 0xFF) return nullptr;
  if (Ids.Track() != track) Ids.Index(*track);
  const int32_t slot = Ids.First(static_cast<uint8_t>(SectorRef.ID + 1));
  if (slot == TTrackIdIndex::None) return nullptr;
  const TDSKSector* other = track->Sector[static_cast<size_t>(slot)].get();
  return other->DataSize() > 0 ? other : nullptr;
}

// Where in Sector's data the first match begins that starts there, reading on into the
// following sectors by ID for a match that runs past its end; -1 when none.
int32_t MatchStart(const TDSKSector& SectorRef, TPattern& Pattern, TTrackIdIndex& Ids) {
  const size_t own = SearchedSize(SectorRef);  // later copies are other reads of it
  const size_t n = Pattern.Size();
  const uint8_t* bytes = Pattern.BytesOf(SectorRef);
  if (const size_t at = Pattern.FindIn(bytes, own); at != NoMatch) return static_cast<int32_t>(at);
  // Only a match begun in the last n - 1 bytes can still finish in the sectors that follow.
  const TDSKSector* following = nullptr;
  bool looked = false;
  for (size_t at = own >= n ? own - n + 1 : 0; at < own; ++at) {
    const uint8_t* candidate = Pattern.FindFirstByte(bytes + at, own - at);
    if (!candidate) break;
    at = static_cast<size_t>(candidate - bytes);
    size_t done = Pattern.Common(bytes + at, 0, own - at);
    if (done < own - at) continue;
    if (!looked) following = NextByID(SectorRef, Ids), looked = true;
    if (!following) return -1;
    for (const TDSKSector* next = following; next && done < n; next = NextByID(*next, Ids)) {
      const size_t take = std::min<size_t>(SearchedSize(*next), n - done);
      size_t i = 0;
      while (i < take && Pattern.Matches(next->Data[i], done + i)) ++i;
      if (i < take) break;
      done += take;
    }
    if (done == n) return static_cast<int32_t>(at);
  }
  return -1;
}

// The index of the last byte of the first match inside the sector's data, or -1.
int32_t LastByteOfMatch(const TDSKSector& SectorRef, TPattern& Pattern) {
  // A weak sector's later copies are other reads of the same bytes.
  const size_t at = Pattern.FindIn(Pattern.BytesOf(SectorRef), SearchedSize(SectorRef));
  return at == NoMatch ? -1 : static_cast<int32_t>(at + Pattern.Size() - 1);
}

template <typename TImage>
TSectorOf<TImage>* FindTextIn(TImage& Image, const TDSKSector* From, const std::string& Text, bool CaseSensitive) {
  if (Text.empty()) return nullptr;
  TPattern pattern(Text, CaseSensitive);
  TSectorOf<TImage>* candidate = From ? NextLogicalSector(Image, From) : Image.Disk().FirstSector();
  while (candidate && LastByteOfMatch(*candidate, pattern) < 0) candidate = NextLogicalSector(Image, candidate);
  return candidate;
}

template <typename TImage>
TSectorOf<TImage>* SearchStartOf(TImage& Image, const TDSKSide& FromSide) {
  const size_t s = IndexOf(Image.Disk().Side, &FromSide);
  return s < Image.Disk().Side.size() ? FirstWithData(Image.Disk(), s, 0, 0) : nullptr;
}

template <typename TImage>
TSectorOf<TImage>* SearchStartOf(TImage& Image, const TDSKTrack& FromTrack) {
  const TDSKSide* side = FromTrack.ParentSide();
  const size_t s = side ? IndexOf(Image.Disk().Side, side) : Image.Disk().Side.size();
  if (s >= Image.Disk().Side.size()) return nullptr;
  const size_t t = IndexOf(side->Track, &FromTrack);
  return t < side->Track.size() ? FirstWithData(Image.Disk(), s, t, 0) : nullptr;
}

template <typename TImage>
TSectorOf<TImage>* SearchStartOf(TImage& Image, const TDSKSector& AfterSector) {
  const TDSKTrack* track = AfterSector.ParentTrack();
  const TDSKSide* side = track ? track->ParentSide() : nullptr;
  const size_t s = side ? IndexOf(Image.Disk().Side, side) : Image.Disk().Side.size();
  if (s >= Image.Disk().Side.size()) return nullptr;
  const size_t t = IndexOf(side->Track, track);
  const size_t p = t < side->Track.size() ? IndexOf(track->Sector, &AfterSector) : track->Sector.size();
  return p < track->Sector.size() ? FirstWithData(Image.Disk(), s, t, p + 1) : nullptr;
}

template <typename TImage>
TDSKTextMatchOf<TSectorOf<TImage>> FindTextFromIn(TImage& Image, const TDSKSector* Start, const std::string& Text,
                                                  bool CaseSensitive) {
  const std::optional<TPlace> place = PlaceOf(Image.Disk(), Start);
  if (Text.empty() || !place) return {};
  TPattern pattern(Text, CaseSensitive);
  TTrackIdIndex ids;
  for (TSectorOf<TImage>* sector = OwnSector(Image, *place); sector; sector = NextLogicalSector(Image, sector))
    if (const int32_t offset = MatchStart(*sector, pattern, ids); offset >= 0) return {sector, offset};
  return {};
}

}  // namespace

int32_t TDSKSector::FindText(const std::string& Text, bool CaseSensitive) const {
  if (FDataSize == 0 || Text.empty()) return -1;
  TPattern pattern(Text, CaseSensitive);
  return LastByteOfMatch(*this, pattern);
}

const TDSKSector* TDSKImage::GetNextLogicalSector(const TDSKSector* Current) const {
  return NextLogicalSector(*this, Current);
}
TDSKSector* TDSKImage::GetNextLogicalSector(const TDSKSector* Current) { return NextLogicalSector(*this, Current); }

const TDSKSector* TDSKImage::FindText(const TDSKSector* From, const std::string& Text, bool CaseSensitive) const {
  return FindTextIn(*this, From, Text, CaseSensitive);
}
TDSKSector* TDSKImage::FindText(const TDSKSector* From, const std::string& Text, bool CaseSensitive) {
  return FindTextIn(*this, From, Text, CaseSensitive);
}

const TDSKSector* TDSKImage::GetSearchStart() const { return FirstWithData(Disk(), 0, 0, 0); }
TDSKSector* TDSKImage::GetSearchStart() { return FirstWithData(Disk(), 0, 0, 0); }
const TDSKSector* TDSKImage::GetSearchStart(const TDSKSide& FromSide) const { return SearchStartOf(*this, FromSide); }
TDSKSector* TDSKImage::GetSearchStart(const TDSKSide& FromSide) { return SearchStartOf(*this, FromSide); }
const TDSKSector* TDSKImage::GetSearchStart(const TDSKTrack& FromTrack) const {
  return SearchStartOf(*this, FromTrack);
}
TDSKSector* TDSKImage::GetSearchStart(const TDSKTrack& FromTrack) { return SearchStartOf(*this, FromTrack); }
const TDSKSector* TDSKImage::GetSearchStart(const TDSKSector& AfterSector) const {
  return SearchStartOf(*this, AfterSector);
}
TDSKSector* TDSKImage::GetSearchStart(const TDSKSector& AfterSector) { return SearchStartOf(*this, AfterSector); }

TDSKConstTextMatch TDSKImage::FindTextFrom(const TDSKSector* Start, const std::string& Text, bool CaseSensitive) const {
  return FindTextFromIn(*this, Start, Text, CaseSensitive);
}
TDSKTextMatch TDSKImage::FindTextFrom(const TDSKSector* Start, const std::string& Text, bool CaseSensitive) {
  return FindTextFromIn(*this, Start, Text, CaseSensitive);
}

}  // namespace quilvane
