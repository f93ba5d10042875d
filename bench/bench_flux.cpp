// The track codec on a whole disk: an 80-track double-sided 9 × 512 image encoded into
// cells, its flux (one revolution per track) decoded back into model tracks, the same disk
// written to and read from HFE bytes (versions 1 and 3), and read from a two-revolution SCP
// and an MFI file.
//
//   quilvane_bench_flux [benchmark flags]
//   quilvane_bench_flux --write-scp FILE   the SCP file read here, for whole-process timing

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <memory>
#include <vector>

#include "Containers.h"
#include "DskImage.h"
#include "Flux/Hfe.h"
#include "Flux/Scp.h"
#include "Flux/TrackCodec.h"

using namespace quilvane;
using namespace quilvane::flux;

namespace {

// The generator starts from the same seed on each call, so separate benchmarks and separate runs
// work on identical bytes.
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
        // The slot in the model counts from 0, while the ID written to the track counts from 1:
        // slot 8 carries ID 9.
        TDSKSector& sector = *track.Sector[k];
        sector.Sector = k;
        sector.Track = track.Track;
        sector.Side = track.Side;
        sector.ID = static_cast<uint8_t>(k + 1);
        // Size code 2 means 128 << 2 = 512 bytes, so it has to change together with SetDataSize
        // below.
        sector.FDCSize = 2;
        sector.SetDataSize(512);
        // Unsigned wrap-around keeps the generator within 32 bits, and the shift takes bits 16 to
        // 23 because the low bits repeat after short periods. From seed 1 the state becomes
        // 1103527590, whose byte there is 198.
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
  // Flux is prepared before the loop, so encoding stays out of the decode time. The 80 units a
  // cell used here must match the 80 given to DecodeFlux.
  std::vector<std::vector<uint32_t>> flux;
  for (const auto& side : image->Disk().Side)
    for (const auto& track : side->Track) flux.push_back(FluxFromCells(EncodeTrack(*track).Revolutions[0], 80));
  TDSKImage scratch;
  scratch.Disk().SetSides(1);
  scratch.Disk().Side[0]->SetTracks(1);
  // One track in a scratch image receives each decoded result in turn. The reference stays valid
  // because the scratch image is not resized after this.
  TDSKTrack& out = *scratch.Disk().Side[0]->Track[0];
  for (auto _ : State)
    for (const auto& revolution : flux) {
      const TDecodedRevolution read = DecodeFlux(revolution, 80, 400000);
      // The span only borrows the single revolution, which therefore has to be a named local that
      // outlives the call.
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
  // The file is made once, outside the timed loop, in the version that the benchmark argument
  // picks.
  const std::vector<uint8_t> file = HfeBytes(*image, losses, static_cast<uint8_t>(State.range(0)));
  for (auto _ : State) {
    std::string error;
    std::vector<std::string> notes;
    benchmark::DoNotOptimize(ReadHfe(file, error, notes));
  }
}
BENCHMARK(BM_ReadHfe)->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond);

// Two revolutions a track, the second 3 % slower than the first, at 25 ns ticks.
std::vector<uint8_t> SampleScp() {
  const auto image = SampleDisk();
  TScpFile file;
  file.Revolutions = 2;
  for (const auto& side : image->Disk().Side)
    for (const auto& track : side->Track) {
      const TBitstream cells = EncodeTrack(*track).Revolutions[0];
      TScpTrack& out = file.Tracks.emplace_back();
      // Tracks are appended side by side, all of side 0 first, so the number and not the position
      // tells them apart: track 79 on side 1 gets 159.
      out.Number = static_cast<uint8_t>(track->Track * 2 + track->Side);
      // Revolution length and cell width scale together, so both revolutions hold the same 100,000
      // cell widths: 8,000,000 / 80 at full speed, about 8,240,000 / 82.4 for the slower one.
      for (const double speed : {1.0, 1.03})
        out.Revolutions.push_back({static_cast<uint32_t>(8000000 * speed), FluxFromCells(cells, 80 * speed)});
    }
  return ScpFileBytes(file);
}

void BM_ReadScp(benchmark::State& State) {
  const std::vector<uint8_t> file = SampleScp();
  for (auto _ : State) {
    std::string error;
    std::vector<std::string> notes;
    benchmark::DoNotOptimize(ReadScp(file, error, notes));
  }
}
// Wall time is measured rather than the calling thread's CPU time, so work handed to other threads
// would count too.
BENCHMARK(BM_ReadScp)->Unit(benchmark::kMillisecond)->UseRealTime();

// One revolution a track as MFI events, 2 000 units a cell, through the format table.
std::vector<uint8_t> SampleMfi() {
  const auto image = SampleDisk();
  // A 32-byte header and 160 entries of 16 bytes come first, so the first packed track starts at
  // offset 2592. Fields not filled below stay zero.
  std::vector<uint8_t> out(32 + 16 * 160, 0);
  std::memcpy(out.data(), "MAMEFLOPPYIMAGE", 16);
  // Stores the value low byte first whatever the host's byte order. It indexes the vector afresh
  // each time, so it still works after the appends below have moved the buffer.
  auto put = [&](size_t At, uint32_t Value) {
    for (int i = 0; i < 4; ++i) out[At + i] = static_cast<uint8_t>(Value >> (8 * i));
  };
  put(16, 80);
  put(20, 2);
  for (size_t c = 0; c < 80; ++c)
    for (size_t s = 0; s < 2; ++s) {
      std::vector<uint8_t> words;
      for (const uint32_t interval : FluxFromCells(EncodeTrack(*image->Disk().Side[s]->Track[c]).Revolutions[0], 2000))
        for (int i = 0; i < 4; ++i) words.push_back(static_cast<uint8_t>(interval >> (8 * i)));
      // The size goes in as the buffer's capacity and comes back from compress as the packed
      // length, so only that many bytes are appended.
      uLongf size = compressBound(words.size());
      std::vector<uint8_t> packed(size);
      compress(packed.data(), &size, words.data(), words.size());
      const size_t entry = 32 + 16 * (c * 2 + s);
      // The offset is the file's length before this track is appended, so the entry must be filled
      // before the insert. Cylinder 1, side 0 has its entry at 32 + 16 * 2 = 64.
      put(entry, static_cast<uint32_t>(out.size()));
      put(entry + 4, static_cast<uint32_t>(size));
      put(entry + 8, static_cast<uint32_t>(words.size()));
      out.insert(out.end(), packed.begin(), packed.begin() + static_cast<long>(size));
    }
  return out;
}

void BM_ReadMfi(benchmark::State& State) {
  const std::vector<uint8_t> file = SampleMfi();
  for (auto _ : State) benchmark::DoNotOptimize(LoadAnyBytes("disk.mfi", file));
}
BENCHMARK(BM_ReadMfi)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--write-scp") == 0) {
    const std::vector<uint8_t> file = SampleScp();
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the process returns.
    std::ofstream(argv[2], std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
