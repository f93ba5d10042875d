// The copy-protection detectors, one small function per scheme in one table (the features
// of a track a faithful copy must keep are in CopyFeatures.cpp). docs/PROTECTION.md lists
// what each detector looks for, so a reader can check it against a disk.

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <set>

#include "DskImage.h"
#include "FormatAnalysis.h"
#include "ProtectionBanners.h"
#include "TrackIdIndex.h"
#include "TrackTraits.h"
#include "Utils.h"

namespace quilvane {

bool BannerAt(const TDSKSector& SectorRef, std::string_view Banner, size_t Offset) {
  std::array<uint8_t, 256> window{};
  if (Banner.size() > window.size() || Offset + Banner.size() > TSectorData::Capacity) return false;
  SectorRef.Data.CopyTo(Offset, window.data(), Banner.size());
  return StrInByteArray(std::span<const uint8_t>(window.data(), Banner.size()), Banner, 0);
}

namespace {

using namespace track_traits;
using namespace protection_banners;

// The side's tracks and slots, read only after the caller has checked the counts.
class TSideView {
 public:
  explicit TSideView(const TDSKSide& SideRef) : FSide(SideRef) {}
  int Tracks() const { return FSide.GetTracks(); }
  int Sectors(int TrackIndex) const { return FSide.Track[TrackIndex]->GetSectors(); }
  const TDSKTrack& Track(int TrackIndex) const { return *FSide.Track[TrackIndex]; }
  const TDSKSector& Slot(int TrackIndex, int SlotIndex) const { return *FSide.Track[TrackIndex]->Sector[SlotIndex]; }

  // The first place of Banner on tracks From to To (both included, cut to the side).
  TPlace Find(const TBanner& Banner, int From = 0, int To = BannerTracks - 1) const {
    for (int t = From; t <= To && t < Tracks(); ++t)
      for (int k = 0; k < Sectors(t); ++k)
        if (std::optional<TPlace> place = FindIn(Slot(t, k), Banner)) {
          place->Track = t;
          place->Slot = k;
          return *place;
        }
    return {};
  }
  // The slot of the sector with ID R on a track, or -1.
  int SlotOfID(int TrackIndex, int R) const {
    for (int k = 0; k < Sectors(TrackIndex); ++k)
      if (Slot(TrackIndex, k).ID == R) return k;
    return -1;
  }

 private:
  const TDSKSide& FSide;
};

// What a detector found: the name the analysis gives and how it was told.
struct TFound {
  std::string Name;
  std::string Found;
};
using TResult = std::optional<TFound>;

std::string Signed(const char* Scheme) { return std::string(Scheme) + " copy-protection (signed)"; }
std::string Unsigned(const char* Scheme) { return std::string(Scheme) + " copy-protection (probably, unsigned)"; }
std::string BannerFound(const TPlace& Place) { return "banner at " + Place.Text(); }

// --- The schemes known from fixed banner offsets and a few track layouts ---

TResult DetectAlkatraz(const TSideView& S) {
  if (BannerAt(S.Slot(0, 0), ProtAlkatrazP3, 320))
    return TFound{"Alkatraz +3 copy-protection (signed)", "banner at track 0 slot 0 offset 320"};
  return {};
}

TResult DetectFrontier(const TSideView& S) {
  if (S.Tracks() <= 10 || S.Sectors(1) < 1 || S.Slot(0, 0).DataSize() <= 1) return {};
  if (BannerAt(S.Slot(1, 0), ProtFrontier, 16))
    return TFound{"Frontier copy-protection (signed)", "banner at track 1 slot 0 offset 16"};
  if (S.Sectors(9) == 1 && S.Slot(0, 0).DataSize() == 4096 && S.Slot(0, 0).FDCStatus[1] == 0)
    return TFound{"Frontier copy-protection (probably, unsigned)",
                  "a 4096-byte sector on track 0 without ID error, one sector on track 9"};
  return {};
}

TResult DetectHexagonLayout(const TSideView& S) {
  if (S.Tracks() <= 1 || S.Sectors(1) != 1) return {};
  const TDSKSector& sector = S.Slot(1, 0);
  if (sector.DataSize() == Alt8KSize && sector.FDCStatus[1] == 0x20 && sector.FDCStatus[2] == 0x60)
    return TFound{"Hexagon copy-protection (probably, unsigned)",
                  "track 1: one sector of 6144 bytes with ST1 20, ST2 60"};
  return {};
}

TResult DetectHexagonBanner(const TSideView& S) {
  if (S.Tracks() <= 1 || S.Sectors(0) != 10 || S.Slot(0, 8).DataSize() != 512) return {};
  if (BannerAt(S.Slot(0, 8), ProtHexagon, 40))
    return TFound{"Hexagon copy-protection (signed)", "banner at track 0 slot 8 offset 40"};
  return {};
}

TResult DetectPaulOwens(const TSideView& S) {
  if (S.Sectors(0) != 9 || S.Tracks() <= 10 || S.Sectors(1) != 0) return {};
  if (BannerAt(S.Slot(0, 2), ProtPaulOwen, 7))
    return TFound{"Paul Owens copy-protection (signed)", "banner at track 0 slot 2 offset 7"};
  if (S.Sectors(2) == 6 && S.Slot(2, 0).DataSize() == 256)
    return TFound{"Paul Owens copy-protection (probably, unsigned)",
                  "track 1 unformatted, six sectors on track 2 from 256 bytes"};
  return {};
}

// The +3 Speedlock layouts: nine sectors, then five of 1K, with deleted data on slot 6.
bool IsSpeedlockP3Layout(const TSideView& S) {
  return S.Sectors(0) == 9 && S.Sectors(1) == 5 && S.Slot(1, 0).DataSize() == 1024 && S.Slot(0, 6).FDCStatus[2] == 0x40;
}

TResult DetectSpeedlock1987P3(const TSideView& S) {
  if (S.Tracks() <= 1) return {};
  for (size_t offset : {304, 301})
    if (BannerAt(S.Slot(0, 0), ProtSpeedlock1987P3, offset))
      return TFound{"Speedlock +3 1987 copy-protection (signed)",
                    Format("banner at track 0 slot 0 offset %zu", offset)};
  if (IsSpeedlockP3Layout(S) && S.Slot(0, 8).FDCStatus[2] == 0)
    return TFound{"Speedlock +3 1987 copy-protection (probably, unsigned)",
                  "five 1K sectors on track 1, deleted data on track 0 slot 6 only"};
  return {};
}

TResult DetectSpeedlock1988P3(const TSideView& S) {
  if (S.Tracks() <= 1) return {};
  if (BannerAt(S.Slot(0, 0), ProtSpeedlock1988P3, 304))
    return TFound{"Speedlock +3 1988 copy-protection (signed)", "banner at track 0 slot 0 offset 304"};
  if (IsSpeedlockP3Layout(S) && S.Slot(0, 8).FDCStatus[2] == 0x40)
    return TFound{"Speedlock +3 1988 copy-protection (probably, unsigned)",
                  "five 1K sectors on track 1, deleted data on track 0 slots 6 and 8"};
  return {};
}

TResult DetectSpeedlock1988(const TSideView& S) {
  if (S.Tracks() > 1 && BannerAt(S.Slot(0, 0), ProtSpeedlock1988, 129))
    return TFound{"Speedlock 1988 copy-protection (signed)", "banner at track 0 slot 0 offset 129"};
  return {};
}

TResult DetectSpeedlock1989(const TSideView& S) {
  if (S.Tracks() <= 1) return {};
  if (BannerAt(S.Slot(0, 0), ProtSpeedlock1989, 176))
    return TFound{"Speedlock 1989 copy-protection (signed)", "banner at track 0 slot 0 offset 176"};
  if (S.Sectors(0) > 7 && S.Tracks() > 40 && S.Sectors(1) == 1 && S.Slot(1, 0).ID == 0xC1 &&
      S.Slot(1, 0).FDCStatus[1] == 0x20)
    return TFound{"Speedlock 1989 copy-protection (probably, unsigned)",
                  "track 1: one sector ID 193 with ST1 20, more than 40 tracks"};
  return {};
}

TResult DetectThreeInch(const TSideView& S) {
  // The two banners share their first 66 bytes, so at most one matches.
  if (BannerAt(S.Slot(0, 0), ProtThreeInchType1, 41))
    return TFound{"Three Inch Loader type 1 copy-protection (signed)", "banner at track 0 slot 0 offset 41"};
  if (BannerAt(S.Slot(0, 0), ProtThreeInchType2, 41))
    return TFound{"Three Inch Loader type 2 copy-protection (signed)", "banner at track 0 slot 0 offset 41"};
  return {};
}

// The banner (at offset 3 of track 0 slot 2 on real disks); the data tracks of 8 x 512
// with IDs 1..8 are named in what was found but need no detector of their own.
TResult DetectLaserLoad(const TSideView& S) {
  const TPlace place = S.Find({ProtLaserLoad}, 0, 0);
  if (!place) return {};
  int dataTracks = 0;
  for (int t = 0; t < S.Tracks(); ++t) {
    const TDSKTrack& track = S.Track(t);
    bool plain = track.GetSectors() == 8 && NoErrors(track);
    for (int k = 0; plain && k < 8; ++k) plain = S.Slot(t, k).ID == k + 1 && S.Slot(t, k).FDCSize == 2;
    dataTracks += plain;
  }
  return TFound{Signed("Laser Load"),
                Format("%s; %d tracks of 8 x 512 with IDs 1..8", BannerFound(place).c_str(), dataTracks)};
}

// --- Schemes told by their track features ---

// Track 1: IDs 0x81..0x88 of 512 bytes, then a ninth sector 0x79 of size code 0 whose
// data is bad. The loader on track 2 signs it with the year.
TResult DetectSpeedlockEarly(const TSideView& S) {
  if (S.Tracks() <= 1 || S.Sectors(1) != 9) return {};
  for (int k = 0; k < 8; ++k)
    if (S.Slot(1, k).ID != 0x81 + k || S.Slot(1, k).FDCSize != 2) return {};
  const TDSKSector& odd = S.Slot(1, 8);
  if (odd.ID != 0x79 || odd.FDCSize != 0 || !HasBadData(odd)) return {};
  const std::string layout = "track 1: IDs 129..136 then ID 121 (N=0) with bad data";
  if (const TPlace place =
          S.Find({"SPEEDLOCK PROTECTION SYSTEM (C) 198", " D.LOOKER & D.AUBREY JONES", true}, 0, BannerTracks - 1))
    return TFound{Format("Speedlock 198%c early disc copy-protection (signed)", place.Year),
                  layout + "; " + BannerFound(place)};
  return TFound{Unsigned("Speedlock early disc"), layout};
}

// CRC-CCITT (polynomial 1021, from FFFF) of a sector's bytes From..To.
uint16_t Crc16(const TDSKSector& S, size_t From, size_t To) {
  uint16_t crc = 0xFFFF;
  for (size_t i = From; i <= To; ++i) {
    crc ^= static_cast<uint16_t>(S.Data[i] << 8);
    for (int b = 0; b < 8; ++b) crc = static_cast<uint16_t>(crc & 0x8000 ? (crc << 1) ^ 0x1021 : crc << 1);
  }
  return crc;
}

// Track 0 of IDs 0x41..0x49 whose slot 7 (ID 0x48) has a data error and reads
// differently each time; slot 0 carries "SPEEDLOCK" or the loader's code.
TResult DetectSpeedlockWeak(const TSideView& S) {
  if (S.Sectors(0) != 9) return {};
  for (int k = 0; k < 9; ++k)
    if (S.Slot(0, k).ID != 0x41 + k || S.Slot(0, k).FDCSize != 2) return {};
  const TDSKSector& weak = S.Slot(0, 7);
  if (!weak.HasDataError()) return {};
  const bool differ = CopiesDiffer(weak);
  std::string found = differ ? Format("track 0 slot 7 (ID 72): data error, %u differing copies", weak.GetCopyCount())
                             : std::string("track 0 slot 7 (ID 72): data error");
  const TDSKSector& boot = S.Slot(0, 0);
  for (size_t offset : {129, 257})
    if (BannerAt(boot, "SPEEDLOCK", offset))
      return TFound{Signed("Speedlock weak-sector"), found + Format("; \"SPEEDLOCK\" at slot 0 offset %zu", offset)};
  static constexpr std::string_view code{"\x4A\x00\x09\x46\x00\x00\x00\x42\x02\x47\x2A\xFF", 12};
  const bool hasCode = BannerAt(boot, code, 208);
  const bool hasCrc = Crc16(boot, 49, 219) == 0x62C2;
  if (!differ && !hasCode && !hasCrc) return {};
  if (hasCode) found += "; loader code at slot 0 offset 208";
  if (hasCrc) found += "; loader bytes 49..219 of slot 0 with CRC 62C2";
  return TFound{Unsigned("Speedlock weak-sector"), found};
}

// A track of one sector of size code 6 holding at least 6144 bytes, with a CRC error.
bool IsSpeedlock8KTrack(const TDSKTrack& T) {
  if (T.GetSectors() != 1) return false;
  const TDSKSector& s = *T.Sector[0];
  return s.FDCSize == 6 && s.DataSize() >= Alt8KSize && s.FDCStatus[1] == 0x20 &&
         (s.FDCStatus[2] == 0x20 || s.FDCStatus[2] == 0x60);
}

TResult DetectSpeedlock8K(const TSideView& S) {
  if (S.Tracks() <= 1) return {};
  if (const TPlace place =
          S.Find({"SPEEDLOCK DISC PROTECTION SYSTEMS (C) 198", " SPEEDLOCK ASSOCIATES", true}, 0, BannerTracks - 1))
    return TFound{Format("Speedlock 198%c copy-protection (signed)", place.Year), BannerFound(place)};
  std::vector<int> tracks;
  for (int t = 0; t < S.Tracks(); ++t)
    if (IsSpeedlock8KTrack(S.Track(t))) tracks.push_back(t);
  if (tracks.empty() || S.Sectors(0) != 9) return {};
  int deleted = 0;
  for (int k = 0; k < 9; ++k) deleted += IsDeleted(S.Slot(0, k));
  if (deleted != 7) return {};
  return TFound{Unsigned("Speedlock 8K"), Format("8K sector alone on track %d (%zu such tracks); 7 of 9 sectors on "
                                                 "track 0 with deleted data",
                                                 tracks.front(), tracks.size())};
}

// One track of 19 sectors of 512 bytes in a fixed order and without errors.
TResult DetectKBI19(const TSideView& S) {
  static constexpr std::array<uint8_t, 19> order = {0, 1, 4, 7, 10, 13, 16, 2, 5, 8, 11, 14, 17, 3, 6, 9, 12, 15, 18};
  for (int t = 0; t < S.Tracks(); ++t) {
    if (S.Sectors(t) != 19 || !NoErrors(S.Track(t))) continue;
    bool matches = true;
    for (int k = 0; k < 19 && matches; ++k) matches = S.Slot(t, k).ID == order[k] && S.Slot(t, k).FDCSize == 2;
    if (!matches) continue;
    const std::string layout = Format("track %d: 19 sectors of 512 bytes, IDs 0,1,4,7..18", t);
    if (std::optional<TPlace> place = FindIn(S.Slot(t, S.SlotOfID(t, 1)), {"(c) 1986 for KBI"}))
      return TFound{Signed("KBI-19"), layout + Format("; banner in ID 1 at offset %zu", place->Offset)};
    return TFound{Unsigned("KBI-19"), layout};
  }
  return {};
}

// IDs 0..8: eight of 256 bytes, then ID 8 of size code 8 (32K) with a data error.
TResult DetectOperaSoft(const TSideView& S) {
  for (int t = 0; t < S.Tracks(); ++t) {
    if (S.Sectors(t) != 9) continue;
    bool matches = true;
    for (int k = 0; k < 8 && matches; ++k) matches = S.Slot(t, k).ID == k && S.Slot(t, k).FDCSize == 1;
    const TDSKSector& big = S.Slot(t, 8);
    if (matches && big.ID == 8 && big.FDCSize == 8 && big.HasDataError())
      return TFound{Unsigned("Opera Soft 32K sector"),
                    Format("track %d: IDs 0..7 of 256 bytes, ID 8 of size code 8 with a data error", t)};
  }
  return {};
}

// A track of exactly ID 1 (size code 6) and ID 2 (size code 2), both with data errors.
TResult DetectReussir(const TSideView& S) {
  for (int t = 0; t < S.Tracks(); ++t) {
    if (S.Sectors(t) != 2) continue;
    const TDSKSector& a = S.Slot(t, 0);
    const TDSKSector& b = S.Slot(t, 1);
    if (a.ID == 1 && a.FDCSize == 6 && b.ID == 2 && b.FDCSize == 2 && a.HasDataError() && b.HasDataError())
      return TFound{Unsigned("Reussir"), Format("track %d: ID 1 (N=6) and ID 2 (N=2), both with data errors", t)};
  }
  return {};
}

bool IsWrmTrack(const TSideView& S, int T) {
  if (S.Sectors(T) != 10 || !NoErrors(S.Track(T))) return false;
  for (int k = 0; k < 10; ++k)
    if (S.Slot(T, k).ID != 0x41 + k || S.Slot(T, k).DataSize() != 512) return false;
  return true;
}

// Data tracks of 10 x 512 with IDs 0x41..0x4A; the banner in ID 0x4A. A ten-sector
// track alone is an ordinary custom format, so the banner is needed.
TResult DetectWrm(const TSideView& S) {
  int tracks = 0;
  for (int t = 0; t < S.Tracks(); ++t) tracks += IsWrmTrack(S, t);
  for (int t = 0; t < S.Tracks() && t < BannerTracks; ++t) {
    if (!IsWrmTrack(S, t)) continue;
    if (std::optional<TPlace> place = FindIn(S.Slot(t, S.SlotOfID(t, 0x4A)), {"W.R.M Disc Protection System"}))
      return TFound{Signed("W.R.M Disc Protection System"),
                    Format("banner in ID 74 of track %d at offset %zu; %d tracks of 10 x 512 with IDs 65..74", t,
                           place->Offset, tracks)};
  }
  return {};
}

// IDs found twice on a track whose copies hold different bytes.
int DifferingTwins(const TSideView& S, int T) {
  // Only sectors that share an ID are compared: a track of many sectors costs one pass.
  const TTrackIdIndex index(S.Track(T));
  if (!index.Repeats()) return 0;
  std::set<int> ids;
  for (int a = 0; a < S.Sectors(T); ++a) {
    const TDSKSector& x = S.Slot(T, a);
    for (int32_t b = index.Next(static_cast<size_t>(a)); b != TTrackIdIndex::None;
         b = index.Next(static_cast<size_t>(b))) {
      const TDSKSector& y = S.Slot(T, b);
      if (x.Track == y.Track && x.Side == y.Side && x.CopyData(0) != y.CopyData(0)) ids.insert(x.ID);
    }
  }
  return static_cast<int>(ids.size());
}

TResult DetectEre(const TSideView& S) {
  const TPlace place = S.Find({"PROTECTION  V2.1Remi HERBULOT"}, 0, 0);
  if (place && S.Find({"ERE INFORMATIQUE"}, 0, 0)) return TFound{Signed("ERE Informatique V2.1"), BannerFound(place)};
  int twins = -1, deleted = -1;
  for (int t = 0; t < S.Tracks(); ++t) {
    if (twins < 0 && DifferingTwins(S, t) >= 9) twins = t;
    if (deleted < 0 && S.Sectors(t) == 5) {
      bool all = true;
      for (int k = 0; k < 5 && all; ++k) all = IsDeleted(S.Slot(t, k)) && S.Slot(t, k).FDCSize == 3;
      if (all) deleted = t;
    }
  }
  if (twins < 0 || deleted < 0) return {};
  return TFound{Unsigned("ERE Informatique V2.1"),
                Format("track %d: 9 IDs twice with differing data; track %d: 5 deleted sectors of 1K", twins, deleted)};
}

// ID 1 twice: one of size code 1, one of size code 2.
bool HasLockoutPair(const TSideView& S, int T) {
  bool small = false, large = false;
  for (int k = 0; k < S.Sectors(T); ++k) {
    const TDSKSector& s = S.Slot(T, k);
    if (s.ID != 1) continue;
    small |= s.FDCSize == 1;
    large |= s.FDCSize == 2;
  }
  return small && large;
}

TResult DetectLockout(const TSideView& S) {
  if (const TPlace place = S.Find({"LOCKOUT SYSTEME (C) 1987", {}, false, true}))
    return TFound{Signed("Lockout Systeme 1987"), BannerFound(place)};
  int pairs = 0, formatted = 0, noisy = -1;
  for (int t = 0; t < S.Tracks(); ++t) {
    if (!S.Track(t).GetIsFormatted()) continue;
    ++formatted;
    pairs += HasLockoutPair(S, t);
    const auto& sectors = S.Track(t).Sector;
    if (noisy < 0 && sectors.size() >= 20 &&
        std::all_of(sectors.begin(), sectors.end(), [](const auto& s) { return IsCrcError(*s); }))
      noisy = t;
  }
  if (noisy < 0 || pairs * 2 < formatted) return {};
  return TFound{Unsigned("Lockout Systeme 1987"),
                Format("ID 1 twice (N=1 and N=2) on %d of %d tracks; track %d: %d sectors, all with CRC errors", pairs,
                       formatted, noisy, S.Sectors(noisy))};
}

TResult DetectRubi(const TSideView& S) {
  for (const std::string_view banner : {"Rubi System 1989", "RUBI protection V2"})
    if (const TPlace place = S.Find({banner})) return TFound{Signed("Rubi System"), BannerFound(place)};
  for (int t = 0; t < S.Tracks(); ++t) {
    int shortOnes = 0, weak = -1;
    for (int k = 0; k < S.Sectors(t); ++k) {
      const TDSKSector& s = S.Slot(t, k);
      shortOnes += s.FDCSize == 5 && s.DataSize() == 128 && IsCrcError(s);
      if (weak < 0 && s.FDCSize == 4 && CopiesDiffer(s)) weak = k;
    }
    if (shortOnes < 25) continue;
    std::string found =
        Format("track %d: %d sectors, %d of size code 5 storing 128 bytes with CRC errors", t, S.Sectors(t), shortOnes);
    if (weak >= 0) found += Format("; weak sector of size code 4 in slot %d", weak);
    return TFound{Unsigned("Rubi System"), found};
  }
  return {};
}

// On tracks 39 to 41, a track whose first sector names another cylinder and has a CRC
// error: alone on its track, or with the loader's "JacesofT" banner on the first tracks.
TResult DetectJaceLock(const TSideView& S) {
  const TPlace place = S.Find({"JacesofT"});
  for (int t = 39; t <= 41 && t < S.Tracks(); ++t) {
    if (S.Sectors(t) == 0) continue;
    const TDSKSector& s = S.Slot(t, 0);
    if (s.Track == t || !IsCrcError(s) || (S.Sectors(t) != 1 && !place)) continue;
    const std::string found = Format("track %d: %s sector naming cylinder %d with a CRC error", t,
                                     S.Sectors(t) == 1 ? "one" : "first", s.Track);
    if (place) return TFound{Signed("JaceLock"), found + "; \"JacesofT\" at " + place.Text()};
    return TFound{Unsigned("JaceLock"), found};
  }
  return {};
}

// Sixteen sectors whose slot k has C = H = R = N = k: a track far too long to copy.
// Players disks say so on track 0; other publishers used the same track.
TResult DetectSuperSized(const TSideView& S) {
  TResult result;
  for (int t = 0; t < S.Tracks(); ++t) {
    if (S.Sectors(t) != 16) continue;
    bool matches = true;
    int errors = 0;
    for (int k = 0; k < 16 && matches; ++k) {
      const TDSKSector& s = S.Slot(t, k);
      matches = s.ID == k && s.FDCSize == k && s.Track == k && s.Side == k;
      errors += k > 0 && IsCrcError(s);
    }
    if (!matches) continue;
    const std::string found =
        Format("track %d: 16 sectors with C=H=R=N=0..15, %d of sectors 1-15 with CRC errors", t, errors);
    TPlace players = S.Find({"PROTECT BIN", {}, false, true}, 0, 0);
    if (!players) players = S.Find({"mean protection by kevin", {}, false, true}, 0, 0);
    if (players)
      result = TFound{Format("Players super-sized track %d copy-protection (signed)", t),
                      found + "; Players' text at " + players.Text()};
    else
      result = TFound{Format("Super-sized 16-sector track %d copy-protection", t), found};
  }
  return result;
}

struct TDetector {
  const char* Scheme;
  TResult (*Detect)(const TSideView&);
};

// Every matching detector replaces the name, so where several match the last one wins:
// the more specific schemes come after the ones they could be taken for.
constexpr TDetector Detectors[] = {
    {"Alkatraz +3", DetectAlkatraz},
    {"Frontier", DetectFrontier},
    {"Hexagon (layout)", DetectHexagonLayout},
    {"Hexagon (banner)", DetectHexagonBanner},
    {"Paul Owens", DetectPaulOwens},
    {"Speedlock +3 1987", DetectSpeedlock1987P3},
    {"Speedlock +3 1988", DetectSpeedlock1988P3},
    {"Speedlock 1988", DetectSpeedlock1988},
    {"Speedlock 1989", DetectSpeedlock1989},
    {"Three Inch Loader", DetectThreeInch},
    {"Laser Load", DetectLaserLoad},
    {"Speedlock early disc (1985-87)", DetectSpeedlockEarly},
    {"Speedlock weak sector (1987-89)", DetectSpeedlockWeak},
    {"Speedlock 8K (1988-89)", DetectSpeedlock8K},
    {"KBI-19", DetectKBI19},
    {"Opera Soft 32K sector", DetectOperaSoft},
    {"Reussir", DetectReussir},
    {"W.R.M Disc Protection System", DetectWrm},
    {"ERE Informatique V2.1", DetectEre},
    {"Lockout Systeme 1987", DetectLockout},
    {"Rubi System", DetectRubi},
    {"JaceLock", DetectJaceLock},
    {"Super-sized 16-sector track (Players)", DetectSuperSized},
};

// "an 8K sector ID 5 (slot 0) storing 8192 bytes on track 39; duplicate IDs on 2 tracks
// (37, 38)": each kind once, the first track's own words when only one track has it.
// Gap bytes are what dumpers keep of ordinary sectors too. On a disk whose tracks all look
// alike, CRC errors are as likely wear, IDs naming other cylinders a drive that stepped
// twice, and long tracks a made-up geometry: only the rest tells of a protection there.
bool TellsOfProtection(TCopyFeatureKind Kind, bool Uniform) {
  switch (Kind) {
    case TCopyFeatureKind::WeakSector:
    case TCopyFeatureKind::DuplicateIDs:
    case TCopyFeatureKind::DeletedData:
      return true;
    case TCopyFeatureKind::GapData:
      return false;
    default:
      return !Uniform;
  }
}

}  // namespace

std::vector<TProtectionMatch> DetectProtections(const TDSKSide& SideRef) {
  std::vector<TProtectionMatch> matches;
  if (SideRef.GetTracks() == 0 || !SideRef.Track[0]->GetIsFormatted()) return matches;
  const TSideView view(SideRef);
  for (const TDetector& d : Detectors)
    if (TResult found = d.Detect(view)) matches.push_back({d.Scheme, std::move(found->Name), std::move(found->Found)});
  return matches;
}

std::vector<std::string> ProtectionSchemes() {
  std::vector<std::string> names;
  for (const TDetector& d : Detectors) names.emplace_back(d.Scheme);
  return names;
}

std::string DetectProtection(const TDSKSide& SideRef) {
  if (SideRef.GetTracks() == 0 || !SideRef.Track[0]->GetIsFormatted()) return {};
  std::vector<TProtectionMatch> matches = DetectProtections(SideRef);
  if (!matches.empty()) return std::move(matches.back().Name);

  const TDSKDisk* disk = SideRef.ParentDisk();
  if (!disk) return {};
  const bool uniform = disk->IsUniform(true);
  const std::string summary = CopyFeaturesSummary(
      DiskCopyFeatures(*disk), [uniform](TCopyFeatureKind K) { return TellsOfProtection(K, uniform); });
  if (!summary.empty()) return "Unknown copy protection: " + summary;
  if (!uniform && disk->HasFDCErrors()) return "Unknown copy protection";
  return {};
}

}  // namespace quilvane
