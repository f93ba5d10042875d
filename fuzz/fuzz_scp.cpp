// The SCP reader fed raw bytes: it must refuse with a reason or build a model that holds
// together, whose every track carries its decode record, never crash, hang or balloon.

#include "Flux/FluxDecode.h"
#include "Flux/Scp.h"
#include "FuzzCommon.h"

using namespace quilvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  fuzz::SilenceBoxes();
  std::string error;
  std::vector<std::string> notes;
  const std::unique_ptr<TDSKImage> image = flux::ReadScp({Data, Size}, error, notes);
  fuzz::Check(image != nullptr || !error.empty(), "a refusal without a reason");
  if (!image) return 0;
  fuzz::CheckTree(*image);
  for (const auto& side : image->Disk().Side)
    for (const auto& track : side->Track) {
      fuzz::Check(track->FluxDecode != nullptr, "a track without its decode record");
      fuzz::Check(track->FluxDecode->Sectors == track->Sector.size(), "the record's sector count is not the track's");
    }
  return 0;
}
