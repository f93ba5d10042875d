// Saves that cannot complete: each ends in a TDSKStreamError naming the file and the
// reason, the file that was there keeps every byte, no temporary file stays behind,
// and the image still refers to what it referred to before.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "AtomicFile.h"
#include "DskBuilder.h"

using namespace quilvane;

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

// Runs Body in a child process and returns its wait status.
int InChild(const std::function<void()>& Body) {
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child == 0) {
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);  // the signals that end it must not leave a core file
    Body();
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return status;
}

std::vector<std::string> Names(const fs::path& Folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(Folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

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

namespace {

struct UnwritableCase {
  const char* Name;
  std::function<std::string(const test::TempDir&)> Prepare;  // returns the path to save to
  std::string Reason;
};

// Each save fails naming the target and the reason, and leaves every file as it was.
void ExpectUnwritable(const std::vector<UnwritableCase>& Cases) {
  auto image = test::MakeImage(1, 2, 9, 512);
  for (const auto& c : Cases) {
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

}  // namespace

TEST(SaveFaults, TargetsThatCannotBeWritten) {
  ExpectUnwritable({
      {"folder that does not exist", [](const test::TempDir& d) { return d.File("missing/disk.dsk"); },
       std::strerror(ENOENT)},
      {"target is a folder",
       [](const test::TempDir& d) {
         fs::create_directory(d.File("disk.dsk"));
         test::WriteFile(d.File("disk.dsk/inside"), OldBytes);
         return d.File("disk.dsk");
       },
       "it is a folder, not a file"},
  });
}

TEST(SaveFaults, TargetsThatPermissionsForbid) {
  if (RunningAsRoot()) GTEST_SKIP() << "running as root, where permissions do not stop a write";
  ExpectUnwritable({
      {"read-only folder",
       [](const test::TempDir& d) {
         fs::create_directory(d.File("locked"));
         test::WriteFile(d.File("locked/disk.dsk"), OldBytes);
         fs::permissions(d.File("locked"), fs::perms::owner_read | fs::perms::owner_exec);
         return d.File("locked/disk.dsk");
       },
       std::strerror(EACCES)},
      {"read-only file",
       [](const test::TempDir& d) {
         test::WriteFile(d.File("disk.dsk"), OldBytes);
         fs::permissions(d.File("disk.dsk"), fs::perms::owner_read);
         return d.File("disk.dsk");
       },
       std::strerror(EACCES)},
  });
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

// A signal that ends the program mid-save takes the temporary with it; the old file stays.
TEST(SaveFaults, SignalsDuringTheWriteRemoveTheTemporary) {
  auto image = test::MakeImage(1, 40, 9, 512);
  struct sigaction before {};
  ::sigaction(SIGTERM, nullptr, &before);
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
    struct sigaction current {};
    ::sigaction(signal, nullptr, &current);
    if (current.sa_handler == SIG_IGN) continue;  // ignored (nohup): it ends no save
    test::TempDir dir;
    const std::string target = dir.File("disk.dsk");
    test::WriteFile(target, OldBytes);
    const int status = InChild([&] {
      TAtomicFileSink sink(target);
      const std::vector<uint8_t> bytes(100000, 0xE5);
      sink.Write(bytes.data(), bytes.size());
      std::fflush(nullptr);
      if (Entries(dir.Path()) != 2) ::_exit(3);  // the temporary must exist before the signal
      ::raise(signal);
      ::_exit(4);
    });
    ASSERT_TRUE(WIFSIGNALED(status)) << "signal " << signal << ", status " << status;
    EXPECT_EQ(WTERMSIG(status), signal);
    EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"disk.dsk"}) << "signal " << signal;
    EXPECT_EQ(test::ReadFile(target), OldBytes);
  }
  // Past the file size limit (ulimit -f) the write raises SIGXFSZ.
  test::TempDir dir;
  const std::string target = dir.File("disk.dsk");
  test::WriteFile(target, OldBytes);
  const int status = InChild([&] {
    const rlimit small{65536, 65536};
    ::setrlimit(RLIMIT_FSIZE, &small);
    test::RecordBoxes boxes;
    try {
      image->SaveFile(target, diStandardDSK, false, false);
    } catch (...) {
      ::_exit(5);
    }
    ::_exit(6);
  });
  ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
  EXPECT_EQ(WTERMSIG(status), SIGXFSZ);
  EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"disk.dsk"});
  EXPECT_EQ(test::ReadFile(target), OldBytes);
  // Once no save runs, the program's own handling is back.
  struct sigaction after {};
  ::sigaction(SIGTERM, nullptr, &after);
  EXPECT_EQ(after.sa_handler, before.sa_handler);
}

// What a save killed outright (SIGKILL, a crash, a power cut) leaves behind is swept up
// by the next save of the same target; other files, and a save still in progress, stay.
TEST(SaveFaults, NextSaveSweepsStaleTemporariesOfItsTarget) {
  test::TempDir dir;
  const std::string target = dir.File("disk.dsk");
  test::WriteFile(target, OldBytes);
  TAtomicFileSink running(target);  // a save still writing
  const std::string runningTemp = fs::path(running.TemporaryPath()).filename().string();
  const int status = InChild([&] {
    TAtomicFileSink sink(target);
    const std::vector<uint8_t> bytes(5000, 0xE5);
    sink.Write(bytes.data(), bytes.size());
    std::fflush(nullptr);
    ::raise(SIGKILL);
  });
  ASSERT_TRUE(WIFSIGNALED(status));
  ASSERT_EQ(Entries(dir.Path()), 3u);  // the killed save's temporary beside the running one

  const std::string prefix = TAtomicFileSink::TemporaryPrefix(target);
  const std::vector<std::string> others = {
      TAtomicFileSink::TemporaryPrefix(dir.File("other.dsk")) + "abc123.tmp",  // another target's
      prefix + "abc12.tmp",                                                    // not our pattern
      prefix + "ABC123.tmp",
      prefix + "abc123.tmp.keep",
      "disk.dsk.bak",
  };
  for (const std::string& name : others) test::WriteFile(dir.File(name), OldBytes);
  test::WriteFile(dir.File(prefix + "zzz999.tmp"), OldBytes);  // ours, stale

  auto image = test::MakeImage(1, 2, 9, 512);
  ASSERT_TRUE(image->SaveFile(target, diStandardDSK, false, false));
  std::vector<std::string> expected = others;
  expected.push_back("disk.dsk");
  expected.push_back(runningTemp);
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Names(dir.Path()), expected);
  EXPECT_EQ(test::ReadFile(target).size(), 256u + 2 * 4864);
}

// Saves of many files into one folder read it once, yet what another program leaves there
// between them, or what a killed save of ours left, is still swept by the next save of
// that target, in this folder or another one.
TEST(SaveFaults, SweepsAfterEarlierSavesIntoTheSameFolder) {
  test::TempDir dir;
  fs::create_directory(dir.File("sub"));
  auto image = test::MakeImage(1, 2, 9, 512);
  for (const char* name : {"a.dsk", "b.dsk", "a.dsk", "sub/c.dsk"})
    ASSERT_TRUE(image->SaveFile(dir.File(name), diStandardDSK, false, false)) << name;
  const std::vector<std::string> before = Names(dir.Path());

  for (const char* name : {"a.dsk", "b.dsk", "sub/c.dsk"}) {
    const std::string target = dir.File(name);
    const std::string stale =
        (fs::path(target).parent_path() / (TAtomicFileSink::TemporaryPrefix(target) + "q1w2e3.tmp")).string();
    test::WriteFile(stale, OldBytes);
    // A killed save of ours leaves one too, made after this process read the folder.
    const int status = InChild([&] {
      TAtomicFileSink sink(target);
      std::fflush(nullptr);
      ::raise(SIGKILL);
    });
    ASSERT_TRUE(WIFSIGNALED(status));
    ASSERT_TRUE(image->SaveFile(target, diStandardDSK, false, false)) << name;
    EXPECT_EQ(Names(dir.Path()), before) << name;
    EXPECT_EQ(Names(dir.File("sub")), std::vector<std::string>{"c.dsk"}) << name;
  }
}

// In a folder of thousands of files, which a save does not read whole, what a killed save
// left is still found and swept by the next save of that target, and one still being
// written stays.
TEST(SaveFaults, SweepsInFoldersOfThousandsOfFiles) {
  test::TempDir dir;
  for (int i = 0; i < 4000; ++i) std::ofstream(dir.File("file-" + std::to_string(10000 + i) + ".dsk"));
  const std::string target = dir.File("disk.dsk");
  test::WriteFile(target, OldBytes);
  TAtomicFileSink running(target);
  const std::string runningTemp = fs::path(running.TemporaryPath()).filename().string();
  for (int killed = 0; killed < 2; ++killed) {
    const int status = InChild([&] {
      TAtomicFileSink sink(target);
      std::fflush(nullptr);
      ::raise(SIGKILL);
    });
    ASSERT_TRUE(WIFSIGNALED(status));
  }
  auto ours = [&] {
    std::vector<std::string> names;
    for (const std::string& name : Names(dir.Path()))
      if (name.starts_with(TAtomicFileSink::TemporaryPrefix(target))) names.push_back(name);
    return names;
  };
  ASSERT_EQ(ours().size(), 2u);  // the second killed save swept up the first one's
  auto image = test::MakeImage(1, 2, 9, 512);
  ASSERT_TRUE(image->SaveFile(target, diStandardDSK, false, false));
  EXPECT_EQ(ours(), std::vector<std::string>{runningTemp});
  EXPECT_EQ(Entries(dir.Path()), 4000u + 2);
}

namespace {

struct NodeCase {
  const char* Name;
  std::function<bool(const test::TempDir&)> Prepare;  // makes d/target; false when it cannot
  std::string Reason;
};

// The save is refused with the reason, and the folder's entries keep their kinds.
void ExpectRefusedNode(const NodeCase& c, const test::TempDir& dir) {
  auto image = test::MakeImage(1, 2, 9, 512);
  std::vector<std::pair<std::string, fs::file_type>> before;
  for (const auto& entry : fs::directory_iterator(dir.Path()))
    before.emplace_back(entry.path().filename().string(), entry.symlink_status().type());
  std::sort(before.begin(), before.end());
  const TDSKStreamError error = FailedSave(*image, dir.File("target"));
  EXPECT_EQ(error.Path(), dir.File("target")) << c.Name;
  EXPECT_EQ(error.Reason(), c.Reason) << c.Name;
  std::vector<std::pair<std::string, fs::file_type>> after;
  for (const auto& entry : fs::directory_iterator(dir.Path()))
    after.emplace_back(entry.path().filename().string(), entry.symlink_status().type());
  std::sort(after.begin(), after.end());
  EXPECT_EQ(after, before) << c.Name;
}

}  // namespace

// Only a regular file, or a link to one, is replaced; anything else is refused as it is.
TEST(SaveFaults, TargetsThatAreNotRegularFilesAreRefused) {
  const auto socketAt = [](const std::string& Path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, Path.c_str(), sizeof(address.sun_path) - 1);
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    ::close(fd);
    return bound;
  };
  const NodeCase cases[] = {
      {"FIFO", [](const test::TempDir& d) { return ::mkfifo(d.File("target").c_str(), 0600) == 0; },
       "it is a pipe (FIFO), not a file"},
      {"link to a FIFO",
       [](const test::TempDir& d) {
         fs::create_symlink("fifo", d.File("target"));
         return ::mkfifo(d.File("fifo").c_str(), 0600) == 0;
       },
       "it is a link to a pipe (FIFO), not a file"},
      {"socket", [&](const test::TempDir& d) { return socketAt(d.File("target")); }, "it is a socket, not a file"},
      {"dangling link",
       [](const test::TempDir& d) {
         fs::create_symlink("gone.dsk", d.File("target"));
         return true;
       },
       "it is a link to a file that does not exist"},
      {"link to a folder",
       [](const test::TempDir& d) {
         fs::create_directory(d.File("folder"));
         fs::create_symlink("folder", d.File("target"));
         return true;
       },
       "it is a folder, not a file"},
  };
  for (const NodeCase& c : cases) {
    test::TempDir dir;
    ASSERT_TRUE(c.Prepare(dir)) << c.Name << ": " << std::strerror(errno);
    ExpectRefusedNode(c, dir);
  }
}

TEST(SaveFaults, DeviceTargetsAreRefused) {
  if (!RunningAsRoot()) GTEST_SKIP() << "device nodes need root";
  const NodeCase cases[] = {
      {"link to a character device",
       [](const test::TempDir& d) {
         // A node of its own, so a fault could never replace a real device.
         fs::create_symlink("null", d.File("target"));
         return ::mknod(d.File("null").c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0;
       },
       "it is a link to a character device, not a file"},
      {"character device",
       [](const test::TempDir& d) { return ::mknod(d.File("target").c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0; },
       "it is a character device, not a file"},
  };
  for (const NodeCase& c : cases) {
    test::TempDir dir;
    // Containers may deny device nodes even to root.
    if (!c.Prepare(dir)) GTEST_SKIP() << "this system makes no device node: " << std::strerror(errno);
    ExpectRefusedNode(c, dir);
  }
}

// Root saving over another user's file leaves it that user's, with its mode.
TEST(SaveFaults, SavingKeepsTheOwnerAndGroupOfTheOldFile) {
  if (!RunningAsRoot()) GTEST_SKIP() << "only root can give a file to another user";
  test::TempDir dir;
  const std::string target = dir.File("theirs.dsk");
  test::WriteFile(target, OldBytes);
  ASSERT_EQ(::chown(target.c_str(), 12345, 23456), 0);
  ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
  auto image = test::MakeImage(1, 2, 9, 512);
  ASSERT_TRUE(image->SaveFile(target, diExtendedDSK, false, false));
  struct stat info;
  ASSERT_EQ(::stat(target.c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, 12345u);
  EXPECT_EQ(info.st_gid, 23456u);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  EXPECT_EQ(test::ReadFile(target).size(), 256u + 2 * 4864);
}

// A save never splits a file's hard links silently: it is refused, and every name
// keeps the old bytes.
TEST(SaveFaults, FilesWithOtherHardLinksAreRefused) {
  test::TempDir dir;
  const std::string target = dir.File("disk.dsk");
  test::WriteFile(target, OldBytes);
  fs::create_hard_link(target, dir.File("other-name.dsk"));
  fs::create_symlink("disk.dsk", dir.File("link.dsk"));
  auto image = test::MakeImage(1, 2, 9, 512);
  for (const std::string& path : {target, dir.File("link.dsk")}) {
    const TDSKStreamError error = FailedSave(*image, path);
    EXPECT_EQ(error.Reason(),
              "it has other hard links (2 names in all), which a save would split; save it under another name");
    EXPECT_EQ(test::ReadFile(target), OldBytes);
    EXPECT_EQ(fs::hard_link_count(target), 2u);
    EXPECT_EQ(Entries(dir.Path()), 3u);
  }
}

// The temporary name is short whatever the target's, so the longest legal names save.
TEST(SaveFaults, NamesNearTheLengthLimitSave) {
  auto image = test::MakeImage(1, 2, 9, 512);
  for (const size_t length : {244u, 250u, 255u}) {
    test::TempDir dir;
    const std::string target = dir.File(std::string(length - 4, 'n') + ".dsk");
    ASSERT_TRUE(image->SaveFile(target, diStandardDSK, false, false)) << length;
    EXPECT_EQ(test::ReadFile(target).size(), 256u + 2 * 4864) << length;
    ASSERT_TRUE(image->SaveFile(target, diStandardDSK, false, false)) << length << " over itself";
    EXPECT_EQ(Entries(dir.Path()), 1u) << length;
  }
}

// A signal that arrives the moment the temporary exists, before a byte is written, still
// removes it: the handlers know its name before it is made.
TEST(SaveFaults, ASignalJustAfterTheTemporaryIsMadeRemovesIt) {
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
    struct sigaction current {};
    ::sigaction(signal, nullptr, &current);
    if (current.sa_handler == SIG_IGN) continue;
    test::TempDir dir;
    const std::string target = dir.File("disk.dsk");
    test::WriteFile(target, OldBytes);
    const int status = InChild([&] {
      TAtomicFileSink::SetAfterCreateHook([&](const std::string& Temporary) {
        if (!fs::exists(Temporary)) ::_exit(3);
        ::raise(signal);
      });
      TAtomicFileSink sink(target);
      ::_exit(4);
    });
    ASSERT_TRUE(WIFSIGNALED(status)) << "signal " << signal << ", status " << status;
    EXPECT_EQ(WTERMSIG(status), signal);
    EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"disk.dsk"}) << "signal " << signal;
    EXPECT_EQ(test::ReadFile(target), OldBytes);
  }
}

// A new file (extraction) never replaces one, nor goes through a link, even one that
// appears between the check and the write; the temporary goes in every case.
TEST(SaveFaults, CreateNewNeverReplacesOrFollows) {
  const std::vector<uint8_t> bytes = {1, 2, 3};
  struct Case {
    const char* Name;
    std::function<void(const test::TempDir&)> Before;  // at d/new before the sink is made
    std::function<void(const test::TempDir&)> During;  // after it is made, before the commit
    const char* Reason;
  };
  const auto victim = [](const test::TempDir& d) { test::WriteFile(d.File("victim"), OldBytes); };
  const Case cases[] = {
      {"a file", [](const test::TempDir& d) { test::WriteFile(d.File("new"), OldBytes); }, nullptr,
       "it exists already"},
      {"a dangling link", [](const test::TempDir& d) { fs::create_symlink("victim", d.File("new")); }, nullptr,
       "it exists already"},
      {"a file made meanwhile", nullptr, [](const test::TempDir& d) { test::WriteFile(d.File("new"), OldBytes); },
       "another program made a file of this name meanwhile; it was left as it is"},
      {"a link planted meanwhile", nullptr,
       [&](const test::TempDir& d) {
         victim(d);
         fs::create_symlink("victim", d.File("new"));
       },
       "another program made a file of this name meanwhile; it was left as it is"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    test::TempDir dir;
    if (c.Before) c.Before(dir);
    const std::vector<std::string> before = Names(dir.Path());
    std::string reason;
    try {
      TAtomicFileSink sink(dir.File("new"), smCreateNew);
      sink.Write(bytes.data(), bytes.size());
      if (c.During) c.During(dir);
      sink.Commit();
    } catch (const TDSKStreamError& e) {
      reason = e.Reason();
    }
    EXPECT_EQ(reason, c.Reason);
    if (fs::exists(dir.File("victim"))) {
      EXPECT_EQ(test::ReadFile(dir.File("victim")), OldBytes);
    }
    if (!fs::is_symlink(dir.File("new"))) {
      EXPECT_EQ(test::ReadFile(dir.File("new")), OldBytes);
    }
    for (const std::string& name : Names(dir.Path())) EXPECT_FALSE(name.ends_with(".tmp")) << name;
  }
  // A free name gets the bytes, and only the one name.
  test::TempDir dir;
  TAtomicFileSink sink(dir.File("new"), smCreateNew);
  sink.Write(bytes.data(), bytes.size());
  sink.Commit();
  EXPECT_EQ(test::ReadFile(dir.File("new")), bytes);
  EXPECT_EQ(fs::hard_link_count(dir.File("new")), 1u);
  EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"new"});
}

// Replacing without following: a link at the target is refused and what it names is kept.
TEST(SaveFaults, ReplaceNoFollowRefusesALink) {
  test::TempDir dir;
  test::WriteFile(dir.File("victim"), OldBytes);
  fs::create_symlink("victim", dir.File("out"));
  std::string reason;
  try {
    TAtomicFileSink sink(dir.File("out"), smReplaceNoFollow);
  } catch (const TDSKStreamError& e) {
    reason = e.Reason();
  }
  EXPECT_EQ(reason, "it is a symbolic link, which is not followed here");
  EXPECT_EQ(test::ReadFile(dir.File("victim")), OldBytes);
  EXPECT_TRUE(fs::is_symlink(dir.File("out")));
  // A plain file there is replaced.
  test::WriteFile(dir.File("plain"), OldBytes);
  TAtomicFileSink sink(dir.File("plain"), smReplaceNoFollow);
  const std::vector<uint8_t> bytes = {9};
  sink.Write(bytes.data(), bytes.size());
  sink.Commit();
  EXPECT_EQ(test::ReadFile(dir.File("plain")), bytes);
}
