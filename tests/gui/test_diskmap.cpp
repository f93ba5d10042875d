// The disk map: its geometry without a widget, its cell colours, the rendered pixels
// and the saved picture.

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QPainter>

#include "DiskMap.h"
#include "DskBuilder.h"
#include "GuiUtils.h"

namespace {

TEST(DiskMapGeometry, SnapsTheGridToWholeCellsKeepingTheBottomLeftCorner) {
  // 400x200 area, "M" 7 wide and "X" 12 high, 40 tracks by 9 sectors.
  const TDiskMapGeometry G(QRect(0, 0, 400, 200), 40, 9, 7, 12);
  EXPECT_EQ(G.GridLeft(), 21);
  EXPECT_EQ(G.GridBottom(), 176);
  EXPECT_EQ(G.TrackSize(), (386 - 21) / 40);  // 9
  EXPECT_EQ(G.SectorSize(), (176 - 6) / 9);   // 18
  EXPECT_EQ(G.GridRight(), 21 + 40 * 9);
  EXPECT_EQ(G.GridTop(), 176 - 9 * 18);
  // The number under the last boundary stands half a column right of the grid's edge.
  EXPECT_EQ(G.TrackLabelPos(40), QPoint(G.GridRight() + 9 / 2 - 7 / 2, 176 + 12));
  // The cell interior leaves the grid lines visible.
  EXPECT_EQ(G.CellRect(0, 0), QRect(22, 176 - 18 + 1, 8, 17));
  EXPECT_EQ(G.SectorLabelPos(0, 6, 12), QPoint(21 - 6 - 7, 176 - 9 - 6));
}

TEST(DiskMapGeometry, EmptySideAndTinyAreasGiveEmptyCells) {
  const TDiskMapGeometry Empty(QRect(0, 0, 300, 200), 0, 0, 7, 12);
  EXPECT_EQ(Empty.TrackSize(), 0);
  EXPECT_EQ(Empty.SectorSize(), 0);
  EXPECT_EQ(Empty.GridTop(), Empty.GridBottom());
  EXPECT_EQ(Empty.GridRight(), Empty.GridLeft());
  const TDiskMapGeometry Tiny(QRect(0, 0, 10, 10), 40, 9, 7, 12);
  EXPECT_EQ(Tiny.TrackSize(), 0);
  EXPECT_EQ(Tiny.SectorSize(), 0);
  EXPECT_TRUE(Tiny.CellRect(3, 3).isEmpty());
}

struct ColourCase {
  uint8_t ST1, ST2;
  QColor Plain, Dark;
};
// Readable test names in CTest.
void PrintTo(const ColourCase& C, std::ostream* Out) { *Out << "ST1 " << int(C.ST1) << " ST2 " << int(C.ST2); }

class CellColour : public testing::TestWithParam<ColourCase> {};

TEST_P(CellColour, FollowsTheControllerFlagsAndDarkensUnusedSectors) {
  const ColourCase& C = GetParam();
  auto Image = test::MakeImage(1, 1, 2, 512);
  TDSKTrack& Track = *Image->Disk().Side[0]->Track[0];
  TDSKSector& InUse = *Track.Sector[0];
  TDSKSector& Blank = *Track.Sector[1];
  Blank.FillSector(Track.Filler);
  for (TDSKSector* S : {&InUse, &Blank}) {
    S->FDCStatus[1] = C.ST1;
    S->FDCStatus[2] = C.ST2;
  }
  ASSERT_EQ(InUse.GetStatus(), ssFormattedInUse);
  EXPECT_EQ(DiskMapCellColour(InUse, false), C.Plain);
  EXPECT_EQ(DiskMapCellColour(InUse, true), C.Plain);
  EXPECT_EQ(DiskMapCellColour(Blank, false), C.Plain);
  EXPECT_EQ(DiskMapCellColour(Blank, true), C.Dark);

  // The same colours reach the pixels.
  TQornDiskMap Map;
  Map.SetSide(Image->Disk().Side[0].get());
  Map.SetDarkBlankSectors(true);
  QImage Bitmap(300, 200, QImage::Format_RGB32);
  Map.RenderBitmap(Bitmap, Bitmap.rect());
  const TDiskMapGeometry G = Map.Geometry(Bitmap.rect());
  EXPECT_EQ(Bitmap.pixelColor(G.CellRect(0, 0).center()), C.Plain);
  EXPECT_EQ(Bitmap.pixelColor(G.CellRect(0, 1).center()), C.Dark);
}

INSTANTIATE_TEST_SUITE_P(Flags, CellColour,
                         testing::Values(ColourCase{0x00, 0x00, QColor(255, 255, 255), QColor(205, 205, 205)},
                                         ColourCase{0x20, 0x00, QColor(255, 0, 0), QColor(156, 0, 0)},
                                         ColourCase{0x00, 0x20, QColor(255, 0, 0), QColor(156, 0, 0)},
                                         ColourCase{0x00, 0x40, QColor(255, 187, 0), QColor(156, 112, 0)},
                                         ColourCase{0x20, 0x40, QColor(255, 255, 0), QColor(152, 156, 0)},
                                         ColourCase{0x80, 0x01, QColor(255, 255, 255), QColor(205, 205, 205)}));

TEST(DiskMapColour, ShadowLowersTheLightness) {
  EXPECT_EQ(ShiftLightness(QColor(255, 255, 255), -50), QColor(205, 205, 205));
  EXPECT_EQ(ShiftLightness(QColor(255, 0, 0), -50), QColor(156, 0, 0));
  EXPECT_EQ(ShiftLightness(QColor(10, 10, 10), -50), QColor(0, 0, 0));
}

TEST(DiskMap, DrawsGridLinesAndLeavesMissingSectorsInTheBackground) {
  auto Image = test::MakeImage(1, 3, 4, 512);
  TDSKSide& Side = *Image->Disk().Side[0];
  Side.Track[1]->SetSectors(2);
  TQornDiskMap Map;
  Map.SetSide(&Side);
  Map.SetColor(QColor(128, 128, 128));
  Map.SetGridColor(QColor(192, 192, 192));
  EXPECT_EQ(Map.GetMaxSectors(), 4);
  QImage Bitmap(200, 150, QImage::Format_RGB32);
  Map.RenderBitmap(Bitmap, Bitmap.rect());
  const TDiskMapGeometry G = Map.Geometry(Bitmap.rect());
  EXPECT_EQ(Bitmap.pixelColor(G.CellRect(1, 1).center()), Qt::white);
  EXPECT_EQ(Bitmap.pixelColor(G.CellRect(1, 3).center()), QColor(128, 128, 128));
  // Vertical lines at every boundary, horizontal lines at every row.
  for (int T = 0; T <= 3; ++T) EXPECT_EQ(Bitmap.pixelColor(G.TrackX(T), G.SectorY(0) - 2), QColor(192, 192, 192)) << T;
  EXPECT_EQ(Bitmap.pixelColor(G.TrackX(0) + 3, G.SectorY(2)), QColor(192, 192, 192));
  // Line ends: a row line stops one pixel short of the right-hand line's column.
  EXPECT_EQ(Bitmap.pixelColor(G.GridLeft() - G.TextW(), G.SectorY(1)), QColor(192, 192, 192));
  EXPECT_EQ(Bitmap.pixelColor(G.GridLeft() - G.TextW() - 1, G.SectorY(1)), QColor(128, 128, 128));
  // A long tick at track 0 reaches TextH below the grid; a short one at track 1 half that.
  EXPECT_EQ(Bitmap.pixelColor(G.TrackX(0), G.GridBottom() + G.TextH() - 1), QColor(192, 192, 192));
  EXPECT_EQ(Bitmap.pixelColor(G.TrackX(1), G.GridBottom() + G.TextH() / 2), QColor(128, 128, 128));
  EXPECT_EQ(Bitmap.pixelColor(G.TrackX(1), G.GridBottom() + G.TextH() / 2 - 1), QColor(192, 192, 192));
}

TEST(DiskMap, WithoutSideDrawsTheEmptyFortyByNineGrid) {
  TQornDiskMap Map;
  const TDiskMapGeometry G = Map.Geometry(QRect(0, 0, 500, 300));
  EXPECT_EQ(G.Tracks(), 40);
  EXPECT_EQ(G.Sectors(), 9);
  QImage Bitmap(500, 300, QImage::Format_RGB32);
  Map.RenderBitmap(Bitmap, Bitmap.rect());
  EXPECT_EQ(Bitmap.pixelColor(G.CellRect(5, 5).center()).rgb(), Map.Color().rgb());
}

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
  EXPECT_EQ(Map.RepaintRequests(), Start + 2);
  Map.SetTrackMark(0);
  EXPECT_EQ(Map.TrackMark(), 1);
  Map.SetTrackMark(-3);
  EXPECT_EQ(Map.TrackMark(), 1);
}

TEST(DiskMap, SavesABitmapOfTheRequestedSizeMatchingTheRender) {
  auto Image = test::MakeImage(1, 40, 9, 512);
  Image->Disk().Side[0]->Track[2]->Sector[3]->FDCStatus[2] = 0x40;
  TQornDiskMap Map;
  Map.SetSide(Image->Disk().Side[0].get());
  test::TempDir Dir;
  const QString File = QString::fromStdString(Dir.File("map.bmp"));
  ASSERT_TRUE(Map.SaveMap(File, 640, 480));
  QFile Raw(File);
  ASSERT_TRUE(Raw.open(QIODevice::ReadOnly));
  EXPECT_EQ(Raw.read(2), QByteArray("BM"));
  Raw.close();
  QImageReader Reader(File, "bmp");
  const QImage Saved = Reader.read();
  ASSERT_FALSE(Saved.isNull());
  EXPECT_EQ(Saved.size(), QSize(640, 480));
  QImage Expected(640, 480, QImage::Format_RGB32);
  Map.RenderBitmap(Expected, Expected.rect());
  EXPECT_EQ(Saved.convertToFormat(QImage::Format_RGB32), Expected);
  EXPECT_EQ(Saved.pixelColor(Map.Geometry(Saved.rect()).CellRect(2, 3).center()), QColor(255, 187, 0));
}

TEST(DiskMap, PictureFormatFollowsTheExtension) {
  auto Image = test::MakeImage(1, 40, 9, 512);
  TQornDiskMap Map;
  Map.SetSide(Image->Disk().Side[0].get());
  test::TempDir Dir;
  const std::pair<const char*, QByteArray> cases[] = {
      {"a.png", "\x89PNG"}, {"b.PNG", "\x89PNG"}, {"c.bmp", "BM"}, {"d.dat", "BM"}, {"e", "BM"}};
  for (const auto& [name, magic] : cases) {
    const QString File = QString::fromStdString(Dir.File(name));
    ASSERT_TRUE(Map.SaveMap(File, 64, 48));
    QFile Raw(File);
    ASSERT_TRUE(Raw.open(QIODevice::ReadOnly));
    EXPECT_EQ(Raw.read(magic.size()), magic) << name;
    Raw.close();
    QImage Saved(File);
    EXPECT_EQ(Saved.size(), QSize(64, 48)) << name;
  }
}

TEST(DiskMap, SaveToAnUnwritablePlaceThrows) {
  TQornDiskMap Map;
  EXPECT_THROW(Map.SaveMap("/nonexistent-folder/map.bmp", 64, 48), std::runtime_error);
}

TEST(DiskMap, PaintsTheRenderWithATwoPixelBorder) {
  auto Image = test::MakeImage(1, 10, 9, 512);
  TQornDiskMap Map;
  Map.SetSide(Image->Disk().Side[0].get());
  Map.resize(320, 200);
  const QPixmap Shot = Map.grab();
  QImage Expected(320, 200, QImage::Format_RGB32);
  Map.RenderBitmap(Expected, Expected.rect());
  const QImage Got = Shot.toImage().convertToFormat(QImage::Format_RGB32);
  EXPECT_EQ(Got.copy(2, 2, 316, 196), Expected.copy(2, 2, 316, 196));
}

// Font descriptions and the bevel.

struct FontCase {
  const char* Face;
  int Points;
  bool Bold, Italic;
  const char* Stored;
  const char* Readable;
};
void PrintTo(const FontCase& C, std::ostream* Out) { *Out << C.Stored; }

class FontText : public testing::TestWithParam<FontCase> {};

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

INSTANTIATE_TEST_SUITE_P(
    Fonts, FontText,
    testing::Values(FontCase{"Tahoma", 8, false, false, "Tahoma,8pt,,", "Tahoma 8pt"},
                    FontCase{"Tahoma", 8, true, false, "Tahoma,8pt,Bold,", "Tahoma 8pt Bold"},
                    FontCase{"Tahoma", 8, false, true, "Tahoma,8pt,,Italic", "Tahoma 8pt  Italic"},
                    FontCase{"Tahoma", 8, true, true, "Tahoma,8pt,Bold,Italic", "Tahoma 8pt Bold Italic"},
                    FontCase{"Times New Roman", 10, false, false, "Times New Roman,10pt,,", "Times New Roman 10pt"}));

TEST(FontText, StyleWordsMustMatchExactlyAndMissingFieldsCountAsEmpty) {
  EXPECT_FALSE(FontFromDescription("Tahoma,8pt,bold,italic").bold());
  EXPECT_FALSE(FontFromDescription("Tahoma,8pt,bold,italic").italic());
  const QFont Short = FontFromDescription("Courier New");
  EXPECT_EQ(Short.family(), "Courier New");
  EXPECT_FALSE(Short.bold());
  // No number: the size stays Qt's default rather than an invalid one.
  EXPECT_GT(FontFromDescription("Tahoma,pt,,").pointSize(), 0);
  EXPECT_EQ(FontFromDescription("My_Face,9pt,,").family(), "My Face");
}

TEST(Border, ShrinksByTwoPixelsOrNotAtAll) {
  QImage Bitmap(50, 40, QImage::Format_RGB32);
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
  Canvas.end();
  // Every pixel of the two-pixel frame is painted, the inside is not.
  for (int X = 0; X < 50; ++X) {
    EXPECT_NE(Bitmap.pixelColor(X, 0), QColor(Qt::magenta)) << X;
    EXPECT_NE(Bitmap.pixelColor(X, 39), QColor(Qt::magenta)) << X;
    EXPECT_NE(Bitmap.pixelColor(X, 1), QColor(Qt::magenta)) << X;
  }
  EXPECT_EQ(Bitmap.pixelColor(2, 2), QColor(Qt::magenta));
}

TEST(Colours, ConvertToAndFromTheStoredEncoding) {
  EXPECT_EQ(QColorFromTColor(0x0000FF), QColor(255, 0, 0));
  EXPECT_EQ(QColorFromTColor(0x00BBFF), QColor(255, 187, 0));
  EXPECT_EQ(TColorFromQColor(QColor(0x12, 0x34, 0x56)), 0x563412);
}

}  // namespace
