#include "CollectionReader.h"

#include <QThread>
#include <atomic>
#include <mutex>
#include <string>

#include "GuiUtils.h"
#include "Notify.h"

using namespace quilvane;

namespace {

// How often the window takes what was read.
constexpr int BatchMs = 80;

struct TStopped {};

}  // namespace

struct TCollectionReader::TShared {
  std::vector<std::string> Files;
  std::vector<bool> Walked;
  std::atomic<size_t> Next{0};
  std::atomic<int> Found{0};
  std::atomic<int> Read{0};
  std::atomic<int> Busy{0};  // tasks not yet done, the walk's included
  std::atomic<bool> Stop{false};
  std::mutex Lock;
  std::vector<TCatalogRecord> Pending;  // under Lock

  void Hand(TCatalogRecord& Record) {
    const std::lock_guard<std::mutex> hold(Lock);
    Pending.push_back(std::move(Record));
  }

  // One worker: the next file until none is left or the reading stops.
  void Work() {
    // A worker thread must never reach the window's message boxes.
    const TScopedThreadNotifyHandler quiet([](TNotifyKind, const std::string&) {});
    for (;;) {
      if (Stop) break;
      const size_t at = Next++;
      if (at >= Files.size()) break;
      TCatalogOptions options;
      options.OnlyImages = Walked[at];
      try {
        CatalogFile(
            Files[at],
            [this](TCatalogRecord& Record) {
              if (Stop) throw TStopped{};
              Hand(Record);
            },
            options);
      } catch (const TStopped&) {
        break;
      } catch (...) {
        // CatalogFile says a bad file in its record; nothing else reaches here.
      }
      ++Read;
    }
  }
};

TCollectionReader::TCollectionReader(QObject* Parent) : QObject(Parent) {
  FTimer.setInterval(BatchMs);
  connect(&FTimer, &QTimer::timeout, this, &TCollectionReader::Drain);
}

TCollectionReader::~TCollectionReader() {
  if (FShared) FShared->Stop = true;
  FPool.waitForDone();
}

bool TCollectionReader::Cancelled() const { return FShared && FShared->Stop; }
int TCollectionReader::FilesFound() const { return FShared ? FShared->Found.load() : 0; }
int TCollectionReader::FilesRead() const { return FShared ? FShared->Read.load() : 0; }

void TCollectionReader::Start(const QStringList& Paths, int Threads) {
  if (FRunning) return;
  FShared = std::make_shared<TShared>();
  const int threads = Threads > 0 ? Threads : std::max(1, QThread::idealThreadCount());
  FPool.setMaxThreadCount(threads);
  std::vector<std::string> paths;
  for (const QString& path : Paths) paths.push_back(LocalBytes(path));
  FRunning = true;
  FThreads = threads;
  FWorkersStarted = false;
  FShared->Busy = 1;
  // The walk first, so the progress bar knows how many files there are; the names alone
  // are small beside the rows they become. The workers are started from this thread
  // once it has ended (only this thread starts tasks, so the pool's wait sees them all).
  FPool.start([shared = FShared, paths = std::move(paths)] {
    TCatalogWalk walk(paths, true);
    std::string path, error;
    bool walked = false;
    while (!shared->Stop && walk.Next(path, walked, error)) {
      if (!error.empty()) {
        TCatalogRecord record;
        record.Path = path;
        record.Error = error;
        shared->Hand(record);
        continue;
      }
      shared->Files.push_back(path);
      shared->Walked.push_back(walked);
    }
    shared->Found = static_cast<int>(shared->Files.size());
    --shared->Busy;
  });
  FTimer.start();
}

void TCollectionReader::Cancel() {
  if (FShared) FShared->Stop = true;
}

void TCollectionReader::Drain() {
  if (!FShared) return;
  if (!FWorkersStarted && FShared->Busy == 0) {
    FWorkersStarted = true;
    if (!FShared->Stop && !FShared->Files.empty()) {
      FShared->Busy += FThreads;
      for (int t = 0; t < FThreads; ++t)
        FPool.start([shared = FShared] {
          shared->Work();
          --shared->Busy;
        });
    }
  }
  // Read before taking the batch: a worker that ends after this hands nothing more.
  const bool done = FWorkersStarted && FShared->Busy == 0;
  std::vector<TCatalogRecord> batch;
  {
    const std::lock_guard<std::mutex> hold(FShared->Lock);
    batch.swap(FShared->Pending);
  }
  if (!batch.empty() && OnRecords) OnRecords(batch);
  emit progress(FShared->Read, FShared->Found);
  if (!done) return;
  FTimer.stop();
  FRunning = false;
  emit finished();
}
