// Hexadecimal numbers: the View item, its stored setting and prefix, and every detail
// view and map tooltip that follows it.

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QSettings>

#include "GuiTest.h"
#include "Options.h"
#include "SectorProperties.h"
#include "UndoCommands.h"

namespace {

using guitest::ListRows;
using guitest::Select;
using guitest::ValueOf;

// Every test opens its own windows. What passes from one window to the next is the settings store,
// so values must be written there before the next Open reads them.
class ViewNumbers : public guitest::WindowTest {};

TEST_F(ViewNumbers, TheViewItemSwitchesEveryListToHexAndIsStored) {
  auto Model = test::MakeImage(1, 2, 2, 512);
  // C1, 20 and 40 look different in the two notations (193, 32 and 64). Small values such as the 2
  // in the same row, and the size 512, stay as they are with hex on.
  Model->Disk().Side[0]->Track[0]->Sector[1]->ID = 0xC1;
  Model->Disk().Side[0]->Track[0]->Sector[1]->FDCStatus = {0, 0x20, 0x40};
  const std::string A = SaveModel(*Model, "a.dsk");
  auto Window = Open({Q(A)});
  EXPECT_EQ(Window->itmHexNumbers->text(), "&Hexadecimal numbers");
  ASSERT_TRUE(Window->itmHexNumbers->isCheckable());
  EXPECT_FALSE(Window->itmHexNumbers->isChecked());
  Select(*Window, {"a.dsk", "Side 0", "Tracks", "Track 0"});
  EXPECT_EQ(ListRows(Window->lvwMain)[1], "1|0|0|193|2|32, 64|512|Formatted (in use)|");

  // The track stays selected, so the rows must be redrawn by the switch itself.
  Window->itmHexNumbers->trigger();
  EXPECT_TRUE(Window->Settings().HexNumbers);
  EXPECT_EQ(ListRows(Window->lvwMain)[1], "1|0|0|&C1|2|&20, &40|512|Formatted (in use)|");
  Select(*Window, {"a.dsk", "Side 0", "Tracks"});
  EXPECT_EQ(ListRows(Window->lvwMain)[0].section('|', 6, 6), "&E5");
  Select(*Window, {"a.dsk", "Side 0", "Tracks", "Track 0", "Sector 1"});
  // Row 1 begins at offset 8, written with the prefix and four digits.
  EXPECT_EQ(Window->HexView->RowText(1, 0), "&0008");
  // The map's tooltips follow too.
  Select(*Window, {"a.dsk", "Side 0", "Map"});
  // A fixed size gives the cells room, and the geometry comes from the same rectangle the map
  // uses, so the centre of the cell for track 0, sector 1 hits the sector with ID C1.
  Window->DiskMap->resize(400, 200);
  const TDiskMapGeometry G = Window->DiskMap->Geometry(Window->DiskMap->rect());
  EXPECT_TRUE(Window->DiskMap->ToolTipAt(G.CellRect(0, 1).center()).contains("ID &C1"));

  Window->SaveSettings();
  EXPECT_EQ(QSettings("Orbrecht", "Quilvane").value("SectorView/HexNumbers").toString(), "1");
  // A second window reads the store and so shows what the first one saved.
  auto Again = Open({Q(A)});
  EXPECT_TRUE(Again->itmHexNumbers->isChecked());
  Again->itmHexNumbers->trigger();
  EXPECT_FALSE(Again->Settings().HexNumbers);
}

TEST_F(ViewNumbers, ThePrefixIsAnOptionAndOnlyTheTwoStylesAreRead) {
  {
    // The inner block destroys Store before the window opens, so the values are written by then.
    QSettings Store("Orbrecht", "Quilvane");
    Store.setValue("SectorView/HexNumbers", 1);
    Store.setValue("SectorView/HexPrefix", "$");
  }
  auto Window = Open({});
  // "$" is not one of the two styles, so the default is used, while the valid HexNumbers value
  // beside it is still read.
  EXPECT_EQ(Window->Settings().HexPrefix, "&");
  TfrmOptions Dialog(Window.get(), Window->Settings());
  // Read fills the fields from the settings and Write copies them back, so the dialog need not be
  // shown.
  Dialog.Read();
  EXPECT_TRUE(Dialog.chkHexNumbers->isChecked());
  EXPECT_EQ(Dialog.cboHexPrefix->currentText(), "&");
  Dialog.cboHexPrefix->setCurrentIndex(1);
  Dialog.Write();
  EXPECT_EQ(Window->Settings().HexPrefix, "0x");
  EXPECT_EQ(Window->Settings().NumberStyle().Prefix, "0x");
  Window->SaveSettings();
  EXPECT_EQ(QSettings("Orbrecht", "Quilvane").value("SectorView/HexPrefix").toString(), "0x");
}

// Sides count from 0 wherever the user reads one (tree, captions, dialogs, the core's
// rows and messages), and a fill byte is always marked as hex.
TEST_F(ViewNumbers, SidesCountFromZeroAndFillBytesAreMarkedHexEverywhere) {
  auto Model = test::MakeImage(2, 2, 2, 512);
  // The ID may claim any cylinder and head; the places shown are where the sector is.
  quilvane::TDSKSector& Sector = *Model->Disk().Side[1]->Track[0]->Sector[0];
  // This ID claims track 40 of side 0, yet the sector lies on track 0 of side 1. A caption built
  // from the ID would show the wrong place.
  Sector.Track = 40;
  Sector.Side = 0;
  const std::string A = SaveModel(*Model, "two.dsk");
  auto Window = Open({Q(A)});
  QStringList Children;
  QTreeWidgetItem* Root = Window->tvwMain->topLevelItem(0);
  for (int i = 0; i < Root->childCount(); ++i) Children << Root->child(i)->text(0);
  EXPECT_TRUE(Children.contains("Side 0") && Children.contains("Side 1")) << Children.join(",").toStdString();
  EXPECT_FALSE(Children.contains("Side 2"));

  Select(*Window, {"two.dsk"});
  EXPECT_EQ(ValueOf(Window->lvwMain, "Tracks on side 1"), "2");
  Select(*Window, {"two.dsk", "Side 1", "Tracks", "Track 0"});
  EXPECT_EQ(Window->pnlListLabel->Caption(), "two.dsk > Side 1 > Track 0");
  auto* Facts = Window->findChild<QTreeWidget*>("lvwTrack");
  ASSERT_NE(Facts, nullptr);
  // Hex numbers are still off here, so the prefix comes from the fill byte's own rule.
  EXPECT_EQ(ValueOf(Facts, "Filler"), "&E5");
  EXPECT_EQ(ValueOf(Facts, "Track side"), "1");

  TfrmSector Dialog(Window->Workspace(),
                    Window->Workspace().Images().front()->Disk().Side[1]->Track[0]->Sector[0].get());
  EXPECT_EQ(Dialog.windowTitle(), "Side 1 > Track 0 > Sector 0");
  EXPECT_EQ(TrackName(*Window->Workspace().Images().front()->Disk().Side[1]->Track[0]), "track 0 of side 1");
  EXPECT_EQ(SectorName(*Window->Workspace().Images().front()->Disk().Side[1]->Track[0]->Sector[0]),
            "sector 0 of track 0 of side 1");

  // The window's prefix reaches the fill byte, with hex numbers on or off.
  TfrmOptions Options(Window.get(), Window->Settings());
  Options.Read();
  Options.cboHexPrefix->setCurrentIndex(1);
  Options.Write();
  Select(*Window, {"two.dsk", "Side 1", "Tracks"});
  // The new prefix shows with hex numbers still off; the same byte is checked again below with
  // them on.
  EXPECT_EQ(ListRows(Window->lvwMain)[0].section('|', 6, 6), "0xE5");
  Window->itmHexNumbers->trigger();
  Select(*Window, {"two.dsk", "Side 1", "Tracks", "Track 1"});
  EXPECT_EQ(ValueOf(Facts, "Filler"), "0xE5");
}

}  // namespace
