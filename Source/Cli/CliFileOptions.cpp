// The file commands' names and options on the command line; CliFiles.cpp runs them.

#include "CliFiles.h"

namespace cli {

TFileCommands::TFileCommands(CLI::App& App) {
  FLs = App.add_subcommand("ls", "List the files on an image's CP/M, AMSDOS, +3DOS or SAM directory");
  FGet = App.add_subcommand("get", "Extract files: the data at its exact length, without the header");
  FPut = App.add_subcommand("put", "Add files to the image (to SAM disks as CODE files)");
  FRm = App.add_subcommand("rm", "Delete files");
  FRen = App.add_subcommand("ren", "Rename a file (U:NAME moves it to another user area)");
  FAttrib = App.add_subcommand(
      "attrib",
      "Show or change read-only (r), system (s) and archive (a) attributes; on SAM disks r is protected, s hidden");
  FRecover = App.add_subcommand("recover", "Bring deleted files back");
}

void TFileCommands::AddOptions(const CLI::App* Named) {
  TFileArguments& a = FArgs;
  auto wanted = [Named](const CLI::App* Command) { return Named == nullptr || Named == Command; };
  if (wanted(FLs)) {
    FLs->add_option("IMAGE", a.Image, "DSK image file")->required();
    FLs->add_flag("--json", a.Json, "One JSON object on stdout");
    FLs->add_flag("--deleted", a.Deleted, "List the deleted files too");
  }
  if (wanted(FGet)) {
    FGet->add_option("IMAGE", a.Image, "DSK image file")->required();
    FGet->add_option("NAME", a.Names, "File names; * and ? match, U: picks a user area")->required();
    FGet->add_option("-o", a.OutDir, "Folder to write into, or - for stdout; default the current folder");
    CLI::Option* keep = FGet->add_flag("--keep-header", a.KeepHeader, "Keep the AMSDOS, +3DOS or SAM header");
    CLI::Option* raw = FGet->add_flag("--raw", a.Raw, "The bytes as the directory stores them, headers not read");
    keep->excludes(raw);
    FGet->add_flag("--force", a.Force,
                   "Replace files already in the folder (a link there is never followed); without it, nothing is "
                   "written when one is there");
  }
  if (wanted(FPut)) {
    FPut->add_option("IMAGE", a.Image, "DSK image file")->required();
    FPut->add_option("FILE", a.Names, "Files to add")->required();
    FPut->add_option("--user", a.User, "User area 0 to 15; default 0");
    FPut->add_option("--as", a.As, "Name on the disk (one FILE only)");
    CLI::Option* amsdos = FPut->add_option("--amsdos", a.Amsdos, "AMSDOS file: basic, binary or ascii (no header)");
    CLI::Option* plus3 = FPut->add_option("--plus3dos", a.Plus3dos, "+3DOS header: code or program");
    amsdos->excludes(plus3);
    FPut->add_flag("--tokenise", a.Tokenise,
                   "FILE is a BASIC listing: add the tokenised program, Locomotive BASIC with an AMSDOS header, "
                   "or Sinclair BASIC with --plus3dos program");
    FPut->add_option("--load", a.Load,
                     "Load address (+3 program: auto-start line; SAM: 16384 to 540671, default 32768)");
    FPut->add_option("--exec", a.Exec,
                     "AMSDOS entry address, default the load address; SAM: where it runs, default not run");
  }
  if (wanted(FRm)) {
    FRm->add_option("IMAGE", a.Image, "DSK image file")->required();
    FRm->add_option("NAME", a.Names, "File names; * and ? match, U: picks a user area")->required();
  }
  if (wanted(FRen)) {
    FRen->add_option("IMAGE", a.Image, "DSK image file")->required();
    FRen->add_option("OLD", a.OldName, "The file")->required();
    FRen->add_option("NEW", a.NewName, "Its new name")->required();
  }
  if (wanted(FAttrib)) {
    FAttrib->add_option("IMAGE", a.Image, "DSK image file")->required();
    FAttrib->add_option("NAME", a.Names, "File names; * and ? match, U: picks a user area")->required();
    FAttrib->add_option("--set", a.Set, "Attributes to set, e.g. rs");
    FAttrib->add_option("--clear", a.Clear, "Attributes to clear");
  }
  if (wanted(FRecover)) {
    FRecover->add_option("IMAGE", a.Image, "DSK image file")->required();
    FRecover->add_option("NAME", a.Names, "Deleted file names; * and ? match")->required();
    FRecover->add_option("--user", a.User, "User area to give them; default 0");
  }
}

}  // namespace cli
