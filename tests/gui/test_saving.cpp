// Saving as a document editor must: never over another program's change without asking,
// back into the raw, SAD, IMD or gzip file an image came from, and with names that do not
// depend on the folder the program was started in.

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStringList>
#include <QTest>
#include <filesystem>

#include "Containers.h"
#include "GuiTest.h"
#include "RecentFiles.h"

using namespace quilvane;
using namespace guitest;

namespace {

const QString ReloadLosing = "Reload it (your changes are lost)";
const QString SaveAsChoice = QString::fromUtf8("Save As\u2026");

class Saving : public WindowTest {
 protected:
  std::string Cli(const std::string& Arguments) {
    const test::CommandResult Run = test::Run(test::Quote(QUILVANE_CLI_PATH) + " " + Arguments);
    EXPECT_EQ(Run.Exit, 0) << Arguments << "\n" << Run.Output;
    return Run.Output;
  }
  // A blank CPC data disk made by the command line, and a text file to put on it.
  std::string NewDisk(const std::string& Name) {
    const std::string Path = Dir.File(Name);
    Cli("new " + test::Quote(Path) + " --format 3");
    test::WriteFile(Dir.File("hello.txt"), {'h', 'e', 'l', 'l', 'o', '\n'});
    return Path;
  }
  // The window's own change: a byte of a sector away from the directory.
  static void Edit(TfrmMain& Window, TDSKImage& Image) {
    Image.Disk().Side[0]->Track[20]->Sector[0]->Data.Set(0, 0x42);
    Window.Workspace().MarkChanged(&Image);
  }
  static uint8_t EditedByte(const TDSKImage& Image) { return Image.Disk().Side[0]->Track[20]->Sector[0]->Data[0]; }
  static uint8_t EditedByteOf(const std::string& Path) {
    TContainerLoad Load = LoadAnyFile(Path);
    EXPECT_TRUE(Load.Ok()) << Path << ": " << Load.Error;
    return Load.Ok() ? EditedByte(*Load.Images[0].Image) : 0;
  }
  std::string ListOf(const std::string& Path) { return Cli("ls " + test::Quote(Path)); }
};

// Ctrl+S after another program changed the file: the question, and what each answer does.
TEST_F(Saving, SaveAsksBeforeWritingOverAnotherProgramsChange) {
  enum TAnswer { aReload, aSaveOver, aSaveAs, aCancel };
  for (const TAnswer Answer : {aCancel, aSaveOver, aSaveAs, aReload}) {
    SCOPED_TRACE(Answer);
    const std::string Path = NewDisk("a.dsk");
    auto Window = Open({Q(Path)});
    TDSKImage* Image = Window->GetCurrentImage();
    ASSERT_NE(Image, nullptr);
    Edit(*Window, *Image);
    Cli("put " + test::Quote(Path) + " " + test::Quote(Dir.File("hello.txt")));
    const std::vector<uint8_t> Theirs = test::ReadFile(Path);
    ASSERT_NE(ListOf(Path).find("HELLO.TXT"), std::string::npos);

    const std::string Other = Dir.File("other.dsk");
    Script.ChoiceAnswers = {Answer};
    if (Answer == aSaveAs) Script.SaveAnswers = {{Q(Other), 1}};
    Window->itmSave->trigger();
    const auto Asked = Script.CallsOf("Choose");
    ASSERT_EQ(Asked.size(), 1u);
    EXPECT_EQ(Asked[0].Text,
              "a.dsk was changed on disk by another program.\n\nSaving over it loses what the other program wrote.");
    EXPECT_EQ(Asked[0].Choices, QStringList({ReloadLosing, "Save over it", SaveAsChoice, "Cancel"}));
    EXPECT_EQ(Asked[0].FilterIndex, aCancel);  // Escape loses nothing
    // The focus coming back from the box does not ask again about the same version.
    if (Window->Workspace().ImageCount() == 1) Window->Workspace().CheckFilesOnDisk();
    EXPECT_EQ(Script.CallsOf("Choose").size(), 1u);

    switch (Answer) {
      case aCancel:
        EXPECT_EQ(test::ReadFile(Path), Theirs);
        EXPECT_TRUE(Image->IsChanged());
        EXPECT_TRUE(Window->isWindowModified());
        break;
      case aSaveOver:
        EXPECT_EQ(EditedByteOf(Path), 0x42);
        EXPECT_EQ(ListOf(Path).find("HELLO.TXT"), std::string::npos);
        EXPECT_FALSE(Image->IsChanged());
        break;
      case aSaveAs:
        EXPECT_EQ(test::ReadFile(Path), Theirs);
        EXPECT_EQ(EditedByteOf(Other), 0x42);
        EXPECT_EQ(Image->FileName(), Other);
        EXPECT_FALSE(Image->IsChanged());
        break;
      case aReload: {
        EXPECT_EQ(test::ReadFile(Path), Theirs);
        ASSERT_EQ(Window->Workspace().ImageCount(), 1);
        TDSKImage* Again = Window->Workspace().Images()[0];
        EXPECT_EQ(Window->GetCurrentImage(), Again);
        EXPECT_FALSE(Again->IsChanged());
        EXPECT_EQ(EditedByte(*Again), 0xE5);
        EXPECT_FALSE(Window->isWindowModified());
        break;
      }
    }
    // Whatever was answered, the window now knows the file as it is: a second Save asks
    // nothing (a save by rename made a new inode, taken again).
    if (Answer != aCancel) {
      Script.Calls.clear();
      Window->itmSave->trigger();
      EXPECT_TRUE(Script.CallsOf("Choose").empty());
    }
    EXPECT_EQ(Script.Unexpected, 0);
    // Closed without saving the change the cancel kept.
    if (Answer == aCancel) Script.Answers = {QMessageBox::No};
    Window->Workspace().CloseAll(false);
    Script.Calls.clear();
    std::filesystem::remove(Path);
    std::filesystem::remove(Other);
  }
}

// Coming back to the window asks once for each new version of the file; an image with
// no changes of its own is offered a reload or the window's copy.
TEST_F(Saving, RegainingFocusAsksOnceForEachNewVersion) {
  const std::string Path = NewDisk("a.dsk");
  auto Window = Open({Q(Path)});
  TDSKImage* Image = Window->GetCurrentImage();
  Window->Workspace().CheckFilesOnDisk();
  EXPECT_TRUE(Script.CallsOf("Choose").empty());

  Cli("put " + test::Quote(Path) + " " + test::Quote(Dir.File("hello.txt")));
  Script.ChoiceAnswers = {1};  // keep the window's copy
  Window->Workspace().CheckFilesOnDisk();
  ASSERT_EQ(Script.CallsOf("Choose").size(), 1u);
  EXPECT_EQ(Script.CallsOf("Choose")[0].Text,
            "a.dsk was changed on disk by another program.\n\nThe window has no changes to it.");
  EXPECT_EQ(Script.CallsOf("Choose")[0].Choices, QStringList({"Reload it", "Keep the window's copy"}));
  EXPECT_EQ(Script.CallsOf("Choose")[0].FilterIndex, 1);
  Window->Workspace().CheckFilesOnDisk();
  EXPECT_EQ(Script.CallsOf("Choose").size(), 1u);
  // Kept, but a save still asks before going over it.
  EXPECT_TRUE(Window->Workspace().ChangedOnDisk(Image));

  // A change in the window, another version on disk: all the answers; Reload reads it.
  Edit(*Window, *Image);
  Cli("ren " + test::Quote(Path) + " HELLO.TXT BYE.TXT");
  Script.ChoiceAnswers = {0};
  Window->Workspace().CheckFilesOnDisk();
  ASSERT_EQ(Script.CallsOf("Choose").size(), 2u);
  EXPECT_EQ(Script.CallsOf("Choose")[1].Text,
            "a.dsk was changed on disk by another program.\n\nThe window has changes to it that are not saved.");
  EXPECT_EQ(Script.CallsOf("Choose")[1].Choices,
            QStringList({ReloadLosing, "Save over it", SaveAsChoice, "Keep the window's copy"}));
  ASSERT_EQ(Window->Workspace().ImageCount(), 1);
  Image = Window->Workspace().Images()[0];
  EXPECT_FALSE(Image->IsChanged());
  EXPECT_FALSE(Window->Workspace().ChangedOnDisk(Image));
  EXPECT_EQ(Script.Unexpected, 0);
}

// A member of an archive another program rewrote: no Save over it (the archive is never
// written), and Reload reads that member alone again, the other staying as it was.
TEST_F(Saving, AChangedArchiveOffersNoSaveOverAndReloadsOneMember) {
  REQUIRE_PEER("zip");
  SaveModel(1, 40, 9, 512, "one.dsk");
  SaveModel(1, 40, 9, 512, "two.dsk");
  const std::string Shell = "cd " + test::Quote(Dir.Path().string()) + " && ";
  ASSERT_EQ(test::Run(Shell + "zip -q both.zip one.dsk two.dsk").Exit, 0);
  auto Window = Open({Q(Dir.File("both.zip"))});
  ASSERT_EQ(Window->Workspace().ImageCount(), 2);
  TDSKImage* One = Window->Workspace().Images()[0];
  TDSKImage* Two = Window->Workspace().Images()[1];
  Edit(*Window, *One);
  Edit(*Window, *Two);
  // Another program puts a changed one.dsk into the archive.
  auto Changed = test::MakeImage(1, 40, 9, 512);
  Changed->Disk().Side[0]->Track[20]->Sector[0]->Data.Set(0, 0x77);
  SaveModel(*Changed, "one.dsk");
  ASSERT_EQ(test::Run(Shell + "zip -q both.zip one.dsk").Exit, 0);

  Script.ChoiceAnswers = {0, 2};  // reload the first, keep the second
  Window->Workspace().CheckFilesOnDisk();
  const auto Asked = Script.CallsOf("Choose");
  ASSERT_EQ(Asked.size(), 2u);
  EXPECT_EQ(Asked[0].Text.left(Asked[0].Text.indexOf('\n')), "both.zip was changed on disk by another program.");
  EXPECT_EQ(Asked[0].Choices, QStringList({ReloadLosing, SaveAsChoice, "Keep the window's copy"}));
  ASSERT_EQ(Window->Workspace().ImageCount(), 2);
  EXPECT_EQ(Window->Workspace().Images()[0], Two);
  EXPECT_TRUE(Two->IsChanged());
  const TDSKImage& Again = *Window->Workspace().Images()[1];
  EXPECT_EQ(Again.FileName(), Dir.File("both.zip") + ": one.dsk");
  EXPECT_EQ(EditedByte(Again), 0x77);
  EXPECT_FALSE(Again.IsChanged());
  EXPECT_EQ(Script.Unexpected, 0);
}

// The window runs the check when it becomes active again.
TEST_F(Saving, TheWindowChecksWhenItBecomesActive) {
  const std::string Path = NewDisk("a.dsk");
  auto Window = Open({Q(Path)});
  Window->show();
  Window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(Window.get()));
  QApplication::processEvents();
  Cli("put " + test::Quote(Path) + " " + test::Quote(Dir.File("hello.txt")));
  Script.ChoiceAnswers = {1};
  QEvent Change(QEvent::ActivationChange);
  QApplication::sendEvent(Window.get(), &Change);
  QApplication::processEvents();
  ASSERT_EQ(Script.CallsOf("Choose").size(), 1u);
  EXPECT_TRUE(Script.CallsOf("Choose")[0].Text.startsWith("a.dsk was changed on disk by another program."));
}

// An image read from a raw, SAD, IMD or gzip file is saved back into it, in its own kind:
// no dialog, no question when the file holds everything, and then it is saved.
TEST_F(Saving, SaveWritesBackIntoTheContainerAndClearsTheChangedState) {
  REQUIRE_PEER("gzip");
  struct TCase {
    const char* Name;
    TContainerTarget Target;  // ctStandardDSK: a DSK file, then gzipped
    const char* Container;
  };
  const TCase Cases[] = {{"p3.img", ctRaw, "Raw (PCW/+3 720K)"},
                         {"p3.sad", ctSAD, "SAD"},
                         {"p3.imd", ctIMD, "IMD"},
                         {"p3.dsk.gz", ctStandardDSK, "Standard DSK in gzip"}};
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    auto Model = test::MakeImage(2, 80, 9, 512);
    std::string Path = Dir.File(Case.Name);
    if (Case.Target == ctStandardDSK) {
      SaveModel(*Model, "p3.dsk");
      ASSERT_EQ(test::Run("gzip -f " + test::Quote(Dir.File("p3.dsk"))).Exit, 0);
    } else {
      SaveContainerFile(*Model, Path, Case.Target);
    }
    auto Window = Open({Q(Path)});
    TDSKImage* Image = Window->GetCurrentImage();
    ASSERT_NE(Image, nullptr);
    EXPECT_EQ(Image->ContainerName, Case.Container);
    Edit(*Window, *Image);
    ASSERT_TRUE(Window->isWindowModified());

    Window->itmSave->trigger();
    EXPECT_TRUE(Script.Calls.empty()) << Script.Calls[0].Kind.toStdString() << ": "
                                      << Script.Calls[0].Text.toStdString();
    EXPECT_FALSE(Image->IsChanged());
    EXPECT_FALSE(Window->isWindowModified());
    EXPECT_EQ(ValueOf(Window->lvwMain, "Is changed"), "No");
    TContainerLoad Back = LoadAnyFile(Path);
    ASSERT_TRUE(Back.Ok()) << Back.Error;
    EXPECT_EQ(Back.Images[0].Image->ContainerName, Case.Container);
    EXPECT_EQ(EditedByte(*Back.Images[0].Image), 0x42);
    if (Case.Target == ctStandardDSK) {
      const std::vector<uint8_t> Bytes = test::ReadFile(Path);
      ASSERT_GE(Bytes.size(), 2u);
      EXPECT_EQ(Bytes[0], 0x1F);
      EXPECT_EQ(Bytes[1], 0x8B);
    }
    // Listed in Open recent; closing asks nothing.
    EXPECT_TRUE(Window->RecentFiles->Files().contains(Q(Path)));
    EXPECT_TRUE(Window->Workspace().CloseAll(true));
    EXPECT_EQ(Script.Unexpected, 0);
    Script.Calls.clear();
  }
}

// Where the file cannot hold what the image now has, Save asks: save anyway, save under
// another name, or cancel.
TEST_F(Saving, SaveBackIntoAContainerThatLosesSomethingAsksFirst) {
  auto Model = test::MakeImage(2, 80, 9, 512);
  const std::string Path = Dir.File("p3.img");
  SaveContainerFile(*Model, Path, ctRaw);
  const std::vector<uint8_t> Before = test::ReadFile(Path);
  auto Window = Open({Q(Path)});
  TDSKImage* Image = Window->GetCurrentImage();
  TDSKSector& Crc = *Image->Disk().Side[0]->Track[3]->Sector[1];
  Crc.FDCStatus[1] = Crc.FDCStatus[2] = 0x20;
  Edit(*Window, *Image);
  const std::vector<std::string> Losses = ContainerLosses(*Image, ctRaw);
  ASSERT_FALSE(Losses.empty());

  Script.ChoiceAnswers = {2};
  Window->itmSave->trigger();
  ASSERT_EQ(Script.CallsOf("Choose").size(), 1u);
  const auto Asked = Script.CallsOf("Choose")[0];
  EXPECT_TRUE(Asked.Text.startsWith("p3.img is a raw image, which cannot hold:\n- " + Q(Losses[0])))
      << Asked.Text.toStdString();
  EXPECT_EQ(Asked.Choices, QStringList({"Save anyway", SaveAsChoice, "Cancel"}));
  EXPECT_EQ(test::ReadFile(Path), Before);
  EXPECT_TRUE(Image->IsChanged());

  Script.ChoiceAnswers = {0};
  Window->itmSave->trigger();
  EXPECT_EQ(EditedByteOf(Path), 0x42);
  EXPECT_FALSE(Image->IsChanged());

  // Save As from the question: a DSK file that keeps the error, the image now that file.
  Image->Disk().Side[0]->Track[20]->Sector[0]->Data.Set(0, 0x43);
  Window->Workspace().MarkChanged(Image);
  const std::string Dsk = Dir.File("p3.dsk");
  Script.ChoiceAnswers = {1};
  Script.SaveAnswers = {{Q(Dsk), 2}};
  Window->itmSave->trigger();
  EXPECT_EQ(Image->FileName(), Dsk);
  EXPECT_EQ(Image->FileFormat, diExtendedDSK);
  EXPECT_FALSE(Image->IsChanged());
  EXPECT_EQ(EditedByteOf(Path), 0x42);
  EXPECT_EQ(Script.Unexpected, 0);
}

// A new image saved to a raw file (the dialog's raw filter) is saved: its name is the
// file's, Save then writes it again, Close asks nothing.
TEST_F(Saving, ANewImageSavedAsRawBecomesThatFile) {
  auto Window = Open({});
  auto Model = test::MakeImage(2, 80, 9, 512);
  Model->FileFormat = diNotYetSaved;
  Model->SetFileName("Untitled 1.dsk");
  Model->SetIsChanged(true);
  Window->Workspace().AddImage(std::move(Model));
  TDSKImage* Image = Window->GetCurrentImage();
  ASSERT_NE(Image, nullptr);
  ASSERT_TRUE(Window->isWindowModified());
  const std::string Path = Dir.File("p3");
  Script.SaveAnswers = {{Q(Path), 3}};
  Window->itmSave->trigger();
  EXPECT_EQ(test::ReadFile(Path).size(), 737280u);
  EXPECT_EQ(Image->FileName(), Path);
  EXPECT_EQ(Image->ContainerName, "Raw (PCW/+3 720K)");
  EXPECT_FALSE(Image->IsChanged());
  EXPECT_FALSE(Window->isWindowModified());
  EXPECT_EQ(Window->windowTitle(), QString::fromUtf8("p3[*] \u2014 Quilvane"));
  EXPECT_TRUE(Window->RecentFiles->Files().contains(Q(Path)));
  Edit(*Window, *Image);
  Window->itmSave->trigger();
  EXPECT_EQ(Script.CallsOf("SaveFile").size(), 1u);
  EXPECT_EQ(EditedByteOf(Path), 0x42);
  EXPECT_TRUE(Window->Workspace().CloseAll(true));
  EXPECT_EQ(Script.Unexpected, 0);
}

// Runs in Folder for as long as it lives.
class TCurrentFolder {
 public:
  explicit TCurrentFolder(const QString& Folder) : FBefore(QDir::currentPath()) { QDir::setCurrent(Folder); }
  ~TCurrentFolder() { QDir::setCurrent(FBefore); }

 private:
  QString FBefore;
};

// An archive opened by a relative name: Save proposes the DSK beside it by its absolute
// name, which a dialog cannot take twice.
TEST_F(Saving, AnArchiveOpenedByARelativeNameProposesAnAbsoluteName) {
  REQUIRE_PEER("zip");
  std::filesystem::create_directory(Dir.Path() / "ar");
  SaveModel(1, 40, 9, 512, "Side B.dsk");
  ASSERT_EQ(test::Run("cd " + test::Quote(Dir.Path().string()) + " && zip -q ar/disks.zip 'Side B.dsk'").Exit, 0);
  const TCurrentFolder Here(Q(Dir.Path().string()));
  auto Window = Open({"ar/disks.zip"});
  ASSERT_EQ(Window->Workspace().ImageCount(), 1);
  TDSKImage* Image = Window->GetCurrentImage();
  EXPECT_EQ(Image->FileName(), Dir.File("ar/disks.zip") + ": Side B.dsk");
  const QString Proposed = Q(Dir.File("ar/Side B.dsk"));
  Script.SaveAnswers = {{Proposed, 1}};
  Window->itmSave->trigger();
  ASSERT_EQ(Script.CallsOf("SaveFile").size(), 1u);
  EXPECT_EQ(Script.CallsOf("SaveFile")[0].Text, Proposed);
  EXPECT_TRUE(QFile::exists(Proposed));
  EXPECT_EQ(Image->FileName(), Proposed.toStdString());
  EXPECT_TRUE(Script.CallsOf("Message").empty());
  EXPECT_EQ(Script.Unexpected, 0);
}

// A file opened by a relative name is remembered by its absolute one and reopens from any
// folder; the title then names the image selected.
TEST_F(Saving, TheRememberedWorkspaceHoldsAbsoluteNamesAndTheTitleFollows) {
  SaveModel(1, 2, 9, 512, "a.dsk");
  {
    QSettings("Orbrecht", "Quilvane").setValue("Workspace/Restore", 1);
    const TCurrentFolder Here(Q(Dir.Path().string()));
    auto Window = Open({"a.dsk"});
    ASSERT_EQ(Window->Workspace().ImageCount(), 1);
    EXPECT_EQ(Window->Workspace().FilesToReopen(), QStringList({Q(Dir.File("a.dsk"))}));
    Window->SaveSettings();
  }
  EXPECT_EQ(QSettings("Orbrecht", "Quilvane").value("Workspace/1").toString(), Q(Dir.File("a.dsk")));
  std::filesystem::create_directory(Dir.Path() / "elsewhere");
  const TCurrentFolder Elsewhere(Q((Dir.Path() / "elsewhere").string()));
  auto Window = Open({});
  ASSERT_EQ(Window->Workspace().ImageCount(), 1);
  ASSERT_NE(Window->GetCurrentImage(), nullptr);
  EXPECT_EQ(Window->windowTitle(), QString::fromUtf8("a.dsk[*] \u2014 Quilvane"));
  EXPECT_TRUE(Script.CallsOf("Message").empty());
}

}  // namespace
