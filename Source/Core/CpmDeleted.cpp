// Deleted files: telling apart the files whose entries share a name, and recovering one.

#include <algorithm>
#include <string>
#include <vector>

#include "CpmEntry.h"
#include "CpmFileSystem.h"
#include "Utils.h"

namespace quilvane {

using namespace cpm_entry;

// Deleted entries of one name as the files they were. Files of one name in several users
// leave entries for the same extents; each such file is a chain from its first extent
// through full entries, continued by the entry whose blocks follow on most closely.
std::vector<std::vector<int32_t>> TCpmFileSystem::SplitDeleted(std::vector<int32_t> Indices) const {
  const int32_t mask = FLayout.GetExtentMask();
  const int32_t pointers = FLayout.GetPointersPerEntry();
  auto extentOf = [&](int32_t i) { return (Entry(i)[DeExtentHigh] & 0x3F) * 32 + (Entry(i)[DeExtent] & 0x1F); };
  auto numberOf = [&](int32_t i) { return extentOf(i) / (mask + 1); };
  std::stable_sort(Indices.begin(), Indices.end(), [&](int32_t a, int32_t b) { return numberOf(a) < numberOf(b); });
  bool repeated = false;
  for (size_t k = 1; k < Indices.size(); ++k) repeated = repeated || numberOf(Indices[k]) == numberOf(Indices[k - 1]);
  // One file's entries, however damaged, stay one file.
  if (!repeated) return {Indices};
  auto firstBlock = [&](int32_t i) {
    for (int32_t s = 0; s < pointers; ++s)
      if (const uint16_t b = Pointer(i, s)) return int64_t{b};
    return int64_t{-1};
  };
  auto lastBlock = [&](int32_t i) {
    for (int32_t s = pointers; s-- > 0;)
      if (const uint16_t b = Pointer(i, s)) return int64_t{b};
    return int64_t{-1};
  };
  std::vector<std::vector<int32_t>> chains;
  for (const int32_t i : Indices) {
    std::vector<int32_t>* best = nullptr;
    int64_t bestKey = 0;
    for (std::vector<int32_t>& chain : chains) {
      const int32_t tail = chain.back();
      const bool full = Entry(tail)[DeRecords] == RecordsPerExtent && (extentOf(tail) & mask) == mask;
      if (numberOf(tail) + 1 != numberOf(i) || !full) continue;
      // Blocks are handed out upwards, so the nearest tail below this entry's first block wins.
      const int64_t gap = firstBlock(i) - lastBlock(tail);
      const int64_t key = gap > 0 ? gap : 0x20000 - gap;
      if (!best || key < bestKey) {
        best = &chain;
        bestKey = key;
      }
    }
    if (best)
      best->push_back(i);
    else
      chains.push_back({i});
  }
  return chains;
}

std::string TCpmFileSystem::RecoverFile(const TCpmFile& File, uint8_t User) {
  const TCpmFile* file = Owner(File);
  if (!file || !file->Deleted) return "The file is no longer among the deleted files.";
  if (User > 15) return "The user number must be 0 to 15.";
  if (!file->Recoverable)
    return file->Name + " cannot be recovered: its entries are incomplete or its blocks are in use.";
  if (Find(User, file->RawName)) return Format("A file %s already exists in user %d.", file->Name.c_str(), User);
  for (const int32_t i : file->Entries) Entry(i)[DeUser] = User;
  WriteDirectory();
  Reread();
  return "";
}

}  // namespace quilvane
