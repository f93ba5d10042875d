#pragma once
// SuperCard Pro flux images (".scp", also written by Greaseweazle): every revolution of
// every track as 16-bit big-endian tick counts from one transition to the next, cued at
// the index. The file to flux and back, and a file to a model image through the codec.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace quilvane {

class TDSKImage;

namespace flux {

// Header flag bits (byte 8).
enum : uint8_t {
  ScpIndex = 0x01,       // revolutions start at the index
  Scp96Tpi = 0x02,       // an 80-track 5.25" drive
  Scp360Rpm = 0x04,      // the drive turned at 360 RPM
  ScpNormalised = 0x08,  // the flux was normalised
  ScpReadWrite = 0x10,   // padded read/write image, checksum 0
  ScpFooter = 0x20,      // an extension footer ends the file
  ScpExtended = 0x40,    // not a floppy (tape, hard disk)
  ScpCreator = 0x80,     // written by other software than SuperCard Pro's
};

struct TScpRevolution {
  uint32_t IndexTime = 0;           // ticks from index to index
  std::vector<uint32_t> Intervals;  // ticks between transitions, the first from the index
};

struct TScpTrack {
  uint8_t Number = 0;  // cylinder × 2 + head
  std::vector<TScpRevolution> Revolutions;
};

// A file's header and tracks. Reading fills Tracks only with their numbers and the places
// of their revolutions; ScpTrackFlux gives one track's flux at a time.
struct TScpFile {
  uint8_t Version = 0x10;
  uint8_t DiskType = 0x70;  // Amstrad CPC
  uint8_t Revolutions = 1;
  uint8_t Flags = ScpIndex | ScpCreator;
  uint8_t Heads = 0;       // 0 both sides, 1 side 0 only, 2 side 1 only
  uint8_t Resolution = 0;  // a tick is 25 ns × (Resolution + 1)
  double TickNs() const { return 25.0 * (Resolution + 1); }
  std::vector<TScpTrack> Tracks;
};

// The bytes of a file: header, the 168-entry track table, each track's header and its
// revolutions back to back, the checksum over everything after the header.
std::vector<uint8_t> ScpFileBytes(const TScpFile& File);

// The model image an SCP file's flux decodes to (every revolution of a track merged: the
// good read wins, reads that differ and all fail become a weak sector's copies), or null
// with the reason in Error. Notes say what the header asks the reader to doubt (checksum,
// footer) and which tracks held flux but gave no sector.
std::unique_ptr<TDSKImage> ReadScp(std::span<const uint8_t> Bytes, std::string& Error, std::vector<std::string>& Notes);

}  // namespace flux
}  // namespace quilvane
