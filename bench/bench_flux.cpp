// The track codec on a whole disk: an 80-track double-sided 9 × 512 image encoded into
// cells, its flux (one revolution per track) decoded back into model tracks, and the same
// disk written to and read from HFE bytes (versions 1 and 3).
//
//   quilvane_bench_flux [benchmark flags]

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "DskImage.h"
#include "Flux/Hfe.h"
#include "Flux/TrackCodec.h"

using namespace quilvane;
using namespace quilvane::flux;

namespace {

std::unique_ptr<TDSKImage> SampleDisk() {
  auto image = std::make_unique<TDSKImage>();
  TDSKDisk& disk = image->Disk();
  disk.SetSides(2);
  uint32_t seed = 1;
  for (auto& side : disk.Side) {
    side->SetTracks(80);
    for (size_t t = 0; t < side->Track.size(); ++t) {
      TDSKTrack& track = *side->Track[t];
      track.Track = static_cast<uint8_t>(t);
      track.Side = side->Side;
      track.GapLength = 0x52;
      track.SetSectors(9);
      for (uint8_t k = 0; k < 9; ++k) {
        TDSKSector& sector = *track.Sector[k];
        sector.Sector = k;
        sector.Track = track.Track;
        sector.Side = track.Side;
        sector.ID = static_cast<uint8_t>(k + 1);
        sector.FDCSize = 2;
        sector.SetDataSize(512);
        for (size_t i = 0; i < 512; ++i)
          sector.Data[i] = static_cast<uint8_t>((seed = seed * 1103515245 + 12345) >> 16);
      }
    }
  }
  return image;
}

void BM_EncodeDisk(benchmark::State& State) {
  const auto image = SampleDisk();
  for (auto _ : State)
    for (const auto& side : image->Disk().Side)
      for (const auto& track : side->Track) benchmark::DoNotOptimize(EncodeTrack(*track));
}
BENCHMARK(BM_EncodeDisk)->Unit(benchmark::kMillisecond);

void BM_DecodeDiskFlux(benchmark::State& State) {
  const auto image = SampleDisk();
  std::vector<std::vector<uint32_t>> flux;
  for (const auto& side : image->Disk().Side)
    for (const auto& track : side->Track) flux.push_back(FluxFromCells(EncodeTrack(*track).Revolutions[0], 80));
  TDSKImage scratch;
  scratch.Disk().SetSides(1);
  scratch.Disk().Side[0]->SetTracks(1);
  TDSKTrack& out = *scratch.Disk().Side[0]->Track[0];
  for (auto _ : State)
    for (const auto& revolution : flux) {
      const TDecodedRevolution read = DecodeFlux(revolution, 80, 400000);
      BuildTrack(std::span(&read, 1), out);
    }
}
BENCHMARK(BM_DecodeDiskFlux)->Unit(benchmark::kMillisecond);

// DSK → HFE and HFE → DSK, the whole disk as bytes in memory, in version 1 (Arg 1) and 3.
void BM_WriteHfe(benchmark::State& State) {
  const auto image = SampleDisk();
  for (auto _ : State) {
    THfeLosses losses;
    benchmark::DoNotOptimize(HfeBytes(*image, losses, static_cast<uint8_t>(State.range(0))));
  }
}
BENCHMARK(BM_WriteHfe)->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond);

void BM_ReadHfe(benchmark::State& State) {
  const auto image = SampleDisk();
  THfeLosses losses;
  const std::vector<uint8_t> file = HfeBytes(*image, losses, static_cast<uint8_t>(State.range(0)));
  for (auto _ : State) {
    std::string error;
    std::vector<std::string> notes;
    benchmark::DoNotOptimize(ReadHfe(file, error, notes));
  }
}
BENCHMARK(BM_ReadHfe)->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
