// Looking inside files against loading the image they come from: listing a 40 KB
// Locomotive BASIC program, tokenising it back, rendering a 16 KB CPC screen, a
// Spectrum SCREEN$ and disassembling 16 KB, beside loading the 180 KB +3 sample.
//
//   quilvane_bench_content [benchmark flags]

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "BenchSamples.h"
#include "Content/Content.h"
#include "DskImage.h"

using namespace quilvane;

namespace {

// About 40 KB of typical lines: keywords, variables, numbers of each form, strings.
std::vector<uint8_t> BasicProgram() {
  std::string text;
  for (int line = 10; text.size() < 40000; line += 10)
    text += std::to_string(line) + " FOR i=1 TO 100:a$=a$+CHR$(65+i MOD 26):PRINT \"Line\";i,&FF*1.5:NEXT i" +
            (line % 30 == 0 ? ":IF x<>0 THEN GOTO 10 ELSE GOSUB 20\n" : "\n");
  return TokeniseLocomotiveBasic(text).Bytes;
}

std::vector<uint8_t> Pseudo(size_t Size) {
  std::vector<uint8_t> b(Size);
  uint32_t x = 12345;
  for (uint8_t& v : b) v = static_cast<uint8_t>((x = x * 1103515245u + 12345u) >> 16);
  return b;
}

void BM_ListLocomotiveBasic(benchmark::State& State) {
  const std::vector<uint8_t> program = BasicProgram();
  for (auto _ : State) benchmark::DoNotOptimize(ListLocomotiveBasic(program).Lines.data());
  State.SetBytesProcessed(State.iterations() * static_cast<int64_t>(program.size()));
}

// What any lister with this result must pay: one pass over the program's bytes and the
// listing's lines made as strings from text already laid out. The lister's distance to
// this is the cost of decoding.
void BM_ListingFloor(benchmark::State& State) {
  const std::vector<uint8_t> program = BasicProgram();
  const TLocoListing listing = ListLocomotiveBasic(program);
  std::string flat;
  std::vector<size_t> ends;
  for (const std::string& line : listing.Lines) {
    flat += line;
    ends.push_back(flat.size());
  }
  for (auto _ : State) {
    unsigned sum = 0;
    for (const uint8_t b : program) sum += b;
    benchmark::DoNotOptimize(sum);
    std::vector<std::string> lines;
    lines.reserve(ends.size());
    size_t from = 0;
    for (const size_t end : ends) {
      lines.emplace_back(flat.data() + from, end - from);
      from = end;
    }
    benchmark::DoNotOptimize(lines.data());
  }
  State.SetBytesProcessed(State.iterations() * static_cast<int64_t>(program.size()));
  State.counters["lines"] = static_cast<double>(ends.size());
  State.counters["listing_bytes"] = static_cast<double>(flat.size());
}

// The same for Sinclair BASIC as +3DOS saves it.
std::vector<uint8_t> SinclairProgram() {
  std::string text;
  for (int line = 10; text.size() < 40000; line += 10)
    text += std::to_string(line) + " FOR i=1 TO 100: LET a$=a$+CHR$ (65+i): PRINT AT 1,2;\"Line\";i,255*1.5: NEXT i" +
            (line % 30 == 0 ? ": IF x<>0 THEN GO TO 10\n" : "\n");
  return TokeniseSinclairBasic(text).Bytes;
}

void BM_ListSinclairBasic(benchmark::State& State) {
  const std::vector<uint8_t> program = SinclairProgram();
  for (auto _ : State) benchmark::DoNotOptimize(ListSinclairBasic(program).Lines.data());
  State.SetBytesProcessed(State.iterations() * static_cast<int64_t>(program.size()));
}

void BM_TokeniseLocomotiveBasic(benchmark::State& State) {
  const std::string text = ListLocomotiveBasic(BasicProgram()).Joined();
  for (auto _ : State) benchmark::DoNotOptimize(TokeniseLocomotiveBasic(text).Bytes.data());
  State.SetBytesProcessed(State.iterations() * static_cast<int64_t>(text.size()));
}

void BM_RenderCpcScreen(benchmark::State& State) {
  const std::vector<uint8_t> screen = Pseudo(16384);
  for (auto _ : State) benchmark::DoNotOptimize(RenderCpcScreen(screen, static_cast<int>(State.range(0))).Rgba.data());
}

void BM_RenderSpectrumScreen(benchmark::State& State) {
  const std::vector<uint8_t> screen = Pseudo(6912);
  for (auto _ : State) benchmark::DoNotOptimize(RenderSpectrumScreen(screen).Rgba.data());
}

void BM_DisassembleZ80(benchmark::State& State) {
  const std::vector<uint8_t> code = Pseudo(16384);
  for (auto _ : State) benchmark::DoNotOptimize(DisassembleZ80(code, 0x4000, 0x4000).Lines.data());
  State.SetBytesProcessed(State.iterations() * 16384);
}

void BM_LoadSample(benchmark::State& State, const std::string& Path) {
  for (auto _ : State) benchmark::DoNotOptimize(LoadImageFile(Path).Image.get());
}

}  // namespace

int main(int argc, char** argv) {
  // A folder of its own, so two runs at once do not share (or remove) each other's sample.
  std::string made = (std::filesystem::temp_directory_path() / "quilvane-bench-content-XXXXXX").string();
  if (!::mkdtemp(made.data())) {
    std::perror("mkdtemp");
    return 1;
  }
  const std::filesystem::path folder = made;
  const bench::SampleSpec& spec = bench::Sample("plus3-180k");
  const std::string sample = bench::SamplePath(folder, spec, diStandardDSK).string();
  {
    auto image = bench::BuildImage(spec);
    const std::vector<uint8_t> bytes = bench::ImageBytes(*image, diStandardDSK);
    std::ofstream(sample, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  using benchmark::kMicrosecond;
  benchmark::RegisterBenchmark("LoadImage/plus3-180k", BM_LoadSample, sample)->Unit(kMicrosecond);
  benchmark::RegisterBenchmark("ListLocomotiveBasic/40K", BM_ListLocomotiveBasic)->Unit(kMicrosecond);
  benchmark::RegisterBenchmark("ListingFloor/40K", BM_ListingFloor)->Unit(kMicrosecond);
  benchmark::RegisterBenchmark("ListSinclairBasic/40K", BM_ListSinclairBasic)->Unit(kMicrosecond);
  benchmark::RegisterBenchmark("TokeniseLocomotiveBasic/40K", BM_TokeniseLocomotiveBasic)->Unit(kMicrosecond);
  benchmark::RegisterBenchmark("RenderCpcScreen", BM_RenderCpcScreen)->Arg(0)->Arg(1)->Arg(2)->Unit(kMicrosecond);
  benchmark::RegisterBenchmark("RenderSpectrumScreen", BM_RenderSpectrumScreen)->Unit(kMicrosecond);
  benchmark::RegisterBenchmark("DisassembleZ80/16K", BM_DisassembleZ80)->Unit(kMicrosecond);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(folder);
  return 0;
}
