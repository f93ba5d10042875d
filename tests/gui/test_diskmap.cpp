// The disk map: its geometry without a widget, its cell colours, the rendered pixels
// and the saved picture.

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

#include "DiskMap.h"
#include "DskBuilder.h"
#include "GuiUtils.h"

using namespace quilvane;

namespace {

// Integer division decides the cell size: (386 - 33) / 40 gives 8 and leaves 33 pixels over, (164
// - 6) / 9 gives 17 and leaves 5. The rest stays as margin at the right and the top, because the
// grid is anchored at GridLeft and GridBottom.
TEST(DiskMapGeometry, SnapsTheGridToWholeCellsKeepingTheBottomLeftCorner) {
  // 400x200 area, "M" 7 wide and "X" 12 high, 40 tracks by 9 sectors. Left of the grid:
  // three "M" for the numbers and a line's height for the upright "Sector"; under it:
  // ticks, numbers and the "Track" title, a line each.
  const TDiskMapGeometry G(QRect(0, 0, 400, 200), 40, 9, 7, 12);
  // Three "M" of 7 pixels make 21, and the upright title adds one text height of 12, so the grid
  // starts at x 33.
  EXPECT_EQ(G.GridLeft(), 21 + 12);
  EXPECT_EQ(G.GridBottom(), 200 - 36);
  // 386 is the width of 400 less two "M" of 7 pixels, kept free at the right.
  EXPECT_EQ(G.TrackSize(), (386 - 33) / 40);  // 8
  // The 6 is half a text height, kept free above the grid.
  EXPECT_EQ(G.SectorSize(), (164 - 6) / 9);   // 17
  EXPECT_EQ(G.GridRight(), 33 + 40 * 8);
  // Sectors count upwards from the bottom line, so the top follows from the snapped size: 164 -
  // 153 = 11.
  EXPECT_EQ(G.GridTop(), 164 - 9 * 17);
  // The number under the last boundary stands half a column right of the grid's edge.
  EXPECT_EQ(G.TrackLabelPos(40), QPoint(G.GridRight() + 8 / 2 - 7 / 2, 164 + 12));
  // The cell interior leaves the grid lines visible.
  EXPECT_EQ(G.CellRect(0, 0), QRect(34, 164 - 17 + 1, 7, 16));
  // The arguments are the sector and the label's width and height. The label ends one "M" left of
  // the grid and is centred on the row: 17 / 2 = 8 up to the middle, then 6 more for half the
  // text.
  EXPECT_EQ(G.SectorLabelPos(0, 6, 12), QPoint(33 - 6 - 7, 164 - 8 - 6));
  // The titles: under the numbers across the grid, and in the column at the left edge.
  EXPECT_EQ(G.TrackTitleRect(), QRect(33, 164 + 24, 320, 12));
  // The title column covers x 0 to 11, and a label 7 wide starts at 33 - 7 - 7 = 19, so the two
  // don't touch.
  EXPECT_EQ(G.SectorTitleRect(), QRect(0, G.GridTop(), 12, 164 - G.GridTop()));
  EXPECT_LE(G.TrackTitleRect().bottom(), 199);
  EXPECT_LT(G.SectorTitleRect().right(), G.SectorLabelPos(0, 7, 12).x());
}

// Callers may ask for a geometry before there is a side or while the area is too small, so both
// cases have to give zero sizes instead of a division by zero or negative cells.
TEST(DiskMapGeometry, EmptySideAndTinyAreasGiveEmptyCells) {
  const TDiskMapGeometry Empty(QRect(0, 0, 300, 200), 0, 0, 7, 12);
  EXPECT_EQ(Empty.TrackSize(), 0);
  EXPECT_EQ(Empty.SectorSize(), 0);
  EXPECT_EQ(Empty.GridTop(), Empty.GridBottom());
  EXPECT_EQ(Empty.GridRight(), Empty.GridLeft());
  // The sums of the first test go negative here: the bottom lies at 10 - 36 = -26, and (-26 - 6) /
  // 9 would be -3. The size has to stop at 0.
  const TDiskMapGeometry Tiny(QRect(0, 0, 10, 10), 40, 9, 7, 12);
  EXPECT_EQ(Tiny.TrackSize(), 0);
  EXPECT_EQ(Tiny.SectorSize(), 0);
  EXPECT_TRUE(Tiny.CellRect(3, 3).isEmpty());
}

// ST1 and ST2 go into FDCStatus[1] and FDCStatus[2]. Plain is the expected colour of a sector in
// use, Dark that of an unused one when darkening is on.
struct ColourCase {
  uint8_t ST1, ST2;
  QColor Plain, Dark;
};
// Readable test names in CTest.
void PrintTo(const ColourCase& C, std::ostream* Out) { *Out << "ST1 " << int(C.ST1) << " ST2 " << int(C.ST2); }

class CellColour : public testing::TestWithParam<ColourCase> {};

// Two sectors get the same flags and differ only in content, so a difference in colour can come
// only from the in-use state and the darkening switch.
TEST_P(CellColour, FollowsTheControllerFlagsAndDarkensUnusedSectors) {
  const ColourCase& C = GetParam();
  auto Image = test::MakeImage(1, 1, 2, 512);
  TDSKTrack& Track = *Image->Disk().Side[0]->Track[0];
  TDSKSector& InUse = *Track.Sector[0];
  TDSKSector& Blank = *Track.Sector[1];
  // A sector holding nothing but the track's filler byte counts as not in use, which is what makes
  // it eligible for the dark shade.
  Blank.FillSector(Track.Filler);
  for (TDSKSector* S : {&InUse, &Blank}) {
    S->FDCStatus[1] = C.ST1;
    S->FDCStatus[2] = C.ST2;
  }
  // The colours below mean something only if the untouched sector really counts as in use, so the
  // test stops here otherwise.
  ASSERT_EQ(InUse.GetStatus(), ssFormattedInUse);
  EXPECT_EQ(DiskMapCellColour(InUse, false), C.Plain);
  EXPECT_EQ(DiskMapCellColour(InUse, true), C.Plain);
  // Being blank isn't enough: without the switch the sector keeps the plain colour.
  EXPECT_EQ(DiskMapCellColour(Blank, false), C.Plain);
  EXPECT_EQ(DiskMapCellColour(Blank, true), C.Dark);

  // The same colours reach the pixels.
  TQornDiskMap Map;
  // The map gets a plain pointer into the image, so Image has to outlive the map's use of the
  // side.
  Map.SetSide(Image->Disk().Side[0].get());
  Map.SetDarkBlankSectors(true);
  QImage Bitmap(300, 200, QImage::Format_RGB32);
  Map.RenderBitmap(Bitmap, Bitmap.rect());
  const TDiskMapGeometry G = Map.Geometry(Bitmap.rect());
  // The centre of a cell is clear of the grid lines, so the pixel shows the fill alone.
  EXPECT_EQ(Bitmap.pixelColor(G.CellRect(0, 0).center()), C.Plain);
  EXPECT_EQ(Bitmap.pixelColor(G.CellRect(0, 1).center()), C.Dark);
}

// Bit 0x20 in either status byte means red, 0x40 in the second means orange, and both together
// yellow. The last case sets other bits, 0x80 and 0x01, which must leave the cell white.
INSTANTIATE_TEST_SUITE_P(Flags, CellColour,
                         testing::Values(ColourCase{0x00, 0x00, QColor(255, 255, 255), QColor(205, 205, 205)},
                                         ColourCase{0x20, 0x00, QColor(255, 0, 0), QColor(156, 0, 0)},
                                         ColourCase{0x00, 0x20, QColor(255, 0, 0), QColor(156, 0, 0)},
                                         ColourCase{0x00, 0x40, QColor(255, 187, 0), QColor(156, 112, 0)},
                                         ColourCase{0x20, 0x40, QColor(255, 255, 0), QColor(152, 156, 0)},
                                         ColourCase{0x80, 0x01, QColor(255, 255, 255), QColor(205, 205, 205)}));

// The shift works on lightness, not on each channel. Pure red has a lightness of about 128; less
// 50 that is 78, and at full saturation the red channel becomes 2 * 78 = 156, not 205.
TEST(DiskMapColour, ShadowLowersTheLightness) {
  EXPECT_EQ(ShiftLightness(QColor(255, 255, 255), -50), QColor(205, 205, 205));
  EXPECT_EQ(ShiftLightness(QColor(255, 0, 0), -50), QColor(156, 0, 0));
  // A lightness below 50 stops at black instead of wrapping round.
  EXPECT_EQ(ShiftLightness(QColor(10, 10, 10), -50), QColor(0, 0, 0));
}

TEST(DiskMap, DrawsGridLinesAndLeavesMissingSectorsInTheBackground) {
  auto Image = test::MakeImage(1, 3, 4, 512);
  TDSKSide& Side = *Image->Disk().Side[0];
  // Track 1 keeps two of its four sectors, so cells (1, 2) and (1, 3) exist in the grid without a
  // sector behind them.
  Side.Track[1]->SetSectors(2);
  TQornDiskMap Map;
  Map.SetSide(&Side);
  Map.SetColor(QColor(128, 128, 128));
  Map.SetGridColor(QColor(192, 192, 192));
  // The row count comes from the fullest track, so the shortened one doesn't lower it.
  EXPECT_EQ(Map.GetMaxSectors(), 4);
  QImage Bitmap(200, 150, QImage::Format_RGB32);
  Map.RenderBitmap(Bitmap, Bitmap.rect());
  const TDiskMapGeometry G = Map.Geometry(Bitmap.rect());
  EXPECT_EQ(Bitmap.pixelColor(G.CellRect(1, 1).center()), Qt::white);
  // A missing sector shows the map's background, while the present but error-free one above is
  // white.
  EXPECT_EQ(Bitmap.pixelColor(G.CellRect(1, 3).center()), QColor(128, 128, 128));
  // Vertical lines at every boundary, horizontal lines at every row.
  for (int T = 0; T <= 3; ++T) EXPECT_EQ(Bitmap.pixelColor(G.TrackX(T), G.SectorY(0) - 2), QColor(192, 192, 192)) << T;
  // Three pixels right of the first vertical line only the row line can give the grid colour.
  EXPECT_EQ(Bitmap.pixelColor(G.TrackX(0) + 3, G.SectorY(2)), QColor(192, 192, 192));
  // Line ends: a row line stops one pixel short of the right-hand line's column.
  EXPECT_EQ(Bitmap.pixelColor(G.GridLeft() - G.TextW(), G.SectorY(1)), QColor(192, 192, 192));
  // Row lines start one "M" left of the grid as ticks for the sector numbers; the pixel before
  // that is still background.
  EXPECT_EQ(Bitmap.pixelColor(G.GridLeft() - G.TextW() - 1, G.SectorY(1)), QColor(128, 128, 128));
  // A long tick at track 0 reaches TextH below the grid; a short one at track 1 half that.
  EXPECT_EQ(Bitmap.pixelColor(G.TrackX(0), G.GridBottom() + G.TextH() - 1), QColor(192, 192, 192));
  // Track 1 gets the short tick because it isn't a multiple of the default track mark of 5. This
  // pixel is the first one below the tick, the next check takes its last.
  EXPECT_EQ(Bitmap.pixelColor(G.TrackX(1), G.GridBottom() + G.TextH() / 2), QColor(128, 128, 128));
  EXPECT_EQ(Bitmap.pixelColor(G.TrackX(1), G.GridBottom() + G.TextH() / 2 - 1), QColor(192, 192, 192));
}

// With no side there are no counts to take from the disk, so the map falls back to 40 tracks of 9
// sectors, with each cell left in the background colour.
TEST(DiskMap, WithoutSideDrawsTheEmptyFortyByNineGrid) {
  TQornDiskMap Map;
  const TDiskMapGeometry G = Map.Geometry(QRect(0, 0, 500, 300));
  EXPECT_EQ(G.Tracks(), 40);
  EXPECT_EQ(G.Sectors(), 9);
  QImage Bitmap(500, 300, QImage::Format_RGB32);
  Map.RenderBitmap(Bitmap, Bitmap.rect());
  // Comparing rgb() values leaves out how each QColor is stored, which its == operator would also
  // compare.
  EXPECT_EQ(Bitmap.pixelColor(G.CellRect(5, 5).center()).rgb(), Map.Color().rgb());
}

// The first five calls pass the values a new map already has, so this test also pins the defaults:
// mark 5, no darkening, grid grey 192, lowered border and no side. Changing a default means
// changing it here too.
TEST(DiskMap, SettersRepaintOnlyOnChangeAndTrackMarkStaysPositive) {
  TQornDiskMap Map;
  const int Start = Map.RepaintRequests();
  Map.SetTrackMark(5);
  Map.SetDarkBlankSectors(false);
  Map.SetGridColor(QColor(192, 192, 192));
  Map.SetBorderStyle(bsLowered);
  Map.SetSide(nullptr);
  EXPECT_EQ(Map.RepaintRequests(), Start);
  Map.SetTrackMark(1);
  Map.SetDarkBlankSectors(true);
  // Counted from Start, since construction may already have asked for repaints; two real changes
  // add exactly two.
  EXPECT_EQ(Map.RepaintRequests(), Start + 2);
  // The mark is the spacing of the numbered tracks, so it must be at least 1.
  Map.SetTrackMark(0);
  EXPECT_EQ(Map.TrackMark(), 1);
  Map.SetTrackMark(-3);
  EXPECT_EQ(Map.TrackMark(), 1);
}

TEST(DiskMap, SavesABitmapOfTheRequestedSizeMatchingTheRender) {
  auto Image = test::MakeImage(1, 40, 9, 512);
  // One orange cell away from the centre and the diagonal would show up in another place if the
  // picture were saved flipped or with the axes swapped.
  Image->Disk().Side[0]->Track[2]->Sector[3]->FDCStatus[2] = 0x40;
  TQornDiskMap Map;
  Map.SetSide(Image->Disk().Side[0].get());
  test::TempDir Dir;
  const QString File = QString::fromStdString(Dir.File("map.bmp"));
  ASSERT_TRUE(Map.SaveMap(File, 640, 480));
  QFile Raw(File);
  ASSERT_TRUE(Raw.open(QIODevice::ReadOnly));
  // A BMP file starts with the letters "BM"; this checks the file itself, before any reader
  // interprets it.
  EXPECT_EQ(Raw.read(2), QByteArray("BM"));
  Raw.close();
  QImageReader Reader(File, "bmp");
  const QImage Saved = Reader.read();
  ASSERT_FALSE(Saved.isNull());
  EXPECT_EQ(Saved.size(), QSize(640, 480));
  QImage Expected(640, 480, QImage::Format_RGB32);
  Map.RenderBitmap(Expected, Expected.rect());
  // The reader may choose another pixel format, and QImage's == treats images of different formats
  // as unequal, so the saved one is converted first.
  EXPECT_EQ(Saved.convertToFormat(QImage::Format_RGB32), Expected);
  // Geometry depends on the rectangle, so the cell is looked up with the saved picture's own size,
  // not the widget's.
  EXPECT_EQ(Saved.pixelColor(Map.Geometry(Saved.rect()).CellRect(2, 3).center()), QColor(255, 187, 0));
}

TEST(DiskMap, PictureFormatFollowsTheExtension) {
  auto Image = test::MakeImage(1, 40, 9, 512);
  TQornDiskMap Map;
  Map.SetSide(Image->Disk().Side[0].get());
  test::TempDir Dir;
  // The extension is matched without regard to case, and an unknown or absent one gives a BMP. The
  // hex escape in the PNG mark ends before the "P", as that is no hex digit.
  const std::pair<const char*, QByteArray> cases[] = {
      {"a.png", "\x89PNG"}, {"b.PNG", "\x89PNG"}, {"c.bmp", "BM"}, {"d.dat", "BM"}, {"e", "BM"}};
  for (const auto& [name, magic] : cases) {
    const QString File = QString::fromStdString(Dir.File(name));
    ASSERT_TRUE(Map.SaveMap(File, 64, 48));
    QFile Raw(File);
    ASSERT_TRUE(Raw.open(QIODevice::ReadOnly));
    // Only as many bytes are read as the expected mark has, so the comparison covers just the
    // start of the file.
    EXPECT_EQ(Raw.read(magic.size()), magic) << name;
    Raw.close();
    QImage Saved(File);
    EXPECT_EQ(Saved.size(), QSize(64, 48)) << name;
  }
}

// A failed save is reported by an exception, not by a false result, so callers have to catch
// std::runtime_error.
TEST(DiskMap, SaveToAnUnwritablePlaceThrows) {
  TQornDiskMap Map;
  EXPECT_THROW(Map.SaveMap("/nonexistent-folder/map.bmp", 64, 48), std::runtime_error);
}

TEST(DiskMap, PaintsTheRenderWithATwoPixelBorder) {
  auto Image = test::MakeImage(1, 10, 9, 512);
  TQornDiskMap Map;
  Map.SetSide(Image->Disk().Side[0].get());
  Map.resize(320, 200);
  // grab() paints the widget into a pixmap without showing it on the screen.
  const QPixmap Shot = Map.grab();
  QImage Expected(320, 200, QImage::Format_RGB32);
  Map.RenderBitmap(Expected, Expected.rect());
  const QImage Got = Shot.toImage().convertToFormat(QImage::Format_RGB32);
  // The expected picture is rendered for the full 320x200 and only its inner 316x196 is compared.
  // The border therefore has to lie over the outer two pixels, without shifting or shrinking the
  // chart.
  EXPECT_EQ(Got.copy(2, 2, 316, 196), Expected.copy(2, 2, 316, 196));
}

// Font descriptions and the bevel.

struct FontCase {
  const char* Face;
  int Points;
  bool Bold, Italic;
  // Face, size with "pt", bold word and italic word, separated by commas; an unset style leaves
  // its field empty but keeps the comma.
  const char* Stored;
  // The text for display joins the same fields with spaces.
  const char* Readable;
};
void PrintTo(const FontCase& C, std::ostream* Out) { *Out << C.Stored; }

class FontText : public testing::TestWithParam<FontCase> {};

// Checks both directions: the font written as text, and the stored text read back into a font with
// the same four properties.
TEST_P(FontText, WritesReadsAndDescribes) {
  const FontCase& C = GetParam();
  QFont Font(C.Face, C.Points);
  Font.setBold(C.Bold);
  Font.setItalic(C.Italic);
  EXPECT_EQ(FontToDescription(Font), C.Stored);
  EXPECT_EQ(FontDescription(Font), C.Readable);
  const QFont Back = FontFromDescription(C.Stored);
  EXPECT_EQ(Back.family(), C.Face);
  EXPECT_EQ(Back.pointSize(), C.Points);
  EXPECT_EQ(Back.bold(), C.Bold);
  EXPECT_EQ(Back.italic(), C.Italic);
}

// Italic without bold reads "8pt  Italic" with two spaces, because the empty bold field still has
// its separator. Spaces from empty fields at the end are cut off, as in "Tahoma 8pt".
INSTANTIATE_TEST_SUITE_P(
    Fonts, FontText,
    testing::Values(FontCase{"Tahoma", 8, false, false, "Tahoma,8pt,,", "Tahoma 8pt"},
                    FontCase{"Tahoma", 8, true, false, "Tahoma,8pt,Bold,", "Tahoma 8pt Bold"},
                    FontCase{"Tahoma", 8, false, true, "Tahoma,8pt,,Italic", "Tahoma 8pt  Italic"},
                    FontCase{"Tahoma", 8, true, true, "Tahoma,8pt,Bold,Italic", "Tahoma 8pt Bold Italic"},
                    FontCase{"Times New Roman", 10, false, false, "Times New Roman,10pt,,", "Times New Roman 10pt"}));

TEST(FontText, StyleWordsMustMatchExactlyAndMissingFieldsCountAsEmpty) {
  // The words are written as "Bold" and "Italic", and the lower-case forms are read as not set.
  EXPECT_FALSE(FontFromDescription("Tahoma,8pt,bold,italic").bold());
  EXPECT_FALSE(FontFromDescription("Tahoma,8pt,bold,italic").italic());
  // A text without commas is all face name, and the style fields then count as empty.
  const QFont Short = FontFromDescription("Courier New");
  EXPECT_EQ(Short.family(), "Courier New");
  EXPECT_FALSE(Short.bold());
  // No number: the size stays Qt's default rather than an invalid one.
  EXPECT_GT(FontFromDescription("Tahoma,pt,,").pointSize(), 0);
  // Underscores in a stored face name are read as spaces.
  EXPECT_EQ(FontFromDescription("My_Face,9pt,,").family(), "My Face");
}

// DrawBorder takes the rectangle by reference and reduces it to the area left inside the frame, so
// callers can go on drawing in it. Two pixels on each side turn 50x40 into 46x36 at (2, 2).
TEST(Border, ShrinksByTwoPixelsOrNotAtAll) {
  QImage Bitmap(50, 40, QImage::Format_RGB32);
  // Magenta serves as a mark for untouched pixels, so any frame colour can be told from them.
  Bitmap.fill(Qt::magenta);
  QPainter Canvas(&Bitmap);
  QRect None(0, 0, 50, 40);
  DrawBorder(Canvas, None, bsNone);
  EXPECT_EQ(None, QRect(0, 0, 50, 40));
  for (TQornBorderStyle Style : {bsRaised, bsLowered}) {
    QRect R(0, 0, 50, 40);
    DrawBorder(Canvas, R, Style);
    EXPECT_EQ(R, QRect(2, 2, 46, 36));
  }
  // The painter has to finish before the image's pixels are read.
  Canvas.end();
  // Every pixel of the two-pixel frame is painted, the inside is not.
  for (int X = 0; X < 50; ++X) {
    EXPECT_NE(Bitmap.pixelColor(X, 0), QColor(Qt::magenta)) << X;
    EXPECT_NE(Bitmap.pixelColor(X, 39), QColor(Qt::magenta)) << X;
    EXPECT_NE(Bitmap.pixelColor(X, 1), QColor(Qt::magenta)) << X;
  }
  // The first pixel inside the frame, at the corner of the reduced rectangle, must keep the fill.
  EXPECT_EQ(Bitmap.pixelColor(2, 2), QColor(Qt::magenta));
}

// The stored number holds blue, green and red from the high byte to the low one. 0x00BBFF is thus
// red 0xFF, green 0xBB = 187 and blue 0, and the bytes 12, 34, 56 come back as 0x563412.
TEST(Colours, ConvertToAndFromTheStoredEncoding) {
  EXPECT_EQ(QColorFromTColor(0x0000FF), QColor(255, 0, 0));
  EXPECT_EQ(QColorFromTColor(0x00BBFF), QColor(255, 187, 0));
  EXPECT_EQ(TColorFromQColor(QColor(0x12, 0x34, 0x56)), 0x563412);
}

}  // namespace

namespace {

// CellAt is the reverse of CellRect: each point of a cell's interior has to lead back to that
// cell, and each point outside the interiors to no result.
TEST(DiskMapGeometry, HitTestingFindsTheCellUnderAPoint) {
  const TDiskMapGeometry G(QRect(0, 0, 400, 200), 40, 9, 7, 12);
  for (const auto& [T, S] : {std::pair{0, 0}, {39, 8}, {12, 4}}) {
    const QRect Cell = G.CellRect(T, S);
    // QRect's bottomRight() is the last pixel inside the rectangle, so both corners belong to the
    // cell.
    for (const QPoint P : {Cell.topLeft(), Cell.bottomRight(), Cell.center()})
      EXPECT_EQ(G.CellAt(P), std::make_pair(T, S)) << T << "," << S;
  }
  // Grid lines, labels and the margins hold no cell.
  EXPECT_FALSE(G.CellAt(QPoint(G.TrackX(3), G.CellRect(3, 0).center().y())));
  EXPECT_FALSE(G.CellAt(QPoint(G.CellRect(3, 0).center().x(), G.SectorY(0))));
  EXPECT_FALSE(G.CellAt(QPoint(G.GridLeft() - 1, G.GridBottom() - 2)));
  // GridRight is the column of the last vertical line itself, not a pixel of the last track.
  EXPECT_FALSE(G.CellAt(QPoint(G.GridRight(), G.GridBottom() - 2)));
  EXPECT_FALSE(G.CellAt(QPoint(G.GridLeft() + 2, G.GridTop() - 1)));
  // Both cell sizes are 0 here, so the search must answer "no cell" without dividing by them.
  const TDiskMapGeometry Tiny(QRect(0, 0, 10, 10), 40, 9, 7, 12);
  EXPECT_FALSE(Tiny.CellAt(QPoint(5, 5)));
}

// With sizes set, a column's height stands for bytes, and the fullest track fills it. Track 0
// holds 2048 bytes, so the single 1024-byte sector of track 1 takes the lower half, where equal
// rows would give it a quarter.
TEST(DiskMapGeometry, SizedCellsShareTheColumnByBytes) {
  TDiskMapGeometry G(QRect(0, 0, 400, 200), 3, 4, 7, 12);
  // Track 0 full (4 x 512), track 1 one 1024 sector, track 2 empty.
  G.SetSectorSizes({{512, 512, 512, 512}, {1024}, {}});
  // Without this the checks below would be measuring the equal rows.
  ASSERT_TRUE(G.SizedCells());
  const int32_t Height = G.GridBottom() - G.GridTop();
  EXPECT_EQ(G.CellRect(0, 3).top(), G.GridTop() + 1);
  EXPECT_EQ(G.CellRect(1, 0).bottom(), G.GridBottom() - 1);
  // By the sums of the first test, a row is (164 - 6) / 4 = 39 and the grid 156 high, so the
  // cell's top is 164 - 78 + 1 = 87; the 1 leaves the line visible.
  EXPECT_EQ(G.CellRect(1, 0).top(), G.GridBottom() - Height / 2 + 1);
  EXPECT_EQ(G.CellAt(G.CellRect(1, 0).center()), std::make_pair(1, 0));
  // Above the half-full column's one sector there is nothing.
  EXPECT_FALSE(G.CellAt(QPoint(G.CellRect(1, 0).center().x(), G.GridTop() + 2)));
  // Even right above the bottom line an empty track has no cell.
  EXPECT_FALSE(G.CellAt(QPoint(G.CellRect(2, 0).center().x(), G.GridBottom() - 2)));
}

TEST(DiskMap, TooltipsNameTheSectorAndSkipEmptyPlaces) {
  auto Image = test::MakeImage(1, 3, 4, 512);
  TDSKSide& Side = *Image->Disk().Side[0];
  Side.Track[1]->SetSectors(2);
  TDSKSector& Bad = *Side.Track[2]->Sector[3];
  // 0x20 in both status bytes gives two separate error lines in the tip, and "32, 32" in the
  // default decimal style.
  Bad.FDCStatus = {0, 0x20, 0x20};
  TQornDiskMap Map;
  Map.resize(300, 200);
  Map.SetSide(&Side);
  // Points are given in widget coordinates, so the geometry has to be taken for the widget's own
  // rectangle.
  const TDiskMapGeometry G = Map.Geometry(Map.rect());
  EXPECT_EQ(Map.SectorAt(G.CellRect(2, 3).center()), &Bad);
  // Track and sector are positions counted from 0, while the ID is the number stored with the
  // sector, so sector 3 carries ID 4.
  EXPECT_EQ(Map.ToolTipAt(G.CellRect(2, 3).center()),
            QString::fromStdString("Track 2, sector 3\nID 4 (track 2, side 0), FDC size 2\nData size 512 (0)\n"
                                   "Status Formatted (in use)\nFDC flags 32, 32\n"
                                   "FDC error: Data error in ID or data field\nFDC error: Data error in data field"));
  // Where track 1 has no sector and off the grid there is no tip.
  EXPECT_EQ(Map.SectorAt(G.CellRect(1, 3).center()), nullptr);
  EXPECT_TRUE(Map.ToolTipAt(G.CellRect(1, 3).center()).isEmpty());
  EXPECT_TRUE(Map.ToolTipAt(QPoint(1, 1)).isEmpty());
  // The number style applies to the next tip at once: 32 now reads 0x20.
  Map.SetNumberStyle({true, "0x"});
  EXPECT_TRUE(Map.ToolTipAt(G.CellRect(2, 3).center()).contains("FDC flags 0x20, 0x20"));
}

// A single click is held back until the double-click time is over, so that a double-click
// activates a sector without also selecting it.
TEST(DiskMap, ClickSelectsAfterTheDoubleClickTimeAndDoubleClickActivates) {
  auto Image = test::MakeImage(1, 3, 4, 512);
  TDSKSide& Side = *Image->Disk().Side[0];
  TQornDiskMap Map;
  Map.resize(300, 200);
  Map.SetSide(&Side);
  Map.show();
  const QPoint At = Map.Geometry(Map.rect()).CellRect(1, 2).center();
  QSignalSpy Clicked(&Map, &TQornDiskMap::sectorClicked);
  QSignalSpy Activated(&Map, &TQornDiskMap::sectorActivated);
  QTest::mouseClick(&Map, Qt::LeftButton, {}, At);
  EXPECT_EQ(Clicked.size(), 0);  // not yet: a double-click may follow
  // The 5000 ms are only an upper limit; wait() returns as soon as the signal arrives.
  ASSERT_TRUE(Clicked.wait(5000));
  EXPECT_EQ(Clicked.size(), 1);
  EXPECT_EQ(Clicked[0][0].value<TDSKSector*>(), Side.Track[1]->Sector[2].get());
  QTest::mouseDClick(&Map, Qt::LeftButton, {}, At);
  ASSERT_EQ(Activated.size(), 1);
  EXPECT_EQ(Activated[0][0].value<TDSKSector*>(), Side.Track[1]->Sector[2].get());
  // Waiting longer than the double-click time shows that the double-click cancelled the pending
  // selection instead of merely arriving before it.
  EXPECT_FALSE(Clicked.wait(QApplication::doubleClickInterval() + 200));
  EXPECT_EQ(Clicked.size(), 1);
  // A click whose side went before the wait was over selects nothing.
  QTest::mouseClick(&Map, Qt::LeftButton, {}, At);
  // The held-back click refers to a sector of the old side, so changing the side has to drop it.
  Map.SetSide(nullptr);
  EXPECT_FALSE(Clicked.wait(QApplication::doubleClickInterval() + 200));
  EXPECT_EQ(Clicked.size(), 1);
}

TEST(DiskMapLegend, NamesEachColourAndIsInTheSavedPicture) {
  // The second argument is the map's background, which becomes the colour of the "No sector" item.
  const auto Plain = DiskMapLegend(false, QColor(128, 128, 128));
  QStringList Texts;
  for (const auto& Item : Plain) Texts << Item.Text;
  EXPECT_EQ(Texts, QStringList({"No error", "Data error", "Deleted data", "Deleted, data error", "No sector"}));
  EXPECT_EQ(Plain[1].Colour, QColor(255, 0, 0));
  EXPECT_EQ(Plain[3].Colour, QColor(255, 255, 0));
  EXPECT_EQ(Plain.back().Colour, QColor(128, 128, 128));
  const auto Dark = DiskMapLegend(true, QColor(128, 128, 128));
  // The added item goes before "No sector", which stays last; the size is checked first because
  // index 4 and its shades are read next.
  ASSERT_EQ(Dark.size(), 6u);
  // One item names the darker shade of each of the four colours.
  EXPECT_EQ(Dark[4].Text, "Darker: not in use");
  EXPECT_EQ(Dark[4].Colour, QColor(205, 205, 205));
  EXPECT_EQ(Dark[4].Shades,
            (std::vector<QColor>{QColor(205, 205, 205), QColor(156, 0, 0), QColor(156, 112, 0), QColor(152, 156, 0)}));
  // Lit cells (a file selected in the Files view) get their colour named.
  const auto Lit = DiskMapLegend(false, QColor(128, 128, 128), false, true);
  ASSERT_EQ(Lit.size(), 6u);
  EXPECT_EQ(Lit[4].Text, "Selected file");
  EXPECT_EQ(Lit[4].Colour, DiskMapSelectedColour());

  // The strip under the chart carries a red swatch, in the render and so in saved files.
  auto Image = test::MakeImage(1, 3, 4, 512);
  // None of the sectors has an error flag, so red can come only from the legend.
  TQornDiskMap Map;
  Map.SetSide(Image->Disk().Side[0].get());
  Map.SetColor(QColor(128, 128, 128));
  QImage Bitmap(640, 480, QImage::Format_RGB32);
  Map.RenderBitmap(Bitmap, Bitmap.rect());
  const QRect Strip = MapLegendRect(Bitmap.rect(), QFontMetrics(Map.font()).height());
  EXPECT_GT(Map.Geometry(Bitmap.rect()).GridBottom(), 0);
  // Between the grid and the strip there must be room for at least two lines of text.
  EXPECT_LE(Map.Geometry(Bitmap.rect()).GridBottom() + 2 * QFontMetrics(Map.font()).height(), Strip.top());
  // Looks for one pixel of exactly the swatch's red and stops at the first.
  bool Red = false;
  for (int X = Strip.left(); X <= Strip.right() && !Red; ++X)
    for (int Y = Strip.top(); Y <= Strip.bottom() && !Red; ++Y) Red = Bitmap.pixelColor(X, Y) == QColor(255, 0, 0);
  EXPECT_TRUE(Red);
}

}  // namespace

namespace {

// The numbers under the grid name tracks that exist: never one past the last, the last
// always, and a marked one crowding the last gives way.
TEST(DiskMapGeometry, TheLastNumberIsTheLastTrack) {
  const QFont Font("DejaVu Sans", 7);
  const QFontMetrics Metrics(Font);
  // Mark is the wanted spacing of the numbers, Width the area's width in pixels, which decides how
  // close two labels come.
  struct Case {
    int32_t Tracks, Mark, Width;
    std::vector<int32_t> Numbers;
  };
  // With 40 tracks, 35 and the last track 39 both fit. With 42 tracks at 300 pixels, 40 gives way
  // to its neighbour 41. A last track that is itself a multiple, or the only track, is listed
  // once, and no tracks give no numbers.
  const Case Cases[] = {
      {40, 5, 800, {0, 5, 10, 15, 20, 25, 30, 35, 39}},
      {41, 5, 800, {0, 5, 10, 15, 20, 25, 30, 35, 40}},
      {42, 10, 300, {0, 10, 20, 30, 41}},
      {41, 10, 300, {0, 10, 20, 30, 40}},
      {1, 5, 300, {0}},
      {0, 5, 300, {}},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(testing::Message() << C.Tracks << " tracks, marks every " << C.Mark);
    // The geometry and the label widths use the same font metrics; otherwise the overlap test
    // would compare unrelated sizes.
    const TDiskMapGeometry G(QRect(0, 0, C.Width, 200), C.Tracks, 9, Metrics.horizontalAdvance('M'), Metrics.height());
    EXPECT_EQ(DiskMapTrackNumbers(G, C.Mark, Metrics), C.Numbers);
  }
  // Narrow columns: 79 tracks in 300 pixels put 75 and 78 three columns apart, too close
  // to share the line.
  const TDiskMapGeometry Narrow(QRect(0, 0, 300, 200), 79, 9, Metrics.horizontalAdvance('M'), Metrics.height());
  const std::vector<int32_t> Numbers = DiskMapTrackNumbers(Narrow, 5, Metrics);
  EXPECT_EQ(Numbers.back(), 78);
  EXPECT_EQ(std::count(Numbers.begin(), Numbers.end(), 75), 0) << "75 would overlap 78";
}

// Every item of the longest legend is drawn whole in a narrow map: the strip takes more
// lines instead of leaving items out, and the chart shrinks above it.
TEST(DiskMapLegend, WrapsOntoMoreLinesRatherThanLeavingItemsOut) {
  TQornDiskMap Map;
  const QFontMetrics Metrics(Map.font());
  const auto Items = DiskMapLegend(true, QColor(128, 128, 128), true, true);
  // Five basic items, one for the darker shades and one for each of the two further switches.
  ASSERT_EQ(Items.size(), 8u);
  const int Rows = MapLegendRows(Metrics, 300, Items);
  EXPECT_GT(Rows, 1);
  QImage Bitmap(300, 200, QImage::Format_RGB32);
  QPainter Canvas(&Bitmap);
  // The rows were counted with the map's font, so the painter must draw with it too, or the items
  // could break differently.
  Canvas.setFont(Map.font());
  // DrawMapLegend returns how many items it drew, so 8 means that none was left out.
  EXPECT_EQ(DrawMapLegend(Canvas, MapLegendRect(Bitmap.rect(), Metrics.height(), Rows), Items, Qt::gray, Qt::black), 8);
  EXPECT_LT(DrawMapLegend(Canvas, MapLegendRect(Bitmap.rect(), Metrics.height()), Items, Qt::gray, Qt::black), 8)
      << "one line holds only some";
  Canvas.end();
  // The map's own strip follows: its chart ends above the strip's lines.
  auto Image = test::MakeImage(1, 40, 9, 512);
  Map.SetSide(Image->Disk().Side[0].get());
  Map.SetDarkBlankSectors(true);
  // Legend() is asked after the side and the darkening are set, as the darker item makes the strip
  // longer.
  const int MapRows = MapLegendRows(Metrics, 300, Map.Legend());
  EXPECT_GT(MapRows, 1);
  EXPECT_LE(Map.Geometry(Bitmap.rect()).TrackTitleRect().bottom(),
            MapLegendRect(Bitmap.rect(), Metrics.height(), MapRows).top());
}

// The axes carry their titles, in the grid's colour.
TEST(DiskMapGeometry, TheAxesAreTitled) {
  auto Image = test::MakeImage(1, 40, 9, 512);
  TQornDiskMap Map;
  Map.SetSide(Image->Disk().Side[0].get());
  Map.SetColor(QColor(128, 128, 128));
  QImage Bitmap(640, 400, QImage::Format_RGB32);
  Map.RenderBitmap(Bitmap, Bitmap.rect());
  const TDiskMapGeometry G = Map.Geometry(Bitmap.rect());
  // Counts the pixels that differ from the background. Ticks, row lines and numbers lie outside
  // both title areas, so what is found there belongs to the titles.
  const auto Inked = [&](const QRect& Area) {
    int Count = 0;
    for (int Y = Area.top(); Y <= Area.bottom(); ++Y)
      for (int X = Area.left(); X <= Area.right(); ++X) Count += Bitmap.pixelColor(X, Y) != QColor(128, 128, 128);
    return Count;
  };
  // A low threshold is enough to prove that text is there, since the exact number of pixels
  // depends on the font.
  EXPECT_GT(Inked(G.TrackTitleRect()), 10);
  EXPECT_GT(Inked(G.SectorTitleRect()), 10);
}

}  // namespace
