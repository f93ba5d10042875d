#pragma once
// The disk model's plain names: the kinds of image, sector, and specification block, the
// texts that name them, the machines a disk boots on, and the sizes the controller knows.

#include <array>
#include <cstdint>

namespace quilvane {

enum TDSKImageFormat : uint8_t { diStandardDSK, diExtendedDSK, diNotYetSaved, diInvalid };
enum TDSKSectorStatus : uint8_t { ssUnformatted, ssFormattedBlank, ssFormattedFilled, ssFormattedInUse };
enum TDSKSpecFormat : uint8_t {
  dsFormatPCW_SS,
  dsFormatCPC_System,
  dsFormatCPC_Data,
  dsFormatPCW_DS,
  dsFormatAssumedPCW_SS,
  dsFormatInvalid
};
enum TDSKSpecSide : uint8_t {
  dsSideSingle,
  dsSideDoubleAlternate,
  dsSideDoubleSuccessive,
  dsSideDoubleReverse,
  dsSideInvalid
};
enum TDSKSpecTrack : uint8_t { dsTrackSingle, dsTrackDouble, dsTrackInvalid };

inline constexpr std::array<const char*, 4> DSKImageFormats = {"Standard DSK", "Extended DSK", "Not yet saved",
                                                               "Invalid"};
inline constexpr std::array<const char*, 4> DSKSectorStatus = {"Unformatted", "Formatted (track filler)",
                                                               "Formatted (odd filler)", "Formatted (in use)"};
inline constexpr std::array<const char*, 6> DSKSpecFormats = {
    "Amstrad PCW/+3 DD/SS/ST", "Amstrad CPC DD/SS/ST system",       "Amstrad CPC DD/SS/ST data",
    "Amstrad PCW DD/DS/DT",    "Amstrad PCW/+3 DD/SS/ST (Assumed)", "Invalid"};
inline constexpr std::array<const char*, 5> DSKSpecSides = {"Single", "Double (Alternate)", "Double (Successive)",
                                                            "Double (Reverse)", "Invalid"};
inline constexpr std::array<const char*, 3> DSKSpecTracks = {"Single", "Double", "Invalid"};

// The machines a disk boots on, as the New dialog lists them: a +3 or PCW boots a disk
// whose first sector's bytes sum (mod 256) to its checksum; a CPC needs no checksum and
// boots a system disk (first sector ID 0x41).
struct TBootMachine {
  const char* Name;
  uint8_t Checksum;
  bool ChecksumRequired;
};
inline constexpr std::array<TBootMachine, 4> BootMachines = {{
    {"Spectrum +3", 3, true},
    {"Amstrad PCW 8256", 255, true},
    {"Amstrad PCW 9512", 1, true},
    {"Amstrad CPC 664/6128", 0, false},
}};
inline constexpr const TBootMachine& CPCBootMachine = BootMachines[3];
// The machine whose boot checksum Sum is, or null.
inline const TBootMachine* BootMachineOfChecksum(int32_t Sum) {
  for (const TBootMachine& machine : BootMachines)
    if (machine.ChecksumRequired && machine.Checksum == Sum) return &machine;
  return nullptr;
}

inline constexpr uint16_t MaxSectorSize = 32768;
inline constexpr uint16_t Alt8KSize = 6144;
inline constexpr std::array<uint16_t, 9> FDCSectorSizes = {128, 256, 512, 1024, 2048, 4096, 8192, 16384, 32768};
inline constexpr int32_t DirEntSize = 32;

uint8_t GetFDCSectorSize(uint16_t SizeInBytes);

}  // namespace quilvane
