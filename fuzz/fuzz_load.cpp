// The loader fed raw bytes: it must refuse or build a model, never crash or hang, and
// whatever it builds must hold together. The same bytes are also loaded from a file,
// whose sectors share the file's buffer until written.

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>

#include "FuzzCommon.h"
#include "ModelCompare.h"

using namespace quilvane;

namespace {

// Every sector of A and B holds the same fields and bytes.
void CheckSameSectors(const TDSKImage& A, const TDSKImage& B) {
  fuzz::Check(A.Disk().GetSides() == B.Disk().GetSides(), "side count");
  for (size_t s = 0; s < A.Disk().Side.size(); ++s) {
    const TDSKSide& sa = *A.Disk().Side[s];
    const TDSKSide& sb = *B.Disk().Side[s];
    fuzz::Check(sa.GetTracks() == sb.GetTracks(), "track count");
    for (size_t t = 0; t < sa.Track.size(); ++t) {
      fuzz::Check(sa.Track[t]->GetSectors() == sb.Track[t]->GetSectors(), "sector count");
      for (size_t k = 0; k < sa.Track[t]->Sector.size(); ++k) {
        const TDSKSector& x = *sa.Track[t]->Sector[k];
        const TDSKSector& y = *sb.Track[t]->Sector[k];
        fuzz::Check(x.DataSize() == y.DataSize() && x.AdvertisedSize() == y.AdvertisedSize(), "sector sizes");
        const size_t span = std::max({size_t{x.DataSize()}, x.Data.Held(), y.Data.Held()});
        for (size_t i = 0; i < span; ++i) fuzz::Check(x.Data[i] == y.Data[i], "sector bytes");
      }
    }
  }
}

// Writes to the sectors the way the sector commands do: a byte, a fill, a resize.
void Touch(TDSKImage& Image) {
  int n = 0;
  for (auto& side : Image.Disk().Side)
    for (auto& track : side->Track)
      for (auto& sector : track->Sector) {
        if (n++ > 64) return;
        TDSKSector& x = *sector;
        switch (n % 3) {
          case 0:
            x.Data[x.DataSize() / 2] ^= 0x5A;
            break;
          case 1:
            x.Data.Fill(0, std::min<size_t>(x.DataSize(), 7), 0xE5);
            break;
          default:
            x.SetDataSize(static_cast<uint16_t>(x.DataSize() + 3));
            x.Data[x.DataSize() - 1] = 1;
        }
      }
}

// A file load lets sectors share the file's bytes; it must build what the bytes build,
// and a write to one sector must change that sector alone.
void CheckFileLoad(const uint8_t* Data, size_t Size, TDSKImage& FromBytes) {
  // One scratch file per process, removed when the fuzzer exits.
  static const struct TScratch {
    std::string Path = "/tmp/quilvane-fuzz-" + std::to_string(::getpid()) + ".dsk";
    ~TScratch() { std::remove(Path.c_str()); }
  } scratch;
  const std::string& path = scratch.Path;
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(Data), static_cast<std::streamsize>(Size));
  }
  TLoadResult loaded = LoadImageFile(path);
  fuzz::Check(loaded.Image != nullptr, "the file loads where its bytes did");
  TDSKImage& fromFile = *loaded.Image;
  fuzz::Check(fromFile.Messages == FromBytes.Messages, "file and bytes give other messages");
  CheckSameSectors(fromFile, FromBytes);
  Touch(fromFile);
  Touch(FromBytes);
  CheckSameSectors(fromFile, FromBytes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  auto image = fuzz::Load({Data, Size});
  if (!image) return 0;
  const TDSKDisk& disk = image->Disk();
  fuzz::Check(disk.GetSides() <= 127, "more sides than a header can hold");
  fuzz::Check(image->Corrupt() == !roundtrip::LoaderMessages(*image).empty(), "Corrupt disagrees with Messages");
  fuzz::CheckTree(*image);
  CheckFileLoad(Data, Size, *image);
  return 0;
}
