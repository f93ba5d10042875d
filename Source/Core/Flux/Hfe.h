#pragma once
// HxC Floppy Emulator images: one revolution of cells per side of each cylinder, for
// Gotek-style drive emulators. Version 1 ("HXCPICFE") holds plain cells; version 3
// ("HXCHFEV3") the same stream with opcodes among the bytes (the index, the cell length,
// partial bytes, random cells for weak areas). The bytes of a file to and from cells, and
// a model image to and from those bytes through the track codec.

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

// One side of a cylinder: the cells of a revolution from the index, in time order.
struct THfeSide {
  TBitstream Cells;
  // Version 3: 1 where a cell is random on every read (Cells holds 0 there); empty when
  // no cell is.
  TBitstream Weak;
  // Version 3: the cell length from Cell on (in order, the first at cell 0); empty when
  // every cell has the header's length.
  struct TRate {
    size_t Cell = 0;
    double CellNs = 2000;
  };
  std::vector<TRate> Rates;
};

// What an HFE file holds: per cylinder and side the cells in time order, at twice the bit
// rate (an FM cell is two HFE cells, the first 0).
struct THfeFile {
  uint8_t Version = 1;  // 1 or 3
  uint8_t Sides = 2;
  uint8_t Encoding = 0;          // 0 ISO/IBM MFM, 2 ISO/IBM FM (informational)
  uint8_t InterfaceMode = 0x06;  // 06 CPC DD
  uint16_t BitRate = 250;        // kbit/s
  std::vector<std::array<THfeSide, 2>> Cylinders;
};

// The reason the bytes are not an HFE file that can be read, or empty. A version 3 side
// whose opcodes make no sense is kept up to the first such opcode, and Notes (when given)
// say where it stopped; the index opcode starts the revolution.
std::string ParseHfe(std::span<const uint8_t> Bytes, THfeFile& Out, std::vector<std::string>* Notes = nullptr);
// The file: header, track list, each cylinder's sides interleaved in 256-byte halves.
// Version 3 sides start with the index and the cell length, and hold weak cells as random
// ones; a side's last cells that do not fill a byte go in a partial byte.
std::vector<uint8_t> HfeFileBytes(const THfeFile& File);

// The model image an HFE file's tracks decode to, or null with the reason in Error. Notes
// name tracks that held cells but no sector. A version 3 side with random cells is read
// three times, with different cells there each time, so its weak sectors come back as
// sectors of three differing copies.
std::unique_ptr<TDSKImage> ReadHfe(std::span<const uint8_t> Bytes, std::string& Error, std::vector<std::string>& Notes);

// What each version of the file keeps of a model image.
struct THfeLosses {
  std::vector<std::string> Data;  // what reads back different, or not at all
  std::vector<std::string> Said;  // kept in another form
};
// The HFE file of a model image: 250 kbit/s (500 where the tracks are HD), one revolution
// per track. Version 1 loses weak sectors' other copies (one fixed revolution reads the
// same every time); version 3 keeps the bytes where the copies differ as random cells, so
// they read differently every time (the copies themselves are not kept: that is said).
// Both lose what the track codec lists as a limit.
std::vector<uint8_t> HfeBytes(const TDSKImage& Image, THfeLosses& Losses, uint8_t Version = 1);
// Version 1, with the losses of both kinds in one list.
std::vector<uint8_t> HfeBytes(const TDSKImage& Image, std::vector<std::string>& Losses);

}  // namespace flux
}  // namespace quilvane
