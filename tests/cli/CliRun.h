/*
 * Starts the command line program through the shell, waits for it to end, and hands back its exit
 * code with its two output streams as separate strings. The other helpers work on those strings:
 * one splits text into lines, one looks up a row in parsed JSON, and one goes from a file path to
 * the parsed object in a single call. Arguments are quoted one by one, so paths with spaces arrive
 * whole.
 */
#pragma once
// Runs the real quilvane-cli binary with stdout and stderr kept apart.

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "DskBuilder.h"

namespace clitest {

struct Result {
  // Stays -1 when the program could not be started or was ended by a signal.
  int Exit = -1;
  std::string Out;
  std::string Err;
};

inline Result RunCli(const std::vector<std::string>& Args) {
  // Holds the stderr file, so it has to live until that file has been read back below.
  test::TempDir dir;
  const std::string errFile = dir.File("stderr");
  std::string command = test::Quote(QUILVANE_CLI_PATH);
  for (const std::string& arg : Args) command += " " + test::Quote(arg);
  // popen gives one pipe, which carries stdout, so stderr goes to a file. Input from /dev/null
  // keeps a command that reads stdin from waiting for the terminal.
  command += " 2>" + test::Quote(errFile) + " </dev/null";
  Result result;
  std::FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return result;
  std::array<char, 65536> buffer;
  size_t got;
  while ((got = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) result.Out.append(buffer.data(), got);
  const int status = pclose(pipe);
  result.Exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::ifstream err(errFile, std::ios::binary);
  std::stringstream text;
  text << err.rdbuf();
  result.Err = text.str();
  return result;
}

inline std::vector<std::string> Lines(const std::string& Text) {
  std::vector<std::string> lines;
  std::stringstream in(Text);
  // A final line end adds no empty line: "a\nb\n" gives two lines.
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The value of Key in a [[key, value], ...] list, or "<absent>".
inline std::string Value(const nlohmann::json& Rows, const std::string& Key) {
  // The first row with the key wins.
  for (const auto& row : Rows)
    if (row.at(0) == Key) return row.at(1).get<std::string>();
  return "<absent>";
}

// info --json of one file: the object for it.
inline nlohmann::json InfoJson(const std::string& File) {
  const Result r = RunCli({"info", "--json", File});
  nlohmann::json all = nlohmann::json::parse(r.Out);
  return all.at(0);
}

}  // namespace clitest
