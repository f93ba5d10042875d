// The catalogue record of an image, its two hashes, and the walk over a collection's
// folders. docs/CATALOG.md gives the hashes' bytes; keep the two in step.

#include "Catalog.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <exception>
#include <filesystem>
#include <new>

#include "Containers.h"
#include "DSKFormat.h"
#include "DiskFiles.h"
#include "FileRead.h"
#include "Format.h"
#include "FormatAnalysis.h"
#include "Utils.h"

namespace quilvane {

namespace {

constexpr const char* NotAnImage = "Not a disk image.";

// A sector's Count bytes from Data: what it holds, then zeros, as the model reads it.
void AddBytes(TSha256& Hash, const TSectorData& Data, size_t Count) {
  const size_t held = std::min(Count, Data.Held());
  Hash.Add(Data.Stored(), held);
  static constexpr uint8_t zeros[256] = {};
  for (size_t left = Count - held; left;) {
    const size_t n = std::min(left, sizeof zeros);
    Hash.Add(zeros, n);
    left -= n;
  }
}

// The tracks a side's hash covers: up to its last formatted one.
size_t HashedTracks(const TDSKSide& SideRef) {
  size_t count = SideRef.Track.size();
  while (count > 0 && !SideRef.Track[count - 1]->GetIsFormatted()) --count;
  return count;
}

struct TFileEntry {
  uint8_t User = 0;
  std::string Name;
  bool Readable = true;
  std::vector<uint8_t> Bytes;
  auto operator<=>(const TFileEntry&) const = default;
};

TSha256Digest HashFiles(std::vector<TFileEntry>& Entries) {
  std::sort(Entries.begin(), Entries.end());
  TSha256 hash;
  for (const TFileEntry& entry : Entries) {
    hash.AddByte(entry.User);
    hash.AddByte(static_cast<uint8_t>(entry.Name.size()));
    hash.Add(reinterpret_cast<const uint8_t*>(entry.Name.data()), entry.Name.size());
    hash.AddByte(entry.Readable ? 1 : 0);
    hash.AddLE64(entry.Bytes.size());
    hash.Add(entry.Bytes);
  }
  return hash.Finish();
}

void AddFiles(TCatalogRecord& Record, TDSKImage& Image) {
  const TDiskFiles found = OpenDiskFiles(Image);
  std::vector<TFileEntry> entries;
  std::string error;
  if (found.Sam) {
    const TSamFileSystem& fs = *found.Sam;
    Record.FileSystem = fs.DosName();
    Record.FreeBytes = int64_t{fs.GetFreeSectors()} * 512;
    std::vector<const TSamFile*> files;
    for (const TSamFile& file : fs.Files()) files.push_back(&file);
    std::stable_sort(files.begin(), files.end(),
                     [](const TSamFile* A, const TSamFile* B) { return A->Entry < B->Entry; });
    for (const TSamFile* file : files) {
      TFileEntry entry{0, file->Name, true, {}};
      entry.Readable = fs.Extract(*file, seKeepHeader, entry.Bytes, error);
      if (!entry.Readable) entry.Bytes.clear();
      Record.Files.push_back(file->Name);
      entries.push_back(std::move(entry));
    }
  } else if (found.Cpm) {
    const TCpmFileSystem& fs = *found.Cpm;
    Record.FileSystem = "CP/M";
    Record.FreeBytes = fs.GetFreeBytes();
    // The directory's order is that of each file's first entry there.
    std::vector<std::pair<int32_t, const TCpmFile*>> files;
    for (const TCpmFile& file : fs.Files())
      files.emplace_back(file.Entries.empty() ? INT32_MAX : *std::min_element(file.Entries.begin(), file.Entries.end()),
                         &file);
    std::stable_sort(files.begin(), files.end(), [](const auto& A, const auto& B) { return A.first < B.first; });
    for (const auto& [at, file] : files) {
      TFileEntry entry{file->User, file->Name, true, {}};
      entry.Readable = fs.Extract(*file, ceRaw, entry.Bytes, error);
      if (!entry.Readable) entry.Bytes.clear();
      Record.Files.push_back(file->GetQualifiedName());
      entries.push_back(std::move(entry));
    }
  } else {
    return;
  }
  Record.FileCount = static_cast<int64_t>(entries.size());
  Record.FilesHash = HashFiles(entries);
}

std::string FirstError(const TContainerLoad& Load) {
  for (const TLoadReport& report : Load.Reports)
    if (report.Kind == rkError && !report.Text.empty()) return report.Text;
  return Load.Error.empty() ? std::string(NotAnImage) : Load.Error;
}

// Whether a file met in a folder (or a member of an archive) is one to catalogue: an
// image format's extension, or a signature a format is sure of in its first bytes.
bool LooksLikeImageName(const std::string& Name) {
  const std::string ext = formats::Extension(Name);
  if (ext == ".tgz") return true;
  for (const TFileFormat& format : FileFormats())
    for (const char* known : format.Extensions)
      if (ext == known) return true;
  return false;
}

bool LooksLikeImage(const std::string& Path) {
  if (LooksLikeImageName(Path)) return true;
  try {
    TFileReader file(Path);
    std::vector<uint8_t> prefix(formats::PrefixSize);
    prefix.resize(file.Read(prefix.data(), prefix.size()));
    for (const formats::TFormat* row : formats::FormatTable())
      if (row->Identify(prefix, file.Length()).Match == formats::TIdentify::Sure) return true;
  } catch (const std::exception&) {
    // Unreadable: a row says so.
    return true;
  }
  return false;
}

std::string MemberOf(const std::string& Path, const std::string& Name) {
  const std::string prefix = Path + ": ";
  return Name.starts_with(prefix) ? Name.substr(prefix.size()) : std::string();
}

void CsvField(std::string& Out, std::string_view Utf8) {
  if (Utf8.find_first_of(",\"\r\n") == std::string_view::npos) {
    Out += Utf8;
    return;
  }
  Out += '"';
  for (const char c : Utf8) {
    if (c == '"') Out += '"';
    Out += c;
  }
  Out += '"';
}

}  // namespace

std::string CatalogCsvRow(const TCatalogRecord& R) {
  std::string out;
  const bool ok = R.Ok();
  auto field = [&](std::string_view Utf8) {
    CsvField(out, Utf8);
    out += ',';
  };
  auto number = [&](int64_t Value, bool Known) { field(Known ? std::to_string(Value) : ""); };
  field(NativeToUtf8(R.Path));
  field(NativeToUtf8(R.Member));
  field(ok ? Latin1ToUtf8(R.Container) : "");
  field(R.Variant);
  number(R.Sides, ok);
  number(R.Tracks, ok);
  field(Latin1ToUtf8(R.Format));
  field(Latin1ToUtf8(R.Protection));
  field(Latin1ToUtf8(R.Boot));
  field(!ok ? "" : R.Damaged ? "yes" : "no");
  field(Latin1ToUtf8(R.Damage));
  field(Latin1ToUtf8(R.Creator));
  field(R.FileSystem);
  number(R.FileCount, R.FileCount >= 0);
  number(R.FreeBytes, R.FreeBytes >= 0);
  field(ok ? DigestHex(R.DiskHash) : "");
  field(R.FilesHash ? DigestHex(*R.FilesHash) : "");
  CsvField(out, NativeToUtf8(R.Error));
  return out;
}

TSha256Digest DiskHash(const TDSKDisk& Disk) {
  TSha256 hash;
  size_t sides = Disk.Side.size();
  while (sides > 0 && HashedTracks(*Disk.Side[sides - 1]) == 0) --sides;
  for (size_t s = 0; s < sides; ++s) {
    const TDSKSide& side = *Disk.Side[s];
    const size_t tracks = HashedTracks(side);
    for (size_t t = 0; t < tracks; ++t) {
      const TDSKTrack& track = *side.Track[t];
      const uint8_t head[4] = {'T', static_cast<uint8_t>(s), static_cast<uint8_t>(t), track.GetSectors()};
      hash.Add(head, sizeof head);
      for (const auto& sector : track.Sector) {
        const uint8_t id[6] = {sector->Track,   sector->Side,         sector->ID,
                               sector->FDCSize, sector->FDCStatus[1], sector->FDCStatus[2]};
        hash.Add(id, sizeof id);
        hash.AddLE32(sector->StoredSize());
        AddBytes(hash, sector->Data, sector->DataSize());
        AddBytes(hash, sector->More, sector->MoreSize());
      }
    }
  }
  return hash.Finish();
}

TCatalogRecord CatalogImage(TDSKImage& Image) {
  TCatalogRecord record;
  record.Container = !Image.ContainerName.empty()
                         ? Image.ContainerName
                         : DSKImageFormats[std::min<size_t>(Image.FileFormat, DSKImageFormats.size() - 1)];
  const TDSKImageFormat variant = Image.KeptFile().Variant;
  record.Variant = variant == diExtendedDSK ? "extended" : variant == diStandardDSK ? "standard" : "";
  const TDSKDisk& disk = Image.Disk();
  record.Sides = disk.GetSides();
  for (const auto& side : disk.Side) record.Tracks = std::max<int>(record.Tracks, side->GetTracks());
  if (disk.HasFirstSector()) {
    if (disk.IsUniform(true)) record.Format = DetectUniformFormat(disk);
    record.Protection = DetectProtection(*disk.Side[0]);
    // Only a machine the boot sector names; "None" and "Unknown (sum)" are no machine.
    std::string boot = disk.BootableOn();
    if (!boot.starts_with("None") && !boot.starts_with("Unknown")) record.Boot = std::move(boot);
  }
  record.Damaged = Image.Corrupt();
  if (record.Damaged && !Image.Messages.empty()) record.Damage = Image.Messages.front();
  // An image no file described (raw, SAD, HFE, flux) carries this program's own signature
  // until it is saved: that is no creator of the file's.
  if (!record.Variant.empty() || Image.Creator() != CreatorSig) record.Creator = Image.Creator();
  record.DiskHash = DiskHash(disk);
  AddFiles(record, Image);
  return record;
}

void CatalogFile(const std::string& Path, const TCatalogSink& Each, const TCatalogOptions& Options) {
  // Each's own exception stops the reading (the rest of an archive is not inflated) and
  // leaves once the file is let go; a bad file never throws.
  struct TStop {};
  std::exception_ptr thrown;
  std::string failure;
  bool handed = false;
  auto hand = [&](TCatalogRecord& Record) {
    handed = true;
    try {
      Each(Record);
    } catch (...) {
      thrown = std::current_exception();
      throw TStop{};
    }
  };
  auto failed = [&](const std::string& Member, std::string Error) {
    TCatalogRecord record;
    record.Path = Path;
    record.Member = Member;
    // The record names its file: a reason that starts with the name says it once.
    if (Error.starts_with(Path + ": ")) Error.erase(0, Path.size() + 2);
    record.Error = std::move(Error);
    hand(record);
  };
  auto image = [&](TContainerImage& Entry) {
    TCatalogRecord record;
    try {
      record = CatalogImage(*Entry.Image);
    } catch (const std::bad_alloc&) {
      record = {};
      record.Error = "There is not enough memory to read the image.";
    } catch (const std::exception& e) {
      record = {};
      record.Error = e.what();
    }
    // Freed before the next member is inflated.
    Entry.Image.reset();
    record.Path = Path;
    record.Member = MemberOf(Path, Entry.Name);
    hand(record);
  };
  try {
    if (Options.OnlyImages && !LooksLikeImage(Path)) return;
    TContainerOptions options;
    options.EachMember = [&](const std::string& Name, TContainerLoad& Member) {
      if (!Member.Ok()) {
        // A note or a picture beside the images is no row; a damaged image is.
        const std::string error = FirstError(Member);
        if (error == NotAnImage && !LooksLikeImageName(Name)) return;
        failed(MemberOf(Path, Name), error);
        return;
      }
      for (TContainerImage& entry : Member.Images) image(entry);
    };
    TContainerLoad load = LoadAnyFile(Path, options);
    for (TContainerImage& entry : load.Images) image(entry);
    if (!load.Ok() && !handed) failed("", FirstError(load));
  } catch (const TStop&) {
    // Each threw: said below.
  } catch (const std::bad_alloc&) {
    failure = "There is not enough memory to read the file.";
  } catch (const std::exception& e) {
    failure = e.what();
  }
  // A failure part way through an archive is a row too: nothing read is lost unsaid.
  if (!thrown && !failure.empty()) {
    try {
      failed("", std::move(failure));
    } catch (const TStop&) {
      // Said below.
    }
  }
  if (thrown) std::rethrow_exception(thrown);
}

// ---- the walk ------------------------------------------------------------------------------

TCatalogWalk::TCatalogWalk(std::vector<std::string> Paths, bool Recursive)
    : FPaths(std::move(Paths)), FRecursive(Recursive) {}

bool TCatalogWalk::Enter(const std::string& Folder, std::string& Error) {
  namespace fs = std::filesystem;
  std::error_code code;
  fs::directory_iterator it(fs::path(Folder), code), end;
  TLevel level;
  level.Folder = Folder;
  for (; !code && it != end; it.increment(code)) level.Names.push_back(it->path().filename().string());
  if (code) {
    Error = "The folder cannot be read (" + code.message() + ").";
    return false;
  }
  std::sort(level.Names.begin(), level.Names.end());
  FLevels.push_back(std::move(level));
  return true;
}

bool TCatalogWalk::Next(std::string& Path, bool& Walked, std::string& Error) {
  namespace fs = std::filesystem;
  Error.clear();
  for (;;) {
    if (!FLevels.empty()) {
      TLevel& level = FLevels.back();
      if (level.At >= level.Names.size()) {
        FLevels.pop_back();
        continue;
      }
      const std::string& name = level.Names[level.At++];
      std::string path = level.Folder;
      if (!path.empty() && path.back() != '/') path += '/';
      path += name;
      std::error_code code;
      const fs::file_status own = fs::symlink_status(path, code);
      if (code) continue;
      if (fs::is_directory(own)) {
        if (FRecursive && !Enter(path, Error)) {
          Path = path;
          Walked = true;
          return true;
        }
        continue;
      }
      // A link is followed to a file, never to a folder (a loop would never end).
      const fs::file_status target = fs::is_symlink(own) ? fs::status(path, code) : own;
      if (code || !fs::is_regular_file(target)) continue;
      Path = std::move(path);
      Walked = true;
      return true;
    }
    if (FAt >= FPaths.size()) return false;
    const std::string& given = FPaths[FAt++];
    std::error_code code;
    if (fs::is_directory(fs::path(given), code)) {
      if (!Enter(given, Error)) {
        Path = given;
        Walked = false;
        return true;
      }
      continue;
    }
    // Anything else named is catalogued, and says itself why it cannot be read.
    Path = given;
    Walked = false;
    return true;
  }
}

}  // namespace quilvane
