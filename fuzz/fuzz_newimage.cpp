// New images from any settings the dialog's fields allow: creation either refuses or
// gives an image that analysis, the detail rows and the writer all handle, and that a
// save and reload gives back. Part of the bounded run in scripts/test-extra.sh.

#include <vector>

#include "DetailRows.h"
#include "FuzzCommon.h"
#include "ModelCompare.h"
#include "NewImage.h"

using namespace quilvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  fuzz::SilenceBoxes();
  if (Size < 2) return 0;
  size_t at = 0;
  auto next = [&]() -> uint8_t { return at < Size ? Data[at++] : 0; };
  TNewImageSettings settings;
  settings.SelectFormat(next() % 10);
  const uint8_t flags = next();
  settings.WriteDiskSpec = flags & 1;
  settings.BootMachine = static_cast<int32_t>((flags >> 1) % 5) - 1;
  // Each field: a value anywhere in (and a little past) its range.
  for (size_t f = 0; f < NewFields.size() && at + 2 <= Size; ++f) {
    if (!(next() & 1)) continue;
    const TNewFieldInfo& info = NewFields[f];
    const int32_t span = info.Max - info.Min + 3;
    const int32_t value = info.Min - 1 + static_cast<int32_t>(next() * 256 + next()) % span;
    (void)SetNewField(settings.Format, static_cast<TNewField>(f), value);
  }
  // Tracks repeat one another; a few keep the runs quick.
  if (settings.Format.TracksPerSide > 3) settings.Format.TracksPerSide = 1 + settings.Format.TracksPerSide % 3;
  if (flags & 0x40) settings.BootBinary.assign(Data + at, Data + Size);
  (void)BuildSummary(settings);
  (void)BuildWarnings(settings);
  (void)BuildBootDetails(settings);
  auto image = CreateNewImage(settings, 1);
  if (!image) return 0;
  (void)image->Disk().DetectFormat();
  (void)image->Disk().BootableOn();
  (void)ImageDetailRows(*image);
  for (const TDSKImageFormat format : {diStandardDSK, diExtendedDSK}) {
    TVectorSink sink;
    if (!image->SaveFileDSK(sink, format, false)) continue;
    auto back = fuzz::Load(sink.Buffer);
    fuzz::Check(back != nullptr, "a new image we wrote does not load");
    const std::string difference = roundtrip::Difference(*image, *back, format, false);
    if (!difference.empty()) std::fprintf(stderr, "%s\n", difference.c_str());
    fuzz::Check(difference.empty(), "reloaded new image differs");
  }
  return 0;
}
