/*
 * Computes SHA-256 over bytes fed in pieces of any size. Add tops up a partly filled 64-byte
 * buffer, passes whole blocks straight from the caller's memory to Blocks and keeps the remainder,
 * so fewer than 64 bytes wait between calls. Blocks folds them into FState through the processor's
 * SHA instructions or the portable rounds, and both leave the same state. Finish sends its padding
 * through Add as well, so it must come last: bytes added later would follow that padding in the
 * hash.
 */
#include "Sha256.h"

#include <cstring>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <cpuid.h>
#include <immintrin.h>
#define QUILVANE_SHA_X86 1
#endif

namespace quilvane {

namespace {

constexpr std::array<uint32_t, 64> K = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// N must stay within 1 to 31: at 0 the left shift would be by 32, which is undefined for a 32-bit
// value.
constexpr uint32_t Rotr(uint32_t X, int N) { return (X >> N) | (X << (32 - N)); }

void PortableBlocks(std::array<uint32_t, 8>& State, const uint8_t* Bytes, size_t Count) {
  for (; Count; --Count, Bytes += 64) {
    uint32_t w[64];
    // Message words are big-endian whatever the host: bytes 61 62 63 80 become 0x61626380.
    for (int i = 0; i < 16; ++i)
      w[i] = uint32_t{Bytes[4 * i]} << 24 | uint32_t{Bytes[4 * i + 1]} << 16 | uint32_t{Bytes[4 * i + 2]} << 8 |
             uint32_t{Bytes[4 * i + 3]};
    for (int i = 16; i < 64; ++i) {
      const uint32_t s0 = Rotr(w[i - 15], 7) ^ Rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
      const uint32_t s1 = Rotr(w[i - 2], 17) ^ Rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
      w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    uint32_t a = State[0], b = State[1], c = State[2], d = State[3], e = State[4], f = State[5], g = State[6],
             h = State[7];
    for (int i = 0; i < 64; ++i) {
      const uint32_t t1 = h + (Rotr(e, 6) ^ Rotr(e, 11) ^ Rotr(e, 25)) + ((e & f) ^ (~e & g)) + K[i] + w[i];
      const uint32_t t2 = (Rotr(a, 2) ^ Rotr(a, 13) ^ Rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
      h = g;
      g = f;
      f = e;
      e = d + t1;
      d = c;
      c = b;
      b = a;
      a = t1 + t2;
    }
    State[0] += a;
    State[1] += b;
    State[2] += c;
    State[3] += d;
    State[4] += e;
    State[5] += f;
    State[6] += g;
    State[7] += h;
  }
}

#ifdef QUILVANE_SHA_X86
// The same rounds through the processor's SHA instructions, where it has them: a
// catalogue hashes every byte of every image, several times faster this way.
__attribute__((target("sha,sse4.1"))) void ShaniBlocks(std::array<uint32_t, 8>& State, const uint8_t* Bytes,
                                                       size_t Count) {
  // Reverses the bytes within each 32-bit lane, because the message is big-endian and the lanes
  // load little-endian.
  const __m128i shuffle = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
  __m128i tmp = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&State[0]));
  __m128i state1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&State[4]));
  // The round instruction takes the state as ABEF and CDGH, not in FState's order, so it is
  // regrouped once here and put back after the last block.
  tmp = _mm_shuffle_epi32(tmp, 0xB1);                // CDAB
  state1 = _mm_shuffle_epi32(state1, 0x1B);          // EFGH
  __m128i state0 = _mm_alignr_epi8(tmp, state1, 8);  // ABEF
  state1 = _mm_blend_epi16(state1, tmp, 0xF0);       // CDGH
  for (; Count; --Count, Bytes += 64) {
    const __m128i abefSave = state0, cdghSave = state1;
    __m128i msg[4];
    for (int i = 0; i < 4; ++i)
      msg[i] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(Bytes + 16 * i)), shuffle);
    // Each pass does four rounds, with msg as a ring of the last sixteen schedule words. From r =
    // 4 on, cur holds the oldest group and is overwritten by the new one: at r = 4, w[0..3] gives
    // way to w[16..19].
    for (int r = 0; r < 16; ++r) {
      __m128i& cur = msg[r & 3];
      if (r >= 4) {
        // w[4r..4r+3] from the four groups before.
        __m128i next = _mm_sha256msg1_epu32(cur, msg[(r + 1) & 3]);
        // Shifting two neighbouring groups by one word picks out the w[i - 7] terms, w[9..12]
        // while w[16..19] is made. They must be added before msg2, whose later two words depend on
        // its first two.
        next = _mm_add_epi32(next, _mm_alignr_epi8(msg[(r + 3) & 3], msg[(r + 2) & 3], 4));
        cur = _mm_sha256msg2_epu32(next, msg[(r + 3) & 3]);
      }
      __m128i m = _mm_add_epi32(cur, _mm_loadu_si128(reinterpret_cast<const __m128i*>(&K[4 * r])));
      // After two rounds the old ABEF is the new CDGH, so only the other half is computed and the
      // variables swap roles; the second call swaps them back. Each call reads just the low two
      // words of m, hence the shuffle between.
      state1 = _mm_sha256rnds2_epu32(state1, state0, m);
      m = _mm_shuffle_epi32(m, 0x0E);
      state0 = _mm_sha256rnds2_epu32(state0, state1, m);
    }
    state0 = _mm_add_epi32(state0, abefSave);
    state1 = _mm_add_epi32(state1, cdghSave);
  }
  tmp = _mm_shuffle_epi32(state0, 0x1B);        // FEBA
  state1 = _mm_shuffle_epi32(state1, 0xB1);     // DCHG
  state0 = _mm_blend_epi16(tmp, state1, 0xF0);  // DCBA
  state1 = _mm_alignr_epi8(state1, tmp, 8);     // ABEF -> HGFE
  _mm_storeu_si128(reinterpret_cast<__m128i*>(&State[0]), state0);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(&State[4]), state1);
}

// CPUID leaf 7 EBX bit 29 (SHA), leaf 1 ECX bit 19 (SSE4.1); asked directly, as not
// every compiler's __builtin_cpu_supports knows "sha".
bool HasShaInstructions() {
  // Initialised once, so CPUID is asked on the first call only and not for every run of blocks.
  static const bool has = [] {
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (!__get_cpuid(1, &a, &b, &c, &d) || !(c & (1u << 19))) return false;
    if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return false;
    return (b & (1u << 29)) != 0;
  }();
  return has;
}
#endif

}  // namespace

TSha256::TSha256(bool UseProcessor)
    : FState{0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19},
      FUseProcessor(UseProcessor) {}

// Count is in 64-byte blocks, not bytes.
void TSha256::Blocks(const uint8_t* Bytes, size_t Count) {
#ifdef QUILVANE_SHA_X86
  if (FUseProcessor && HasShaInstructions()) return ShaniBlocks(FState, Bytes, Count);
#endif
  PortableBlocks(FState, Bytes, Count);
}

void TSha256::Add(const uint8_t* Bytes, size_t Count) {
  // An empty store may hand no pointer at all.
  if (Count == 0) return;
  FLength += Count;
  // With 10 bytes waiting and 150 added, 54 complete the buffer, one whole block is hashed in
  // place and the last 32 are kept.
  if (FBuffered) {
    const size_t take = std::min(Count, FBuffer.size() - FBuffered);
    std::memcpy(FBuffer.data() + FBuffered, Bytes, take);
    FBuffered += take;
    Bytes += take;
    Count -= take;
    if (FBuffered < FBuffer.size()) return;
    Blocks(FBuffer.data(), 1);
    FBuffered = 0;
  }
  if (const size_t whole = Count / 64) {
    Blocks(Bytes, whole);
    Bytes += whole * 64;
    Count -= whole * 64;
  }
  if (Count) {
    std::memcpy(FBuffer.data(), Bytes, Count);
    FBuffered = Count;
  }
}

void TSha256::AddLE32(uint32_t Value) {
  const uint8_t bytes[4] = {static_cast<uint8_t>(Value), static_cast<uint8_t>(Value >> 8),
                            static_cast<uint8_t>(Value >> 16), static_cast<uint8_t>(Value >> 24)};
  Add(bytes, 4);
}

void TSha256::AddLE64(uint64_t Value) {
  AddLE32(static_cast<uint32_t>(Value));
  AddLE32(static_cast<uint32_t>(Value >> 32));
}

TSha256Digest TSha256::Finish() {
  // Taken before the padding is added, since Add counts those bytes into FLength too.
  const uint64_t bits = FLength * 8;
  uint8_t pad[72] = {0x80};
  // The 0x80 byte, zeros and 8-byte length must end on a block boundary. With 3 bytes waiting, 53
  // + 8 fill one block; with 60 there is no room for the length, so 60 + 8 run into a second. The
  // longest case, 56 waiting, needs 64 + 8, the size of pad.
  const size_t padding = (FBuffered < 56 ? 56 : 120) - FBuffered;
  for (int i = 0; i < 8; ++i) pad[padding + static_cast<size_t>(i)] = static_cast<uint8_t>(bits >> (56 - 8 * i));
  Add(pad, padding + 8);
  TSha256Digest digest;
  for (size_t i = 0; i < 8; ++i)
    for (size_t b = 0; b < 4; ++b) digest[4 * i + b] = static_cast<uint8_t>(FState[i] >> (24 - 8 * b));
  return digest;
}

std::string DigestHex(const TSha256Digest& Digest) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string text(64, '0');
  for (size_t i = 0; i < Digest.size(); ++i) {
    text[2 * i] = digits[Digest[i] >> 4];
    text[2 * i + 1] = digits[Digest[i] & 15];
  }
  return text;
}

}  // namespace quilvane
