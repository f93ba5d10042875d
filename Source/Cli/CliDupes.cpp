// dupes: the catalogue grouped by disk hash, then by files hash across disks, each group
// with what differs between its images.

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <map>
#include <memory>
#include <optional>

#include "Catalog.h"
#include "CliCatalog.h"
#include "CliCommands.h"
#include "CliOutput.h"
#include "Containers.h"

using namespace quilvane;

namespace cli {

namespace {

// What dupes keeps of a record: enough to group it and to say what differs.
struct TKept {
  std::string Image;  // path, and ": member" inside an archive
  // Kept apart from Image because FirstDifferentTrack needs both to load the image again.
  std::string Path, Member;
  TSha256Digest Disk{};
  // Unset when the record has no files hash; such an image can still join a group by disk hash.
  std::optional<TSha256Digest> Files;
  TSha256Digest Order{};  // the files' names in directory order
  int64_t FileCount = -1, FreeBytes = -1;
  std::string Container, Variant, Creator, Format, Protection, Boot, FileSystem;
  int Sides = 0, Tracks = 0;
  bool Damaged = false;
};

// Copies what the grouping and the comparison need, so the record itself can go once its batch is
// handled.
TKept Keep(const TCatalogRecord& R) {
  TKept kept;
  kept.Path = R.Path;
  kept.Member = R.Member;
  kept.Image = R.Member.empty() ? R.Path : R.Path + ": " + R.Member;
  kept.Disk = R.DiskHash;
  kept.Files = R.FilesHash;
  TSha256 order;
  for (const std::string& name : R.Files) {
    // The length before each name marks where it starts, so "AB", "C" and "A", "BC" hash
    // differently although their letters run together the same.
    order.AddByte(static_cast<uint8_t>(name.size()));
    order.Add(reinterpret_cast<const uint8_t*>(name.data()), name.size());
  }
  kept.Order = order.Finish();
  kept.FileCount = R.FileCount;
  kept.FreeBytes = R.FreeBytes;
  kept.Container = R.Container;
  kept.Variant = R.Variant;
  kept.Creator = R.Creator;
  kept.Format = R.Format;
  kept.Protection = R.Protection;
  kept.Boot = R.Boot;
  kept.FileSystem = R.FileSystem;
  kept.Sides = R.Sides;
  kept.Tracks = R.Tracks;
  kept.Damaged = R.Damaged;
  return kept;
}

// The first track whose sectors differ between two images, from the images themselves:
// what the records cannot tell ("track 3 of side 0"); empty when it cannot be told.
std::string FirstDifferentTrack(const TKept& A, const TKept& B) {
  // Gives null unless the load yields exactly one image, so an archive member must be named well
  // enough to single it out.
  auto load = [](const TKept& K) -> std::unique_ptr<TDSKImage> {
    TContainerOptions options;
    options.Member = K.Member;
    TContainerLoad load = LoadAnyFile(K.Path, options);
    if (load.Images.size() != 1) return nullptr;
    return std::move(load.Images[0].Image);
  };
  const std::unique_ptr<TDSKImage> a = load(A), b = load(B);
  if (!a || !b) return "";
  const TDSKDisk &da = a->Disk(), &db = b->Disk();
  // Goes through all tracks of side 0 before side 1, up to the larger side count. A missing side
  // counts as having no tracks, so one side against two ends at "track 0 of side 1" when side 0
  // matches.
  for (size_t s = 0; s < std::max(da.Side.size(), db.Side.size()); ++s)
    for (size_t t = 0;; ++t) {
      const TDSKTrack* ta = s < da.Side.size() && t < da.Side[s]->Track.size() ? da.Side[s]->Track[t].get() : nullptr;
      const TDSKTrack* tb = s < db.Side.size() && t < db.Side[s]->Track.size() ? db.Side[s]->Track[t].get() : nullptr;
      // The inner loop's only end without a difference. With 40 and 42 matching tracks, index 40
      // exists in one image only and is reported.
      if (!ta && !tb) break;
      const std::string where = "track " + std::to_string(t) + " of side " + std::to_string(s);
      if (!ta || !tb) return where;
      if (ta->Sector.size() != tb->Sector.size()) return where;
      for (size_t k = 0; k < ta->Sector.size(); ++k) {
        const TDSKSector &x = *ta->Sector[k], &y = *tb->Sector[k];
        // Sectors are paired by position, so the same sectors in another order count as different.
        // The stored sizes must match before the byte loop below, which indexes both sectors by
        // the size of x.
        if (x.Track != y.Track || x.Side != y.Side || x.ID != y.ID || x.FDCSize != y.FDCSize ||
            x.FDCStatus != y.FDCStatus || x.StoredSize() != y.StoredSize())
          return where;
        for (size_t i = 0; i < x.StoredSize(); ++i)
          if (x.StoredByte(i) != y.StoredByte(i)) return where;
      }
    }
  return "";
}

// What differs between the group's images, from its first: "creator, free space,
// directory order".
std::string Differences(const std::vector<const TKept*>& Group, bool SameDisk) {
  std::vector<std::string> found;
  // Adds a phrase once however many images differ in it. The phrases keep the order in which they
  // were first met, image by image.
  auto note = [&](bool Differs, const char* What) {
    if (Differs && std::find(found.begin(), found.end(), What) == found.end()) found.push_back(What);
  };
  const TKept& first = *Group.front();
  for (const TKept* other : Group) {
    note(other->Container != first.Container, "container");
    // Noted only when both images have a variant; an empty one says nothing to compare.
    note(other->Variant != first.Variant && !other->Variant.empty() && !first.Variant.empty(), "DSK variant");
    note(other->Creator != first.Creator, "creator");
    note(other->Sides != first.Sides || other->Tracks != first.Tracks, "sides or tracks");
    note(other->Format != first.Format, "format");
    note(other->Protection != first.Protection, "protection");
    note(other->Boot != first.Boot, "boot sector");
    note(other->Damaged != first.Damaged, "damage");
    note(other->FileSystem != first.FileSystem, "file system");
    note(other->FreeBytes != first.FreeBytes, "free space");
    note(other->Order != first.Order, "directory order");
  }
  // Loading images again is costly, so it happens only when the records show no difference, and
  // only for the first image whose disk hash is not that of the group's first.
  if (!SameDisk && found.empty())
    for (const TKept* other : Group)
      if (other->Disk != first.Disk) {
        const std::string where = FirstDifferentTrack(first, *other);
        found.push_back(where.empty() ? "sectors outside the files" : "sectors outside the files, from " + where);
        break;
      }
  // Reached only for groups of one disk hash: a files group has at least two, so the step above
  // has added a phrase.
  if (found.empty()) return "the file name only";
  std::string line;
  for (const std::string& what : found) line += (line.empty() ? "" : ", ") + what;
  return line;
}

}  // namespace

// Collects the readable records, groups them by each hash in turn, and builds the whole report
// before writing it. The groups go to stdout, errors and the closing counts to stderr.
int RunDupes(const TCatalogArguments& A) {
  ReadNotMap();
  TCatalogWalk walk(A.Paths, A.Recursive);
  std::vector<TKept> kept;
  size_t unreadable = 0;
  CatalogInOrder(walk, JobsOf(A), [&](TRecords& Records) {
    for (const TCatalogRecord& record : Records) {
      if (!record.Ok()) {
        ++unreadable;
        std::cerr << "quilvane-cli: " << TerminalNative(record.Path)
                  << (record.Member.empty() ? "" : ": " + TerminalNative(record.Member))
                  << ": error: " << TerminalNative(record.Error) << '\n';
        continue;
      }
      kept.push_back(Keep(record));
    }
  });
  // Groups in the order their first image came.
  std::map<TSha256Digest, std::vector<const TKept*>> byDisk, byFiles;
  // The maps iterate by hash value, so these lists keep the order of arrival; a hash is added when
  // its group is still empty.
  std::vector<TSha256Digest> diskOrder, filesOrder;
  // The groups hold pointers into kept, so this starts only when kept is complete: a later
  // push_back could move its elements.
  for (const TKept& k : kept) {
    auto& disk = byDisk[k.Disk];
    if (disk.empty()) diskOrder.push_back(k.Disk);
    disk.push_back(&k);
    // Blank directories all share one files hash: no news that they match.
    if (!k.Files || k.FileCount <= 0) continue;
    auto& files = byFiles[*k.Files];
    if (files.empty()) filesOrder.push_back(*k.Files);
    files.push_back(&k);
  }
  std::string out;
  size_t groups = 0;
  for (const TSha256Digest& hash : diskOrder) {
    const auto& group = byDisk[hash];
    if (group.size() < 2) continue;
    ++groups;
    // The 12 digits are a label only; grouping compares whole digests.
    out += "Same disk (disk hash " + DigestHex(hash).substr(0, 12) + "), " +
           Counted(static_cast<long long>(group.size()), "image", "images") + ":\n";
    for (const TKept* k : group) out += "  " + TerminalNative(k->Image) + "\n";
    out += "  differ in: " + Differences(group, true) + "\n";
  }
  for (const TSha256Digest& hash : filesOrder) {
    const auto& group = byFiles[hash];
    // Files groups whose images all share one disk hash are left out, as the first list has them
    // already. Disk hashes X, X, Y give a disk group of two and a files group of all three.
    const bool severalDisks =
        std::any_of(group.begin(), group.end(), [&](const TKept* k) { return k->Disk != group.front()->Disk; });
    if (!severalDisks) continue;
    ++groups;
    out += "Same files, other disks (files hash " + DigestHex(hash).substr(0, 12) + "), " +
           Counted(static_cast<long long>(group.size()), "image", "images") + ":\n";
    for (const TKept* k : group)
      out += "  " + TerminalNative(k->Image) + "  (disk hash " + DigestHex(k->Disk).substr(0, 12) + ")\n";
    out += "  differ in: " + Differences(group, false) + "\n";
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  // Flushed before the test, because a failure such as a full disk may show only when the buffer
  // is written out.
  std::fflush(stdout);
  if (std::ferror(stdout)) {
    std::cerr << "quilvane-cli: dupes: the output could not be written\n";
    return ExitFailed;
  }
  // The first count includes the unreadable ones: 10 kept and 2 failed read as "12 images read, 2
  // unreadable".
  std::cerr << Counted(static_cast<long long>(kept.size() + unreadable), "image", "images") << " read, "
            << Counted(static_cast<long long>(unreadable), "unreadable", "unreadable") << ", "
            << Counted(static_cast<long long>(groups), "group", "groups") << '\n';
  return groups ? ExitOk : ExitNotFound;
}

}  // namespace cli
