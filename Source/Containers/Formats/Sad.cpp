// SAD, the SAM Coupe's "Aley's disk backup": a 22-byte header with the geometry, then
// each side's tracks in turn, sectors numbered from 1.

#include <stdexcept>

#include "Format.h"
#include "SectorGrid.h"
#include "UniformImage.h"
#include "Utils.h"

namespace quilvane::formats {

namespace {

// Reads and writes SAD files: an 18-character signature, four geometry bytes, then the sectors.
// Read checks the header before trusting its sizes and hands the rest to MakeUniformImage. Going
// the other way, Refusal says whether a disk fits, Losses what would change, and Write emits the
// same header and side-after-side order that Read expects.
constexpr std::string_view Signature = "Aley's disk backup";
constexpr size_t HeaderSize = 22;

TIdentify Identify(std::span<const uint8_t> Prefix, int64_t) {
  return StartsWith(Prefix, Signature) ? TIdentify::Yes() : TIdentify::No();
}

TContainerLoad Read(std::span<const uint8_t> Bytes, const TReadContext& Context) {
  // Must come before the geometry bytes at offsets 18 to 21 are read.
  if (Bytes.size() < HeaderSize) return Failed("The SAD header is cut short.");
  const uint8_t sides = Bytes[18], tracks = Bytes[19], sectors = Bytes[20];
  // The size is stored in units of 64 bytes, so 8 means 512.
  const size_t size = size_t{Bytes[21]} * 64;
  // The size must be a power of two from 128 up. One byte times 64 reaches 16320, so the largest
  // that passes is 8192, which fits the 16-bit SectorSize below.
  if (sides < 1 || sides > 2 || tracks < 1 || sectors < 1 || size < 128 || (size & (size - 1)) != 0)
    return Failed(Format("The SAD header describes %d sides, %d tracks, %d sectors of %d bytes, which no disk has.",
                         sides, tracks, sectors, static_cast<int>(size)));
  // For 2 sides, 80 tracks and 10 sectors of 512 bytes this is 22 + 819200 = 819222. A shorter
  // file is refused, a longer one is read with a note.
  const size_t expected = HeaderSize + size_t{sides} * tracks * sectors * size;
  if (Bytes.size() < expected)
    return Failed(Format("The SAD file is cut short: its header describes %d bytes but the file holds %d.",
                         static_cast<int>(expected), static_cast<int>(Bytes.size())));
  TUniformGeometry g;
  g.Sides = sides;
  g.Tracks = tracks;
  g.Sectors = sectors;
  g.SectorSize = static_cast<uint16_t>(size);
  g.FirstID = 1;
  g.Order = toSideAfterSide;
  g.Declared = true;
  auto image = MakeUniformImage(g, Bytes.subspan(HeaderSize));
  image->ContainerName = "SAD";
  std::vector<std::string> notes;
  if (Bytes.size() > expected)
    notes.push_back(Format("The file holds %s after the last sector; they are not part of the image.",
                           Counted(static_cast<long long>(Bytes.size() - expected), "byte", "bytes").c_str()));
  TContainerLoad load;
  AddImage(load, Context.Name, std::move(image), Bytes.size(), std::move(notes));
  return load;
}

std::string Refusal(const TDSKImage& Image, TContainerTarget) {
  if (!HasFormattedTrack(Image)) return NoFormattedTrack;
  const TGeometry g = GeometryOf(Image);
  if (g.Sides > 2) return "A SAD file holds at most 2 sides.";
  // 8192 / 64 is 128 and fits the header's byte; 16384 / 64 would be 256, which Write's cast would
  // turn into 0.
  if (g.Size > 8192) return Format("A SAD file cannot hold sectors of %d bytes.", static_cast<int>(g.Size));
  return "";
}

std::vector<TLoss> Losses(const TDSKImage& Image, TContainerTarget Target) {
  TLosses losses;
  SectorFileLosses(Image, Target, losses);
  return losses.Lines("SAD", false);
}

// GeometryOf throws when no track is formatted, the case Refusal reports first. The four bytes
// must follow the signature in the order Read takes them: sides, tracks, sectors, size.
void Write(const TDSKImage& Image, TContainerTarget, TByteSink& Sink) {
  const TGeometry g = GeometryOf(Image);
  std::vector<uint8_t> out(Signature.begin(), Signature.end());
  out.push_back(g.Sides);
  out.push_back(g.Tracks);
  out.push_back(g.Sectors);
  out.push_back(static_cast<uint8_t>(g.Size / 64));
  // Sides are the outer loop, matching toSideAfterSide in Read.
  for (size_t s = 0; s < g.Sides; ++s)
    for (size_t t = 0; t < g.Tracks; ++t) PutTrack(out, TrackAt(Image.Disk(), s, t), g);
  Sink.Write(out.data(), out.size());
}

constexpr const char* Extensions[] = {".sad"};
constexpr TFormatTarget Targets[] = {{ctSAD, "sad", "", "SAD"}};

}  // namespace

const TFormat SadFormat = {
    .Info = {"sad", "SAD (SAM Coupe)", Extensions, Targets, false},
    .Identify = Identify,
    .Read = Read,
    .Refusal = Refusal,
    .Losses = Losses,
    .Write = Write,
};

}  // namespace quilvane::formats
