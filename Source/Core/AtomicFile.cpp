#include "AtomicFile.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <random>
#include <set>
#include <system_error>
#include <thread>
#include <vector>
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
// Room for a batch of files committed together (CommitTogether) and a few saves beside it.
std::array<TCleanupSlot, CommitTogetherLimit + 32> CleanupSlots;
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

constexpr size_t PrefixLength = TempStart.size() + 8 + 1;  // ".qv", the name's hash in hex, "."
// The fixed names a save tries first, so that a later save can look for them by name.
constexpr int TempSlots = 8;
// Folders up to this size (about 2,000 entries on ext4) are read for other names too.
constexpr off_t ReadFolderSize = 64 * 1024;

std::string SlotName(const std::string& Prefix, int Slot) {
  return Prefix + "slot0" + static_cast<char>('0' + Slot) + std::string(TempEnd);
}

// A name some save of any target in the folder could have made.
bool LooksLikeOurTemporary(std::string_view Name) {
  if (Name.size() <= PrefixLength || !Name.starts_with(TempStart) || Name[PrefixLength - 1] != '.') return false;
  const std::string_view hash = Name.substr(TempStart.size(), 8);
  return hash.find_first_not_of("0123456789abcdef") == std::string_view::npos &&
         IsOurTemporary(Name, Name.substr(0, PrefixLength));
}

// What a folder held of such names when this process last read it, and the folder's
// stamp then. Reading a folder of 20,000 files costs milliseconds, so each save of many
// into one folder would pay it again; the names are read anew only when something other
// than this process's own saves has changed the folder since (its stamp differs). A
// temporary another program leaves in the very moment one of our saves runs can so be
// missed by this process; the next process to save that target sweeps it.
struct TFolderStamp {
  dev_t Device = 0;
  ino_t Inode = 0;
  struct timespec Modified {};
  struct timespec Changed {};
  off_t Size = 0;  // the folder's own size, which grows with its entries; not compared
  bool operator==(const TFolderStamp& Other) const {
    return Device == Other.Device && Inode == Other.Inode && Modified.tv_sec == Other.Modified.tv_sec &&
           Modified.tv_nsec == Other.Modified.tv_nsec && Changed.tv_sec == Other.Changed.tv_sec &&
           Changed.tv_nsec == Other.Changed.tv_nsec;
  }
};
struct TFolderNames {
  TFolderStamp Stamp;
  std::vector<std::string> Names;
};
std::mutex FolderMutex;
std::vector<TFolderNames> Folders;  // a few folders per process; searched in order

bool StampOf(const fs::path& Folder, TFolderStamp& Stamp) {
  struct stat info;
  if (::stat(Folder.empty() ? "." : Folder.c_str(), &info) != 0) return false;
#ifdef __APPLE__
  Stamp = {info.st_dev, info.st_ino, info.st_mtimespec, info.st_ctimespec, info.st_size};
#else
  Stamp = {info.st_dev, info.st_ino, info.st_mtim, info.st_ctim, info.st_size};
#endif
  return true;
}

// The entry of the folder with this device and inode, made when it is new to this process.
TFolderNames& KnownFolder(dev_t Device, ino_t Inode) {
  for (TFolderNames& folder : Folders)
    if (folder.Stamp.Device == Device && folder.Stamp.Inode == Inode) return folder;
  TFolderNames& added = Folders.emplace_back();
  added.Stamp.Device = Device;
  added.Stamp.Inode = Inode;
  added.Stamp.Modified.tv_nsec = -1;  // never a real stamp: the folder is read first
  return added;
}

std::vector<std::string> ReadOurNames(const fs::path& Folder) {
  std::vector<std::string> names;
  std::error_code ec;
  fs::directory_iterator it(Folder.empty() ? fs::path(".") : Folder, ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (LooksLikeOurTemporary(name)) names.push_back(std::move(name));
  }
  return names;
}

// Removes the temporary at Path unless a save still holds it (locked); whether it is gone.
bool RemoveIfStale(const std::string& Path) {
  const int fd = ::open(Path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT;
  struct stat info, named;
  bool gone = false;
  // The name must still lead to the file locked: another sweep may have removed it since
  // it was opened, and a save made a new file of that name.
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
    if (::lstat(Path.c_str(), &named) != 0) {
      gone = errno == ENOENT;
    } else if (named.st_dev == info.st_dev && named.st_ino == info.st_ino) {
      gone = ::unlink(Path.c_str()) == 0 || errno == ENOENT;
    }
  }
  ::close(fd);
  return gone;
}

// This process changed the folder itself: the names it knows still hold.
void NoteOwnChange(const fs::path& Folder) {
  TFolderStamp stamp;
  if (!StampOf(Folder, stamp)) return;
  std::lock_guard lock(FolderMutex);
  for (TFolderNames& folder : Folders)
    if (folder.Stamp.Device == stamp.Device && folder.Stamp.Inode == stamp.Inode) {
      folder.Stamp.Modified = stamp.Modified;
      folder.Stamp.Changed = stamp.Changed;
    }
}

// Temporaries that earlier saves of this target left behind when they were killed. One
// that another save still writes is locked, and stays. A save names its temporary by
// the first free of a few fixed names, so those are tried by name whatever the folder
// holds; names made otherwise (when all of those were in use, or by older versions of
// the program) are found by reading the folder, which is done where that is cheap.
void SweepStaleTemporaries(const fs::path& Folder, const std::string& Prefix) {
  for (int slot = 0; slot < TempSlots; ++slot) RemoveIfStale((Folder / SlotName(Prefix, slot)).string());
  TFolderStamp stamp;
  if (!StampOf(Folder, stamp)) return;  // no folder to read, so none to sweep
  if (stamp.Size > ReadFolderSize) return;
  std::lock_guard lock(FolderMutex);
  TFolderNames& known = KnownFolder(stamp.Device, stamp.Inode);
  if (!(known.Stamp == stamp)) {
    // Stamped before reading: a change while the names are read is seen next time.
    known.Stamp = stamp;
    known.Names = ReadOurNames(Folder);
  }
  bool removed = false;
  std::erase_if(known.Names, [&](const std::string& Name) {
    if (!IsOurTemporary(Name, Prefix)) return false;
    const bool gone = RemoveIfStale((Folder / Name).string());
    removed |= gone;
    return gone;
  });
  if (removed && StampOf(Folder, stamp)) known.Stamp = stamp;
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

  // Seeded only when the fixed names are all taken: opening a random device for every
  // file was a tenth of the time of a get of forty files.
  std::optional<std::mt19937> random;
  std::uniform_int_distribution<size_t> letter(0, TempAlphabet.size() - 1);
  for (int attempt = 0; attempt < TempSlots + 16 && !FFile; ++attempt) {
    std::string name = prefix;
#if defined(__unix__) || defined(__APPLE__)
    if (attempt < TempSlots) {
      name = SlotName(prefix, attempt);
    } else
#endif
    {
      if (!random) random.emplace(std::random_device()());
      for (size_t i = 0; i < TempRandomLength; ++i) name += TempAlphabet[letter(*random)];
      name += TempEnd;
    }
    FTempPath = (folder / name).string();
#if defined(__unix__) || defined(__APPLE__)
    // The signal handlers know the name before the file exists: a signal arriving just
    // after it is made still removes it.
    FCleanupSlot = AddCleanup(FTempPath);
#endif
    FFile = std::fopen(FTempPath.c_str(), "wbx");  // never clobbers an existing file
#if defined(__unix__) || defined(__APPLE__)
    if (FFile) {
      // Locked at once, which marks it as in use for any other save's sweep. A sweep that
      // took the lock in the instant before will remove the name, and another save may then
      // make a file of the same name: so a lock not had, or a name that no longer leads to
      // this file, means another name is tried (the sweep takes the abandoned file away).
      const int fd = fileno(FFile);
      struct stat made, named;
      if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &made) == 0 && ::stat(FTempPath.c_str(), &named) == 0 &&
          made.st_dev == named.st_dev && made.st_ino == named.st_ino)
        break;
      std::fclose(FFile);
      FFile = nullptr;
      RemoveCleanup(FCleanupSlot);
      FCleanupSlot = -1;
      errno = EEXIST;  // what is said should every name go so
      continue;
    }
#else
    if (FFile) break;
#endif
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
  // Its own temporary changes the folder's stamp: the next save of a batch, made before
  // this one is committed, need not read the folder again for it.
  NoteOwnChange(folder);
  const int fd = fileno(FFile);
  ::fcntl(fd, F_SETFD, FD_CLOEXEC);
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
  if (!FTempPath.empty()) {
    std::remove(FTempPath.c_str());
#if defined(__unix__) || defined(__APPLE__)
    NoteOwnChange(fs::path(FTempPath).parent_path());
#endif
  }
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

void TAtomicFileSink::StartWriting() {
  if (!FFile) throw TDSKStreamError(FTargetPath, "the file is already closed");
  errno = 0;
  if (std::fflush(FFile) != 0) throw TDSKStreamError(FTargetPath, std::strerror(errno ? errno : EIO));
#if defined(__linux__)
  // Started now, written while the other files of a batch are: their syncs then find
  // their blocks placed and mostly written, and one journal commit serves them all.
  ::sync_file_range(fileno(FFile), 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
}

void TAtomicFileSink::WaitWritten() {
  if (!FFile) throw TDSKStreamError(FTargetPath, "the file is already closed");
#if defined(__unix__) || defined(__APPLE__)
  errno = 0;
  if (::fsync(fileno(FFile)) != 0) throw TDSKStreamError(FTargetPath, std::strerror(errno ? errno : EIO));
#endif
}

void TAtomicFileSink::Publish() {
  if (!FFile) throw TDSKStreamError(FTargetPath, "the file is already closed");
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
#if defined(__unix__) || defined(__APPLE__)
  NoteOwnChange(fs::path(FReplacePath).parent_path());
#endif
  // Everything is on disk already (WaitWritten), so closing cannot lose bytes.
  std::fclose(FFile);
  FFile = nullptr;
#if defined(__unix__) || defined(__APPLE__)
  RemoveCleanup(FCleanupSlot);
  FCleanupSlot = -1;
#endif
}

void TAtomicFileSink::Commit() {
  StartWriting();
  WaitWritten();
  Publish();
#if defined(__unix__) || defined(__APPLE__)
  // The rename itself survives a power loss only once the folder is on disk.
  SyncFolder(fs::path(FReplacePath).parent_path());
#endif
}

// Threads a batch's syncs are waited on.
constexpr size_t SyncThreads = 8;

std::vector<std::optional<TDSKStreamError>> CommitTogether(std::span<TAtomicFileSink* const> Sinks) {
  std::vector<std::optional<TDSKStreamError>> errors(Sinks.size());
  // Each step for every file before the next step for any; a file that fails drops out,
  // its temporary removed at once.
  auto step = [&](void (TAtomicFileSink::*Step)()) {
    for (size_t i = 0; i < Sinks.size(); ++i) {
      if (errors[i]) continue;
      try {
        (Sinks[i]->*Step)();
      } catch (const TDSKStreamError& error) {
        errors[i] = error;
        Sinks[i]->Discard();
      }
    }
  };
  step(&TAtomicFileSink::StartWriting);
  // The waits on several threads: each file's sync is then in flight beside the others',
  // and the disk's cache flushes that end them are shared rather than taken in turn.
  {
    // Each file is taken by one thread, which alone then reads and writes its error.
    std::atomic<size_t> next{0};
    auto wait = [&] {
      for (size_t i; (i = next++) < Sinks.size();) {
        if (errors[i]) continue;
        try {
          Sinks[i]->WaitWritten();
        } catch (const TDSKStreamError& error) {
          errors[i] = error;
        }
      }
    };
    std::vector<std::thread> threads;
    try {
      for (size_t t = 1; t < std::min(SyncThreads, Sinks.size()); ++t) threads.emplace_back(wait);
    } catch (const std::system_error&) {
      // No more threads to be had: the ones there are do the rest.
    }
    wait();
    for (std::thread& thread : threads) thread.join();
  }
  for (size_t i = 0; i < Sinks.size(); ++i)
    if (errors[i]) Sinks[i]->Discard();
  step(&TAtomicFileSink::Publish);
#if defined(__unix__) || defined(__APPLE__)
  // The renames survive a power loss once their folders are on disk.
  std::set<std::string> folders;
  for (size_t i = 0; i < Sinks.size(); ++i)
    if (!errors[i]) folders.insert(fs::path(Sinks[i]->FReplacePath).parent_path().string());
  for (const std::string& folder : folders) SyncFolder(folder);
#endif
  return errors;
}

}  // namespace quilvane
