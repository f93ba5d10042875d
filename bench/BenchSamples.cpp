/*
 * Builds repeatable disk images from small layout descriptions and turns them into DSK bytes or
 * files for benchmarks to load. Two fixed tables hold the layouts; BuildImage makes a model from
 * one entry, ImageBytes serialises it in a chosen format, and WriteBoth does both for a whole
 * table. A name that is not found, or a save or write that fails, ends in an exception.
 */
#include "BenchSamples.h"

#include <malloc.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <stdexcept>

using namespace quilvane;

namespace bench {

const std::vector<SampleSpec>& Samples() {
  static const std::vector<SampleSpec> samples = {
      {"plus3-180k", 1, 40, 1, std::vector<uint8_t>(9, 2)},
      {"samcoupe-800k", 2, 80, 1, std::vector<uint8_t>(10, 2)},
      {"largest-ext", 2, 102, 1, {8, 6, 6, 6, 5, 4, 3, 2}},
  };
  return samples;
}

const std::vector<SampleSpec>& Layouts() {
  static const std::vector<SampleSpec> layouts = {
      {"many-240x256", 2, 102, 1, std::vector<uint8_t>(240, 1), 7},
      {"many-255x128", 2, 102, 1, std::vector<uint8_t>(255, 0), 8},
      {"plain-16x256", 2, 80, 1, std::vector<uint8_t>(16, 1), 3},
  };
  return layouts;
}

// Looks in Samples() only, so a name from Layouts() throws. The reference stays valid because the
// table is a function static.
const SampleSpec& Sample(const std::string& Name) {
  for (const auto& spec : Samples())
    if (Name == spec.Name) return spec;
  throw std::invalid_argument("no sample named " + Name);
}

namespace {

// The ID order formatters use: place k of the track holds the sector at k * Interleave
// steps round the track, moved on by one where that place is taken.
size_t InterleavedPlace(size_t K, const SampleSpec& Spec) {
  const size_t n = Spec.SizeCodes.size();
  if (Spec.Interleave <= 1 || n == 0) return K;
  // The value n marks a free place, since real entries run from 0 to n - 1.
  std::vector<size_t> order(n, n);
  size_t at = 0;
  // With 16 places and a step of 3, entries 0 to 5 land on 0, 3, 6, 9, 12 and 15, then 6 wraps to
  // place 2. At least one place is still free at each turn, so the inner search ends.
  for (size_t id = 0; id < n; ++id) {
    while (order[at] != n) at = (at + 1) % n;
    order[at] = id;
    at = (at + Spec.Interleave) % n;
  }
  return order[K];
}

void WriteBoth(const std::filesystem::path& Folder, const std::vector<SampleSpec>& Specs) {
  std::filesystem::create_directories(Folder);
  for (const auto& spec : Specs) {
    // One model serves both formats, so the two files hold the same sector contents.
    auto image = BuildImage(spec);
    for (TDSKImageFormat format : {diStandardDSK, diExtendedDSK}) {
      if (format == diStandardDSK && !HasStandardFile(spec)) continue;
      const std::vector<uint8_t> bytes = ImageBytes(*image, format);
      std::ofstream out(SamplePath(Folder, spec, format), std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
      if (!out) throw std::runtime_error("cannot write samples into " + Folder.string());
    }
  }
}

}  // namespace

std::unique_ptr<TDSKImage> BuildImage(const SampleSpec& Spec) {
  auto image = std::make_unique<TDSKImage>();
  TDSKDisk& disk = image->Disk();
  disk.SetSides(Spec.Sides);
  // The start must not be zero, which the shifts and xors below would leave at zero. The state
  // runs on from sector to sector, so their contents differ, yet every call repeats the same
  // sequence.
  uint32_t seed = 0x2545F491u;
  for (uint8_t s = 0; s < Spec.Sides; ++s) {
    TDSKSide& side = *disk.Side[s];
    side.SetTracks(Spec.Tracks);
    for (uint8_t t = 0; t < Spec.Tracks; ++t) {
      TDSKTrack& track = *side.Track[t];
      track.Track = t;
      track.Side = s;
      track.Filler = 0xE5;
      track.GapLength = 0x4E;
      track.SectorSize = 512;
      track.Logical = static_cast<uint16_t>(t * Spec.Sides + s);
      track.SetSectors(static_cast<uint8_t>(Spec.SizeCodes.size()));
      for (size_t k = 0; k < Spec.SizeCodes.size(); ++k) {
        TDSKSector& sector = *track.Sector[k];
        const uint16_t size = FDCSectorSizes[Spec.SizeCodes[k]];
        sector.Sector = static_cast<uint8_t>(k);
        sector.Track = t;
        sector.Side = s;
        // The sum has to fit a byte: 255 sectors numbered from 1 end exactly at 255.
        sector.ID = static_cast<uint8_t>(Spec.FirstID + InterleavedPlace(k, Spec));
        sector.FDCSize = Spec.SizeCodes[k];
        sector.SetDataSize(size);
        uint8_t* bytes = sector.Data.Writable(0, size);
        for (size_t i = 0; i < size; ++i) {
          seed ^= seed << 13;
          seed ^= seed >> 17;
          seed ^= seed << 5;
          bytes[i] = static_cast<uint8_t>(seed >> 24);
        }
      }
    }
  }
  return image;
}

std::vector<uint8_t> ImageBytes(TDSKImage& Image, TDSKImageFormat Format) {
  TVectorSink sink;
  if (!Image.SaveFileDSK(sink, Format, false)) throw std::runtime_error("sample image cannot be saved");
  // Buffer is a member of a local, so without the move the return would copy it.
  return std::move(sink.Buffer);
}

bool HasStandardFile(const SampleSpec& Spec) {
  // Searches for the first neighbouring pair of unequal codes; finding none means one size
  // throughout, which also holds for an empty list.
  return std::adjacent_find(Spec.SizeCodes.begin(), Spec.SizeCodes.end(), std::not_equal_to<>()) ==
         Spec.SizeCodes.end();
}

std::string VariantName(TDSKImageFormat Format) { return Format == diExtendedDSK ? "extended" : "standard"; }

std::filesystem::path SamplePath(const std::filesystem::path& Folder, const SampleSpec& Spec, TDSKImageFormat Format) {
  return Folder / (std::string(Spec.Name) + "-" + VariantName(Format) + ".dsk");
}

void WriteSamples(const std::filesystem::path& Folder) { WriteBoth(Folder, Samples()); }

void WriteLayouts(const std::filesystem::path& Folder) { WriteBoth(Folder, Layouts()); }

// The count covers the whole process, so anything else allocated between two calls shows up in
// their difference.
size_t HeapInUse() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;  // small chunks in the arena plus mmapped big ones
}

}  // namespace bench
