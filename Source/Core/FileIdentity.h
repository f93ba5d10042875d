#pragma once
// What tells one version of a file from another without reading it: the device and inode
// (a save by rename makes a new one), the size and the modification time to the
// nanosecond. A document remembers its file's identity when it reads or writes the file;
// a different one later means another program changed the file meanwhile.

#include <cstdint>
#include <optional>
#include <string>

namespace quilvane {

struct TFileIdentity {
  uint64_t Device = 0;
  uint64_t Inode = 0;
  int64_t Size = 0;
  int64_t ModifiedSeconds = 0;
  int64_t ModifiedNanoseconds = 0;

  friend bool operator==(const TFileIdentity&, const TFileIdentity&) = default;
};

// The identity of the file Path names (following links, as reading it does); nothing
// when it cannot be examined (gone, unreadable folder).
std::optional<TFileIdentity> FileIdentityOf(const std::string& Path);

// Whether the file at Path is no longer the version Known describes. A file that cannot
// be examined now counts as unchanged: there is nothing there a save could lose. Nothing
// known (a file never read or written) counts as unchanged too.
bool FileChangedSince(const std::string& Path, const std::optional<TFileIdentity>& Known);

// Whether two names reach one file: the same path once made absolute and normal, or one
// file by two names (a link, another spelling). Names that cannot be examined are
// different unless their paths match.
bool SameFile(const std::string& A, const std::string& B);

}  // namespace quilvane
