// Writes seeds for the container fuzzers: small IMD and SAD files and a raw 180K image, built
// from a model with errors, deleted data and mixed sizes, and short SCP and MFI files (the
// first sectors of two tracks). Usage: fuzz_make_container_seeds FOLDER

#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Containers.h"
#include "Flux/Scp.h"
#include "Flux/TrackCodec.h"
#include "UniformImage.h"

using namespace quilvane;

namespace {

void Emit(const std::filesystem::path& Path, const std::vector<uint8_t>& Bytes) {
  std::ofstream out(Path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(Bytes.data()), static_cast<std::streamsize>(Bytes.size()));
}

// N is the size code: sectors hold 128 << N bytes, so 1 gives 256 and 2 gives 512. Every seventh
// byte is then overwritten with its offset plus the sector's ID and track, cut to eight bits, so
// neighbouring sectors differ. On track 0 in sector 1, byte 7 becomes 8.
std::unique_ptr<TDSKImage> Build(uint8_t Sides, uint8_t Tracks, uint8_t Sectors, uint8_t N) {
  TUniformGeometry geometry;
  geometry.Sides = Sides;
  geometry.Tracks = Tracks;
  geometry.Sectors = Sectors;
  geometry.SectorSize = static_cast<uint16_t>(128 << N);
  auto image = MakeUniformImage(geometry);
  for (auto& side : image->Disk().Side)
    for (auto& track : side->Track)
      for (auto& sector : track->Sector)
        for (size_t i = 0; i < sector->DataSize(); i += 7)
          sector->Data[i] = static_cast<uint8_t>(i + sector->Sector + sector->Track);
  return image;
}

// The flux of a track's first Cells cells, in Unit per cell.
std::vector<uint32_t> FirstFlux(const TDSKTrack& Track, size_t Cells, double Unit) {
  const flux::TBitstream all = flux::EncodeTrack(Track).Revolutions[0];
  flux::TBitstream part;
  for (size_t i = 0; i < Cells && i < all.Size(); ++i) part.Push(all.Cell(i));
  return flux::FluxFromCells(part, Unit);
}

// Track numbers count both heads of a cylinder, so head 0 of cylinders 0 and 1 gets 0 and 2.
std::vector<uint8_t> ScpSeed(const TDSKImage& Image) {
  flux::TScpFile file;
  file.Revolutions = 2;
  file.Heads = 1;
  for (uint8_t c = 0; c < 2; ++c) {
    flux::TScpTrack& track = file.Tracks.emplace_back();
    track.Number = static_cast<uint8_t>(2 * c);
    // Both revolutions hold the same cells, but at 80 and 81 units each, so the second runs 1.25%
    // slower and the two reads are not identical.
    for (int r = 0; r < 2; ++r)
      track.Revolutions.push_back({8000000, FirstFlux(*Image.Disk().Side[0]->Track[c], 16000, 80 + r)});
  }
  return flux::ScpFileBytes(file);
}

// Appends the value lowest byte first: 0x12345678 becomes 78 56 34 12.
void Put32(std::vector<uint8_t>& Bytes, uint32_t Value) {
  for (int i = 0; i < 4; ++i) Bytes.push_back(static_cast<uint8_t>(Value >> (8 * i)));
}

// The layout is a 32-byte header, one 16-byte entry per track, then the packed tracks. The packed
// data waits in a separate list because its offsets depend on where the table ends.
std::vector<uint8_t> MfiSeed(const TDSKImage& Image) {
  std::vector<uint8_t> out(16, 0);
  const char signature[] = "MAMEFLOPPYIMAGE";
  std::copy(signature, signature + 15, out.begin());
  Put32(out, 2);  // cylinders
  Put32(out, 1);  // heads
  Put32(out, 0);  // form factor
  Put32(out, 0);  // variant
  std::vector<std::vector<uint8_t>> tracks;
  for (uint8_t c = 0; c < 2; ++c) {
    std::vector<uint8_t> words;
    for (const uint32_t interval : FirstFlux(*Image.Disk().Side[0]->Track[c], 16000, 2000)) Put32(words, interval);
    // compressBound gives the worst case, so the buffer is large enough. compress takes size as
    // the capacity and sets it to the length used, which the resize then trims to.
    uLongf size = compressBound(words.size());
    std::vector<uint8_t>& packed = tracks.emplace_back(size);
    compress(packed.data(), &size, words.data(), words.size());
    packed.resize(size);
    Put32(out, 0);  // the offset, filled below
    Put32(out, static_cast<uint32_t>(size));
    Put32(out, static_cast<uint32_t>(words.size()));
    Put32(out, 0);
  }
  // Entry c starts with its offset at byte 32 + 16 * c, so the two offsets go to bytes 32 and 48.
  // The table ends at 64, where the first track lands. The size must be read before the insert
  // moves the end.
  for (size_t c = 0; c < tracks.size(); ++c) {
    const uint32_t at = static_cast<uint32_t>(out.size());
    for (int i = 0; i < 4; ++i) out[32 + 16 * c + i] = static_cast<uint8_t>(at >> (8 * i));
    out.insert(out.end(), tracks[c].begin(), tracks[c].end());
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::filesystem::path folder = argv[1];
  std::filesystem::create_directories(folder);
  auto small = Build(2, 3, 4, 1);
  TDSKTrack& track = *small->Disk().Side[1]->Track[2];
  // These status bits mark a data CRC error, and 0x40 on the next sector marks deleted data. The
  // third sector's ID then names track 9 although it lies on track 2, and the fourth keeps its ID
  // but has no data.
  track.Sector[0]->FDCStatus[1] = track.Sector[0]->FDCStatus[2] = 0x20;
  track.Sector[1]->FDCStatus[2] = 0x40;
  track.Sector[2]->Track = 9;
  track.Sector[3]->SetDataSize(0);
  // Size code 3 means 1024 bytes, so the code and the stored length change together. This leaves
  // one larger sector among 256-byte ones.
  small->Disk().Side[0]->Track[1]->Sector[1]->FDCSize = 3;
  small->Disk().Side[0]->Track[1]->Sector[1]->SetDataSize(1024);
  small->ContainerComment = "seed\r\n";
  Emit(folder / "containers-small.imd", ContainerBytes(*small, ctIMD));
  // Built afresh, so none of the edits above reach the SAD seed.
  Emit(folder / "containers-small.sad", ContainerBytes(*Build(2, 3, 4, 1), ctSAD));
  // 40 tracks of 9 sectors of 512 bytes make 184320 bytes, which is 180K. A raw file has no
  // header, so its size has to identify it.
  Emit(folder / "containers-180k.img", ContainerBytes(*Build(1, 40, 9, 2), ctRaw));
  // Both flux writers index tracks 0 and 1 of side 0, so the image needs at least two tracks.
  auto fluxed = Build(1, 2, 9, 2);
  Emit(folder / "containers-short.scp", ScpSeed(*fluxed));
  Emit(folder / "containers-short.mfi", MfiSeed(*fluxed));
  return 0;
}
