// quilvane-cli info over many files on several threads: the same output as one at a
// time, in the order given, and one JSON line per image with --jsonl.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include "CliBatch.h"
#include "CliRun.h"

namespace {

using clitest::RunCli;
using nlohmann::json;

// The real fixtures four times over, with bad files among them: a file of zeros, a
// missing file and a folder.
std::vector<std::string> MixedFiles(const test::TempDir& Dir) {
  // The paths point into Dir, so the caller must keep it alive while the list is in use. With F
  // fixtures the list has 4 * F + 5 entries: a missing file in rounds 0 and 2, the zeros in rounds
  // 1 and 3, and the folder once.
  const std::string zeros = Dir.File("zeros.dsk");
  test::WriteFile(zeros, std::vector<uint8_t>(512, 0));
  std::filesystem::create_directory(Dir.File("folder"));
  std::vector<std::string> files;
  for (int round = 0; round < 4; ++round) {
    for (const std::string& fixture : test::RealFixtures()) files.push_back(fixture);
    files.push_back(round % 2 ? zeros : Dir.File("missing.dsk"));
    if (round == 1) files.push_back(Dir.File("folder"));
  }
  return files;
}

// Head is taken by value and extended, so callers can reuse their own list for the next run.
std::vector<std::string> Args(std::vector<std::string> Head, const std::vector<std::string>& Files) {
  Head.insert(Head.end(), Files.begin(), Files.end());
  return Head;
}

TEST(CliBatch, ThreadsGiveTheOutputOfOneAtATime) {
  test::TempDir dir;
  const std::vector<std::string> files = MixedFiles(dir);
  for (const char* mode : {"--text", "--json", "--jsonl"}) {
    std::vector<std::string> head = {"info"};
    if (std::string(mode) != "--text") head.push_back(mode);
    auto withJobs = [&](const char* Jobs) {
      std::vector<std::string> args = head;
      args.insert(args.end(), {"-j", Jobs});
      return RunCli(Args(args, files));
    };
    const clitest::Result one = withJobs("1"), three = withJobs("3"), many = withJobs("16");
    EXPECT_EQ(one.Exit, 3) << mode;
    EXPECT_NE(one.Err.find("Unknown file type. Load aborted."), std::string::npos) << one.Err;
    for (const clitest::Result* other : {&three, &many}) {
      EXPECT_EQ(other->Exit, one.Exit) << mode;
      EXPECT_EQ(other->Out, one.Out) << mode;
      EXPECT_EQ(other->Err, one.Err) << mode;
    }
    if (std::string(mode) == "--json") {
      // Every file in the order given, the bad ones too.
      const json all = json::parse(many.Out);
      ASSERT_EQ(all.size(), files.size());
      for (size_t i = 0; i < files.size(); ++i) EXPECT_EQ(all[i].at("file"), files[i]);
    }
  }
}

TEST(CliBatch, JsonLinesHoldOneImageEach) {
  test::TempDir dir;
  const std::vector<std::string> files = MixedFiles(dir);
  const clitest::Result lines = RunCli(Args({"info", "--jsonl"}, files));
  const clitest::Result array = RunCli(Args({"info", "--json"}, files));
  EXPECT_EQ(lines.Exit, 3);
  EXPECT_EQ(lines.Err, array.Err);
  const std::vector<std::string> text = clitest::Lines(lines.Out);
  const json all = json::parse(array.Out);
  ASSERT_EQ(text.size(), all.size());
  for (size_t i = 0; i < text.size(); ++i) EXPECT_EQ(json::parse(text[i]), all[i]) << i;
  EXPECT_EQ(lines.Out.back(), '\n');
}

TEST(CliBatch, JsonLinesOfAnArchiveGiveALinePerImage) {
  REQUIRE_PEER("zip");
  test::TempDir dir;
  std::filesystem::copy_file(test::RealFixture("programandala-net__solo-forth__disk_0_boot.180.dsk"),
                             dir.File("solo.dsk"));
  std::filesystem::copy_file(test::RealFixture("ha1tch__plus3__hello.dsk"), dir.File("hello.dsk"));
  // zip runs inside the folder so that the members are stored as bare names, which the expected
  // "archive: member" labels rely on. The order of its arguments is the order expected in the
  // output.
  ASSERT_EQ(test::Run("cd " + test::Quote(dir.Path().string()) + " && zip -q both.zip solo.dsk hello.dsk").Exit, 0);
  const std::string zip = dir.File("both.zip");
  const clitest::Result r = RunCli({"info", "--jsonl", "-j", "2", zip, dir.File("solo.dsk")});
  ASSERT_EQ(r.Exit, 0) << r.Err;
  const std::vector<std::string> lines = clitest::Lines(r.Out);
  // Two arguments give three lines, because the archive counts once per image in it. With two
  // jobs, its images must still come before the file named after it.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(json::parse(lines[0]).at("file"), zip + ": solo.dsk");
  EXPECT_EQ(json::parse(lines[1]).at("file"), zip + ": hello.dsk");
  EXPECT_EQ(json::parse(lines[2]).at("file"), dir.File("solo.dsk"));
}

TEST(CliBatch, BadJobCountsAndFormatMixesAreUsageErrors) {
  const std::string solo = test::RealFixture("ha1tch__plus3__hello.dsk");
  // The image itself is a good one, so exit code 2 comes from the options: a count of zero, a
  // count that is not a number, and two output formats at once. Empty stdout shows that nothing
  // was reported before the refusal.
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"info", "-j", "0", solo}, {"info", "--jobs", "x", solo}, {"info", "--json", "--jsonl", solo}}) {
    const clitest::Result r = RunCli(args);
    EXPECT_EQ(r.Exit, 2) << args[1] << " " << args[2];
    EXPECT_TRUE(r.Out.empty());
  }
}

}  // namespace

// The ordering core itself, with work of uneven length: every result handed on once, in
// order, never more than the window ahead, and a failure thrown in its turn with the
// threads stopped.
TEST(CliBatch, OrderedRunsHandOnEveryResultInTurn) {
  constexpr size_t count = 3000;
  constexpr unsigned jobs = 8;
  // The first pass fails nowhere, because no index equals count. The second throws at index 777.
  for (const size_t failAt : {count, size_t{777}}) {
    std::atomic<size_t> started{0};
    std::atomic<size_t> handed{0};
    std::atomic<size_t> mostAhead{0};
    std::vector<size_t> order;
    auto work = [&](size_t Index) {
      // The number of items begun but not yet handed on, this one included.
      const size_t ahead = ++started - handed;
      // Keeps the highest value seen by any thread. A failed exchange reloads seen, so the loop
      // ends when this value is stored or another thread has stored one at least as high.
      for (size_t seen = mostAhead; ahead > seen && !mostAhead.compare_exchange_weak(seen, ahead);) {
      }
      // Slows down one item in 97, so that later items finish first and the results really need
      // putting back in order.
      if (Index % 97 == 0) std::this_thread::sleep_for(std::chrono::microseconds(300));
      if (Index == failAt) throw std::runtime_error("work failed");
      return Index * 3;
    };
    auto emit = [&](size_t Index, size_t& Result) {
      EXPECT_EQ(Result, Index * 3);
      // order is a plain vector without a lock, so this relies on emit not being called from two
      // threads at once.
      order.push_back(Index);
      ++handed;
    };
    if (failAt < count) {
      EXPECT_THROW((cli::RunOrdered<size_t>(count, jobs, work, emit)), std::runtime_error);
    } else {
      cli::RunOrdered<size_t>(count, jobs, work, emit);
    }
    // With a failure at 777, the results 0 to 776 must still have been handed on, which makes 777
    // entries; the ones after it must not appear.
    ASSERT_EQ(order.size(), std::min(failAt, count));
    for (size_t i = 0; i < order.size(); ++i) ASSERT_EQ(order[i], i);
    // The bound is a window of 16 items per job plus one in hand per thread: 16 * 8 + 8 = 136.
    EXPECT_LE(mostAhead.load(), 16 * jobs + jobs);
  }
}

// Items from a source of unknown length, as a folder walk gives them: every item handed
// on once, in the order taken, the window kept; a source that fails part way has every
// item taken before it handed on first, then its exception.
TEST(CliBatch, OrderedRunsFromASourceEndWhenItDoes) {
  constexpr size_t count = 2000;
  for (const unsigned jobs : {1u, 6u}) {
    for (const bool fails : {false, true}) {
      size_t next = 0;
      std::atomic<size_t> started{0}, handed{0}, mostAhead{0};
      auto source = [&](std::string& Item) {
        if (next == count) {
          if (fails) throw std::runtime_error("walk failed");
          return false;
        }
        Item = "file " + std::to_string(next++);
        return true;
      };
      auto work = [&](const std::string& Item) {
        const size_t ahead = ++started - handed;
        for (size_t seen = mostAhead; ahead > seen && !mostAhead.compare_exchange_weak(seen, ahead);) {
        }
        if (Item.ends_with("3")) std::this_thread::sleep_for(std::chrono::microseconds(200));
        return Item + " read";
      };
      std::vector<std::string> order;
      auto emit = [&](size_t Index, std::string& Result) {
        EXPECT_EQ(Result, "file " + std::to_string(Index) + " read");
        order.push_back(Result);
        ++handed;
      };
      if (fails) {
        EXPECT_THROW((cli::RunOrderedFrom<std::string, std::string>(jobs, source, work, emit)), std::runtime_error);
      } else {
        cli::RunOrderedFrom<std::string, std::string>(jobs, source, work, emit);
      }
      ASSERT_EQ(order.size(), count) << jobs << (fails ? " failing" : "");
      EXPECT_LE(mostAhead.load(), 16 * jobs + jobs);
    }
  }
}
