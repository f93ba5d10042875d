// gzip through zlib: every concatenated member inflated, within the file's budget.

#include <zlib.h>

#include <climits>
#include <stdexcept>

#include "Format.h"
#include "Utils.h"

namespace quilvane {

namespace formats {

namespace {

struct TInflated {
  std::vector<uint8_t> Bytes;
  std::string Error;  // empty when inflated
};

// Inflates a gzip file (every concatenated member).
TInflated Gunzip(std::span<const uint8_t> Bytes, TInflateBudget& Budget) {
  TInflated result;
  std::vector<uint8_t>& out = result.Bytes;
  // Drops what was inflated so far, so an error never comes with partial data.
  auto fail = [&](std::string Reason) {
    result.Bytes = {};
    result.Error = std::move(Reason);
    return std::move(result);
  };
  z_stream stream{};
  // 16 + MAX_WBITS: gzip framing, with its CRC-32 and length checked by zlib.
  if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) return fail("The gzip file could not be read.");
  // Frees zlib's state on every return below. It is declared after inflateInit2 has succeeded, so
  // a failed start is not ended.
  struct TEnd {
    z_stream& Stream;
    ~TEnd() { inflateEnd(&Stream); }
  } end{stream};
  const uint8_t* next = Bytes.data();
  size_t left = Bytes.size();
  std::vector<uint8_t> chunk(65536);
  for (;;) {
    stream.next_in = const_cast<Bytef*>(next);
    // zlib counts input in an unsigned int, so a larger input is fed in pieces; next and left keep
    // the true position.
    stream.avail_in = static_cast<uInt>(std::min<size_t>(left, UINT_MAX));
    stream.next_out = chunk.data();
    stream.avail_out = static_cast<uInt>(chunk.size());
    const int status = inflate(&stream, Z_NO_FLUSH);
    const size_t used = static_cast<size_t>(stream.next_in - next);
    next += used;
    left -= used;
    const size_t produced = chunk.size() - stream.avail_out;
    // Both limits are tested before the chunk is kept. This one covers all members of this file
    // together, while the budget also counts what other layers of the same load inflated.
    if (out.size() + produced > MaxInflatedSize)
      return fail(
          Format("The gzip file inflates to more than %d MB; it is refused.", static_cast<int>(MaxInflatedSize >> 20)));
    if (!Budget.Take(produced)) return fail(TInflateBudget::Refusal());
    out.insert(out.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(produced));
    if (status == Z_STREAM_END) {
      // Another member may follow; zero padding after the last one is harmless.
      while (left && *next == 0) {
        ++next;
        --left;
      }
      if (!left) return result;
      if (left < 2 || next[0] != 0x1F || next[1] != 0x8B) return fail("The gzip file has data after its end.");
      // Keeps the gzip framing chosen at the start and readies zlib for the next member; the input
      // and output pointers are set again at the top of the loop.
      inflateReset(&stream);
      continue;
    }
    // The output buffer is empty at every call, so a call that neither reads nor produces anything
    // can only have run out of input. That is how a truncated file, or an empty one, ends the
    // loop.
    if (status == Z_OK || (status == Z_BUF_ERROR && (used || produced))) continue;
    if (status == Z_BUF_ERROR) return fail("The gzip file is cut short.");
    return fail(std::string("The gzip file is damaged (") + (stream.msg ? stream.msg : "inflate failed") + ").");
  }
}

// The third byte is the compression method; 8 is deflate, the one zlib inflates.
TIdentify Identify(std::span<const uint8_t> Prefix, int64_t) {
  return Prefix.size() >= 3 && Prefix[0] == 0x1F && Prefix[1] == 0x8B && Prefix[2] == 0x08 ? TIdentify::Yes()
                                                                                           : TIdentify::No();
}

// Inflates, then hands the bytes back to ReadBytes, so the content may be any format in the table,
// another gzip file included. The depth, raised by one per layer, ends such nesting at MaxDepth.
// The content keeps the gzip file's own name.
TContainerLoad Read(std::span<const uint8_t> Bytes, const TReadContext& Context) {
  if (Context.Depth >= MaxDepth) return Failed("The archive is nested too deeply.");
  TInflated inflated = Gunzip(Bytes, Context.Budget);
  if (!inflated.Error.empty()) return Failed(std::move(inflated.Error));
  TContainerOptions options = Context.Options;
  // The callback is wrapped so that members handed on one by one are marked before the caller sees
  // them. The reference into Context stays valid because the wrapper is used only during the
  // ReadBytes call below.
  if (const auto& handOn = Context.Options.EachMember)
    options.EachMember = [&handOn](const std::string& Name, TContainerLoad& Member) {
      MarkArchived(Member, " in gzip");
      handOn(Name, Member);
    };
  TContainerLoad load = ReadBytes(inflated.Bytes, {Context.Name, options, Context.Budget, Context.Depth + 1});
  MarkArchived(load, " in gzip");
  return load;
}

// Names only: a .tgz holds a tar archive, which is read as nothing, but it is an archive.
constexpr const char* Extensions[] = {".gz"};

}  // namespace

// Read only: with no targets and no Write, no target name or extension leads here. The final true
// marks it as an archive for IsArchiveName.
const TFormat GzipFormat = {
    .Info = {"gzip", "gzip", Extensions, {}, true},
    .Identify = Identify,
    .Read = Read,
};

}  // namespace formats

std::vector<uint8_t> GzipBytes(std::span<const uint8_t> Bytes) {
  z_stream stream{};
  // 16 + MAX_WBITS: gzip framing with no name and no time, as gzip -n writes.
  if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::runtime_error("The gzip file could not be made.");
  struct TEnd {
    z_stream& Stream;
    ~TEnd() { deflateEnd(&Stream); }
  } end{stream};
  // deflateBound needs the initialised stream, and gives room enough for the worst case, so a
  // single deflate call with Z_FINISH must complete; any other result is an error.
  std::vector<uint8_t> out(deflateBound(&stream, static_cast<uLong>(Bytes.size())));
  stream.next_in = const_cast<Bytef*>(Bytes.data());
  stream.avail_in = static_cast<uInt>(Bytes.size());
  stream.next_out = out.data();
  stream.avail_out = static_cast<uInt>(out.size());
  // The size is tested first because avail_in above has narrowed it; an input too long for it
  // throws before deflate runs.
  if (Bytes.size() > UINT_MAX || deflate(&stream, Z_FINISH) != Z_STREAM_END)
    throw std::runtime_error("The gzip file could not be made.");
  out.resize(stream.total_out);
  return out;
}

}  // namespace quilvane
