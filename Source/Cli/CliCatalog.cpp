/*
 * Reads the images of files and folders on several threads and writes one row for each, as a text
 * table, CSV, a JSON array or JSON lines. RunCatalog starts the walk and CatalogInOrder passes it
 * through RunOrderedFrom: workers turn each path into a batch of records, and the calling thread
 * gets the batches back in walk order. There they are formatted into one buffer that is flushed in
 * pieces. The command class at the end binds the options of catalog and dupes to one shared
 * argument struct and runs whichever was parsed.
 */
#include "CliCatalog.h"

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <optional>

#include "Catalog.h"
#include "CliBatch.h"
#include "CliCommands.h"
#include "CliOutput.h"
#include "Containers.h"
#include "FileRead.h"

using namespace quilvane;

namespace cli {

// The walk is taken one file at a time as a worker is free, and at most 16 x Jobs files
// are read ahead of the one Emit waits for: memory stays flat however many files the
// folders hold.
void CatalogInOrder(TCatalogWalk& Walk, unsigned Jobs, const std::function<void(TRecords& Records)>& Emit) {
  // One step of the walk. A worker reuses its TItem for the next file, so the reading step copies
  // what it needs out of it and keeps no reference.
  struct TItem {
    std::string Path, Error;
    bool Walked = false;
  };
  auto read = [](const TItem& Item) {
    TRecords records;
    // A failure of the walk itself becomes a record with only a path and an error, so it takes its
    // turn in the output and does not end the batch.
    if (!Item.Error.empty()) {
      TCatalogRecord failed;
      failed.Path = Item.Path;
      failed.Error = Item.Error;
      records.push_back(std::move(failed));
      return records;
    }
    TCatalogOptions options;
    options.OnlyImages = Item.Walked;
    // One file can yield several records. They are gathered here and handed on together, so the
    // rows of one file are never mixed with those of another.
    CatalogFile(
        Item.Path, [&](TCatalogRecord& Record) { records.push_back(std::move(Record)); }, options);
    return records;
  };
  RunOrderedFrom<TRecords, TItem>(
      Jobs, [&](TItem& Item) { return Walk.Next(Item.Path, Item.Walked, Item.Error); }, read,
      [&](size_t, TRecords& Records) { Emit(Records); });
}

namespace {

// ---- output ----------------------------------------------------------------------------

void JsonString(std::string& Out, std::string_view Utf8) {
  Out += '"';
  for (const char c : Utf8) {
    // Where char is signed, a UTF-8 byte of 0x80 or more would be negative and pass the test for
    // control characters below; unsigned, it is copied through unchanged.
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

// Writes the comma that separates this key from the value before it, so the first key of an object
// must pass First. Key is not escaped and has to be a plain literal.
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
  // An unknown number is written as null, which keeps it apart from a real 0; the key is present
  // either way, so every object has the same keys.
  auto number = [&](const char* Key, int64_t Value, bool Known) {
    JsonKey(out, Key);
    out += Known ? std::to_string(Value) : "null";
  };
  // For fields held as Latin-1. Paths, member names and errors go through NativeToUtf8 instead.
  auto text = [&](const char* Key, const std::string& Value) {
    JsonKey(out, Key);
    JsonText(out, Latin1ToUtf8(Value));
  };
  JsonKey(out, "path", true);
  // JsonString and not JsonText: the path is a string even when empty, never null.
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
  // A record with an error has no disk hash to report, so it gets null and not the digits of an
  // unfilled digest.
  JsonText(out, ok ? Hex(R.DiskHash) : "");
  JsonKey(out, "files_hash");
  JsonText(out, R.FilesHash ? Hex(*R.FilesHash) : "");
  JsonKey(out, "files");
  // Without a files hash the list is null, meaning not known; with one, a disk that holds no files
  // gives an empty array.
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

// The text table: fixed widths, so each row is written as it is read; hashes shortened
// to 12 digits (the JSON and CSV give them whole).
constexpr const char* TextHeader = "DISK HASH     FILES HASH    SIDES TRACKS  FILES  FREE KB  DAMAGED  IMAGE";

// Pads with spaces up to Width, on the left when Right is set: "42" at width 5 becomes three
// spaces and "42". Longer text is not cut, so it pushes the rest of its row along.
std::string Padded(std::string Text, size_t Width, bool Right = false) {
  if (Text.size() < Width) Text.insert(Right ? 0 : Text.size(), Width - Text.size(), ' ');
  return Text;
}

std::string RecordText(const TCatalogRecord& R) {
  std::string image = TerminalNative(R.Path);
  if (!R.Member.empty()) image += ": " + TerminalNative(R.Member);
  // The 39 blanks stand for the columns from SIDES to DAMAGED (5 + 7 + 7 + 11 + 9), so the image
  // name starts in the same place as on a good row. Change them together with the widths below.
  if (!R.Ok())
    return Padded("-", 14) + Padded("-", 14) + Padded("", 39) + image + "  error: " + TerminalNative(R.Error);
  std::string out = Hex(R.DiskHash).substr(0, 12) + "  ";
  out += Padded(R.FilesHash ? Hex(*R.FilesHash).substr(0, 12) : "-", 14);
  out += Padded(std::to_string(R.Sides), 5, true) + Padded(std::to_string(R.Tracks), 7, true);
  out += Padded(R.FileCount >= 0 ? std::to_string(R.FileCount) : "-", 7, true);
  // Whole kilobytes, rounded down: 1,536 bytes free show as 1.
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

}  // namespace

unsigned JobsOf(const TCatalogArguments& A) { return A.Jobs ? A.Jobs : DefaultJobs(); }

// A catalogue reads thousands of files on every core: each mapping's unmapping stops
// every other thread of the process to flush its address cache, which held the threads
// to three or four busy cores (1.1 s against 0.45 s for 10,000 images). Read into memory
// instead; the copy costs far less.
void ReadNotMap() { SetMapImageFiles(false); }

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
  if (A.Csv) buffer += std::string(CatalogCsvColumns) + "\n";
  if (A.Json) buffer += "[";
  if (!A.Csv && !A.Json && !A.JsonLines) buffer += std::string(TextHeader) + "\n";
  bool first = true;
  size_t rows = 0, unreadable = 0;
  // Emit runs on the calling thread alone, so the buffer and the counts need no lock.
  CatalogInOrder(walk, JobsOf(A), [&](TRecords& Records) {
    for (const TCatalogRecord& record : Records) {
      ++rows;
      if (!record.Ok()) ++unreadable;
      if (A.Json) {
        // The separator goes before each object but the first, since the walk does not tell in
        // advance which one is last.
        buffer += first ? "\n" : ",\n";
        buffer += RecordJson(record);
      } else if (A.JsonLines) {
        buffer += RecordJson(record) + "\n";
      } else if (A.Csv) {
        buffer += CatalogCsvRow(record) + "\n";
      } else {
        buffer += RecordText(record) + "\n";
      }
      first = false;
    }
    if (buffer.size() >= 65536) flush();
  });
  // The array is closed even when no record came, giving "[]", which is still valid JSON.
  if (A.Json) buffer += first ? "]\n" : "\n]\n";
  flush();
  std::fflush(stdout);
  // The stream's error flag stays set once raised, so this one test after the fflush covers the
  // earlier fwrite calls too, whose results are not looked at.
  if (std::ferror(stdout)) {
    std::cerr << "quilvane-cli: catalog: the output could not be written\n";
    return ExitFailed;
  }
  // The totals go to stderr, and only for the text table. Unreadable images are counted but leave
  // the exit status at ExitOk.
  if (!A.Csv && !A.Json && !A.JsonLines)
    std::cerr << Counted(static_cast<long long>(rows), "image", "images") << ", "
              << Counted(static_cast<long long>(unreadable), "unreadable", "unreadable") << '\n';
  return ExitOk;
}

TCatalogCommands::TCatalogCommands(CLI::App& App)
    : FCatalog(App.add_subcommand("catalog", "One row per image of the files and folders given, with its hashes")),
      FDupes(App.add_subcommand("dupes", "Group the images that are the same disk, or carry the same files")) {}

// Adds options to the sub-command Named, or to both when it is null. CLI11 keeps references to the
// fields of FArgs and fills them while parsing, so this object must stay where it is until then.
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

// A CLI11 sub-command tests true once it was parsed. An empty result tells the caller that neither
// of these two was asked for.
std::optional<int> TCatalogCommands::Run() const {
  if (*FCatalog) return RunCatalog(FArgs);
  if (*FDupes) return RunDupes(FArgs);
  return std::nullopt;
}

}  // namespace cli
