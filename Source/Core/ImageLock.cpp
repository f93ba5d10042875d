#include "ImageLock.h"

#include <cerrno>
#include <fstream>
#include <sstream>
#include <thread>
#if defined(__unix__) || defined(__APPLE__)
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/sysmacros.h>
#endif
#endif

#include "Utils.h"

namespace quilvane {

namespace {

#if defined(__unix__) || defined(__APPLE__)

bool SameFile(const struct stat& A, const struct stat& B) { return A.st_dev == B.st_dev && A.st_ino == B.st_ino; }

// The process holding a BSD lock on the file, from Linux's lock table: lines such as
// "3: FLOCK  ADVISORY  WRITE 1234 08:02:131074 0 EOF" ("->" marks one still waiting).
std::string HolderOf(const struct stat& File) {
#if defined(__linux__)
  std::ifstream locks("/proc/locks");
  long inodeOnly = -1, exact = -1;
  for (std::string line; std::getline(locks, line);) {
    std::istringstream words(line);
    std::string number, kind, mode, access, where;
    long pid = 0;
    words >> number >> kind;
    if (kind == "->") continue;
    words >> mode >> access >> pid >> where;
    if (kind != "FLOCK" || pid <= 0) continue;
    const size_t second = where.rfind(':');
    const size_t first = second == std::string::npos ? std::string::npos : where.rfind(':', second - 1);
    if (first == std::string::npos) continue;
    unsigned long major = 0, minor = 0;
    unsigned long long inode = 0;
    try {
      major = std::stoul(where.substr(0, first), nullptr, 16);
      minor = std::stoul(where.substr(first + 1, second - first - 1), nullptr, 16);
      inode = std::stoull(where.substr(second + 1));
    } catch (const std::exception&) {
      continue;
    }
    if (inode != static_cast<unsigned long long>(File.st_ino)) continue;
    // Some file systems (overlays, subvolumes) list another device number than stat gives.
    if (major == ::major(File.st_dev) && minor == ::minor(File.st_dev)) exact = pid;
    if (inodeOnly < 0) inodeOnly = pid;
  }
  const long pid = exact > 0 ? exact : inodeOnly;
  if (pid <= 0) return "";
  std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  std::getline(comm, name);
  return name.empty() ? Format("process %ld", pid) : name + Format(", process %ld", pid);
#else
  (void)File;
  return "";
#endif
}

std::string WaitText(std::chrono::milliseconds Wait) {
  const long long ms = Wait.count();
  if (ms % 1000 == 0) return Format("%lld second%s", ms / 1000, ms == 1000 ? "" : "s");
  if (ms < 1000) return Format("%lld milliseconds", ms);
  return Format("%.1f seconds", static_cast<double>(ms) / 1000.0);
}

#endif

}  // namespace

std::function<void()>& TImageLock::BeforeLockHook() {
  static std::function<void()> hook;
  return hook;
}

TImageLock& TImageLock::operator=(TImageLock&& Other) noexcept {
  if (this != &Other) {
    Release();
    FFd = Other.FFd;
    Other.FFd = -1;
  }
  return *this;
}

void TImageLock::Release() {
#if defined(__unix__) || defined(__APPLE__)
  if (FFd >= 0) ::close(FFd);  // closing the only descriptor drops the lock
#endif
  FFd = -1;
}

bool TImageLock::Covers(const std::string& Path) const {
#if defined(__unix__) || defined(__APPLE__)
  struct stat mine, named;
  return FFd >= 0 && ::fstat(FFd, &mine) == 0 && ::stat(Path.c_str(), &named) == 0 && SameFile(mine, named);
#else
  (void)Path;
  return false;
#endif
}

std::string TImageLock::Holder(const std::string& Path) {
#if defined(__unix__) || defined(__APPLE__)
  struct stat info;
  if (::stat(Path.c_str(), &info) != 0) return "";
  return HolderOf(info);
#else
  (void)Path;
  return "";
#endif
}

TImageLock TImageLock::Acquire(const std::string& Path, std::chrono::milliseconds Wait) {
#if defined(__unix__) || defined(__APPLE__)
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + Wait;
  std::chrono::milliseconds pause(1);
  int replaced = 0;
  for (;;) {
    // A device or a pipe is never opened here: opening one can block or have effects.
    struct stat named;
    if (::stat(Path.c_str(), &named) != 0 || !S_ISREG(named.st_mode)) return {};
    // Any descriptor can hold the lock; a file the user may read but not write still gets
    // one, so that its save, which will fail, does not race another's.
    int fd = ::open(Path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) fd = ::open(Path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return {};
    struct stat opened;
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
      ::close(fd);
      return {};
    }
    if (BeforeLockHook()) BeforeLockHook()();
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      struct stat now;
      if (::stat(Path.c_str(), &now) == 0 && SameFile(now, opened)) return TImageLock(fd);
      // Replaced (or removed) since it was opened: whoever replaced it is done with it,
      // and the file the name holds now is the one to lock.
      ::close(fd);
      if (++replaced < 64) continue;
    } else {
      const int error = errno;
      ::close(fd);
      if (error != EWOULDBLOCK && error != EINTR) return {};  // the file system keeps no locks
    }
    const Clock::time_point now = Clock::now();
    if (now >= deadline) {
      const std::string holder = HolderOf(opened);
      std::string reason = "another program is changing this file";
      if (!holder.empty()) reason += " (" + holder + ")";
      if (Wait.count() > 0) reason += " and did not finish within " + WaitText(Wait);
      throw TImageBusy(Path, reason, holder);
    }
    std::this_thread::sleep_for(std::min<Clock::duration>(pause, deadline - now));
    pause = std::min(pause * 2, std::chrono::milliseconds(50));
  }
#else
  (void)Path;
  (void)Wait;
  return {};
#endif
}

}  // namespace quilvane
