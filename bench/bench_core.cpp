// The core's hot paths on realistic images: load, save, analysis, search and the
// detail rows, with the cost of simply reading each file's bytes beside them.
//
//   quilvane_bench_core [benchmark flags]      run, then print load time / read floor
//   quilvane_bench_core --write-samples DIR    write the sample images and stop
//   quilvane_bench_core --write-layouts DIR    write the many-sector images and stop

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "BenchSamples.h"
#include "DetailRows.h"
#include "DskImage.h"
#include "FormatAnalysis.h"
#include "Notify.h"

using namespace quilvane;

namespace {

namespace fs = std::filesystem;

constexpr TDSKImageFormat Variants[] = {diStandardDSK, diExtendedDSK};
// Long enough that pseudo-random sector data never holds it.
const std::string AbsentText = "QUILVANE FINDS NOTHING HERE";

fs::path& SampleFolder() {
  static fs::path folder;
  return folder;
}

std::string PathOf(const bench::SampleSpec& Spec, TDSKImageFormat Format) {
  return bench::SamplePath(SampleFolder(), Spec, Format).string();
}

int64_t FileBytes(const std::string& Path) { return static_cast<int64_t>(fs::file_size(Path)); }

std::unique_ptr<TDSKImage> LoadOrDie(const std::string& Path) {
  auto image = LoadImageFile(Path).Image;
  if (!image || image->Corrupt()) {
    std::fprintf(stderr, "sample %s does not load cleanly\n", Path.c_str());
    std::exit(1);
  }
  return image;
}

// The floor: open, size, one read into a fresh buffer, close. No loader can do less.
void BM_ReadFloor(benchmark::State& State, const std::string& Path) {
  for (auto _ : State) {
    const int fd = ::open(Path.c_str(), O_RDONLY);
    struct stat info {};
    if (fd < 0 || ::fstat(fd, &info) != 0) {
      State.SkipWithError("cannot open the sample");
      break;
    }
    std::unique_ptr<uint8_t[]> buffer(new uint8_t[static_cast<size_t>(info.st_size)]);
    const ssize_t got = ::read(fd, buffer.get(), static_cast<size_t>(info.st_size));
    ::close(fd);
    benchmark::DoNotOptimize(buffer.get());
    benchmark::ClobberMemory();
    if (got != info.st_size) {
      State.SkipWithError("short read");
      break;
    }
  }
  State.SetBytesProcessed(State.iterations() * FileBytes(Path));
}

// What opening an image costs: a fresh model, the file read and parsed. Freeing the
// model is not part of opening it and happens with the clock stopped.
void BM_LoadFile(benchmark::State& State, const std::string& Path) {
  for (auto _ : State) {
    auto image = LoadImageFile(Path).Image;
    if (!image) {
      State.SkipWithError("load failed");
      break;
    }
    benchmark::DoNotOptimize(image->Disk().Side.data());
    State.PauseTiming();
    image.reset();
    State.ResumeTiming();
  }
  State.SetBytesProcessed(State.iterations() * FileBytes(Path));
}

// The parse alone, from bytes already in memory.
void BM_LoadFromBytes(benchmark::State& State, const std::string& Path) {
  const std::vector<uint8_t> bytes = [&] {
    std::vector<uint8_t> all(static_cast<size_t>(FileBytes(Path)));
    std::FILE* file = std::fopen(Path.c_str(), "rb");
    const size_t got = file ? std::fread(all.data(), 1, all.size(), file) : 0;
    if (file) std::fclose(file);
    all.resize(got);
    return all;
  }();
  for (auto _ : State) {
    auto image = LoadImageBytes(bytes).Image;
    if (!image) {
      State.SkipWithError("parse failed");
      break;
    }
    benchmark::DoNotOptimize(image->Disk().Side.data());
    State.PauseTiming();
    image.reset();
    State.ResumeTiming();
  }
  State.SetBytesProcessed(State.iterations() * static_cast<int64_t>(bytes.size()));
}

// Serialising the whole image into memory.
void BM_SaveToMemory(benchmark::State& State, const std::string& Path, TDSKImageFormat Format) {
  auto image = LoadOrDie(Path);
  size_t written = 0;
  for (auto _ : State) {
    TVectorSink sink;
    if (!image->SaveFileDSK(sink, Format, false)) {
      State.SkipWithError("save failed");
      break;
    }
    written = sink.Buffer.size();
    benchmark::DoNotOptimize(sink.Buffer.data());
  }
  State.SetBytesProcessed(State.iterations() * static_cast<int64_t>(written));
}

// A real save: temporary file, every byte written and synced, renamed over the target.
void BM_SaveFile(benchmark::State& State, const std::string& Path, TDSKImageFormat Format) {
  auto image = LoadOrDie(Path);
  const std::string target = (SampleFolder() / ("saved-" + bench::VariantName(Format) + ".dsk")).string();
  for (auto _ : State) {
    if (!image->SaveFile(target, Format, true, false)) {
      State.SkipWithError("save failed");
      break;
    }
  }
  State.SetBytesProcessed(State.iterations() * FileBytes(target));
}

void BM_AnalyseFormat(benchmark::State& State, const std::string& Path) {
  auto image = LoadOrDie(Path);
  for (auto _ : State) {
    std::string name = image->Disk().DetectFormat();
    benchmark::DoNotOptimize(name.data());
  }
  State.SetLabel(image->Disk().DetectFormat());
}

// The image's own rows, as info prints them and the window shows them: the format and
// protection names, the copy features, the capacity, every walk over the sectors.
void BM_ImageRows(benchmark::State& State, const std::string& Path) {
  auto image = LoadOrDie(Path);
  size_t sectors = 0;
  for (const auto& side : image->Disk().Side)
    for (const auto& track : side->Track) sectors += track->Sector.size();
  for (auto _ : State) {
    TDetailTable table = ImageDetailRows(*image);
    benchmark::DoNotOptimize(table.Rows.data());
  }
  State.SetItemsProcessed(State.iterations() * static_cast<int64_t>(sectors));
}

// Find through every sector of the image when nothing matches: the worst case.
void BM_FindTextNoMatch(benchmark::State& State, const std::string& Path, bool CaseSensitive) {
  auto image = LoadOrDie(Path);
  for (auto _ : State) {
    TDSKSector* found = image->FindText(nullptr, AbsentText, CaseSensitive);
    if (found) {
      State.SkipWithError("the absent text was found");
      break;
    }
    benchmark::DoNotOptimize(found);
  }
  State.SetBytesProcessed(State.iterations() * image->Disk().GetFormattedCapacity());
}

// The same search as the window's Find: sector by sector, with matches that run on into
// the next sector by ID.
void BM_FindTextFromNoMatch(benchmark::State& State, const std::string& Path, bool CaseSensitive) {
  auto image = LoadOrDie(Path);
  for (auto _ : State) {
    const TDSKTextMatch found = image->FindTextFrom(image->GetSearchStart(), AbsentText, CaseSensitive);
    if (found.Sector) {
      State.SkipWithError("the absent text was found");
      break;
    }
    benchmark::DoNotOptimize(found.Sector);
  }
  State.SetBytesProcessed(State.iterations() * image->Disk().GetFormattedCapacity());
}

// The search floor: memmem over every sector's bytes laid end to end in one buffer.
void BM_SearchFloor(benchmark::State& State, const std::string& Path) {
  auto image = LoadOrDie(Path);
  std::vector<uint8_t> all;
  for (const auto& side : image->Disk().Side)
    for (const auto& track : side->Track)
      for (const auto& sector : track->Sector)
        for (size_t i = 0; i < sector->DataSize(); ++i) all.push_back(std::as_const(sector->Data)[i]);
  for (auto _ : State) {
    const void* found = ::memmem(all.data(), all.size(), AbsentText.data(), AbsentText.size());
    if (found) {
      State.SkipWithError("the absent text was found");
      break;
    }
    benchmark::DoNotOptimize(found);
  }
  State.SetBytesProcessed(State.iterations() * static_cast<int64_t>(all.size()));
}

// A track of Sectors sectors of 128 bytes, IDs from 1.
std::unique_ptr<TDSKImage> SingleTrackImage(uint8_t Sectors) {
  const bench::SampleSpec spec{"one-track", 1, 1, 1, std::vector<uint8_t>(Sectors, 0)};
  return bench::BuildImage(spec);
}

void BM_SectorListRows(benchmark::State& State) {
  const auto sectors = static_cast<uint8_t>(State.range(0));
  auto image = SingleTrackImage(sectors);
  const TDSKTrack& track = *image->Disk().Side[0]->Track[0];
  for (auto _ : State) {
    TDetailTable table = SectorListRows(track);
    benchmark::DoNotOptimize(table.Rows.data());
  }
  State.SetItemsProcessed(State.iterations() * sectors);
}

// The hex view of a 32 KB sector, BytesPerLine bytes a row.
void BM_SectorDataRows(benchmark::State& State) {
  auto image = LoadOrDie(PathOf(bench::Sample("largest-ext"), diExtendedDSK));
  const TDSKSector& sector = *image->Disk().Side[0]->Track[0]->Sector[0];
  if (sector.DataSize() != MaxSectorSize) {
    State.SkipWithError("the first sector is not 32 KB");
    return;
  }
  for (auto _ : State) {
    TDetailTable table = SectorDataRows(sector, static_cast<int32_t>(State.range(0)), ".");
    benchmark::DoNotOptimize(table.Rows.data());
  }
  State.SetBytesProcessed(State.iterations() * sector.DataSize());
}

// Heap the loaded model keeps, against the file's size. Counters only; the time is not
// the point.
void BM_ModelMemory(benchmark::State& State, const std::string& Path) {
  size_t model = 0;
  for (auto _ : State) {
    const size_t before = bench::HeapInUse();
    auto image = LoadImageFile(Path).Image;
    if (!image) {
      State.SkipWithError("load failed");
      break;
    }
    model = bench::HeapInUse() - before;
    benchmark::DoNotOptimize(image.get());
  }
  const auto file = static_cast<double>(FileBytes(Path));
  State.counters["file_KiB"] = file / 1024;
  State.counters["model_KiB"] = static_cast<double>(model) / 1024;
  State.counters["model_per_file_byte"] = static_cast<double>(model) / file;
}

void RegisterAll() {
  using benchmark::kMicrosecond;
  for (const auto& spec : bench::Samples()) {
    const std::string stem = spec.Name;
    for (TDSKImageFormat format : Variants) {
      if (format == diStandardDSK && !bench::HasStandardFile(spec)) continue;
      const std::string path = PathOf(spec, format);
      const std::string id = stem + "/" + bench::VariantName(format);
      benchmark::RegisterBenchmark(("ReadFloor/" + id).c_str(), BM_ReadFloor, path)->Unit(kMicrosecond);
      benchmark::RegisterBenchmark(("LoadFile/" + id).c_str(), BM_LoadFile, path)->Unit(kMicrosecond);
      benchmark::RegisterBenchmark(("LoadFromBytes/" + id).c_str(), BM_LoadFromBytes, path)->Unit(kMicrosecond);
      benchmark::RegisterBenchmark(("ModelMemory/" + id).c_str(), BM_ModelMemory, path)
          ->Unit(kMicrosecond)
          ->Iterations(3);
    }
    // Saves start from the standard file's model where there is one; the variant is the one written.
    const std::string source = PathOf(spec, bench::HasStandardFile(spec) ? diStandardDSK : diExtendedDSK);
    for (TDSKImageFormat format : Variants) {
      if (format == diStandardDSK && !bench::HasStandardFile(spec)) continue;
      const std::string id = stem + "/" + bench::VariantName(format);
      benchmark::RegisterBenchmark(("SaveToMemory/" + id).c_str(), BM_SaveToMemory, source, format)->Unit(kMicrosecond);
      benchmark::RegisterBenchmark(("SaveFile/" + id).c_str(), BM_SaveFile, source, format)->Unit(kMicrosecond);
    }
    benchmark::RegisterBenchmark(("AnalyseFormat/" + stem).c_str(), BM_AnalyseFormat, source)->Unit(kMicrosecond);
    benchmark::RegisterBenchmark(("ImageRows/" + stem).c_str(), BM_ImageRows, source)->Unit(kMicrosecond);
    benchmark::RegisterBenchmark(("FindTextNoMatch/" + stem + "/ignore-case").c_str(), BM_FindTextNoMatch, source,
                                 false)
        ->Unit(kMicrosecond);
    benchmark::RegisterBenchmark(("FindTextNoMatch/" + stem + "/match-case").c_str(), BM_FindTextNoMatch, source, true)
        ->Unit(kMicrosecond);
    benchmark::RegisterBenchmark(("FindTextFromNoMatch/" + stem + "/ignore-case").c_str(), BM_FindTextFromNoMatch,
                                 source, false)
        ->Unit(kMicrosecond);
    benchmark::RegisterBenchmark(("FindTextFromNoMatch/" + stem + "/match-case").c_str(), BM_FindTextFromNoMatch,
                                 source, true)
        ->Unit(kMicrosecond);
    benchmark::RegisterBenchmark(("SearchFloor/" + stem).c_str(), BM_SearchFloor, source)->Unit(kMicrosecond);
  }
  // Layouts of many small sectors: what costs by the sector rather than by the byte.
  for (const auto& spec : bench::Layouts()) {
    const std::string stem = spec.Name;
    const std::string path = PathOf(spec, diExtendedDSK);
    const std::string id = stem + "/extended";
    benchmark::RegisterBenchmark(("ReadFloor/" + id).c_str(), BM_ReadFloor, path)->Unit(kMicrosecond);
    benchmark::RegisterBenchmark(("LoadFile/" + id).c_str(), BM_LoadFile, path)->Unit(kMicrosecond);
    benchmark::RegisterBenchmark(("LoadFromBytes/" + id).c_str(), BM_LoadFromBytes, path)->Unit(kMicrosecond);
    benchmark::RegisterBenchmark(("ImageRows/" + stem).c_str(), BM_ImageRows, path)->Unit(kMicrosecond);
    benchmark::RegisterBenchmark(("FindTextFromNoMatch/" + stem + "/ignore-case").c_str(), BM_FindTextFromNoMatch, path,
                                 false)
        ->Unit(kMicrosecond);
    benchmark::RegisterBenchmark(("SearchFloor/" + stem).c_str(), BM_SearchFloor, path)->Unit(kMicrosecond);
  }
  benchmark::RegisterBenchmark("SectorListRows", BM_SectorListRows)->Arg(10)->Arg(255)->Unit(kMicrosecond);
  benchmark::RegisterBenchmark("SectorDataRows/32K", BM_SectorDataRows)->Arg(8)->Arg(16)->Unit(kMicrosecond);
}

// Prints as usual and keeps each run's real time, so the load/floor ratios come from
// the very same run.
class TRatioReporter : public benchmark::ConsoleReporter {
 public:
  TRatioReporter() : ConsoleReporter(::isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}

  void ReportRuns(const std::vector<Run>& Report) override {
    // With repetitions only the aggregates may be reported: their median stands in.
    for (const Run& run : Report) {
      if (run.error_occurred) continue;
      const auto rate = run.counters.find("bytes_per_second");
      const double bytesPerSecond = rate == run.counters.end() ? 0 : rate->second.value;
      if (run.run_type == Run::RT_Iteration) {
        FTimes[run.run_name.function_name].push_back(run.GetAdjustedRealTime());
        FRates[run.run_name.function_name].push_back(bytesPerSecond);
      } else if (run.aggregate_name == "median") {
        FMedians[run.run_name.function_name] = run.GetAdjustedRealTime();
        FMedianRates[run.run_name.function_name] = bytesPerSecond;
      }
    }
    ConsoleReporter::ReportRuns(Report);
  }

  void PrintRatios() {
    for (const auto& [name, median] : FMedians) FTimes[name] = {median};
    bool header = false;
    for (const auto& [name, times] : FTimes) {
      for (const char* kind : {"LoadFile/", "LoadFromBytes/"}) {
        if (name.rfind(kind, 0) != 0) continue;
        const auto floor = FTimes.find("ReadFloor/" + name.substr(std::strlen(kind)));
        if (floor == FTimes.end()) continue;
        if (!header) {
          std::printf("\n%-44s %12s %12s %8s\n", "against one read of the same file", "time (us)", "floor (us)",
                      "ratio");
          header = true;
        }
        const double load = Median(times), base = Median(floor->second);
        std::printf("%-44s %12.1f %12.1f %7.2fx\n", name.c_str(), load, base, load / base);
      }
    }
    // Search speed against memmem over the same bytes: a ratio of 1 is the floor.
    for (const auto& [name, median] : FMedianRates) FRates[name] = {median};
    header = false;
    for (const auto& [name, rates] : FRates) {
      if (name.rfind("FindText", 0) != 0) continue;
      const size_t stemStart = name.find('/') + 1, stemEnd = name.find('/', stemStart);
      const auto floor = FRates.find("SearchFloor/" + name.substr(stemStart, stemEnd - stemStart));
      if (floor == FRates.end()) continue;
      if (!header) {
        std::printf("\n%-44s %12s %12s %8s\n", "against memmem over the same bytes", "MB/s", "floor MB/s", "ratio");
        header = true;
      }
      const double speed = Median(rates) / 1e6, base = Median(floor->second) / 1e6;
      std::printf("%-44s %12.0f %12.0f %7.2fx\n", name.c_str(), speed, base, base / speed);
    }
  }

 private:
  static double Median(std::vector<double> Values) {
    std::sort(Values.begin(), Values.end());
    return Values[Values.size() / 2];
  }
  std::map<std::string, std::vector<double>> FTimes;
  std::map<std::string, double> FMedians;
  std::map<std::string, std::vector<double>> FRates;
  std::map<std::string, double> FMedianRates;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--write-samples") == 0) {
    bench::WriteSamples(argv[2]);
    return 0;
  }
  if (argc == 3 && std::strcmp(argv[1], "--write-layouts") == 0) {
    bench::WriteLayouts(argv[2]);
    return 0;
  }
  // Any message box would mean a sample is broken; the benchmarks must not print them.
  TScopedNotifyHandler quiet(
      [](TNotifyKind, const std::string& Text) { std::fprintf(stderr, "unexpected message: %s\n", Text.c_str()); });

  char folderTemplate[] = "/tmp/quilvane-bench-XXXXXX";
  if (!::mkdtemp(folderTemplate)) {
    std::perror("mkdtemp");
    return 1;
  }
  SampleFolder() = folderTemplate;
  bench::WriteSamples(SampleFolder());
  bench::WriteLayouts(SampleFolder());

  benchmark::Initialize(&argc, argv);
  std::error_code ignored;
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    fs::remove_all(SampleFolder(), ignored);
    return 1;
  }
  RegisterAll();
  TRatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  benchmark::Shutdown();

  fs::remove_all(SampleFolder(), ignored);
  return 0;
}
