// Writes seeds for the container fuzzer: small IMD and SAD files and a raw 180K image, built
// from a model with errors, deleted data and mixed sizes. Usage: fuzz_make_container_seeds FOLDER

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Containers.h"
#include "UniformImage.h"

using namespace quilvane;

namespace {

void Emit(const std::filesystem::path& Path, const std::vector<uint8_t>& Bytes) {
  std::ofstream out(Path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(Bytes.data()), static_cast<std::streamsize>(Bytes.size()));
}

std::unique_ptr<TDSKImage> Build(uint8_t Sides, uint8_t Tracks, uint8_t Sectors, uint8_t N) {
  TUniformGeometry geometry;
  geometry.Sides = Sides;
  geometry.Tracks = Tracks;
  geometry.Sectors = Sectors;
  geometry.SectorSize = static_cast<uint16_t>(128 << N);
  auto image = MakeUniformImage(geometry);
  for (const auto& side : image->Disk().Side)
    for (const auto& track : side->Track)
      for (const auto& sector : track->Sector)
        for (size_t i = 0; i < sector->DataSize(); i += 7)
          sector->Data[i] = static_cast<uint8_t>(i + sector->Sector + sector->Track);
  return image;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::filesystem::path folder = argv[1];
  std::filesystem::create_directories(folder);
  auto small = Build(2, 3, 4, 1);
  TDSKTrack& track = *small->Disk().Side[1]->Track[2];
  track.Sector[0]->FDCStatus[1] = track.Sector[0]->FDCStatus[2] = 0x20;
  track.Sector[1]->FDCStatus[2] = 0x40;
  track.Sector[2]->Track = 9;
  track.Sector[3]->SetDataSize(0);
  small->Disk().Side[0]->Track[1]->Sector[1]->FDCSize = 3;
  small->Disk().Side[0]->Track[1]->Sector[1]->SetDataSize(1024);
  small->ContainerComment = "seed\r\n";
  Emit(folder / "containers-small.imd", ContainerBytes(*small, ctIMD));
  Emit(folder / "containers-small.sad", ContainerBytes(*Build(2, 3, 4, 1), ctSAD));
  Emit(folder / "containers-180k.img", ContainerBytes(*Build(1, 40, 9, 2), ctRaw));
  return 0;
}
