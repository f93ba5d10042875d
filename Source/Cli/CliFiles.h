#pragma once
// The file commands of quilvane-cli: ls, get, put, rm, ren, attrib and recover on the
// CP/M, AMSDOS, +3DOS and SAM directories of an image.

#include <CLI/CLI.hpp>
#include <optional>
#include <string>
#include <vector>

#include "FileHeaders.h"

namespace cli {

struct TFileArguments {
  std::string Image;
  std::vector<std::string> Images;  // ls: every image given
  std::vector<std::string> Names;   // patterns, or host files for put
  bool Json = false, Deleted = false;
  std::string OutDir = ".";
  bool KeepHeader = false, Raw = false, Force = false, Tokenise = false;
  bool Rename = false;  // put: a name already on the disk gets a new one (Force: is replaced)
  std::string User;     // empty: the command's default
  std::string As, Amsdos, Plus3dos, Load, Exec;
  std::string OldName, NewName;
  std::string Set, Clear;
  std::vector<std::string> Changes;  // attrib: "-w" and the like, which the parser does not know
  std::string Member;                // the image of an archive holding several
  std::string RawFormat;             // a raw image's geometry, by name or index; empty decides by size
  bool Lossy = false;                // write back even what a raw, SAD or IMD file cannot hold
};

// One file of an image, for the content views: its data (no header) and what the
// directory and the header say about it.
struct TDiskFile {
  std::string Shown;  // the name as ls shows it
  std::vector<uint8_t> Data;
  bool Sam = false;
  quilvane::TFileHeader Header;  // CP/M disks
  uint8_t SamType = 0;           // SAM disks
  uint32_t SamStart = 0;
};
// Loads Image (Member of an archive, a raw file by RawFormat, as --member and --format
// give them) and reads the one file Name matches; the exit status, errors said on stderr.
int ReadDiskFile(const std::string& Image, const std::string& Member, const std::string& RawFormat,
                 const std::string& Name, TDiskFile& File);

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
