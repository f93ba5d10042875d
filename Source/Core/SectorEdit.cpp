#include "SectorEdit.h"

namespace quilvane {

TSectorEdit SectorEditOf(const TDSKSector& SectorRef) {
  TSectorEdit edit;
  edit.ID = SectorRef.ID;
  edit.Size = SectorRef.DataSize();
  edit.FDCSize = SectorRef.FDCSize;
  edit.FDCStatus1 = SectorRef.FDCStatus[1];
  edit.FDCStatus2 = SectorRef.FDCStatus[2];
  edit.Status = SectorRef.GetStatus();
  const int32_t fill = SectorRef.GetFillByte();
  const TDSKTrack* track = SectorRef.ParentTrack();
  edit.Fill = static_cast<uint8_t>(fill >= 0 ? fill : (track ? track->Filler : 0));
  edit.Pad = edit.Fill;
  return edit;
}

bool ApplySectorEdit(TDSKSector& SectorRef, const TSectorEdit& Edit) {
  const bool formats = Edit.Status == ssFormattedBlank || Edit.Status == ssFormattedFilled;
  const bool fills = formats && SectorRef.GetFillByte() != Edit.Fill;
  const bool changes = fills || Edit.ID != SectorRef.ID || Edit.Size != SectorRef.DataSize() ||
                       Edit.FDCSize != SectorRef.FDCSize || Edit.FDCStatus1 != SectorRef.FDCStatus[1] ||
                       Edit.FDCStatus2 != SectorRef.FDCStatus[2];
  SectorRef.ID = Edit.ID;
  if (fills) SectorRef.FillSector(Edit.Fill);
  const size_t oldSize = SectorRef.DataSize();
  if (Edit.Size != oldSize) {
    SectorRef.SetDataSize(Edit.Size);
    // Growing keeps the old bytes and pads the new ones; a sector without data takes
    // what its buffer already held, unless it is formatted, when the filler covers the
    // whole new size.
    if (SectorRef.DataSize() > oldSize && oldSize > 0)
      SectorRef.Data.Fill(oldSize, SectorRef.DataSize() - oldSize, Edit.Pad);
    else if (oldSize == 0 && formats)
      SectorRef.FillSector(Edit.Fill);
  }
  SectorRef.FDCSize = Edit.FDCSize;
  SectorRef.FDCStatus[1] = Edit.FDCStatus1;
  SectorRef.FDCStatus[2] = Edit.FDCStatus2;
  return changes;
}

}  // namespace quilvane
