// The window's save holds the writers' lock on the file from its look at the file on disk
// to the rename, as quilvane-cli does from load to save: a put racing a save waits or
// gives up, and neither write is lost without a word.

#include <QFile>
#include <chrono>

#include "Containers.h"
#include "GuiTest.h"
#include "ImageLock.h"
#include "Workspace.h"

using namespace quilvane;
using namespace guitest;

namespace {

// The scripted answers, plus a look at the lock and a quilvane-cli put run while the
// save's question is open.
class RacingPrompts : public TScriptedPrompts {
 public:
  std::string Path, PutFile;
  bool LockHeld = false;
  test::CommandResult Put;

  QMessageBox::StandardButton Question(QWidget* Parent, QMessageBox::Icon Icon, const QString& Title,
                                       const QString& Text, QMessageBox::StandardButtons Buttons) override {
    try {
      TImageLock::Acquire(Path, std::chrono::milliseconds(0));
    } catch (const TImageBusy&) {
      LockHeld = true;
    }
    Put = test::Run("QUILVANE_LOCK_WAIT=0 " + test::Quote(QUILVANE_CLI_PATH) + " put " + test::Quote(Path) + " " +
                    test::Quote(PutFile) + " 2>&1");
    return TScriptedPrompts::Question(Parent, Icon, Title, Text, Buttons);
  }
};

class SaveLock : public testing::Test {
 protected:
  SaveLock() {
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString::fromStdString(Dir.Path().string()));
  }
  // A blank CPC data disk made by the command line.
  std::string NewDisk(const std::string& Name) {
    const std::string Path = Dir.File(Name);
    const test::CommandResult Made =
        test::Run(test::Quote(QUILVANE_CLI_PATH) + " new " + test::Quote(Path) + " --format 3");
    EXPECT_EQ(Made.Exit, 0) << Made.Output;
    test::WriteFile(Dir.File("hello.txt"), {'h', 'e', 'l', 'l', 'o', '\n'});
    return Path;
  }
  static void Edit(TfrmMain& Window, TDSKImage& Image) {
    Image.Disk().Side[0]->Track[20]->Sector[0]->Data.Set(0, 0x42);
    Window.Workspace().MarkChanged(&Image);
  }
  static uint8_t EditedByteOf(const std::string& Path) {
    TContainerLoad Load = LoadAnyFile(Path);
    EXPECT_TRUE(Load.Ok()) << Path << ": " << Load.Error;
    return Load.Ok() ? Load.Images[0].Image->Disk().Side[0]->Track[20]->Sector[0]->Data[0] : 0;
  }

  test::TempDir Dir;
};

// Another writer holds the file: nothing is written, the box names the file and the
// holder, and the window keeps its changes for a later save.
TEST_F(SaveLock, ABusyFileIsNamedWithItsHolderAndTheChangesAreKept) {
  TScriptedPrompts Script;
  const std::string Path = NewDisk("a.dsk");
  auto Window = std::make_unique<TfrmMain>(QStringList{QString::fromStdString(Path)});
  TDSKImage* Image = Window->GetCurrentImage();
  ASSERT_NE(Image, nullptr);
  Edit(*Window, *Image);
  Window->Workspace().LockWait = std::chrono::milliseconds(0);
  const std::vector<uint8_t> Before = test::ReadFile(Path);
  {
    const TImageLock Other = TImageLock::Acquire(Path, std::chrono::milliseconds(0));
    ASSERT_TRUE(Other.Held());
    const std::string Holder = TImageLock::Holder(Path);
    Window->itmSave->trigger();
    const auto Said = Script.CallsOf("Message");
    ASSERT_EQ(Said.size(), 1u);
    EXPECT_EQ(Said[0].Icon, QMessageBox::Warning);
    EXPECT_TRUE(Said[0].Text.startsWith(QString::fromStdString(Path) + ": ")) << Said[0].Text.toStdString();
    if (!Holder.empty()) {
      EXPECT_TRUE(Said[0].Text.contains(QString::fromStdString(Holder))) << Said[0].Text.toStdString();
    }
    EXPECT_TRUE(Said[0].Text.contains("not saved")) << Said[0].Text.toStdString();
    EXPECT_TRUE(Said[0].Text.contains("changes are kept")) << Said[0].Text.toStdString();
    EXPECT_EQ(test::ReadFile(Path), Before);
    EXPECT_TRUE(Window->Workspace().IsModified(Image));
    EXPECT_TRUE(Window->isWindowModified());
  }
  // Let go: the same Save writes.
  Script.Calls.clear();
  Window->itmSave->trigger();
  EXPECT_TRUE(Script.CallsOf("Message").empty());
  EXPECT_EQ(EditedByteOf(Path), 0x42);
  EXPECT_FALSE(Window->Workspace().IsModified(Image));
  EXPECT_EQ(Script.Unexpected, 0);
}

// A put while the save asks its question finds the file locked and changes nothing; the
// save then writes, and the file is the window's, with nothing the put claimed to do.
TEST_F(SaveLock, APutWhileTheSaveAsksWaitsForItAndChangesNothing) {
  RacingPrompts Script;
  const std::string Path = NewDisk("std.dsk");
  Script.Path = Path;
  Script.PutFile = Dir.File("hello.txt");
  auto Window = std::make_unique<TfrmMain>(QStringList{QString::fromStdString(Path)});
  TDSKImage* Image = Window->GetCurrentImage();
  ASSERT_NE(Image, nullptr);
  ASSERT_EQ(Image->FileFormat, diStandardDSK);
  Edit(*Window, *Image);
  // A sector a standard file cannot hold: Save asks to write an extended file instead.
  Image->Disk().Side[0]->Track[30]->Sector[3]->Unformat();
  Script.Answers = {QMessageBox::Yes};
  Window->itmSave->trigger();
  ASSERT_EQ(Script.CallsOf("Question").size(), 1u);
  EXPECT_TRUE(Script.LockHeld);
  EXPECT_NE(Script.Put.Exit, 0) << Script.Put.Output;
  EXPECT_NE(Script.Put.Output.find("Nothing was changed"), std::string::npos) << Script.Put.Output;
  EXPECT_EQ(EditedByteOf(Path), 0x42);
  EXPECT_EQ(Image->FileFormat, diExtendedDSK);
  const test::CommandResult List = test::Run(test::Quote(QUILVANE_CLI_PATH) + " ls " + test::Quote(Path));
  EXPECT_EQ(List.Output.find("HELLO.TXT"), std::string::npos) << List.Output;
  // Saved and let go: the next writer gets the file at once.
  EXPECT_TRUE(TImageLock::Acquire(Path, std::chrono::milliseconds(0)).Held());
  EXPECT_EQ(Script.Unexpected, 0);
}

}  // namespace
