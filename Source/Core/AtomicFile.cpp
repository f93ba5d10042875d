#include "AtomicFile.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <random>
#if defined(__unix__) || defined(__APPLE__)
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "Utils.h"

namespace quilvane {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view TempStart = ".qv";
constexpr std::string_view TempEnd = ".tmp";
constexpr size_t TempRandomLength = 6;
constexpr std::string_view TempAlphabet = "abcdefghijklmnopqrstuvwxyz0123456789";

// FNV-1a: stable across runs and builds, unlike std::hash.
uint32_t NameHash(std::string_view Name) {
  uint32_t hash = 2166136261u;
  for (const char c : Name) {
    hash ^= static_cast<uint8_t>(c);
    hash *= 16777619u;
  }
  return hash;
}

bool IsOurTemporary(std::string_view Name, std::string_view Prefix) {
  if (Name.size() != Prefix.size() + TempRandomLength + TempEnd.size()) return false;
  if (!Name.starts_with(Prefix) || !Name.ends_with(TempEnd)) return false;
  const std::string_view random = Name.substr(Prefix.size(), TempRandomLength);
  return random.find_first_not_of(TempAlphabet) == std::string_view::npos;
}

#if defined(__unix__) || defined(__APPLE__)

// The temporaries of saves in progress, for the signal handlers: a signal that ends the
// program mid-save removes them rather than leaving a partial copy of the image behind.
// SIGBUS: a mapped input file cut short while its bytes are written out.
constexpr int CleanedSignals[] = {SIGTERM, SIGINT, SIGHUP, SIGXFSZ, SIGBUS};
constexpr size_t SignalCount = std::size(CleanedSignals);

struct TCleanupSlot {
  volatile std::sig_atomic_t Used = 0;
  std::array<char, 4096> Path{};
};
std::array<TCleanupSlot, 8> CleanupSlots;
std::array<struct sigaction, SignalCount> PreviousActions;
std::array<bool, SignalCount> Installed{};
int ActiveSlots = 0;
std::mutex CleanupMutex;

// Async-signal-safe: unlink, sigaction and raise only.
void CleanupOnSignal(int Signal) {
  for (TCleanupSlot& slot : CleanupSlots)
    if (slot.Used) ::unlink(slot.Path.data());
  for (size_t i = 0; i < SignalCount; ++i)
    if (CleanedSignals[i] == Signal) ::sigaction(Signal, &PreviousActions[i], nullptr);
  ::raise(Signal);
}

int AddCleanup(const std::string& Path) {
  if (Path.size() >= TCleanupSlot{}.Path.size()) return -1;
  std::lock_guard lock(CleanupMutex);
  int found = -1;
  for (size_t i = 0; i < CleanupSlots.size() && found < 0; ++i)
    if (!CleanupSlots[i].Used) found = static_cast<int>(i);
  if (found < 0) return -1;
  TCleanupSlot& slot = CleanupSlots[static_cast<size_t>(found)];
  std::memcpy(slot.Path.data(), Path.c_str(), Path.size() + 1);
  std::atomic_signal_fence(std::memory_order_seq_cst);  // the path is whole before it is used
  slot.Used = 1;
  if (ActiveSlots++ == 0)
    for (size_t i = 0; i < SignalCount; ++i) {
      struct sigaction previous {};
      if (::sigaction(CleanedSignals[i], nullptr, &previous) != 0) continue;
      // A signal the program ignores cannot end the save.
      if (!(previous.sa_flags & SA_SIGINFO) && previous.sa_handler == SIG_IGN) continue;
      PreviousActions[i] = previous;
      struct sigaction action {};
      action.sa_handler = CleanupOnSignal;
      sigemptyset(&action.sa_mask);
      for (const int other : CleanedSignals) sigaddset(&action.sa_mask, other);
      Installed[i] = ::sigaction(CleanedSignals[i], &action, nullptr) == 0;
    }
  return found;
}

void RemoveCleanup(int Slot) {
  if (Slot < 0) return;
  std::lock_guard lock(CleanupMutex);
  CleanupSlots[static_cast<size_t>(Slot)].Used = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  if (--ActiveSlots == 0)
    for (size_t i = 0; i < SignalCount; ++i)
      if (Installed[i]) {
        ::sigaction(CleanedSignals[i], &PreviousActions[i], nullptr);
        Installed[i] = false;
      }
}

const char* FileKind(mode_t Mode) {
  if (S_ISCHR(Mode)) return "a character device";
  if (S_ISBLK(Mode)) return "a block device";
  if (S_ISFIFO(Mode)) return "a pipe (FIFO)";
  if (S_ISSOCK(Mode)) return "a socket";
  return "not a regular file";
}

// Temporaries that earlier saves of this target left behind when they were killed. One
// that another save still writes is locked, and stays.
void SweepStaleTemporaries(const fs::path& Folder, const std::string& Prefix) {
  std::error_code ec;
  fs::directory_iterator it(Folder.empty() ? fs::path(".") : Folder, ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (!IsOurTemporary(name, Prefix)) continue;
    const std::string path = it->path().string();
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat info;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0) ::unlink(path.c_str());
    ::close(fd);
  }
}

// Gives the finished temporary the new name Target only while no file has it; 0, or the
// error (EEXIST when the name is taken).
int PublishNew(const std::string& Temp, const std::string& Target) {
#if defined(__linux__) && defined(RENAME_NOREPLACE)
  if (::renameat2(AT_FDCWD, Temp.c_str(), AT_FDCWD, Target.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP && errno != EOPNOTSUPP) return errno;
#endif
  // A second name never replaces a first; the temporary's own name then goes.
  if (::link(Temp.c_str(), Target.c_str()) == 0) {
    ::unlink(Temp.c_str());
    return 0;
  }
  if (errno == EEXIST) return EEXIST;
  // No hard links on this file system (FAT): the name is claimed first, then replaced.
  const int claim = ::open(Target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (claim < 0) return errno;
  ::close(claim);
  if (::rename(Temp.c_str(), Target.c_str()) == 0) return 0;
  const int error = errno;
  ::unlink(Target.c_str());
  return error;
}

void SyncFolder(const fs::path& Folder) {
  const int fd = ::open(Folder.empty() ? "." : Folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  // The file itself is already on disk; a folder that cannot be synced changes nothing.
  ::fsync(fd);
  ::close(fd);
}

#endif

}  // namespace

long long& TAtomicFileSink::FailAfter() {
  static long long limit = -1;
  return limit;
}

std::function<void(const std::string&)>& TAtomicFileSink::AfterCreateHook() {
  static std::function<void(const std::string&)> hook;
  return hook;
}

std::string TAtomicFileSink::TemporaryPrefix(const std::string& TargetPath) {
  static constexpr char Digits[] = "0123456789abcdef";
  const uint32_t hash = NameHash(fs::path(TargetPath).filename().string());
  std::string prefix(TempStart);
  for (int shift = 28; shift >= 0; shift -= 4) prefix += Digits[(hash >> shift) & 0xF];
  return prefix + ".";
}

TAtomicFileSink::TAtomicFileSink(std::string TargetPath, TSinkMode Mode)
    : FTargetPath(std::move(TargetPath)), FMode(Mode) {
  FReplacePath = FTargetPath;
  std::error_code ec;
#if defined(__unix__) || defined(__APPLE__)
  // Only a regular file, or a link to one, is replaced; anything else keeps what it is.
  struct stat target;
  bool exists = false;
  if (::lstat(FTargetPath.c_str(), &target) == 0) {
    exists = true;
    if (Mode == smCreateNew) throw TDSKStreamError(FTargetPath, "it exists already");
    if (S_ISLNK(target.st_mode) && Mode == smReplaceNoFollow)
      throw TDSKStreamError(FTargetPath, "it is a symbolic link, which is not followed here");
    if (S_ISLNK(target.st_mode)) {
      if (::stat(FTargetPath.c_str(), &target) != 0) {
        if (errno == ENOENT) throw TDSKStreamError(FTargetPath, "it is a link to a file that does not exist");
        throw TDSKStreamError(FTargetPath, std::strerror(errno));
      }
      if (S_ISDIR(target.st_mode)) throw TDSKStreamError(FTargetPath, "it is a folder, not a file");
      if (!S_ISREG(target.st_mode))
        throw TDSKStreamError(FTargetPath, std::string("it is a link to ") + FileKind(target.st_mode) + ", not a file");
      // Saving through a link updates the file it names rather than replacing the link.
      const fs::path resolved = fs::canonical(FTargetPath, ec);
      if (!ec) FReplacePath = resolved.string();
    } else if (S_ISDIR(target.st_mode)) {
      throw TDSKStreamError(FTargetPath, "it is a folder, not a file");
    } else if (!S_ISREG(target.st_mode)) {
      throw TDSKStreamError(FTargetPath, std::string("it is ") + FileKind(target.st_mode) + ", not a file");
    }
  }
  if (exists) {
    // Replacing one name of a file with several would leave the others on the old bytes.
    if (target.st_nlink > 1)
      throw TDSKStreamError(FTargetPath, Format("it has other hard links (%d names in all), which a save would "
                                                "split; save it under another name",
                                                static_cast<int>(target.st_nlink)));
    // A file the user may not write stays as it is, as it would when written in place.
    if (::access(FReplacePath.c_str(), W_OK) != 0) throw TDSKStreamError(FTargetPath, std::strerror(errno));
  }
#else
  if (Mode == smCreateNew && fs::exists(FTargetPath, ec)) throw TDSKStreamError(FTargetPath, "it exists already");
  if (fs::is_directory(FTargetPath, ec)) throw TDSKStreamError(FTargetPath, "it is a folder, not a file");
#endif
  const fs::path folder = fs::path(FReplacePath).parent_path();
  const std::string prefix = TemporaryPrefix(FReplacePath);
#if defined(__unix__) || defined(__APPLE__)
  SweepStaleTemporaries(folder, prefix);
#endif

  std::random_device seed;
  std::mt19937 random(seed());
  std::uniform_int_distribution<size_t> letter(0, TempAlphabet.size() - 1);
  for (int attempt = 0; attempt < 16 && !FFile; ++attempt) {
    std::string name = prefix;
    for (size_t i = 0; i < TempRandomLength; ++i) name += TempAlphabet[letter(random)];
    name += TempEnd;
    FTempPath = (folder / name).string();
#if defined(__unix__) || defined(__APPLE__)
    // The signal handlers know the name before the file exists: a signal arriving just
    // after it is made still removes it.
    FCleanupSlot = AddCleanup(FTempPath);
#endif
    FFile = std::fopen(FTempPath.c_str(), "wbx");  // never clobbers an existing file
    if (FFile) break;
    const int error = errno;
#if defined(__unix__) || defined(__APPLE__)
    RemoveCleanup(FCleanupSlot);  // not ours: the name was taken, or nothing was made
#endif
    FCleanupSlot = -1;
    errno = error;
    if (error != EEXIST) break;
  }
  if (!FFile) {
    const int error = errno;
    FTempPath.clear();
    throw TDSKStreamError(FTargetPath, std::strerror(error));
  }
  if (AfterCreateHook()) AfterCreateHook()(FTempPath);
#if defined(__unix__) || defined(__APPLE__)
  const int fd = fileno(FFile);
  ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  // Marks the temporary as in use for any other save's sweep.
  ::flock(fd, LOCK_EX | LOCK_NB);
  if (exists) {
    // The new file keeps the old one's owner and group where the system allows (root, or
    // a group the user is in), then its permissions, so a private file stays private.
    if (::fchown(fd, target.st_uid, target.st_gid) != 0) ::fchown(fd, static_cast<uid_t>(-1), target.st_gid);
    ::fchmod(fd, target.st_mode & 07777);
  }
#endif
}

TAtomicFileSink::~TAtomicFileSink() { Discard(); }

void TAtomicFileSink::Discard() {
  if (FFile) std::fclose(FFile);
  FFile = nullptr;
  if (!FTempPath.empty()) std::remove(FTempPath.c_str());
  FTempPath.clear();
#if defined(__unix__) || defined(__APPLE__)
  RemoveCleanup(FCleanupSlot);
#endif
  FCleanupSlot = -1;
}

void TAtomicFileSink::Write(const uint8_t* Bytes, size_t Count) {
  if (!FFile) throw TDSKStreamError(FTargetPath, "the file is already closed");
  const long long limit = FailAfter();
  if (limit >= 0 && FWritten + static_cast<long long>(Count) > limit)
    throw TDSKStreamError(FTargetPath, std::strerror(ENOSPC));
  if (Count == 0) return;  // an empty file's data may be a null pointer, which fwrite must not see
  if (std::fwrite(Bytes, 1, Count, FFile) != Count) throw TDSKStreamError(FTargetPath, std::strerror(errno));
  FWritten += static_cast<long long>(Count);
}

void TAtomicFileSink::Commit() {
  if (!FFile) throw TDSKStreamError(FTargetPath, "the file is already closed");
  errno = 0;
  bool ok = std::fflush(FFile) == 0;
#if defined(__unix__) || defined(__APPLE__)
  ok = ok && ::fsync(fileno(FFile)) == 0;
#endif
  if (!ok) throw TDSKStreamError(FTargetPath, std::strerror(errno ? errno : EIO));
  // Renamed while still open and locked, so no other save's sweep can take it first.
  if (FMode == smCreateNew) {
#if defined(__unix__) || defined(__APPLE__)
    if (const int error = PublishNew(FTempPath, FTargetPath); error != 0)
      throw TDSKStreamError(FTargetPath, error == EEXIST ? "another program made a file of this name meanwhile; it was "
                                                           "left as it is"
                                                         : std::strerror(error));
#else
    std::error_code ec;
    if (fs::exists(FTargetPath, ec)) throw TDSKStreamError(FTargetPath, "it exists already");
    fs::rename(FTempPath, FTargetPath, ec);
    if (ec) throw TDSKStreamError(FTargetPath, ec.message());
#endif
  } else {
    std::error_code ec;
    fs::rename(FTempPath, FReplacePath, ec);
    if (ec) throw TDSKStreamError(FTargetPath, ec.message());
  }
  FTempPath.clear();
  // Everything is on disk already (fsync above), so closing cannot lose bytes.
  std::fclose(FFile);
  FFile = nullptr;
#if defined(__unix__) || defined(__APPLE__)
  RemoveCleanup(FCleanupSlot);
  FCleanupSlot = -1;
  // The rename itself survives a power loss only once the folder is on disk.
  SyncFolder(fs::path(FReplacePath).parent_path());
#endif
}

}  // namespace quilvane
