#pragma once
// Shared by the container readers and writers; not for the front ends.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "DskImage.h"

namespace quilvane {

namespace containers {

// Most bytes all members of one archive may inflate to together.
inline constexpr size_t MaxArchiveSize = 4 * (64u << 20);

// Inflates a gzip file (every concatenated member); empty on success, else the reason.
std::string Gunzip(std::span<const uint8_t> Bytes, std::vector<uint8_t>& Out);

struct TArchiveMember {
  std::string Name;
  std::vector<uint8_t> Bytes;
  std::string Refused;  // why the member was not read (encrypted, too large); empty when read
};
// Reads every file member of a zip archive; empty on success, else why the whole archive
// is refused (damaged, truncated, too large).
std::string Unzip(std::span<const uint8_t> Bytes, std::vector<TArchiveMember>& Members);

// Size code for a sector of Size bytes: the smallest N with 128 << N >= Size.
uint8_t SizeCodeFor(size_t Size);
inline size_t NativeSize(uint8_t N) { return size_t{128} << (N > 8 ? 8 : N); }

// Makes Track hold sector K with these fields and Size bytes of Data (null: zeros).
void SetSector(TDSKTrack& Track, uint8_t K, uint8_t C, uint8_t H, uint8_t R, uint8_t N, const uint8_t* Data,
               size_t Size);

}  // namespace containers

}  // namespace quilvane
