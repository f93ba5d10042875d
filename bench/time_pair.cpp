// Times two commands against each other, whole process: each is started RUNS times in
// turn (A B A B ...) after one warm-up each, with its output thrown away, and the median
// wall time of each is printed in milliseconds. A shell that forks itself to start a
// command adds a good part of a millisecond to both sides, which pulls every ratio of
// short commands towards 1; this starts them with posix_spawn from a small process.
//
//   quilvane_time_pair RUNS [--theirs-may-fail|--both-may-fail] OURS... -- THEIRS...
//
// Both must succeed on the warm-up, so a failing command never passes for a fast one;
// --theirs-may-fail lets the second exit with 1 (grep -c counting nothing, a peer that
// refuses a file), --both-may-fail either (find, like grep, exits 1 when nothing matches).

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace {

// The exit status of Command, run once with stdin empty and both outputs to /dev/null; -1 when it did not start.
int Run(std::vector<char*>& Command) {
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&files, 1, 2);
  pid_t child = 0;
  const int started = posix_spawnp(&child, Command[0], &files, nullptr, Command.data(), environ);
  posix_spawn_file_actions_destroy(&files);
  if (started != 0) return -1;
  int status = 0;
  while (waitpid(child, &status, 0) < 0)
    if (errno != EINTR) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

double Median(std::vector<double> Times) {
  std::sort(Times.begin(), Times.end());
  return Times[Times.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: %s RUNS [--theirs-may-fail|--both-may-fail] OURS... -- THEIRS...\n", argv[0]);
    return 2;
  }
  const int runs = std::max(1, std::atoi(argv[1]));
  int first = 2;
  bool theirsMayFail = false, oursMayFail = false;
  if (std::strcmp(argv[first], "--theirs-may-fail") == 0) {
    theirsMayFail = true;
    ++first;
  } else if (std::strcmp(argv[first], "--both-may-fail") == 0) {
    theirsMayFail = oursMayFail = true;
    ++first;
  }
  std::vector<char*> commands[2];
  int side = 0;
  for (int i = first; i < argc; ++i) {
    if (side == 0 && std::strcmp(argv[i], "--") == 0) {
      side = 1;
      continue;
    }
    commands[side].push_back(argv[i]);
  }
  if (commands[0].empty() || commands[1].empty()) {
    std::fprintf(stderr, "%s: give both commands, separated by --\n", argv[0]);
    return 2;
  }
  for (int k = 0; k < 2; ++k) {
    commands[k].push_back(nullptr);
    const int status = Run(commands[k]);
    if (status != 0 && !((k == 1 ? theirsMayFail : oursMayFail) && status == 1)) {
      std::fprintf(stderr, "command failed (exit %d): %s\n", status, commands[k][0]);
      return 1;
    }
  }
  std::vector<double> times[2];
  for (int i = 0; i < runs; ++i)
    for (int k = 0; k < 2; ++k) {
      const auto start = std::chrono::steady_clock::now();
      Run(commands[k]);
      times[k].push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
  std::printf("%.3f %.3f\n", Median(times[0]), Median(times[1]));
  return 0;
}
