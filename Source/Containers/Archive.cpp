// gzip through zlib, zip through libarchive; both capped so a bomb cannot exhaust memory.

#include <archive.h>
#include <archive_entry.h>
#include <zlib.h>

#include <climits>
#include <memory>
#include <stdexcept>

#include "ContainerInternal.h"
#include "Containers.h"
#include "Utils.h"

namespace quilvane {

namespace containers {

// Inflates gzip and zip data held in memory, and packs bytes back into gzip. Both readers work
// through a 64 KB chunk and compare sizes before each append, so output stops growing at its limit
// whatever the headers claim. They report trouble as text, empty meaning success, while the gzip
// writer throws. Damage fails the whole input; a zip member that is encrypted or too large is
// handed back with a reason, and the reading goes on.
std::string Gunzip(std::span<const uint8_t> Bytes, std::vector<uint8_t>& Out) {
  z_stream stream{};
  // 16 + MAX_WBITS: gzip framing, with its CRC-32 and length checked by zlib.
  if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) return "The gzip file could not be read.";
  struct TEnd {
    z_stream& Stream;
    ~TEnd() { inflateEnd(&Stream); }
  } end{stream};
  const uint8_t* next = Bytes.data();
  size_t left = Bytes.size();
  std::vector<uint8_t> chunk(65536);
  Out.clear();
  for (;;) {
    stream.next_in = const_cast<Bytef*>(next);
    // avail_in is an unsigned int, so larger input is fed in slices of at most UINT_MAX bytes;
    // next and left track the rest.
    stream.avail_in = static_cast<uInt>(std::min<size_t>(left, UINT_MAX));
    stream.next_out = chunk.data();
    stream.avail_out = static_cast<uInt>(chunk.size());
    const int status = inflate(&stream, Z_NO_FLUSH);
    const size_t used = static_cast<size_t>(stream.next_in - next);
    next += used;
    left -= used;
    const size_t produced = chunk.size() - stream.avail_out;
    // Checked before the append. Out holds the output of all members so far, so the limit is on
    // their sum.
    if (Out.size() + produced > MaxInflatedSize)
      return Format("The gzip file inflates to more than %d MB; it is refused.",
                    static_cast<int>(MaxInflatedSize >> 20));
    Out.insert(Out.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(produced));
    if (status == Z_STREAM_END) {
      // Another member may follow; zero padding after the last one is harmless.
      while (left && *next == 0) {
        ++next;
        --left;
      }
      if (!left) return "";
      if (left < 2 || next[0] != 0x1F || next[1] != 0x8B) return "The gzip file has data after its end.";
      // Starts the next member with the same gzip settings; Out is kept, so the new bytes follow
      // the earlier ones.
      inflateReset(&stream);
      continue;
    }
    // Z_BUF_ERROR is not fatal in zlib. With progress the loop goes on; with none, despite a fresh
    // 64 KB of output, the input has run out before the end of the stream.
    if (status == Z_OK || (status == Z_BUF_ERROR && (used || produced))) continue;
    if (status == Z_BUF_ERROR) return "The gzip file is cut short.";
    return std::string("The gzip file is damaged (") + (stream.msg ? stream.msg : "inflate failed") + ").";
  }
}

}  // namespace containers

std::vector<uint8_t> GzipBytes(std::span<const uint8_t> Bytes) {
  z_stream stream{};
  // 16 + MAX_WBITS: gzip framing with no name and no time, as gzip -n writes.
  if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::runtime_error("The gzip file could not be made.");
  struct TEnd {
    z_stream& Stream;
    ~TEnd() { deflateEnd(&Stream); }
  } end{stream};
  // deflateBound gives the worst case for this stream, so one Z_FINISH call can write it all;
  // total_out then trims the buffer.
  std::vector<uint8_t> out(deflateBound(&stream, static_cast<uLong>(Bytes.size())));
  stream.next_in = const_cast<Bytef*>(Bytes.data());
  stream.avail_in = static_cast<uInt>(Bytes.size());
  stream.next_out = out.data();
  stream.avail_out = static_cast<uInt>(out.size());
  // The size is tested first: above UINT_MAX the cast to avail_in has dropped bits, and deflate
  // would pack only part of the input.
  if (Bytes.size() > UINT_MAX || deflate(&stream, Z_FINISH) != Z_STREAM_END)
    throw std::runtime_error("The gzip file could not be made.");
  out.resize(stream.total_out);
  return out;
}

namespace containers {

namespace {

struct TArchiveCloser {
  void operator()(archive* a) const { archive_read_free(a); }
};

// "disks/" is a folder, and __MACOSX holds side files that macOS adds, either at the top or inside
// a folder.
bool Skipped(const std::string& Name) {
  return Name.empty() || Name.back() == '/' || Name.starts_with("__MACOSX/") || Name.find("/__MACOSX/") != Name.npos;
}

}  // namespace

std::string Unzip(std::span<const uint8_t> Bytes, std::vector<TArchiveMember>& Members) {
  std::unique_ptr<archive, TArchiveCloser> a(archive_read_new());
  if (!a) return "The zip archive could not be read.";
  archive_read_support_format_zip(a.get());
  auto damaged = [&](const char* What) {
    const char* reason = archive_error_string(a.get());
    return std::string("The zip archive is ") + What + (reason ? std::string(" (") + reason + ")" : "") + ".";
  };
  if (archive_read_open_memory(a.get(), Bytes.data(), Bytes.size()) != ARCHIVE_OK) return damaged("damaged");
  size_t total = 0;
  std::vector<uint8_t> chunk(65536);
  for (;;) {
    archive_entry* entry = nullptr;
    const int status = archive_read_next_header(a.get(), &entry);
    if (status == ARCHIVE_EOF) break;
    // libarchive's codes fall as they get worse: a warning still gives a usable entry, and only
    // codes below it end the reading.
    if (status < ARCHIVE_WARN) return damaged("damaged");
    const char* utf8 = archive_entry_pathname_utf8(entry);
    const char* path = utf8 ? utf8 : archive_entry_pathname(entry);
    TArchiveMember member;
    member.Name = path ? path : "";
    if (archive_entry_filetype(entry) != AE_IFREG || Skipped(member.Name)) continue;
    if (archive_entry_is_encrypted(entry)) {
      member.Refused = "it is encrypted.";
      Members.push_back(std::move(member));
      continue;
    }
    const std::string bomb =
        Format("it inflates to more than %d MB; it is refused.", static_cast<int>(MaxInflatedSize >> 20));
    if (archive_entry_size_is_set(entry) && archive_entry_size(entry) > static_cast<la_int64_t>(MaxInflatedSize)) {
      member.Refused = bomb;
      Members.push_back(std::move(member));
      continue;
    }
    for (;;) {
      const la_ssize_t got = archive_read_data(a.get(), chunk.data(), chunk.size());
      if (got == 0) break;
      if (got < 0) return damaged("damaged or cut short");
      // Only this member is dropped. Its earlier chunks stay counted in total, so refused members
      // also use up the archive's limit.
      if (member.Bytes.size() + static_cast<size_t>(got) > MaxInflatedSize) {
        member.Bytes = {};
        member.Refused = bomb;
        break;
      }
      total += static_cast<size_t>(got);
      if (total > MaxArchiveSize)
        return Format("The zip archive inflates to more than %d MB; it is refused.",
                      static_cast<int>(MaxArchiveSize >> 20));
      member.Bytes.insert(member.Bytes.end(), chunk.begin(), chunk.begin() + got);
    }
    Members.push_back(std::move(member));
  }
  return "";
}

}  // namespace containers

}  // namespace quilvane
