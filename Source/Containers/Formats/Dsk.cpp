// DSK, standard and extended: the core's reader and writer in the format table. The
// reader maps a plain file itself, so its sectors share the file's bytes.

#include "DSKFormat.h"
#include "Format.h"

namespace quilvane::formats {

namespace {

TIdentify Identify(std::span<const uint8_t> Prefix, int64_t) {
  return StartsWith(Prefix, "MV - CPC") || StartsWith(Prefix, "EXTENDED") ? TIdentify::Yes() : TIdentify::No();
}

// The DSK reader's refusal, in its own words, is the load's error (and so its error report).
TContainerLoad Result(TLoadResult Loaded, const std::string& Name, int64_t FileSize) {
  if (!Loaded.Image) return Failed(std::move(Loaded.Reason));
  TContainerLoad load;
  AddImage(load, Name, std::move(Loaded.Image), static_cast<size_t>(FileSize));
  return load;
}

TContainerLoad Read(std::span<const uint8_t> Bytes, const TReadContext& Context) {
  return Result(LoadImageBytes(Bytes), Context.Name, static_cast<int64_t>(Bytes.size()));
}

TContainerLoad ReadFile(const std::string& Path, const TReadContext& Context) {
  TLoadResult loaded = LoadImageFile(Path);
  const int64_t size = loaded.Image ? loaded.Image->FileSize() : 0;
  return Result(std::move(loaded), Context.Name, size);
}

constexpr const char* Extensions[] = {".dsk", ".edsk"};
constexpr TFormatTarget Targets[] = {
    {ctExtendedDSK, "edsk", "extended", "Extended DSK"},
    {ctStandardDSK, "dsk", "standard", "Standard DSK"},
};

// A DSK file keeps everything the model holds but another container's own text.
std::vector<TLoss> Losses(const TDSKImage& Image, TContainerTarget) {
  if (Image.ContainerComment.empty()) return {};
  return {{true, "the IMD comment"}};
}

}  // namespace

const TFormat DskFormat = {
    .Info = {"dsk", "DSK (CPCEMU)", Extensions, Targets, false},
    .Identify = Identify,
    .Read = Read,
    .ReadFile = ReadFile,
    .Losses = Losses,
};

}  // namespace quilvane::formats
