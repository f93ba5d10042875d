// HxC's HFE files, the cells a floppy emulator plays to a drive: version 1 ("HXCPICFE"),
// which every emulator reads, and version 3 ("HXCHFEV3"), which also holds random cells
// for weak sectors. Read by decoding every track's MFM or FM, written by encoding the
// model's tracks. Two rows: a .hfe name means version 1, the one Gotek firmware, MAME and
// HxC all read; version 3 is written only when asked for by name.

#include "Flux/Hfe.h"

#include <stdexcept>

#include "Format.h"
#include "SectorGrid.h"

namespace quilvane::formats {

namespace {

constexpr std::string_view Signature = "HXCPICFE";
constexpr std::string_view SignatureV3 = "HXCHFEV3";

uint8_t VersionOf(TContainerTarget Target) { return Target == ctHFE3 ? 3 : 1; }

TIdentify Identify(std::span<const uint8_t> Prefix, int64_t) {
  return StartsWith(Prefix, Signature) ? TIdentify::Yes() : TIdentify::No();
}
TIdentify IdentifyV3(std::span<const uint8_t> Prefix, int64_t) {
  return StartsWith(Prefix, SignatureV3) ? TIdentify::Yes() : TIdentify::No();
}

TContainerLoad Read(std::span<const uint8_t> Bytes, const TReadContext& Context) {
  std::string error;
  std::vector<std::string> notes;
  std::unique_ptr<TDSKImage> image = flux::ReadHfe(Bytes, error, notes);
  if (!image) return Failed(error.empty() ? std::string("The HFE file could not be read.") : error);
  TContainerLoad load;
  AddImage(load, Context.Name, std::move(image), Bytes.size(), std::move(notes));
  return load;
}

std::string Refusal(const TDSKImage& Image, TContainerTarget) {
  return HasFormattedTrack(Image) ? "" : NoFormattedTrack;
}

std::vector<TLoss> Losses(const TDSKImage& Image, TContainerTarget Target) {
  flux::THfeLosses lines;
  flux::HfeBytes(Image, lines, VersionOf(Target));
  std::vector<TLoss> losses;
  for (std::string& line : lines.Data) losses.push_back({true, std::move(line)});
  for (std::string& line : lines.Said) losses.push_back({false, std::move(line)});
  if (HasForeignCreator(Image)) losses.push_back({false, "the creator \"" + Image.Creator() + "\""});
  return losses;
}

void Write(const TDSKImage& Image, TContainerTarget Target, TByteSink& Sink) {
  flux::THfeLosses losses;
  const std::vector<uint8_t> bytes = flux::HfeBytes(Image, losses, VersionOf(Target));
  Sink.Write(bytes.data(), bytes.size());
}

constexpr const char* Extensions[] = {".hfe"};
constexpr TFormatTarget Targets[] = {{ctHFE, "hfe", "", "HFE"}};
constexpr TFormatTarget TargetsV3[] = {{ctHFE3, "hfe3", "hfev3", "HFE v3"}};

}  // namespace

const TFormat HfeFormat = {
    .Info = {"hfe", "HFE (HxC floppy emulator)", Extensions, Targets, false},
    .Identify = Identify,
    .Read = Read,
    .Refusal = Refusal,
    .Losses = Losses,
    .Write = Write,
};

const TFormat Hfe3Format = {
    .Info = {"hfe3", "HFE v3 (HxC floppy emulator, weak bits)", Extensions, TargetsV3, false},
    .Identify = IdentifyV3,
    .Read = Read,
    .Refusal = Refusal,
    .Losses = Losses,
    .Write = Write,
};

}  // namespace quilvane::formats
