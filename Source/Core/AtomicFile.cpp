#include "AtomicFile.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>
#if defined(__unix__) || defined(__APPLE__)
#include <sys/stat.h>
#include <unistd.h>
#endif

long long& TAtomicFileSink::FailAfter() {
  static long long limit = -1;
  return limit;
}

TAtomicFileSink::TAtomicFileSink(std::string TargetPath) : FTargetPath(std::move(TargetPath)) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (fs::is_directory(FTargetPath, ec)) throw TDSKStreamError(FTargetPath, "it is a folder, not a file");
  FReplacePath = FTargetPath;
#if defined(__unix__) || defined(__APPLE__)
  // Saving through a link updates the file it names rather than replacing the link.
  if (fs::is_symlink(FTargetPath, ec)) {
    const fs::path resolved = fs::weakly_canonical(FTargetPath, ec);
    if (!ec) FReplacePath = resolved.string();
  }
  // A file the user may not write stays as it is, as it would when written in place.
  if (fs::exists(FReplacePath, ec) && ::access(FReplacePath.c_str(), W_OK) != 0)
    throw TDSKStreamError(FTargetPath, std::strerror(errno));
#endif
  std::random_device seed;
  std::mt19937 random(seed());
  for (int attempt = 0; attempt < 16 && !FFile; ++attempt) {
    FTempPath = FReplacePath + ".~" + std::to_string(random() % 1000000) + ".tmp";
    FFile = std::fopen(FTempPath.c_str(), "wbx");  // never clobbers an existing file
    if (!FFile && errno != EEXIST) break;
  }
  if (!FFile) {
    const int error = errno;
    FTempPath.clear();
    throw TDSKStreamError(FTargetPath, std::strerror(error));
  }
#if defined(__unix__) || defined(__APPLE__)
  // The new file keeps the old one's permissions, so a private file stays private.
  struct stat old;
  if (::stat(FReplacePath.c_str(), &old) == 0) ::fchmod(fileno(FFile), old.st_mode & 07777);
#endif
}

TAtomicFileSink::~TAtomicFileSink() { Discard(); }

void TAtomicFileSink::Discard() {
  if (FFile) std::fclose(FFile);
  FFile = nullptr;
  if (!FTempPath.empty()) std::remove(FTempPath.c_str());
  FTempPath.clear();
}

void TAtomicFileSink::Write(const uint8_t* Bytes, size_t Count) {
  if (!FFile) throw TDSKStreamError(FTargetPath, "the file is already closed");
  const long long limit = FailAfter();
  if (limit >= 0 && FWritten + static_cast<long long>(Count) > limit)
    throw TDSKStreamError(FTargetPath, std::strerror(ENOSPC));
  if (std::fwrite(Bytes, 1, Count, FFile) != Count) throw TDSKStreamError(FTargetPath, std::strerror(errno));
  FWritten += static_cast<long long>(Count);
}

void TAtomicFileSink::Commit() {
  if (!FFile) throw TDSKStreamError(FTargetPath, "the file is already closed");
  bool ok = std::fflush(FFile) == 0;
#if defined(__unix__) || defined(__APPLE__)
  ok = ok && ::fsync(fileno(FFile)) == 0;
#endif
  const int error = errno;
  ok = std::fclose(FFile) == 0 && ok;
  FFile = nullptr;
  if (!ok) throw TDSKStreamError(FTargetPath, std::strerror(error ? error : EIO));
  std::error_code ec;
  std::filesystem::rename(FTempPath, FReplacePath, ec);
  if (ec) throw TDSKStreamError(FTargetPath, ec.message());
  FTempPath.clear();
}
