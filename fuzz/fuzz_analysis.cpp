// Format and protection analysis and every detail view, on whatever the loader builds.

#include "DetailRows.h"
#include "FormatAnalysis.h"
#include "FuzzCommon.h"

using namespace quilvane;

namespace {

// A table without rows passes; otherwise each row needs exactly one cell per column.
void CheckTable(const TDetailTable& Table) {
  for (const auto& row : Table.Rows) fuzz::Check(row.Cells.size() == Table.Columns.size(), "row width");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  auto image = fuzz::Load({Data, Size});
  if (!image) return 0;
  TDSKDisk& disk = image->Disk();
  fuzz::Check(!disk.DetectFormat().empty(), "empty format name");
  (void)disk.BootableOn();
  (void)disk.IsUniform(true);
  (void)disk.IsUniform(false);
  (void)disk.IsTrackSizeUniform();
  (void)disk.HasFDCErrors();
  (void)disk.GetFormattedCapacity();
  // The order matters: the side and track counts are tested before index 0 is used on either.
  if (disk.GetSides() && disk.Side[0]->GetTracks() && disk.Side[0]->Track[0]->GetIsFormatted())
    (void)DetectProtection(*disk.Side[0]);
  for (const TTrackCopyFeatures& track : DiskCopyFeatures(disk))
    for (const TCopyFeature& feature : track.Features) fuzz::Check(!feature.Text.empty(), "copy feature without text");

  CheckTable(ImageDetailRows(*image));
  if (HasSpecificationNode(*image)) CheckTable(SpecificationDetailRows(disk.Specification()));
  (void)HasMessagesNode(*image);
  CheckTable(MessageRows(image->Messages));
  // Entries are requested without asking how many files exist, so numbers past the end of a
  // directory are tried too.
  for (int32_t entry = 0; entry < 64; ++entry) (void)disk.FileSystem().GetDiskFile(entry);

  // Hex rows are costly on big sectors: dump a bounded number, with odd line widths.
  int dumps = 0;
  // The input's last byte picks the width, from -8 for 0 to 247 for 255, so zero and negative
  // widths occur. Empty input has no last byte and gets 16.
  const int32_t width = Size ? static_cast<int32_t>(Data[Size - 1]) - 8 : 16;
  for (const auto& side : disk.Side) {
    CheckTable(TrackListRows(*side));
    for (const auto& track : side->Track) {
      CheckTable(SectorListRows(*track));
      for (const auto& sector : track->Sector) {
        (void)sector->GetModChecksum(256);
        // The counter has already risen when the width is chosen, so the first sector gets the odd
        // width, the next fifteen get 16, and later ones are not dumped.
        if (dumps++ < 16) CheckTable(SectorDataRows(*sector, dumps == 1 ? width : 16, "."));
      }
    }
  }
  return 0;
}
