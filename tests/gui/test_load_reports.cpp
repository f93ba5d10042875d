// What a load says beyond failing: the damage a reader went past and what a container's
// reader could not keep, shown where the window shows load problems, naming the file.

#include <algorithm>

#include "Containers.h"
#include "GuiTest.h"
#include "ImageBatch.h"
#include "Workspace.h"

using namespace quilvane;
using namespace guitest;

namespace {

class LoadReports : public WindowTest {
 protected:
  // An extended DSK file whose one sector declares more bytes than a sector can hold.
  std::string DamagedFile(const std::string& Name) {
    test::TrackSpec Track;
    Track.Sectors = {{.C = 0, .H = 0, .R = 1, .N = 2, .ST1 = 0, .ST2 = 0, .Length = 512, .Bytes = {}}};
    std::vector<uint8_t> Block = test::TrackBlock(Track, true);
    Block[0x18 + 6] = 0x01;  // data length 0x8101: past 32768
    Block[0x18 + 7] = 0x81;
    std::vector<uint8_t> File = test::DiskHeader(true, 1, 1, 0, {static_cast<uint8_t>(Block.size() / 256)});
    test::Append(File, Block);
    const std::string Path = Dir.File(Name);
    test::WriteFile(Path, File);
    return Path;
  }
  // A SAD file with bytes after its last sector, which the reader leaves out and says so.
  std::string SadWithTrailer(const std::string& Name) {
    auto Model = test::MakeImage(1, 2, 9, 512);
    std::vector<uint8_t> Bytes = ContainerBytes(*Model, ctSAD);
    Bytes.insert(Bytes.end(), 7, 0);
    const std::string Path = Dir.File(Name);
    test::WriteFile(Path, Bytes);
    return Path;
  }
};

TEST_F(LoadReports, ADamagedImageOpensAndSaysWhatWasWrong) {
  const std::string Path = DamagedFile("bad.dsk");
  auto Window = Open({});
  ASSERT_TRUE(Window->Workspace().LoadImage(Q(Path)));
  ASSERT_EQ(Window->Workspace().ImageCount(), 1);
  const TDSKImage& Image = *Window->Workspace().Images()[0];
  ASSERT_TRUE(Image.Corrupt());
  ASSERT_FALSE(Image.Messages.empty());
  const auto Said = Script.CallsOf("Message");
  ASSERT_EQ(Said.size(), 1u);
  EXPECT_EQ(Said[0].Icon, QMessageBox::Warning);
  EXPECT_TRUE(Said[0].Text.startsWith(Q(Path) + ": damaged")) << Said[0].Text.toStdString();
  EXPECT_TRUE(Said[0].Text.contains(QString::fromLatin1(Image.Messages[0].c_str()))) << Said[0].Text.toStdString();
}

TEST_F(LoadReports, AContainersNoteIsShownAndKeptInTheMessages) {
  const std::string Path = SadWithTrailer("a.sad");
  auto Window = Open({});
  ASSERT_TRUE(Window->Workspace().LoadImage(Q(Path)));
  const TDSKImage& Image = *Window->Workspace().Images()[0];
  const QString Note = "The file holds 7 bytes after the last sector; they are not part of the image.";
  const auto Said = Script.CallsOf("Message");
  ASSERT_EQ(Said.size(), 1u);
  EXPECT_EQ(Said[0].Icon, QMessageBox::Information);
  EXPECT_EQ(Said[0].Text, Q(Path) + ": " + Note);
  EXPECT_NE(std::find(Image.Messages.begin(), Image.Messages.end(), Note.toStdString()), Image.Messages.end());
}

// A raw image's geometry is the one its size suggests: the window says which it took.
TEST_F(LoadReports, ARawImageSaysTheGeometryItsSizeGave) {
  auto Model = test::MakeImage(2, 80, 10, 512);
  const std::string Path = Dir.File("a.mgt");
  test::WriteFile(Path, ContainerBytes(*Model, ctRaw));
  auto Window = Open({});
  ASSERT_TRUE(Window->Workspace().LoadImage(Q(Path)));
  const auto Said = Script.CallsOf("Message");
  ASSERT_EQ(Said.size(), 1u);
  EXPECT_EQ(Said[0].Icon, QMessageBox::Information);
  EXPECT_TRUE(Said[0].Text.startsWith(Q(Path) + ": A raw image records no geometry; read by its size as"))
      << Said[0].Text.toStdString();
}

// Several files opened together: one box once the batch ends, the worst icon, each file named.
TEST_F(LoadReports, ABatchSaysEveryFilesReportsInOneBox) {
  const std::string Bad = DamagedFile("bad.dsk");
  const std::string Sad = SadWithTrailer("a.sad");
  const std::string Good = SaveModel(1, 2, 9, 512, "good.dsk");
  auto Window = Open({});
  OpenImageFiles(Window->Workspace(), {Q(Good), Q(Sad), Q(Bad)});
  EXPECT_EQ(Window->Workspace().ImageCount(), 3);
  const auto Said = Script.CallsOf("Message");
  ASSERT_EQ(Said.size(), 1u);
  EXPECT_EQ(Said[0].Icon, QMessageBox::Warning);
  EXPECT_TRUE(Said[0].Text.contains(Q(Sad) + ": The file holds 7 bytes")) << Said[0].Text.toStdString();
  EXPECT_TRUE(Said[0].Text.contains(Q(Bad) + ": damaged")) << Said[0].Text.toStdString();
  EXPECT_FALSE(Said[0].Text.contains(Q(Good))) << Said[0].Text.toStdString();
}

// A plain image loads without a word.
TEST_F(LoadReports, APlainImageSaysNothing) {
  const std::string Good = SaveModel(1, 2, 9, 512, "good.dsk");
  auto Window = Open({});
  ASSERT_TRUE(Window->Workspace().LoadImage(Q(Good)));
  EXPECT_TRUE(Script.CallsOf("Message").empty());
}

// A refusal comes in the load's reports, so the window says it once, as an error (a file
// of another kind too: nothing was opened), in the reader's words; inside gzip the same.
TEST_F(LoadReports, ARefusalIsOneErrorBoxInTheReadersWords) {
  // A track block without its signature.
  std::vector<uint8_t> Cut = test::DiskHeader(false, 1, 1, 0x1300);
  test::Append(Cut, std::vector<uint8_t>(0x1300, 0));
  const std::string Plain = Dir.File("cut.dsk"), Packed = Dir.File("cut.dsk.gz"), Text = Dir.File("text.dsk");
  test::WriteFile(Plain, Cut);
  test::WriteFile(Packed, GzipBytes(Cut));
  test::WriteFile(Text, std::vector<uint8_t>(300, 'x'));
  const QString Missing = "Side 0 track 0 not found at offset 256 to 5120. Load aborted.";
  const std::pair<std::string, QString> Cases[] = {
      {Plain, Missing}, {Packed, Missing}, {Text, "Unknown file type. Load aborted."}};
  for (const auto& [Path, Reason] : Cases) {
    SCOPED_TRACE(Path);
    Script = {};
    auto Window = Open({});
    EXPECT_FALSE(Window->Workspace().LoadImage(Q(Path)));
    const auto Said = Script.CallsOf("Message");
    ASSERT_EQ(Said.size(), 1u);
    EXPECT_EQ(Said[0].Icon, QMessageBox::Critical);
    EXPECT_EQ(Said[0].Text, Q(Path) + ": " + Reason);
  }
}

}  // namespace
