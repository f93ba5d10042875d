// Writes the seeds of fuzz_flux from a real image: its first two cylinders as HFE
// versions 1 and 3 (a weak sector added for v3's random cells), its first track's cells
// in MFM, and that track's flux. Usage: fuzz_make_flux_seeds FOLDER IMAGE.dsk

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "DskImage.h"
#include "Flux/Hfe.h"
#include "Flux/TrackCodec.h"
#include "Notify.h"

using namespace quilvane;
using namespace quilvane::flux;

namespace {

void Emit(const std::filesystem::path& File, uint8_t Mode, const std::vector<uint8_t>& Bytes) {
  std::ofstream out(File, std::ios::binary);
  out.put(static_cast<char>(Mode));
  out.write(reinterpret_cast<const char*>(Bytes.data()), static_cast<std::streamsize>(Bytes.size()));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: fuzz_make_flux_seeds FOLDER IMAGE.dsk\n");
    return 2;
  }
  SetNotifyHandler([](TNotifyKind, const std::string&) {});
  const std::filesystem::path folder = argv[1];
  std::filesystem::create_directories(folder);
  TLoadResult loaded = LoadImageFile(argv[2]);
  if (!loaded.Image) {
    std::fprintf(stderr, "%s: %s\n", argv[2], loaded.Reason.c_str());
    return 1;
  }
  TDSKImage& image = *loaded.Image;
  for (auto& side : image.Disk().Side) side->SetTracks(static_cast<uint8_t>(std::min<size_t>(side->Track.size(), 2)));
  const TDSKTrack& first = *image.Disk().Side[0]->Track[0];
  const TEncodedTrack encoded = EncodeTrack(first);
  Emit(folder / "flux-hfe1", 0, [&] {
    THfeLosses losses;
    return HfeBytes(image, losses, 1);
  }());
  Emit(folder / "flux-cells-mfm", 1, encoded.Revolutions[0].Bytes());
  std::vector<uint8_t> flux;
  for (const uint32_t interval : FluxFromCells(encoded.Revolutions[0], 80)) {
    flux.push_back(static_cast<uint8_t>(interval));
    flux.push_back(static_cast<uint8_t>(interval >> 8));
  }
  Emit(folder / "flux-intervals", 3, flux);
  // A weak sector: three reads that differ in their second half.
  TDSKTrack& track = *image.Disk().Side[0]->Track[0];
  if (!track.Sector.empty()) {
    TDSKSector& weak = *track.Sector[0];
    const uint16_t size = weak.NativeSize();
    std::vector<uint8_t> copies(3u * size);
    for (size_t i = 0; i < copies.size(); ++i)
      copies[i] = static_cast<uint8_t>(i % size < size / 2u ? i : i * 7 + i / size);
    weak.FDCStatus[1] = weak.FDCStatus[2] = 0x20;
    weak.SetDataSize(static_cast<uint16_t>(copies.size()));
    weak.Data.Assign(0, copies.data(), copies.size());
  }
  THfeLosses losses;
  Emit(folder / "flux-hfe3", 0, HfeBytes(image, losses, 3));
  std::printf("4 flux seeds in %s\n", folder.string().c_str());
  return 0;
}
