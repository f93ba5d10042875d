// SuperCard Pro flux dumps (".scp"): read by decoding every revolution of every track.

#include "Flux/Scp.h"

#include <algorithm>

#include "FileRead.h"
#include "Format.h"

namespace quilvane::formats {

namespace {

TIdentify Identify(std::span<const uint8_t> Prefix, int64_t) {
  // "SCP" alone is short: the version byte, a non-zero revolution count and a sample width
  // of 0 or 16 make it sure.
  if (!StartsWith(Prefix, "SCP")) return TIdentify::No();
  if (Prefix.size() < 16) return TIdentify::Perhaps(1);  // for the reader to say it is cut short
  return Prefix[5] != 0 && (Prefix[9] == 0 || Prefix[9] == 16) ? TIdentify::Yes() : TIdentify::Perhaps(1);
}

TContainerLoad Read(std::span<const uint8_t> Bytes, const TReadContext& Context) {
  std::string error;
  std::vector<std::string> notes;
  std::unique_ptr<TDSKImage> image = flux::ReadScp(Bytes, error, notes);
  if (!image) return Failed(error.empty() ? std::string("The SCP file could not be read.") : error);
  TContainerLoad load;
  AddImage(load, Context.Name, std::move(image), Bytes.size(), std::move(notes));
  return load;
}

size_t WholeFile(const uint8_t*, size_t) { return MaxFileInflated + 1; }

// A dump is tens of megabytes that are read once: where the process maps its files, the
// mapping spares clearing and copying them (most of what is not decoding).
TContainerLoad ReadFile(const std::string& Path, const TReadContext& Context) {
  if (MapImageFiles())
    if (const TMappedFile mapped = MapFileStart(Path, 0, WholeFile);
        mapped.Bytes && mapped.Length <= static_cast<int64_t>(MaxFileInflated) &&
        static_cast<int64_t>(mapped.Size) == mapped.Length)
      return Read({mapped.Bytes.get(), mapped.Size}, Context);
  TFileReader file(Path);
  if (file.Length() > static_cast<int64_t>(MaxFileInflated))
    return Failed("The file is too large for a disk image or an archive of them.");
  std::vector<uint8_t> bytes(static_cast<size_t>(std::max<int64_t>(file.Length(), 0)));
  bytes.resize(file.Read(bytes.data(), bytes.size()));
  return Read(bytes, Context);
}

constexpr const char* Extensions[] = {".scp"};

}  // namespace

const TFormat ScpFormat = {
    .Info = {"scp", "SCP (SuperCard Pro flux)", Extensions, {}, false},
    .Identify = Identify,
    .Read = Read,
    .ReadFile = ReadFile,
};

}  // namespace quilvane::formats
