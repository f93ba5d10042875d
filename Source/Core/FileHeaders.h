#pragma once
// The 128-byte headers AMSDOS and +3DOS put in front of a file's data: recognised by
// their checksums, and built for files added to a disk.

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace quilvane {

enum TFileHeaderKind : uint8_t { fhNone, fhAmsdos, fhPlus3dos };

inline constexpr size_t FileHeaderSize = 128;

// AMSDOS file-type bytes the command line writes.
inline constexpr uint8_t AmsdosBasic = 0x00;
inline constexpr uint8_t AmsdosBinary = 0x02;
// +3 BASIC header types.
inline constexpr uint8_t Plus3Program = 0;
inline constexpr uint8_t Plus3Code = 3;

struct TFileHeader {
  TFileHeaderKind Kind = fhNone;
  uint8_t Type = 0;     // AMSDOS file-type byte, or the +3 BASIC type
  uint16_t Load = 0;    // AMSDOS load address; +3DOS parameter 1 (load address or auto-start line)
  uint16_t Exec = 0;    // AMSDOS entry address; +3DOS parameter 2
  uint32_t Length = 0;  // data bytes after the header

  // "BASIC", "Binary", "Code", ...; empty without a header.
  std::string TypeName() const;
  // The load column: hex address, "LINE n" for a +3 program that auto-starts; empty when none.
  std::string LoadText() const;
  // The entry column: AMSDOS entry address in hex; empty otherwise.
  std::string ExecText() const;
};

// The header the file's first record holds, when its checksum holds; Kind is fhNone otherwise.
TFileHeader ReadFileHeader(std::span<const uint8_t> FirstRecord);
// A first record that is laid out as a header of either kind but fails its checksum;
// such a file is read as headerless and the checks say why.
TFileHeaderKind BadHeaderChecksum(std::span<const uint8_t> FirstRecord);

// Name is the 11 directory bytes (name and type, space padded).
std::array<uint8_t, FileHeaderSize> BuildAmsdosHeader(uint8_t User, std::span<const uint8_t, 11> Name, uint8_t Type,
                                                      uint16_t Load, uint16_t Exec, uint32_t Length);
std::array<uint8_t, FileHeaderSize> BuildPlus3Header(uint8_t Type, uint16_t Param1, uint16_t Param2, uint32_t Length);

}  // namespace quilvane
