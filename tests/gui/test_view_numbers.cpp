// Hexadecimal numbers: the View item, its stored setting and prefix, and every detail
// view and map tooltip that follows it.

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QSettings>

#include "GuiTest.h"
#include "Options.h"

namespace {

using guitest::ListRows;
using guitest::Select;

// Checks that one number style reaches the lists, the hex view's offsets and the map's tooltips,
// and that it survives a save and a reopen. The style can be changed through the menu item or the
// options dialog; both end in the window's settings, which the views read and SaveSettings stores.
class ViewNumbers : public guitest::WindowTest {};

TEST_F(ViewNumbers, TheViewItemSwitchesEveryListToHexAndIsStored) {
  auto Model = test::MakeImage(1, 2, 2, 512);
  // 0xC1 is 193, and the flags 0x20 and 0x40 are 32 and 64, so each reads differently in the two
  // styles. The size of 512 stays decimal in both.
  Model->Disk().Side[0]->Track[0]->Sector[1]->ID = 0xC1;
  Model->Disk().Side[0]->Track[0]->Sector[1]->FDCStatus = {0, 0x20, 0x40};
  const std::string A = SaveModel(*Model, "a.dsk");
  auto Window = Open({Q(A)});
  EXPECT_EQ(Window->itmHexNumbers->text(), "&Hexadecimal numbers");
  ASSERT_TRUE(Window->itmHexNumbers->isCheckable());
  EXPECT_FALSE(Window->itmHexNumbers->isChecked());
  Select(*Window, {"a.dsk", "Side 1", "Tracks", "Track 0"});
  EXPECT_EQ(ListRows(Window->lvwMain)[1], "1|0|0|193|2|32, 64|512|Formatted (in use)|");

  Window->itmHexNumbers->trigger();
  EXPECT_TRUE(Window->Settings().HexNumbers);
  EXPECT_EQ(ListRows(Window->lvwMain)[1], "1|0|0|&C1|2|&20, &40|512|Formatted (in use)|");
  Select(*Window, {"a.dsk", "Side 1", "Tracks"});
  EXPECT_EQ(ListRows(Window->lvwMain)[0].section('|', 6, 6), "&E5");
  Select(*Window, {"a.dsk", "Side 1", "Tracks", "Track 0", "Sector 1"});
  EXPECT_EQ(Window->HexView->RowText(1, 0), "&0008");
  // The map's tooltips follow too.
  Select(*Window, {"a.dsk", "Side 1", "Map"});
  // Gives the map a known size, so the cell rectangles used for the tooltip have room.
  Window->DiskMap->resize(400, 200);
  const TDiskMapGeometry G = Window->DiskMap->Geometry(Window->DiskMap->rect());
  EXPECT_TRUE(Window->DiskMap->ToolTipAt(G.CellRect(0, 1).center()).contains("ID &C1"));

  Window->SaveSettings();
  EXPECT_EQ(QSettings("Orbrecht", "Quilvane").value("SectorView/HexNumbers").toString(), "1");
  auto Again = Open({Q(A)});
  EXPECT_TRUE(Again->itmHexNumbers->isChecked());
  Again->itmHexNumbers->trigger();
  EXPECT_FALSE(Again->Settings().HexNumbers);
}

TEST_F(ViewNumbers, ThePrefixIsAnOptionAndOnlyTheTwoStylesAreRead) {
  {
    QSettings Store("Orbrecht", "Quilvane");
    Store.setValue("SectorView/HexNumbers", 1);
    // Not one of the accepted prefixes, so reading falls back to "&".
    Store.setValue("SectorView/HexPrefix", "$");
  }
  auto Window = Open({});
  EXPECT_EQ(Window->Settings().HexPrefix, "&");
  TfrmOptions Dialog(Window.get(), Window->Settings());
  Dialog.Read();
  EXPECT_TRUE(Dialog.chkHexNumbers->isChecked());
  EXPECT_EQ(Dialog.cboHexPrefix->currentText(), "&");
  // Changes the control alone; the settings keep "&" until Write copies the choice over, and the
  // store keeps "$" until SaveSettings.
  Dialog.cboHexPrefix->setCurrentIndex(1);
  Dialog.Write();
  EXPECT_EQ(Window->Settings().HexPrefix, "0x");
  EXPECT_EQ(Window->Settings().NumberStyle().Prefix, "0x");
  Window->SaveSettings();
  EXPECT_EQ(QSettings("Orbrecht", "Quilvane").value("SectorView/HexPrefix").toString(), "0x");
}

}  // namespace
