// The format table: detection over its rows, the one way a file comes in (LoadAnyFile,
// LoadAnyBytes), and writing through a target's row.

#include <algorithm>
#include <stdexcept>

#include "AtomicFile.h"
#include "DSKFormat.h"
#include "FileRead.h"
#include "Format.h"
#include "FormatAnalysis.h"
#include "Utils.h"

namespace quilvane {

namespace formats {

namespace {

// Signatures first, then (for formats that have them) distinctive fields, raw by size last.
constexpr const TFormat* Table[] = {&GzipFormat, &ZipFormat,  &DskFormat, &ImdFormat, &SadFormat,
                                    &HfeFormat,  &Hfe3Format, &ScpFormat, &MfiFormat, &RawFormat};

// A name the reader set wins; otherwise the DSK format's own name is used. The index is clamped,
// so a FileFormat past the end of the list gives its last entry instead of reading beyond it.
std::string Describe(const TDSKImage& Image) {
  if (!Image.ContainerName.empty()) return Image.ContainerName;
  return DSKImageFormats[std::min<size_t>(Image.FileFormat, DSKImageFormats.size() - 1)];
}

}  // namespace

std::span<const TFormat* const> FormatTable() { return Table; }

// A target belongs to the first row that lists it, and the result is nullptr when no row does.
// Callers test for that before they use the row.
const TFormat* FormatFor(TContainerTarget Target) {
  for (const TFormat* row : Table)
    for (const TFormatTarget& target : row->Info.Targets)
      if (target.Target == Target) return row;
  return nullptr;
}

// A Sure row ends the search at once, so table order decides between two of them. Among Maybe rows
// the highest score wins and a tie stays with the earlier row: scores 3, 5, 5 pick the second. A
// caller's raw geometry overrides a Maybe or no match, but not a Sure.
const TFormat* Detect(std::span<const uint8_t> Prefix, int64_t Size, const TContainerOptions& Options) {
  // LoadAnyFile may have only the first PrefixSize bytes while LoadAnyBytes has them all; cutting
  // both to the same length makes them detect alike. Size still tells the rows the full length.
  Prefix = Prefix.first(std::min(Prefix.size(), PrefixSize));
  const TFormat* best = nullptr;
  int bestScore = 0;
  for (const TFormat* row : Table) {
    const TIdentify id = row->Identify(Prefix, Size);
    if (id.Match == TIdentify::Sure) return row;
    // The test for no best yet lets a first Maybe in even when its score is 0.
    if (id.Match == TIdentify::Maybe && (!best || id.Score > bestScore)) {
      best = row;
      bestScore = id.Score;
    }
  }
  // A raw geometry the caller chose outweighs any guess.
  return Options.RawFormat >= 0 ? &RawFormat : best;
}

// Also the way back in for unpacked content: the gzip reader calls it with the inflated bytes and
// a depth one higher. It returns the load as the row's reader made it; Finish is applied once, by
// the outermost caller.
TContainerLoad ReadBytes(std::span<const uint8_t> Bytes, const TReadContext& Context) {
  const TFormat* row = Detect(Bytes, static_cast<int64_t>(Bytes.size()), Context.Options);
  if (!row && NamedRaw(Context.Name)) row = &RawFormat;
  if (!row) return Failed("Not a disk image.");
  return row->Read(Bytes, Context);
}

void AddImage(TContainerLoad& Load, const std::string& Name, std::unique_ptr<TDSKImage> Image, size_t FileSize,
              std::vector<std::string> Notes) {
  Image->SetFileName(Name);
  // Saving must ask for a name: the file it came from is not a DSK file to rewrite.
  if (!Image->ContainerName.empty()) Image->FileFormat = diNotYetSaved;
  // Only a reader that set no size of its own gets the size of the file it read.
  if (Image->FileSize() == 0) Image->SetFileSize(static_cast<int64_t>(FileSize));
  // Cleared after the setters above, so a freshly loaded image counts as unchanged whatever they
  // did to the flag.
  Image->SetIsChanged(false);
  Load.Images.push_back({Name, std::move(Image), std::move(Notes)});
}

TContainerLoad Failed(std::string Error) {
  TContainerLoad load;
  load.Error = std::move(Error);
  return load;
}

void MarkArchived(TContainerLoad& Load, const char* Archive) {
  for (TContainerImage& entry : Load.Images) {
    // Describe falls back on FileFormat, so it has to run before the next line overwrites that.
    // Each layer adds its words to the name: "IMD" becomes "IMD in gzip", and a second gzip layer
    // would give "IMD in gzip in gzip".
    entry.Image->ContainerName = Describe(*entry.Image) + Archive;
    entry.Image->FileFormat = diNotYetSaved;
  }
}

std::string TInflateBudget::Refusal() {
  return Format("The file inflates to more than %d MB in all; it is refused.", static_cast<int>(MaxFileInflated >> 20));
}

bool StartsWith(std::span<const uint8_t> Bytes, std::string_view Text) {
  // The length is compared first, so input shorter than Text is simply no match and is never read
  // past its end. The cast makes characters above 127 compare as bytes even where char is signed.
  return Bytes.size() >= Text.size() && std::equal(Text.begin(), Text.end(), Bytes.begin(),
                                                   [](char a, uint8_t b) { return static_cast<uint8_t>(a) == b; });
}

std::string Lower(std::string Text) {
  // std::tolower is undefined for negative values other than EOF, hence the step through unsigned
  // char.
  for (char& c : Text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return Text;
}

// The result is in lower case and includes the dot: "A/Disk.DSK" gives ".dsk". A dot before the
// last slash belongs to a directory, so "disks.old/boot" gives an empty string.
std::string Extension(const std::string& Name) {
  const size_t slash = Name.find_last_of("/\\");
  const size_t dot = Name.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  return Lower(Name.substr(dot));
}

// The smallest code whose size, 128 << n, holds Size: 512 gives 2, 513 gives 3 and 0 gives 0. The
// loop stops at 8, which stands for 32768, so anything larger gives 8 as well.
uint8_t SizeCodeFor(size_t Size) {
  uint8_t n = 0;
  while (n < 8 && (size_t{128} << n) < Size) ++n;
  return n;
}

// N is stored as given and need not agree with Size, since a sector may hold more or less than its
// code says. Size has to fit 16 bits. With a null Data the sector gets its size but no content,
// which the caller fills in; the IMD reader does so for sectors of one repeated byte.
void SetSector(TDSKTrack& Track, uint8_t K, uint8_t C, uint8_t H, uint8_t R, uint8_t N, const uint8_t* Data,
               size_t Size) {
  TDSKSector& sector = *Track.Sector[K];
  sector.Sector = K;
  sector.Track = C;
  sector.Side = H;
  sector.ID = R;
  sector.FDCSize = N;
  // The size is set before the bytes are assigned, so that there is room for them.
  sector.SetDataSize(static_cast<uint16_t>(Size));
  sector.SetAdvertisedSize(static_cast<int32_t>(Size));
  if (Data) sector.Data.Assign(0, Data, Size);
}

bool HasForeignCreator(const TDSKImage& Image) { return !Image.Creator().empty() && Image.Creator() != CreatorSig; }

}  // namespace formats

using namespace formats;

namespace {

// What the load has to say, in order, as reports; the reason as an error when nothing
// loaded (a reader's own error report, where it gave one, stands for it).
TContainerLoad Finish(TContainerLoad Load, const std::string& Name) {
  // Collected in a new list so that the notes come before the reader's own reports, which are
  // moved in behind them.
  std::vector<TLoadReport> reports;
  for (const TContainerImage& entry : Load.Images)
    for (const std::string& note : entry.Notes) reports.push_back({rkNote, entry.Name, note});
  for (const std::string& note : Load.Notes) reports.push_back({rkNote, Name, note});
  // Has to be worked out before the loop below moves the reports away.
  const bool said = std::any_of(Load.Reports.begin(), Load.Reports.end(),
                                [](const TLoadReport& Report) { return Report.Kind == rkError; });
  for (TLoadReport& report : Load.Reports) reports.push_back(std::move(report));
  if (!Load.Ok() && !said) reports.push_back({rkError, Name, Load.Error});
  Load.Reports = std::move(reports);
  return Load;
}

constexpr const char* TooLarge = "The file is too large for a disk image or an archive of them.";

}  // namespace

std::span<const TFileFormat> FileFormats() {
  // Built once, on first use, and kept for the life of the program, so the returned span and
  // pointers into it stay valid. The entries stand in the order of Table, which FileFormatOf
  // relies on.
  static const std::vector<TFileFormat> formats = [] {
    std::vector<TFileFormat> list;
    for (const TFormat* row : Table) list.push_back(row->Info);
    return list;
  }();
  return formats;
}

const TFileFormat* FileFormatOf(TContainerTarget Target) {
  // An unknown target makes FormatFor return nullptr, which is not in Table, so the search ends at
  // its end and the result is nullptr. Otherwise the row's position in Table is also its index in
  // FileFormats().
  const auto row = std::find(std::begin(Table), std::end(Table), FormatFor(Target));
  return row == std::end(Table) ? nullptr : &FileFormats()[static_cast<size_t>(row - std::begin(Table))];
}

TContainerLoad LoadAnyBytes(const std::string& Name, std::span<const uint8_t> Bytes, const TContainerOptions& Options) {
  try {
    // One budget serves the whole load: nested readers get it by reference, so all the layers draw
    // on the same allowance.
    TInflateBudget budget;
    return Finish(ReadBytes(Bytes, {Name, Options, budget, 0}), Name);
  } catch (const std::bad_alloc&) {
    return Finish(Failed("There is not enough memory to read the file."), Name);
  }
}

// Reads just the prefix, picks the row from it, and only then decides how to get the rest: through
// the row's own ReadFile, or by reading the remainder into memory. A negative length means the
// size is unknown, and then everything is read before detection.
TContainerLoad LoadAnyFile(const std::string& FileName, const TContainerOptions& Options) {
  try {
    // Opened once: a pipe or a FIFO gives its bytes only once.
    TFileReader file(FileName);
    const int64_t length = file.Length();
    std::vector<uint8_t> bytes(PrefixSize);
    // Shrunk to what was really read, so a file shorter than the prefix leaves no zero bytes for
    // detection to see.
    bytes.resize(file.Read(bytes.data(), bytes.size()));
    int64_t size = length;
    if (length < 0) {
      // No length to decide by: read whole, within the cap.
      std::vector<uint8_t> chunk(65536);
      while (const size_t got = file.Read(chunk.data(), chunk.size())) {
        // Tested before the chunk is added, so an endless pipe stops at the cap instead of filling
        // memory.
        if (bytes.size() + got > MaxFileInflated) return Finish(Failed(TooLarge), FileName);
        bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(got));
      }
      size = static_cast<int64_t>(bytes.size());
    }
    TInflateBudget budget;
    const TReadContext context{FileName, Options, budget, 0};
    const TFormat* row = Detect(bytes, size, Options);
    if (!row && NamedRaw(FileName)) row = &RawFormat;
    // What nothing claims is the DSK reader's to refuse, with its own words; it reads no
    // more than a header to do so.
    if (!row) row = &DskFormat;
    // Checked before the remainder of a file of known length is read, so a size that fits no raw
    // image costs only the prefix.
    if (row == &RawFormat)
      if (std::string refused = RawSizeRefusal(size, Options); !refused.empty())
        return Finish(Failed(std::move(refused)), FileName);
    if (length >= 0) {
      // ReadFile is given the name, not the bytes already read, so it is used only where a length
      // is known; a pipe could not be read a second time.
      if (row->ReadFile) return Finish(row->ReadFile(FileName, context), FileName);
      if (static_cast<uint64_t>(length) > MaxFileInflated) return Finish(Failed(TooLarge), FileName);
      const size_t have = bytes.size();
      bytes.resize(static_cast<size_t>(length));
      // The remainder goes in behind the prefix, and the outer resize trims the buffer if the file
      // gave fewer bytes than its length promised.
      bytes.resize(have + file.Read(bytes.data() + have, bytes.size() - have));
    }
    return Finish(row->Read(bytes, context), FileName);
  } catch (const TDSKStreamError& e) {
    return Finish(Failed(e.what()), FileName);
  } catch (const std::bad_alloc&) {
    return Finish(Failed("There is not enough memory to read the file."), FileName);
  }
}

// ---- writing -----------------------------------------------------------------------------

bool IsArchiveName(const std::string& FileName) {
  const std::string name = Lower(FileName);
  // The gzip row lists only ".gz", so this ending has to be tested by itself.
  if (name.ends_with(".tgz")) return true;
  for (const TFormat* row : Table)
    if (row->Info.Archive)
      for (const char* ext : row->Info.Extensions)
        if (name.ends_with(ext)) return true;
  return false;
}

TContainerTarget TargetFromName(const std::string& Name) {
  const std::string name = Lower(Name);
  for (const TFormat* row : Table)
    for (const TFormatTarget& target : row->Info.Targets) {
      if (name == target.Name) return target.Target;
      // Aliases are one string separated by spaces; padding both it and the name makes only whole
      // words match, so "hfev" does not find "hfev3". A name with a space could span two aliases,
      // and an empty one would become two spaces, which is just what an empty alias list turns
      // into. Both are therefore kept out.
      const std::string aliases = std::string(" ") + target.Aliases + " ";
      if (!name.empty() && name.find(' ') == std::string::npos && aliases.find(" " + name + " ") != std::string::npos)
        return target.Target;
    }
  return ctInvalid;
}

TContainerTarget TargetFromExtension(const std::string& FileName) {
  const std::string ext = Extension(FileName);
  // A format written in more than one way (DSK) leaves the choice to the caller.
  for (const TFormat* row : Table)
    if (row->Info.Targets.size() == 1)
      for (const char* known : row->Info.Extensions)
        if (ext == known) return row->Info.Targets[0].Target;
  return ctInvalid;
}

// An empty string means the image can be written. A row that has Write must have Refusal too,
// because it is called without a test.
std::string ContainerRefusal(const TDSKImage& Image, TContainerTarget Target) {
  const TFormat* row = FormatFor(Target);
  if (!row || !row->Write) return "This writer handles raw, SAD and IMD files only.";
  return row->Refusal(Image, Target);
}

namespace {

// One list from the row is split in two by the Data flag: ContainerLosses takes the lines with it
// set, ContainerNotes the others.
std::vector<std::string> LossLines(const TDSKImage& Image, TContainerTarget Target, bool Data) {
  const TFormat* row = FormatFor(Target);
  std::vector<std::string> lines;
  if (!row || !row->Losses) return lines;
  for (TLoss& loss : row->Losses(Image, Target))
    if (loss.Data == Data) lines.push_back(std::move(loss.Text));
  return lines;
}

const char* TargetLabel(TContainerTarget Target) {
  return Target == ctRaw                       ? "raw image"
         : Target == ctSAD                     ? "SAD file"
         : Target == ctHFE || Target == ctHFE3 ? "HFE file"
                                               : "IMD file";
}

}  // namespace

std::vector<std::string> ContainerLosses(const TDSKImage& Image, TContainerTarget Target) {
  std::vector<std::string> lines = LossLines(Image, Target, true);
  // The copy features are looked at only when the row already reports lost data, and only for
  // these three targets.
  if (lines.empty() || (Target != ctRaw && Target != ctSAD && Target != ctIMD)) return lines;
  // Of what goes, the features a copy of a protected disk must keep, named by the scheme.
  TFeatureLimits limits;
  limits.Target = Target == ctRaw ? "a raw image" : Target == ctSAD ? "SAD" : "IMD";
  limits.KeepsCopies = false;
  limits.KeepsDuplicateIDs = Target == ctIMD;
  for (std::string& line : CopyFeatureLosses(Image.Disk(), limits)) lines.push_back(std::move(line));
  return lines;
}

std::vector<std::string> ContainerNotes(const TDSKImage& Image, TContainerTarget Target) {
  return LossLines(Image, Target, false);
}

// Refuses first, then writes to memory, loads the result again and hands it out only if it gives
// exactly one image and is detected as the same row. Every failure is thrown, with a text meant
// for the user.
std::vector<uint8_t> ContainerBytes(const TDSKImage& Image, TContainerTarget Target) {
  if (const std::string refused = ContainerRefusal(Image, Target); !refused.empty()) throw std::runtime_error(refused);
  const TFormat* row = FormatFor(Target);
  TVectorSink sink;
  row->Write(Image, Target, sink);
  // Nothing is written that this program's own reader would refuse.
  const TContainerOptions options = row->ReadBack ? row->ReadBack(Image) : TContainerOptions{};
  // This takes the same path as a user's load, so a limit or check added to a reader also limits
  // what can be written.
  const TContainerLoad back = LoadAnyBytes("", sink.Buffer, options);
  if (!back.Ok())
    throw std::runtime_error(std::string("The ") + TargetLabel(Target) + " made of this image would not read back (" +
                             back.Error + "), so it is not written.");
  // Sector bytes that start like another kind of file would read back as that file.
  if (back.Images.size() != 1 || Detect(sink.Buffer, static_cast<int64_t>(sink.Buffer.size()), options) != row)
    throw std::runtime_error(
        std::string("The ") + TargetLabel(Target) + " made of this image would read back as " +
        (back.Images.empty() ? std::string("nothing") : "a " + back.Images[0].Image->ContainerName + " file") +
        ", so it is not written.");
  // A member of a local is not moved implicitly, so without std::move the whole buffer would be
  // copied.
  return std::move(sink.Buffer);
}

void SaveContainerFile(const TDSKImage& Image, const std::string& FileName, TContainerTarget Target) {
  // All bytes are made and checked before the sink exists, so a refusal throws before the target
  // file is involved. Commit follows only when the write has returned.
  const std::vector<uint8_t> bytes = ContainerBytes(Image, Target);
  TAtomicFileSink sink(FileName);
  sink.Write(bytes.data(), bytes.size());
  sink.Commit();
}

}  // namespace quilvane
