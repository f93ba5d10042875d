// The file commands that read an image: ls (one image or several) and get.

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>

#include "AtomicFile.h"
#include "CliCommands.h"
#include "CliFilesCommon.h"
#include "CliLoad.h"
#include "CliOutput.h"
#include "DetailRows.h"
#include "Utils.h"

using namespace quilvane;

namespace cli::files {

namespace {

Json FileJson(const TCpmFile& F) {
  Json j;
  if (!F.Deleted) j["user"] = F.User;
  j["name"] = Latin1ToUtf8(F.Name);
  j["size"] = F.GetDataSize();
  j["cpmSize"] = F.CpmSize;
  j["records"] = F.Records;
  j["header"] = F.Header.Kind == fhAmsdos ? Json("amsdos") : F.Header.Kind == fhPlus3dos ? Json("plus3dos") : Json();
  if (F.Header.Kind != fhNone) {
    j["type"] = F.Header.TypeName();
    j["typeByte"] = F.Header.Type;
    j["load"] = F.Header.Load;
    j["exec"] = F.Header.Exec;
  }
  j["attributes"] = {{"readOnly", (F.Attributes & caReadOnly) != 0},
                     {"system", (F.Attributes & caSystem) != 0},
                     {"archive", (F.Attributes & caArchive) != 0}};
  j["blocks"] = F.Blocks;
  if (!F.Created.empty()) j[F.CreatedIsAccess ? "accessed" : "created"] = F.Created;
  if (!F.Updated.empty()) j["updated"] = F.Updated;
  if (F.Deleted) j["recoverable"] = F.Recoverable;
  return j;
}

// Columns past the first Keep that no row fills say nothing on a terminal. The addresses
// are hexadecimal and the counts decimal: the titles say so of the addresses.
TDetailTable WithoutEmptyColumns(const TDetailTable& Table, size_t Keep) {
  TDetailTable out = Table;
  for (TDetailColumn& column : out.Columns)
    if (column.Caption == "Load" || column.Caption == "Exec" || column.Caption == "Start") column.Caption += " (hex)";
  for (size_t c = out.Columns.size(); c-- > Keep;) {
    bool empty = true;
    for (const TDetailRow& row : out.Rows) empty = empty && row.Cells[c].empty();
    if (!empty) continue;
    out.Columns.erase(out.Columns.begin() + static_cast<long>(c));
    for (TDetailRow& row : out.Rows) row.Cells.erase(row.Cells.begin() + static_cast<long>(c));
  }
  return out;
}

void PrintChecks(const std::vector<std::string>& Checks) {
  if (Checks.empty()) return;
  std::cout << "Checks\n";
  for (const std::string& c : Checks) std::cout << "  " << TerminalText(c) << '\n';
}

void PrintSamDeleted(const TSamFileSystem& Fs) {
  std::cout << "Deleted files\n";
  for (const TSamFile& f : Fs.DeletedFiles())
    std::cout << "  " << TerminalText(f.Name) << "  " << Counted(f.Sectors, "sector", "sectors") << ", "
              << (f.Recoverable ? "recoverable" : "not recoverable") << '\n';
}

// Into: for one of several images, the JSON array its object joins.
int RunLs(const TFileArguments& A, Json* Into) {
  TOpened o;
  if (const int opened = Open(A, false, o); opened != ExitOk) return opened;
  if (o.Sam) {
    const TSamFileSystem& fs = *o.Sam;
    if (A.Json) {
      Json files = Json::array();
      for (const TSamFile& f : fs.Files())
        files.push_back({{"name", Latin1ToUtf8(f.Name)},
                         {"size", f.Length},
                         {"type", f.TypeName()},
                         {"typeByte", f.Type},
                         {"start", f.Start},
                         {"sectors", f.Sectors},
                         {"protected", f.Protected},
                         {"hidden", f.Hidden},
                         {"date", f.Date}});
      Json out = {{"file", A.Image},
                  {"fileSystem", fs.DosName()},
                  {"files", files},
                  {"free", {{"sectors", fs.GetFreeSectors()}, {"entries", fs.GetFreeEntries()}}},
                  {"checks", Json::array()}};
      for (const std::string& c : fs.Checks()) out["checks"].push_back(Latin1ToUtf8(c));
      if (A.Deleted) {
        out["deleted"] = Json::array();
        for (const TSamFile& f : fs.DeletedFiles())
          out["deleted"].push_back({{"name", Latin1ToUtf8(f.Name)},
                                    {"size", f.Length},
                                    {"type", f.Type ? Json(f.TypeName()) : Json()},
                                    {"sectors", f.Sectors},
                                    {"recoverable", f.Recoverable}});
      }
      if (Into)
        Into->push_back(std::move(out));
      else
        std::cout << out.dump(1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
      return ExitOk;
    }
    std::cout << TerminalNative(A.Image) << ": " << fs.DosName() << '\n';
    if (!fs.Files().empty()) PrintTable(std::cout, WithoutEmptyColumns(SamFileTable(fs), 2), "");
    std::cout << Counted(static_cast<long long>(fs.Files().size()), "file", "files") << ", "
              << Counted(fs.GetFreeSectors(), "sector", "sectors") << " free, "
              << Counted(fs.GetFreeEntries(), "directory entry", "directory entries") << " free\n";
    if (A.Deleted) PrintSamDeleted(fs);
    PrintChecks(fs.Checks());
    return ExitOk;
  }
  const TCpmFileSystem& fs = *o.Cpm;
  const TCpmLayout& l = fs.Layout();
  if (A.Json) {
    Json files = Json::array();
    for (const TCpmFile& f : fs.Files()) files.push_back(FileJson(f));
    Json out;
    out["file"] = A.Image;
    out["fileSystem"] = "CP/M";
    out["layout"] = {{"name", l.Name},
                     {"assumed", l.Assumed},
                     {"blockSize", l.BlockSize},
                     {"blocks", l.GetBlockCount()},
                     {"directoryEntries", l.GetDirEntries()},
                     {"reservedTracks", l.ReservedTracks}};
    out["label"] = fs.Label().empty() ? Json() : Json(Latin1ToUtf8(fs.Label()));
    out["files"] = std::move(files);
    if (A.Deleted) {
      Json deleted = Json::array();
      for (const TCpmFile& f : fs.DeletedFiles()) deleted.push_back(FileJson(f));
      out["deleted"] = std::move(deleted);
    }
    out["free"] = {{"bytes", fs.GetFreeBytes()}, {"blocks", fs.GetFreeBlocks()}, {"entries", fs.GetFreeEntries()}};
    out["checks"] = Json::array();
    for (const std::string& c : fs.Checks()) out["checks"].push_back(Latin1ToUtf8(c));
    if (Into)
      Into->push_back(std::move(out));
    else
      std::cout << out.dump(1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
    return ExitOk;
  }
  std::cout << TerminalNative(A.Image) << ": " << l.Name;
  if (!fs.Label().empty()) std::cout << ", label " << TerminalText(fs.Label());
  std::cout << '\n';
  if (!fs.Files().empty()) PrintTable(std::cout, WithoutEmptyColumns(CpmFileTable(fs, false), 3), "");
  std::cout << Counted(static_cast<long long>(fs.Files().size()), "file", "files") << ", " << CpmFreeText(fs) << '\n';
  if (A.Deleted) {
    std::cout << "Deleted files\n";
    if (!fs.DeletedFiles().empty()) PrintTable(std::cout, WithoutEmptyColumns(CpmFileTable(fs, true), 2), "  ");
  }
  PrintChecks(fs.Checks());
  return ExitOk;
}

}  // namespace

// ls of every image given: each report names its image on its first line; JSON an array
// of the objects when there are several.
int RunLsAll(const TFileArguments& A) {
  TFileArguments one = A;
  if (A.Images.size() == 1 || !A.Json)
    return ForEachImage(A.Images, false, [&](const std::string& File) {
      one.Image = File;
      return RunLs(one, nullptr);
    });
  MapOrReadImages(A.Images.size(), 1);
  Json all = Json::array();
  int worst = ExitOk;
  for (const std::string& File : A.Images) {
    one.Image = File;
    worst = WorseStatus(worst, RunLs(one, &all));
  }
  std::cout << all.dump(1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
  return worst;
}

namespace {

// A file to extract and the name it gets in the folder.
struct TPlanned {
  std::string Shown;    // "0:GAME.BIN", or the SAM name
  std::string Natural;  // the host name its disk name gives
  int User = -1;        // -1 on a SAM disk
  const TCpmFile* Cpm = nullptr;
  const TSamFile* Sam = nullptr;
  std::string Name;                   // the name it is written as
  size_t Holder = std::string::npos;  // when renamed: the file that has Natural
};

// Names as a case-blind file system compares them (FAT, macOS, Windows shares).
std::string Folded(const std::string& Name) {
  std::string out = Name;
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// Every file its own name, told apart without regard to case: the first file with a name
// keeps it; a later one of another user gets the user in front, else a number before the
// extension. No name chosen so is any file's own name, so no file takes another's.
void AssignOutputNames(std::vector<TPlanned>& Files) {
  std::map<std::string, size_t> natural;
  for (size_t i = 0; i < Files.size(); ++i) natural.emplace(Folded(Files[i].Natural), i);
  std::set<std::string> taken;
  for (size_t i = 0; i < Files.size(); ++i)
    if (natural.at(Folded(Files[i].Natural)) == i) {
      Files[i].Name = Files[i].Natural;
      taken.insert(Folded(Files[i].Natural));
    }
  auto free = [&](const std::string& Name) {
    const std::string folded = Folded(Name);
    return !natural.contains(folded) && !taken.contains(folded);
  };
  for (size_t i = 0; i < Files.size(); ++i) {
    TPlanned& f = Files[i];
    if (!f.Name.empty()) continue;
    f.Holder = natural.at(Folded(f.Natural));
    if (f.User >= 0 && Files[f.Holder].User != f.User && free(std::to_string(f.User) + "_" + f.Natural)) {
      f.Name = std::to_string(f.User) + "_" + f.Natural;
    } else {
      const size_t dot = f.Natural.rfind('.');
      const bool split = dot != std::string::npos && dot > 0;
      const std::string stem = split ? f.Natural.substr(0, dot) : f.Natural;
      const std::string extension = split ? f.Natural.substr(dot) : "";
      for (int n = 2; f.Name.empty(); ++n)
        if (const std::string name = stem + "_" + std::to_string(n) + extension; free(name)) f.Name = name;
    }
    taken.insert(Folded(f.Name));
  }
}

// What is at an output path already: empty when nothing is (or it cannot be seen, which
// the write then reports).
std::string ExistingKind(const std::string& Path) {
  struct stat info;
  if (::lstat(Path.c_str(), &info) != 0) return "";
  if (S_ISLNK(info.st_mode)) return "a symbolic link, which extraction never follows";
  if (S_ISDIR(info.st_mode)) return "a folder";
  if (!S_ISREG(info.st_mode)) return "not a regular file";
  return "a file";
}

}  // namespace

int RunGet(const TFileArguments& A) {
  TOpened o;
  if (const int opened = Open(A, false, o); opened != ExitOk) return opened;
  const bool toStdout = A.OutDir == "-";
  // A folder not there yet is made, once there is a file to write into it, when the
  // folder it goes in exists: as mkdir would, never its parents too.
  bool makeFolder = false;
  if (!toStdout) {
    std::error_code ec;
    if (!std::filesystem::is_directory(A.OutDir, ec)) {
      std::filesystem::path folder(A.OutDir);
      if (!folder.has_filename()) folder = folder.parent_path();
      std::filesystem::path parent = folder.parent_path();
      if (parent.empty()) parent = ".";
      if (std::filesystem::symlink_status(A.OutDir, ec).type() != std::filesystem::file_type::not_found) {
        Error(A.OutDir, "is not a folder");
        return ExitFailed;
      }
      if (!std::filesystem::is_directory(parent, ec)) {
        PrintError(A.OutDir, "there is no folder " + parent.string() + " to make it in; nothing was written");
        return ExitFailed;
      }
      makeFolder = true;
    }
  }
  int status = ExitOk;
  std::vector<TPlanned> files;
  if (o.Sam) {
    std::set<const TSamFile*> seen;
    for (const std::string& pattern : A.Names) {
      const auto found = o.Sam->Match(Utf8ToLatin1(pattern));
      if (found.empty()) {
        Error(A.Image, "no file matches \"" + pattern + "\"");
        status = ExitNotFound;
      }
      for (const TSamFile* f : found)
        if (seen.insert(f).second)
          files.push_back({f->Name, HostNameFromSam(f->Name), -1, nullptr, f, "", std::string::npos});
    }
  } else {
    std::vector<const TCpmFile*> found;
    if (!MatchAll(A.Image, *o.Cpm, A.Names, found)) status = ExitNotFound;
    for (const TCpmFile* f : found)
      files.push_back({f->GetQualifiedName(), HostNameFromCpm(f->RawName), f->User, f, nullptr, "", std::string::npos});
  }
  AssignOutputNames(files);
  auto pathOf = [&](const TPlanned& F) { return (std::filesystem::path(A.OutDir) / F.Name).string(); };

  // What is in the folder already stays unless --force, and a link there is never followed.
  std::vector<std::string> existing(files.size());
  if (!toStdout) {
    size_t count = 0;
    for (size_t i = 0; i < files.size(); ++i)
      if (!(existing[i] = ExistingKind(pathOf(files[i]))).empty()) ++count;
    if (count > 0 && !A.Force) {
      Error(A.OutDir, Format("%zu of the files to extract %s there already; nothing was written (add --force to "
                             "replace files):",
                             count, count == 1 ? "is" : "are"));
      for (size_t i = 0; i < files.size(); ++i)
        if (!existing[i].empty())
          std::cerr << "  " << TerminalNative(pathOf(files[i]))
                    << (existing[i] == "a file" ? "" : " (" + existing[i] + ")") << '\n';
      return WorseStatus(status, ExitFailed);
    }
  }

  if (makeFolder && !files.empty()) {
    std::error_code ec;
    if (!std::filesystem::create_directory(A.OutDir, ec) && ec) {
      PrintError(A.OutDir, "the folder could not be made: " + ec.message() + "; nothing was written");
      return ExitFailed;
    }
  }

  // The files are written to their temporaries one by one and made durable together, a
  // batch at a time; what each file's turn says is said once its batch is committed, in
  // the order of the files, so no line tells of a file that is not there.
  struct TTurn {
    std::vector<std::pair<std::string, std::string>> Errors;  // context, message
    std::unique_ptr<TAtomicFileSink> Sink;
    std::string Line;  // said once the file has its name
  };
  std::vector<TTurn> turns;
  auto finishTurns = [&] {
    std::vector<TAtomicFileSink*> sinks;
    for (const TTurn& turn : turns)
      if (turn.Sink) sinks.push_back(turn.Sink.get());
    const std::vector<std::optional<TDSKStreamError>> committed = CommitTogether(sinks);
    size_t next = 0;
    for (const TTurn& turn : turns) {
      for (const auto& [context, message] : turn.Errors) Error(context, message);
      if (!turn.Sink) continue;
      if (const std::optional<TDSKStreamError>& error = committed[next++]) {
        Error("", error->what());
        status = ExitFailed;
      } else {
        std::cout << turn.Line;
      }
    }
    turns.clear();
  };
  for (size_t i = 0; i < files.size(); ++i) {
    const TPlanned& f = files[i];
    TTurn& turn = turns.emplace_back();
    std::vector<uint8_t> bytes;
    std::string problem;
    const bool extracted = f.Sam ? o.Sam->Extract(*f.Sam,
                                                  A.Raw          ? seRaw
                                                  : A.KeepHeader ? seKeepHeader
                                                                 : seData,
                                                  bytes, problem)
                                 : o.Cpm->Extract(*f.Cpm,
                                                  A.Raw          ? ceRaw
                                                  : A.KeepHeader ? ceKeepHeader
                                                                 : ceData,
                                                  bytes, problem);
    if (!extracted) {
      turn.Errors.emplace_back(A.Image, problem);
      status = ExitFailed;
    } else {
      if (f.Cpm)
        for (const std::string& note : f.Cpm->Notes) turn.Errors.emplace_back(A.Image, note);
      const std::string path = toStdout ? std::string() : pathOf(f);
      const bool replacing = !existing[i].empty();
      if (toStdout) {
        finishTurns();
        std::cout.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        continue;
      }
      if (replacing && existing[i] != "a file") {
        turn.Errors.emplace_back(path, "not written: it is " + existing[i]);
        status = ExitFailed;
      } else {
        try {
          turn.Sink = std::make_unique<TAtomicFileSink>(path, replacing ? smReplaceNoFollow : smCreateNew);
          turn.Sink->Write(bytes.data(), bytes.size());
        } catch (const std::exception& e) {
          turn.Sink.reset();
          turn.Errors.emplace_back("", e.what());
          status = ExitFailed;
        }
        if (turn.Sink) {
          std::ostringstream line;
          line << TerminalText(f.Shown) << " -> " << TerminalNative(path) << " ("
               << Counted(static_cast<long long>(bytes.size()), "byte", "bytes");
          if (f.Holder != std::string::npos)
            line << "; renamed, as " << TerminalText(files[f.Holder].Shown) << " is written as "
                 << TerminalNative(files[f.Holder].Name);
          if (replacing) line << "; replacing the file there";
          line << ")\n";
          turn.Line = std::move(line).str();
        }
      }
    }
    if (toStdout || turns.size() >= CommitTogetherLimit) finishTurns();
  }
  finishTurns();
  return status;
}

}  // namespace cli::files
