/*
 * Runs the file commands on disk images: a command loads an image, finds the file system in it,
 * works on that in memory and, if it changes anything, saves the image at the end. Open does the
 * shared first half and leaves a TOpened holding the lock, the image and either a SAM or a CP/M
 * file system. SAM disks then branch off to functions of their own, while CP/M disks are handled
 * here. Edits are saved only by Commit, so a command that returns earlier leaves the host file as
 * it was. Refusals come back as text, with empty meaning success, and are turned into exit
 * statuses here.
 */
#include "CliFiles.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>

#include "AtomicFile.h"
#include "CliAttribChanges.h"
#include "CliCommands.h"
#include "CliFilesCommon.h"
#include "CliFormatNames.h"
#include "CliLoad.h"
#include "CliOutput.h"
#include "CpmFileSystem.h"
#include "DskImage.h"
#include "FileContent.h"
#include "FileRead.h"
#include "SamFileSystem.h"
#include "Utils.h"

using namespace quilvane;

namespace cli {
namespace files {

// Context is a host path and ModelText a message, and each has its own conversion for the
// terminal. An empty Context drops the "path: " part, which suits errors about options rather than
// files.
void Error(const std::string& Context, const std::string& ModelText) {
  std::cerr << "quilvane-cli: ";
  if (!Context.empty()) std::cerr << TerminalNative(Context) << ": ";
  std::cerr << TerminalText(ModelText) << '\n';
}

// Reads the whole file into Bytes, replacing what was there. An empty file is a success with no
// bytes.
bool ReadHostFile(const std::string& Path, std::vector<uint8_t>& Bytes) {
  std::error_code ec;
  // Directories are tested first because on some systems a stream opens on one without error and
  // then yields nothing, which would look like an empty file. With ec the test does not throw; a
  // missing path gives false here and is reported by the failed open below.
  if (std::filesystem::is_directory(Path, ec)) {
    Error(Path, std::strerror(EISDIR));
    return false;
  }
  std::ifstream in(Path, std::ios::binary);
  if (!in) {
    Error(Path, std::strerror(errno));
    return false;
  }
  Bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

// A 16-bit address, in any of ParseNumber's notations.
bool ParseAddress(const std::string& Option, const std::string& Text, uint16_t& Value) {
  int32_t v = 0;
  // The range is checked on the 32-bit value before narrowing: cast straight to 16 bits, 65536
  // would become 0 and -1 would become 65535. Value is untouched on failure.
  if (!ParseNumber(Text, v) || v < 0 || v > 0xFFFF) {
    Error("", Option + ": \"" + Text + "\" is not an address from 0 to 65535");
    return false;
  }
  Value = static_cast<uint16_t>(v);
  return true;
}

// User is written only on success, so a caller's default survives a failed parse.
bool ParseUser(const std::string& Text, uint8_t& User) {
  int32_t v = 0;
  if (!ParseNumber(Text, v) || v < 0 || v > 15) {
    Error("", "--user: \"" + Text + "\" is not a user number from 0 to 15");
    return false;
  }
  User = static_cast<uint8_t>(v);
  return true;
}

// "NAME.TYP" or "U:NAME.TYP" typed by the user.
bool ParseQualified(const std::string& Text, uint8_t DefaultUser, uint8_t& User, TCpmName& Name) {
  std::string name = Utf8ToLatin1(Text);
  User = DefaultUser;
  // "3:A.TXT" gives user 3 and the name A.TXT; "A.TXT" keeps DefaultUser. The text is split at the
  // first colon, and what follows it must pass ParseCpmName. User may already be changed when the
  // name fails, so use the results only after true.
  if (const size_t colon = name.find(':'); colon != std::string::npos) {
    if (!ParseUser(name.substr(0, colon), User)) return false;
    name = name.substr(colon + 1);
  }
  if (!ParseCpmName(name, Name)) {
    Error("", "\"" + Text + "\" is not a valid CP/M file name (at most 8 and 3 characters, none of <>.,;:=?*[]|/\\\")");
    return false;
  }
  return true;
}

// Loads the image and finds its file system; a command that changes it learns first
// whether it can be written back. The status when not.
int Open(const TFileArguments& A, bool Writable, TOpened& Opened) {
  // On ExitOk exactly one of Opened.Sam and Opened.Cpm is set, and callers rely on that when they
  // test Sam and otherwise use Cpm. On any other status the error has been dealt with and the
  // caller just returns it.
  const std::string& File = A.Image;
  Opened.Lossy = A.Lossy;
  TLoadOptions options;
  if (std::string error; !ParseReadFormat(A.RawFormat, options.RawFormat, error)) {
    Error("", error);
    return ExitUsage;
  }
  // A pipe is not read for a change that could never be written back to it.
  if (Writable && IsStreamFile(File)) {
    PrintError(File, "it is not a regular file, so nothing can be written back to it. Nothing was changed");
    return ExitFailed;
  }
  // The lock is taken before loading and kept in Opened, so it covers the span from reading the
  // image to saving it. Locking after the load would let another writer change the file in
  // between, and the save would then undo that change.
  if (Writable && !LockForWriting(File, Opened.Lock)) return ExitFailed;
  TLoaded loaded = Load(File, options);
  // A file of a format that is only read is refused alone: what its load noted cannot matter.
  if (Writable && loaded.Images.size() == 1)
    if (const std::string refusal = ReadOnlyRefusal(*loaded.Images.front().Image); !refusal.empty()) {
      PrintError(loaded.Images.front().Name, refusal);
      return ExitFailed;
    }
  // Printed before an image is chosen, so the notes from loading appear even when the choice
  // fails.
  PrintReports(loaded.Reports);
  int status = ExitOk;
  TLoadedImage* chosen = ChooseImage(loaded, A.Member, status);
  if (!chosen) return status;
  // Asked only now because the answer depends on which image of the file was chosen. Refusing here
  // spares the command edits that could not be saved.
  if (Writable)
    if (const std::string refusal = WriteBackRefusal(loaded, *chosen->Image); !refusal.empty()) {
      PrintError(chosen->Name, refusal);
      return ExitFailed;
    }
  // The image moves into Opened before a file system is opened on it, since loaded ends with this
  // function and the file system has to work on the image that stays.
  Opened.Image = std::move(chosen->Image);
  // SAM is tried first and its message is dropped on failure; when neither file system fits, the
  // user sees the CP/M reason.
  std::string samMessage, cpmMessage;
  Opened.Sam = TSamFileSystem::Open(*Opened.Image, samMessage);
  if (Opened.Sam) return ExitOk;
  Opened.Cpm = TCpmFileSystem::Open(*Opened.Image, cpmMessage);
  if (Opened.Cpm) return ExitOk;
  Error(File, cpmMessage);
  return ExitFailed;
}

// Files of every pattern, each once, in directory order; reports patterns that match nothing.
bool MatchAll(const std::string& Image, const TCpmFileSystem& Fs, const std::vector<std::string>& Patterns,
              std::vector<const TCpmFile*>& Found) {
  // A pattern without a match does not end the loop, so one run reports every such pattern.
  // Overlapping patterns add a file once: "*.TXT" and "A.TXT" together give A.TXT a single place,
  // that of its first match. Found holds pointers into Fs, which an edit can make stale.
  bool all = true;
  std::set<const TCpmFile*> seen;
  for (const std::string& pattern : Patterns) {
    const auto matches = Fs.Match(Utf8ToLatin1(pattern));
    if (matches.empty()) {
      Error(Image, "no file matches \"" + pattern + "\"");
      all = false;
    }
    for (const TCpmFile* f : matches)
      if (seen.insert(f).second) Found.push_back(f);
  }
  return all;
}

// Each place is fixed, so columns line up: read-only and archive without system gives "R-A".
// Making the first piece a std::string is what lets + join the rest as text.
std::string Attributes(uint8_t A) {
  return std::string((A & caReadOnly) ? "R" : "-") + ((A & caSystem) ? "S" : "-") + ((A & caArchive) ? "A" : "-");
}

// The last step of a CP/M command that changes the image; call it only after every edit has
// succeeded.
int Commit(TOpened& O, const std::string& File) { return SaveBack(*O.Image, File, O.Lossy) ? ExitOk : ExitFailed; }

// Why put adds nothing when the disk has a file of the name it would use.
std::string NameTaken(const std::string& Shown) {
  return Shown +
         " is on the disk already; nothing was written. Add --force to replace it or --rename to add the "
         "file under a new name";
}

}  // namespace files

namespace {

using namespace files;

// --tokenise makes BASIC programs, so only the header options that name one go with it.
bool TokeniseOptionsFit(const TFileArguments& A) {
  if ((A.Plus3dos.empty() || A.Plus3dos == "program") && (A.Amsdos.empty() || A.Amsdos == "basic")) return true;
  Error("", "--tokenise makes BASIC programs: use it with --amsdos basic, --plus3dos program or neither");
  return false;
}

// The BASIC a listing is written in: the one the options name, else the disk's own, as
// the window's Add chooses it.
TBasicDialect ListingDialect(const TFileArguments& A, const TCpmFileSystem& Fs) {
  // Relies on TokeniseOptionsFit having run: a value such as "code" would pass both tests and fall
  // through to the disk's own BASIC.
  if (A.Plus3dos == "program") return bdSinclair;
  if (A.Amsdos == "basic") return bdLocomotive;
  return DiskBasicDialect(Fs);
}

// The header the options ask for, into Base. The status when they do not fit.
int HeaderFromOptions(const TFileArguments& A, TCpmAddRequest& Base) {
  if (!A.Amsdos.empty()) {
    if (A.Amsdos == "basic" || A.Amsdos == "binary") {
      // A binary file starts with load address 0, a BASIC one with 0x0170; RunPut puts the user's
      // --load over either afterwards.
      Base.Header = fhAmsdos;
      Base.HeaderType = A.Amsdos == "binary" ? AmsdosBinary : AmsdosBasic;
      Base.Load = A.Amsdos == "binary" ? 0 : 0x0170;
    } else if (A.Amsdos == "ascii") {
      // AMSDOS writes text files without a header, ended by the soft end-of-file byte.
      Base.PadWithEof = true;
      // The addresses would have nowhere to be stored, so they are refused rather than dropped.
      if (!A.Load.empty() || !A.Exec.empty()) {
        Error("", "--load and --exec need a header; AMSDOS text files have none");
        return ExitUsage;
      }
    } else {
      Error("", "--amsdos: \"" + A.Amsdos + "\" is not one of basic, binary, ascii");
      return ExitUsage;
    }
  } else if (!A.Plus3dos.empty()) {
    if (A.Plus3dos != "code" && A.Plus3dos != "program") {
      Error("", "--plus3dos: \"" + A.Plus3dos + "\" is not one of code, program");
      return ExitUsage;
    }
    Base.Header = fhPlus3dos;
    Base.HeaderType = A.Plus3dos == "code" ? Plus3Code : Plus3Program;
    Base.Load = A.Plus3dos == "code" ? 0 : 0x8000;  // a program without an auto-start line
  } else if (!A.Load.empty() || !A.Exec.empty()) {
    Error("", "--load and --exec need --amsdos or --plus3dos");
    return ExitUsage;
  }
  // Only an AMSDOS binary has its entry follow its load address, the same rule as in RunPut's
  // addresses step, which repeats it once --load is known.
  Base.Exec = Base.HeaderType == AmsdosBinary ? Base.Load : 0;
  return ExitOk;
}

// Works in three stages: check options and read the host files, build one request per file, then
// add the requests to the image and save once.
int RunPut(const TFileArguments& A) {
  uint8_t user = 0;
  if (!A.User.empty() && !ParseUser(A.User, user)) return ExitUsage;
  TCpmAddRequest base;
  base.User = user;
  if (!A.As.empty() && A.Names.size() != 1) {
    Error("", "--as names one file; give one FILE with it");
    return ExitUsage;
  }
  if (A.Tokenise && !TokeniseOptionsFit(A)) return ExitUsage;
  // All host files are read before the image is opened, so a missing one fails before the lock is
  // taken or anything is edited.
  std::vector<std::vector<uint8_t>> data(A.Names.size());
  for (size_t i = 0; i < A.Names.size(); ++i)
    if (!ReadHostFile(A.Names[i], data[i])) return ExitFailed;
  TOpened o;
  if (const int opened = Open(A, true, o); opened != ExitOk) return opened;
  // The program's bytes could be made, but not yet the directory's account of its
  // program and variables that a SAM needs to LOAD it.
  if (o.Sam && A.Tokenise) {
    Error(A.Image,
          "--tokenise writes CPC and +3 programs. A SAM BASIC file also needs its directory entry to give the ends "
          "of its program and variables, whose form is not established, so no SAM BASIC file is written; cat lists "
          "SAM BASIC. Nothing was written.");
    return ExitFailed;
  }
  if (o.Sam) return PutOnSam(A, o, data);
  // Parsed after the SAM branch because CP/M's rules for names apply only to CP/M disks.
  TCpmName asName{};
  if (!A.As.empty() && !ParseCpmName(Utf8ToLatin1(A.As), asName)) {
    Error("", "--as: \"" + A.As + "\" is not a valid CP/M file name");
    return ExitUsage;
  }
  // With --tokenise the header is left to TokeniseListingInto, which fills in each request below.
  if (!A.Tokenise)
    if (const int status = HeaderFromOptions(A, base); status != ExitOk) return status;
  // --load and --exec change the header's addresses, a tokenised program's too.
  uint16_t load = 0, exec = 0;
  if (!A.Load.empty() && !ParseAddress("--load", A.Load, load)) return ExitUsage;
  if (!A.Exec.empty() && !ParseAddress("--exec", A.Exec, exec)) return ExitUsage;
  // Must run after tokenising, so that the user's addresses win over those already in the request.
  // For a binary, --load 16384 alone gives load and entry 16384; adding --exec 16400 moves only
  // the entry. For other types --load leaves the entry alone.
  const auto addresses = [&](TCpmAddRequest& Request) {
    if (!A.Load.empty()) {
      Request.Load = load;
      if (Request.HeaderType == AmsdosBinary) Request.Exec = load;
    }
    if (!A.Exec.empty()) Request.Exec = exec;
  };

  std::vector<TCpmAddRequest> requests(A.Names.size(), base);
  // Chosen once, before any file is added, so all listings of one run use the same BASIC even
  // though the disk's files help decide it. Without --tokenise the value is not used.
  const TBasicDialect dialect = A.Tokenise ? ListingDialect(A, *o.Cpm) : bdLocomotive;
  for (size_t i = 0; i < A.Names.size(); ++i) {
    if (!A.Tokenise) {
      requests[i].Data = std::move(data[i]);
    } else if (const std::string why =
                   TokeniseListingInto(dialect, std::string(data[i].begin(), data[i].end()), requests[i]);
               !why.empty()) {
      Error(A.Names[i], "as " + std::string(BasicDialectName(dialect)) + " BASIC: " + why + ". Nothing was written.");
      return ExitFailed;
    }
    addresses(requests[i]);
  }

  // Every file goes in, or the image file is left as it was.
  for (size_t i = 0; i < A.Names.size(); ++i) {
    TCpmAddRequest& request = requests[i];
    request.Name = A.As.empty() ? CpmNameFromHost(A.Names[i]) : asName;
    bool replacing = false;
    // Looked up again for each file, since the files added before it in this run can have taken
    // the name.
    if (const TCpmFile* there = o.Cpm->Find(user, request.Name)) {
      // Three ways out of a clash: --rename picks a free name, no option stops the run, and
      // --force deletes the old file before the new one is added. If that add then fails, the
      // deletion is not saved either.
      if (A.Rename) {
        request.Name = UniqueCpmName(*o.Cpm, user, request.Name);
      } else if (!A.Force) {
        Error(A.Image, NameTaken(there->GetQualifiedName()));
        return ExitFailed;
      } else if (const std::string refusal = o.Cpm->DeleteFile(*there); !refusal.empty()) {
        Error(A.Image, refusal + " Nothing was written.");
        return ExitFailed;
      } else {
        replacing = true;
      }
    }
    const size_t size = request.Data.size();
    if (const std::string refusal = o.Cpm->AddFile(request); !refusal.empty()) {
      Error(A.Image, refusal + " Nothing was written.");
      return ExitFailed;
    }
    // The braces turn user into an int; a uint8_t would be printed as a character.
    std::cout << TerminalNative(A.Names[i]) << " -> " << int{user} << ":" << TerminalText(CpmNameText(request.Name))
              << " (" << Counted(static_cast<long long>(size), "byte", "bytes")
              << (replacing ? "; replacing the file there" : "") << ")\n";
  }
  return Commit(o, A.Image);
}

// Applies Edit to every matching file; the first refusal leaves the image file unchanged.
template <typename TEdit, typename TSamEdit>
int EditMatching(const TFileArguments& A, const char* Verb, TEdit Edit, TSamEdit SamEdit) {
  // Edit and SamEdit each take the file system and one file and return a refusal, empty on
  // success. Verb is the past tense shown before each name.
  TOpened o;
  if (const int opened = Open(A, true, o); opened != ExitOk) return opened;
  if (o.Sam) return EditSamMatching(A, o, Verb, SamEdit);
  std::vector<const TCpmFile*> found;
  // A pattern that matches nothing stops the command before its first edit, even when others
  // matched.
  if (!MatchAll(A.Image, *o.Cpm, A.Names, found)) return ExitNotFound;
  // Copies of user and raw name outlive the edits, which the pointers in found may not.
  std::vector<std::pair<uint8_t, TCpmName>> keys;
  for (const TCpmFile* f : found) keys.emplace_back(f->User, f->RawName);
  // Each edit re-reads the directory, so files are found again by user and name.
  for (const auto& [user, name] : keys) {
    const TCpmFile* f = o.Cpm->Find(user, name);
    if (!f) continue;
    // Copied before the edit because f may no longer be valid after it.
    const std::string shown = f->GetQualifiedName();
    if (const std::string refusal = Edit(*o.Cpm, *f); !refusal.empty()) {
      Error(A.Image, refusal + " Nothing was written.");
      return ExitFailed;
    }
    std::cout << Verb << ' ' << TerminalText(shown) << '\n';
  }
  return Commit(o, A.Image);
}

int RunRm(const TFileArguments& A) {
  return EditMatching(
      A, "deleted", [](TCpmFileSystem& Fs, const TCpmFile& F) { return Fs.DeleteFile(F); },
      [](TSamFileSystem& Fs, const TSamFile& F) { return Fs.DeleteFile(F); });
}

int RunRen(const TFileArguments& A) {
  TOpened o;
  if (const int opened = Open(A, true, o); opened != ExitOk) return opened;
  if (o.Sam) return RenOnSam(A, o);
  const auto found = o.Cpm->Match(Utf8ToLatin1(A.OldName));
  // OLD may hold wildcards as long as they come down to one file; renaming several to a single
  // name could not work.
  if (found.size() != 1) {
    Error(A.Image,
          found.empty() ? "no file matches \"" + A.OldName + "\"" : "\"" + A.OldName + "\" matches more than one file");
    return found.empty() ? ExitNotFound : ExitUsage;
  }
  const TCpmFile& f = *found.front();
  uint8_t user = 0;
  TCpmName name{};
  // The file's own user is the default: 3:A.TXT renamed to B.TXT stays in user 3, while 0:B.TXT
  // moves it to user 0.
  if (!ParseQualified(A.NewName, f.User, user, name)) return ExitUsage;
  const std::string shown = f.GetQualifiedName();
  if (const std::string refusal = o.Cpm->RenameFile(f, user, name); !refusal.empty()) {
    Error(A.Image, refusal + " Nothing was written.");
    return ExitFailed;
  }
  std::cout << "renamed " << TerminalText(shown) << " to " << int{user} << ":" << TerminalText(CpmNameText(name))
            << '\n';
  return Commit(o, A.Image);
}

// Gathers changes from --set, --clear and chmod-style words, then either shows the attributes,
// when there are none, or applies them through EditMatching.
int RunAttrib(const TFileArguments& Given) {
  // "+r" among the names, and "-w" the parser left over, are changes.
  TFileArguments A = Given;
  // Changes holds what the parser did not recognise, so a word here that is no attribute change is
  // a mistyped option and must be refused.
  for (const std::string& word : A.Changes)
    if (!IsAttributeChange(word)) {
      Error("", "attrib: \"" + word + "\" is not an option of attrib (see --help)");
      return ExitUsage;
    }
  std::vector<std::string> changes = A.Changes;
  // Moves change words out of Names, so that "+r" is not looked for as a file.
  std::erase_if(A.Names, [&](const std::string& Word) {
    if (!IsAttributeChange(Word)) return false;
    changes.push_back(Word);
    return true;
  });
  uint8_t set = 0, clear = 0, setChanged = 0, clearChanged = 0;
  if (std::string error; !ParseAttributeLetters("--set", A.Set, set, error) ||
                         !ParseAttributeLetters("--clear", A.Clear, clear, error) ||
                         !ParseAttributeChanges(changes, setChanged, clearChanged, error)) {
    Error("", error);
    return ExitUsage;
  }
  set |= setChanged;
  clear |= clearChanged;
  // With --set rs and --clear s, both masks hold the system bit. The edits below need the masks
  // apart, as they would otherwise settle the clash silently and differently for CP/M and SAM.
  if (set & clear) {
    Error("", "the attribute changes both set and clear one attribute");
    return ExitUsage;
  }
  // "attrib d.dsk +r" satisfies the parser's required NAME, yet leaves no names once the word is
  // taken out.
  if (A.Names.empty()) {
    Error("", "NAME is required: the files to show or change");
    return ExitUsage;
  }
  if (!set && !clear) {
    TOpened o;
    // Opened without writing, so showing attributes takes no lock and also works on images that
    // cannot be saved.
    if (const int opened = Open(A, false, o); opened != ExitOk) return opened;
    if (o.Sam) return ListSamAttributes(A, o);
    std::vector<const TCpmFile*> found;
    const bool all = MatchAll(A.Image, *o.Cpm, A.Names, found);
    for (const TCpmFile* f : found)
      std::cout << Attributes(f->Attributes) << "  " << TerminalText(f->GetQualifiedName()) << '\n';
    // Files that matched are listed even when another pattern found nothing; only the status tells
    // of the miss.
    return all ? ExitOk : ExitNotFound;
  }
  // On SAM disks CP/M's read-only stands for protected and system (kept out of listings) for hidden.
  return EditMatching(
      A, "changed",
      [&](TCpmFileSystem& Fs, const TCpmFile& F) {
        // Bits in neither mask keep their value: a file with read-only and archive, set system,
        // clear archive, ends with read-only and system. The cast is needed because the operators
        // work in int.
        return Fs.SetAttributes(F, static_cast<uint8_t>((F.Attributes | set) & ~clear));
      },
      [&](TSamFileSystem& Fs, const TSamFile& F) {
        // Written as std::string so that both returns give the lambda one type. Clearing archive
        // is refused as well as setting it.
        if ((set | clear) & caArchive) return std::string("SAM files have no archive attribute.");
        // SetAttributes takes both states at once, so an attribute named in neither mask is passed
        // back with its present value.
        return Fs.SetAttributes(F,
                                (set & caReadOnly)     ? true
                                : (clear & caReadOnly) ? false
                                                       : F.Protected,
                                (set & caSystem)     ? true
                                : (clear & caSystem) ? false
                                                     : F.Hidden);
      });
}

int RunRecover(const TFileArguments& A) {
  uint8_t user = 0;
  if (!A.User.empty() && !ParseUser(A.User, user)) return ExitUsage;
  TOpened o;
  if (const int opened = Open(A, true, o); opened != ExitOk) return opened;
  if (o.Sam) return RecoverOnSam(A, o);
  // Each deleted file by its entries: files of one name from several users stay apart,
  // and of those the recoverable ones go first.
  std::vector<const TCpmFile*> matched;
  // The first pattern without a match ends the command, before anything is recovered.
  for (const std::string& pattern : A.Names) {
    const auto found = o.Cpm->MatchDeleted(Utf8ToLatin1(pattern));
    if (found.empty()) {
      Error(A.Image, "no deleted file matches \"" + pattern + "\"");
      return ExitNotFound;
    }
    for (const TCpmFile* f : found)
      if (std::find(matched.begin(), matched.end(), f) == matched.end()) matched.push_back(f);
  }
  // Stable, so directory order holds within each half: with only B and D recoverable, A B C D
  // becomes B D A C. The order matters because the first file of a name is the one brought back.
  std::stable_partition(matched.begin(), matched.end(), [](const TCpmFile* F) { return F->Recoverable; });
  // The list of directory entries identifies a deleted file where its name cannot, and these
  // copies stay usable after a recovery has changed the directory.
  std::vector<std::vector<int32_t>> picked;
  for (const TCpmFile* f : matched) picked.push_back(f->Entries);
  std::set<TCpmName> recovered;
  for (const std::vector<int32_t>& entries : picked) {
    const TCpmFile* f = nullptr;
    for (const TCpmFile& d : o.Cpm->DeletedFiles())
      if (d.Entries == entries) f = &d;
    if (!f) continue;
    // All files go to one user area, so a second one of the same name would clash with the first.
    // It is left deleted and reported, and the rest of the run goes on and is saved.
    if (recovered.count(f->RawName)) {
      Error(A.Image, "another deleted " + f->Name + " is left; recover it again with another --user.");
      continue;
    }
    recovered.insert(f->RawName);
    const std::string shown = f->Name;
    if (const std::string refusal = o.Cpm->RecoverFile(*f, user); !refusal.empty()) {
      Error(A.Image, refusal + " Nothing was written.");
      return ExitFailed;
    }
    std::cout << "recovered " << int{user} << ":" << TerminalText(shown) << '\n';
  }
  return Commit(o, A.Image);
}

}  // namespace

// Fetches one file's data for other commands, with the header or SAM details needed to interpret
// it. Name may be a pattern but must match a single file. Use File only when the status is ExitOk,
// as a failed extraction leaves it partly filled.
int ReadDiskFile(const std::string& Image, const std::string& Member, const std::string& RawFormat,
                 const std::string& Name, TDiskFile& File) {
  TOpened o;
  TFileArguments arguments;
  arguments.Image = Image;
  arguments.Member = Member;
  arguments.RawFormat = RawFormat;
  if (const int opened = Open(arguments, false, o); opened != ExitOk) return opened;
  std::string problem;
  bool extracted = false;
  // Set by both branches, so the checks for none or several matches are written once for both file
  // systems.
  size_t count = 0;
  if (o.Sam) {
    const auto found = o.Sam->Match(Utf8ToLatin1(Name));
    count = found.size();
    if (count == 1) {
      File.Shown = found[0]->Name;
      File.Sam = true;
      File.SamType = found[0]->Type;
      File.SamStart = found[0]->Start;
      extracted = o.Sam->Extract(*found[0], seData, File.Data, problem);
    }
  } else {
    const auto found = o.Cpm->Match(Utf8ToLatin1(Name));
    count = found.size();
    if (count == 1) {
      File.Shown = found[0]->GetQualifiedName();
      File.Header = found[0]->Header;
      extracted = o.Cpm->Extract(*found[0], ceData, File.Data, problem);
    }
  }
  // Comes before the extraction check, because extracted is also false when nothing was tried and
  // problem would then be empty.
  if (count != 1) {
    Error(Image, count == 0 ? "no file matches \"" + Name + "\""
                            : "\"" + Name + "\" matches " + std::to_string(count) + " files; name one");
    return count == 0 ? ExitNotFound : ExitUsage;
  }
  if (!extracted) {
    Error(Image, problem);
    return ExitFailed;
  }
  return ExitOk;
}

// A CLI::App converts to true once it was parsed on the command line. Call this after parsing; an
// empty result means that none of these commands was given, so the caller can try others.
std::optional<int> TFileCommands::Run() const {
  if (*FLs) return files::RunLsAll(FArgs);
  if (*FGet) return files::RunGet(FArgs);
  if (*FPut) return RunPut(FArgs);
  if (*FRm) return RunRm(FArgs);
  if (*FRen) return RunRen(FArgs);
  if (*FAttrib) {
    // A copy, because Run is const and the words left over by the parser must be added to the
    // arguments.
    TFileArguments a = FArgs;
    a.Changes = FAttrib->remaining();
    return RunAttrib(a);
  }
  if (*FRecover) return RunRecover(FArgs);
  return std::nullopt;
}

}  // namespace cli
