// The container readers fed raw bytes (gzip, zip, IMD, SAD, raw by size): they must refuse
// with a reason or build a model that holds together, never crash, hang or balloon. Every
// image read is written as raw, SAD and IMD, and the IMD bytes must read back.

#include <stdexcept>

#include "Containers.h"
#include "FuzzCommon.h"

using namespace quilvane;

namespace {

void Write(const TDSKImage& Image) {
  for (const TContainerTarget target : {ctRaw, ctSAD, ctIMD}) {
    (void)ContainerLosses(Image, target);
    // No formatted track, too many sides, no raw geometry: refused with a reason.
    if (!ContainerRefusal(Image, target).empty()) continue;
    std::vector<uint8_t> bytes;
    try {
      bytes = ContainerBytes(Image, target);
    } catch (const std::runtime_error&) {
      // Only raw sectors can start like another kind of file and so not read back as raw.
      fuzz::Check(target == ctRaw, "a SAD or IMD file the writer made does not read back");
      continue;
    }
    if (target != ctIMD) continue;
    const TContainerLoad back = LoadAnyBytes("back.imd", bytes);
    fuzz::Check(back.Ok() && back.Images.size() == 1, "our IMD file does not read back");
    const TDSKDisk& a = Image.Disk();
    const TDSKDisk& b = back.Images[0].Image->Disk();
    for (size_t s = 0; s < a.Side.size() && s < b.Side.size(); ++s)
      for (size_t t = 0; t < a.Side[s]->Track.size() && t < b.Side[s]->Track.size(); ++t)
        fuzz::Check(a.Side[s]->Track[t]->GetSectors() == b.Side[s]->Track[t]->GetSectors(), "IMD sector count changed");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  fuzz::SilenceBoxes();
  const int boxes = fuzz::BoxCount();
  const TContainerLoad load = LoadAnyBytes("fuzz.zip", {Data, Size});
  fuzz::Check(fuzz::BoxCount() == boxes, "a reader showed a box");
  fuzz::Check(load.Ok() || !load.Error.empty(), "a refusal without a reason");
  fuzz::Check(load.Ok() || (!load.Reports.empty() && load.Reports.back().Kind == rkError),
              "a refusal without an error report");
  // One member asked for: only it is read, the rest listed.
  TContainerOptions one;
  one.Member = "a.dsk";
  const TContainerLoad member = LoadAnyBytes("fuzz.zip", {Data, Size}, one);
  for (const TContainerImage& entry : member.Images)
    fuzz::Check(entry.Name.find("a.dsk") != std::string::npos || !entry.Name.starts_with("fuzz.zip: "),
                "a member not asked for was read");
  for (const TContainerImage& entry : load.Images) {
    fuzz::Check(entry.Image != nullptr, "an entry without an image");
    fuzz::CheckTree(*entry.Image);
    Write(*entry.Image);
  }
  return 0;
}
