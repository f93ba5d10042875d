#include "CliCommands.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <limits>
#include <memory>
#include <sstream>

#include "CliBatch.h"
#include "CliFormatNames.h"
#include "CliJson.h"
#include "CliLoad.h"
#include "CliOutput.h"
#include "Containers.h"
#include "DetailRows.h"
#include "DskImage.h"
#include "FileRead.h"
#include "Utils.h"

using namespace quilvane;

namespace cli {
namespace {

void KeepUntilExit(TLoaded& Loaded) {
  for (TLoadedImage& load : Loaded.Images)
    if (load.Image) cli::KeepUntilExit(std::move(load.Image));
}

TDSKImageFormat SavedVariant(bool Extended) { return Extended ? diExtendedDSK : diStandardDSK; }

bool Save(TDSKImage& Image, const std::string& Out, TDSKImageFormat Variant, bool Compress) {
  bool saved = false;
  TReportScope boxes(Out);
  try {
    saved = Image.SaveFile(Out, Variant, true, Compress);
  } catch (const std::exception& e) {
    PrintReports(boxes.Reports);
    boxes.Reports.clear();
    PrintError("", e.what());
  }
  PrintReports(boxes.Reports);
  return saved;
}

// ---- info ----------------------------------------------------------------------------

// Every track's details and sector rows, numbered by position as the window's tree does.
void PrintTracksText(std::ostream& Out, const TDSKImage& Image) {
  const TDSKDisk& disk = Image.Disk();
  for (size_t s = 0; s < disk.Side.size(); ++s)
    for (size_t t = 0; t < disk.Side[s]->Track.size(); ++t) {
      const TDSKTrack& track = *disk.Side[s]->Track[t];
      Out << "  Side " << s << " track " << t << '\n';
      PrintKeyValues(Out, TrackDetailRows(track), "    ");
      // An unformatted track gets its details but no sector table.
      if (track.GetIsFormatted()) PrintTable(Out, SectorListRows(track), "    ");
    }
}

void PrintInfoText(std::ostream& Out, const std::string& File, TDSKImage& Image, bool Tracks) {
  Out << TerminalNative(File) << '\n';
  PrintKeyValues(Out, ImageDetailRows(Image), "  ");
  if (HasSpecificationNode(Image)) {
    Out << "  Specification\n";
    PrintKeyValues(Out, SpecificationDetailRows(Image.Disk().Specification()), "    ");
  }
  if (!Image.Messages.empty()) {
    Out << "  Messages\n";
    PrintKeyValues(Out, MessageRows(Image.Messages), "    ");
  }
  if (const TDetailTable flux = FluxDecodeRows(Image); !flux.Rows.empty()) {
    Out << "  Flux decode\n";
    PrintKeyValues(Out, flux, "    ");
  }
  if (Tracks) PrintTracksText(Out, Image);
}

// ---- shared lookups --------------------------------------------------------------------

bool ParseInRange(const std::string& Option, const std::string& Text, int32_t Min, int32_t Max, int32_t& Value) {
  if (!ParseNumber(Text, Value)) {
    PrintError("", Option + ": \"" + Text + "\" is not a number");
    return false;
  }
  // Both ends belong to the range. Value has already been overwritten when this check fails, so
  // callers must not use it after false.
  if (Value < Min || Value > Max) {
    PrintError("", Option + ": " + Text + " is outside " + std::to_string(Min) + " to " + std::to_string(Max));
    return false;
  }
  return true;
}

template <typename Owner>
size_t IndexOf(const TOwnedList<Owner>& List, const Owner* Item) {
  for (size_t i = 0; i < List.size(); ++i)
    if (List[i].get() == Item) return i;
  return List.size();
}

// An image whose JSON report would take more than two sink pieces (rows are under 100 characters).
bool LargeReport(const TDSKImage& Image) {
  size_t rows = 0;
  for (const auto& side : Image.Disk().Side)
    for (const auto& track : side->Track) rows += track->Sector.size() + 1;
  return rows * 100 > 2 * JsonSinkThreshold;
}

}  // namespace

bool LockForWriting(const std::string& File, TImageLock& Lock) {
  std::chrono::milliseconds wait(5000);
  if (const char* text = std::getenv("QUILVANE_LOCK_WAIT"); text && *text) {
    char* end = nullptr;
    const double seconds = std::strtod(text, &end);
    if (end && *end == '\0' && seconds >= 0 && seconds <= 3600)
      wait = std::chrono::milliseconds(static_cast<long long>(seconds * 1000 + 0.5));
    else
      PrintError("", std::string("warning: QUILVANE_LOCK_WAIT: \"") + text +
                         "\" is not a number of seconds from 0 to 3600; waiting 5 seconds");
  }
  try {
    Lock = TImageLock::Acquire(File, wait);
    return true;
  } catch (const TImageBusy& e) {
    PrintError(File, e.Reason() + ". Nothing was changed; try again once it has finished.");
  }
  return false;
}

const TDSKImage* KeepUntilExit(std::unique_ptr<TDSKImage> Image) {
  // The vector is allocated and never deleted on purpose: a plain static vector would free every
  // image in its destructor at exit. There is no lock, so this must not be called from several
  // threads at once; RunInfo calls it only for a lone file, which RunOrdered handles on the
  // calling thread.
  static auto* kept = new std::vector<std::unique_ptr<TDSKImage>>();
  kept->push_back(std::move(Image));
  return kept->back().get();
}

int RunInfo(const std::vector<std::string>& Files, const TInfoOptions& Options) {
  const bool json = Options.Json || Options.JsonLines;
  const bool array = json && !Options.JsonLines;
  // One report of a file: its images in the order they were read, and its error lines.
  struct TEntry {
    bool Loaded;
    std::string Text;
    bool Made;  // Text is the entry's whole output; else it is made as it is written
  };
  struct TFileReport {
    TLoaded Loads;
    std::vector<TEntry> Entries;
    std::string Errors;
  };
  // One job writes each report while it is made, so a huge one is never held whole; a
  // threaded batch makes each on its thread and writes them in order.
  const bool stream = Options.Jobs <= 1 || Files.size() <= 1;
  auto make = [&](const TLoadedImage* Entry, const std::string& Error, const TJsonSink& Sink, std::string& Text) {
    if (json) {
      AppendInfoJson(Text, Entry ? Entry->Name : Files.front(), Entry ? Entry->Image.get() : nullptr, Error, Sink);
    } else if (Entry) {
      std::ostringstream out;
      PrintInfoText(out, Entry->Name, *Entry->Image, Options.Tracks);
      Text = std::move(out).str();
    }
  };
  // Runs on a batch thread: the file's images are freed as soon as they are written out.
  auto read = [&](size_t Index) {
    TFileReport report;
    std::ostringstream errors;
    const TErrorCapture capture(errors);
    TLoadOptions options;
    options.RawFormat = Options.RawFormat;
    report.Loads = Load(Files[Index], options);
    PrintReports(report.Loads.Reports);
    if (!report.Loads.Ok()) {
      std::string text;
      if (json) AppendInfoJson(text, Files[Index], nullptr, report.Loads.ErrorText());
      report.Entries.push_back({false, std::move(text), true});
    }
    for (TLoadedImage& entry : report.Loads.Images) {
      std::string text;
      // A report too large to hold is left to the writing thread, which streams it.
      const bool made = !stream && !(json && LargeReport(*entry.Image));
      if (made) {
        make(&entry, "", {}, text);
        entry.Image.reset();
      }
      report.Entries.push_back({true, std::move(text), made});
    }
    report.Errors = std::move(errors).str();
    return report;
  };
  int status = ExitOk;
  bool first = true;
  TBatchProgress progress(Files.size());
  const bool outToTerminal = ::isatty(STDOUT_FILENO);
  if (array) std::cout << '[';
  auto write = [&](size_t Index, TFileReport& Report) {
    if (outToTerminal || !Report.Errors.empty()) progress.Clear();
    std::cerr << Report.Errors;
    const TJsonSink sink = [](std::string_view Piece) {
      std::cout.write(Piece.data(), static_cast<std::streamsize>(Piece.size()));
    };
    size_t image = 0;
    for (TEntry& entry : Report.Entries) {
      if (!entry.Loaded) status = ExitFailed;
      if (json || entry.Loaded) {
        if (!Options.JsonLines) std::cout << (json ? (first ? "\n" : ",\n") : (first ? "" : "\n"));
        if (!entry.Made) make(&Report.Loads.Images[image], "", sink, entry.Text);
        std::cout << entry.Text;
        if (Options.JsonLines) std::cout << '\n';
        first = false;
      }
      if (entry.Loaded) ++image;
      entry.Text = {};
    }
    std::cout.flush();
    // The process's end reclaims a lone file's model faster than freeing it sector by sector.
    if (Files.size() == 1) KeepUntilExit(Report.Loads);
    progress.Show(Index + 1);
  };
  MapOrReadImages(Files.size(), Options.Jobs);
  RunOrdered<TFileReport>(Files.size(), Options.Jobs, read, write);
  progress.Clear();
  if (array) std::cout << (first ? "]\n" : "\n]\n");
  return status;
}

// What the target does not record but no reader needs: said, never a reason to refuse.
void PrintContainerNotes(const TDSKImage& Image, TContainerTarget Target, const std::string& Out) {
  const std::vector<std::string> notes = ContainerNotes(Image, Target);
  if (notes.empty()) return;
  PrintError(Out, "note: the target does not record:");
  for (const std::string& note : notes) std::cerr << "  " << TerminalText(note) << '\n';
}

// The DSK variant Image was read as, also from an archive; extended for any other
// container, as it holds all they do.
TContainerTarget SourceDskVariant(const TDSKImage& Image) {
  if (Image.ContainerName.empty()) return Image.FileFormat == diStandardDSK ? ctStandardDSK : ctExtendedDSK;
  if (InArchive(Image) && Image.ContainerName.starts_with(DSKImageFormats[diStandardDSK])) return ctStandardDSK;
  return ctExtendedDSK;
}

int RunConvert(const TConvertOptions& Options) {
  // Held from before the input is read: converting a file onto itself is a change of it.
  TImageLock lock;
  if (!LockForWriting(Options.Out, lock)) return ExitFailed;
  TLoadOptions load;
  load.RawFormat = Options.RawFormat;
  TLoaded all = Load(Options.In, load);
  PrintReports(all.Reports);
  if (!all.Ok()) return ExitFailed;
  // An archive is never replaced by one of the images it holds.
  std::error_code ignored;
  if (InArchive(*all.Images.front().Image) && std::filesystem::equivalent(Options.In, Options.Out, ignored)) {
    PrintError(Options.Out, "this is the archive the image is read from (" + std::to_string(all.Images.size()) +
                                (all.Images.size() == 1 ? " image" : " images") +
                                "); writing over it would replace the whole archive. Nothing written; choose "
                                "another name");
    return ExitFailed;
  }
  int status = ExitOk;
  TLoadedImage* chosen = ChooseImage(all, Options.Member, status);
  if (!chosen) return status;
  TDSKImage& image = *chosen->Image;
  if (image.Corrupt() && !Options.AllowCorrupt) {
    PrintError(chosen->Name,
               "the image was damaged when it was loaded (see its messages with `quilvane-cli info`); pass "
               "--allow-corrupt to convert what was read");
    return ExitFailed;
  }
  TContainerTarget target = Options.Target;
  if (target == ctInvalid) target = SourceDskVariant(image);
  if (target == ctStandardDSK || target == ctExtendedDSK) {
    const TDSKImageFormat variant = target == ctExtendedDSK ? diExtendedDSK : diStandardDSK;
    const std::vector<std::string> losses = ContainerLosses(image, target);
    if (!losses.empty() && !Options.Lossy) {
      PrintError(Options.Out, "the target cannot hold:");
      for (const std::string& loss : losses) std::cerr << "  " << TerminalText(loss) << '\n';
      PrintError("", "nothing written; convert with --lossy to write it anyway");
      return ExitFailed;
    }
    if (variant == diStandardDSK && !image.Disk().IsTrackSizeUniform())
      PrintError(Options.In, std::string("warning: ") + VariableTrackSizes + " Saving using largest track size.");
    return Save(image, Options.Out, variant, variant == diExtendedDSK && Options.RemoveEmptyTracks) ? ExitOk
                                                                                                    : ExitFailed;
  }
  try {
    // What cannot be written at all is said alone, not after a list that --lossy would not help.
    if (const std::string refused = ContainerRefusal(image, target); !refused.empty()) {
      PrintError(Options.Out, refused + " Nothing written.");
      return ExitFailed;
    }
    const std::vector<std::string> losses = ContainerLosses(image, target);
    if (!losses.empty()) {
      PrintError(Options.Out, Options.Lossy ? "warning: the target does not keep:" : "the target cannot hold:");
      for (const std::string& loss : losses) std::cerr << "  " << TerminalText(loss) << '\n';
      if (!Options.Lossy) {
        PrintError("", "nothing written; convert with --lossy to write it anyway");
        return ExitFailed;
      }
    }
    PrintContainerNotes(image, target, Options.Out);
    SaveContainerFile(image, Options.Out, target);
  } catch (const std::exception& e) {
    PrintError(Options.Out, e.what());
    return ExitFailed;
  }
  return ExitOk;
}

// The container a new image's name asks for: a DSK file for .dsk, .edsk or no extension,
// any other written format for its own; false (after saying so) for any other name.
bool NewTarget(const TNewOptions& Options, TContainerTarget& Target) {
  const std::string name = std::filesystem::path(Options.Out).filename().string();
  const size_t dot = name.find_last_of('.');
  std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (ext.empty() || ext == "dsk" || ext == "edsk") {
    Target = Options.Extended ? ctExtendedDSK : ctStandardDSK;
    return true;
  }
  Target = TargetFromExtension(Options.Out);
  if (Target == ctInvalid) {
    PrintError(Options.Out,
               "new writes " + JoinOr(FormatList(true, true)) + " files; \"." + ext + "\" is none of these");
    return false;
  }
  if (Options.Extended) {
    PrintError(Options.Out, "--extended chooses a DSK variant; the name asks for a " +
                                std::string(ContainerTargetNames[Target]) + " image");
    return false;
  }
  return true;
}

int RunNew(const TNewOptions& Options) {
  TContainerTarget target = ctStandardDSK;
  if (!NewTarget(Options, target)) return ExitUsage;
  TNewImageSettings settings;
  int format = 0;
  if (std::string error; !ParseNewFormat(Options.Format, format, error)) {
    PrintError("", error);
    return ExitUsage;
  }
  settings.SelectFormat(format);
  settings.WriteDiskSpec = Options.Spec;

  if (!Options.Sides.empty()) {
    const auto* found = std::find(NewSidesOptions.begin(), NewSidesOptions.end(), Options.Sides);
    if (found == NewSidesOptions.end()) {
      PrintError("", "--sides: \"" + Options.Sides + "\" is not one of single, alternate, successive, reverse");
      return ExitUsage;
    }
    settings.Format.Sides = static_cast<TDSKSpecSide>(found - NewSidesOptions.begin());
  }
  for (size_t f = 0; f < NewFields.size(); ++f) {
    if (!Options.Fields[f]) continue;
    int32_t value = 0;
    if (!ParseInRange(NewFieldOptions[f], *Options.Fields[f], NewFields[f].Min, NewFields[f].Max, value))
      return ExitUsage;
    SetNewField(settings.Format, static_cast<TNewField>(f), value);
  }

  if (!Options.Machine.empty()) {
    const auto* found = std::find_if(NewBootMachines.begin(), NewBootMachines.end(),
                                     [&](const TNewBootMachine& m) { return Options.Machine == m.Name; });
    if (found == NewBootMachines.end()) {
      std::string names;
      for (const TNewBootMachine& m : NewBootMachines)
        names += std::string(names.empty() ? "" : ", ") + "\"" + m.Name + "\"";
      PrintError("", "--machine: \"" + Options.Machine + "\" is not one of " + names);
      return ExitUsage;
    }
    settings.BootMachine = static_cast<int32_t>(found - NewBootMachines.begin());
  }
  if (!Options.Boot.empty()) {
    try {
      LoadBootBinary(settings, Options.Boot);
    } catch (const std::exception& e) {
      PrintError("", e.what());
      return ExitFailed;
    }
  }

  // What the dialog would show beside its fields.
  for (const TNewDetailRow& row : BuildSummary(settings))
    std::cerr << TerminalText(row.Key) << ": " << TerminalText(row.Value) << '\n';
  for (const TNewDetailRow& row : BuildBootDetails(settings))
    std::cerr << "Boot " << TerminalText(row.Key) << ": " << TerminalText(row.Value) << '\n';
  for (const std::string& warning : BuildWarnings(settings)) std::cerr << "warning: " << TerminalText(warning) << '\n';

  if (const std::string problem = CheckNewImageFormat(settings.Format); !problem.empty()) {
    PrintError(Options.Out, problem);
    return ExitFailed;
  }
  std::unique_ptr<TDSKImage> image;
  {
    TReportScope boxes(Options.Out);
    image = CreateNewImage(settings, 1);
    PrintReports(boxes.Reports);
  }
  if (!image) {
    PrintError(Options.Out, "the image could not be created");
    return ExitFailed;
  }
  TImageLock lock;
  if (!LockForWriting(Options.Out, lock)) return ExitFailed;
  if (target == ctStandardDSK || target == ctExtendedDSK)
    return Save(*image, Options.Out, SavedVariant(Options.Extended), false) ? ExitOk : ExitFailed;
  // A format the container cannot hold whole is refused unless asked for, as convert does.
  if (const std::vector<std::string> losses = ContainerLosses(*image, target); !losses.empty()) {
    PrintError(Options.Out, Options.Lossy ? "warning: the target does not keep:" : "the target cannot hold:");
    for (const std::string& loss : losses) std::cerr << "  " << TerminalText(loss) << '\n';
    if (!Options.Lossy) {
      PrintError("", "nothing written; name the file .dsk to keep the whole format, or pass --lossy");
      return ExitFailed;
    }
  }
  PrintContainerNotes(*image, target, Options.Out);
  try {
    SaveContainerFile(*image, Options.Out, target);
  } catch (const std::exception& e) {
    PrintError(Options.Out, e.what());
    return ExitFailed;
  }
  return ExitOk;
}

int RunFormats() {
  TDetailTable table;
  table.ShowHeaders = true;
  table.Columns = {{"#", daRight}, {"--format", daLeft}, {"Name", daLeft}, {"Size KB", daRight}, {"Free KB", daRight}};
  for (const TNewFormatRow& row : ListNewFormats())
    table.Rows.push_back({{std::to_string(row.Index), BuiltInFormatName(row.Index), row.Name, row.SizeKB, row.FreeKB}});
  PrintTable(std::cout, table, "");
  return ExitOk;
}

// A mapping costs its page tables and, when it goes, a flush of every core's address cache
// that runs one of the process's threads; memory read into is reused from one file to
// the next once the allocator has grown to the largest, but costs a page fault a page
// until then. So a few files are mapped, and a batch of many read: on ten copies of the
// real images mapping is 1.1 to 1.4x faster, on 1,000 reading 1.3x (one thread) and
// 2.8x (fifteen). With threads the turn comes later, as each grows its own memory.
void MapOrReadImages(size_t Files, unsigned Threads) {
  const size_t many = Threads > 1 ? 160 : 64;
  if (Files > many) SetMapImageFiles(false);
}

int ForEachImage(const std::vector<std::string>& Files, bool Headed,
                 const std::function<int(const std::string&)>& Each) {
  MapOrReadImages(Files.size(), 1);
  int worst = ExitOk;
  for (size_t i = 0; i < Files.size(); ++i) {
    if (Files.size() > 1) {
      if (i > 0) std::cout << '\n';
      if (Headed) std::cout << TerminalNative(Files[i]) << ":\n";
      // A failing image's message on stderr then follows its own heading.
      std::cout.flush();
    }
    worst = WorseStatus(worst, Each(Files[i]));
  }
  return worst;
}

namespace {
// Many: one of several images, freed when done with.
int FindIn(const std::string& File, bool Many, const TImageChoice& Choice, const std::string& Text,
           bool CaseSensitive) {
  int status = ExitOk;
  std::unique_ptr<TDSKImage> owned;
  const TDSKImage* loaded = LoadOne(File, Choice, status, Many ? &owned : nullptr);
  if (!loaded) return status;
  const TDSKImage& image = *loaded;
  const std::string text = Utf8ToLatin1(Text);
  size_t found = 0;
  for (TDSKConstTextMatch match = image.FindTextFrom(image.GetSearchStart(), text, CaseSensitive); match.Sector;
       match = image.FindTextFrom(image.GetSearchStart(*match.Sector), text, CaseSensitive)) {
    const TDSKSector* sector = match.Sector;
    const TDSKTrack* track = sector->ParentTrack();
    const TDSKSide* side = track->ParentSide();
    std::cout << "side " << IndexOf(image.Disk().Side, side) << ", track " << IndexOf(side->Track, track) << ", sector "
              << IndexOf(track->Sector, sector) << ", ID " << int{sector->ID} << '\n';
    ++found;
  }
  if (found > 0) return ExitOk;
  PrintError(File, "no sector holds \"" + Text + "\"");
  return ExitNotFound;
}
}  // namespace

int RunFind(const std::vector<std::string>& Files, const TImageChoice& Choice, const std::string& Text,
            bool CaseSensitive) {
  return ForEachImage(Files, true, [&](const std::string& File) {
    return FindIn(File, Files.size() > 1, Choice, Text, CaseSensitive);
  });
}

namespace {
int DumpOne(const std::string& File, bool Many, const TImageChoice& Choice, int32_t side, int32_t track, int32_t sector,
            int32_t perLine, const std::string& NonDisplay, int32_t copy) {
  int status = ExitOk;
  std::unique_ptr<TDSKImage> owned;
  const TDSKImage* loaded = LoadOne(File, Choice, status, Many ? &owned : nullptr);
  if (!loaded) return status;
  const TDSKDisk& disk = loaded->Disk();
  if (side >= disk.GetSides()) {
    PrintError(File, Format("no side %d (the image has %d)", side, disk.GetSides()));
    return ExitNotFound;
  }
  const TDSKSide& s = *disk.Side[side];
  if (track >= s.GetTracks()) {
    PrintError(File, Format("no track %d on side %d (it has %d)", track, side, s.GetTracks()));
    return ExitNotFound;
  }
  const TDSKTrack& t = *s.Track[track];
  if (sector >= t.GetSectors()) {
    PrintError(File, Format("no sector %d on side %d track %d (it has %d)", sector, side, track, t.GetSectors()));
    return ExitNotFound;
  }
  const TDSKSector& chosen = *t.Sector[sector];
  if (copy > chosen.GetCopyCount()) {
    PrintError(File, Format("no copy %d of side %d track %d sector %d (it has %d)", copy, side, track, sector,
                            chosen.GetCopyCount()));
    return ExitNotFound;
  }
  PrintTable(std::cout, SectorDataRows(chosen, perLine, NonDisplay, {}, copy - 1), "");
  return ExitOk;
}
}  // namespace

int RunDump(const std::vector<std::string>& Files, const TImageChoice& Choice, const std::string& Side,
            const std::string& Track, const std::string& Sector, const std::string& BytesPerLine,
            const std::string& NonDisplay, const std::string& Copy) {
  int32_t side = 0, track = 0, sector = 0, perLine = 0, copy = 0;
  if (!ParseInRange("SIDE", Side, 0, 255, side) || !ParseInRange("TRACK", Track, 0, 255, track) ||
      !ParseInRange("SECTOR", Sector, 0, 255, sector) ||
      !ParseInRange("--bytes-per-line", BytesPerLine, 1, 255, perLine) ||
      (!Copy.empty() && !ParseInRange("--copy", Copy, 1, 65535, copy)))
    return ExitUsage;
  return ForEachImage(Files, true, [&](const std::string& File) {
    return DumpOne(File, Files.size() > 1, Choice, side, track, sector, perLine, Utf8ToLatin1(NonDisplay), copy);
  });
}

}  // namespace cli
