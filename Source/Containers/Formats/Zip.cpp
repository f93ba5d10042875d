// zip through libarchive: each file member inflated in turn, read through the table and
// let go before the next, all within the file's budget; with a member asked for, only
// that one is inflated.

#include <archive.h>
#include <archive_entry.h>

#include <memory>

#include "Format.h"
#include "Utils.h"

namespace quilvane::formats {

namespace {

struct TArchiveCloser {
  void operator()(archive* a) const { archive_read_free(a); }
};

bool Skipped(const std::string& Name) {
  return Name.empty() || Name.back() == '/' || Name.starts_with("__MACOSX/") || Name.find("/__MACOSX/") != Name.npos;
}

TIdentify Identify(std::span<const uint8_t> Prefix, int64_t) {
  for (const char* signature : {"PK\x03\x04", "PK\x05\x06", "PK\x07\x08", "PK00"})
    if (StartsWith(Prefix, signature)) return TIdentify::Yes();
  return TIdentify::No();
}

// Whether the member at Path is the one asked for (Wanted empty: every member is), and
// what to ask of it in turn when it is an archive itself ("inner.zip: disk.dsk").
bool Chosen(const std::string& Path, const std::string& Wanted, std::string& Inner) {
  Inner.clear();
  if (Wanted.empty() || Wanted == Path) return true;
  if (!Wanted.starts_with(Path + ": ")) return false;
  Inner = Wanted.substr(Path.size() + 2);
  return true;
}

TContainerLoad Read(std::span<const uint8_t> Bytes, const TReadContext& Context) {
  if (StartsWith(Bytes, "PK\x07\x08") || StartsWith(Bytes, "PK00"))
    return Failed("Split zip archives are not supported.");
  if (Context.Depth >= MaxDepth) return Failed("The archive is nested too deeply.");
  std::unique_ptr<archive, TArchiveCloser> a(archive_read_new());
  if (!a) return Failed("The zip archive could not be read.");
  archive_read_support_format_zip(a.get());
  auto damaged = [&](const char* What) {
    const char* reason = archive_error_string(a.get());
    return Failed(std::string("The zip archive is ") + What + (reason ? std::string(" (") + reason + ")" : "") + ".");
  };
  if (archive_read_open_memory(a.get(), Bytes.data(), Bytes.size()) != ARCHIVE_OK) return damaged("damaged");
  const std::string& wanted = Context.Options.Member;
  const size_t slash = Context.Name.find_last_of('/');
  const std::string shown = slash == std::string::npos ? Context.Name : Context.Name.substr(slash + 1);
  const std::string bomb =
      Format("it inflates to more than %d MB; it is refused.", static_cast<int>(MaxInflatedSize >> 20));
  TContainerLoad result;
  size_t files = 0;
  std::vector<uint8_t> chunk(65536);
  const auto& handOn = Context.Options.EachMember;
  // Members handed on one at a time: what stops the archive part way, or passes a member
  // over, is handed on too, so the catalogue has a row for it beside those already made.
  auto stop = [&](TContainerLoad Failure) {
    if (!handOn || result.HandedMembers == 0) return Failure;
    handOn(Context.Name, Failure);
    Failure.HandedMembers = result.HandedMembers + 1;
    Failure.HandedImages = result.HandedImages;
    return Failure;
  };
  auto passOver = [&](const std::string& Name, const std::string& Note, const std::string& Reason) {
    if (!handOn) {
      result.Notes.push_back(Note);
      return;
    }
    TContainerLoad failure = Failed(Reason);
    handOn(Name, failure);
    ++result.HandedMembers;
  };
  for (;;) {
    archive_entry* entry = nullptr;
    const int status = archive_read_next_header(a.get(), &entry);
    if (status == ARCHIVE_EOF) break;
    if (status < ARCHIVE_WARN) return stop(damaged("damaged"));
    const char* utf8 = archive_entry_pathname_utf8(entry);
    const char* pathname = utf8 ? utf8 : archive_entry_pathname(entry);
    const std::string path = pathname ? pathname : "";
    if (archive_entry_filetype(entry) != AE_IFREG || Skipped(path)) continue;
    ++files;
    const std::string name = Context.Name + ": " + path;
    if (!wanted.empty()) result.Members.push_back(name);
    std::string inner;
    // The next header skips what is not read of this member.
    if (!Chosen(path, wanted, inner)) continue;
    const std::string skipped = shown + ": " + path + ": skipped: ";
    if (archive_entry_is_encrypted(entry)) {
      passOver(name, skipped + "it is encrypted.", "The member is encrypted.");
      continue;
    }
    if (archive_entry_size_is_set(entry) && archive_entry_size(entry) > static_cast<la_int64_t>(MaxInflatedSize)) {
      passOver(name, skipped + bomb, "The member " + bomb);
      continue;
    }
    std::vector<uint8_t> bytes;
    bool tooLarge = false;
    for (;;) {
      const la_ssize_t got = archive_read_data(a.get(), chunk.data(), chunk.size());
      if (got == 0) break;
      if (got < 0) return stop(damaged("damaged or cut short"));
      if (bytes.size() + static_cast<size_t>(got) > MaxInflatedSize) {
        tooLarge = true;
        break;
      }
      if (!Context.Budget.Take(static_cast<size_t>(got))) return stop(Failed(TInflateBudget::Refusal()));
      bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + got);
    }
    if (tooLarge) {
      passOver(name, skipped + bomb, "The member " + bomb);
      continue;
    }
    TContainerOptions options = Context.Options;
    options.Member = inner;
    // A member of an archive inside this one is named as in this one when handed on.
    if (handOn)
      options.EachMember = [&handOn](const std::string& Name, TContainerLoad& Member) {
        MarkArchived(Member, " in zip");
        handOn(Name, Member);
      };
    TContainerLoad load = ReadBytes(bytes, {name, options, Context.Budget, Context.Depth + 1});
    bytes = {};
    if (Context.Budget.Spent()) {
      // The member's own images or failures are handed on already.
      result.HandedMembers += load.HandedMembers;
      result.HandedImages += load.HandedImages;
      return stop(Failed(TInflateBudget::Refusal()));
    }
    // A member asked for inside this one: its archive's directory follows its name.
    for (std::string& inside : load.Members) result.Members.push_back(std::move(inside));
    if (handOn) {
      // An archive inside handed its members on itself; anything else is handed on here.
      result.HandedMembers += load.HandedMembers;
      result.HandedImages += load.HandedImages;
      if (load.HandedMembers == 0) {
        MarkArchived(load, " in zip");
        if (load.Ok()) result.HandedImages += load.Images.size();
        handOn(name, load);
        ++result.HandedMembers;
      }
      continue;
    }
    if (!load.Ok()) {
      result.Notes.push_back(skipped + load.Error);
      continue;
    }
    MarkArchived(load, " in zip");
    for (TContainerImage& image : load.Images) result.Images.push_back(std::move(image));
    for (std::string& note : load.Notes) result.Notes.push_back(std::move(note));
  }
  if (!result.Ok()) {
    if (!wanted.empty() && result.Notes.empty())
      result.Error = "The zip archive holds no member named \"" + wanted + "\".";
    else
      result.Error = files == 0 ? "The zip archive holds no files." : "The zip archive holds no disk image.";
  }
  return result;
}

constexpr const char* Extensions[] = {".zip"};

}  // namespace

const TFormat ZipFormat = {
    .Info = {"zip", "zip", Extensions, {}, true},
    .Identify = Identify,
    .Read = Read,
};

}  // namespace quilvane::formats
