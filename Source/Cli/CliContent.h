#pragma once
// cat and screen: a file of an image shown as a BASIC listing, text, hex or Z80
// disassembly, or drawn as a PNG picture.

#include <CLI/CLI.hpp>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Content/Content.h"

namespace cli {

struct TContentArguments {
  std::string Image, Name, Member, RawFormat;
  std::string As = "auto", Dialect;  // cat
  std::string Out, Mode, Machine;    // screen
  bool Aspect = false;
};

// The cat and screen sub-commands, added the way TFileCommands adds its own.
class TContentCommands {
 public:
  explicit TContentCommands(CLI::App& App);
  void AddOptions(const CLI::App* Named);
  std::optional<int> Run() const;

 private:
  TContentArguments FArgs;
  CLI::App* FCat = nullptr;
  CLI::App* FScreen = nullptr;
};

int RunCat(const TContentArguments& A);
int RunScreen(const TContentArguments& A);

// The picture as a PNG file's bytes (8-bit RGBA, no interlace).
std::vector<uint8_t> EncodePng(const quilvane::TPicture& Picture);

}  // namespace cli
