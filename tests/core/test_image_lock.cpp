// The writers' lock on an image file: one holder at a time, a holder named where the
// system tells, and a lock that follows the file a save put in place of the old one.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

#include "AtomicFile.h"
#include "DskBuilder.h"
#include "ImageLock.h"

using namespace quilvane;

namespace fs = std::filesystem;
using std::chrono::milliseconds;

namespace {

// The reason a second writer is given, or "" when it got the lock.
std::string BusyReason(const std::string& Path, milliseconds Wait = milliseconds(0)) {
  try {
    TImageLock lock = TImageLock::Acquire(Path, Wait);
    return lock.Held() ? "" : "<no lock>";
  } catch (const TImageBusy& e) {
    return e.Reason();
  }
}

// What a save does: a new file renamed over the name.
void Replace(const std::string& Path) {
  TAtomicFileSink sink(Path);
  const std::vector<uint8_t> bytes = {'n', 'e', 'w'};
  sink.Write(bytes.data(), bytes.size());
  sink.Commit();
}

struct HookGuard {
  explicit HookGuard(std::function<void()> Hook) { TImageLock::SetBeforeLockHook(std::move(Hook)); }
  ~HookGuard() { TImageLock::SetBeforeLockHook(nullptr); }
};

}  // namespace

TEST(ImageLock, OneHolderAtATime) {
  test::TempDir dir;
  const std::string path = dir.File("disk.dsk");
  test::WriteFile(path, {1, 2, 3});
  TImageLock first = TImageLock::Acquire(path, milliseconds(0));
  ASSERT_TRUE(first.Held());
  EXPECT_TRUE(first.Covers(path));
  const std::string reason = BusyReason(path);
  EXPECT_TRUE(reason.starts_with("another program is changing this file")) << reason;
  if (fs::exists("/proc/locks")) {
    // This process holds it, so it is named.
    EXPECT_NE(reason.find(", process " + std::to_string(::getpid()) + ")"), std::string::npos) << reason;
    EXPECT_NE(TImageLock::Holder(path).find("process " + std::to_string(::getpid())), std::string::npos);
  }
  EXPECT_EQ(BusyReason(path, milliseconds(30)), reason + " and did not finish within 30 milliseconds");
  first.Release();
  EXPECT_EQ(BusyReason(path), "");
  EXPECT_EQ(TImageLock::Holder(path), "");
}

// A waiter gets the lock once the holder lets go.
TEST(ImageLock, AWaiterGetsTheLockWhenTheHolderLetsGo) {
  test::TempDir dir;
  const std::string path = dir.File("disk.dsk");
  test::WriteFile(path, {1, 2, 3});
  TImageLock first = TImageLock::Acquire(path, milliseconds(0));
  std::thread holder([&] {
    std::this_thread::sleep_for(milliseconds(50));
    first.Release();
  });
  TImageLock second = TImageLock::Acquire(path, milliseconds(60000));
  holder.join();
  EXPECT_TRUE(second.Held());
}

// The holder saved, replacing the file, while the waiter held the old one open: the
// waiter locks the new file, so a third writer cannot get in beside it.
TEST(ImageLock, AFileReplacedMeanwhileIsLockedAnew) {
  test::TempDir dir;
  const std::string path = dir.File("disk.dsk");
  test::WriteFile(path, {1, 2, 3});
  struct stat old {};
  ASSERT_EQ(::stat(path.c_str(), &old), 0);
  int replaced = 0;
  TImageLock lock;
  {
    HookGuard hook([&] {
      if (replaced++ == 0) Replace(path);
    });
    lock = TImageLock::Acquire(path, milliseconds(0));
  }
  ASSERT_TRUE(lock.Held());
  EXPECT_EQ(replaced, 2);
  struct stat now {};
  ASSERT_EQ(::stat(path.c_str(), &now), 0);
  ASSERT_NE(now.st_ino, old.st_ino);
  EXPECT_TRUE(lock.Covers(path));
  EXPECT_NE(BusyReason(path), "");
}

// Nothing to lock: the caller's load or save says what is wrong with the name.
TEST(ImageLock, NamesThatAreNotFilesGetNoLock) {
  test::TempDir dir;
  ASSERT_EQ(::mkfifo(dir.File("fifo").c_str(), 0600), 0);
  fs::create_directory(dir.File("folder"));
  for (const char* name : {"missing.dsk", "fifo", "folder"}) {
    const TImageLock lock = TImageLock::Acquire(dir.File(name), milliseconds(0));
    EXPECT_FALSE(lock.Held()) << name;
  }
}
