// Writes seeds for the container fuzzer: small IMD and SAD files and a raw 180K image, built
// from a model with errors, deleted data and mixed sizes. Usage: fuzz_make_container_seeds FOLDER

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Containers.h"

using namespace quilvane;

namespace {

// Binary mode matters here: in text mode some platforms rewrite line ends, which would corrupt an
// image. A file already there under that name is replaced.
void Emit(const std::filesystem::path& Path, const std::vector<uint8_t>& Bytes) {
  std::ofstream out(Path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(Bytes.data()), static_cast<std::streamsize>(Bytes.size()));
}

// N is the size code stored in the sector, and the data length follows from it as 128 << N: code 1
// gives 256 bytes, code 2 gives 512. IDs count from 1, while the Sector index counts from 0.
std::unique_ptr<TDSKImage> Build(uint8_t Sides, uint8_t Tracks, uint8_t Sectors, uint8_t N) {
  auto image = std::make_unique<TDSKImage>();
  TDSKDisk& disk = image->Disk();
  disk.SetSides(Sides);
  for (uint8_t s = 0; s < Sides; ++s) {
    disk.Side[s]->SetTracks(Tracks);
    for (uint8_t t = 0; t < Tracks; ++t) {
      TDSKTrack& track = *disk.Side[s]->Track[t];
      track.Track = t;
      track.Side = s;
      track.SetSectors(Sectors);
      for (uint8_t k = 0; k < Sectors; ++k) {
        TDSKSector& sector = *track.Sector[k];
        sector.Sector = k;
        sector.Track = t;
        sector.Side = s;
        sector.ID = static_cast<uint8_t>(k + 1);
        sector.FDCSize = N;
        sector.SetDataSize(static_cast<uint16_t>(128 << N));
        // Writes one byte in seven with a value that shifts with sector and track, so neighbouring
        // sectors differ.
        for (size_t i = 0; i < sector.DataSize(); i += 7) sector.Data[i] = static_cast<uint8_t>(i + k + t);
      }
    }
  }
  return image;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::filesystem::path folder = argv[1];
  std::filesystem::create_directories(folder);
  auto small = Build(2, 3, 4, 1);
  // All but one of the oddities sit on side 1, track 2, one per sector, so each sector shows a
  // single kind.
  TDSKTrack& track = *small->Disk().Side[1]->Track[2];
  track.Sector[0]->FDCStatus[1] = track.Sector[0]->FDCStatus[2] = 0x20;
  track.Sector[1]->FDCStatus[2] = 0x40;
  // The sector now claims track 9 while it lies on track 2.
  track.Sector[2]->Track = 9;
  track.Sector[3]->SetDataSize(0);
  // Code and length change together: 128 << 3 is 1024, so this sector is larger than its 256-byte
  // neighbours yet consistent in itself.
  small->Disk().Side[0]->Track[1]->Sector[1]->FDCSize = 3;
  small->Disk().Side[0]->Track[1]->Sector[1]->SetDataSize(1024);
  small->ContainerComment = "seed\r\n";
  Emit(folder / "containers-small.imd", ContainerBytes(*small, ctIMD));
  Emit(folder / "containers-small.sad", ContainerBytes(*Build(2, 3, 4, 1), ctSAD));
  // 40 tracks of 9 sectors of 512 bytes make 184320 bytes, which is 180K.
  Emit(folder / "containers-180k.img", ContainerBytes(*Build(1, 40, 9, 2), ctRaw));
  return 0;
}
