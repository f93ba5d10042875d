// quilvane-cli: the workspace's detail views, conversion, search and new images,
// without a window.

#include <CLI/CLI.hpp>
#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <iostream>
#include <string_view>
#include <utility>

#include "CliBatch.h"
#include "CliCatalog.h"
#include "CliCheck.h"
#include "CliCommands.h"
#include "CliContent.h"
#include "CliFiles.h"
#include "CliFormatNames.h"
#include "CliLoad.h"
#include "CliOutput.h"
#include "FileRead.h"

using namespace quilvane;
using cli::FormatList;
using cli::JoinOr;

namespace {

// "Target: edsk, dsk, raw (also mgt, img), sad, imd or hfe; ...", from the format table.
std::string ConvertTargetsHelp() {
  // One entry for each target of each format, in table order; an entry carries its aliases in
  // brackets so that the joining below treats name and aliases as one item.
  std::vector<std::string> names;
  for (const TFileFormat& format : FileFormats())
    for (const TFormatTarget& target : format.Targets) {
      std::string name = target.Name;
      if (*target.Aliases) {
        std::string aliases;
        // Aliases is a single string with spaces between the words, so each space becomes ", ":
        // "mgt img" turns into "mgt, img".
        for (const char* c = target.Aliases; *c; ++c) aliases += *c == ' ' ? std::string(", ") : std::string(1, *c);
        name += " (also " + aliases + ")";
      }
      names.push_back(name);
    }
  std::string text = "Target: ";
  // The first item is tested before the last one, so a lone name gets no " or " in front; three
  // names come out as "a, b or c".
  for (size_t i = 0; i < names.size(); ++i) text += (i == 0 ? "" : i + 1 == names.size() ? " or " : ", ") + names[i];
  return text + "; default from OUT's extension";
}

// Every extension a written file may have: ".dsk, .edsk, .imd, ...".
std::string WrittenExtensions() {
  // Formats can share an extension, so one already collected is left out. The strings are compared
  // by text and the table's order is kept.
  std::vector<std::string> extensions;
  for (const TFileFormat& format : FileFormats())
    if (format.Writes())
      for (const char* extension : format.Extensions)
        if (std::find(extensions.begin(), extensions.end(), extension) == extensions.end())
          extensions.push_back(extension);
  return JoinOr(extensions);
}

// Every --to name with its aliases: "edsk, extended, dsk, ...".
std::string TargetNames(bool Aliases) {
  std::vector<std::string> names;
  for (const TFileFormat& format : FileFormats())
    for (const TFormatTarget& target : format.Targets) {
      names.push_back(target.Name);
      if (!Aliases) continue;
      std::string alias;
      // The loop has no end condition because the terminating null must also flush a word: "mgt
      // img" stores "mgt" at the space and "img" at the null, and only then breaks. Empty aliases
      // or doubled spaces add nothing, since an empty alias is not stored.
      for (const char* c = target.Aliases;; ++c) {
        if (*c && *c != ' ') {
          alias += *c;
          continue;
        }
        if (!alias.empty()) names.push_back(alias);
        alias.clear();
        if (!*c) break;
      }
    }
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
  return Aliases ? text : JoinOr(names);
}

// The format this program only reads that Name (a --to name) or Extension (without its dot)
// stands for: "SCP is read only here; choose --to ...". Empty for any other.
std::string ReadOnlyTarget(const std::string& Name, const std::string& Extension) {
  // Callers fill one of the two arguments and leave the other empty; the emptiness tests below
  // keep the unused one from matching. Both are compared exactly, so they must arrive in lower
  // case. Archives are passed over because they hold images and are no image format to choose.
  for (const TFileFormat& format : FileFormats()) {
    if (format.Writes() || format.Archive) continue;
    bool named = !Name.empty() && Name == format.Name;
    // The table's extensions include the dot and Extension does not, so the dot is put back for
    // the comparison.
    for (const char* extension : format.Extensions) named |= !Extension.empty() && "." + Extension == extension;
    if (named) return cli::FormatShortName(format) + " is read only here; choose --to " + TargetNames(false);
  }
  return "";
}

// The parser keeps references to these members and writes through them during the parse, so one
// instance must stay in place from the registration of the options until the command has run.
// Members whose options were not registered or not typed keep the defaults given here.
struct TArguments {
  std::vector<std::string> InfoFiles;
  bool InfoJson = false, InfoJsonLines = false, InfoTracks = false;
  // Also the value used by the short path for plain info calls, which never reaches the parser.
  unsigned InfoJobs = cli::DefaultJobs();
  std::string InfoRawFormat;

  std::string ConvertIn, ConvertOut;
  bool ConvertStandard = false, ConvertExtended = false, ConvertRemoveEmpty = false, ConvertAllowCorrupt = false;
  std::string ConvertTo, ConvertRawFormat, ConvertMember;
  bool ConvertLossy = false;

  cli::TNewOptions New;
  // Entry f belongs to NewFields[f], here and in NewValueOptions. The text alone cannot tell an
  // absent option from an empty value, so the option's count is asked as well.
  std::array<std::string, NewFields.size()> NewValues;
  std::array<CLI::Option*, NewFields.size()> NewValueOptions = {};

  std::vector<std::string> FindFiles, DumpFiles, CheckFiles;
  std::string FindText, FindMember, FindRawFormat;
  bool FindCase = false;

  // All of dump's values stay text and go to RunDump as typed. The defaults here are the ones the
  // help texts quote, so change both together.
  std::string DumpSide, DumpTrack, DumpSector, DumpBytesPerLine = "8", DumpNonDisplay = "?", DumpCopy, DumpMember,
                                               DumpRawFormat;

  std::string CheckMember, CheckRawFormat;
  // This and DumpPlaceOptions are filled only when the options of find and dump are set up; the
  // code after the parse uses them only for those same commands.
  CLI::Option* FindTextOption = nullptr;
  std::vector<CLI::Option*> DumpPlaceOptions;
  bool CheckJson = false;
};

// Both try blocks in main end here, so the short info path and the parsed path report an exception
// in the same form and with the same exit code. It goes to stderr, which keeps stdout for the
// command's own output.
int Failed(const std::exception& e) {
  std::cerr << "quilvane-cli: " << e.what() << '\n';
  return cli::ExitFailed;
}

// Index: the raw format Name names, or -1 for none; false (said on stderr) for an unknown one.
bool ParseRawFormat(const std::string& Name, int& Index) {
  std::string error;
  if (cli::ParseReadFormat(Name, Index, error)) return true;
  std::cerr << "quilvane-cli: " << error << '\n';
  return false;
}

// The lower-case extension of Path's file name, without the dot; empty for none.
std::string ExtensionOf(const std::string& Path) {
  // "Disk.DSK" gives "dsk" and "a.tar.gz" gives "gz". A name that is nothing but ".dsk" has no
  // extension by the rules of std::filesystem, and "disk." leaves an empty string once the dot is
  // gone.
  std::string extension = std::filesystem::path(Path).extension().string();
  if (!extension.empty()) extension.erase(0, 1);
  // The cast to unsigned char is required: std::tolower is undefined for negative values, which a
  // plain char holds for bytes above 127 where char is signed.
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return extension;
}

// The parser hands every positional word to the FILE... list, so the trailing ones (find's
// TEXT, dump's SIDE TRACK SECTOR) are taken back from its end; false, said, when too few.
bool TakeTrailing(std::vector<std::string>& Files, const std::vector<CLI::Option*>& Options,
                  const std::vector<std::string*>& Values) {
  // Runs from the last option to the first, because the words come off the end of Files. For dump,
  // "a.dsk b.dsk 0 3 2" gives SECTOR 2, TRACK 3 and SIDE 0, and leaves the two images. Values must
  // be as long as Options and in the same order.
  for (size_t i = Options.size(); i-- > 0;) {
    // The parser filled this option itself, so its word is not in Files and nothing may be taken
    // for it.
    if (Options[i]->count() > 0) continue;
    // One word has to remain as the image. "a.dsk 0 3" fills SECTOR with 3 and TRACK with 0, then
    // stops at SIDE with only "a.dsk" left and names SIDE as the missing one.
    if (Files.size() < 2) {
      std::cerr << "quilvane-cli: " << Options[i]->get_name()
                << " is required\nRun with --help for more information.\n";
      return false;
    }
    *Values[i] = Files.back();
    Files.pop_back();
  }
  return true;
}

// Shows those trailing words as the required ones they are: the parser only sees them
// optional.
class TTrailingFormatter : public CLI::Formatter {
 public:
  std::string make_option_usage(const CLI::Option* Opt) const override {
    std::string usage = CLI::Formatter::make_option_usage(Opt);
    // CLI11 puts optional positionals in square brackets in the usage line; they are cut off here.
    // The size test leaves a bare "[]" alone.
    if (Opt->get_positional() && usage.size() > 2 && usage.front() == '[' && usage.back() == ']')
      usage = usage.substr(1, usage.size() - 2);
    return usage;
  }
  std::string make_option_opts(const CLI::Option* Opt) const override {
    std::string opts = CLI::Formatter::make_option_opts(Opt);
    // The base class already adds this label to options that are required, so only the others get
    // it, and it never shows twice.
    if (Opt->get_positional() && !Opt->get_required()) opts += " " + get_label("REQUIRED");
    return opts;
  }
};

// The info command as the parsed options give it.
int RunInfoCommand(const TArguments& a) {
  // Serves both the short path and the parsed one. The raw format's name is resolved first, so an
  // unknown one ends as a usage error before RunInfo is called; ParseRawFormat has then printed
  // the reason.
  cli::TInfoOptions options;
  if (!ParseRawFormat(a.InfoRawFormat, options.RawFormat)) return cli::ExitUsage;
  options.Json = a.InfoJson;
  options.JsonLines = a.InfoJsonLines;
  options.Tracks = a.InfoTracks;
  options.Jobs = a.InfoJobs;
  return cli::RunInfo(a.InfoFiles, options);
}

}  // namespace

int main(int argc, char** argv) {
  // Each command lives a few milliseconds: mapping the images it reads spares the page
  // faults of copying them into fresh memory.
  quilvane::SetMapImageFiles(true);
  // When a mapped file shrinks, touching the lost part raises a fault where an ordinary read would
  // return an error. The handler therefore has to be in place before any command opens an image,
  // the short info path included.
  quilvane::InstallMappedFileFaultHandler(
      "quilvane-cli: an image file was cut short by another program while it was being read\n", cli::ExitFailed);
  // The commonest call, info with file names only, needs no option tables: setting them
  // up took a tenth of such a run. Anything with an option goes through the parser.
  if (argc > 2 && std::string_view(argv[1]) == "info" &&
      std::all_of(argv + 2, argv + argc, [](const char* Arg) { return Arg[0] != '\0' && Arg[0] != '-'; })) {
    // "info a.dsk b.dsk" comes here. "info" alone, an empty argument or anything starting with '-'
    // goes on to the parser, which handles options and reports a missing IMAGE. The defaults of
    // TArguments stand in for the options.
    TArguments a;
    a.InfoFiles.assign(argv + 2, argv + argc);
    // The general try block starts only after the parse, so this early return needs its own.
    try {
      return RunInfoCommand(a);
    } catch (const std::exception& e) {
      return Failed(e);
    }
  }
  // Never destroyed: unwinding the option tables would only slow the exit down.
  static CLI::App& app = *new CLI::App{
      "Inspect, convert, search and create floppy-disk images, and manage the files on them.", "quilvane-cli"};
  app.set_version_flag("--version", std::string("quilvane-cli ") + QUILVANE_VERSION);
  // Exactly one command: none at all is a parse error, which ends as a usage error below.
  app.require_subcommand(1);
  // The parser's errors in the program's voice, as every other message.
  app.failure_message([](const CLI::App*, const CLI::Error& e) {
    return std::string("quilvane-cli: ") + e.what() + "\nRun with --help for more information.\n";
  });
  TArguments a;

  // Every command is named first, so the help and the errors read as before; but only
  // the command being run gets its options: the others' option objects were a sixth of
  // a short command's whole run.
  CLI::App* info = app.add_subcommand("info", "Show each image's details, specification and load messages");
  CLI::App* convert =
      app.add_subcommand("convert", "Load an image and save it as a " + JoinOr(FormatList(true, true)) + " file");
  CLI::App* create = app.add_subcommand("new", "Create a formatted image from a built-in format");
  CLI::App* formats = app.add_subcommand("formats", "List the built-in formats with their capacities");
  CLI::App* find = app.add_subcommand("find", "List every sector whose data holds TEXT, in search order");
  CLI::App* dump = app.add_subcommand("dump", "Show a sector's bytes in hex and text");
  CLI::App* check = app.add_subcommand(
      "check", "List the structure quirks other tools left in a DSK file, and what a copy must keep");
  // These three groups receive the app before the lookup of named, so that commands they add to it
  // are found by that loop and listed in the message for a mistyped one.
  cli::TFileCommands files(app);
  cli::TContentCommands content(app);
  cli::TCatalogCommands catalog(app);
  // Stays null when there is no first argument, or when it is an option such as --help.
  const CLI::App* named = nullptr;
  if (argc > 1)
    for (const CLI::App* c : std::as_const(app).get_subcommands({}))
      if (c->check_name(argv[1])) named = c;
  // With no command identified every option table is built, since the parser may still meet any
  // command later in the line.
  auto wanted = [named](const CLI::App* Command) { return named == nullptr || named == Command; };
  // A mistyped command is named back, with the ones there are.
  if (argc > 1 && !named && argv[1][0] != '-') {
    // Reached only for a first word that is neither a known command nor an option. The empty
    // filter makes get_subcommands return every command, where the overload without one returns
    // just those already parsed.
    std::string commands;
    for (const CLI::App* c : std::as_const(app).get_subcommands({}))
      commands += (commands.empty() ? "" : ", ") + c->get_name();
    // The word is echoed through TerminalNative, so control characters in it show as escapes and
    // do not act on the terminal.
    std::cerr << "quilvane-cli: \"" << cli::TerminalNative(argv[1]) << "\" is not a command; the commands are "
              << commands << "\nRun with --help for more information.\n";
    return cli::ExitUsage;
  }

  const std::string imagesHelp =
      "Image files: " + cli::ReadContainersHelp() + "; with several, each report is headed by its file";
  const char* memberHelp = "The image to read in an archive holding several";
  const std::string rawFormatHelp = cli::ReadFormatHelp();

  if (wanted(info)) {
    info->add_option("IMAGE", a.InfoFiles, "Image files: " + cli::ReadContainersHelp())->required();
    // In CLI11 an exclusion works in both directions, so naming it on one of the two options is
    // enough. --json, --jsonl and --tracks end up mutually exclusive, each pair declared once.
    CLI::Option* json =
        info->add_flag("--json", a.InfoJson, "One JSON array on stdout, with the track and sector lists of every side");
    CLI::Option* jsonLines = info->add_flag("--jsonl", a.InfoJsonLines,
                                            "The same JSON objects, one a line for each image, without the array")
                                 ->excludes(json);
    info->add_flag("--tracks", a.InfoTracks,
                   "Add each track's details and its sectors: size with copies, gap bytes and markers, FDC status, "
                   "offsets where the file records them")
        ->excludes(json)
        ->excludes(jsonLines);
    // The range is checked during the parse, so 0 or 2000 is a usage error and RunInfo never sees
    // it. The check covers typed values, not the default.
    info->add_option("-j,--jobs", a.InfoJobs,
                     "Files read at once; default one per core. The output keeps the order given")
        ->check(CLI::Range(1u, 1024u));
    info->add_option("--format", a.InfoRawFormat, rawFormatHelp);
  }

  if (wanted(convert)) {
    convert
        ->add_option("IN", a.ConvertIn,
                     "Image to read (" + JoinOr(FormatList(false, false)) + ", or any of them in gzip or zip)")
        ->required();
    convert
        ->add_option("OUT", a.ConvertOut,
                     "File to write (replaced when it exists; never a .zip or .gz name, or the archive IN). A .dsk "
                     "name keeps IN's DSK variant (extended when IN is no DSK) unless told otherwise")
        ->required();
    // --standard, --extended and --to exclude each other, which lets the code after the parse
    // choose a target without looking for contradictions.
    CLI::Option* standard = convert->add_flag("--standard", a.ConvertStandard, "Save as a standard DSK file");
    CLI::Option* extended = convert->add_flag("--extended", a.ConvertExtended, "Save as an extended DSK file");
    standard->excludes(extended);
    // This asks for the --extended flag itself. An .edsk name does not satisfy it, and --to
    // cannot, because --to and --extended exclude each other.
    convert->add_flag("--remove-empty-tracks", a.ConvertRemoveEmpty, "Leave unformatted tracks out (extended only)")
        ->needs(extended);
    convert->add_flag("--allow-corrupt", a.ConvertAllowCorrupt,
                      "Convert an image that was damaged when it was loaded, as far as it was read");
    CLI::Option* to = convert->add_option("--to", a.ConvertTo, ConvertTargetsHelp());
    to->excludes(standard)->excludes(extended);
    convert->add_flag("--lossy", a.ConvertLossy, "Write even what the target cannot hold, after listing it");
    convert->add_option("--format", a.ConvertRawFormat, rawFormatHelp);
    convert->add_option("--member", a.ConvertMember, "The image to read from an archive holding several");
  }

  if (wanted(create)) {
    create
        ->add_option("OUT", a.New.Out,
                     "File to write (replaced when it exists), by its extension: " +
                         cli::JoinOr(cli::FormatList(true, true)) + "; DSK with no extension")
        ->required();
    create->add_flag("--lossy", a.New.Lossy,
                     "Write a file of another format than DSK even where it cannot hold all of the format");
    create->add_option("--format", a.New.Format, cli::NewFormatHelp());
    create->add_flag("--spec", a.New.Spec, "Write disk specification block");
    create->add_option("--boot", a.New.Boot, "Boot-sector binary to place in the first sector");
    create->add_option("--machine", a.New.Machine,
                       "Boot machine: \"Spectrum +3\", \"Amstrad PCW 8256\", \"Amstrad PCW 9512\" or "
                       "\"Amstrad CPC 664/6128\"");
    create->add_flag("--extended", a.New.Extended, "Save as an extended DSK file (default standard)");
    create->add_option("--sides", a.New.Sides, "Side structure: single, alternate, successive or reverse");
    // Each numeric field of the table becomes an option at the same index. The limits only go into
    // the help text here: no check is attached, and the value is passed on as text.
    for (size_t f = 0; f < NewFields.size(); ++f)
      a.NewValueOptions[f] =
          create->add_option(cli::NewFieldOptions[f], a.NewValues[f],
                             std::string(NewFields[f].Label) + " (" + std::to_string(NewFields[f].Min) + " to " +
                                 std::to_string(NewFields[f].Max) + ")");
  }

  if (wanted(find)) {
    // IMAGE is registered before TEXT because CLI11 fills positionals in the order they were
    // added. Being a list, it takes every word, which TakeTrailing later corrects.
    find->add_option("IMAGE", a.FindFiles, imagesHelp)->required();
    find->add_option("--member", a.FindMember, memberHelp);
    find->add_option("--format", a.FindRawFormat, rawFormatHelp);
    find->formatter(std::make_shared<TTrailingFormatter>());
    // Not required for the parser: it gives every word to FILE..., and the last moves here after.
    a.FindTextOption = find->add_option("TEXT", a.FindText, "Text to look for");
    find->add_flag("--case", a.FindCase, "Match upper and lower case exactly");
  }

  if (wanted(dump)) {
    dump->add_option("IMAGE", a.DumpFiles, imagesHelp)->required();
    dump->add_option("--member", a.DumpMember, memberHelp);
    dump->add_option("--format", a.DumpRawFormat, rawFormatHelp);
    dump->formatter(std::make_shared<TTrailingFormatter>());
    // As for find's TEXT: the last three words of FILE... are moved here after parsing.
    a.DumpPlaceOptions = {
        dump->add_option("SIDE", a.DumpSide, "Side index, from 0"),
        dump->add_option("TRACK", a.DumpTrack, "Track index in the side, from 0"),
        dump->add_option("SECTOR", a.DumpSector, "Sector position in the track, from 0 (not its ID)")};
    dump->add_option("--bytes-per-line", a.DumpBytesPerLine, "Bytes per row, 1 to 255; default 8");
    dump->add_option("--non-display", a.DumpNonDisplay, "Shown for bytes below 32; default ?");
    dump->add_option("--copy", a.DumpCopy, "Only copy K of a weak sector, from 1; default every stored byte");
  }

  if (wanted(check)) {
    check->add_option("IMAGE", a.CheckFiles, imagesHelp)->required();
    check->add_option("--member", a.CheckMember, memberHelp);
    check->add_option("--format", a.CheckRawFormat, rawFormatHelp);
    check->add_flag("--json", a.CheckJson,
                    "Print the findings as JSON: an object, or an array of them for several images");
  }
  // named may be null here, for the same reasons as above, and the groups have to cope with that.
  files.AddOptions(named);
  content.AddOptions(named);
  catalog.AddOptions(named);

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // --help and --version also arrive as exceptions. The call prints their text or the error
    // message and returns 0 for those two; every other code of the library is folded into
    // ExitUsage.
    const int code = app.exit(e);
    return code == 0 ? cli::ExitOk : cli::ExitUsage;
  }

  try {
    // An App converts to true once the parser has met its command, and since just one is allowed,
    // at most one of the tests from here on holds.
    if (*info) return RunInfoCommand(a);
    if (*convert) {
      // All checks on names and targets come before RunConvert, so a mistake in the arguments ends
      // the run before that call.
      cli::TConvertOptions options;
      options.In = a.ConvertIn;
      options.Out = a.ConvertOut;
      options.RemoveEmptyTracks = a.ConvertRemoveEmpty;
      options.Lossy = a.ConvertLossy;
      options.AllowCorrupt = a.ConvertAllowCorrupt;
      options.Member = a.ConvertMember;
      if (!ParseRawFormat(a.ConvertRawFormat, options.RawFormat)) return cli::ExitUsage;
      // Tested ahead of the target, so an archive name is refused even when --to, --standard or
      // --extended names a valid format.
      if (IsArchiveName(a.ConvertOut)) {
        std::cerr << "quilvane-cli: " << cli::TerminalNative(a.ConvertOut)
                  << ": convert writes no zip or gzip archives, and a disk image under an archive's name would "
                     "not be one; nothing written. Choose a "
                  << WrittenExtensions() << " name\n";
        return cli::ExitFailed;
      }
      // An explicit flag comes first, then --to, then the extension of OUT. The parser has ruled
      // out the first two together.
      if (a.ConvertStandard || a.ConvertExtended)
        options.Target = a.ConvertExtended ? ctExtendedDSK : ctStandardDSK;
      else if (!a.ConvertTo.empty())
        options.Target = TargetFromName(a.ConvertTo);
      else
        options.Target = TargetFromExtension(a.ConvertOut);
      // An unknown --to stops here, so it cannot pass further down for a target that was merely
      // left open. The lower-case copy serves the comparison with the format names; the message
      // repeats the name as typed.
      if (!a.ConvertTo.empty() && options.Target == ctInvalid) {
        std::string name = a.ConvertTo;
        for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (const std::string readOnly = ReadOnlyTarget(name, ""); !readOnly.empty())
          std::cerr << "quilvane-cli: --to: " << readOnly << '\n';
        else
          std::cerr << "quilvane-cli: --to: \"" << cli::TerminalNative(a.ConvertTo) << "\" is not one of "
                    << TargetNames(true) << '\n';
        return cli::ExitUsage;
      }
      // A .dsk name (or none) with no variant named keeps IN's own.
      const std::string extension = ExtensionOf(a.ConvertOut);
      // Only a target taken from the extension can still be invalid here. A format that can be
      // read but not written gets this more precise message before the general one below.
      if (options.Target == ctInvalid && !a.ConvertStandard && !a.ConvertExtended && a.ConvertTo.empty())
        if (const std::string readOnly = ReadOnlyTarget("", extension); !readOnly.empty()) {
          std::cerr << "quilvane-cli: convert: " << cli::TerminalNative(a.ConvertOut) << ": " << readOnly << '\n';
          return cli::ExitUsage;
        }
      // An invalid target may go on only with an empty extension or "dsk". "out.dsk" can thus
      // reach RunConvert with ctInvalid, which there means that IN's own variant is kept, while
      // "out.xyz" stops here.
      if (options.Target == ctInvalid && !extension.empty() && extension != "dsk") {
        std::cerr << "quilvane-cli: convert: " << cli::TerminalNative(a.ConvertOut)
                  << ": the name does not say the format; choose --to, --standard or --extended\n";
        return cli::ExitUsage;
      }
      return cli::RunConvert(options);
    }
    if (*create) {
      // Only fields whose option was typed are copied, so the others stay as TNewOptions set them
      // up. The option pointers are valid because the registration loop ran for this command.
      for (size_t f = 0; f < NewFields.size(); ++f)
        if (a.NewValueOptions[f]->count() > 0) a.New.Fields[f] = a.NewValues[f];
      return cli::RunNew(a.New);
    }
    if (*formats) return cli::RunFormats();
    // Each group is asked in turn. An empty result lets the next one try; a result that is present
    // ends the run, even when its value is 0.
    if (const auto status = files.Run()) return *status;
    if (const auto status = content.Run()) return *status;
    if (const auto status = catalog.Run()) return *status;
    // The image a command that reads one takes: the archive member, the raw geometry.
    auto choice = [](const std::string& Member, const std::string& RawFormat, cli::TImageChoice& Choice) {
      Choice.Member = Member;
      // ParseRawFormat has already printed the reason when this is false, so callers just return
      // ExitUsage.
      return ParseRawFormat(RawFormat, Choice.RawFormat);
    };
    cli::TImageChoice chosen;
    if (*find) {
      // Must come before RunFind: until then TEXT is still the last entry of FindFiles. "find
      // a.dsk HELLO" leaves one file and the text HELLO.
      if (!TakeTrailing(a.FindFiles, {a.FindTextOption}, {&a.FindText})) return cli::ExitUsage;
      if (!choice(a.FindMember, a.FindRawFormat, chosen)) return cli::ExitUsage;
      return cli::RunFind(a.FindFiles, chosen, a.FindText, a.FindCase);
    }
    if (*check) {
      if (!choice(a.CheckMember, a.CheckRawFormat, chosen)) return cli::ExitUsage;
      return cli::RunCheck(a.CheckFiles, chosen, a.CheckJson);
    }
    // The destinations are listed in the order of DumpPlaceOptions: SIDE, TRACK, SECTOR. Changing
    // one list alone would put words into the wrong variables.
    if (*dump && !TakeTrailing(a.DumpFiles, a.DumpPlaceOptions, {&a.DumpSide, &a.DumpTrack, &a.DumpSector}))
      return cli::ExitUsage;
    if (*dump && !choice(a.DumpMember, a.DumpRawFormat, chosen)) return cli::ExitUsage;
    if (*dump)
      return cli::RunDump(a.DumpFiles, chosen, a.DumpSide, a.DumpTrack, a.DumpSector, a.DumpBytesPerLine,
                          a.DumpNonDisplay, a.DumpCopy);
  } catch (const std::exception& e) {
    return Failed(e);
  }
  return cli::ExitUsage;
}
