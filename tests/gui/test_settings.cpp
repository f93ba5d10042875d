// The settings store over a temporary QSettings location.

#include <gtest/gtest.h>

#include <QApplication>
#include <QScreen>
#include <QSettings>
#include <QSplitter>

#include "GuiTest.h"
#include "Settings.h"
#include "WindowState.h"

namespace {

using guitest::WindowTest;

// Tests here seed or inspect the persistent settings directly, then let a window read or write
// them, so stored keys and live window state are checked against each other. Seeding has to come
// before Open, because the settings under test are taken up while the window is being opened.
class SettingsTest : public WindowTest {
 protected:
  // Each call opens the store afresh under the same organisation and application names. QSettings
  // objects with the same names share their values within the process, so a temporary from here
  // sees what the window has just saved.
  static QSettings Store() { return QSettings("Orbrecht", "Quilvane"); }
};

// Depends on an empty store: a key left behind would replace a default, and the closing check that
// reading created no keys would fail as well.
TEST_F(SettingsTest, FirstStartHasEveryDefault) {
  auto Window = Open({});
  const TSettings& S = Window->Settings();
  EXPECT_TRUE(S.DarkBlankSectors);
  EXPECT_EQ(FontToDescription(S.DiskMapFont), "Tahoma,7pt,,");
  EXPECT_EQ(S.DiskMapBackgroundColor, 0x808080);
  EXPECT_EQ(S.DiskMapGridColor, 0xC0C0C0);
  EXPECT_EQ(S.DiskMapTrackMark, 5);
  EXPECT_EQ(FontToDescription(S.WindowFont), "Tahoma,8pt,,");
  // The window comes back where the user left it unless they turn that off.
  EXPECT_TRUE(S.RestoreWindow);
  EXPECT_EQ(S.UnknownASCII, ".");
  EXPECT_EQ(S.BytesPerLine, 8);
  EXPECT_TRUE(S.FitBytesPerLine);
  EXPECT_EQ(S.HexCharacters, hcDots);
  EXPECT_EQ(FontToDescription(S.SectorFont), "Consolas,8pt,,");
  EXPECT_TRUE(S.WarnSectorChange);
  EXPECT_FALSE(S.RestoreWorkspace);
  EXPECT_EQ(S.OpenView, "Disk");
  EXPECT_TRUE(S.WarnConversionProblems);
  EXPECT_FALSE(S.RemoveEmptyTracks);
  EXPECT_EQ(S.SaveDiskMapWidth, 640);
  EXPECT_EQ(S.SaveDiskMapHeight, 480);
  EXPECT_FALSE(S.SamDiskEnabled);
  EXPECT_TRUE(S.SamDiskLocation.isEmpty());
  // Applied to the window and its map; the SamDisk items stay hidden.
  EXPECT_TRUE(Window->DiskMap->DarkBlankSectors());
  EXPECT_TRUE(Window->itmDarkUnusedSectors->isChecked());
  EXPECT_EQ(Window->DiskMap->Color(), QColor(128, 128, 128));
  EXPECT_EQ(Window->DiskMap->GridColor(), QColor(192, 192, 192));
  EXPECT_FALSE(Window->itmRead->isVisible());
  EXPECT_FALSE(Window->itmWrite->isVisible());
  // About two thirds of the screen each way, centred on it.
  const QRect Area = Window->screen()->availableGeometry();
  // Comparing with FirstStartBounds alone would accept whatever that function returns, so the size
  // is also worked out separately below, with one pixel of slack for integer rounding.
  EXPECT_EQ(Window->geometry(), FirstStartBounds(Area));
  EXPECT_NEAR(Window->width(), Area.width() * 2 / 3, 1);
  EXPECT_NEAR(Window->height(), Area.height() * 2 / 3, 1);
  EXPECT_TRUE(Area.contains(Window->geometry()));
  // Reading created nothing.
  EXPECT_TRUE(Store().allKeys().isEmpty());
}

TEST_F(SettingsTest, SaveWritesSectionsWithIntegerBooleansAndColours) {
  const std::string A = SaveModel(1, 2, 9, 512, "a.dsk");
  // The same path is given twice on purpose: each opening makes its own image, and the saved list
  // has to keep both entries instead of merging them.
  auto Window = Open({Q(A), Q(A)});
  TSettings& S = Window->Settings();
  S.DarkBlankSectors = false;
  S.DiskMapBackgroundColor = 0x123456;
  S.BytesPerLine = 16;
  S.UnknownASCII = ".";
  S.SamDiskLocation = "/opt/samdisk";
  Window->SaveSettings();
  QSettings Raw = Store();
  // Read as text because a stored bool would come back as "false", while the settings keep
  // booleans as 0 or 1.
  EXPECT_EQ(Raw.value("DiskMap/DarkBlankSectors").toString(), "0");
  EXPECT_EQ(Raw.value("DiskMap/BackgroundColour").toInt(), 0x123456);
  EXPECT_EQ(Raw.value("DiskMap/GridColour").toInt(), 0xC0C0C0);
  EXPECT_EQ(Raw.value("DiskMap/Font").toString(), "Tahoma,7pt,,");
  EXPECT_EQ(Raw.value("SectorView/WarnSectorChange").toString(), "1");
  EXPECT_EQ(Raw.value("SectorView/BytesPerLine").toInt(), 16);
  EXPECT_EQ(Raw.value("SectorView/UnknownASCII").toString(), ".");
  EXPECT_EQ(Raw.value("Window/Font").toString(), FontToDescription(Window->font()));
  EXPECT_EQ(Raw.value("Window/Width").toInt(), Window->width());
  EXPECT_EQ(Raw.value("Window/TreeWidth").toInt(), Window->pnlLeft->width());
  EXPECT_EQ(Raw.value("Saving/MapWidth").toInt(), 640);
  EXPECT_EQ(Raw.value("SamDisk/Location").toString(), "/opt/samdisk");
  // Both copies of the same file are listed, in tree order.
  EXPECT_EQ(Raw.value("Workspace/Default").toInt(), 2);
  EXPECT_EQ(Raw.value("Workspace/1").toString(), Q(A));
  EXPECT_EQ(Raw.value("Workspace/2").toString(), Q(A));
  EXPECT_EQ(Raw.value("Workspace/Restore").toString(), "0");

  // A second window reads back what the first one saved, which proves the round trip and not just
  // the written keys.
  auto Again = Open({});
  EXPECT_FALSE(Again->Settings().DarkBlankSectors);
  EXPECT_EQ(Again->Settings().DiskMapBackgroundColor, 0x123456);
  EXPECT_EQ(Again->Settings().BytesPerLine, 16);
  // Colour numbers hold red in the lowest byte: 0x123456 gives red 0x56, green 0x34 and blue 0x12.
  // The default greys have three equal bytes, so only an uneven value like this one shows a
  // swapped order.
  EXPECT_EQ(Again->DiskMap->Color(), QColor(0x56, 0x34, 0x12));
  // "Restore" was off: nothing reopened although the list is there.
  EXPECT_EQ(Again->Workspace().ImageCount(), 0);
}

TEST_F(SettingsTest, RestoresTheWorkspaceInOrderSkippingMissingNames) {
  const std::string A = SaveModel(1, 2, 9, 512, "a.dsk");
  const std::string B = SaveModel(2, 2, 9, 512, "b.dsk");
  {
    // The inner block destroys this object before the window opens, and QSettings writes out
    // pending changes when destroyed.
    QSettings Raw = Store();
    Raw.setValue("Workspace/Restore", 1);
    Raw.setValue("Workspace/Default", 5);  // more than stored
    Raw.setValue("Workspace/1", Q(B));
    Raw.setValue("Workspace/2", Q(Dir.File("gone.dsk")));
    Raw.setValue("Workspace/3", Q(A));
    Raw.setValue("Window/Restore", 1);
    Raw.setValue("Window/Left", 40);
    Raw.setValue("Window/Top", 30);
    Raw.setValue("Window/Width", 700);
    Raw.setValue("Window/Height", 500);
    Raw.setValue("Window/TreeWidth", 220);
  }
  auto Window = Open({Q(A)});
  // Of the five slots counted, 1 and 3 load, 2 names a file that does not exist, and 4 and 5 have
  // no key. That leaves b.dsk and a.dsk, followed by the a.dsk passed to Open, which is added even
  // though it is already there.
  ASSERT_EQ(Window->tvwMain->topLevelItemCount(), 3);
  EXPECT_EQ(Window->tvwMain->topLevelItem(0)->text(0), "b.dsk");
  EXPECT_EQ(Window->tvwMain->topLevelItem(1)->text(0), "a.dsk");
  EXPECT_EQ(Window->tvwMain->topLevelItem(2)->text(0), "a.dsk");
  EXPECT_EQ(Window->pos(), QPoint(40, 30));
  EXPECT_EQ(Window->size(), QSize(700, 500));
  // The tree's width is checked only after showing the window and handling events, since the
  // layout settles its panes then.
  Window->show();
  QApplication::processEvents();
  EXPECT_EQ(Window->pnlLeft->width(), 220);
}

// Covers zero, negative and non-numeric values. DarkBlankSectors defaults to true, so reading
// "maybe" as false would be noticed. The unreadable workspace count must not stop the window from
// opening.
TEST_F(SettingsTest, ValuesTheOptionsDialogCannotMakeFallBackToDefaults) {
  {
    QSettings Raw = Store();
    Raw.setValue("SectorView/BytesPerLine", 0);
    Raw.setValue("DiskMap/TrackMark", -4);
    Raw.setValue("Saving/MapWidth", 0);
    Raw.setValue("Saving/MapHeight", "tall");
    Raw.setValue("DiskMap/GridColour", "grey");
    Raw.setValue("DiskMap/DarkBlankSectors", "maybe");
    Raw.setValue("Workspace/Restore", 1);
    Raw.setValue("Workspace/Default", "many");
  }
  auto Window = Open({});
  const TSettings& S = Window->Settings();
  EXPECT_EQ(S.BytesPerLine, 8);
  EXPECT_EQ(S.DiskMapTrackMark, 5);
  EXPECT_EQ(S.SaveDiskMapWidth, 640);
  EXPECT_EQ(S.SaveDiskMapHeight, 480);
  EXPECT_EQ(S.DiskMapGridColor, 0xC0C0C0);
  EXPECT_TRUE(S.DarkBlankSectors);
  EXPECT_EQ(Window->DiskMap->TrackMark(), 5);
}

TEST_F(SettingsTest, AnyNonZeroBooleanIsTrue) {
  // The default is false, so only the stored 7 can make this option true.
  Store().setValue("Saving/RemoveEmptyTracks", 7);
  auto Window = Open({});
  EXPECT_TRUE(Window->Settings().RemoveEmptyTracks);
}

TEST_F(SettingsTest, ResetClearsFourSectionsAndRereadsTheStoredSavingOptions) {
  {
    QSettings Raw = Store();
    Raw.setValue("DiskMap/TrackMark", 10);
    Raw.setValue("SectorView/BytesPerLine", 16);
    Raw.setValue("Saving/MapWidth", 800);
  }
  auto Window = Open({});
  TSettings& S = Window->Settings();
  ASSERT_EQ(S.DiskMapTrackMark, 10);
  // Three different widths show where the result comes from: 1024 is in memory, 800 is stored and
  // 640 is the default. Reset must end at 800.
  S.SaveDiskMapWidth = 1024;  // changed since the last save
  S.Reset();
  EXPECT_EQ(S.DiskMapTrackMark, 5);
  EXPECT_EQ(S.BytesPerLine, 8);
  EXPECT_EQ(S.SaveDiskMapWidth, 800);
  EXPECT_EQ(Window->DiskMap->TrackMark(), 5);
  // Reset removes the key instead of storing the default in it, while the Saving section stays in
  // the store.
  EXPECT_FALSE(Store().contains("DiskMap/TrackMark"));
  EXPECT_TRUE(Store().contains("Saving/MapWidth"));
}

TEST_F(SettingsTest, ClosingTheWindowSavesFirstEvenWhenTheUserCancels) {
  const std::string A = SaveModel(1, 2, 9, 512, "a.dsk");
  auto Window = Open({Q(A)});
  // Without a changed image, closing would have nothing to ask and the Cancel answer would go
  // unused.
  Window->Workspace().MarkChanged(Window->GetCurrentImage());
  Script.Answers = {QMessageBox::Cancel};
  EXPECT_FALSE(Window->close());
  EXPECT_EQ(Store().value("Workspace/Default").toInt(), 1);
  EXPECT_EQ(Window->Workspace().ImageCount(), 1);
  // With nothing open the list holds only Restore and a count of 0.
  Script.Answers = {QMessageBox::No};
  EXPECT_TRUE(Window->close());
  auto Next = Open({});
  Next->SaveSettings();
  QSettings Raw = Store();
  Raw.beginGroup("Workspace");
  // Exactly two keys also proves that the earlier Workspace/1 entry was removed; a leftover name
  // would make it three.
  EXPECT_EQ(Raw.childKeys().size(), 2);
  EXPECT_EQ(Raw.value("Default").toInt(), 0);
}

}  // namespace

namespace {
// Positions at the ends of the int range (an edited store) place the window on the
// screen without overflowing on the way.
TEST_F(SettingsTest, ExtremeRememberedPositionsStillPlaceTheWindowOnTheScreen) {
  // Adding the width to the largest position, 2147483647 + 300, no longer fits an int. The mixed
  // pairs make one coordinate extreme while the other is ordinary, so each axis is tested alone
  // too. The lowest int is written as a subtraction because 2147483648 is itself too large for an
  // int literal.
  const std::pair<qint64, qint64> Cases[] = {
      {2147483647, 2147483647}, {-2147483647 - 1, -2147483647 - 1}, {40, 2147483647}, {2147483647, 30}};
  for (const auto& [Left, Top] : Cases) {
    SCOPED_TRACE(std::to_string(Left) + "," + std::to_string(Top));
    {
      QSettings Raw = Store();
      Raw.setValue("Window/Restore", 1);
      Raw.setValue("Window/Left", Left);
      Raw.setValue("Window/Top", Top);
      Raw.setValue("Window/Width", 300);
      Raw.setValue("Window/Height", 200);
    }
    auto Window = Open({});
    // Only the position may be corrected: the remembered size has to survive unchanged.
    EXPECT_EQ(Window->size(), QSize(300, 200));
    const QRect Area = Window->screen()->availableGeometry();
    EXPECT_TRUE(Area.contains(Window->geometry())) << Window->x() << "," << Window->y();
  }
}
}  // namespace
