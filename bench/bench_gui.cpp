// The window's costs on a full double-sided disk: building an image's workspace branch
// and rendering the disk map; and, for bench/window-start.sh, the whole window's start.
// Runs on Qt's offscreen platform with a throwaway settings store, so it never touches
// the user's own.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <QApplication>
#include <QImage>
#include <QMainWindow>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "BenchSamples.h"
#include "DiskMap.h"
#include "DskImage.h"
#include "Main.h"
#include "Notify.h"

using namespace quilvane;

namespace {

// 80 tracks, two sides, ten 512-byte sectors: the SAM Coupe sample.
std::unique_ptr<TDSKImage> FullDisk() {
  auto image = bench::BuildImage(bench::Sample("samcoupe-800k"));
  image->SetFileName("full-disk.dsk");
  return image;
}

// Adding an image to the workspace: its branch (track and sector nodes wait until their
// list is opened), then selecting it, which fills the detail list. Making the model and
// closing it are not timed.
void BM_WorkspaceBranch(benchmark::State& State) {
  TfrmMain window;
  size_t nodes = 0, branchBytes = 0;
  for (auto _ : State) {
    State.PauseTiming();
    auto image = FullDisk();
    TDSKImage* added = image.get();
    const size_t before = bench::HeapInUse();
    State.ResumeTiming();
    window.Workspace().AddImage(std::move(image));
    State.PauseTiming();
    branchBytes = bench::HeapInUse() - before;
    QTreeWidgetItem* root = window.tvwMain->topLevelItem(window.tvwMain->topLevelItemCount() - 1);
    nodes = 0;
    // The new branch is the last one, so everything from its root on belongs to it.
    for (QTreeWidgetItemIterator it(root); *it; ++it) ++nodes;
    window.Workspace().CloseImage(added);
    State.ResumeTiming();
  }
  State.counters["nodes"] = static_cast<double>(nodes);
  // Heap the branch and the filled detail list hold, beside the model's own.
  State.counters["branch_KiB"] = static_cast<double>(branchBytes) / 1024;
}

void BM_DiskMapRender(benchmark::State& State) {
  const int width = static_cast<int>(State.range(0)), height = static_cast<int>(State.range(1));
  auto image = FullDisk();
  TQornDiskMap map;
  map.resize(width, height);
  map.SetSide(image->Disk().Side[0].get());
  QImage bitmap(width, height, QImage::Format_RGB32);
  for (auto _ : State) {
    map.RenderBitmap(bitmap, QRect(0, 0, width, height));
    benchmark::DoNotOptimize(bitmap.constBits());
  }
  State.SetItemsProcessed(State.iterations() * map.GetMaxSectors() * image->Disk().Side[0]->GetTracks());
}

// For whole-process timing (bench/window-start.sh): "--start-window FILES..." builds the
// window on FILES, shows it and ends once its event loop is idle; "--start-empty" does
// the same with a bare Qt main window, the floor to compare against.
int StartAndQuit(QApplication& Application, int argc, char** argv) {
  std::unique_ptr<QMainWindow> window;
  if (std::strcmp(argv[1], "--start-empty") == 0) {
    window = std::make_unique<QMainWindow>();
  } else {
    QStringList files;
    for (int i = 2; i < argc; ++i) files << QString::fromLocal8Bit(argv[i]);
    window = std::make_unique<TfrmMain>(files);
  }
  window->show();
  // Ends at once when idle: closing the images is not part of the start.
  QTimer::singleShot(0, &Application, [] {
    std::fflush(nullptr);
    std::_Exit(0);
  });
  return QApplication::exec();
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QTemporaryDir settings;
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
  QApplication application(argc, argv);
  if (argc > 1 && (std::strcmp(argv[1], "--start-window") == 0 || std::strcmp(argv[1], "--start-empty") == 0))
    return StartAndQuit(application, argc, argv);
  TScopedNotifyHandler quiet(
      [](TNotifyKind, const std::string& Text) { std::fprintf(stderr, "unexpected message: %s\n", Text.c_str()); });

  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RegisterBenchmark("WorkspaceBranch/80x2x10", BM_WorkspaceBranch)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("DiskMapRender/80x10", BM_DiskMapRender)
      ->Args({640, 480})
      ->Unit(benchmark::kMicrosecond);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
