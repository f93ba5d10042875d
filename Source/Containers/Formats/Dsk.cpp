// DSK, standard and extended: the core's reader and writer in the format table. The
// reader maps a plain file itself, so its sectors share the file's bytes.

#include "DSKFormat.h"
#include "Format.h"
#include "Notify.h"

namespace quilvane::formats {

namespace {

TIdentify Identify(std::span<const uint8_t> Prefix, int64_t) {
  return StartsWith(Prefix, "MV - CPC") || StartsWith(Prefix, "EXTENDED") ? TIdentify::Yes() : TIdentify::No();
}

// The DSK reader's refusal is the load's error report; Error says only DskRefused, which
// the front ends know to mean "the reader said why".
TContainerLoad Result(TLoadResult Loaded, const std::string& Name, int64_t FileSize, bool NotifyRefusal) {
  TContainerLoad load;
  if (Loaded.Image) {
    AddImage(load, Name, std::move(Loaded.Image), static_cast<size_t>(FileSize));
    return load;
  }
  if (NotifyRefusal) NotifyLoadFailure(Loaded);
  load.Error = DskRefused;
  load.Reports.push_back({rkError, Name, Loaded.Reason});
  return load;
}

TContainerLoad Read(std::span<const uint8_t> Bytes, const TReadContext& Context) {
  return Result(LoadImageBytes(Bytes), Context.Name, static_cast<int64_t>(Bytes.size()), Context.Options.NotifyRefusal);
}

TContainerLoad ReadFile(const std::string& Path, const TReadContext& Context) {
  TLoadResult loaded = LoadImageFile(Path);
  const int64_t size = loaded.Image ? loaded.Image->FileSize() : 0;
  return Result(std::move(loaded), Context.Name, size, Context.Options.NotifyRefusal);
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
