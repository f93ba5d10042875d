/*
 * Compares files by what the file system reports, without reading them. FileChangedSince takes a
 * fresh identity and sets it against the remembered one, while SameFile compares the paths first
 * and asks the file system only when they differ.
 */
#include "FileIdentity.h"

#include <sys/stat.h>

#include <filesystem>
#include <system_error>

namespace quilvane {

std::optional<TFileIdentity> FileIdentityOf(const std::string& Path) {
  struct stat info {};
  if (::stat(Path.c_str(), &info) != 0) return std::nullopt;
  TFileIdentity identity;
  identity.Device = static_cast<uint64_t>(info.st_dev);
  identity.Inode = static_cast<uint64_t>(info.st_ino);
  identity.Size = static_cast<int64_t>(info.st_size);
  identity.ModifiedSeconds = static_cast<int64_t>(info.st_mtim.tv_sec);
  identity.ModifiedNanoseconds = static_cast<int64_t>(info.st_mtim.tv_nsec);
  return identity;
}

bool FileChangedSince(const std::string& Path, const std::optional<TFileIdentity>& Known) {
  if (!Known) return false;
  const std::optional<TFileIdentity> now = FileIdentityOf(Path);
  return now && *now != *Known;
}

bool SameFile(const std::string& A, const std::string& B) {
  namespace fs = std::filesystem;
  std::error_code error;
  if (A == B || fs::absolute(A, error).lexically_normal() == fs::absolute(B, error).lexically_normal()) return true;
  // With an error_code, a failure gives false instead of an exception.
  return fs::equivalent(A, B, error);
}

}  // namespace quilvane
