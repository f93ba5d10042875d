#include "FileRead.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "DskImage.h"
#if defined(__unix__) || defined(__APPLE__)
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#endif

namespace quilvane {

namespace {
std::atomic<bool> MapFiles{false};
const char* FaultMessage = "";
size_t FaultMessageSize = 0;
int FaultExitStatus = 1;

#if defined(__unix__) || defined(__APPLE__)
// Async-signal-safe: write and _exit only.
extern "C" void MappedFileFault(int) {
  [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, FaultMessage, FaultMessageSize);
  ::_exit(FaultExitStatus);
}
#endif
}  // namespace

void SetMapImageFiles(bool Map) { MapFiles = Map; }
bool MapImageFiles() { return MapFiles; }

void InstallMappedFileFaultHandler(const char* Message, int ExitStatus) {
  FaultMessage = Message;
  FaultExitStatus = ExitStatus;
  FaultMessageSize = std::strlen(Message);
#if defined(__unix__) || defined(__APPLE__)
  struct sigaction action {};
  action.sa_handler = MappedFileFault;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGBUS, &action, nullptr);
#endif
}

TMappedFile MapFileStart(const std::string& Path, size_t Prefix, size_t (*LimitOf)(const uint8_t* Bytes, size_t Size)) {
  TMappedFile mapped;
#if defined(__unix__) || defined(__APPLE__)
  // Never waits for a writer: a pipe opened without blocking is just refused here.
  const int fd = ::open(Path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return mapped;
  struct stat info;
  std::vector<uint8_t> prefix(Prefix);
  ssize_t got = -1;
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0)
    got = ::pread(fd, prefix.data(), prefix.size(), 0);
  const size_t size =
      got < 0 ? 0
              : std::min<size_t>(LimitOf(prefix.data(), static_cast<size_t>(got)), static_cast<size_t>(info.st_size));
  if (size > 0) {
    int flags = MAP_PRIVATE;
#ifdef MAP_POPULATE
    flags |= MAP_POPULATE;  // the pages the cache holds are mapped at once, without a fault each
#endif
    void* view = ::mmap(nullptr, size, PROT_READ, flags, fd, 0);
    if (view != MAP_FAILED) {
      mapped.Bytes = std::shared_ptr<const uint8_t>(static_cast<const uint8_t*>(view), [size](const uint8_t* Bytes) {
        ::munmap(const_cast<uint8_t*>(Bytes), size);
      });
      mapped.Size = size;
      mapped.Length = static_cast<int64_t>(info.st_size);
    }
  }
  ::close(fd);
#else
  (void)Path;
  (void)Prefix;
  (void)LimitOf;
#endif
  return mapped;
}

TFileReader::TFileReader(const std::string& Path) : FPath(Path) {
  errno = 0;
  FFile.reset(std::fopen(Path.c_str(), "rb"));
  if (!FFile) throw TDSKStreamError(Path, errno ? std::strerror(errno) : "cannot open the file");
  // The reads are few and large: a stream buffer would only add a copy and a read.
  std::setvbuf(FFile.get(), nullptr, _IONBF, 0);
#if defined(__unix__) || defined(__APPLE__)
  // A folder opens, but its reads fail and its seek end means nothing.
  struct stat info;
  if (::fstat(fileno(FFile.get()), &info) == 0) {
    if (S_ISDIR(info.st_mode)) throw TDSKStreamError(Path, std::strerror(EISDIR));
    if (S_ISREG(info.st_mode)) FLength = static_cast<int64_t>(info.st_size);
  }
#endif
}

void TFileReader::Check() const {
  if (std::ferror(FFile.get())) throw TDSKStreamError(FPath, std::strerror(errno ? errno : EIO));
}

size_t TFileReader::Read(uint8_t* Bytes, size_t Count) {
  size_t used = 0;
  errno = 0;
  while (used < Count) {
    const size_t got = std::fread(Bytes + used, 1, Count - used, FFile.get());
    if (got == 0) break;
    used += got;
  }
  Check();
  return used;
}

int TFileReader::Next() {
  errno = 0;
  const int next = std::fgetc(FFile.get());
  Check();
  return next == EOF ? -1 : next;
}

bool IsStreamFile(const std::string& Path) {
#if defined(__unix__) || defined(__APPLE__)
  struct stat info;
  return ::stat(Path.c_str(), &info) == 0 && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode);
#else
  (void)Path;
  return false;
#endif
}

std::vector<uint8_t> ReadStreamBytes(const std::string& Path, size_t Limit, int IdleMs) {
  std::vector<uint8_t> bytes;
#if defined(__unix__) || defined(__APPLE__)
  // Opened once and without blocking: a FIFO with no writer opens at once, and poll then
  // waits for one (Linux reports no hang-up before a first writer came).
  const int fd = ::open(Path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) throw TDSKStreamError(Path, std::strerror(errno));
  struct TClose {
    int Fd;
    ~TClose() { ::close(Fd); }
  } closer{fd};
  std::vector<uint8_t> chunk(65536);
  for (;;) {
    pollfd wait{fd, POLLIN, 0};
    const int ready = ::poll(&wait, 1, IdleMs);
    if (ready < 0) {
      if (errno == EINTR) continue;
      throw TDSKStreamError(Path, std::strerror(errno));
    }
    if (ready == 0)
      throw TDSKStreamError(Path, (bytes.empty() ? "nothing to read came within " : "the data stopped for ") +
                                      std::to_string((IdleMs + 999) / 1000) +
                                      (IdleMs <= 1000 ? " second" : " seconds") +
                                      " (is anything writing to it?); nothing was read");
    const ssize_t got = ::read(fd, chunk.data(), chunk.size());
    if (got < 0) {
      if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
      throw TDSKStreamError(Path, std::strerror(errno));
    }
    if (got == 0) break;
    if (static_cast<size_t>(got) > Limit - bytes.size())
      throw TDSKStreamError(Path, "it holds more than " + std::to_string(Limit >> 20) +
                                      " MB, more than any disk image or archive of them");
    bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + got);
  }
#else
  bytes = ReadFileBytes(Path, Limit);
  (void)IdleMs;
#endif
  return bytes;
}

std::vector<uint8_t> ReadFileBytes(const std::string& Path, size_t Limit) {
  TFileReader file(Path);
  // Sized to the file when it says how long it is; otherwise read in doubling steps.
  size_t size =
      file.Length() >= 0 ? std::min(Limit, static_cast<size_t>(file.Length())) : std::min(Limit, size_t{65536});
  std::vector<uint8_t> bytes(size);
  size_t used = file.Read(bytes.data(), size);
  // A file that grows meanwhile, or a source without a length, is read on to the limit.
  while (used == size && size < Limit) {
    const int next = file.Next();
    if (next < 0) break;
    size = size ? std::min(Limit, size * 2) : std::min(Limit, size_t{65536});
    bytes.resize(size);
    bytes[used++] = static_cast<uint8_t>(next);
    used += file.Read(bytes.data() + used, size - used);
  }
  bytes.resize(used);
  return bytes;
}

}  // namespace quilvane
