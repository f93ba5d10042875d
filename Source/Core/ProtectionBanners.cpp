#include "ProtectionBanners.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "DskImage.h"

namespace quilvane::protection_banners {

namespace {

// ASCII letters to lower case, whatever the program's locale: the banners are ASCII.
constexpr uint8_t AsciiLower(uint8_t C) { return C >= 'A' && C <= 'Z' ? C | 0x20 : C; }

bool SameByte(uint8_t A, char B, bool Loose) {
  if (!Loose) return A == static_cast<uint8_t>(B);
  return AsciiLower(A & 0x7F) == AsciiLower(static_cast<uint8_t>(B));
}

// The first place from At on (before End) whose byte a loose banner's first letter B
// matches: either case, bit 7 ignored. Sixteen bytes a step, as this runs over the first
// tracks of every image shown.
size_t NextLoose(const uint8_t* Bytes, size_t At, size_t End, char B) {
  const uint8_t want = AsciiLower(static_cast<uint8_t>(B));
  const bool letter = want >= 'a' && want <= 'z';
  const uint8_t mask = letter ? 0x5F : 0x7F, key = letter ? static_cast<uint8_t>(want & 0x5F) : want;
#if defined(__GNUC__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  typedef uint8_t TBytes16 __attribute__((vector_size(16)));
  for (; At + 16 <= End; At += 16) {
    TBytes16 v;
    std::memcpy(&v, Bytes + At, sizeof v);
    const TBytes16 hits = static_cast<TBytes16>((v & mask) == key);
    uint64_t lanes[2];
    std::memcpy(lanes, &hits, sizeof lanes);
    if (lanes[0]) return At + static_cast<size_t>(__builtin_ctzll(lanes[0])) / 8;
    if (lanes[1]) return At + 8 + static_cast<size_t>(__builtin_ctzll(lanes[1])) / 8;
  }
#endif
  for (; At < End; ++At)
    if ((Bytes[At] & mask) == key) return At;
  return End;
}

}  // namespace

std::optional<TPlace> FindIn(const TDSKSector& S, const TBanner& Banner) {
  const size_t held = std::min<size_t>(S.Data.Held(), S.DataSize());
  const uint8_t* bytes = S.Data.Stored();
  const size_t need = Banner.Text.size() + (Banner.Year ? 1 + Banner.AfterYear.size() : 0);
  if (Banner.Text.empty() || held < need) return std::nullopt;
  const std::string_view hay(reinterpret_cast<const char*>(bytes), held);
  for (size_t at = 0; at + need <= held; ++at) {
    // An exact banner skips ahead to its first byte; analysis runs on every image shown.
    if (!Banner.Loose) {
      at = hay.find(Banner.Text[0], at);
      if (at == std::string_view::npos || at + need > held) break;
    } else {
      at = NextLoose(bytes, at, held - need + 1, Banner.Text[0]);
      if (at + need > held) break;
    }
    if (!SameByte(bytes[at], Banner.Text[0], Banner.Loose)) continue;
    size_t i = 1;
    while (i < Banner.Text.size() && SameByte(bytes[at + i], Banner.Text[i], Banner.Loose)) ++i;
    if (i < Banner.Text.size()) continue;
    TPlace place;
    if (Banner.Year) {
      const uint8_t digit = bytes[at + i];
      if (digit < '0' || digit > '9') continue;
      size_t j = 0;
      while (j < Banner.AfterYear.size() && SameByte(bytes[at + i + 1 + j], Banner.AfterYear[j], Banner.Loose)) ++j;
      if (j < Banner.AfterYear.size()) continue;
      place.Year = static_cast<char>(digit);
    }
    place.Offset = at;
    return place;
  }
  return std::nullopt;
}

}  // namespace quilvane::protection_banners
