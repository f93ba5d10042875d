// The loader fed raw bytes: it must refuse or build a model, never crash or hang, and
// whatever it builds must hold together.

#include "FuzzCommon.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  auto image = fuzz::Load({Data, Size});
  if (!image) return 0;
  const TDSKDisk& disk = image->Disk();
  fuzz::Check(disk.GetSides() <= 127, "more sides than a header can hold");
  fuzz::Check(image->Corrupt() == !image->Messages.empty(), "Corrupt disagrees with Messages");
  for (const auto& side : disk.Side) {
    fuzz::Check(side->ParentDisk() == &disk, "side parent");
    for (const auto& track : side->Track) {
      fuzz::Check(track->ParentSide() == side.get(), "track parent");
      size_t total = 0;
      for (size_t k = 0; k < track->Sector.size(); ++k) {
        const TDSKSector& sector = *track->Sector[k];
        fuzz::Check(sector.ParentTrack() == track.get(), "sector parent");
        fuzz::Check(sector.Sector == k, "sector slot");
        fuzz::Check(sector.DataSize() <= MaxSectorSize, "sector beyond 32768 bytes");
        fuzz::Check(sector.Data.Held() <= TSectorData::Capacity, "sector buffer overgrown");
        total += sector.DataSize();
        (void)sector.GetStatus();
        (void)sector.GetFillByte();
      }
      fuzz::Check(total <= 65536, "track holds more than 65536 bytes");
    }
  }
  return 0;
}
