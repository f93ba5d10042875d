// The loss report's lines.

#include "Losses.h"

#include "Utils.h"

namespace quilvane::formats {

// Tallies losses by kind and turns the tally into report lines. Add is called once per occurrence
// and fills two arrays indexed by TLossKind, a count and the first place; Lines then reads both in
// enum order. Where and Status build the place texts handed to Add, while GapLosses and TextLosses
// look at a track or an image and call Add themselves.
void TLosses::Add(TLossKind Kind, const std::string& Where) {
  // The post-increment tests the old count, so the first place stays put while later calls just
  // raise the count.
  if (FCount[Kind]++ == 0) FFirst[Kind] = Where;
}

std::vector<TLoss> TLosses::Lines(const char* Target, bool Imd) const {
  const std::string name = Target;
  struct TLabel {
    std::string Text;
    const char* Unit;  // counted in these; empty: the first place alone
  };
  // Indexed by TLossKind, so the rows must keep the enum's order. A kind added without a row here
  // would leave Unit null, and the test of *Unit below would read through it.
  const TLabel labels[lkKinds] = {
      {"FDC status errors that " + name + " cannot record", "sector"},
      {"deleted data marks, which " + name + " cannot record", "sector"},
      {Imd ? "sectors whose stored length differs from their size (cut or padded to the size; weak copies and gap "
             "data are lost)"
           : "sectors whose stored length differs from their size (cut or padded to the size)",
       "sector"},
      {Imd ? "tracks written with a size table, which ImageDisk and libdsk do not read (sector sizes vary, exceed "
             "8192 bytes or fill more than a track)"
           : "sector sizes that differ from the disk's first sector (cut or padded)",
       Imd ? "track" : "sector"},
      {"size codes that IMD cannot keep (a size table gives only lengths, from which a reader takes the code back)",
       "sector"},
      {"tracks whose sector count differs from the disk's (missing sectors are written as &E5)", "track"},
      {"tracks past the raw geometry's last, left out", "track"},
      {"sector IDs that raw order cannot express", "sector"},
      {"sector IDs, which a raw image does not record", ""},
      {"sector order: the file keeps ID order only", "track"},
      {"sector IDs whose cylinder or head differ from the track's", "sector"},
      {"tracks that are not double density MFM", "track"},
      {"track gap lengths and filler bytes, which " + name + " does not record (read back as 78 and &E5)", "track"},
      {"sector numbering", ""},
      {"the specification block's meaning", ""},
      {"the creator, which " + name + " does not record", ""},
      {"the IMD comment", ""},
  };
  std::vector<TLoss> lines;
  for (size_t k = 0; k < lkKinds; ++k) {
    if (!FCount[k]) continue;
    std::string line = labels[k].Text;
    // With a unit, three hits on lkDropped end in ": 3 tracks, the first at side 0 track 40". With
    // an empty unit the count is not shown and the stored text, if there is one, follows the
    // colon.
    if (*labels[k].Unit)
      line += ": " + std::to_string(FCount[k]) + " " + labels[k].Unit + (FCount[k] == 1 ? "" : "s") +
              ", the first at " + FFirst[k];
    else if (!FFirst[k].empty())
      line += ": " + FFirst[k];
    // How the disk was formatted and who made the file describe it; no reader needs them.
    lines.push_back({k != lkGap && k != lkCreator, std::move(line)});
  }
  return lines;
}

std::string Where(size_t Side, size_t Track) {
  return Format("side %d track %d", static_cast<int>(Side), static_cast<int>(Track));
}
std::string Where(size_t Side, size_t Track, const TDSKSector& Sector) {
  return Where(Side, Track) + Format(" ID %d", Sector.ID);
}
std::string Status(const TDSKSector& Sector) {
  return Format(" (ST1 %d, ST2 %d)", Sector.FDCStatus[1], Sector.FDCStatus[2]);
}

void GapLosses(const TDSKTrack& Track, size_t Side, size_t TrackIndex, TLosses& Losses) {
  // A gap of 78 (0x4E) with filler &E5 is what the readers put back, so such a track loses
  // nothing.
  if (Track.GetIsFormatted() && (Track.GapLength != ReadGap || Track.Filler != ReadFiller))
    Losses.Add(lkGap, Where(Side, TrackIndex) + Format(" (gap %d, filler &%02X)", Track.GapLength, Track.Filler));
}

void TextLosses(const TDSKImage& Image, TLosses& Losses) {
  if (HasForeignCreator(Image)) Losses.Add(lkCreator, "\"" + Image.Creator() + "\"");
  // The empty place makes Lines print the label with nothing after it.
  if (!Image.ContainerComment.empty()) Losses.Add(lkComment, "");
}

}  // namespace quilvane::formats
