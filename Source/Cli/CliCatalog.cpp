#include "CliCatalog.h"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "Catalog.h"
#include "CliBatch.h"
#include "CliCommands.h"
#include "CliOutput.h"
#include "Containers.h"
#include "FileRead.h"

using namespace quilvane;

namespace cli {

namespace {

// One file's records, made on a worker.
using TRecords = std::vector<TCatalogRecord>;

// Reads the walk's files on Jobs threads and hands each file's records to Emit on the
// calling thread in the walk's order. The walk is taken one file at a time as a worker is
// free, and at most 16 x Jobs files are read ahead of the one Emit waits for: memory stays
// flat however many files the folders hold.
template <typename TEmit>
void CatalogInOrder(TCatalogWalk& Walk, unsigned Jobs, TEmit&& Emit) {
  auto read = [](const std::string& Path, bool Walked, const std::string& Error) {
    TRecords records;
    if (!Error.empty()) {
      TCatalogRecord failed;
      failed.Path = Path;
      failed.Error = Error;
      records.push_back(std::move(failed));
      return records;
    }
    TCatalogOptions options;
    options.OnlyImages = Walked;
    CatalogFile(
        Path, [&](TCatalogRecord& Record) { records.push_back(std::move(Record)); }, options);
    return records;
  };
  std::string path, error;
  bool walked = false;
  if (Jobs <= 1) {
    while (Walk.Next(path, walked, error)) {
      TRecords records = read(path, walked, error);
      Emit(records);
    }
    return;
  }
  struct TSlot {
    TRecords Records;
    std::exception_ptr Error;
    bool Done = false;
  };
  const size_t window = 16 * static_cast<size_t>(Jobs);
  std::vector<TSlot> slots(window);
  std::mutex lock;
  std::condition_variable ready, room;
  size_t taken = 0, emitted = 0;
  bool walkEnded = false, stop = false;
  std::exception_ptr walkError;

  auto worker = [&] {
    std::string path, error;
    bool walked = false;
    for (;;) {
      size_t i;
      {
        std::unique_lock<std::mutex> guard(lock);
        room.wait(guard, [&] { return stop || walkEnded || taken < emitted + window; });
        if (stop || walkEnded) return;
        try {
          if (!Walk.Next(path, walked, error)) {
            walkEnded = true;
            ready.notify_one();
            return;
          }
        } catch (...) {
          walkError = std::current_exception();
          walkEnded = true;
          ready.notify_one();
          return;
        }
        i = taken++;
      }
      TSlot done;
      try {
        done.Records = read(path, walked, error);
      } catch (...) {
        done.Error = std::current_exception();
      }
      done.Done = true;
      bool awaited;
      {
        std::lock_guard<std::mutex> guard(lock);
        slots[i % window] = std::move(done);
        awaited = i == emitted;
      }
      if (awaited) ready.notify_one();
    }
  };
  std::vector<std::thread> threads;
  for (unsigned t = 0; t < Jobs; ++t) threads.emplace_back(worker);
  auto finish = [&] {
    {
      std::lock_guard<std::mutex> guard(lock);
      stop = true;
    }
    room.notify_all();
    for (std::thread& thread : threads) thread.join();
  };
  try {
    for (size_t i = 0;; ++i) {
      TSlot slot;
      bool roomy;
      {
        std::unique_lock<std::mutex> guard(lock);
        ready.wait(guard, [&] { return slots[i % window].Done || (walkEnded && i >= taken); });
        if (!slots[i % window].Done) break;
        slot = std::move(slots[i % window]);
        slots[i % window] = TSlot();
        ++emitted;
        roomy = emitted + window - taken >= window / 2;
      }
      if (roomy) room.notify_all();
      if (slot.Error) std::rethrow_exception(slot.Error);
      Emit(slot.Records);
    }
  } catch (...) {
    finish();
    throw;
  }
  finish();
  if (walkError) std::rethrow_exception(walkError);
}

// ---- output ----------------------------------------------------------------------------

// Text in the locale's encoding (paths, system messages) as valid UTF-8: a byte that is
// not part of a UTF-8 sequence becomes U+FFFD.
std::string NativeToUtf8(std::string_view Text) {
  std::string out;
  out.reserve(Text.size());
  for (size_t i = 0; i < Text.size();) {
    const auto c = static_cast<unsigned char>(Text[i]);
    size_t length = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    bool valid = length > 0 && i + length <= Text.size();
    for (size_t k = 1; valid && k < length; ++k) valid = (static_cast<unsigned char>(Text[i + k]) & 0xC0) == 0x80;
    if (valid && length == 2) valid = c >= 0xC2;
    if (!valid) {
      out += "\xEF\xBF\xBD";
      ++i;
      continue;
    }
    out.append(Text.substr(i, length));
    i += length;
  }
  return out;
}

void JsonString(std::string& Out, std::string_view Utf8) {
  Out += '"';
  for (const char c : Utf8) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      Out += '\\';
      Out += c;
    } else if (u < 0x20) {
      static constexpr char digits[] = "0123456789abcdef";
      if (c == '\n')
        Out += "\\n";
      else if (c == '\t')
        Out += "\\t";
      else if (c == '\r')
        Out += "\\r";
      else {
        Out += "\\u00";
        Out += digits[u >> 4];
        Out += digits[u & 15];
      }
    } else {
      Out += c;
    }
  }
  Out += '"';
}

// A JSON string, or null for empty text.
void JsonText(std::string& Out, std::string_view Utf8) {
  if (Utf8.empty())
    Out += "null";
  else
    JsonString(Out, Utf8);
}

void JsonKey(std::string& Out, const char* Key, bool First = false) {
  if (!First) Out += ',';
  Out += '"';
  Out += Key;
  Out += "\":";
}

std::string Hex(const TSha256Digest& Digest) { return DigestHex(Digest); }

// One record as a JSON object; docs/CATALOG.md lists the keys.
std::string RecordJson(const TCatalogRecord& R) {
  std::string out = "{";
  const bool ok = R.Ok();
  auto number = [&](const char* Key, int64_t Value, bool Known) {
    JsonKey(out, Key);
    out += Known ? std::to_string(Value) : "null";
  };
  auto text = [&](const char* Key, const std::string& Value) {
    JsonKey(out, Key);
    JsonText(out, Latin1ToUtf8(Value));
  };
  JsonKey(out, "path", true);
  JsonString(out, NativeToUtf8(R.Path));
  JsonKey(out, "member");
  JsonText(out, NativeToUtf8(R.Member));
  JsonKey(out, "container");
  JsonText(out, ok ? R.Container : "");
  JsonKey(out, "variant");
  JsonText(out, R.Variant);
  number("sides", R.Sides, ok);
  number("tracks", R.Tracks, ok);
  text("format", R.Format);
  text("protection", R.Protection);
  text("boot", R.Boot);
  JsonKey(out, "damaged");
  out += !ok ? "null" : R.Damaged ? "true" : "false";
  text("damage", R.Damage);
  text("creator", R.Creator);
  JsonKey(out, "file_system");
  JsonText(out, R.FileSystem);
  number("file_count", R.FileCount, R.FileCount >= 0);
  number("free_bytes", R.FreeBytes, R.FreeBytes >= 0);
  JsonKey(out, "disk_hash");
  JsonText(out, ok ? Hex(R.DiskHash) : "");
  JsonKey(out, "files_hash");
  JsonText(out, R.FilesHash ? Hex(*R.FilesHash) : "");
  JsonKey(out, "files");
  if (!R.FilesHash) {
    out += "null";
  } else {
    out += '[';
    for (size_t i = 0; i < R.Files.size(); ++i) {
      if (i) out += ',';
      JsonString(out, Latin1ToUtf8(R.Files[i]));
    }
    out += ']';
  }
  JsonKey(out, "error");
  JsonText(out, NativeToUtf8(R.Error));
  out += '}';
  return out;
}

constexpr const char* CsvColumns =
    "path,member,container,variant,sides,tracks,format,protection,boot,damaged,damage,creator,file_system,"
    "file_count,free_bytes,disk_hash,files_hash,error";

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

std::string RecordCsv(const TCatalogRecord& R) {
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
  field(ok ? Hex(R.DiskHash) : "");
  field(R.FilesHash ? Hex(*R.FilesHash) : "");
  CsvField(out, NativeToUtf8(R.Error));
  return out;
}

// The text table: fixed widths, so each row is written as it is read; hashes shortened
// to 12 digits (the JSON and CSV give them whole).
constexpr const char* TextHeader = "DISK HASH     FILES HASH    SIDES TRACKS  FILES  FREE KB  DAMAGED  IMAGE";

std::string Padded(std::string Text, size_t Width, bool Right = false) {
  if (Text.size() < Width) Text.insert(Right ? 0 : Text.size(), Width - Text.size(), ' ');
  return Text;
}

std::string RecordText(const TCatalogRecord& R) {
  std::string image = TerminalNative(R.Path);
  if (!R.Member.empty()) image += ": " + TerminalNative(R.Member);
  if (!R.Ok())
    return Padded("-", 14) + Padded("-", 14) + Padded("", 38) + image + "  error: " + TerminalNative(R.Error);
  std::string out = Hex(R.DiskHash).substr(0, 12) + "  ";
  out += Padded(R.FilesHash ? Hex(*R.FilesHash).substr(0, 12) : "-", 14);
  out += Padded(std::to_string(R.Sides), 5, true) + Padded(std::to_string(R.Tracks), 7, true);
  out += Padded(R.FileCount >= 0 ? std::to_string(R.FileCount) : "-", 7, true);
  out += Padded(R.FreeBytes >= 0 ? std::to_string(R.FreeBytes / 1024) : "-", 9, true) + "  ";
  out += Padded(R.Damaged ? "yes" : "no", 9);
  out += image;
  std::string details = R.Container;
  for (const std::string* part : {&R.Format, &R.Protection}) details += part->empty() ? "" : "; " + *part;
  if (!R.Boot.empty()) details += "; boots " + R.Boot;
  if (!R.FileSystem.empty()) details += "; " + R.FileSystem;
  if (R.Damaged && !R.Damage.empty()) details += "; " + R.Damage;
  return out + "  (" + TerminalText(details) + ")";
}

unsigned JobsOf(const TCatalogArguments& A) { return A.Jobs ? A.Jobs : DefaultJobs(); }

// A catalogue reads thousands of files on every core: each mapping's unmapping stops
// every other thread of the process to flush its address cache, which held the threads
// to three or four busy cores (1.1 s against 0.45 s for 10,000 images). Read into memory
// instead; the copy costs far less.
void ReadNotMap() { SetMapImageFiles(false); }

}  // namespace

int RunCatalog(const TCatalogArguments& A) {
  ReadNotMap();
  TCatalogWalk walk(A.Paths, A.Recursive);
  std::string buffer;
  // Written in pieces of about 64 KB: one write per row would be a system call per image.
  auto flush = [&] {
    if (buffer.empty()) return;
    std::fwrite(buffer.data(), 1, buffer.size(), stdout);
    buffer.clear();
  };
  if (A.Csv) buffer += std::string(CsvColumns) + "\n";
  if (A.Json) buffer += "[";
  if (!A.Csv && !A.Json && !A.JsonLines) buffer += std::string(TextHeader) + "\n";
  bool first = true;
  size_t rows = 0, unreadable = 0;
  CatalogInOrder(walk, JobsOf(A), [&](TRecords& Records) {
    for (const TCatalogRecord& record : Records) {
      ++rows;
      if (!record.Ok()) ++unreadable;
      if (A.Json) {
        buffer += first ? "\n" : ",\n";
        buffer += RecordJson(record);
      } else if (A.JsonLines) {
        buffer += RecordJson(record) + "\n";
      } else if (A.Csv) {
        buffer += RecordCsv(record) + "\n";
      } else {
        buffer += RecordText(record) + "\n";
      }
      first = false;
    }
    if (buffer.size() >= 65536) flush();
  });
  if (A.Json) buffer += first ? "]\n" : "\n]\n";
  flush();
  std::fflush(stdout);
  if (std::ferror(stdout)) {
    std::cerr << "quilvane-cli: catalog: the output could not be written\n";
    return ExitFailed;
  }
  if (!A.Csv && !A.Json && !A.JsonLines)
    std::cerr << Counted(static_cast<long long>(rows), "image", "images") << ", "
              << Counted(static_cast<long long>(unreadable), "unreadable", "unreadable") << '\n';
  return ExitOk;
}

namespace {

// What dupes keeps of a record: enough to group it and to say what differs.
struct TKept {
  std::string Image;  // path, and ": member" inside an archive
  std::string Path, Member;
  TSha256Digest Disk{};
  std::optional<TSha256Digest> Files;
  TSha256Digest Order{};  // the files' names in directory order
  int64_t FileCount = -1, FreeBytes = -1;
  std::string Container, Variant, Creator, Format, Protection, Boot, FileSystem;
  int Sides = 0, Tracks = 0;
  bool Damaged = false;
};

TKept Keep(const TCatalogRecord& R) {
  TKept kept;
  kept.Path = R.Path;
  kept.Member = R.Member;
  kept.Image = R.Member.empty() ? R.Path : R.Path + ": " + R.Member;
  kept.Disk = R.DiskHash;
  kept.Files = R.FilesHash;
  TSha256 order;
  for (const std::string& name : R.Files) {
    order.AddByte(static_cast<uint8_t>(name.size()));
    order.Add(reinterpret_cast<const uint8_t*>(name.data()), name.size());
  }
  kept.Order = order.Finish();
  kept.FileCount = R.FileCount;
  kept.FreeBytes = R.FreeBytes;
  kept.Container = R.Container;
  kept.Variant = R.Variant;
  kept.Creator = R.Creator;
  kept.Format = R.Format;
  kept.Protection = R.Protection;
  kept.Boot = R.Boot;
  kept.FileSystem = R.FileSystem;
  kept.Sides = R.Sides;
  kept.Tracks = R.Tracks;
  kept.Damaged = R.Damaged;
  return kept;
}

// The first track whose sectors differ between two images, from the images themselves:
// what the records cannot tell ("track 3 of side 0"); empty when it cannot be told.
std::string FirstDifferentTrack(const TKept& A, const TKept& B) {
  auto load = [](const TKept& K) -> std::unique_ptr<TDSKImage> {
    TContainerOptions options;
    options.NotifyRefusal = false;
    options.Member = K.Member;
    TContainerLoad load = LoadAnyFile(K.Path, options);
    if (load.Images.size() != 1) return nullptr;
    return std::move(load.Images[0].Image);
  };
  const std::unique_ptr<TDSKImage> a = load(A), b = load(B);
  if (!a || !b) return "";
  const TDSKDisk &da = a->Disk(), &db = b->Disk();
  for (size_t s = 0; s < std::max(da.Side.size(), db.Side.size()); ++s)
    for (size_t t = 0;; ++t) {
      const TDSKTrack* ta = s < da.Side.size() && t < da.Side[s]->Track.size() ? da.Side[s]->Track[t].get() : nullptr;
      const TDSKTrack* tb = s < db.Side.size() && t < db.Side[s]->Track.size() ? db.Side[s]->Track[t].get() : nullptr;
      if (!ta && !tb) break;
      const std::string where = "track " + std::to_string(t) + " of side " + std::to_string(s);
      if (!ta || !tb) return where;
      if (ta->Sector.size() != tb->Sector.size()) return where;
      for (size_t k = 0; k < ta->Sector.size(); ++k) {
        const TDSKSector &x = *ta->Sector[k], &y = *tb->Sector[k];
        if (x.Track != y.Track || x.Side != y.Side || x.ID != y.ID || x.FDCSize != y.FDCSize ||
            x.FDCStatus != y.FDCStatus || x.StoredSize() != y.StoredSize())
          return where;
        for (size_t i = 0; i < x.StoredSize(); ++i)
          if (x.StoredByte(i) != y.StoredByte(i)) return where;
      }
    }
  return "";
}

// What differs between the group's images, from its first: "creator, free space,
// directory order".
std::string Differences(const std::vector<const TKept*>& Group, bool SameDisk) {
  std::vector<std::string> found;
  auto note = [&](bool Differs, const char* What) {
    if (Differs && std::find(found.begin(), found.end(), What) == found.end()) found.push_back(What);
  };
  const TKept& first = *Group.front();
  for (const TKept* other : Group) {
    note(other->Container != first.Container, "container");
    note(other->Variant != first.Variant && !other->Variant.empty() && !first.Variant.empty(), "DSK variant");
    note(other->Creator != first.Creator, "creator");
    note(other->Sides != first.Sides || other->Tracks != first.Tracks, "sides or tracks");
    note(other->Format != first.Format, "format");
    note(other->Protection != first.Protection, "protection");
    note(other->Boot != first.Boot, "boot sector");
    note(other->Damaged != first.Damaged, "damage");
    note(other->FileSystem != first.FileSystem, "file system");
    note(other->FreeBytes != first.FreeBytes, "free space");
    note(other->Order != first.Order, "directory order");
  }
  if (!SameDisk && found.empty())
    for (const TKept* other : Group)
      if (other->Disk != first.Disk) {
        const std::string where = FirstDifferentTrack(first, *other);
        found.push_back(where.empty() ? "sectors outside the files" : "sectors outside the files, from " + where);
        break;
      }
  if (found.empty()) return "the file name only";
  std::string line;
  for (const std::string& what : found) line += (line.empty() ? "" : ", ") + what;
  return line;
}

}  // namespace

int RunDupes(const TCatalogArguments& A) {
  ReadNotMap();
  TCatalogWalk walk(A.Paths, A.Recursive);
  std::vector<TKept> kept;
  size_t unreadable = 0;
  CatalogInOrder(walk, JobsOf(A), [&](TRecords& Records) {
    for (const TCatalogRecord& record : Records) {
      if (!record.Ok()) {
        ++unreadable;
        std::cerr << "quilvane-cli: " << TerminalNative(record.Path)
                  << (record.Member.empty() ? "" : ": " + TerminalNative(record.Member))
                  << ": error: " << TerminalNative(record.Error) << '\n';
        continue;
      }
      kept.push_back(Keep(record));
    }
  });
  // Groups in the order their first image came.
  std::map<TSha256Digest, std::vector<const TKept*>> byDisk, byFiles;
  std::vector<TSha256Digest> diskOrder, filesOrder;
  for (const TKept& k : kept) {
    auto& disk = byDisk[k.Disk];
    if (disk.empty()) diskOrder.push_back(k.Disk);
    disk.push_back(&k);
    // Blank directories all share one files hash: no news that they match.
    if (!k.Files || k.FileCount <= 0) continue;
    auto& files = byFiles[*k.Files];
    if (files.empty()) filesOrder.push_back(*k.Files);
    files.push_back(&k);
  }
  std::string out;
  size_t groups = 0;
  for (const TSha256Digest& hash : diskOrder) {
    const auto& group = byDisk[hash];
    if (group.size() < 2) continue;
    ++groups;
    out += "Same disk (disk hash " + DigestHex(hash).substr(0, 12) + "), " +
           Counted(static_cast<long long>(group.size()), "image", "images") + ":\n";
    for (const TKept* k : group) out += "  " + TerminalNative(k->Image) + "\n";
    out += "  differ in: " + Differences(group, true) + "\n";
  }
  for (const TSha256Digest& hash : filesOrder) {
    const auto& group = byFiles[hash];
    const bool severalDisks =
        std::any_of(group.begin(), group.end(), [&](const TKept* k) { return k->Disk != group.front()->Disk; });
    if (!severalDisks) continue;
    ++groups;
    out += "Same files, other disks (files hash " + DigestHex(hash).substr(0, 12) + "), " +
           Counted(static_cast<long long>(group.size()), "image", "images") + ":\n";
    for (const TKept* k : group)
      out += "  " + TerminalNative(k->Image) + "  (disk hash " + DigestHex(k->Disk).substr(0, 12) + ")\n";
    out += "  differ in: " + Differences(group, false) + "\n";
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::fflush(stdout);
  if (std::ferror(stdout)) {
    std::cerr << "quilvane-cli: dupes: the output could not be written\n";
    return ExitFailed;
  }
  std::cerr << Counted(static_cast<long long>(kept.size() + unreadable), "image", "images") << " read, "
            << Counted(static_cast<long long>(unreadable), "unreadable", "unreadable") << ", "
            << Counted(static_cast<long long>(groups), "group", "groups") << '\n';
  return groups ? ExitOk : ExitNotFound;
}

TCatalogCommands::TCatalogCommands(CLI::App& App)
    : FCatalog(App.add_subcommand("catalog", "One row per image of the files and folders given, with its hashes")),
      FDupes(App.add_subcommand("dupes", "Group the images that are the same disk, or carry the same files")) {}

void TCatalogCommands::AddOptions(const CLI::App* Named) {
  for (CLI::App* command : {FCatalog, FDupes}) {
    if (Named != nullptr && Named != command) continue;
    command->add_option("PATH", FArgs.Paths, "Image files and folders (their image files, archives included)")
        ->required();
    command->add_flag("-r,--recursive", FArgs.Recursive, "Walk the folders inside the folders given too");
    command->add_option("-j,--jobs", FArgs.Jobs, "Files read at once; default one per core. Rows keep the order")
        ->check(CLI::Range(1u, 1024u));
    if (command != FCatalog) continue;
    CLI::Option* csv = command->add_flag("--csv", FArgs.Csv, "Comma-separated values with a header row");
    CLI::Option* json = command->add_flag("--json", FArgs.Json, "One JSON array of objects, written as read");
    command->add_flag("--jsonl", FArgs.JsonLines, "The same JSON objects, one a line")->excludes(csv)->excludes(json);
    csv->excludes(json);
  }
}

std::optional<int> TCatalogCommands::Run() const {
  if (*FCatalog) return RunCatalog(FArgs);
  if (*FDupes) return RunDupes(FArgs);
  return std::nullopt;
}

}  // namespace cli
