#pragma once
// Reading files into bytes: the one place the core opens a file for reading.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace quilvane {

// A file open for reading. Every failure (cannot open, a folder, a failed read) throws
// TDSKStreamError with the path and the system's reason.
class TFileReader {
 public:
  explicit TFileReader(const std::string& Path);
  // The file's length when it is a regular file, otherwise -1 (a pipe or a device).
  int64_t Length() const { return FLength; }
  // Reads until Count bytes are in or the file ends; the bytes read.
  size_t Read(uint8_t* Bytes, size_t Count);
  // The next byte, or -1 at the end.
  int Next();

 private:
  void Check() const;
  struct TCloser {
    void operator()(std::FILE* File) const { std::fclose(File); }
  };
  std::string FPath;
  std::unique_ptr<std::FILE, TCloser> FFile;
  int64_t FLength = -1;
};

// Short-lived processes may map the image files they load instead of reading them into
// fresh memory, which costs a page fault per page. A mapped file that another program
// cuts short raises SIGBUS when its lost bytes are touched, so only a process that
// handles it (InstallMappedFileFaultHandler) and never keeps an image for long may turn
// this on; the window does not.
void SetMapImageFiles(bool Map);
bool MapImageFiles();
// SIGBUS (a mapped file cut short) prints Message on stderr and ends the process with
// ExitStatus; a save in progress removes its temporary first.
void InstallMappedFileFaultHandler(const char* Message, int ExitStatus = 1);

// A regular file's first bytes mapped read-only; null Bytes when it is not a regular
// file, is empty or cannot be mapped (read it instead). The mapping lives while Owner does.
struct TMappedFile {
  std::shared_ptr<const uint8_t> Bytes;
  size_t Size = 0;
  int64_t Length = 0;  // the file's length
};
// LimitOf gets the file's first Prefix bytes (fewer when it is shorter) and returns how
// many bytes to map; 0 maps nothing.
TMappedFile MapFileStart(const std::string& Path, size_t Prefix, size_t (*LimitOf)(const uint8_t* Bytes, size_t Size));

// A pipe, FIFO or device (anything but a regular file or a folder): opening or reading
// it can wait for a writer, and what it gives can be read only once.
bool IsStreamFile(const std::string& Path);
// Such a file read once, whole: opened without waiting, then each wait for the next bytes
// bounded by IdleMs. Throws TDSKStreamError naming the path when it cannot be opened,
// a read fails, nothing arrives within IdleMs (no writer, or one that stalled), or it
// holds more than Limit bytes (nothing more is read then).
std::vector<uint8_t> ReadStreamBytes(const std::string& Path, size_t Limit, int IdleMs);

// The whole file, or its first Limit bytes; throws as TFileReader does.
std::vector<uint8_t> ReadFileBytes(const std::string& Path, size_t Limit = std::numeric_limits<size_t>::max());

}  // namespace quilvane
