// Saves that cannot complete: each ends in a TDSKStreamError naming the file and the
// reason, the file that was there keeps every byte, no temporary file stays behind,
// and the image still refers to what it referred to before.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <thread>

#include "AtomicFile.h"
#include "DskBuilder.h"

namespace fs = std::filesystem;

namespace {

const std::vector<uint8_t> OldBytes = {'o', 'l', 'd', 0, 0xE5};

size_t Entries(const fs::path& Folder) {
  return static_cast<size_t>(std::distance(fs::directory_iterator(Folder), {}));
}

// Runs a save that must fail and returns the error it gave.
TDSKStreamError FailedSave(TDSKImage& Image, const std::string& Path, TDSKImageFormat Format = diStandardDSK) {
  Image.SetFileName("before.dsk");
  Image.SetIsChanged(true);
  try {
    Image.SaveFile(Path, Format, false, false);
  } catch (const TDSKStreamError& error) {
    EXPECT_EQ(Image.FileName(), "before.dsk");
    EXPECT_TRUE(Image.IsChanged());
    return error;
  }
  ADD_FAILURE() << "saving " << Path << " did not fail";
  return TDSKStreamError(Path, "");
}

// Permissions do not stop root, so those cases only mean something for other users.
bool RunningAsRoot() { return ::geteuid() == 0; }

struct FailAfterGuard {
  explicit FailAfterGuard(long long Bytes) { TAtomicFileSink::SetFailAfter(Bytes); }
  ~FailAfterGuard() { TAtomicFileSink::SetFailAfter(-1); }
};

}  // namespace

TEST(SaveFaults, WriteFailingAnywhereKeepsTheOldFile) {
  auto image = test::MakeImage(2, 3, 9, 512);
  const long long total = 256 + 6 * 4864;
  // In the header, at the first track, inside a later track, on the last byte.
  for (const long long failAfter : {0LL, 255LL, 256LL, 256LL + 4864 * 3 + 100, total - 1}) {
    test::TempDir dir;
    const std::string target = dir.File("disk.dsk");
    test::WriteFile(target, OldBytes);
    TDSKStreamError error("", "");
    {
      FailAfterGuard fail(failAfter);
      error = FailedSave(*image, target, diStandardDSK);
    }
    EXPECT_EQ(error.Path(), target) << failAfter;
    EXPECT_EQ(error.Reason(), std::strerror(ENOSPC)) << failAfter;
    EXPECT_EQ(test::ReadFile(target), OldBytes) << failAfter;
    EXPECT_EQ(Entries(dir.Path()), 1u) << "temporary left behind after failing at " << failAfter;
  }
  // One byte more room and the same save goes through.
  test::TempDir dir;
  FailAfterGuard fail(total);
  ASSERT_TRUE(image->SaveFile(dir.File("disk.dsk"), diStandardDSK, false, false));
  EXPECT_EQ(test::ReadFile(dir.File("disk.dsk")).size(), static_cast<size_t>(total));
}

TEST(SaveFaults, TargetsThatCannotBeWritten) {
  struct Case {
    const char* Name;
    std::function<std::string(const test::TempDir&)> Prepare;  // returns the path to save to
    std::string Reason;
    bool NeedsPermissions;
  };
  const Case cases[] = {
      {"folder that does not exist", [](const test::TempDir& d) { return d.File("missing/disk.dsk"); },
       std::strerror(ENOENT), false},
      {"target is a folder",
       [](const test::TempDir& d) {
         fs::create_directory(d.File("disk.dsk"));
         test::WriteFile(d.File("disk.dsk/inside"), OldBytes);
         return d.File("disk.dsk");
       },
       "it is a folder, not a file", false},
      {"read-only folder",
       [](const test::TempDir& d) {
         fs::create_directory(d.File("locked"));
         test::WriteFile(d.File("locked/disk.dsk"), OldBytes);
         fs::permissions(d.File("locked"), fs::perms::owner_read | fs::perms::owner_exec);
         return d.File("locked/disk.dsk");
       },
       std::strerror(EACCES), true},
      {"read-only file",
       [](const test::TempDir& d) {
         test::WriteFile(d.File("disk.dsk"), OldBytes);
         fs::permissions(d.File("disk.dsk"), fs::perms::owner_read);
         return d.File("disk.dsk");
       },
       std::strerror(EACCES), true},
  };
  auto image = test::MakeImage(1, 2, 9, 512);
  for (const auto& c : cases) {
    if (c.NeedsPermissions && RunningAsRoot()) {
      std::printf("skipped \"%s\": running as root, where permissions do not stop a write\n", c.Name);
      continue;
    }
    test::TempDir dir;
    const std::string target = c.Prepare(dir);
    std::vector<std::pair<fs::path, std::vector<uint8_t>>> before;
    for (const auto& entry : fs::recursive_directory_iterator(dir.Path()))
      before.emplace_back(entry.path(),
                          entry.is_regular_file() ? test::ReadFile(entry.path().string()) : std::vector<uint8_t>{});
    const TDSKStreamError error = FailedSave(*image, target);
    EXPECT_EQ(error.Path(), target) << c.Name;
    EXPECT_EQ(error.Reason(), c.Reason) << c.Name;
    EXPECT_NE(std::string(error.what()).find(target), std::string::npos) << c.Name;
    // Every file and folder as it was, and nothing new.
    std::vector<std::pair<fs::path, std::vector<uint8_t>>> after;
    for (const auto& entry : fs::recursive_directory_iterator(dir.Path()))
      after.emplace_back(entry.path(),
                         entry.is_regular_file() ? test::ReadFile(entry.path().string()) : std::vector<uint8_t>{});
    EXPECT_EQ(after, before) << c.Name;
  }
}

TEST(SaveFaults, SavingKeepsThePermissionsAndLinksOfTheOldFile) {
  test::TempDir dir;
  auto image = test::MakeImage(1, 2, 9, 512);
  const std::string real = dir.File("real.dsk");
  test::WriteFile(real, OldBytes);
  fs::permissions(real, fs::perms::owner_read | fs::perms::owner_write);
  fs::create_symlink("real.dsk", dir.File("link.dsk"));

  ASSERT_TRUE(image->SaveFile(dir.File("link.dsk"), diExtendedDSK, false, false));
  EXPECT_TRUE(fs::is_symlink(dir.File("link.dsk")));
  EXPECT_EQ(test::ReadFile(real).size(), 256u + 2 * 4864);
  EXPECT_EQ(fs::status(real).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(Entries(dir.Path()), 2u);
}

// Opening what is not a plain file gives the same clear errors, and a source without
// an end is read no further than its header describes.
TEST(LoadFaults, FoldersDevicesAndPipes) {
  test::TempDir dir;
  const TLoadResult folder = LoadImageFile(dir.Path().string());
  EXPECT_EQ(folder.Status, lsFailed) << "a folder loaded";
  EXPECT_EQ(folder.Reason, std::strerror(EISDIR));

  if (fs::exists("/dev/zero")) {
    const TLoadResult zeros = LoadImageFile("/dev/zero");
    EXPECT_EQ(zeros.Status, lsNotDSK);
    EXPECT_EQ(zeros.Reason, "Unknown file type. Load aborted.");
  }

  // A whole image through a pipe, longer than one read.
  auto image = test::MakeImage(2, 10, 9, 512);
  TVectorSink sink;
  ASSERT_TRUE(image->SaveFileDSK(sink, diExtendedDSK, false));
  const std::string fifo = dir.File("pipe.dsk");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::thread writer([&] { test::WriteFile(fifo, sink.Buffer); });
  TLoadResult loaded = LoadImageFile(fifo);
  writer.join();
  ASSERT_TRUE(loaded.Image);
  const TDSKImage& piped = *loaded.Image;
  EXPECT_FALSE(piped.Corrupt());
  EXPECT_EQ(piped.FileSize(), static_cast<int64_t>(sink.Buffer.size()));
  EXPECT_EQ(piped.Disk().Side[1]->Track[9]->Sector[8]->Data[511],
            image->Disk().Side[1]->Track[9]->Sector[8]->Data[511]);
}
