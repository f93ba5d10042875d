#include "SectorEdit.h"

TSectorEdit SectorEditOf(const TDSKSector& Sector) {
  TSectorEdit edit;
  edit.ID = Sector.ID;
  edit.Size = Sector.DataSize();
  edit.FDCSize = Sector.FDCSize;
  edit.FDCStatus1 = Sector.FDCStatus[1];
  edit.FDCStatus2 = Sector.FDCStatus[2];
  edit.Status = Sector.GetStatus();
  const int32_t fill = Sector.GetFillByte();
  const TDSKTrack* track = Sector.ParentTrack();
  edit.Fill = static_cast<uint8_t>(fill >= 0 ? fill : (track ? track->Filler : 0));
  edit.Pad = edit.Fill;
  return edit;
}

bool ApplySectorEdit(TDSKSector& Sector, const TSectorEdit& Edit) {
  const bool formats = Edit.Status == ssFormattedBlank || Edit.Status == ssFormattedFilled;
  const bool fills = formats && Sector.GetFillByte() != Edit.Fill;
  const bool changes = fills || Edit.ID != Sector.ID || Edit.Size != Sector.DataSize() ||
                       Edit.FDCSize != Sector.FDCSize || Edit.FDCStatus1 != Sector.FDCStatus[1] ||
                       Edit.FDCStatus2 != Sector.FDCStatus[2];
  Sector.ID = Edit.ID;
  if (fills) Sector.FillSector(Edit.Fill);
  const size_t oldSize = Sector.DataSize();
  if (Edit.Size != oldSize) {
    Sector.SetDataSize(Edit.Size);
    // Growing keeps the old bytes and pads the new ones; a sector without data takes
    // what its buffer already held, unless it is formatted, when the filler covers the
    // whole new size.
    if (Sector.DataSize() > oldSize && oldSize > 0)
      Sector.Data.Fill(oldSize, Sector.DataSize() - oldSize, Edit.Pad);
    else if (oldSize == 0 && formats)
      Sector.FillSector(Edit.Fill);
  }
  Sector.FDCSize = Edit.FDCSize;
  Sector.FDCStatus[1] = Edit.FDCStatus1;
  Sector.FDCStatus[2] = Edit.FDCStatus2;
  return changes;
}
