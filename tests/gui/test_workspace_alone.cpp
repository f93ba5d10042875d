// The workspace and the settings on their own, without a window: what the window and
// the dialogs rely on them for.

#include <gtest/gtest.h>

#include <QSettings>

#include "GuiTest.h"
#include "Settings.h"
#include "Workspace.h"

using namespace quilvane;

namespace {

using guitest::WindowTest;

class WorkspaceAlone : public WindowTest {
 protected:
  // Each signal appends to its own list, so a test can check which images were announced and in
  // what order.
  WorkspaceAlone() {
    QObject::connect(&Space, &TWorkspace::imageAdded, [this](TDSKImage* Image) { Added.push_back(Image); });
    QObject::connect(&Space, &TWorkspace::imageClosing, [this](TDSKImage* Image) { Closing.push_back(Image); });
  }

  // Members are initialised in declaration order, so Settings stands before Space, whose
  // constructor takes it.
  TSettings Settings;
  TWorkspace Space{Settings, nullptr};
  std::vector<TDSKImage*> Added, Closing;
};

TEST_F(WorkspaceAlone, CloseAllAsksAboutChangedImagesAndClosesNothingOnCancel) {
  ASSERT_TRUE(Space.LoadImage(Q(SaveModel(1, 2, 9, 512, "a.dsk"))));
  ASSERT_TRUE(Space.LoadImage(Q(SaveModel(1, 2, 9, 512, "b.dsk"))));
  ASSERT_EQ(Added.size(), 2u);
  EXPECT_EQ(Added[0], Space.Images()[0]);
  EXPECT_EQ(Added[1], Space.Images()[1]);
  // Only the second of the two images is changed, so one question is expected, not two.
  Space.MarkChanged(Added[1]);

  Script.Answers = {QMessageBox::Cancel};
  EXPECT_FALSE(Space.CloseAll(true));
  EXPECT_EQ(Space.ImageCount(), 2);
  // Cancel has to hold for the unchanged image too: it may not be closed before the question is
  // settled.
  EXPECT_TRUE(Closing.empty());
  ASSERT_EQ(Script.CallsOf("Question").size(), 1u);
  EXPECT_TRUE(Script.CallsOf("Question")[0].Text.startsWith("Save unsaved image \""));

  Script.Answers = {QMessageBox::No};
  EXPECT_TRUE(Space.CloseAll(true));
  EXPECT_EQ(Space.ImageCount(), 0);
  EXPECT_EQ(Closing, Added);
  EXPECT_EQ(Script.Unexpected, 0);
}

TEST_F(WorkspaceAlone, AFileThatIsNotADskIsReportedByNameAndNotAdded) {
  const std::string Path = Dir.File("notes.dsk");
  // The file is longer than a 256-byte disk information block but has no DSK signature, so it must
  // be refused for its content.
  test::WriteFile(Path, std::vector<uint8_t>(300, 'x'));
  EXPECT_FALSE(Space.LoadImage(Q(Path)));
  EXPECT_TRUE(Added.empty());
  ASSERT_FALSE(Script.CallsOf("Message").empty());
  EXPECT_TRUE(Script.CallsOf("Message")[0].Text.startsWith(Q(Path) + ": "));
}

TEST_F(WorkspaceAlone, TheChangeWarningFollowsTheSettingAsItIsNow) {
  Script.Answers = {QMessageBox::No};
  EXPECT_FALSE(Space.ConfirmChange("format", "track"));
  ASSERT_EQ(Script.CallsOf("Question").size(), 1u);
  EXPECT_EQ(Script.CallsOf("Question")[0].Text,
            "You are about to format this track.\r\rThe change cannot be undone.\r\rDo you know what you are doing?");
  // Space was built before this change, so the next call passes only if the setting is looked up
  // at call time. The count staying at 1 shows that no second question was asked.
  Settings.WarnSectorChange = false;
  EXPECT_TRUE(Space.ConfirmChange("format", "track"));
  EXPECT_EQ(Script.CallsOf("Question").size(), 1u);
}

TEST(SettingsAlone, TheWindowStateSavedIsWhatTheNextStartRestores) {
  test::TempDir Dir;
  // This comes before either TSettings is made, because setPath affects only QSettings objects
  // created later.
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString::fromStdString(Dir.Path().string()));
  TSettings Saved;
  Saved.RestoreWindow = true;
  Saved.RestoreWorkspace = true;
  Saved.Save({QRect(40, 30, 300, 200), 120, QFont(), {"/x/a.dsk", "/x/b.dsk"}});

  TSettings Loaded;
  int Applied = 0;
  Loaded.SetApplier([&Applied](const TSettings&) { ++Applied; });
  Loaded.Load();
  EXPECT_EQ(Applied, 1);
  EXPECT_EQ(Loaded.WorkspaceFiles, QStringList({"/x/a.dsk", "/x/b.dsk"}));
  // The fallbacks, 10 by 10 here and 5 below, differ from the saved values, so a match proves a
  // real restore.
  EXPECT_EQ(Loaded.RestoredBounds(QRect(0, 0, 10, 10)).size(), QSize(300, 200));
  EXPECT_EQ(Loaded.RestoredTreeWidth(5), 120);
}

}  // namespace
