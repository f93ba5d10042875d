/*
 * Turns images, sides, tracks, sectors, specification blocks and file bytes into tables of
 * ready-made text cells. Key and value tables grow one AddInfo call at a time, so the order of the
 * calls is the order of the rows; the track and sector lists build one row per object and attach a
 * pointer to it, which is good only while that object lives. Hex dumps of sectors and of files
 * share one routine and differ in where the text column ends. TNumberStyle is passed down to
 * choose between hex and decimal, and no table is kept between calls.
 */
#include "DetailRows.h"

#include <algorithm>
#include <array>

#include "DSKFormat.h"
#include "Flux/FluxDecode.h"
#include "FormatAnalysis.h"
#include "Utils.h"

namespace quilvane {

namespace {

// The columns still need captions, but these say nothing useful to a reader, so the headers are
// hidden.
TDetailTable KeyValueTable() {
  TDetailTable table;
  table.Layout = dlKeyValue;
  table.ShowHeaders = false;
  table.Columns = KeyValueColumns();
  return table;
}

void AddInfo(TDetailTable& Table, std::string Key, std::string Value) {
  TDetailRow row;
  row.Cells.reserve(2);
  row.Cells.push_back(std::move(Key));
  row.Cells.push_back(std::move(Value));
  Table.Rows.push_back(std::move(row));
}

const char* YesNo(bool Value) { return Value ? "Yes" : "No"; }

std::vector<TDetailColumn> RightAligned(std::initializer_list<const char*> Captions) {
  std::vector<TDetailColumn> columns;
  columns.reserve(Captions.size());
  for (const char* caption : Captions) columns.push_back({caption, daRight});
  return columns;
}

constexpr char HexDigits[] = "0123456789ABCDEF";

// Digits is a minimum, not a limit: with 2 digits, 5 gives "05" and 0x1A5 gives "1A5" uncut.
std::string HexDigitsOf(uint32_t Value, int Digits) {
  std::string out;
  // The body runs before the test so that zero still yields one digit.
  do {
    out.insert(out.begin(), HexDigits[Value & 0x0F]);
    Value >>= 4;
  } while (Value != 0);
  if (static_cast<int>(out.size()) < Digits) out.insert(0, Digits - out.size(), '0');
  return out;
}

}  // namespace

std::string StyledByte(const TNumberStyle& Style, uint32_t Value) {
  return Style.Hex ? Style.Prefix + HexDigitsOf(Value, 2) : std::to_string(Value);
}

// Four digits keep offsets aligned up to 0xFFFF: 512 gives "0200" after the prefix. Larger offsets
// simply grow wider.
std::string StyledOffset(const TNumberStyle& Style, uint32_t Value) {
  return Style.Hex ? Style.Prefix + HexDigitsOf(Value, 4) : std::to_string(Value);
}

// A filler is shown in hex even when the style asks for decimal.
std::string StyledFiller(const TNumberStyle& Style, uint8_t Value) { return Style.Prefix + HexDigitsOf(Value, 2); }

std::vector<TDetailColumn> KeyValueColumns() { return {{"Key", daLeft}, {"Value", daLeft}}; }

std::vector<TDetailColumn> TrackListColumns() {
  return RightAligned(
      {"Logical", "Physical", "Track side", "Sectors", "Sector size", "Gap", "Filler", "Interleave", ""});
}

std::vector<TDetailColumn> SectorListColumns() {
  std::vector<TDetailColumn> columns =
      RightAligned({"Sector", "Track", "Side", "ID", "FDC size", "FDC flags", "Data size", "Status", ""});
  // Index 7 is Status, the one column of words. A column added before it moves the index.
  columns[7].Align = daLeft;
  return columns;
}

std::vector<TDetailColumn> SectorDataColumns() { return {{"Off", daRight}, {"Hex", daLeft}, {"ASCII", daLeft}}; }

TDetailTable ImageDetailRows(const TDSKImage& Image) {
  TDetailTable table = KeyValueTable();
  const TDSKDisk& disk = Image.Disk();
  const uint8_t sides = disk.GetSides();

  // An image read from another container than DSK carries this program's own name until
  // it is saved: the file it came from recorded none.
  const TDSKImageFormat variant = Image.KeptFile().Variant;
  const bool fromDsk = variant == diStandardDSK || variant == diExtendedDSK;
  // "none recorded" needs all three: a source other than DSK, a named container, and a creator
  // that is still this program's own signature. A new image without a container name shows its
  // creator as it is.
  const bool recorded = fromDsk || Image.ContainerName.empty() || Image.Creator() != CreatorSig;
  AddInfo(table, "Creator", recorded ? Image.Creator() : std::string("none recorded"));
  // The index is capped at the last name, so an unexpected format value can't read past the table.
  std::string format = DSKImageFormats[std::min<size_t>(Image.FileFormat, DSKImageFormats.size() - 1)];
  if (Image.Corrupt()) format += " (Corrupt)";
  AddInfo(table, "Format", std::move(format));
  if (!Image.ContainerName.empty()) AddInfo(table, "Container", Image.ContainerName);
  if (!Image.ContainerComment.empty()) AddInfo(table, "Comment", Image.ContainerComment);
  AddInfo(table, "Sides", StrInt(sides));
  // The rows below reach into the sides, Side[0] among them, so a disk without any ends here.
  if (sides == 0) return table;

  // On a single-sided disk the total below already says this.
  if (sides > 1)
    for (uint8_t s = 0; s < sides; ++s)
      AddInfo(table, Format("Tracks on side %d", s), StrInt(disk.Side[s]->GetTracks()));
  AddInfo(table, "Tracks total", StrInt(disk.GetTrackTotal()));
  AddInfo(table, "Formatted capacity", std::to_string(disk.GetFormattedCapacity() / BytesPerKB) + " KB");
  // One figure can stand for the whole disk only when the track sizes agree; otherwise the row is
  // left out.
  if (disk.IsTrackSizeUniform()) {
    // A side without tracks holds no bytes; there is no track 0 to ask.
    const TDSKSide& side0 = *disk.Side[0];
    const uint32_t size = side0.Track.empty() ? 0 : side0.Track[0]->GetTrackSizeFromSectors();
    AddInfo(table, "Track size", std::to_string(size) + " bytes");
  }
  // The strict test comes first so that the note on empty tracks appears only where they are what
  // breaks the uniformity.
  const char* uniform = disk.IsUniform(false) ? "Yes" : disk.IsUniform(true) ? "Yes (except empty tracks)" : "No";
  AddInfo(table, "Uniform layout", uniform);
  AddInfo(table, "Format analysis", disk.DetectFormat());
  std::string boot = disk.BootableOn();
  if (!boot.empty()) AddInfo(table, "Boot sector", std::move(boot));
  AddInfo(table, "FDC errors", YesNo(disk.HasFDCErrors()));
  // What a copy (or a conversion) must keep beyond plain sectors; each track says its own.
  if (std::string features = CopyFeaturesSummary(DiskCopyFeatures(disk)); !features.empty())
    AddInfo(table, "Copy must keep", std::move(features));
  AddInfo(table, "Is changed", YesNo(Image.IsChanged()));
  // Once the image is changed, the size of the file it came from no longer describes it.
  if (!Image.IsChanged()) AddInfo(table, "File size", std::to_string(Image.FileSize()) + " bytes");
  return table;
}

TDetailTable SpecificationDetailRows(TDSKSpecification& Block) {
  TDetailTable table = KeyValueTable();
  // The getters below report what Read decoded, so it has to run first; this is also why Block is
  // not const.
  Block.Read();
  const TDSKSpecFormat format = Block.GetFormat();
  AddInfo(table, "Format", DSKSpecFormats[std::min<size_t>(format, dsFormatInvalid)]);
  // The fields of an invalid block mean nothing, so only its format is shown.
  if (format == dsFormatInvalid) return table;
  AddInfo(table, "Sided", DSKSpecSides[std::min<size_t>(Block.Side(), dsSideInvalid)]);
  AddInfo(table, "Track mode", DSKSpecTracks[std::min<size_t>(Block.Track(), dsTrackInvalid)]);
  AddInfo(table, "Tracks/side", StrInt(Block.TracksPerSide()));
  AddInfo(table, "Sectors/track", StrInt(Block.SectorsPerTrack()));
  AddInfo(table, "Directory blocks", StrInt(Block.DirectoryBlocks()));
  AddInfo(table, "Reserved tracks", StrInt(Block.ReservedTracks()));
  AddInfo(table, "Gap (format)", StrInt(Block.GapFormat()));
  AddInfo(table, "Gap (read/write)", StrInt(Block.GapReadWrite()));
  AddInfo(table, "Sector size", StrInt(Block.SectorSize()));
  AddInfo(table, "Block size", StrInt(Block.BlockSize()));
  return table;
}

// Each message goes in the value column under an empty key, which lets the key and value layout
// show plain lines.
TDetailTable MessageRows(const std::vector<std::string>& Lines) {
  TDetailTable table = KeyValueTable();
  table.Rows.reserve(Lines.size());
  for (const std::string& line : Lines) AddInfo(table, "", line);
  return table;
}

// The row carries no track pointer of its own; TrackListRows sets it for the rows of a list.
TDetailRow TrackListRow(const TDSKTrack& TrackRef, const TNumberStyle& Style) {
  TDetailRow row;
  row.Cells = {StrInt(TrackRef.Logical),
               StrInt(TrackRef.Track),
               std::to_string(TrackRef.GetTrackSizeFromSectors()),
               StrInt(TrackRef.GetSectors()),
               StrInt(TrackRef.SectorSize),
               StrInt(TrackRef.GapLength),
               StyledFiller(Style, TrackRef.Filler),
               "",
               ""};
  return row;
}

TDetailTable TrackListRows(const TDSKSide& SideRef, const TNumberStyle& Style) {
  TDetailTable table;
  table.Layout = dlTrackList;
  table.ShowHeaders = true;
  table.Columns = TrackListColumns();
  table.Rows.reserve(SideRef.Track.size());
  for (const auto& track : SideRef.Track) {
    TDetailRow row = TrackListRow(*track, Style);
    row.Track = track.get();
    table.Rows.push_back(std::move(row));
  }
  return table;
}

bool SectorSizeIsPlain(const TDSKSector& SectorRef) {
  // All four must hold: the stored length is the advertised one, there is exactly one copy, no gap
  // bytes follow, and there is no marker.
  return static_cast<int32_t>(SectorRef.StoredSize()) == SectorRef.AdvertisedSize() && SectorRef.GetCopyCount() == 1 &&
         SectorRef.GapSize() == 0 && !SectorRef.HasCopyMarker();
}

std::string SectorSizeText(const TDSKSector& SectorRef) {
  const auto size = static_cast<int32_t>(SectorRef.StoredSize());
  if (SectorSizeIsPlain(SectorRef)) return StrInt(size);
  // A mismatch is reported before anything else, so 256 bytes stored where 512 are advertised read
  // "256 (512)" and any copies or gap bytes go unmentioned. The cases below therefore have equal
  // sizes.
  if (size != SectorRef.AdvertisedSize()) return Format("%d (%d)", size, SectorRef.AdvertisedSize());
  if (const uint16_t copies = SectorRef.GetCopyCount(); copies > 1)
    return Format("%d, %d copies", static_cast<int>(SectorRef.CopySize()), copies);
  // An empty string rather than null, so that it can be passed to Format and tested by its first
  // character.
  const char* marker = SectorRef.HasCopyMarker() ? " + 0x7B marker" : "";
  // Gives, for example, "512 + 10 gap bytes + 0x7B marker".
  if (const uint32_t gap = SectorRef.GapSize())
    return Format("%d + %d gap bytes%s", SectorRef.NativeSize(), static_cast<int>(gap), marker);
  if (*marker) return Format("%d%s", static_cast<int>(SectorRef.CopySize()), marker);
  // Left for a copy count of 0 without gap or marker: not plain by the test above, but with
  // nothing to add.
  return StrInt(size);
}

// The code indexes the table directly. One beyond it keeps its number, so 3 is "Extra-high
// density" and 4 is "Unknown (4)", while a recorded 0 is plain "Unknown".
std::string DataRateText(uint8_t DataRate) {
  constexpr std::array<const char*, 4> rates = {"Unknown", "Double density", "High density", "Extra-high density"};
  return DataRate < rates.size() ? rates[DataRate] : Format("Unknown (%d)", DataRate);
}

std::string RecordingModeText(uint8_t RecordingMode) {
  constexpr std::array<const char*, 3> modes = {"Unknown", "FM", "MFM"};
  return RecordingMode < modes.size() ? modes[RecordingMode] : Format("Unknown (%d)", RecordingMode);
}

TDetailTable TrackDetailRows(const TDSKTrack& TrackRef, const TNumberStyle& Style) {
  TDetailTable table = KeyValueTable();
  AddInfo(table, "Logical", StrInt(TrackRef.Logical));
  AddInfo(table, "Physical", StrInt(TrackRef.Track));
  AddInfo(table, "Track side", StrInt(TrackRef.Side));
  AddInfo(table, "Sectors", StrInt(TrackRef.GetSectors()));
  AddInfo(table, "Sector size", StrInt(TrackRef.SectorSize));
  AddInfo(table, "Gap", StrInt(TrackRef.GapLength));
  AddInfo(table, "Filler", StyledFiller(Style, TrackRef.Filler));
  AddInfo(table, "Data rate", DataRateText(TrackRef.DataRate));
  AddInfo(table, "Recording mode", RecordingModeText(TrackRef.RecordingMode));
  // A recorded 0 stands for a length not measured, which a track with sectors must have.
  if (TrackRef.Kept.HasOffsets && TrackRef.Kept.TrackLength)
    AddInfo(table, "Track length", StrInt(TrackRef.Kept.TrackLength) + " bytes");
  else if (TrackRef.Kept.HasOffsets && TrackRef.GetIsFormatted())
    AddInfo(table, "Track length", "None recorded (the offsets are invalid)");
  // A track with several features gets several rows under the same key.
  for (TCopyFeature& feature : TrackCopyFeatures(TrackRef)) AddInfo(table, "Copy must keep", std::move(feature.Text));
  // A track read from flux: how well it decoded, and what each revolution gave.
  if (const flux::TTrackDecode* decode = TrackRef.FluxDecode.get()) {
    AddInfo(table, "Flux decode", flux::TrackDecodeText(*decode));
    // Revolutions are stored from 0 and shown from 1.
    for (size_t r = 0; r < decode->Revolutions.size(); ++r)
      AddInfo(table, Format("Revolution %d", static_cast<int>(r + 1)),
              flux::RevolutionDecodeText(decode->Revolutions[r]));
  }
  return table;
}

// Only tracks that carry a flux decode give a row, so an image from any other source gives an
// empty table. Cylinder and head are those in the decode record, not the track's place in the
// model.
TDetailTable FluxDecodeRows(const TDSKImage& Image) {
  TDetailTable table = KeyValueTable();
  for (const auto& side : Image.Disk().Side)
    for (const auto& track : side->Track)
      if (const flux::TTrackDecode* decode = track->FluxDecode.get())
        AddInfo(table, Format("Cylinder %d side %d", decode->Cylinder, decode->Head), flux::TrackDecodeText(*decode));
  return table;
}

TDetailRow SectorListRow(const TDSKSector& SectorRef, const TNumberStyle& Style) {
  TDetailRow row;
  std::string dataSize = SectorSizeText(SectorRef);
  // The cells follow the order of SectorListColumns, with an empty one for the blank last column;
  // SectorListRows relies on that last cell when it inserts an offset.
  row.Cells = {StrInt(SectorRef.Sector),
               StrInt(SectorRef.Track),
               StrInt(SectorRef.Side),
               StyledByte(Style, SectorRef.ID),
               StrInt(SectorRef.FDCSize),
               StyledByte(Style, SectorRef.FDCStatus[1]) + ", " + StyledByte(Style, SectorRef.FDCStatus[2]),
               std::move(dataSize),
               DSKSectorStatus[std::min<size_t>(SectorRef.GetStatus(), DSKSectorStatus.size() - 1)],
               ""};
  return row;
}

TDetailTable SectorListRows(const TDSKTrack& TrackRef, const TNumberStyle& Style) {
  TDetailTable table;
  table.Layout = dlSectorList;
  table.ShowHeaders = true;
  table.Columns = SectorListColumns();
  table.Rows.reserve(TrackRef.Sector.size());
  // Offsets where the file recorded them for a sector that is still the one read.
  bool offsets = false;
  // Decided for the whole track before any row is built, so that all rows have as many cells as
  // there are columns even when only some sectors have an offset. A negative offset means there is
  // none.
  for (size_t k = 0; k < TrackRef.Sector.size() && !offsets; ++k) offsets = TrackRef.SectorOffset(k) >= 0;
  // Goes in before the blank last column: of the nine columns, Offset takes index 8 and the blank
  // one moves to 9.
  if (offsets) table.Columns.insert(table.Columns.end() - 1, {"Offset", daRight});
  for (size_t k = 0; k < TrackRef.Sector.size(); ++k) {
    TDetailRow row = SectorListRow(*TrackRef.Sector[k], Style);
    row.Sector = TrackRef.Sector[k].get();
    const int32_t offset = TrackRef.SectorOffset(k);
    std::string cell = offset >= 0 ? StrInt(offset) : "";
    // An offset a strict reader refuses says why.
    if (const char* problem = TrackRef.SectorOffsetProblem(k)) cell += std::string(" (invalid: ") + problem + ")";
    // The same place as the column above; the two insertions must stay in step.
    if (offsets) row.Cells.insert(row.Cells.end() - 1, std::move(cell));
    table.Rows.push_back(std::move(row));
  }
  return table;
}

namespace {

// Hex and text rows of Bytes; with StopAtEof the text column ends at the first 0x1A,
// as a CP/M text file does, while the hex goes on to the last byte.
TDetailTable DataRows(const std::vector<uint8_t>& Bytes, int32_t BytesPerLine, const std::string& NonDisplay,
                      bool StopAtEof, const TNumberStyle& Style) {
  TDetailTable table;
  table.Layout = dlSectorData;
  table.ShowHeaders = true;
  table.Columns = SectorDataColumns();

  // At least one byte per line, because a step of 0 would never end the loop. The limit is applied
  // while the value is signed, before a negative one could turn into a huge size.
  const size_t perLine = static_cast<size_t>(std::max<int32_t>(BytesPerLine, 1));
  const size_t total = Bytes.size();
  // Outlives the row loop: once the end is met, later rows keep their hex but have an empty text
  // cell.
  bool ended = false;
  // Rounds up: 100 bytes at 16 per line make 7 rows, the last holding the 4 bytes from offset 96.
  table.Rows.reserve((total + perLine - 1) / perLine);
  for (size_t offset = 0; offset < total; offset += perLine) {
    const size_t count = std::min(perLine, total - offset);
    std::string hex;
    // Two digits and a space for each byte.
    hex.reserve(count * 3);
    std::string text;
    // NonDisplay may be longer than one character, so the text can outgrow the byte count; an
    // empty one drops such bytes from the text.
    text.reserve(count * std::max<size_t>(NonDisplay.size(), 1));
    for (size_t i = offset; i < offset + count; ++i) {
      const uint8_t b = Bytes[i];
      hex += HexDigits[b >> 4];
      hex += HexDigits[b & 0x0F];
      hex += ' ';
      // Set before the text is added, so the 0x1A itself doesn't show there either.
      ended = ended || (StopAtEof && b == 0x1A);
      if (ended) continue;
      // Only control codes are replaced. Bytes from 0x7F up go into the text unchanged.
      if (b >= 32)
        text += static_cast<char>(b);
      else
        text += NonDisplay;
    }
    TDetailRow row;
    row.Cells.reserve(3);
    row.Cells.push_back(StyledOffset(Style, static_cast<uint32_t>(offset)));
    row.Cells.push_back(std::move(hex));
    row.Cells.push_back(std::move(text));
    table.Rows.push_back(std::move(row));
  }
  return table;
}

}  // namespace

TDetailTable SectorDataRows(const TDSKSector& SectorRef, int32_t BytesPerLine, const std::string& NonDisplay,
                            const TNumberStyle& Style, int32_t Copy) {
  // A copy number from 0 shows that copy alone; a negative one shows all the sector stores.
  if (Copy >= 0)
    return DataRows(SectorRef.CopyData(static_cast<uint16_t>(Copy)), BytesPerLine, NonDisplay, false, Style);
  // Copy out once: the stored buffer may be shorter than DataSize, and the rest reads as zero.
  std::vector<uint8_t> bytes(SectorRef.DataSize());
  if (!bytes.empty()) SectorRef.Data.CopyTo(0, bytes.data(), bytes.size());
  // More holds the bytes that follow the first DataSize ones. With 512 there and 1024 in More, the
  // buffer grows to 1536 and More lands at offset 512. This needs StoredSize to be at least the
  // sum of the two, or the copy would run past the buffer.
  if (SectorRef.MoreSize()) {
    bytes.resize(SectorRef.StoredSize());
    SectorRef.More.CopyTo(0, bytes.data() + SectorRef.DataSize(), SectorRef.MoreSize());
  }
  return DataRows(bytes, BytesPerLine, NonDisplay, false, Style);
}

TDetailTable FileDataRows(const std::vector<uint8_t>& Bytes, int32_t BytesPerLine, const std::string& NonDisplay,
                          const TNumberStyle& Style) {
  // Only files stop their text at the end mark; in a sector 0x1A is a byte like any other.
  return DataRows(Bytes, BytesPerLine, NonDisplay, true, Style);
}

std::vector<std::string> FDCErrorNames(const TDSKSector& SectorRef) {
  // Register is the index into FDCStatus, so 1 is ST1 and 2 is ST2.
  struct TFlag {
    int Register;
    uint8_t Bit;
    const char* Name;
  };
  // The uPD765's ST1 and ST2 bits that mark a failed or unusual read.
  static constexpr TFlag flags[] = {
      {1, 0x80, "End of cylinder"},
      {1, 0x20, "Data error in ID or data field"},
      {1, 0x10, "Overrun"},
      {1, 0x04, "No data"},
      {1, 0x02, "Not writable"},
      {1, 0x01, "Missing address mark"},
      {2, 0x40, "Deleted data (control mark)"},
      {2, 0x20, "Data error in data field"},
      {2, 0x10, "Wrong cylinder"},
      {2, 0x02, "Bad cylinder"},
      {2, 0x01, "Missing data address mark"},
  };
  std::vector<std::string> names;
  // Each set bit adds its own name, ST1 before ST2. An ST1 of 0x24 gives the data error and "No
  // data"; a data field error that sets 0x20 in both registers gives two names.
  for (const TFlag& flag : flags)
    if (SectorRef.FDCStatus[flag.Register] & flag.Bit) names.emplace_back(flag.Name);
  return names;
}

std::vector<std::string> SectorSummary(const TDSKSector& SectorRef, const TNumberStyle& Style) {
  // Numbered as the tree and the map number them: the track's place on its side.
  const TDSKTrack* track = SectorRef.ParentTrack();
  // Stays 0 for a sector that has no parent track or side.
  int32_t trackIndex = 0;
  if (track && track->ParentSide()) {
    const auto& tracks = track->ParentSide()->Track;
    // Found by address, because the numbers a track or sector records need not match its place on
    // the side.
    for (size_t t = 0; t < tracks.size(); ++t)
      if (tracks[t].get() == track) trackIndex = static_cast<int32_t>(t);
  }
  std::vector<std::string> lines;
  lines.push_back(Format("Track %d, sector %d", trackIndex, SectorRef.Sector));
  // Track and side here are the values in the sector's ID, which on protected disks can differ
  // from where the sector really lies.
  lines.push_back("ID " + StyledByte(Style, SectorRef.ID) +
                  Format(" (track %d, side %d), FDC size %d", SectorRef.Track, SectorRef.Side, SectorRef.FDCSize));
  const int32_t size = SectorRef.DataSize();
  const int32_t advertised = SectorRef.AdvertisedSize();
  // The advertised size is added only when it differs, as in "Data size 256 (512)".
  lines.push_back(size == advertised ? Format("Data size %d", size) : Format("Data size %d (%d)", size, advertised));
  lines.push_back(std::string("Status ") +
                  DSKSectorStatus[std::min<size_t>(SectorRef.GetStatus(), DSKSectorStatus.size() - 1)]);
  lines.push_back("FDC flags " + StyledByte(Style, SectorRef.FDCStatus[1]) + ", " +
                  StyledByte(Style, SectorRef.FDCStatus[2]));
  for (const std::string& name : FDCErrorNames(SectorRef)) lines.push_back("FDC error: " + name);
  // Copies and gap bytes as the model reads the stored length, so the map and the lists agree.
  if (const uint16_t copies = SectorRef.GetCopyCount(); copies > 1) lines.push_back(Format("Copies %d", copies));
  // The declaration is also the test, so a gap of 0 adds no line.
  if (const uint32_t gap = SectorRef.GapSize()) lines.push_back(Format("Gap bytes %d", static_cast<int>(gap)));
  if (SectorRef.HasCopyMarker()) lines.push_back("Marker byte 0x7B");
  return lines;
}

// The sides are checked first so that a disk without any is never asked for its specification. The
// block is read again on each call, which is why the image can't be const.
bool HasSpecificationNode(TDSKImage& Image) {
  TDSKDisk& disk = Image.Disk();
  return disk.GetSides() > 0 && disk.Specification().Read() != dsFormatInvalid;
}

// Messages alone are not enough: a disk without sides gets no node for them.
bool HasMessagesNode(const TDSKImage& Image) { return Image.Disk().GetSides() > 0 && !Image.Messages.empty(); }

}  // namespace quilvane
