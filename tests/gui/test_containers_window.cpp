// The window on images in other containers: gzip and zip archives, raw images by size or
// by a chosen format, and saves to raw, SAD and IMD with the question listing the losses.

#include <QFile>
#include <QStringList>
#include <algorithm>

#include "ContainerFiles.h"
#include "Containers.h"
#include "GuiTest.h"
#include "WorkspaceTree.h"

using namespace quilvane;

using namespace guitest;

namespace {

class ContainersWindow : public WindowTest {
 protected:
  // Runs Command in the test folder.
  void Shell(const std::string& Command) {
    ASSERT_EQ(test::Run("cd " + test::Quote(Dir.Path().string()) + " && " + Command).Exit, 0) << Command;
  }
  std::string SaveRaw(const TDSKImage& Image, const std::string& Name, TContainerTarget Target = ctRaw) {
    const std::string Path = Dir.File(Name);
    SaveContainerFile(Image, Path, Target);
    return Path;
  }
  QStringList Captions(TfrmMain& Window) {
    QStringList Labels;
    for (int I = 0; I < Window.tvwMain->topLevelItemCount(); ++I) Labels << Window.tvwMain->topLevelItem(I)->text(0);
    return Labels;
  }
  // The detail rows of the image at the top level's Index.
  QString DetailOf(TfrmMain& Window, int Index, const QString& Key) {
    Window.tvwMain->setCurrentItem(Window.tvwMain->topLevelItem(Index));
    return ValueOf(Window.lvwMain, Key);
  }
};

// The same sides, tracks, sector IDs and sector bytes.
void ExpectSameSectors(const TDSKImage& Actual, const TDSKImage& Expected) {
  const TDSKDisk& a = Actual.Disk();
  const TDSKDisk& e = Expected.Disk();
  ASSERT_EQ(a.Side.size(), e.Side.size());
  for (size_t s = 0; s < e.Side.size(); ++s) {
    ASSERT_EQ(a.Side[s]->Track.size(), e.Side[s]->Track.size()) << "side " << s;
    for (size_t t = 0; t < e.Side[s]->Track.size(); ++t) {
      const TDSKTrack& at = *a.Side[s]->Track[t];
      const TDSKTrack& et = *e.Side[s]->Track[t];
      ASSERT_EQ(at.Sector.size(), et.Sector.size()) << "side " << s << " track " << t;
      for (size_t i = 0; i < et.Sector.size(); ++i) {
        const TDSKSector& as = *at.Sector[i];
        const TDSKSector& es = *et.Sector[i];
        ASSERT_EQ(as.ID, es.ID);
        ASSERT_EQ(as.DataSize(), es.DataSize());
        for (size_t b = 0; b < es.DataSize(); ++b)
          ASSERT_EQ(as.Data[b], es.Data[b]) << "side " << s << " track " << t << " sector " << i << " byte " << b;
      }
    }
  }
}

int RawFormatIndex(const std::string& Name) {
  const int Index = FindRawFormat(Name);
  EXPECT_GE(Index, 0) << Name;
  return Index;
}

}  // namespace

TEST_F(ContainersWindow, GzipAndZipOpenEveryImageNamedByArchiveAndMember) {
  REQUIRE_PEER("gzip");
  REQUIRE_PEER("zip");
  auto Solo = test::MakeImage(1, 3, 9, 512);
  auto Hello = test::MakeImage(2, 2, 9, 512, 0x00);
  SaveModel(*Solo, "solo.dsk");
  SaveModel(*Hello, "hello.dsk", diExtendedDSK);
  test::WriteFile(Dir.File("readme.txt"), {'h', 'i', '\n'});
  Shell(
      "gzip -k solo.dsk && mkdir Disks && cp hello.dsk Disks/ && zip -q both.zip solo.dsk Disks/hello.dsk readme.txt");
  const std::string Gz = Dir.File("solo.dsk.gz"), Zip = Dir.File("both.zip");

  // The command line opens the gzip; the open dialog the zip, with both of its images.
  auto Window = Open({Q(Gz)});
  Script.OpenAnswers = {{Q(Zip)}};
  Window->itmOpen->trigger();
  ASSERT_EQ(Captions(*Window), QStringList({"solo.dsk.gz", "both.zip: solo.dsk", "both.zip: Disks/hello.dsk"}));
  EXPECT_EQ(Window->tvwMain->topLevelItem(2)->toolTip(0), Q(Zip) + ": Disks/hello.dsk");
  EXPECT_EQ(DetailOf(*Window, 0, "Container"), "Standard DSK in gzip");
  EXPECT_EQ(DetailOf(*Window, 1, "Container"), "Standard DSK in zip");
  EXPECT_EQ(DetailOf(*Window, 2, "Container"), "Extended DSK in zip");
  ExpectSameSectors(*NodeImage(Window->tvwMain->topLevelItem(0)), *Solo);
  ExpectSameSectors(*NodeImage(Window->tvwMain->topLevelItem(1)), *Solo);
  ExpectSameSectors(*NodeImage(Window->tvwMain->topLevelItem(2)), *Hello);
  // The member that is no image is named in one box.
  const auto Boxes = Script.CallsOf("Message");
  ASSERT_EQ(Boxes.size(), 1u);
  EXPECT_EQ(Boxes[0].Icon, QMessageBox::Warning);
  EXPECT_EQ(Boxes[0].Text, "both.zip: readme.txt: skipped: Not a disk image.");

  // Next time the archive opens once for both.
  EXPECT_EQ(Window->Workspace().FilesToReopen(), QStringList({Q(Gz), Q(Zip)}));

  // Save asks for a plain file beside the archive, never writing into it.
  const std::vector<uint8_t> ZipBefore = test::ReadFile(Zip);
  TDSKImage* Member = NodeImage(Window->tvwMain->topLevelItem(2));
  const std::string Plain = Dir.File("rescued.dsk");
  Script.SaveAnswers = {{Q(Plain), 2}};
  Window->tvwMain->setCurrentItem(Window->tvwMain->topLevelItem(2));
  Window->itmSave->trigger();
  ASSERT_EQ(Script.CallsOf("SaveFile").size(), 1u);
  EXPECT_EQ(Script.CallsOf("SaveFile")[0].Title, "Save as");
  EXPECT_EQ(Script.CallsOf("SaveFile")[0].Text, Q(Dir.File("hello.dsk")));
  EXPECT_EQ(test::ReadFile(Zip), ZipBefore);
  EXPECT_EQ(Member->FileName(), Plain);
  EXPECT_EQ(Member->FileFormat, diExtendedDSK);
  EXPECT_EQ(Window->tvwMain->topLevelItem(2)->text(0), "rescued.dsk");
  EXPECT_EQ(DetailOf(*Window, 2, "Container"), "<none>");
  TLoadResult SavedResult = LoadImageFile(Plain);
  ASSERT_TRUE(SavedResult.Image);
  TDSKImage& Saved = *SavedResult.Image;
  ExpectSameSectors(Saved, *Hello);
  // The gzip's Save writes the gzip again, a gzip of the same DSK, with no dialog.
  Window->tvwMain->setCurrentItem(Window->tvwMain->topLevelItem(0));
  Window->itmSave->trigger();
  EXPECT_EQ(Script.CallsOf("SaveFile").size(), 1u);
  TContainerLoad Again = LoadAnyFile(Gz);
  ASSERT_TRUE(Again.Ok()) << Again.Error;
  EXPECT_EQ(Again.Images[0].Image->ContainerName, "Standard DSK in gzip");
  ExpectSameSectors(*Again.Images[0].Image, *Solo);
  EXPECT_EQ(Script.Unexpected, 0);
}

// The SAM disk held as raw MGT, also under a .dsk name, opens by its size.
TEST_F(ContainersWindow, RawMgtOpensBySize) {
  auto Model = test::MakeImage(2, 80, 10, 512);
  for (const std::string Name : {"game.mgt", "game.dsk"}) {
    SCOPED_TRACE(Name);
    const std::string Path = SaveRaw(*Model, Name);
    auto Window = Open({Q(Path)});
    ASSERT_EQ(Captions(*Window), QStringList({Q(Name)}));
    EXPECT_EQ(DetailOf(*Window, 0, "Container"), "Raw (MGT)");
    ExpectSameSectors(*Window->GetCurrentImage(), *Model);
    EXPECT_EQ(Window->GetCurrentImage()->FileFormat, diNotYetSaved);
    EXPECT_TRUE(Script.CallsOf("Message").empty());
    EXPECT_TRUE(Script.CallsOf("ChooseItem").empty());
  }
}

TEST_F(ContainersWindow, AmbiguousRawAsksForItsFormat) {
  auto Model = test::MakeImage(2, 40, 8, 512);
  const std::string Path = SaveRaw(*Model, "disk.img");
  const int Ibm320 = RawFormatIndex("ibm320");
  auto Window = Open({});

  // Cancelled: nothing opens and nothing more is said.
  Script.OpenAnswers = {{Q(Path)}};
  Script.ItemAnswers = {-1};
  Window->itmOpen->trigger();
  EXPECT_EQ(Window->Workspace().ImageCount(), 0);
  const auto Asked = Script.CallsOf("ChooseItem");
  ASSERT_EQ(Asked.size(), 1u);
  EXPECT_EQ(Asked[0].Text, Q(Path) + ": the size of this raw image fits more than one geometry. Choose its format:");
  // Every format is offered, the one of this size first chosen.
  EXPECT_EQ(Script.OfferedItems.size(), static_cast<qsizetype>(RawFormats().size()));
  EXPECT_EQ(Asked[0].FilterIndex, Ibm320);
  EXPECT_TRUE(Script.OfferedItems[Ibm320].startsWith("ibm320 - Raw (320K): 2 side(s), 40 tracks, 8 sectors"));
  EXPECT_TRUE(Script.CallsOf("Message").empty());

  // A format of another size is refused, naming the file.
  Script.OpenAnswers = {{Q(Path)}};
  Script.ItemAnswers = {RawFormatIndex("mgt800")};
  Window->itmOpen->trigger();
  EXPECT_EQ(Window->Workspace().ImageCount(), 0);
  ASSERT_EQ(Script.CallsOf("Message").size(), 1u);
  EXPECT_EQ(Script.CallsOf("Message")[0].Text,
            Q(Path) + ": The file holds 327680 bytes, but a mgt800 image holds 819200.");

  // The chosen format reads it.
  Script.OpenAnswers = {{Q(Path)}};
  Script.ItemAnswers = {Ibm320};
  Window->itmOpen->trigger();
  ASSERT_EQ(Window->Workspace().ImageCount(), 1);
  EXPECT_EQ(DetailOf(*Window, 0, "Container"), "Raw (320K)");
  ExpectSameSectors(*Window->GetCurrentImage(), *Model);
  EXPECT_EQ(Script.Unexpected, 0);
}

// An image with an FDC error saved as IMD: the question lists the losses; Yes writes,
// No writes nothing. The image stays what it was, by the extension or by the filter.
TEST_F(ContainersWindow, SaveAsImdListsTheLossesAndWritesOnlyOnYes) {
  auto Model = test::MakeImage(1, 40, 9, 512);
  // A data error IMD keeps; a missing address mark it cannot record.
  TDSKSector& Crc = *Model->Disk().Side[0]->Track[2]->Sector[4];
  Crc.FDCStatus[1] = Crc.FDCStatus[2] = 0x20;
  TDSKSector& NoMark = *Model->Disk().Side[0]->Track[2]->Sector[5];
  NoMark.FDCStatus[1] = NoMark.FDCStatus[2] = 0x01;
  const std::string Source = SaveModel(*Model, "error.dsk", diExtendedDSK);
  const std::vector<std::string> Losses = ContainerLosses(*Model, ctIMD);
  ASSERT_FALSE(Losses.empty());
  QStringList Lines;
  for (const std::string& Loss : Losses) Lines << "- " + Q(Loss);
  const QString Question = "The target cannot hold:\n" + Lines.join('\n') + "\n\nSave anyway?";
  EXPECT_TRUE(Question.contains("FDC status errors that IMD cannot record")) << Question.toStdString();

  struct TCase {
    const char* Name;
    int FilterIndex;
  };
  for (const TCase& Case : {TCase{"copy.imd", 2}, TCase{"copy", 5}}) {
    SCOPED_TRACE(Case.Name);
    auto Window = Open({Q(Source)});
    TDSKImage* Image = Window->GetCurrentImage();
    const std::string Target = Dir.File(Case.Name);

    Script.SaveAnswers = {{Q(Target), Case.FilterIndex}};
    Script.Answers = {QMessageBox::No};
    Window->itmSaveCopyAs->trigger();
    ASSERT_EQ(Script.CallsOf("Question").size(), 1u);
    EXPECT_EQ(Script.CallsOf("Question")[0].Text, Question);
    EXPECT_FALSE(QFile::exists(Q(Target)));

    Script.SaveAnswers = {{Q(Target), Case.FilterIndex}};
    Script.Answers = {QMessageBox::Yes};
    Window->itmSaveCopyAs->trigger();
    EXPECT_EQ(Script.CallsOf("Question").size(), 2u);
    TContainerLoad Back = LoadAnyFile(Target);
    ASSERT_TRUE(Back.Ok()) << Back.Error;
    EXPECT_EQ(Back.Images[0].Image->ContainerName, "IMD");
    ExpectSameSectors(*Back.Images[0].Image, *Model);
    EXPECT_EQ(Back.Images[0].Image->Disk().Side[0]->Track[2]->Sector[4]->FDCStatus[2] & 0x20, 0x20);
    EXPECT_EQ(Image->FileName(), Source);
    EXPECT_EQ(Image->FileFormat, diExtendedDSK);
    EXPECT_FALSE(Image->IsChanged());
    EXPECT_TRUE(Script.CallsOf("Message").empty());
    EXPECT_EQ(Script.Unexpected, 0);
    Script.Calls.clear();
    std::filesystem::remove(Target);
  }
}

// A raw copy of an image raw order can hold asks nothing; one that fails says why.
TEST_F(ContainersWindow, SaveCopyAsRawWritesWithoutAQuestionAndReportsAFailure) {
  auto Model = test::MakeImage(2, 80, 10, 512);
  const std::string Source = SaveModel(*Model, "sam.dsk");
  auto Window = Open({Q(Source)});
  const std::string Target = Dir.File("sam.mgt");
  Script.SaveAnswers = {{Q(Target), 3}};
  Window->itmSaveCopyAs->trigger();
  EXPECT_TRUE(Script.CallsOf("Question").empty());
  EXPECT_EQ(test::ReadFile(Target).size(), 819200u);
  TContainerLoad Back = LoadAnyFile(Target);
  ASSERT_TRUE(Back.Ok()) << Back.Error;
  ExpectSameSectors(*Back.Images[0].Image, *Model);

  const std::string Nowhere = Dir.File("missing/sam.sad");
  Script.SaveAnswers = {{Q(Nowhere), 4}};
  Window->itmSaveCopyAs->trigger();
  const auto Boxes = Script.CallsOf("Message");
  ASSERT_EQ(Boxes.size(), 1u);
  EXPECT_EQ(Boxes[0].Icon, QMessageBox::Critical);
  EXPECT_TRUE(Boxes[0].Text.startsWith(Q(Nowhere) + ": ")) << Boxes[0].Text.toStdString();
  EXPECT_FALSE(QFile::exists(Q(Nowhere)));
  EXPECT_EQ(Script.Unexpected, 0);
}

// An IMD comment is no part of a DSK file: Save writes the IMD again, comment and all,
// with no question; a DSK copy asks first, and the image stays the IMD file.
TEST_F(ContainersWindow, SavingAnImdWithACommentAsDskAsksFirst) {
  auto Model = test::MakeImage(1, 2, 9, 512);
  Model->ContainerComment = "Side A of the master";
  const std::string Path = SaveRaw(*Model, "master.imd", ctIMD);
  auto Window = Open({Q(Path)});
  ASSERT_EQ(Window->Workspace().ImageCount(), 1);
  EXPECT_EQ(DetailOf(*Window, 0, "Container"), "IMD");
  EXPECT_EQ(DetailOf(*Window, 0, "Comment"), "Side A of the master");
  TDSKImage* Image = Window->GetCurrentImage();
  const std::string Target = Dir.File("master.dsk");

  Window->itmSave->trigger();
  EXPECT_TRUE(Script.Calls.empty());
  TContainerLoad Back = LoadAnyFile(Path);
  ASSERT_TRUE(Back.Ok()) << Back.Error;
  EXPECT_EQ(Back.Images[0].Image->ContainerComment, "Side A of the master");

  Script.SaveAnswers = {{Q(Target), 2}, {Q(Target), 2}};
  Script.Answers = {QMessageBox::No, QMessageBox::Yes};
  Window->itmSaveCopyAs->trigger();
  EXPECT_EQ(Script.CallsOf("SaveFile")[0].Text, Q(Target));
  EXPECT_EQ(Script.CallsOf("Question")[0].Text, "The target cannot hold:\n- the IMD comment\n\nSave anyway?");
  EXPECT_FALSE(QFile::exists(Q(Target)));

  Window->itmSaveCopyAs->trigger();
  TLoadResult SavedResult = LoadImageFile(Target);
  ASSERT_TRUE(SavedResult.Image);
  TDSKImage& Saved = *SavedResult.Image;
  ExpectSameSectors(Saved, *Model);
  EXPECT_EQ(Image->FileName(), Path);
  EXPECT_EQ(Image->FileFormat, diNotYetSaved);
  EXPECT_EQ(DetailOf(*Window, 0, "Container"), "IMD");
  EXPECT_EQ(Script.Unexpected, 0);
}

// What the reader could not keep is in the image's messages.
TEST_F(ContainersWindow, ReaderNotesGoToTheImagesMessages) {
  auto Model = test::MakeImage(2, 80, 10, 512);
  const std::string Path = SaveRaw(*Model, "sam.sad", ctSAD);
  std::vector<uint8_t> Bytes = test::ReadFile(Path);
  Bytes.insert(Bytes.end(), {1, 2, 3});
  test::WriteFile(Path, Bytes);
  auto Window = Open({Q(Path)});
  ASSERT_EQ(Window->Workspace().ImageCount(), 1);
  EXPECT_EQ(DetailOf(*Window, 0, "Container"), "SAD");
  TDSKImage* Image = Window->GetCurrentImage();
  // The reader's note comes first; the Files layer may add why it shows no files.
  ASSERT_GE(Image->Messages.size(), 1u);
  EXPECT_EQ(Image->Messages[0], "The file holds 3 bytes after the last sector; they are not part of the image.");
  Select(*Window, {"sam.sad", "Messages"});
  EXPECT_EQ(Window->lvwMain->topLevelItem(0)->text(1), Q(Image->Messages[0]));
  EXPECT_TRUE(Script.CallsOf("Message").empty());
  ExpectSameSectors(*Image, *Model);
}

// Nothing writes an archive, and a target that cannot hold the disk at all says so before
// any question about losses.
TEST_F(ContainersWindow, SavingUnderAnArchivesNameOrToARawGeometryNoneHoldsIsRefused) {
  auto Model = test::MakeImage(1, 40, 5, 1024);
  const std::string Source = SaveModel(*Model, "odd.dsk", diExtendedDSK);
  auto Window = Open({Q(Source)});
  struct TCase {
    const char* Name;
    int FilterIndex;
    const char* Says;
  };
  const TCase Cases[] = {
      {"copy.zip", 2, "Quilvane writes no zip or gzip archives"},
      {"copy.dsk.gz", 1, "Quilvane writes no zip or gzip archives"},
      {"copy.IMG.GZ", 3, "Quilvane writes no zip or gzip archives"},
      {"copy.img", 3, "No raw geometry holds 1 side of 5 sectors of 1024 bytes"},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    const std::string Target = Dir.File(Case.Name);
    Script.SaveAnswers = {{Q(Target), Case.FilterIndex}};
    Window->itmSaveCopyAs->trigger();
    EXPECT_TRUE(Script.CallsOf("Question").empty());
    const auto Boxes = Script.CallsOf("Message");
    ASSERT_EQ(Boxes.size(), 1u);
    EXPECT_EQ(Boxes[0].Icon, QMessageBox::Critical);
    EXPECT_TRUE(Boxes[0].Text.startsWith(Q(Target) + ": " + Case.Says)) << Boxes[0].Text.toStdString();
    EXPECT_FALSE(QFile::exists(Q(Target)));
    EXPECT_EQ(Script.Unexpected, 0);
    Script.Calls.clear();
  }
}

// The dialogs' filters come from the format table: every format opens, every writer is a
// save choice, and a .hfe name under the version 3 filter writes version 3.
TEST_F(ContainersWindow, TheFiltersNameEveryFormatAndAnHfeNameKeepsTheChosenVersion) {
  const QString Opens = OpenImageFilter();
  for (const TFileFormat& Format : FileFormats())
    for (const char* Extension : Format.Extensions) EXPECT_TRUE(Opens.contains(QString("*") + Extension)) << Extension;
  EXPECT_TRUE(IsImageFileName("disk.HFE"));
  EXPECT_FALSE(IsImageFileName("notes.txt"));

  const QStringList Saves = SaveImageFilter().split(";;");
  auto IndexOf = [&](const QString& Start) {
    for (int I = 0; I < Saves.size(); ++I)
      if (Saves[I].startsWith(Start)) return I + 1;
    return 0;
  };
  ASSERT_EQ(IndexOf("Standard disk image"), 1);
  ASSERT_EQ(IndexOf("Extended disk image"), 2);
  const int Hfe1 = IndexOf("HFE (");
  const int Hfe3 = IndexOf("HFE v3");
  ASSERT_GT(Hfe1, 2);
  ASSERT_GT(Hfe3, 2);
  EXPECT_EQ(SaveTargetOf("x.hfe", Hfe3), ctHFE3);
  EXPECT_EQ(SaveTargetOf("x.hfe", Hfe1), ctHFE);
  EXPECT_EQ(SaveTargetOf("x.hfe", 1), ctHFE);
  EXPECT_EQ(SaveTargetOf("x.img", Hfe3), ctRaw);
  EXPECT_EQ(SaveTargetOf("x.dsk", 2), ctExtendedDSK);

  auto Model = test::MakeImage(2, 80, 9, 512);
  const std::string Source = SaveModel(*Model, "plain.dsk");
  auto Window = Open({Q(Source)});
  const std::string Target = Dir.File("plain.hfe");
  Script.SaveAnswers = {{Q(Target), Hfe3}};
  Window->itmSaveCopyAs->trigger();
  EXPECT_TRUE(Script.CallsOf("Message").empty());
  TContainerLoad Back = LoadAnyFile(Target);
  ASSERT_TRUE(Back.Ok()) << Back.Error;
  EXPECT_EQ(Back.Images[0].Image->ContainerName, "HFE v3");
  ExpectSameSectors(*Back.Images[0].Image, *Model);
}
