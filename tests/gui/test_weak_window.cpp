// Weak sectors, gap bytes and track facts in the window: the hex view's copy picker and
// the marks on bytes that differ between copies, the map's weak mark, the sector
// window's stored size and the track's header rows.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTest>
#include <QUndoStack>
#include <set>

#include "DiskMap.h"
#include "GuiTest.h"
#include "SectorProperties.h"
#include "UndoCommands.h"

using namespace quilvane;

namespace {

using guitest::Select;

// Offsets where copy 2 (5, 100) and copy 3 (511) differ from copy 1.
const std::set<int> DifferAt = {5, 100, 511};

std::vector<uint8_t> WeakImageBytes() {
  test::TrackSpec Track;
  Track.DataRate = 1;
  Track.RecordingMode = 2;
  std::vector<uint8_t> Copies(3 * 512);
  for (size_t I = 0; I < Copies.size(); ++I) Copies[I] = static_cast<uint8_t>(I % 512 % 251);
  Copies[512 + 5] ^= 0xFF;
  Copies[512 + 100] ^= 0x01;
  Copies[1024 + 511] ^= 0x80;
  Track.Sectors.push_back({0, 0, 1, 2, 0x20, 0x20, 1536, Copies});
  Track.Sectors.push_back({0, 0, 2, 2, 0, 0, 544, std::vector<uint8_t>(544, 0x4E)});
  Track.Sectors.push_back({0, 0, 3, 2, 0, 0, 512, std::vector<uint8_t>(512, 0xE5)});
  const std::vector<uint8_t> Block = test::TrackBlock(Track, true);
  std::vector<uint8_t> File = test::DiskHeader(true, 1, 1, 0, {static_cast<uint8_t>(Block.size() / 256)});
  test::Append(File, Block);
  return File;
}

class WeakWindow : public guitest::WindowTest {
 protected:
  void SetUp() override {
    Path = Dir.File("weak.dsk");
    test::WriteFile(Path, WeakImageBytes());
    Window = Open({Q(Path)});
    Window->Settings().WarnSectorChange = false;
    Image = Window->GetCurrentImage();
    ASSERT_NE(Image, nullptr);
    ASSERT_EQ(Weak().GetCopyCount(), 3);
    View = Window->HexView;
  }
  TDSKTrack& Track() { return *Image->Disk().Side[0]->Track[0]; }
  TDSKSector& Weak() { return *Track().Sector[0]; }
  void SelectSector(int Id) {
    Select(*Window, {"weak.dsk", "Side 0", "Tracks", "Track 0", QString("Sector %1").arg(Id - 1)});
    ASSERT_FALSE(View->isHidden());
  }
  void Pick(int Index) {
    View->cboCopy->setCurrentIndex(Index);
    emit View->cboCopy->activated(Index);
  }
  // The first hex byte of the view's row holding Offset, as text.
  QString HexAt(int Offset) {
    const int PerLine = View->PerLine();
    return View->RowText(Offset / PerLine, 1).mid(3 * (Offset % PerLine), 2);
  }

  std::string Path;
  std::unique_ptr<TfrmMain> Window;
  TDSKImage* Image = nullptr;
  THexView* View = nullptr;
};

TEST_F(WeakWindow, HexViewPicksACopyAndMarksExactlyTheDifferingBytes) {
  SelectSector(1);
  ASSERT_TRUE(View->cboCopy->isVisibleTo(View));
  QStringList Items;
  for (int I = 0; I < View->cboCopy->count(); ++I) Items << View->cboCopy->itemText(I);
  EXPECT_EQ(Items, QStringList({"All copies", "Copy 1 of 3", "Copy 2 of 3", "Copy 3 of 3"}));
  EXPECT_EQ(View->lblDiffers->text(), "Differs between copies");
  // The whole record first, as for every sector.
  EXPECT_EQ(View->ShownCopy(), -1);
  EXPECT_EQ(View->cboCopy->currentIndex(), 0);
  EXPECT_EQ(HexAt(5), "05");
  Pick(1);
  EXPECT_EQ(View->ShownCopy(), 0);
  EXPECT_EQ(HexAt(5), "05");

  Pick(2);
  EXPECT_EQ(View->ShownCopy(), 1);
  const int PerLine = View->PerLine();
  EXPECT_EQ(View->RowCount(), (512 + PerLine - 1) / PerLine);
  EXPECT_EQ(HexAt(5), "FA");
  EXPECT_EQ(HexAt(100), "65");
  EXPECT_EQ(HexAt(511), "09");  // copy 3 differs here; copy 2 is as copy 1
  for (int Offset = 0; Offset < 512; ++Offset) EXPECT_EQ(View->Differs(Offset), DifferAt.count(Offset) != 0) << Offset;
  EXPECT_EQ(View->DifferenceText(5), "Differs between copies\nCopy 1: &05\nCopy 2: &FA\nCopy 3: &05");
  EXPECT_EQ(View->DifferenceText(6), "");

  // All copies: the whole record, each copy's differing bytes marked.
  Pick(0);
  EXPECT_EQ(View->ShownCopy(), -1);
  EXPECT_EQ(View->RowCount(), (1536 + PerLine - 1) / PerLine);
  EXPECT_EQ(HexAt(512 + 5), "FA");
  for (int Offset = 0; Offset < 1536; ++Offset)
    EXPECT_EQ(View->Differs(Offset), DifferAt.count(Offset % 512) != 0) << Offset;

  // A selection by offset (a found match) is in the record, not in a later copy.
  Pick(2);
  View->Select(4, 2);
  EXPECT_EQ(View->ShownCopy(), -1);
  EXPECT_EQ(View->SelectedHex(), "04 05");
}

TEST_F(WeakWindow, MarkedBytesArePaintedAndPlainSectorsHaveNoPicker) {
  const auto Marked = [this] {
    const QImage Shot = View->viewport()->grab().toImage();
    for (int Y = 0; Y < Shot.height(); ++Y)
      for (int X = 0; X < Shot.width(); ++X)
        if (Shot.pixelColor(X, Y) == QColor(255, 214, 140)) return true;
    return false;
  };
  Window->resize(900, 700);
  Window->show();
  SelectSector(1);
  EXPECT_TRUE(Marked());
  SelectSector(3);
  EXPECT_FALSE(View->cboCopy->isVisibleTo(View));
  EXPECT_EQ(View->ShownCopy(), -1);
  EXPECT_EQ(View->RowCount(), (512 + View->PerLine() - 1) / View->PerLine());
  EXPECT_FALSE(Marked());
  // Gap bytes are one copy: the whole record shows, as it always has.
  SelectSector(2);
  EXPECT_FALSE(View->cboCopy->isVisibleTo(View));
  EXPECT_EQ(HexAt(543), "4E");
}

TEST_F(WeakWindow, TypingInACopyChangesOnlyThatCopyAndUndoes) {
  SelectSector(1);
  Pick(3);
  View->SetCursor(5);
  QTest::keyClicks(View, "ab");
  EXPECT_EQ(Weak().StoredByte(1024 + 5), 0xAB);
  EXPECT_EQ(Weak().StoredByte(5), 0x05);
  EXPECT_EQ(Weak().StoredByte(512 + 5), 0xFA);
  EXPECT_EQ(View->ShownCopy(), 2);  // the refresh after the edit keeps the copy
  EXPECT_EQ(HexAt(5), "AB");
  EXPECT_TRUE(Image->IsChanged());
  Window->itmUndo->trigger();
  EXPECT_EQ(Weak().StoredByte(1024 + 5), 0x05);
  EXPECT_FALSE(Image->IsChanged());
  // Making copy 3 agree with the others at 511 clears that mark.
  View->SetCursor(511);
  QTest::keyClicks(View, "09");
  EXPECT_FALSE(View->Differs(511));
  EXPECT_EQ(Weak().GetCopyCount(), 3);
}

TEST_F(WeakWindow, MapHatchesWeakSectorsAndNamesTheMarkInItsLegend) {
  TQornDiskMap Map;
  Map.SetSide(Image->Disk().Side[0].get());
  QImage Bitmap(640, 480, QImage::Format_RGB32);
  Map.RenderBitmap(Bitmap, Bitmap.rect());
  const TDiskMapGeometry Geometry = Map.Geometry(Bitmap.rect());
  const auto Hatched = [&](const QRect& Area) {
    for (int Y = Area.top(); Y <= Area.bottom(); ++Y)
      for (int X = Area.left(); X <= Area.right(); ++X)
        if (Bitmap.pixelColor(X, Y) == QColor(64, 0, 160)) return true;
    return false;
  };
  EXPECT_TRUE(Hatched(Geometry.CellRect(0, 0)));
  EXPECT_FALSE(Hatched(Geometry.CellRect(0, 1)));
  EXPECT_FALSE(Hatched(Geometry.CellRect(0, 2)));
  EXPECT_TRUE(DiskMapWeak(Weak()));
  EXPECT_FALSE(DiskMapWeak(*Track().Sector[1]));
  const auto Legend = DiskMapLegend(false, QColor(128, 128, 128), true);
  ASSERT_EQ(Legend.size(), 6u);
  EXPECT_EQ(Legend[4].Text, "Weak (several copies)");
  EXPECT_TRUE(Legend[4].Hatched);
  EXPECT_EQ(Legend.back().Text, "No sector");
  // The strip has as many lines as its items need.
  const QFontMetrics Metrics(Map.font());
  EXPECT_TRUE(
      Hatched(MapLegendRect(Bitmap.rect(), Metrics.height(), MapLegendRows(Metrics, Bitmap.width(), Map.Legend()))));
}

TEST_F(WeakWindow, SectorWindowShowsCopiesAndGapBytes) {
  struct TCase {
    int Slot;
    QString Stored;  // empty: the row is hidden
  };
  for (const TCase& Case : {TCase{0, "512, 3 copies"}, TCase{1, "512 + 32 gap bytes"}, TCase{2, ""}}) {
    TfrmSector Dialog(Window->Workspace(), Track().Sector[Case.Slot].get());
    EXPECT_EQ(Dialog.edtStored->text(), Case.Stored) << Case.Slot;
    EXPECT_EQ(Dialog.edtStored->isVisibleTo(&Dialog), !Case.Stored.isEmpty()) << Case.Slot;
    EXPECT_EQ(Dialog.lblStored->isVisibleTo(&Dialog), !Case.Stored.isEmpty()) << Case.Slot;
  }
  // An applied size code that makes the record one sector with gap bytes shows at once.
  TfrmSector Dialog(Window->Workspace(), &Weak());
  Dialog.edtFDCSize->setValue(3);
  Dialog.btnApplyClick();
  EXPECT_EQ(Dialog.edtStored->text(), "1024 + 512 gap bytes");
  Window->itmUndo->trigger();
  EXPECT_EQ(Dialog.edtStored->text(), "512, 3 copies");
}

TEST_F(WeakWindow, TrackShowsItsHeaderFactsAboveItsSectors) {
  Select(*Window, {"weak.dsk", "Side 0", "Tracks", "Track 0"});
  auto* Facts = Window->findChild<QTreeWidget*>("lvwTrack");
  ASSERT_NE(Facts, nullptr);
  EXPECT_TRUE(Facts->isVisibleTo(Window.get()));
  EXPECT_EQ(guitest::ValueOf(Facts, "Data rate"), "Double density");
  EXPECT_EQ(guitest::ValueOf(Facts, "Recording mode"), "MFM");
  EXPECT_EQ(guitest::ValueOf(Facts, "Sectors"), "3");
  const auto Rows = guitest::ListRows(Window->lvwMain);
  ASSERT_EQ(Rows.size(), 3u);
  EXPECT_TRUE(Rows[0].contains("|512, 3 copies|")) << Rows[0].toStdString();
  EXPECT_TRUE(Rows[1].contains("|512 + 32 gap bytes|")) << Rows[1].toStdString();
  // Other nodes have no track facts.
  Select(*Window, {"weak.dsk", "Side 0", "Tracks"});
  EXPECT_FALSE(Facts->isVisibleTo(Window.get()));
  Select(*Window, {"weak.dsk", "Side 0", "Tracks", "Track 0", "Sector 0"});
  EXPECT_FALSE(Facts->isVisibleTo(Window.get()));
}

// Six copies of an 8 KB sector run past 32 KB; an edit of the sector and its undo keep
// every byte of them.
TEST(WeakUndo, SectorEditUndoKeepsTheRecordPastThirtyTwoKilobytes) {
  test::TrackSpec Track;
  std::vector<uint8_t> Copies(6 * 8192);
  for (size_t I = 0; I < Copies.size(); ++I) Copies[I] = static_cast<uint8_t>(I * 7 + I / 8192);
  Track.Sectors.push_back({0, 0, 1, 6, 0, 0, static_cast<uint16_t>(Copies.size()), Copies});
  const std::vector<uint8_t> Block = test::TrackBlock(Track, true);
  std::vector<uint8_t> File = test::DiskHeader(true, 1, 1, 0, {static_cast<uint8_t>(Block.size() / 256)});
  test::Append(File, Block);
  test::Loaded Loaded = test::LoadBytes(File);
  ASSERT_TRUE(Loaded.Ok);
  TDSKSector& Sector = *Loaded.Image->Disk().Side[0]->Track[0]->Sector[0];
  ASSERT_EQ(Sector.StoredSize(), Copies.size());
  ASSERT_EQ(Sector.GetCopyCount(), 6);
  QUndoStack Stack;
  Stack.push(new TSectorsCommand("Change", {&Sector}, [](TDSKSector& S) { S.ID = 9; }));
  Stack.undo();
  EXPECT_EQ(Sector.ID, 1);
  ASSERT_EQ(Sector.StoredSize(), Copies.size());
  for (size_t I = 0; I < Copies.size(); ++I) ASSERT_EQ(Sector.StoredByte(I), Copies[I]) << I;
  // A byte typed into the sixth copy lands past DataSize, in the record's tail.
  const size_t At = 5 * 8192 + 3;
  Stack.push(new TByteEditCommand(Sector, static_cast<int32_t>(At), {0x5A}, false));
  EXPECT_EQ(Sector.StoredByte(At), 0x5A);
  EXPECT_EQ(Sector.StoredByte(At - 8192), Copies[At - 8192]);
  Stack.undo();
  EXPECT_EQ(Sector.StoredByte(At), Copies[At]);
  EXPECT_EQ(Sector.StoredSize(), Copies.size());
}

}  // namespace
