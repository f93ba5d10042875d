// The texts of the detail views: key/value facts, the track and sector lists, and the
// hex and text rows of a sector.

#include <gtest/gtest.h>

#include "Containers.h"
#include "DSKFormat.h"
#include "DetailRows.h"
#include "DskBuilder.h"

using namespace quilvane;

namespace {

using Cells = std::vector<std::string>;
using Pairs = std::vector<std::pair<std::string, std::string>>;

// Keeps the rows in order, so comparing the result checks their sequence as well as their texts. A
// row without two cells fails the test, and at() throws rather than read past the end.
Pairs KeyValues(const TDetailTable& Table) {
  Pairs out;
  for (const TDetailRow& row : Table.Rows) {
    EXPECT_EQ(row.Cells.size(), 2u);
    out.emplace_back(row.Cells.at(0), row.Cells.at(1));
  }
  return out;
}

// Gives the value of the first row with this key. The marker for a missing key lets a case demand
// that a row is not there.
std::string ValueOf(const TDetailTable& Table, const std::string& Key) {
  for (const TDetailRow& row : Table.Rows)
    if (row.Cells.at(0) == Key) return row.Cells.at(1);
  return "<absent>";
}

// The first sector in list order, whatever its ID, as a writable reference into the image. The
// image must have a side, a track and a sector; nothing here checks that.
TDSKSector& FirstSector(TDSKImage& Image) { return *Image.Disk().Side[0]->Track[0]->Sector[0]; }

// Sets the sector's size to the number of bytes given. A caller that needs a full-sized sector has
// to set the size again afterwards.
void SetBytes(TDSKSector& Sector, const std::vector<uint8_t>& Bytes) {
  Sector.SetDataSize(static_cast<uint16_t>(Bytes.size()));
  Sector.Data.Assign(0, Bytes.data(), Bytes.size());
}

// ---- columns ------------------------------------------------------------------------

TEST(DetailRows, ColumnCaptionsAndAlignment) {
  struct Case {
    std::vector<TDetailColumn> Columns;
    std::vector<std::string> Captions;
    std::string Alignments;  // L or R per column
  };
  // The last column of the track and sector lists has no caption but still counts: the rows tested
  // below have nine cells, the last one empty. Status is the only left-aligned column in the
  // sector list.
  const std::vector<Case> cases = {
      {KeyValueColumns(), {"Key", "Value"}, "LL"},
      {TrackListColumns(),
       {"Logical", "Physical", "Track side", "Sectors", "Sector size", "Gap", "Filler", "Interleave", ""},
       "RRRRRRRRR"},
      {SectorListColumns(),
       {"Sector", "Track", "Side", "ID", "FDC size", "FDC flags", "Data size", "Status", ""},
       "RRRRRRRLR"},
      {SectorDataColumns(), {"Off", "Hex", "ASCII"}, "RLL"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> captions;
    std::string alignments;
    for (const TDetailColumn& column : c.Columns) {
      captions.push_back(column.Caption);
      // Any alignment other than daLeft counts as R.
      alignments += column.Align == daLeft ? 'L' : 'R';
    }
    EXPECT_EQ(captions, c.Captions);
    EXPECT_EQ(alignments, c.Alignments) << c.Captions[0];
  }
}

// Key/value and message tables hide their column headers, while the two lists show them.
TEST(DetailRows, LayoutsAndHeaders) {
  auto image = test::MakeImage(1, 2, 2, 512);
  EXPECT_FALSE(ImageDetailRows(*image).ShowHeaders);
  EXPECT_EQ(ImageDetailRows(*image).Layout, dlKeyValue);
  EXPECT_FALSE(MessageRows({"x"}).ShowHeaders);
  const TDetailTable tracks = TrackListRows(*image->Disk().Side[0]);
  EXPECT_TRUE(tracks.ShowHeaders);
  EXPECT_EQ(tracks.Layout, dlTrackList);
  const TDetailTable sectors = SectorListRows(*image->Disk().Side[0]->Track[0]);
  EXPECT_TRUE(sectors.ShowHeaders);
  EXPECT_EQ(sectors.Layout, dlSectorList);
  EXPECT_EQ(SectorDataRows(FirstSector(*image), 8, "?").Layout, dlSectorData);
}

// ---- sector data --------------------------------------------------------------------

TEST(SectorDataRows, RowCountsAndOffsets) {
  struct Case {
    uint16_t Size;
    int32_t BytesPerLine;
    size_t Rows;
    std::string LastOffset;
    size_t LastBytes;
  };
  // The row count is the size divided by the width, rounded up. 128 bytes at 24 a row make five
  // full rows and a sixth with 8 bytes from offset 120. A width of 0 or less works as 1, so 10
  // bytes at -5 give ten rows.
  const std::vector<Case> cases = {
      {512, 8, 64, "504", 8},     {512, 16, 32, "496", 16}, {128, 24, 6, "120", 8},       {1, 255, 1, "0", 1},
      {255, 255, 1, "0", 255},    {256, 255, 2, "255", 1},  {32768, 8, 4096, "32760", 8}, {32768, 1, 32768, "32767", 1},
      {6144, 0, 6144, "6143", 1}, {10, -5, 10, "9", 1},
  };
  for (const Case& c : cases) {
    // The size is also the sector size of the new image, so sizes that are no power of two, such
    // as 1 or 255, are covered too.
    auto image = test::MakeImage(1, 1, 1, c.Size);
    const TDetailTable table = SectorDataRows(FirstSector(*image), c.BytesPerLine, "?");
    ASSERT_EQ(table.Rows.size(), c.Rows) << c.Size << "/" << c.BytesPerLine;
    const TDetailRow& last = table.Rows.back();
    ASSERT_EQ(last.Cells.size(), 3u);
    EXPECT_EQ(last.Cells[0], c.LastOffset);
    EXPECT_EQ(last.Cells[1].size(), c.LastBytes * 3) << "two digits and a blank per byte";
    // One character a byte holds here because the replacement text is a single character.
    EXPECT_EQ(last.Cells[2].size(), c.LastBytes);
    // The same lower limit of 1 that the rows are expected to use, so the offsets can be worked
    // out for widths of 0 and -5.
    const size_t step = static_cast<size_t>(std::max(c.BytesPerLine, 1));
    // A fatal check inside the loop stops at the first wrong offset; otherwise one mistake could
    // report up to 32768 failures.
    for (size_t r = 0; r < table.Rows.size(); ++r) ASSERT_EQ(table.Rows[r].Cells[0], std::to_string(r * step));
  }
}

TEST(SectorDataRows, HexAndTextCells) {
  // A letter, a blank, control bytes, and bytes from 0x7F up, in an order that shows which of them
  // are replaced.
  const std::vector<uint8_t> bytes = {0x41, 0x0D, 0x20, 0x7F, 0xE9, 0x00, 0x1F, 0xFF};
  struct Case {
    std::string NonDisplay;
    std::string Text;
  };
  // Only the bytes below 0x20 are replaced: 0x0D, 0x00 and 0x1F. The blank, 0x7F and the high
  // bytes pass through as they are. An empty replacement drops the control bytes, so eight bytes
  // give five characters and the text no longer lines up with the hex.
  const std::vector<Case> cases = {
      {"?", "A? \x7F\xE9??\xFF"},
      {"", "A \x7F\xE9\xFF"},
      {".", "A. \x7F\xE9..\xFF"},
  };
  for (const Case& c : cases) {
    auto image = test::MakeImage(1, 1, 1, 512);
    SetBytes(FirstSector(*image), bytes);
    const TDetailTable table = SectorDataRows(FirstSector(*image), 8, c.NonDisplay);
    ASSERT_EQ(table.Rows.size(), 1u);
    // The hex cell is the same in all cases, since the replacement text touches only the last
    // column.
    EXPECT_EQ(table.Rows[0].Cells, (Cells{"0", "41 0D 20 7F E9 00 1F FF ", c.Text})) << c.NonDisplay;
  }
}

TEST(SectorDataRows, ShowsOnlyDataSizeBytesAndZerosPastWhatIsStored) {
  auto image = test::MakeImage(1, 1, 1, 512);
  TDSKSector& sector = FirstSector(*image);
  // Clearing first removes the 512 bytes the image was made with, so only the two bytes assigned
  // next are stored.
  sector.Data.Clear();
  sector.Data.Assign(0, std::vector<uint8_t>{0x4A, 0x4B}.data(), 2);
  sector.SetDataSize(4);  // two bytes stored, two that were never written
  const TDetailTable table = SectorDataRows(sector, 8, "?");
  ASSERT_EQ(table.Rows.size(), 1u);
  // The two bytes never written read as zeros: 00 in the hex cell and, being control bytes, as the
  // replacement in the text.
  EXPECT_EQ(table.Rows[0].Cells, (Cells{"0", "4A 4B 00 00 ", "JK??"}));

  // A sector of size 0 gives no rows at all, not one empty row.
  sector.SetDataSize(0);
  EXPECT_TRUE(SectorDataRows(sector, 8, "?").Rows.empty());
}

TEST(SectorDataRows, LargestSectorSplitsIntoRowsInOrder) {
  auto image = test::MakeImage(1, 1, 1, 32768);
  TDSKSector& sector = FirstSector(*image);
  // Each byte holds the number of its 128-byte row, and 32767 / 128 = 255 still fits a byte. A row
  // out of place would therefore show the wrong contents.
  for (size_t i = 0; i < 32768; ++i) sector.Data[i] = static_cast<uint8_t>(i / 128);
  const TDetailTable table = SectorDataRows(sector, 128, "");
  ASSERT_EQ(table.Rows.size(), 256u);
  // Row 0x41 is row 65 and starts at 65 * 128 = 8320. It is filled with 0x41, the letter A, so its
  // text is 128 times that letter.
  EXPECT_EQ(table.Rows[0x41].Cells[0], "8320");
  EXPECT_EQ(table.Rows[0x41].Cells[2], std::string(128, 'A'));
  EXPECT_EQ(table.Rows[255].Cells[1].substr(0, 6), "FF FF ");
}

// ---- track and sector lists ---------------------------------------------------------

TEST(TrackListRows, CellsOfEachTrack) {
  // Side 1 of a two-sided image is used so that logical and physical track numbers differ.
  auto image = test::MakeImage(2, 3, 9, 512, 0x00);
  TDSKSide& side = *image->Disk().Side[1];
  // An unformatted track stays in the list. Its size and sector count become 0, while its sector
  // size, gap and filler are still shown.
  side.Track[2]->Unformat();
  side.Track[1]->Filler = 0xE5;
  side.Track[1]->GapLength = 0x2A;
  side.Track[1]->Track = 77;  // what the file's header recorded, not the index

  const TDetailTable table = TrackListRows(side);
  ASSERT_EQ(table.Rows.size(), 3u);
  // The logical number counts across both sides, track * 2 + side, which gives 1, 3 and 5 for side
  // 1. The track size is 9 * 512 = 4608.
  EXPECT_EQ(table.Rows[0].Cells, (Cells{"1", "0", "4608", "9", "512", "78", "&00", "", ""}));
  EXPECT_EQ(table.Rows[1].Cells, (Cells{"3", "77", "4608", "9", "512", "42", "&E5", "", ""}));
  EXPECT_EQ(table.Rows[2].Cells, (Cells{"5", "2", "0", "0", "512", "78", "&00", "", ""}));
  // Each row points back to the track it was made from, and a track row has no sector.
  for (size_t t = 0; t < 3; ++t) {
    EXPECT_EQ(table.Rows[t].Track, side.Track[t].get());
    EXPECT_EQ(table.Rows[t].Sector, nullptr);
  }
}

TEST(SectorListRows, CellsOfUnusualSectors) {
  // Loaded, so each sector's declared size is what the file said.
  test::TrackSpec track;
  // The status texts depend on this filler: a sector filled with 0xE5 matches it, one filled with
  // 0x00 does not.
  track.Filler = 0xE5;
  // One sector for each status in turn: filled with the track's filler, holding mixed bytes,
  // filled evenly with another byte, and without any data.
  track.Sectors = {
      {.C = 0,
       .H = 0,
       .R = 0xC1,
       .N = 2,
       .ST1 = 0x40,
       .ST2 = 0x80,
       .Length = 512,
       .Bytes = std::vector<uint8_t>(512, 0xE5)},
      {.C = 5, .H = 1, .R = 0x41, .N = 6, .ST1 = 0, .ST2 = 0, .Length = 8192, .Bytes = {1, 2, 3}},
      {.C = 0, .H = 0, .R = 3, .N = 2, .ST1 = 0, .ST2 = 0, .Length = 512, .Bytes = std::vector<uint8_t>(512, 0x00)},
      {.C = 0, .H = 0, .R = 4, .N = 0, .ST1 = 0, .ST2 = 0, .Length = 0, .Bytes = {}},
  };
  const std::vector<uint8_t> block = test::TrackBlock(track, true);
  // The header's size table gives a track's length in units of 256 bytes in one byte, so the
  // block's size is divided before it goes in.
  std::vector<uint8_t> file = test::DiskHeader(true, 1, 1, 0, {static_cast<uint8_t>(block.size() / 256)});
  test::Append(file, block);
  test::Loaded loaded = test::LoadBytes(file);
  ASSERT_TRUE(loaded.Ok);
  TDSKTrack& t = *loaded.Image->Disk().Side[0]->Track[0];
  t.Sector[1]->SetDataSize(6144);  // as the sector properties dialog leaves an 8K sector

  const TDetailTable table = SectorListRows(t);
  ASSERT_EQ(table.Rows.size(), 4u);
  // IDs and flags are decimal in the default style: 0xC1 is 193, and the status bytes 0x40 and
  // 0x80 are 64 and 128.
  EXPECT_EQ(table.Rows[0].Cells, (Cells{"0", "0", "0", "193", "2", "64, 128", "512", "Formatted (track filler)", ""}));
  // Where the data held differs from the size the file declared, the declared size follows in
  // brackets. The FDC size stays 6, as the file gave it.
  EXPECT_EQ(table.Rows[1].Cells, (Cells{"1", "5", "1", "65", "6", "0, 0", "6144 (8192)", "Formatted (in use)", ""}));
  EXPECT_EQ(table.Rows[2].Cells, (Cells{"2", "0", "0", "3", "2", "0, 0", "512", "Formatted (odd filler)", ""}));
  EXPECT_EQ(table.Rows[3].Cells, (Cells{"3", "0", "0", "4", "0", "0, 0", "0", "Unformatted", ""}));
  for (size_t s = 0; s < 4; ++s) EXPECT_EQ(table.Rows[s].Sector, t.Sector[s].get());
}

TEST(SectorListRows, UnformattedSectorKeepsItsIdAndShowsBothSizes) {
  auto image = test::MakeImage(1, 1, 1, 512);
  TDSKSector& sector = FirstSector(*image);
  sector.ID = 9;
  sector.Unformat();
  // Unformatting takes the FDC size to 0 along with the data size, but the ID of 9 stays.
  EXPECT_EQ(SectorListRow(sector).Cells, (Cells{"0", "0", "0", "9", "0", "0, 0", "0", "Unformatted", ""}));
}

// ---- image details ------------------------------------------------------------------

TEST(ImageDetailRows, ImageWithoutSidesShowsThreeRows) {
  TDSKImage image;
  // Without a side the rows about tracks, capacity and sectors are left out altogether, not shown
  // as zeros.
  EXPECT_EQ(KeyValues(ImageDetailRows(image)),
            (Pairs{{"Creator", image.Creator()}, {"Format", "Standard DSK"}, {"Sides", "0"}}));
  image.FileFormat = diNotYetSaved;
  EXPECT_EQ(ValueOf(ImageDetailRows(image), "Format"), "Not yet saved");
}

TEST(ImageDetailRows, DoubleSidedUniformImage) {
  auto image = test::MakeImage(2, 40, 9, 512);
  // This fixes the full set of rows and their order. 2 * 40 * 9 sectors of 512 bytes are 368640
  // bytes, or 360 KB. The creator, the analysis and the boot sector are asked of the image itself,
  // so their wording is not fixed here.
  EXPECT_EQ(KeyValues(ImageDetailRows(*image)), (Pairs{{"Creator", image->Creator()},
                                                       {"Format", "Standard DSK"},
                                                       {"Sides", "2"},
                                                       {"Tracks on side 0", "40"},
                                                       {"Tracks on side 1", "40"},
                                                       {"Tracks total", "80"},
                                                       {"Formatted capacity", "360 KB"},
                                                       {"Track size", "4608 bytes"},
                                                       {"Uniform layout", "Yes"},
                                                       {"Format analysis", image->Disk().DetectFormat()},
                                                       {"Boot sector", image->Disk().BootableOn()},
                                                       {"FDC errors", "No"},
                                                       {"Is changed", "No"},
                                                       {"File size", "0 bytes"}}));
}

// Each case changes one thing in a plain 40-track image and looks at one row, which ties each text
// to the part of the model it comes from.
TEST(ImageDetailRows, RowsFollowTheModel) {
  struct Case {
    const char* Name;
    // A plain function pointer is enough because the lambdas capture nothing.
    void (*Change)(TDSKImage&);
    std::string Key;
    std::string Value;
  };
  // The plain image holds 360 * 512 = 184320 bytes, exactly 180 KB, so one byte less must show
  // 179. An empty track still leaves the layout uniform with a remark, but the track size row goes
  // away because the tracks no longer share one size.
  const std::vector<Case> cases = {
      {"single side has no per-side rows", [](TDSKImage&) {}, "Tracks on side 0", "<absent>"},
      {"empty track", [](TDSKImage& i) { i.Disk().Side[0]->Track[39]->Unformat(); }, "Uniform layout",
       "Yes (except empty tracks)"},
      {"empty track breaks the track size", [](TDSKImage& i) { i.Disk().Side[0]->Track[39]->Unformat(); }, "Track size",
       "<absent>"},
      {"odd sector size", [](TDSKImage& i) { i.Disk().Side[0]->Track[3]->Sector[2]->SetDataSize(256); },
       "Uniform layout", "No"},
      {"capacity rounds down", [](TDSKImage& i) { i.Disk().Side[0]->Track[3]->Sector[2]->SetDataSize(511); },
       "Formatted capacity", "179 KB"},
      {"status bytes", [](TDSKImage& i) { i.Disk().Side[0]->Track[7]->Sector[4]->FDCStatus[2] = 0x40; }, "FDC errors",
       "Yes"},
      {"changed", [](TDSKImage& i) { i.SetIsChanged(true); }, "Is changed", "Yes"},
      {"changed hides the file size", [](TDSKImage& i) { i.SetIsChanged(true); }, "File size", "<absent>"},
      {"blank boot sector", [](TDSKImage& i) { FirstSector(i).FillSector(0xE5); }, "Boot sector", "None"},
  };
  for (const Case& c : cases) {
    // A new image for each case keeps one change from affecting the next.
    auto image = test::MakeImage(1, 40, 9, 512);
    c.Change(*image);
    EXPECT_EQ(ValueOf(ImageDetailRows(*image), c.Key), c.Value) << c.Name;
  }
}

TEST(ImageDetailRows, TrackSizesPast64KilobytesDoNotWrap) {
  // Two 32768-byte sectors a track: exactly 65536 bytes, the first size a 16-bit sum loses.
  auto image = test::MakeImage(1, 2, 2, 32768);
  const TDSKTrack& track = *image->Disk().Side[0]->Track[0];
  // 2 * 32768 = 65536 would be 0 in 16 bits, so the sum needs a wider type. The rows below depend
  // on the same sum.
  EXPECT_EQ(track.GetTrackSizeFromSectors(), 65536u);
  EXPECT_EQ(ValueOf(ImageDetailRows(*image), "Formatted capacity"), "128 KB");
  EXPECT_EQ(ValueOf(ImageDetailRows(*image), "Track size"), "65536 bytes");
  EXPECT_EQ(TrackListRow(track).Cells[2], "65536");
  // Tracks that differ only by 64 KB are not the same size.
  image->Disk().Side[0]->Track[1]->SetSectors(4);
  // Four sectors of 32768 bytes make 131072. In 16 bits both tracks would come to 0 and look
  // equal.
  for (auto& sector : image->Disk().Side[0]->Track[1]->Sector) sector->SetDataSize(32768);
  EXPECT_FALSE(image->Disk().IsTrackSizeUniform());
  EXPECT_EQ(ValueOf(ImageDetailRows(*image), "Track size"), "<absent>");
  // 64 KB on the first track and 128 KB on the second.
  EXPECT_EQ(ValueOf(ImageDetailRows(*image), "Formatted capacity"), "192 KB");
}

TEST(ImageDetailRows, CorruptImageSaysSo) {
  // A sector declaring more than a sector can hold loads with a message and the flag.
  test::TrackSpec track;
  // The sector is described as sound here, so the block is well formed but for the length patched
  // in below.
  track.Sectors = {{.C = 0, .H = 0, .R = 1, .N = 2, .ST1 = 0, .ST2 = 0, .Length = 512, .Bytes = {}}};
  std::vector<uint8_t> block = test::TrackBlock(track, true);
  // The length is stored low byte first, so 0x01 and then 0x81 make 0x8101, or 33025 bytes.
  block[0x18 + 6] = 0x01;  // SIB data length 0x8101: past 32768
  block[0x18 + 7] = 0x81;
  std::vector<uint8_t> file = test::DiskHeader(true, 1, 1, 0, {static_cast<uint8_t>(block.size() / 256)});
  test::Append(file, block);
  test::Loaded loaded = test::LoadBytes(file);
  // The load itself succeeds; the damage is told only by the flag and the messages.
  ASSERT_TRUE(loaded.Ok);
  ASSERT_TRUE(loaded.Image->Corrupt());
  EXPECT_EQ(ValueOf(ImageDetailRows(*loaded.Image), "Format"), "Extended DSK (Corrupt)");
  EXPECT_TRUE(HasMessagesNode(*loaded.Image));
  const TDetailTable messages = MessageRows(loaded.Image->Messages);
  ASSERT_FALSE(messages.Rows.empty());
  // A message row leaves its first cell empty and puts the text in the second.
  EXPECT_EQ(messages.Rows[0].Cells, (Cells{"", loaded.Image->Messages[0]}));
}

// ---- specification ------------------------------------------------------------------

TEST(SpecificationDetailRows, ReadsTheBlockOfTheFirstSector) {
  auto image = test::MakeImage(1, 40, 9, 512);
  SetBytes(FirstSector(*image), {0x00, 0x00, 0x28, 0x09, 0x02, 0x01, 0x03, 0x02, 0x2A, 0x52, 0, 0, 0, 0, 0, 0});
  // SetBytes has cut the sector down to the 16 bytes of the block, so its full size is put back.
  FirstSector(*image).SetDataSize(512);
  EXPECT_TRUE(HasSpecificationNode(*image));
  EXPECT_EQ(KeyValues(SpecificationDetailRows(image->Disk().Specification())),
            (Pairs{{"Format", "Amstrad PCW/+3 DD/SS/ST"},
                   {"Sided", "Single"},
                   {"Track mode", "Single"},
                   {"Tracks/side", "40"},
                   {"Sectors/track", "9"},
                   {"Directory blocks", "2"},
                   {"Reserved tracks", "1"},
                   {"Gap (format)", "82"},
                   {"Gap (read/write)", "42"},
                   {"Sector size", "512"},
                   {"Block size", "1024"}}));

  // The block goes away when the sector changes: one row, read afresh.
  FirstSector(*image).Data[0] = 0xE5;
  // The same image is asked again after the change, so an answer kept from the first call would
  // fail here.
  EXPECT_FALSE(HasSpecificationNode(*image));
  EXPECT_EQ(KeyValues(SpecificationDetailRows(image->Disk().Specification())), (Pairs{{"Format", "Invalid"}}));
}

// Goes through the images that have no specification to show, then two that have one for different
// reasons.
TEST(SpecificationDetailRows, NodeNeedsASideAndAFirstSector) {
  TDSKImage empty;
  EXPECT_FALSE(HasSpecificationNode(empty));
  // Messages alone are not enough for a messages node; the image must also have a side.
  empty.Messages.push_back("a problem");
  EXPECT_FALSE(HasMessagesNode(empty)) << "an image without sides is a bare node";

  // The tracks exist here but have no sectors, so there is no first sector to read.
  auto unformatted = test::MakeImage(1, 2, 0, 512);
  EXPECT_FALSE(HasSpecificationNode(*unformatted));

  auto blank = test::MakeImage(1, 2, 9, 512);
  // The first sector is still in the list, unlike in the image above, but has no data.
  FirstSector(*blank).Unformat();
  EXPECT_FALSE(HasSpecificationNode(*blank)) << "a first sector without data holds no block";

  auto cpc = test::MakeImage(1, 40, 9, 512);
  // All the IDs of the track are moved into the range CPC system disks use, as the layout is told
  // by the IDs and not by the sector's contents.
  for (auto& sector : cpc->Disk().Side[0]->Track[0]->Sector) sector->ID = static_cast<uint8_t>(sector->ID + 0x40);
  // With 0xE5 as its first byte the sector holds no valid block, so the specification found can
  // only come from the IDs.
  FirstSector(*cpc).Data[0] = 0xE5;
  EXPECT_TRUE(HasSpecificationNode(*cpc)) << "a CPC system disk's IDs imply its layout";
  EXPECT_EQ(KeyValues(SpecificationDetailRows(cpc->Disk().Specification())),
            (Pairs{{"Format", "Amstrad CPC DD/SS/ST system"},
                   {"Sided", "Single"},
                   {"Track mode", "Single"},
                   {"Tracks/side", "40"},
                   {"Sectors/track", "9"},
                   {"Directory blocks", "2"},
                   {"Reserved tracks", "2"},
                   {"Gap (format)", "82"},
                   {"Gap (read/write)", "42"},
                   {"Sector size", "512"},
                   {"Block size", "1024"}}));

  auto image = test::MakeImage(2, 2, 9, 512);
  FirstSector(*image).Data[0] = 0x03;
  EXPECT_TRUE(HasSpecificationNode(*image));
  EXPECT_EQ(ValueOf(SpecificationDetailRows(image->Disk().Specification()), "Format"), "Amstrad PCW DD/DS/DT");
}

TEST(FileDataRows, TextEndsAtTheSoftEndOfFileWhileHexGoesOn) {
  const std::vector<uint8_t> bytes = {'A', 1, 'B', 0x1A, 'C', 'D', 'E'};
  // The 0x1A is the fourth byte and so ends the first row. Its hex is still shown, but the text
  // stops before it, and the next row has hex and an empty text cell.
  const TDetailTable table = FileDataRows(bytes, 4, ".");
  EXPECT_EQ(table.Layout, dlSectorData);
  ASSERT_EQ(table.Rows.size(), 2u);
  EXPECT_EQ(table.Rows[0].Cells, (std::vector<std::string>{"0", "41 01 42 1A ", "A.B"}));
  EXPECT_EQ(table.Rows[1].Cells, (std::vector<std::string>{"4", "43 44 45 ", ""}));
  // An empty file gives a table without rows.
  EXPECT_TRUE(FileDataRows({}, 8, "?").Rows.empty());
}

// ---- number styles ------------------------------------------------------------------

TEST(NumberStyle, WritesBytesOffsetsAndFillersInEachStyle) {
  struct Case {
    TNumberStyle Style;
    std::string Byte0, Byte193, Offset24, Offset70000, Filler;
  };
  // Hex bytes have two digits and hex offsets at least four, growing when needed: 24 is 0018,
  // while 70000 is 11170. A filler is hex even in the decimal styles, with & by default and with
  // no prefix in the JSON style.
  const std::vector<Case> cases = {
      {{}, "0", "193", "24", "70000", "&E5"},
      {JsonRowStyle, "0", "193", "24", "70000", "E5"},
      {{true, "&"}, "&00", "&C1", "&0018", "&11170", "&E5"},
      {{true, "0x"}, "0x00", "0xC1", "0x0018", "0x11170", "0xE5"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(StyledByte(c.Style, 0), c.Byte0);
    EXPECT_EQ(StyledByte(c.Style, 193), c.Byte193);
    EXPECT_EQ(StyledOffset(c.Style, 24), c.Offset24);
    EXPECT_EQ(StyledOffset(c.Style, 70000), c.Offset70000);
    EXPECT_EQ(StyledFiller(c.Style, 0xE5), c.Filler);
  }
}

TEST(NumberStyle, HexReachesIdsFlagsFillersAndOffsetsButNotCountsOrSizes) {
  auto image = test::MakeImage(1, 2, 2, 512);
  TDSKTrack& track = *image->Disk().Side[0]->Track[1];
  track.Filler = 0xE5;
  TDSKSector& sector = *track.Sector[1];
  sector.ID = 0xC2;
  sector.FDCStatus[1] = 0x20;
  sector.FDCStatus[2] = 0x40;
  // With the declared size equal to the data held, the size cell is a plain 512 and has no second
  // number in brackets.
  sector.SetAdvertisedSize(512);
  const TNumberStyle hex{true, "0x"};
  EXPECT_EQ(SectorListRow(sector, hex).Cells,
            (Cells{"1", "1", "0", "0xC2", "2", "0x20, 0x40", "512", "Formatted (in use)", ""}));
  EXPECT_EQ(SectorListRows(track, hex).Rows[1].Cells[3], "0xC2");
  // Only the filler changes with the style; the track numbers, the size of 1024, the count and the
  // gap of 78 stay decimal.
  EXPECT_EQ(TrackListRow(track, hex).Cells, (Cells{"1", "1", "1024", "2", "512", "78", "0xE5", "", ""}));
  EXPECT_EQ(TrackListRows(*image->Disk().Side[0], hex).Rows[1].Cells[6], "0xE5");
  const TDetailTable data = SectorDataRows(sector, 16, "?", TNumberStyle{true, "&"});
  ASSERT_EQ(data.Rows.size(), 32u);
  // Row 1 starts at byte 16, which is 0010 in hex, and row 31 at byte 496, which is 01F0.
  EXPECT_EQ(data.Rows[1].Cells[0], "&0010");
  EXPECT_EQ(data.Rows[31].Cells[0], "&01F0");
  // The default stays decimal, as the command line prints it.
  EXPECT_EQ(SectorDataRows(sector, 16, "?").Rows[1].Cells[0], "16");
  // The same status bytes as above, 0x20 and 0x40, in decimal.
  EXPECT_EQ(SectorListRow(sector).Cells[5], "32, 64");
}

TEST(SectorSummary, NamesThePlaceSizesStatusErrorsAndCopies) {
  auto image = test::MakeImage(1, 3, 2, 512);
  TDSKSector& sector = *image->Disk().Side[0]->Track[2]->Sector[1];
  sector.ID = 0xC2;
  sector.FDCStatus[1] = 0x20;
  // 0x60 sets two bits, 0x40 for the control mark and 0x20 for the data error, so with the one bit
  // in FDCStatus[1] three error lines are expected.
  sector.FDCStatus[2] = 0x60;
  sector.SetAdvertisedSize(512);
  EXPECT_EQ(SectorSummary(sector, TNumberStyle{true, "&"}),
            (Cells{"Track 2, sector 1", "ID &C2 (track 2, side 0), FDC size 2", "Data size 512",
                   "Status Formatted (in use)", "FDC flags &20, &60", "FDC error: Data error in ID or data field",
                   "FDC error: Deleted data (control mark)", "FDC error: Data error in data field"}));
  // Three reads of a weak sector (data CRC error) kept one after another, as loaded.
  sector.FDCStatus = {0, 0x20, 0x20};
  // FDC size 2 stands for 512 bytes, and 1536 is exactly three times that, which is what makes it
  // count as three copies.
  sector.SetDataSize(1536);
  sector.SetAdvertisedSize(1536);
  Cells lines = SectorSummary(sector);
  EXPECT_EQ(lines[1], "ID 194 (track 2, side 0), FDC size 2");
  EXPECT_EQ(lines[2], "Data size 1536");
  EXPECT_EQ(lines[4], "FDC flags 32, 32");
  EXPECT_EQ(lines.back(), "Copies 3");
  // A length that is no whole multiple is data followed by gap bytes.
  sector.ResetFDC();
  // 544 is 512 + 32, so the last line names 32 gap bytes and not copies.
  sector.SetDataSize(544);
  sector.SetAdvertisedSize(544);
  lines = SectorSummary(sector);
  EXPECT_EQ(lines[4], "FDC flags 0, 0");
  EXPECT_EQ(lines.back(), "Gap bytes 32");
  // Resetting the FDC state has cleared both error bits, so no error names are left.
  EXPECT_TRUE(FDCErrorNames(sector).empty());
}

// The Creator row says what the file recorded: a DSK file's text, the one an IMD comment
// kept, none for a raw image (not this program's own name, which only a save writes).
TEST(ImageDetailRows, TheCreatorIsWhatTheFileRecorded) {
  auto image = test::MakeImage(1, 40, 9, 512);
  EXPECT_EQ(ValueOf(ImageDetailRows(*image), "Creator"), std::string(CreatorSig)) << "a new image";
  // The name is set on the image before it is written in the three formats, which shows which of
  // them keep it.
  image->SetCreator("Someone");
  const std::pair<const char*, std::vector<uint8_t>> files[] = {
      {"disk.dsk", test::SaveBytes(*image, diExtendedDSK)},
      {"disk.imd", ContainerBytes(*image, ctIMD)},
      {"disk.img", ContainerBytes(*image, ctRaw)},
  };
  // In the order of the files above. Saving as DSK puts this program's own text in place of
  // Someone, the IMD file keeps Someone, and a raw image has no room for a creator.
  const std::string wanted[] = {std::string(CreatorSig), "Someone", "none recorded"};
  for (size_t i = 0; i < std::size(files); ++i) {
    SCOPED_TRACE(files[i].first);
    TContainerLoad load = LoadAnyBytes(files[i].first, files[i].second);
    // The fatal check comes before Images[0] is used, and the trace names the file whose load
    // failed.
    ASSERT_TRUE(load.Ok()) << load.Error;
    EXPECT_EQ(ValueOf(ImageDetailRows(*load.Images[0].Image), "Creator"), wanted[i]);
  }
}

}  // namespace
