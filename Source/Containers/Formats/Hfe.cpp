// HxC's HFE files (version 1, "HXCPICFE"), the cells a floppy emulator plays to a drive:
// read by decoding every track's MFM or FM, written by encoding the model's tracks.

#include "Flux/Hfe.h"

#include <stdexcept>

#include "Format.h"
#include "SectorGrid.h"

namespace quilvane::formats {

namespace {

constexpr std::string_view Signature = "HXCPICFE";
constexpr std::string_view SignatureV3 = "HXCHFEV3";

TIdentify Identify(std::span<const uint8_t> Prefix, int64_t) {
  return StartsWith(Prefix, Signature) || StartsWith(Prefix, SignatureV3) ? TIdentify::Yes() : TIdentify::No();
}

TContainerLoad Read(std::span<const uint8_t> Bytes, const TReadContext& Context) {
  if (StartsWith(Bytes, SignatureV3))
    return Failed("The file is an HFE version 3 file, which this program does not read yet; version 1 files it does.");
  std::string error;
  std::vector<std::string> notes;
  std::unique_ptr<TDSKImage> image = flux::ReadHfe(Bytes, error, notes);
  if (!image) return Failed(error.empty() ? std::string("The HFE file could not be read.") : error);
  image->ContainerName = "HFE";
  TContainerLoad load;
  AddImage(load, Context.Name, std::move(image), Bytes.size(), std::move(notes));
  return load;
}

std::string Refusal(const TDSKImage& Image, TContainerTarget) {
  return HasFormattedTrack(Image) ? "" : NoFormattedTrack;
}

std::vector<TLoss> Losses(const TDSKImage& Image, TContainerTarget) {
  std::vector<std::string> lines;
  flux::HfeBytes(Image, lines);
  std::vector<TLoss> losses;
  for (std::string& line : lines) losses.push_back({true, std::move(line)});
  if (HasForeignCreator(Image)) losses.push_back({false, "the creator \"" + Image.Creator() + "\""});
  return losses;
}

void Write(const TDSKImage& Image, TContainerTarget, TByteSink& Sink) {
  std::vector<std::string> losses;
  const std::vector<uint8_t> bytes = flux::HfeBytes(Image, losses);
  Sink.Write(bytes.data(), bytes.size());
}

constexpr const char* Extensions[] = {".hfe"};
constexpr TFormatTarget Targets[] = {{ctHFE, "hfe", "", "HFE"}};

}  // namespace

const TFormat HfeFormat = {
    .Info = {"hfe", "HFE (HxC floppy emulator)", Extensions, Targets, false},
    .Identify = Identify,
    .Read = Read,
    .Refusal = Refusal,
    .Losses = Losses,
    .Write = Write,
};

}  // namespace quilvane::formats
