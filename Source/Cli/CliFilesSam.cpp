// The SAM side of the file commands: CODE files, no users, no CP/M headers.

#include <iostream>
#include <set>
#include <string>
#include <vector>

#include "CliCommands.h"
#include "CliFilesCommon.h"
#include "CliOutput.h"
#include "SamFileSystem.h"
#include "Utils.h"

using namespace quilvane;

namespace cli::files {

namespace {

// A SAM linear address, in any of ParseNumber's notations, within the 512K the SAM pages reach.
bool ParseSamAddress(const std::string& Option, const std::string& Text, uint32_t& Value) {
  int32_t v = 0;
  // The range check runs on the signed value, so a negative number is refused before the cast to
  // unsigned. The upper bound is 0x4000 + 0x80000 - 1 = 0x83FFF: 512K counted from 16384, which
  // makes 540671 the last address accepted.
  if (!ParseNumber(Text, v) || v < 0x4000 || v > 0x83FFF) {
    Error("", Option + ": \"" + Text + "\" is not a SAM address from 16384 to 540671");
    return false;
  }
  Value = static_cast<uint32_t>(v);
  return true;
}

// Validity is tested on the Latin-1 form, where a character is one byte, so an accented letter
// counts once towards the length. Option is put before the quoted text as it stands and must bring
// its own colon and space, or be empty. Name is overwritten even when the result is false.
bool ParseSamName(const std::string& Option, const std::string& Text, std::string& Name) {
  Name = Utf8ToLatin1(Text);
  if (ValidSamName(Name)) return true;
  Error("", Option + "\"" + Text + "\" is not a valid SAM file name (1 to 10 characters, none of * ?)");
  return false;
}

}  // namespace

// Data[i] holds the contents of A.Names[i] and is moved from here. Deletions and additions change
// only the opened file system; Commit runs once, after the last file went in, so any earlier
// return leaves the image file as it was.
int PutOnSam(const TFileArguments& A, TOpened& O, std::vector<std::vector<uint8_t>>& Data) {
  if (!A.Amsdos.empty() || !A.Plus3dos.empty() || !A.User.empty()) {
    Error(A.Image, "SAM disks have no user numbers and no AMSDOS or +3DOS headers; files go in as CODE");
    return ExitUsage;
  }
  // Addresses and the --as name are parsed before the first change to the disk, and each file
  // starts from a copy of this request.
  TSamAddRequest base;
  if (!A.Load.empty() && !ParseSamAddress("--load", A.Load, base.Start)) return ExitUsage;
  if (!A.Exec.empty()) {
    uint32_t exec = 0;
    if (!ParseSamAddress("--exec", A.Exec, exec)) return ExitUsage;
    base.Exec = exec;
  }
  std::string asName;
  if (!A.As.empty() && !ParseSamName("--as: ", A.As, asName)) return ExitUsage;
  TSamFileSystem& fs = *O.Sam;
  for (size_t i = 0; i < A.Names.size(); ++i) {
    TSamAddRequest request = base;
    request.Name = A.As.empty() ? SamNameFromHost(A.Names[i]) : asName;
    bool replacing = false;
    // When the name exists, Rename wins over Force, and with neither the command stops. Force
    // deletes the old file before the new one is added; the pointer must not be used after that.
    if (const TSamFile* there = fs.Find(request.Name)) {
      if (A.Rename) {
        request.Name = UniqueSamName(fs, request.Name);
      } else if (!A.Force) {
        Error(A.Image, NameTaken(there->Name));
        return ExitFailed;
      } else if (const std::string refusal = fs.DeleteFile(*there); !refusal.empty()) {
        Error(A.Image, refusal + " Nothing was written.");
        return ExitFailed;
      } else {
        replacing = true;
      }
    }
    request.Data = std::move(Data[i]);
    // Taken before AddFile for the report below, as Data[i] has given up its bytes.
    const size_t size = request.Data.size();
    if (const std::string refusal = fs.AddFile(request); !refusal.empty()) {
      Error(A.Image, refusal + " Nothing was written.");
      return ExitFailed;
    }
    std::cout << TerminalNative(A.Names[i]) << " -> " << TerminalText(request.Name) << " ("
              << Counted(static_cast<long long>(size), "byte", "bytes")
              << (replacing ? "; replacing the file there" : "") << ")\n";
  }
  return Commit(O, A.Image);
}

namespace {

// Files of every pattern, each once, in directory order, by entry; reports patterns that match nothing.
bool MatchSam(const std::string& Image, const TSamFileSystem& Fs, const std::vector<std::string>& Patterns,
              std::vector<int32_t>& Entries) {
  // A miss does not end the loop, so one run reports each pattern without a match, and Entries
  // still receives what the others found. A file matched by two patterns is entered once, at its
  // first match.
  bool all = true;
  std::set<int32_t> seen;
  for (const std::string& pattern : Patterns) {
    const auto matches = Fs.Match(Utf8ToLatin1(pattern));
    if (matches.empty()) {
      Error(Image, "no file matches \"" + pattern + "\"");
      all = false;
    }
    for (const TSamFile* f : matches)
      if (seen.insert(f->Entry).second) Entries.push_back(f->Entry);
  }
  return all;
}

const TSamFile* SamByEntry(const std::vector<TSamFile>& Files, int32_t Entry) {
  for (const TSamFile& f : Files)
    if (f.Entry == Entry) return &f;
  return nullptr;
}

}  // namespace

// One pattern without a match stops the command before any edit. The files are kept as entry
// numbers and looked up again on each turn, because Edit may change the list that pointers would
// refer to.
int EditSamMatching(const TFileArguments& A, TOpened& O, const char* Verb, const TSamFileEdit& Edit) {
  std::vector<int32_t> entries;
  if (!MatchSam(A.Image, *O.Sam, A.Names, entries)) return ExitNotFound;
  for (const int32_t entry : entries) {
    const TSamFile* f = SamByEntry(O.Sam->Files(), entry);
    if (!f) continue;
    // Copied first, since the edit may rename or remove the file that f points to.
    const std::string shown = f->Name;
    if (const std::string refusal = Edit(*O.Sam, *f); !refusal.empty()) {
      Error(A.Image, refusal + " Nothing was written.");
      return ExitFailed;
    }
    std::cout << Verb << ' ' << TerminalText(shown) << '\n';
  }
  return Commit(O, A.Image);
}

int RenOnSam(const TFileArguments& A, TOpened& O) {
  const auto found = O.Sam->Match(Utf8ToLatin1(A.OldName));
  // A rename needs exactly one source: no match gives ExitNotFound, several give ExitUsage.
  if (found.size() != 1) {
    Error(A.Image,
          found.empty() ? "no file matches \"" + A.OldName + "\"" : "\"" + A.OldName + "\" matches more than one file");
    return found.empty() ? ExitNotFound : ExitUsage;
  }
  std::string name;
  if (!ParseSamName("", A.NewName, name)) return ExitUsage;
  const std::string shown = found.front()->Name;
  if (const std::string refusal = O.Sam->RenameFile(*found.front(), name); !refusal.empty()) {
    Error(A.Image, refusal + " Nothing was written.");
    return ExitFailed;
  }
  std::cout << "renamed " << TerminalText(shown) << " to " << TerminalText(name) << '\n';
  return Commit(O, A.Image);
}

int RecoverOnSam(const TFileArguments& A, TOpened& O) {
  if (!A.User.empty()) {
    Error(A.Image, "SAM disks have no user numbers");
    return ExitUsage;
  }
  // All patterns are resolved before the first recovery, and the first one without a match ends
  // the command. Duplicates are not filtered here; an entry that has left the deleted list by its
  // turn is skipped below.
  std::vector<int32_t> entries;
  for (const std::string& pattern : A.Names) {
    const auto found = O.Sam->MatchDeleted(Utf8ToLatin1(pattern));
    if (found.empty()) {
      Error(A.Image, "no deleted file matches \"" + pattern + "\"");
      return ExitNotFound;
    }
    for (const TSamFile* f : found) entries.push_back(f->Entry);
  }
  for (const int32_t entry : entries) {
    const TSamFile* f = SamByEntry(O.Sam->DeletedFiles(), entry);
    if (!f) continue;
    const std::string shown = f->Name;
    if (const std::string refusal = O.Sam->RecoverFile(*f); !refusal.empty()) {
      Error(A.Image, refusal + " Nothing was written.");
      return ExitFailed;
    }
    std::cout << "recovered " << TerminalText(shown) << '\n';
  }
  return Commit(O, A.Image);
}

// Only reads, so there is no Commit. Matching files are listed even when another pattern found
// nothing; the miss then shows in the exit status.
int ListSamAttributes(const TFileArguments& A, TOpened& O) {
  std::vector<int32_t> entries;
  const bool all = MatchSam(A.Image, *O.Sam, A.Names, entries);
  for (const int32_t entry : entries) {
    const TSamFile& f = *SamByEntry(O.Sam->Files(), entry);
    std::cout << (f.Protected ? 'P' : '-') << (f.Hidden ? 'H' : '-') << "  " << TerminalText(f.Name) << '\n';
  }
  return all ? ExitOk : ExitFailed;
}

}  // namespace cli::files
