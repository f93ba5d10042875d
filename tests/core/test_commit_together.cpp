// Many files committed as one: each name gets its whole new file or keeps its old one,
// a failure names its file and leaves the others to take their names, and no temporary
// stays behind, even when the program is ended by a signal at any moment of the batch.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "AtomicFile.h"
#include "DskBuilder.h"

using namespace quilvane;

namespace fs = std::filesystem;

namespace {

const std::vector<uint8_t> OldBytes = {'o', 'l', 'd'};

// The new bytes of file Index: long enough to take several writes, and each file's own.
std::vector<uint8_t> NewBytes(size_t Index) {
  std::vector<uint8_t> bytes(20000 + Index * 37);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7 + Index);
  return bytes;
}

std::vector<std::string> Temporaries(const fs::path& Folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(Folder))
    if (entry.path().filename().string().starts_with(".qv")) names.push_back(entry.path().filename().string());
  return names;
}

std::vector<std::unique_ptr<TAtomicFileSink>> Written(const std::vector<std::string>& Targets, TSinkMode Mode) {
  std::vector<std::unique_ptr<TAtomicFileSink>> sinks;
  for (size_t i = 0; i < Targets.size(); ++i) {
    sinks.push_back(std::make_unique<TAtomicFileSink>(Targets[i], Mode));
    const std::vector<uint8_t> bytes = NewBytes(i);
    sinks.back()->Write(bytes.data(), bytes.size());
  }
  return sinks;
}

std::vector<TAtomicFileSink*> Pointers(const std::vector<std::unique_ptr<TAtomicFileSink>>& Sinks) {
  std::vector<TAtomicFileSink*> out;
  for (const auto& sink : Sinks) out.push_back(sink.get());
  return out;
}

}  // namespace

// New files and replaced ones, in one folder and across two, more of them than the
// signal handlers once had room for: every file whole under its name, nothing else left.
TEST(CommitTogether, EveryFileTakesItsNameWithItsBytes) {
  struct Case {
    const char* Name;
    TSinkMode Mode;
    bool Existing;
    bool TwoFolders;
    size_t Count;
  };
  for (const Case& c :
       {Case{"new files", smCreateNew, false, false, 40}, Case{"replacing", smReplaceNoFollow, true, false, 12},
        Case{"replacing through smReplace", smReplace, true, true, 9},
        Case{"new files in two folders", smCreateNew, false, true, CommitTogetherLimit},
        Case{"none", smCreateNew, false, false, 0}}) {
    test::TempDir dir;
    fs::create_directory(dir.Path() / "a");
    fs::create_directory(dir.Path() / "b");
    std::vector<std::string> targets;
    for (size_t i = 0; i < c.Count; ++i)
      targets.push_back(dir.File(std::string(c.TwoFolders && i % 2 ? "b" : "a") + "/file" + std::to_string(i)));
    if (c.Existing)
      for (const std::string& target : targets) test::WriteFile(target, OldBytes);
    auto sinks = Written(targets, c.Mode);
    // Nothing has its new bytes before the commit.
    for (const std::string& target : targets)
      EXPECT_EQ(fs::exists(target) ? test::ReadFile(target) : std::vector<uint8_t>{},
                c.Existing ? OldBytes : std::vector<uint8_t>{})
          << c.Name;
    const auto errors = CommitTogether(Pointers(sinks));
    ASSERT_EQ(errors.size(), c.Count) << c.Name;
    for (size_t i = 0; i < c.Count; ++i) {
      EXPECT_FALSE(errors[i]) << c.Name << ": " << (errors[i] ? errors[i]->what() : "");
      EXPECT_EQ(test::ReadFile(targets[i]), NewBytes(i)) << c.Name << " " << targets[i];
    }
    EXPECT_EQ(Temporaries(dir.Path() / "a"), std::vector<std::string>{}) << c.Name;
    EXPECT_EQ(Temporaries(dir.Path() / "b"), std::vector<std::string>{}) << c.Name;
    sinks.clear();  // a committed sink has nothing left to remove
    for (size_t i = 0; i < c.Count; ++i) EXPECT_EQ(test::ReadFile(targets[i]), NewBytes(i)) << c.Name;
  }
}

// A name another program takes while the batch is written fails that file alone: the
// error names it, the other program's file stays, and the others take their names.
TEST(CommitTogether, AFailureNamesItsFileAndTheOthersStillGo) {
  test::TempDir dir;
  const std::vector<std::string> targets = {dir.File("A.BIN"), dir.File("B.BIN"), dir.File("C.BIN")};
  auto sinks = Written(targets, smCreateNew);
  const std::vector<uint8_t> theirs = {'t', 'h', 'e', 'i', 'r', 's'};
  test::WriteFile(targets[1], theirs);
  const auto errors = CommitTogether(Pointers(sinks));
  ASSERT_EQ(errors.size(), 3u);
  EXPECT_FALSE(errors[0]);
  ASSERT_TRUE(errors[1]);
  EXPECT_EQ(errors[1]->Path(), targets[1]);
  EXPECT_EQ(errors[1]->Reason(), "another program made a file of this name meanwhile; it was left as it is");
  EXPECT_FALSE(errors[2]);
  EXPECT_EQ(test::ReadFile(targets[0]), NewBytes(0));
  EXPECT_EQ(test::ReadFile(targets[1]), theirs);
  EXPECT_EQ(test::ReadFile(targets[2]), NewBytes(2));
  EXPECT_EQ(Temporaries(dir.Path()), std::vector<std::string>{});
  sinks.clear();
  EXPECT_EQ(Temporaries(dir.Path()), std::vector<std::string>{});
}

// SIGTERM at a thousand moments of a program that commits batch after batch, from the
// making of the first temporary to the last rename: every name holds its old file or
// its whole new one, and no temporary is left.
TEST(CommitTogether, ASignalAtAnyMomentLeavesWholeFilesAndNoTemporary) {
  struct sigaction current {};
  ::sigaction(SIGTERM, nullptr, &current);
  if (current.sa_handler == SIG_IGN) GTEST_SKIP() << "SIGTERM is ignored here";
  constexpr size_t Files = 12;
  constexpr int Rounds = 1000;
  test::TempDir dir;
  std::vector<std::string> targets;
  for (size_t i = 0; i < Files; ++i) targets.push_back(dir.File("F" + std::to_string(i) + ".BIN"));
  int ended = 0;
  for (int round = 0; round < Rounds; ++round) {
    for (const std::string& target : targets) test::WriteFile(target, OldBytes);
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
      const rlimit noCore{0, 0};
      ::setrlimit(RLIMIT_CORE, &noCore);
      ::close(ready[0]);
      ::close(ready[1]);  // the parent waits for this: the child runs
      for (;;) {
        auto sinks = Written(targets, smReplaceNoFollow);
        for (const auto& error : CommitTogether(Pointers(sinks)))
          if (error) ::_exit(3);
      }
    }
    ::close(ready[1]);
    char byte;
    while (::read(ready[0], &byte, 1) < 0 && errno == EINTR) {
    }
    ::close(ready[0]);
    // Spread over a few milliseconds: the batch's every step gets its share of signals.
    const timespec pause{0, static_cast<long>((round * 7919) % 4000) * 1000};
    ::nanosleep(&pause, nullptr);
    ::kill(child, SIGTERM);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "round " << round << ", status " << status;
    ASSERT_EQ(WTERMSIG(status), SIGTERM);
    ++ended;
    ASSERT_EQ(Temporaries(dir.Path()), std::vector<std::string>{}) << "round " << round;
    for (size_t i = 0; i < Files; ++i) {
      const std::vector<uint8_t> now = test::ReadFile(targets[i]);
      ASSERT_TRUE(now == OldBytes || now == NewBytes(i))
          << "round " << round << ": " << targets[i] << " holds " << now.size() << " bytes";
    }
  }
  EXPECT_EQ(ended, Rounds);
}
