#pragma once
// Test support: DSK file bytes built by hand, small models, recorded message boxes,
// temporary folders and the external peers (libdsk, cpmtools).

#include <filesystem>
#include <string>
#include <vector>

#include "DskImage.h"
#include "Notify.h"

namespace test {

struct SectorSpec {
  uint8_t C = 0, H = 0, R = 1, N = 2, ST1 = 0, ST2 = 0;
  uint16_t Length = 512;       // SIB_DataLength (extended files only)
  std::vector<uint8_t> Bytes;  // written as the sector's data, padded with zeros to Length or 128 << N
};

struct TrackSpec {
  uint8_t Track = 0, Side = 0, SizeCode = 2, Gap = 0x4E, Filler = 0xE5, DataRate = 0, RecordingMode = 0;
  std::vector<SectorSpec> Sectors;
  std::string Signature = "Track-Info\r\n";
};

// A disk information block.
std::vector<uint8_t> DiskHeader(bool Extended, uint8_t Tracks, uint8_t Sides, uint16_t StdTrackSize = 0,
                                const std::vector<uint8_t>& ExtSizes = {}, const std::string& Creator = "TESTER");

// A track block padded with zeros to BlockSize (0: just big enough, in 256-byte steps).
std::vector<uint8_t> TrackBlock(const TrackSpec& TrackRef, bool Extended, size_t BlockSize = 0);

// Nine 512-byte sectors with IDs First.. and data bytes Fill (or a pattern when Fill < 0).
TrackSpec NineSectorTrack(uint8_t Track, uint8_t Side, uint8_t First = 1, int Fill = -1);

void Append(std::vector<uint8_t>& To, const std::vector<uint8_t>& Bytes);

// A formatted model: every track gets Sectors sectors of Size bytes, IDs from 1, and data
// holding a pattern that differs per sector.
std::unique_ptr<quilvane::TDSKImage> MakeImage(uint8_t Sides, uint8_t Tracks, uint8_t Sectors, uint16_t Size,
                                               uint8_t Filler = 0xE5);

// The bytes a save of Image in Format writes (a failed save is a test failure).
std::vector<uint8_t> SaveBytes(quilvane::TDSKImage& Image, quilvane::TDSKImageFormat Format, bool Compress = false);

// Loads bytes the way a file load does; the box a failure shows is recorded in Boxes.
struct Loaded {
  std::unique_ptr<quilvane::TDSKImage> Image;  // null when the bytes did not load
  bool Ok = false;
  std::string Reason;  // why not, as the reader says it
};
Loaded LoadBytes(const std::vector<uint8_t>& Bytes);

// Records every message box while alive.
class RecordBoxes {
 public:
  RecordBoxes();
  std::vector<std::pair<quilvane::TNotifyKind, std::string>> Boxes;

 private:
  quilvane::TScopedNotifyHandler FScope;
};

class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::filesystem::path& Path() const { return FPath; }
  std::string File(const std::string& Name) const { return (FPath / Name).string(); }

 private:
  std::filesystem::path FPath;
};

std::vector<uint8_t> ReadFile(const std::string& Path);
void WriteFile(const std::string& Path, const std::vector<uint8_t>& Bytes);

struct CommandResult {
  int Exit = -1;
  std::string Output;  // stdout and stderr together
};
CommandResult Run(const std::string& Command);
std::string Quote(const std::string& Text);

// True when the peer tool can run. Outside CI a missing peer skips the test; in CI it fails.
bool HavePeer(const std::string& Tool);
#define REQUIRE_PEER(tool)                                                     \
  do {                                                                         \
    if (!test::HavePeer(tool)) {                                               \
      if (std::getenv("CI")) FAIL() << "peer " << tool << " is missing in CI"; \
      GTEST_SKIP() << "peer " << tool << " is not installed";                  \
    }                                                                          \
  } while (0)

std::string RealFixture(const std::string& Name);
std::vector<std::string> RealFixtures();

}  // namespace test
