#pragma once
// SHA-256 (FIPS 180-4), incremental: the catalogue's disk and files hashes.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace quilvane {

using TSha256Digest = std::array<uint8_t, 32>;

class TSha256 {
 public:
  // UseProcessor false keeps to the portable rounds even where the processor's SHA
  // instructions would do (the tests check both ways against one oracle).
  explicit TSha256(bool UseProcessor = true);
  void Add(const uint8_t* Bytes, size_t Count);
  void Add(std::span<const uint8_t> Bytes) { Add(Bytes.data(), Bytes.size()); }
  void AddByte(uint8_t Byte) { Add(&Byte, 1); }
  // Little-endian, as the hashes' definitions lay numbers out.
  void AddLE32(uint32_t Value);
  void AddLE64(uint64_t Value);
  // The digest of everything added; the object is spent afterwards.
  TSha256Digest Finish();

 private:
  void Blocks(const uint8_t* Bytes, size_t Count);
  std::array<uint32_t, 8> FState;
  std::array<uint8_t, 64> FBuffer{};
  size_t FBuffered = 0;
  uint64_t FLength = 0;
  bool FUseProcessor;
};

// 64 lower-case hexadecimal digits.
std::string DigestHex(const TSha256Digest& Digest);

}  // namespace quilvane
