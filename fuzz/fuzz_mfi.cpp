// The MFI row fed raw bytes (its signature put in front when they lack it, so the fuzzer
// works on the table and the tracks): a reason or a model that holds together.

#include <cstring>
#include <vector>

#include "Containers.h"
#include "FuzzCommon.h"

using namespace quilvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  fuzz::SilenceBoxes();
  std::vector<uint8_t> bytes;
  const bool signed_ =
      Size >= 16 && (std::memcmp(Data, "MAMEFLOPPYIMAGE", 16) == 0 || std::memcmp(Data, "MESSFLOPPYIMAGE", 16) == 0);
  if (!signed_) {
    const char* signature = Size && (Data[0] & 1) ? "MESSFLOPPYIMAGE" : "MAMEFLOPPYIMAGE";
    bytes.assign(signature, signature + 16);
  }
  bytes.insert(bytes.end(), Data, Data + Size);
  TContainerOptions options;
  const TContainerLoad load = LoadAnyBytes("fuzz.mfi", bytes, options);
  fuzz::Check(load.Ok() || !load.Error.empty(), "a refusal without a reason");
  for (const TContainerImage& entry : load.Images) {
    fuzz::Check(entry.Image != nullptr, "an entry without an image");
    fuzz::CheckTree(*entry.Image);
  }
  return 0;
}
