#include "ImageBatch.h"

#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "Application.h"
#include "Prompts.h"
#include "UsableCores.h"
#include "Workspace.h"
#include "WorkspaceTree.h"

using namespace quilvane;

namespace {

// Reads the files of a batch on worker threads, a bounded number ahead of the one the
// window takes next, so the window only adds what was read, in the order given.
class TReadAhead {
 public:
  // No threads for Threads 0: every Take then gives nothing.
  TReadAhead(const QStringList& Files, unsigned Threads) : FFiles(Files), FSlots(2 * static_cast<size_t>(Threads)) {
    if (Threads > 0) SetArenaPadding(ReadingPadding);
    try {
      for (unsigned t = 0; t < Threads; ++t) FThreads.emplace_back([this] { Work(); });
    } catch (...) {
      // Fewer threads than asked for still read ahead; none leaves every file to Take's caller.
    }
    // The readers start together: a thread made while others fault in memory waits long
    // for the address space.
    {
      const std::lock_guard<std::mutex> guard(FLock);
      FStarted = true;
    }
    FRoom.notify_all();
  }
  // A file in progress is finished and thrown away with the rest read ahead.
  ~TReadAhead() {
    {
      const std::lock_guard<std::mutex> guard(FLock);
      FStop = true;
    }
    FRoom.notify_all();
    for (std::thread& thread : FThreads) thread.join();
    if (!FSlots.empty()) SetArenaPadding(NormalPadding);
  }
  TReadAhead(const TReadAhead&) = delete;
  TReadAhead& operator=(const TReadAhead&) = delete;

  // What the next file (0, 1, 2, ... in turn) read to, waiting for it; nothing when the
  // window has to open it itself.
  std::optional<TImageFileRead> Take() {
    if (FThreads.empty()) return std::nullopt;
    std::optional<TImageFileRead> read;
    {
      std::unique_lock<std::mutex> guard(FLock);
      TSlot& slot = FSlots[FTaken % FSlots.size()];
      FDone.wait(guard, [&slot] { return slot.Done; });
      read = std::move(slot.Read);
      slot = TSlot();
      ++FTaken;
    }
    FRoom.notify_one();
    return read;
  }

 private:
  struct TSlot {
    std::optional<TImageFileRead> Read;
    bool Done = false;
  };

  // glibc grows a thread's heap a few pages at a time, each step an mprotect that stalls
  // the page faults of every other thread, so readers that keep what they read ran no
  // faster than one. With a padding of a whole heap (64 MiB) each new heap is made usable
  // at once; the pages are only reserved, and the normal padding lets frees give memory
  // back again after the batch.
  static constexpr int ReadingPadding = 64 << 20, NormalPadding = 128 << 10;
  static void SetArenaPadding([[maybe_unused]] int Bytes) {
#ifdef __GLIBC__
    mallopt(M_TOP_PAD, Bytes);
#endif
  }

  void Work() {
    for (;;) {
      size_t index;
      {
        std::unique_lock<std::mutex> guard(FLock);
        FRoom.wait(guard,
                   [this] { return FStop || (FStarted && (FNext >= Count() || FNext < FTaken + FSlots.size())); });
        if (FStop || FNext >= Count()) return;
        index = FNext++;
      }
      std::optional<TImageFileRead> read = ReadImageFile(FFiles.at(static_cast<qsizetype>(index)));
      bool waited;
      {
        const std::lock_guard<std::mutex> guard(FLock);
        TSlot& slot = FSlots[index % FSlots.size()];
        slot.Read = std::move(read);
        slot.Done = true;
        waited = index == FTaken;
      }
      // Only the window waits for a file, and only for the next one.
      if (waited) FDone.notify_one();
    }
  }
  size_t Count() const { return static_cast<size_t>(FFiles.size()); }

  const QStringList FFiles;
  std::vector<TSlot> FSlots;
  std::vector<std::thread> FThreads;
  std::mutex FLock;
  std::condition_variable FDone, FRoom;  // a file was read; a slot came free
  size_t FNext = 0, FTaken = 0;
  bool FStarted = false, FStop = false;
};

// One reader per core, never more than there are files.
unsigned ReadThreads(int Files) {
  if (Files < 2) return 0;
  const unsigned cores = UsableCores();
  return std::min(cores, static_cast<unsigned>(Files));
}

}  // namespace

int OpenImageFiles(TWorkspace& Workspace, const QStringList& Files) {
  const int total = static_cast<int>(Files.size());
  if (total == 0) return 0;
  const TWorkspaceBatch batch(Workspace);
  // Problems wait for one box after the progress box has gone: a box under it could not
  // be answered. Kept until the end however the loop is left.
  struct TReports {
    TWorkspace& Workspace;
    const bool Several;
    ~TReports() {
      if (Several) Workspace.EndReportBatch();
    }
  } reports{Workspace, total > 1};
  if (total > 1) Workspace.BeginReportBatch();
  TReadAhead ahead(Files, ReadThreads(total));
  int tried = 0;
  for (const QString& file : Files) {
    if (total > 1 && !Prompts().Progress(Workspace.DialogParent(),
                                         QString("Opening %1 of %2 images…").arg(tried + 1).arg(total), tried, total))
      break;
    std::optional<TImageFileRead> read = ahead.Take();
    TQuilvaneApplication::RunGuarded(
        [&] { read ? Workspace.AddImageFile(std::move(*read)) : Workspace.LoadImage(file); });
    ++tried;
  }
  if (total > 1) Prompts().Progress(Workspace.DialogParent(), QString(), total, total);
  return tried;
}

QStringList ImageFiles(const QStringList& Arguments) {
  QStringList files;
  for (const QString& argument : Arguments)
    if (IsImageFileName(argument)) files << argument;
  return files;
}

void FollowBatches(TWorkspace& Workspace, QTreeWidget* Tree, std::function<void()> Update) {
  auto newest = std::make_shared<TDSKImage*>(nullptr);
  QObject::connect(&Workspace, &TWorkspace::imageAdded, Tree, [&Workspace, newest](TDSKImage* Image) {
    if (Workspace.InBatch()) *newest = Image;
  });
  auto trimming = std::make_shared<bool>(false);
  QObject::connect(&Workspace, &TWorkspace::imageClosing, Tree, [Tree, newest, trimming](TDSKImage* Image) {
    if (*newest == Image) *newest = nullptr;
    // Heaps the readers of a batch grew in large steps keep what is freed in them until
    // trimmed; once the closes are done, the system gets it back.
    if (*trimming) return;
    *trimming = true;
    QTimer::singleShot(0, Tree, [trimming] {
      *trimming = false;
#ifdef __GLIBC__
      malloc_trim(0);
#endif
    });
  });
  QObject::connect(&Workspace, &TWorkspace::batchFinished, Tree, [Tree, newest, Update = std::move(Update)] {
    QTreeWidgetItem* root = *newest ? FindImageNode(Tree, *newest) : nullptr;
    *newest = nullptr;
    root ? Tree->setCurrentItem(root) : Update();
  });
}
