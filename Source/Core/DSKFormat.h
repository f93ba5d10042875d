#pragma once
// The DSK container's records, declared once: every reader and writer goes through these
// offsets and little-endian helpers instead of scattered numbers.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace quilvane {

inline constexpr std::string_view DiskInfoStandard = "MV - CPCEMU Disk-File\r\nDisk-Info\r\n";
inline constexpr std::string_view DiskInfoExtended = "EXTENDED CPC DSK File\r\nDisk-Info\r\n";
inline constexpr std::string_view DiskInfoTrack = "Track-Info\r\n";
inline constexpr std::string_view DiskSectorOffsetBlock = "Offset-Info\r\n";
inline constexpr std::string_view CreatorSig = "QORN Disk Man";
inline constexpr std::string_view CreatorDU54 = "Disk Image (DU54)\r\n";
inline constexpr int MaxTracks = 204;

// Disk information block, 256 bytes.
struct TDSKInfoBlock {
  static constexpr size_t Size = 256;
  static constexpr size_t DiskInfoBlock = 0x00;  // 34 bytes
  static constexpr size_t DiskInfoBlockLen = 34;
  static constexpr size_t Disk_Creator = 0x22;  // 14 bytes
  static constexpr size_t Disk_CreatorLen = 14;
  static constexpr size_t Disk_NumTracks = 0x30;
  static constexpr size_t Disk_NumSides = 0x31;
  static constexpr size_t Disk_StdTrackSize = 0x32;  // 16-bit
  static constexpr size_t Disk_ExtTrackSize = 0x34;  // MaxTracks bytes
  static constexpr uint8_t SidesMask = 0x7F;         // bit 7 is a flag some writers set
};

// Track block header; the sector data follows the header.
struct TTrkInfoBlock {
  static constexpr size_t HeaderSize = 256;
  static constexpr size_t TrackData = 0x00;  // 13 bytes: "Track-Info\r\n" and a zero
  static constexpr size_t TrackDataLen = 13;
  // Where some writers recorded the data rate and recording mode instead.
  static constexpr size_t TIB_OldDataRate = 0x0D;
  static constexpr size_t TIB_OldRecordingMode = 0x0E;
  static constexpr size_t TIB_TrackNum = 0x10;
  static constexpr size_t TIB_SideNum = 0x11;
  static constexpr size_t TIB_DataRate = 0x12;       // other tools record these two
  static constexpr size_t TIB_RecordingMode = 0x13;  // in what used to be padding
  static constexpr size_t TIB_SectorSize = 0x14;
  static constexpr size_t TIB_NumSectors = 0x15;
  static constexpr size_t TIB_GapLength = 0x16;
  static constexpr size_t TIB_FillerByte = 0x17;
  static constexpr size_t SectorInfoList = 0x18;
  static constexpr size_t SectorsInHeader = 29;
  static constexpr size_t MaxDataSize = 65536;  // what one track may hold in the model

  // Tracks with more than 29 sectors carry a header grown in 256-byte steps.
  static constexpr size_t HeaderSizeFor(size_t Sectors) {
    const size_t used = SectorInfoList + 8 * Sectors;
    return used <= HeaderSize ? HeaderSize : (used + 255) / 256 * 256;
  }
};

// Sector information entry, 8 bytes.
struct TSctInfoBlock {
  static constexpr size_t Size = 8;
  static constexpr size_t SIB_TrackNum = 0;
  static constexpr size_t SIB_SideNum = 1;
  static constexpr size_t SIB_ID = 2;
  static constexpr size_t SIB_Size = 3;
  static constexpr size_t SIB_FDC1 = 4;
  static constexpr size_t SIB_FDC2 = 5;
  static constexpr size_t SIB_DataLength = 6;  // 16-bit, extended files only
};

inline constexpr size_t ExtMaxBlockSize = 255 * 256;  // a size entry is one byte of 256s
inline constexpr size_t StdMaxBlockSize = 65535;      // the standard size is 16 bits

// The data length a size code N stands for in a DSK file: 128 << N, with every code of
// 7 and above meaning 32768 bytes.
inline constexpr uint16_t SizeOfCode(uint8_t Code) { return Code >= 7 ? 32768 : static_cast<uint16_t>(128u << Code); }

// Whether a track header holds its data rate and recording mode at 0x0D and 0x0E, where
// some writers put them: both proper bytes are 0 and the early ones are not.
inline bool MisplacedRateAndMode(std::span<const uint8_t> Header) {
  if (Header.size() <= TTrkInfoBlock::TIB_RecordingMode) return false;
  return Header[TTrkInfoBlock::TIB_DataRate] == 0 && Header[TTrkInfoBlock::TIB_RecordingMode] == 0 &&
         (Header[TTrkInfoBlock::TIB_OldDataRate] != 0 || Header[TTrkInfoBlock::TIB_OldRecordingMode] != 0);
}

inline uint16_t ReadLE16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline void WriteLE16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

}  // namespace quilvane
