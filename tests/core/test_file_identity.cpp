#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <functional>

#include "AtomicFile.h"
#include "DskBuilder.h"
#include "FileIdentity.h"

using namespace quilvane;

namespace {

// Sets the file's modification time to the second and nanosecond given.
void SetModified(const std::string& Path, int64_t Seconds, long Nanoseconds) {
  const timespec times[2] = {{static_cast<time_t>(Seconds), Nanoseconds}, {static_cast<time_t>(Seconds), Nanoseconds}};
  ASSERT_EQ(utimensat(AT_FDCWD, Path.c_str(), times, 0), 0);
}

}  // namespace

TEST(FileIdentity, ReadsTheFileAsItIs) {
  test::TempDir dir;
  const std::string path = dir.File("a.dsk");
  test::WriteFile(path, std::vector<uint8_t>(300, 0xE5));
  SetModified(path, 1'700'000'000, 123'456'789);
  const std::optional<TFileIdentity> identity = FileIdentityOf(path);
  ASSERT_TRUE(identity);
  EXPECT_EQ(identity->Size, 300);
  EXPECT_EQ(identity->ModifiedSeconds, 1'700'000'000);
  EXPECT_EQ(identity->ModifiedNanoseconds, 123'456'789);
  EXPECT_EQ(FileIdentityOf(path), identity);
  EXPECT_FALSE(FileChangedSince(path, identity));
  EXPECT_FALSE(FileIdentityOf(dir.File("missing.dsk")));
}

// Each way another program can leave a different version of the file is seen, even one
// that keeps the size and the second of the modification time.
TEST(FileIdentity, EveryKindOfChangeIsSeen) {
  test::TempDir dir;
  const std::string path = dir.File("a.dsk");
  const std::vector<uint8_t> bytes(256, 0xE5);
  const std::pair<const char*, std::function<void()>> changes[] = {
      {"same size, same second, other nanosecond", [&] { SetModified(path, 1'700'000'000, 2); }},
      {"other second", [&] { SetModified(path, 1'700'000'001, 1); }},
      {"grown, time put back",
       [&] {
         test::WriteFile(path, std::vector<uint8_t>(257, 0xE5));
         SetModified(path, 1'700'000'000, 1);
       }},
      {"replaced by rename, time put back",
       [&] {
         TAtomicFileSink sink(path);
         sink.Write(bytes.data(), bytes.size());
         sink.Commit();
         SetModified(path, 1'700'000'000, 1);
       }},
  };
  for (const auto& [what, change] : changes) {
    test::WriteFile(path, bytes);
    SetModified(path, 1'700'000'000, 1);
    const std::optional<TFileIdentity> before = FileIdentityOf(path);
    ASSERT_TRUE(before) << what;
    change();
    EXPECT_TRUE(FileChangedSince(path, before)) << what;
    EXPECT_NE(FileIdentityOf(path), before) << what;
  }
}

TEST(FileIdentity, NothingToLoseCountsAsUnchanged) {
  test::TempDir dir;
  const std::string path = dir.File("a.dsk");
  test::WriteFile(path, {1, 2, 3});
  const std::optional<TFileIdentity> before = FileIdentityOf(path);
  EXPECT_FALSE(FileChangedSince(path, std::nullopt));
  std::filesystem::remove(path);
  EXPECT_FALSE(FileChangedSince(path, before));
}

// Two names are one file when their paths agree once made absolute and normal, or when
// they reach the same file; the save's "is this the file I read" and the window's
// "is this image open" both ask this.
TEST(SameFile, NamesThatReachOneFile) {
  namespace fs = std::filesystem;
  test::TempDir dir;
  const std::string real = dir.File("real.dsk");
  test::WriteFile(real, {1, 2, 3});
  test::WriteFile(dir.File("other.dsk"), {1, 2, 3});
  fs::create_directory(dir.File("sub"));
  fs::create_symlink("real.dsk", dir.File("link.dsk"));
  fs::create_hard_link(real, dir.File("hard.dsk"));
  struct Case {
    std::string A, B;
    bool Same;
  };
  const Case cases[] = {
      {real, real, true},
      {real, dir.File("sub/../real.dsk"), true},
      {real, dir.File("./real.dsk"), true},
      {real, dir.File("link.dsk"), true},
      {real, dir.File("hard.dsk"), true},
      {real, dir.File("other.dsk"), false},
      {real, dir.File("gone.dsk"), false},
      {dir.File("gone.dsk"), dir.File("sub/../gone.dsk"), true},
      {dir.File("gone.dsk"), dir.File("missing.dsk"), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SameFile(c.A, c.B), c.Same) << c.A << " / " << c.B;
    EXPECT_EQ(SameFile(c.B, c.A), c.Same) << c.B << " / " << c.A;
  }
}
