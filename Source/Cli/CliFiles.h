#pragma once
// The file commands of quilvane-cli: ls, get, put, rm, ren, attrib and recover on the
// CP/M, AMSDOS, +3DOS and SAM directories of an image.

#include <CLI/CLI.hpp>
#include <optional>
#include <string>
#include <vector>

namespace cli {

struct TFileArguments {
  std::string Image;
  std::vector<std::string> Names;  // patterns, or host files for put
  bool Json = false, Deleted = false;
  std::string OutDir = ".";
  bool KeepHeader = false, Raw = false, Force = false;
  std::string User;  // empty: the command's default
  std::string As, Amsdos, Plus3dos, Load, Exec;
  std::string OldName, NewName;
  std::string Set, Clear;
  std::string Member;     // the image of an archive holding several
  std::string RawFormat;  // a raw image's geometry, by name or index; empty decides by size
  bool Lossy = false;     // write back even what a raw, SAD or IMD file cannot hold
};

class TFileCommands {
 public:
  // Adds the sub-commands to App, without their options.
  explicit TFileCommands(CLI::App& App);
  // Adds the options of the sub-command Named, or of every one when Named is null.
  void AddOptions(const CLI::App* Named);
  // The exit status when one of them was chosen.
  std::optional<int> Run() const;

 private:
  TFileArguments FArgs;
  CLI::App* FLs = nullptr;
  CLI::App* FGet = nullptr;
  CLI::App* FPut = nullptr;
  CLI::App* FRm = nullptr;
  CLI::App* FRen = nullptr;
  CLI::App* FAttrib = nullptr;
  CLI::App* FRecover = nullptr;
};

}  // namespace cli
