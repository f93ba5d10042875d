#pragma once
// What the SAM sources share and no caller needs: the disk's figures, the directory
// entry's fields, and the name rule both reading and editing apply.

#include <cstddef>
#include <cstdint>
#include <string>

namespace quilvane::sam_entry {

inline constexpr int32_t SamTracks = 80;
inline constexpr int32_t SamSectors = 10;
inline constexpr uint16_t SamSectorSize = 512;
inline constexpr int32_t EntrySize = 256;
inline constexpr int32_t DataPerSector = 510;
inline constexpr int32_t MapBits = 1560;

// Entry fields.
inline constexpr size_t SeType = 0, SeName = 1, SeSectors = 11, SeTrack = 13, SeSector = 14, SeMap = 15,
                        SeDosLabel = 210, SeBdos = 232, SeStartPage = 236, SeStartOffset = 237, SePages = 239,
                        SeLengthMod = 240, SeExecPage = 242, SeExecOffset = 243, SeDate = 245, SeExtraTracks = 255;

// A name as the directory holds it, without the spaces that pad it to ten characters.
inline std::string Trimmed(std::string Name) {
  while (!Name.empty() && Name.back() == ' ') Name.pop_back();
  return Name;
}

}  // namespace quilvane::sam_entry
