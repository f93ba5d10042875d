// Several quilvane-cli processes changing one image at once: each waits for the one
// before it, so no change is lost.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "CliRun.h"

// Races groups of command-line processes on one disk image and compares the final listing with
// what all their changes together must give. Every round restores the image from a blank copy and
// puts two files on it one after the other, so the starting state is fixed before the race. Spawn
// then launches the writers without waiting, Wait collects their exit codes, and Listed reads the
// result back through the program itself. The children inherit the environment declared here.
extern char** environ;

namespace {

using clitest::RunCli;
using nlohmann::json;

// Starts quilvane-cli with Args, its output to OutFile; returns the process id.
pid_t Spawn(const std::vector<std::string>& Args, const std::string& OutFile) {
  std::vector<std::string> all = {QUILVANE_CLI_PATH};
  all.insert(all.end(), Args.begin(), Args.end());
  // These pointers lead into the strings of all, so all must neither change nor go away before
  // posix_spawn returns. The list has to end with a null pointer.
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, OutFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // File actions run in the order they were added, so output 1 is already the file when 2 is made
  // a copy of it, and both streams share one write position.
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// Returns the exit code, or -1 when waiting fails or the process ended by a signal, so a crash
// never counts as exit 0.
int Wait(pid_t Pid) {
  int status = 0;
  if (::waitpid(Pid, &status, 0) != Pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string Text(const std::string& Path) {
  const auto bytes = test::ReadFile(Path);
  return {bytes.begin(), bytes.end()};
}

// Gives each file as user, colon and name, with " S" added for the system attribute, as in
// "2:B.BIN" or "0:F.BIN S". A failed listing becomes an entry of its own, so the comparison fails
// and shows the reason.
std::set<std::string> Listed(const std::string& Image) {
  const clitest::Result r = RunCli({"ls", "--json", Image});
  std::set<std::string> names;
  if (r.Exit != 0) {
    names.insert("ls failed: " + r.Err);
    return names;
  }
  const json listing = json::parse(r.Out);
  for (const json& f : listing.at("files"))
    names.insert(std::to_string(f.at("user").get<int>()) + ":" + f.at("name").get<std::string>() +
                 (f.at("attributes").at("system").get<bool>() ? " S" : ""));
  return names;
}

}  // namespace

// Three writers started together on one image, in many rounds: every one's change is
// there afterwards, and each said what it did.
TEST(CliWriters, ConcurrentWritersLoseNoUpdate) {
  test::TempDir dir;
  const std::string blank = dir.File("blank.dsk");
  ASSERT_EQ(RunCli({"new", blank, "--format", "3"}).Exit, 0);
  for (const char* name : {"A.BIN", "B.BIN", "C.BIN", "D.BIN"})
    test::WriteFile(dir.File(name), std::vector<uint8_t>(3000, static_cast<uint8_t>(name[0])));
  const std::string image = dir.File("disk.dsk");
  // Round by round a different mix of commands; each changes something the others do not touch.
  struct Round {
    std::vector<std::vector<std::string>> Commands;
    std::set<std::string> After;
  };
  const std::vector<std::string> start = {"put", image, dir.File("D.BIN")};
  const std::vector<std::string> second = {"put", image, dir.File("D.BIN"), "--as", "F.BIN"};
  const Round rounds[] = {
      {{{"put", image, dir.File("A.BIN")}, {"put", image, dir.File("B.BIN")}, {"put", image, dir.File("C.BIN")}},
       {"0:A.BIN", "0:B.BIN", "0:C.BIN", "0:D.BIN", "0:F.BIN"}},
      {{{"put", image, dir.File("A.BIN")}, {"rm", image, "D.BIN"}, {"put", image, dir.File("B.BIN"), "--user", "2"}},
       {"0:A.BIN", "0:F.BIN", "2:B.BIN"}},
      {{{"ren", image, "D.BIN", "E.BIN"}, {"put", image, dir.File("A.BIN")}, {"attrib", image, "F.BIN", "--set", "s"}},
       {"0:A.BIN", "0:E.BIN", "0:F.BIN S"}},
  };
  int lost = 0;
  constexpr int Trials = 40;
  for (int trial = 0; trial < Trials; ++trial) {
    const Round& round = rounds[trial % std::size(rounds)];
    std::filesystem::copy_file(blank, image, std::filesystem::copy_options::overwrite_existing);
    ASSERT_EQ(RunCli(start).Exit, 0);
    ASSERT_EQ(RunCli(second).Exit, 0);
    std::vector<pid_t> pids;
    // All writers are started before the first wait; waiting inside this loop would run them one
    // by one and test nothing.
    for (size_t c = 0; c < round.Commands.size(); ++c)
      pids.push_back(Spawn(round.Commands[c], dir.File("out" + std::to_string(c))));
    std::string outputs;
    bool allOk = true;
    for (size_t c = 0; c < pids.size(); ++c) {
      ASSERT_GT(pids[c], 0);
      const int exit = Wait(pids[c]);
      // Read only after the wait, when the process has finished writing.
      outputs += Text(dir.File("out" + std::to_string(c)));
      allOk = allOk && exit == 0;
    }
    EXPECT_TRUE(allOk) << outputs;
    std::set<std::string> after = Listed(image);
    if (after != round.After) ++lost;
    EXPECT_EQ(after, round.After) << "trial " << trial << "\n" << outputs;
    if (::testing::Test::HasFailure()) break;
  }
  EXPECT_EQ(lost, 0);
}
