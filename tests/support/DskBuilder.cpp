/*
 * Builds DSK test data in two ways: byte by byte from specs, which lets a test write headers that
 * contradict their contents, and as a model filled with a known pattern. Hand-made files start
 * with a disk header, to which track blocks are appended in order; the result can be loaded from
 * memory or written to a temporary folder. Models go the other way, through a save into a byte
 * vector. The rest runs shell commands, captures their output and exit code, and lists the fixture
 * images.
 */
#include "DskBuilder.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <random>

#include "DSKFormat.h"
#include "UniformImage.h"

using namespace quilvane;

namespace test {

// Both copies are capped to stay inside their fields: Creator at 14 bytes, ending just before the
// track count at 0x30, and ExtSizes at 204, which is 256 - 0x34.
std::vector<uint8_t> DiskHeader(bool Extended, uint8_t Tracks, uint8_t Sides, uint16_t StdTrackSize,
                                const std::vector<uint8_t>& ExtSizes, const std::string& Creator) {
  std::vector<uint8_t> h(256, 0);
  const std::string_view sig = Extended ? DiskInfoExtended : DiskInfoStandard;
  std::copy(sig.begin(), sig.end(), h.begin());
  std::copy_n(Creator.begin(), std::min<size_t>(Creator.size(), 14), h.begin() + 0x22);
  h[0x30] = Tracks;
  h[0x31] = Sides;
  // The track size is stored low byte first: 0x1300 becomes 00 13.
  h[0x32] = static_cast<uint8_t>(StdTrackSize);
  h[0x33] = static_cast<uint8_t>(StdTrackSize >> 8);
  std::copy_n(ExtSizes.begin(), std::min<size_t>(ExtSizes.size(), 204), h.begin() + 0x34);
  return h;
}

std::vector<uint8_t> TrackBlock(const TrackSpec& TrackRef, bool Extended, size_t BlockSize) {
  const size_t headerSize = TTrkInfoBlock::HeaderSizeFor(TrackRef.Sectors.size());
  std::vector<uint8_t> b(headerSize, 0);
  std::copy(TrackRef.Signature.begin(), TrackRef.Signature.end(), b.begin());
  b[0x10] = TrackRef.Track;
  b[0x11] = TrackRef.Side;
  b[0x12] = TrackRef.DataRate;
  b[0x13] = TrackRef.RecordingMode;
  b[0x14] = TrackRef.SizeCode;
  b[0x15] = static_cast<uint8_t>(TrackRef.Sectors.size());
  b[0x16] = TrackRef.Gap;
  b[0x17] = TrackRef.Filler;
  for (size_t k = 0; k < TrackRef.Sectors.size(); ++k) {
    const SectorSpec& s = TrackRef.Sectors[k];
    uint8_t* e = b.data() + 0x18 + 8 * k;
    e[0] = s.C;
    e[1] = s.H;
    e[2] = s.R;
    e[3] = s.N;
    e[4] = s.ST1;
    e[5] = s.ST2;
    if (Extended) WriteLE16(e + 6, s.Length);
  }
  for (const SectorSpec& s : TrackRef.Sectors) {
    // A standard file has no stored length, so the size follows from N: N = 2 gives 128 << 2 =
    // 512. The resize below also cuts Bytes that are longer than this.
    const size_t length = Extended ? s.Length : (s.N >= 7 ? 32768u : 128u << s.N);
    std::vector<uint8_t> data = s.Bytes;
    data.resize(length, 0);
    Append(b, data);
  }
  // Rounds up to whole 256-byte steps: 4865 bytes become 5120, while 4864 stay as they are. A
  // non-zero BlockSize is taken literally, so one that is too small cuts off sector data.
  const size_t size = BlockSize ? BlockSize : (b.size() + 255) / 256 * 256;
  b.resize(size, 0);
  return b;
}

TrackSpec NineSectorTrack(uint8_t Track, uint8_t Side, uint8_t First, int Fill) {
  TrackSpec t;
  t.Track = Track;
  t.Side = Side;
  for (uint8_t k = 0; k < 9; ++k) {
    SectorSpec s;
    s.C = Track;
    s.H = Side;
    s.R = static_cast<uint8_t>(First + k);
    s.Bytes.resize(512);
    // The pattern also depends on sector, track and side, so swapped sectors show up. Byte 0 of
    // the third sector on track 1, side 0 is 0 + 14 + 13 = 27.
    for (size_t i = 0; i < 512; ++i)
      s.Bytes[i] = Fill >= 0 ? static_cast<uint8_t>(Fill) : static_cast<uint8_t>(i + k * 7 + Track * 13 + Side * 101);
    t.Sectors.push_back(s);
  }
  return t;
}

void Append(std::vector<uint8_t>& To, const std::vector<uint8_t>& Bytes) {
  To.insert(To.end(), Bytes.begin(), Bytes.end());
}

std::unique_ptr<TDSKImage> MakeImage(uint8_t Sides, uint8_t Tracks, uint8_t Sectors, uint16_t Size, uint8_t Filler) {
  TUniformGeometry geometry;
  geometry.Sides = Sides;
  geometry.Tracks = Tracks;
  geometry.Sectors = Sectors;
  geometry.SectorSize = Size;
  geometry.Filler = Filler;
  auto image = MakeUniformImage(geometry);
  for (auto& side : image->Disk().Side)
    for (auto& track : side->Track)
      for (auto& sector : track->Sector) {
        uint8_t* bytes = sector->Data.Writable(0, Size);
        for (size_t i = 0; i < Size; ++i)
          bytes[i] = static_cast<uint8_t>(i * 3 + sector->Sector * 11 + sector->Track * 17 + sector->Side * 29);
      }
  return image;
}

std::vector<uint8_t> SaveBytes(TDSKImage& Image, TDSKImageFormat Format, bool Compress) {
  TVectorSink sink;
  // EXPECT rather than ASSERT, since ASSERT can't be used in a function that returns a value;
  // after a failure the caller still gets whatever the sink holds.
  EXPECT_TRUE(Image.SaveFileDSK(sink, Format, Compress));
  return sink.Buffer;
}

Loaded LoadBytes(const std::vector<uint8_t>& Bytes) {
  Loaded result;
  TLoadResult loaded = LoadImageBytes(Bytes);
  result.Ok = loaded.Status == lsLoaded;
  result.Image = std::move(loaded.Image);
  result.Reason = std::move(loaded.Reason);
  return result;
}

// The handler writes to Boxes through this. Boxes is declared before FScope, so it is built first
// and outlives the handler.
RecordBoxes::RecordBoxes()
    : FScope([this](TNotifyKind Kind, const std::string& Text) { Boxes.emplace_back(Kind, Text); }) {}

TempDir::TempDir() {
  std::random_device seed;
  FPath = std::filesystem::temp_directory_path() / ("quilvane-test-" + std::to_string(seed()) + std::to_string(seed()));
  std::filesystem::create_directories(FPath);
}

// The error_code overloads report failures in ec instead of throwing, which a destructor must not
// do.
TempDir::~TempDir() {
  std::error_code ec;
  // Tests may have made the folder read-only.
  std::filesystem::permissions(FPath, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(FPath, ec);
}

// A file that can't be opened gives an empty vector, just like an empty file.
std::vector<uint8_t> ReadFile(const std::string& Path) {
  std::ifstream in(Path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const std::string& Path, const std::vector<uint8_t>& Bytes) {
  std::ofstream out(Path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(Bytes.data()), static_cast<std::streamsize>(Bytes.size()));
}

// Output is read to its end before pclose, so a command that prints a lot can't block on a full
// pipe. Exit stays -1 if the pipe can't be opened, and is also -1 if the shell was ended by a
// signal.
CommandResult Run(const std::string& Command) {
  CommandResult result;
  std::FILE* pipe = popen((Command + " 2>&1").c_str(), "r");
  if (!pipe) return result;
  std::array<char, 4096> buffer;
  size_t got;
  while ((got = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) result.Output.append(buffer.data(), got);
  const int status = pclose(pipe);
  result.Exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

std::string Quote(const std::string& Text) {
  std::string out = "'";
  // A single quote can't appear inside single quotes, so it closes them, adds an escaped quote and
  // reopens them: it's becomes 'it'\''s'.
  for (char c : Text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

bool HavePeer(const std::string& Tool) { return Run("command -v " + Quote(Tool)).Exit == 0; }

std::string RealFixture(const std::string& Name) { return std::string(QUILVANE_REAL_FIXTURES_DIR) + "/" + Name; }

std::vector<std::string> RealFixtures() {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(QUILVANE_REAL_FIXTURES_DIR))
    if (entry.path().extension() == ".dsk") names.push_back(entry.path().filename().string());
  // Directory iteration has no defined order; sorting keeps the list the same on every machine.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace test
