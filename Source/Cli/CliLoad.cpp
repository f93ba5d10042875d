/*
 * Reads image files for the commands, chooses one image from what was read, and decides whether
 * and in which container a changed image goes back. Load gathers images and reports without
 * printing those reports; LoadOne chains it with PrintReports and ChooseImage. The printed lines
 * go through Errors(), whose target is held per thread, so a capture on one thread leaves the
 * others alone. SaveBack does not repeat the tests of WriteBackRefusal, so a command that changes
 * an image asks that first.
 */
#include "CliLoad.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>

#include "CliCommands.h"
#include "CliOutput.h"
#include "FileRead.h"
#include "Notify.h"

using namespace quilvane;

namespace cli {
namespace {

// Gives out the pointer itself by reference, so TErrorCapture can swap it. Null stands for stderr.
std::ostream*& ErrorTarget() {
  thread_local std::ostream* target = nullptr;
  return target;
}

const char* KindName(TReportKind Kind) {
  switch (Kind) {
    case rkError:
      return "error";
    case rkWarning:
      return "warning";
    case rkNote:
      return "note";
  }
  // A kind with no case above is printed as an error.
  return "error";
}

// A pipe holds at most what the containers take from a file: four inflated members' worth.
constexpr size_t MaxStreamSize = 4 * MaxInflatedSize;

// How long a pipe or device may keep a command waiting for its next bytes.
int InputWaitMs() {
  // Unset and empty both take the default silently; only a value that is there but unusable is
  // warned about.
  if (const char* text = std::getenv("QUILVANE_INPUT_WAIT"); text && *text) {
    char* end = nullptr;
    const double seconds = std::strtod(text, &end);
    // The whole text must be a number: "1.5" gives 1500 ms, while "10s" stops at the s and is
    // refused. NaN fails the comparisons, so it is refused too.
    if (end && *end == '\0' && seconds > 0 && seconds <= 3600) return static_cast<int>(seconds * 1000 + 0.5);
    PrintError("", std::string("warning: QUILVANE_INPUT_WAIT: \"") + text +
                       "\" is not a number of seconds above 0 and up to 3600; waiting 10 seconds");
  }
  return 10000;
}

// Text that starts with its context ("FILE: reason") loses that part: the printer says it.
std::string WithoutContext(const std::string& Text, const std::string& Context) {
  // The 2 skips the colon and the space after the context.
  return Text.starts_with(Context + ": ") ? Text.substr(Context.size() + 2) : Text;
}

std::string BaseName(const std::string& Path) {
  const size_t slash = Path.find_last_of('/');
  return slash == std::string::npos ? Path : Path.substr(slash + 1);
}

}  // namespace

// Looked up at each call, so a reference kept from before a TErrorCapture began still writes to
// the earlier target.
std::ostream& Errors() { return ErrorTarget() ? *ErrorTarget() : std::cerr; }

// Captures nest: each remembers the target it displaced and puts it back. They must therefore end
// in reverse order, on the thread that made them, and To must outlive the capture.
TErrorCapture::TErrorCapture(std::ostream& To) : FPrevious(ErrorTarget()) { ErrorTarget() = &To; }
TErrorCapture::~TErrorCapture() { ErrorTarget() = FPrevious; }

void PrintError(const std::string& Context, const std::string& NativeText) {
  std::ostream& out = Errors();
  out << "quilvane-cli: ";
  if (!Context.empty()) out << TerminalNative(Context) << ": ";
  out << TerminalNative(NativeText) << '\n';
}

void PrintReport(const TReport& Report) {
  // An empty context is kept from WithoutContext, which would otherwise cut a leading colon and
  // space from the text.
  const std::string text = Report.Context.empty() ? Report.Text : WithoutContext(Report.Text, Report.Context);
  PrintError(Report.Context, KindName(Report.Kind) + (": " + text));
}

void PrintReports(const std::vector<TReport>& Reports) {
  for (const TReport& report : Reports) PrintReport(report);
}

// Keeps the handler type out of the header; the handler stays installed as long as FState lives.
struct TReportScope::TState {
  explicit TState(TNotifyHandler Handler) : Scope(std::move(Handler)) {}
  TScopedThreadNotifyHandler Scope;
};

// The handler holds this, so the scope must stay where it was built, which is why it cannot be
// copied. Reports is declared before FState, so it exists before the handler is installed and is
// destroyed only after the handler is gone.
TReportScope::TReportScope(std::string Context)
    : FState(std::make_unique<TState>([this, Context = std::move(Context)](TNotifyKind Kind, const std::string& Text) {
        Reports.push_back({Kind == nkError ? rkError : Kind == nkWarning ? rkWarning : rkNote, Context, Text});
      })) {}

// Defaulted here because destroying FState needs the complete TState.
TReportScope::~TReportScope() = default;

std::string TLoaded::ErrorText() const {
  std::string text;
  for (const TReport& report : Reports)
    if (report.Kind == rkError) text += (text.empty() ? "" : "\n") + report.Text;
  return text;
}

TLoaded Load(const std::string& File, const TLoadOptions& Options) {
  TLoaded loaded;
  loaded.File = File;
  // Texts are kept whole (JSON reports them so); the printer drops a leading file name.
  auto error = [&](const std::string& Text) { loaded.Reports.push_back({rkError, File, Text}); };
  // A folder opens as a stream on some systems; say what it is rather than what reading it did.
  std::error_code ignored;
  if (std::filesystem::is_directory(File, ignored)) {
    error(std::strerror(EISDIR));
    return loaded;
  }
  TContainerOptions options;
  options.RawFormat = Options.RawFormat;
  TContainerLoad load;
  try {
    // A pipe can be read only once, and a FIFO with no writer must not hold the command:
    // its bytes are taken here, once, and read from memory.
    if (IsStreamFile(File)) {
      // Set before the read, so a stream whose read throws is still returned marked as one.
      loaded.Stream = true;
      const std::vector<uint8_t> bytes = ReadStreamBytes(File, MaxStreamSize, InputWaitMs());
      load = LoadAnyBytes(File, bytes, options);
    } else {
      load = LoadAnyFile(File, options);
    }
  } catch (const std::exception& e) {
    error(e.what());
    return loaded;
  }
  // An archive's notes name it by its base name first ("game.zip: readme.txt: skipped: ...").
  const std::string shown = BaseName(File);
  // PrintReport strips only File as it was given: for "disks/game.zip" it would leave a leading
  // "game.zip: ", so that goes here.
  for (const std::string& note : load.Notes) loaded.Reports.push_back({rkNote, File, WithoutContext(note, shown)});
  for (TContainerImage& entry : load.Images) {
    for (const std::string& note : entry.Notes) loaded.Reports.push_back({rkNote, entry.Name, note});
    if (!entry.OtherRawFormats.empty()) {
      std::string names;
      for (const std::string& name : entry.OtherRawFormats) names += (names.empty() ? "" : " or ") + name;
      loaded.Reports.push_back({rkNote, entry.Name, "to read it by another geometry, pass --format " + names});
    }
    loaded.Images.push_back({entry.Name, std::move(entry.Image)});
  }
  // The readers' errors and warnings (a refusal in the reader's own words) come in the
  // load's reports; its notes are the ones taken above.
  for (const TLoadReport& report : load.Reports)
    if (report.Kind != rkNote)
      loaded.Reports.push_back({report.Kind, report.Name.empty() ? File : report.Name, report.Text});
  // Keeps the rule that a load without images has at least one error text to show.
  if (!loaded.Ok() && loaded.ErrorText().empty()) error("the file holds no disk image");
  return loaded;
}

// The result points into Loaded.Images, so it is valid only while Loaded lives and its list is not
// changed.
TLoadedImage* ChooseImage(TLoaded& Loaded, const std::string& Member, int& Status) {
  Status = ExitOk;
  if (!Loaded.Ok()) {
    // Nothing is printed here: the reason is in Loaded.Reports, which the caller prints.
    Status = ExitFailed;
    return nullptr;
  }
  // With a member named, even a lone image has to match it.
  if (Member.empty() && Loaded.Images.size() == 1) return &Loaded.Images.front();
  // The colon and space make the match cover a whole member name: "b.dsk" finds "a.zip: b.dsk" but
  // not "a.zip: ab.dsk". The first match wins.
  for (TLoadedImage& entry : Loaded.Images)
    if (!Member.empty() && (entry.Name == Member || entry.Name.ends_with(": " + Member))) return &entry;
  PrintError(Loaded.File, Member.empty() ? "the archive holds " + std::to_string(Loaded.Images.size()) +
                                               " images; choose one with --member:"
                                         : "no image is named \"" + Member + "\"; the file holds:");
  // One name a line; each name escaped on its own, so its bytes cannot break the list.
  for (const TLoadedImage& entry : Loaded.Images) Errors() << "  " << TerminalNative(entry.Name) << '\n';
  // Leaving out a needed choice is a usage error; naming a member that is not there is a failed
  // search.
  Status = Member.empty() ? ExitUsage : ExitNotFound;
  return nullptr;
}

const TDSKImage* LoadOne(const std::string& File, const TImageChoice& Choice, int& Status,
                         std::unique_ptr<TDSKImage>* Owner) {
  TLoadOptions options;
  options.RawFormat = Choice.RawFormat;
  TLoaded loaded = Load(File, options);
  PrintReports(loaded.Reports);
  TLoadedImage* chosen = ChooseImage(loaded, Choice.Member, Status);
  if (!chosen) return nullptr;
  // The local load is destroyed on return, so the image has to be moved out of it, either to be
  // kept until exit or into Owner.
  if (!Owner) return KeepUntilExit(std::move(chosen->Image));
  *Owner = std::move(chosen->Image);
  return Owner->get();
}

bool InArchive(const TDSKImage& Image) {
  return Image.ContainerName.ends_with(" in zip") || Image.ContainerName.ends_with(" in gzip");
}

TContainerTarget SourceContainer(const TDSKImage& Image) {
  const std::string& name = Image.ContainerName;
  // No container name means a plain DSK file, and FileFormat then tells the variant.
  if (name.empty()) return Image.FileFormat == diExtendedDSK ? ctExtendedDSK : ctStandardDSK;
  // Tested before the prefix below, or a name such as "Raw ... in zip" would count as a raw file
  // that can be written back.
  if (InArchive(Image)) return ctInvalid;
  if (name.starts_with("Raw")) return ctRaw;
  // SAD, IMD, HFE, HFE v3: the container is named as the target that writes it.
  for (const TFileFormat& format : FileFormats())
    for (const TFormatTarget& target : format.Targets)
      if (target.Target != ctRaw && name == target.Label) return target.Target;
  return ctInvalid;
}

std::string ReadOnlyRefusal(const TDSKImage& Image) {
  for (const TFileFormat& format : FileFormats())
    if (!format.Writes() && !format.Archive && Image.ContainerName == FormatShortName(format))
      return Image.ContainerName + " files are read only here; convert it to DSK or HFE first";
  return "";
}

// The specific reasons come before the general one at the end: an archive also gives ctInvalid and
// would otherwise get the vaguer text.
std::string WriteBackRefusal(const TLoaded& Loaded, const TDSKImage& Image) {
  if (Loaded.Stream) return "it is not a regular file, so nothing can be written back to it. Nothing was changed";
  if (InArchive(Image))
    return "the image is inside " + std::string(Image.ContainerName.ends_with(" in zip") ? "a zip" : "a gzip") +
           " archive, which this program never rewrites. Nothing was changed; convert it to DSK first "
           "(quilvane-cli convert ARCHIVE IMAGE.dsk) and change that";
  if (SourceContainer(Image) == ctRaw)
    for (const TRawFormat& f : RawFormats())
      if (Image.ContainerName == f.Label && f.Order != roAlternate)
        return "the raw image stores all of side 0 before side 1, an order the raw writer does not write. Nothing "
               "was changed; convert it to DSK first and change that";
  if (std::string readOnly = ReadOnlyRefusal(Image); !readOnly.empty()) return readOnly;
  if (SourceContainer(Image) == ctInvalid)
    return "the image's container (" + Image.ContainerName + ") cannot be written. Nothing was changed";
  return "";
}

bool SaveBack(TDSKImage& Image, const std::string& File, bool Lossy) {
  const TContainerTarget target = SourceContainer(Image);
  // Collects the messages raised during the save, so they can be printed under the file's name and
  // ahead of the closing line.
  TReportScope boxes(File);
  try {
    if (target == ctStandardDSK || target == ctExtendedDSK) {
      // A false result does not return here; it falls through to the common failure ending.
      if (Image.SaveFile(File, target == ctExtendedDSK ? diExtendedDSK : diStandardDSK, false, false)) {
        PrintReports(boxes.Reports);
        return true;
      }
    } else {
      // Losses stop the save unless Lossy is set, in which case they are only a warning. The notes
      // further down never stop it.
      const std::vector<std::string> losses = ContainerLosses(Image, target);
      if (!losses.empty()) {
        PrintError(File, Lossy ? "warning: the file's container does not keep:" : "the file's container cannot hold:");
        for (const std::string& loss : losses) Errors() << "  " << TerminalText(loss) << '\n';
        if (!Lossy) {
          PrintError("",
                     "nothing written; the file is unchanged. Pass --lossy to write it anyway, or convert it to "
                     "DSK first");
          return false;
        }
      }
      if (const std::vector<std::string> notes = ContainerNotes(Image, target); !notes.empty()) {
        PrintError(File, "note: the file's container does not record:");
        for (const std::string& note : notes) Errors() << "  " << TerminalText(note) << '\n';
      }
      SaveContainerFile(Image, File, target);
      return true;
    }
  } catch (const std::exception& e) {
    PrintReports(boxes.Reports);
    // Cleared once printed, as the failure ending prints the reports again.
    boxes.Reports.clear();
    PrintError("", e.what());
  }
  PrintReports(boxes.Reports);
  PrintError(File, "the image was not saved; the file is unchanged");
  return false;
}

}  // namespace cli
