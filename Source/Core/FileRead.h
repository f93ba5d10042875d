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

// The whole file, or its first Limit bytes; throws as TFileReader does.
std::vector<uint8_t> ReadFileBytes(const std::string& Path, size_t Limit = std::numeric_limits<size_t>::max());

}  // namespace quilvane
