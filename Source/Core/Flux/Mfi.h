#pragma once
// MAME's floppy images (".mfi"): per cylinder and head one revolution of flux events at
// angular positions (200 000 000 to a turn), each track's 32-bit words compressed with
// zlib. The core has no zlib: the caller inflates.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace quilvane {

class TDSKImage;

namespace flux {

// Positions in a turn.
inline constexpr uint32_t MfiTurn = 200000000;
// The most bytes one track's words may inflate to (a million events; a real ED track has
// under a quarter of that).
inline constexpr size_t MfiMaxTrackBytes = 4u << 20;

// Inflates Packed (a zlib stream) into exactly Size bytes of Out; false when it cannot.
// Called from several threads at once.
using TMfiInflate = std::function<bool(std::span<const uint8_t> Packed, size_t Size, std::vector<uint8_t>& Out)>;

// The flux intervals of one track's words (positions from the index), current format
// (delta-coded events, zones skipped) or the old one (levels and zone lengths).
std::vector<uint32_t> MfiIntervals(std::span<const uint8_t> Words, bool OldFormat);

// The model image an MFI file decodes to, or null with the reason in Error. Notes name
// tracks that could not be inflated and tracks whose flux gave no sector.
std::unique_ptr<TDSKImage> ReadMfi(std::span<const uint8_t> Bytes, const TMfiInflate& Inflate, std::string& Error,
                                   std::vector<std::string>& Notes);

}  // namespace flux
}  // namespace quilvane
