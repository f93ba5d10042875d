// The file commands' names and options on the command line; CliFiles.cpp runs them.

#include "CliFiles.h"
#include "CliFormatNames.h"
#include "Containers.h"

namespace cli {

namespace {
// Built each time options are added, so the help text follows whatever containers
// ReadContainersHelp names.
std::string ImageHelp() { return "Image file: " + ReadContainersHelp(); }

// CLI11 keeps references to these fields and fills them while parsing, so A has to outlive the
// parse. Both options stay empty when not given, and Open passes them on as they are.
void AddMember(CLI::App* Command, TFileArguments& A) {
  Command->add_option("--member", A.Member, "The image to work on in an archive holding several");
  Command->add_option("--format", A.RawFormat, ReadFormatHelp());
}

// The commands that change an image write it back in its own container.
void AddLossy(CLI::App* Command, TFileArguments& A) {
  // The flag travels from here through Open into TOpened, and Commit hands it to SaveBack.
  // Commands that only read do not offer it.
  Command->add_flag("--lossy", A.Lossy,
                    "Write a raw, SAD, IMD or HFE image back even where it cannot hold all of the changed image");
}
}  // namespace

// Registers names and descriptions alone; the options wait for AddOptions. App owns the
// subcommands, so these pointers are good only while App lives. Run later asks them which command
// was parsed.
TFileCommands::TFileCommands(CLI::App& App) {
  FLs = App.add_subcommand("ls", "List the files on an image's CP/M, AMSDOS, +3DOS or SAM directory");
  FGet = App.add_subcommand("get", "Extract files: the data at its exact length, without the header");
  FPut = App.add_subcommand("put", "Add files to the image (to SAM disks as CODE files)");
  FRm = App.add_subcommand("rm", "Delete files");
  FRen = App.add_subcommand("ren", "Rename a file (U:NAME moves it to another user area)");
  // The list of commands keeps to one line each; the words are told in attrib's own help.
  FAttrib = App.add_subcommand("attrib", "Show or change read-only (r), system (s) and archive (a) attributes");
  FAttrib->footer(
      "Changes are --set/--clear letters or chmod-style words among the names: +r or -w sets read-only, -r or +w "
      "clears it, +s, -a...; on SAM disks r (or p) is protected, s (or h) hidden. A file whose name starts with + "
      "is named 0:+NAME");
  FRecover = App.add_subcommand("recover", "Bring deleted files back");
}

// Adds options to the one command given, or to all of them when Named is null. Call it at most
// once per command before parsing, because CLI11 throws when an option name is added twice. All
// commands write into the same FArgs.
void TFileCommands::AddOptions(const CLI::App* Named) {
  TFileArguments& a = FArgs;
  // Compares addresses, not names, so Named must be a subcommand of the App given to the
  // constructor.
  auto wanted = [Named](const CLI::App* Command) { return Named == nullptr || Named == Command; };
  // ls alone collects its images in the list a.Images; the other commands put their single image
  // in a.Image.
  if (wanted(FLs)) {
    FLs->add_option(
           "IMAGE", a.Images,
           "Image files: " + ReadContainersHelp() + "; several are listed one after another, each headed by its file")
        ->required();
    AddMember(FLs, a);
    FLs->add_flag("--json", a.Json, "One JSON object on stdout, or an array of them for several images");
    FLs->add_flag("--deleted", a.Deleted, "List the deleted files too");
  }
  if (wanted(FGet)) {
    // Positionals fill in the order they are added, so IMAGE must come before NAME: "get d.dsk
    // A.TXT B.TXT" puts d.dsk in Image and the two others in Names.
    FGet->add_option("IMAGE", a.Image, ImageHelp())->required();
    AddMember(FGet, a);
    FGet->add_option("NAME", a.Names, "File names; * and ? match, U: picks a user area")->required();
    FGet->add_option("-o,--output", a.OutDir,
                     "Folder to write into, made when missing (the folder it goes in must exist), or - for stdout; "
                     "default the current folder");
    CLI::Option* keep = FGet->add_flag("--keep-header", a.KeepHeader, "Keep the AMSDOS, +3DOS or SAM header");
    CLI::Option* raw = FGet->add_flag("--raw", a.Raw, "The bytes as the directory stores them, headers not read");
    // CLI11 applies an exclusion in both directions, so giving both flags fails in the parser,
    // whichever comes first.
    keep->excludes(raw);
    FGet->add_flag("--force", a.Force,
                   "Replace files already in the folder (a link there is never followed); without it, nothing is "
                   "written when one is there");
  }
  if (wanted(FPut)) {
    FPut->add_option("IMAGE", a.Image, ImageHelp())->required();
    AddMember(FPut, a);
    AddLossy(FPut, a);
    FPut->add_option("FILE", a.Names, "Files to add")->required();
    // Kept as text so that empty can mean "not given"; ParseUser checks the range when the command
    // runs.
    FPut->add_option("--user", a.User, "User area 0 to 15; default 0");
    CLI::Option* force = FPut->add_flag(
        "--force", a.Force,
        "Replace a file of the same name on the disk; without this or --rename, put writes nothing when one is there");
    // RunPut tests Rename before Force, so without the exclusion a --force given along with it
    // would have no effect.
    FPut->add_flag("--rename", a.Rename, "Add a file whose name is on the disk under a new one, such as HELLO1.TXT")
        ->excludes(force);
    FPut->add_option("--as", a.As, "Name on the disk (one FILE only)");
    CLI::Option* amsdos =
        FPut->add_option("--amsdos", a.Amsdos, "AMSDOS file: basic, binary, or ascii for text without a header");
    CLI::Option* plus3 = FPut->add_option("--plus3dos", a.Plus3dos, "+3DOS header: code or program");
    // HeaderFromOptions looks at Amsdos first and would pass over Plus3dos if both could be set.
    amsdos->excludes(plus3);
    FPut->add_flag("--tokenise", a.Tokenise,
                   "FILE is a BASIC listing: add the tokenised program in the disk's BASIC (as its files' headers "
                   "tell, else its format: CPC Locomotive BASIC with an AMSDOS header, PCW and +3 Sinclair BASIC "
                   "with a +3DOS one); --amsdos basic or --plus3dos program chooses");
    // Stays text because the range depends on the disk found later: CP/M disks take a 16-bit
    // address, while SAM addresses go beyond 65535.
    FPut->add_option("--load", a.Load,
                     "Load address (+3 program: auto-start line; SAM: 16384 to 540671, default 32768)");
    FPut->add_option("--exec", a.Exec,
                     "AMSDOS entry address, default the load address; SAM: where it runs, default not run");
  }
  if (wanted(FRm)) {
    FRm->add_option("IMAGE", a.Image, ImageHelp())->required();
    AddMember(FRm, a);
    AddLossy(FRm, a);
    FRm->add_option("NAME", a.Names, "File names; * and ? match, U: picks a user area")->required();
  }
  if (wanted(FRen)) {
    FRen->add_option("IMAGE", a.Image, ImageHelp())->required();
    AddMember(FRen, a);
    AddLossy(FRen, a);
    // OLD is added before NEW, and that order alone tells the two names apart.
    FRen->add_option("OLD", a.OldName, "The file")->required();
    FRen->add_option("NEW", a.NewName, "Its new name")->required();
  }
  if (wanted(FAttrib)) {
    FAttrib->add_option("IMAGE", a.Image, ImageHelp())->required();
    AddMember(FAttrib, a);
    AddLossy(FAttrib, a);
    FAttrib->add_option("NAME", a.Names, "File names; * and ? match, U: picks a user area")->required();
    FAttrib->add_option("--set", a.Set, "Attributes to set, e.g. rs");
    FAttrib->add_option("--clear", a.Clear, "Attributes to clear");
    // "+r", "-w", "+s-a" among the names change attributes as chmod's words do.
    FAttrib->allow_extras();
  }
  if (wanted(FRecover)) {
    FRecover->add_option("IMAGE", a.Image, ImageHelp())->required();
    AddMember(FRecover, a);
    AddLossy(FRecover, a);
    FRecover->add_option("NAME", a.Names, "Deleted file names; * and ? match")->required();
    // Says where recovered files go, not which deleted ones match: the patterns are tried without
    // regard to this option.
    FRecover->add_option("--user", a.User, "User area to give them; default 0");
  }
}

}  // namespace cli
