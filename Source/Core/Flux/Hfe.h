#pragma once
// HxC Floppy Emulator images, version 1 ("HXCPICFE"): one revolution of cells per side of
// each cylinder, for Gotek-style drive emulators. The bytes of a file to and from cells,
// and a model image to and from those bytes through the track codec.

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "Flux/TrackCodec.h"

namespace quilvane {

class TDSKImage;

namespace flux {

// What an HFE file holds: per cylinder and side the cells in time order, at twice the bit
// rate (an FM cell is two HFE cells, the first 0).
struct THfeFile {
  uint8_t Sides = 2;
  uint8_t Encoding = 0;          // 0 ISO/IBM MFM, 2 ISO/IBM FM (informational)
  uint8_t InterfaceMode = 0x06;  // 06 CPC DD
  uint16_t BitRate = 250;        // kbit/s
  std::vector<std::array<TBitstream, 2>> Cylinders;
};

// The reason the bytes are not a version 1 HFE file that can be read, or empty.
std::string ParseHfe(std::span<const uint8_t> Bytes, THfeFile& Out);
// A version 1 file: header, track list, each cylinder's sides interleaved in 256-byte halves.
std::vector<uint8_t> HfeFileBytes(const THfeFile& File);

// The model image an HFE file's tracks decode to, or null with the reason in Error. Notes
// name tracks that held cells but no sector.
std::unique_ptr<TDSKImage> ReadHfe(std::span<const uint8_t> Bytes, std::string& Error, std::vector<std::string>& Notes);
// The HFE file of a model image: 250 kbit/s (500 where the tracks are HD), one revolution
// per track. Losses name what one revolution of fixed cells cannot hold: weak sectors'
// other copies and everything the track codec lists as a limit.
std::vector<uint8_t> HfeBytes(const TDSKImage& Image, std::vector<std::string>& Losses);

}  // namespace flux
}  // namespace quilvane
