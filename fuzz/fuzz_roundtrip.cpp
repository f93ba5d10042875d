// Load, save in each variant, load again: the second model must be the first, apart
// from what the variant cannot carry (listed in ModelCompare.h), and saving it again
// must give the same bytes.

#include <vector>

#include "FuzzCommon.h"
#include "ModelCompare.h"

using namespace quilvane;

namespace {

bool Save(TDSKImage& Image, TDSKImageFormat Format, bool Compress, std::vector<uint8_t>& Out) {
  TVectorSink sink;
  const bool saved = Image.SaveFileDSK(sink, Format, Compress);
  Out = std::move(sink.Buffer);
  return saved;
}

void RoundTrip(TDSKImage& Image, TDSKImageFormat Format, bool Compress) {
  std::vector<uint8_t> first;
  const bool saved = Save(Image, Format, Compress, first);
  // A standard file holds no lengths: a sector of any other length is refused, not shifted.
  if (Format == diStandardDSK && !roundtrip::StandardCarriesAll(Image))
    fuzz::Check(!saved && first.empty(), "a standard save took sectors it cannot hold");
  if (!saved) return;
  fuzz::Check(first.size() >= 256, "saved file shorter than its header");
  auto back = fuzz::Load(first);
  fuzz::Check(back != nullptr, "a file we wrote does not load");
  fuzz::Check(back->FileFormat == Format, "a file we wrote loads as the other variant");
  const std::string difference = roundtrip::Difference(Image, *back, Format, Compress);
  if (!difference.empty()) {
    std::fprintf(stderr, "%s: %s\n", Format == diExtendedDSK ? "extended" : "standard", difference.c_str());
    fuzz::Check(false, "reloaded model differs");
  }
  // Files we write load without complaint, except where the header declares more
  // tracks than the loader expects.
  // (a file without sides keeps the track count it was read with).
  const bool manyTracks = first[TDSKInfoBlock::Disk_NumTracks] > MaxTracks;
  if (!manyTracks) fuzz::Check(roundtrip::LoaderMessages(*back).empty(), "a file we wrote loads with messages");
  std::vector<uint8_t> second;
  fuzz::Check(Save(*back, Format, Compress, second), "the reloaded model cannot be saved");
  fuzz::Check(first == second, "saving the reloaded model gives other bytes");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  auto image = fuzz::Load({Data, Size});
  if (!image) return 0;
  // A kilobyte header can describe 32385 empty tracks, a standard file of 8 MB: true to
  // the format, but it starves the search of runs. Real disks stay far below this.
  if (image->Disk().GetTrackTotal() > 4 * 204) return 0;
  // Without edits, a file that loaded cleanly and whole re-saves in its own variant as it was.
  if (roundtrip::LoaderMessages(*image).empty() && !image->DroppedTrailingBytes() &&
      image->CheckSaveLimits(image->FileFormat).empty()) {
    std::vector<uint8_t> same;
    fuzz::Check(Save(*image, image->FileFormat, false, same), "a clean file cannot be saved in its own variant");
    fuzz::Check(roundtrip::SameButCreator(roundtrip::Resaved({Data, Data + Size}, *image), same),
                "a re-save changed the file's bytes");
  }
  RoundTrip(*image, diStandardDSK, false);
  RoundTrip(*image, diExtendedDSK, false);
  RoundTrip(*image, diExtendedDSK, true);
  return 0;
}
