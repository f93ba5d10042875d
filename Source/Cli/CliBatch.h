#pragma once
// Work over many files on several threads, with the results handed on in the order the
// files were given, and a progress line for long batches on a terminal.

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace cli {

// The number of threads a batch uses when not told: one per core.
unsigned DefaultJobs();

// Takes items from Next (Next(Item) fills Item and returns false at the end; one thread
// at a time calls it, so a folder walk of unknown length may be the source), runs
// Work(Item) on up to Jobs threads and calls Emit(i, result) on the calling thread for
// the items in the order taken, i = 0, 1, 2, ... At most 16 x Jobs results are made
// ahead of the one Emit waits for, so memory stays flat however many there are; fewer
// would leave threads idle behind one large image among small ones. An exception from
// Work is thrown again here, in its turn, after the threads have stopped; one from Next
// after every item taken before it has been handed on.
template <typename TResult, typename TItem, typename TNext, typename TWork, typename TEmit>
void RunOrderedFrom(unsigned Jobs, TNext&& Next, TWork&& Work, TEmit&& Emit) {
  if (Jobs <= 1) {
    TItem item{};
    for (size_t i = 0; Next(item); ++i) {
      TResult result = Work(item);
      Emit(i, result);
    }
    return;
  }
  struct TSlot {
    std::optional<TResult> Result;
    std::exception_ptr Error;
    bool Done = false;
  };
  const size_t window = 16 * static_cast<size_t>(Jobs);
  std::vector<TSlot> slots(window);
  std::mutex lock;
  // Each side is woken only when the other has something for it: waking every thread on
  // every file kept a batch of small files to four or five busy cores of fifteen.
  std::condition_variable ready;  // the result the calling thread waits for is in, or the items ended
  std::condition_variable room;   // the window is half free again, or stop
  size_t taken = 0, emitted = 0;
  bool ended = false, stop = false;
  std::exception_ptr nextError;

  auto worker = [&] {
    // Kept from item to item: a path's buffer is not made anew for each file.
    TItem item{};
    for (;;) {
      size_t i;
      {
        std::unique_lock<std::mutex> guard(lock);
        room.wait(guard, [&] { return stop || ended || taken < emitted + window; });
        if (stop || ended) return;
        bool more = false;
        try {
          more = Next(item);
        } catch (...) {
          nextError = std::current_exception();
        }
        if (!more) {
          ended = true;
          ready.notify_one();
          return;
        }
        i = taken++;
      }
      TSlot done;
      try {
        done.Result.emplace(Work(item));
      } catch (...) {
        done.Error = std::current_exception();
      }
      done.Done = true;
      bool awaited;
      {
        std::lock_guard<std::mutex> guard(lock);
        slots[i % window] = std::move(done);
        awaited = i == emitted;
      }
      if (awaited) ready.notify_one();
    }
  };
  std::vector<std::thread> threads;
  for (unsigned t = 0; t < Jobs; ++t) threads.emplace_back(worker);
  auto finish = [&] {
    {
      std::lock_guard<std::mutex> guard(lock);
      stop = true;
    }
    room.notify_all();
    for (std::thread& thread : threads) thread.join();
  };
  try {
    for (size_t i = 0;; ++i) {
      TSlot slot;
      bool roomy;
      {
        std::unique_lock<std::mutex> guard(lock);
        ready.wait(guard, [&] { return slots[i % window].Done || (ended && i >= taken); });
        if (!slots[i % window].Done) break;
        slot = std::move(slots[i % window]);
        slots[i % window] = TSlot();
        ++emitted;
        roomy = emitted + window - taken >= window / 2;
      }
      // Readers that ran a whole window ahead wait until half of it is free again, then
      // all go on: one wake-up per half window instead of one per file.
      if (roomy) room.notify_all();
      if (slot.Error) std::rethrow_exception(slot.Error);
      Emit(i, *slot.Result);
    }
  } catch (...) {
    finish();
    throw;
  }
  finish();
  if (nextError) std::rethrow_exception(nextError);
}

// RunOrderedFrom over the items 0 to Count - 1: Work(i) for each.
template <typename TResult, typename TWork, typename TEmit>
void RunOrdered(size_t Count, unsigned Jobs, TWork&& Work, TEmit&& Emit) {
  size_t next = 0;
  auto take = [&](size_t& Item) {
    if (next >= Count) return false;
    Item = next++;
    return true;
  };
  RunOrderedFrom<TResult, size_t>(Count <= 1 ? 1u : static_cast<unsigned>(std::min<size_t>(Jobs, Count)), take, Work,
                                  Emit);
}

// "N of M files" on stderr, redrawn in place, once a batch has run for a second; only
// when stderr is a terminal, so never in a pipe or a log.
class TBatchProgress {
 public:
  explicit TBatchProgress(size_t Total);
  ~TBatchProgress() { Clear(); }
  TBatchProgress(const TBatchProgress&) = delete;
  TBatchProgress& operator=(const TBatchProgress&) = delete;

  // Takes the line away before anything else is written to the terminal.
  void Clear();
  // Done of the files are finished.
  void Show(size_t Done);

 private:
  using TClock = std::chrono::steady_clock;
  size_t FTotal;
  bool FEnabled;
  bool FShown = false;
  TClock::time_point FStart, FLastDrawn;
};

}  // namespace cli
