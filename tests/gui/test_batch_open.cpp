// Opening many files at once reads them ahead on other threads: what the window adds and
// says, and in which order, is what opening them one after another gives.

#include <sys/stat.h>

#include <QCoreApplication>
#include <QStringList>
#include <cerrno>
#include <cstring>

#include "Containers.h"
#include "GuiTest.h"

using namespace quilvane;

namespace {

int RawFormatIndex(const std::string& Name) {
  const int Index = FindRawFormat(Name);
  EXPECT_GE(Index, 0) << Name;
  return Index;
}

class BatchOpen : public guitest::WindowTest {
 protected:
  // In turn: a good image, two that do not load, a raw image whose geometry is asked, a
  // pipe, a missing file, an image cut short, then Good more images.
  QStringList Mixed(int Good) {
    QStringList Files;
    Files << Q(SaveModel(1, 1, 9, 512, "first.dsk"));
    test::WriteFile(Dir.File("junk.dsk"), std::vector<uint8_t>(300, 'x'));
    Files << Q(Dir.File("junk.dsk"));
    std::vector<uint8_t> NoTrack = test::DiskHeader(false, 1, 1, 0x1300);
    test::Append(NoTrack, std::vector<uint8_t>(0x1300, 0));
    test::WriteFile(Dir.File("notrack.dsk"), NoTrack);
    Files << Q(Dir.File("notrack.dsk"));
    const std::string Raw = Dir.File("disk.img");
    SaveContainerFile(*test::MakeImage(2, 40, 8, 512), Raw, ctRaw);
    Files << Q(Raw);
    const std::string Pipe = Dir.File("pipe.dsk");
    EXPECT_EQ(::mkfifo(Pipe.c_str(), 0600), 0) << std::strerror(errno);
    Files << Q(Pipe) << Q(Dir.File("gone.dsk"));
    // The second track cut short: read all the same.
    std::vector<uint8_t> Short = test::DiskHeader(false, 2, 1, 0x1300);
    test::Append(Short, test::TrackBlock(test::NineSectorTrack(0, 0), false, 0x1300));
    const std::vector<uint8_t> Second = test::TrackBlock(test::NineSectorTrack(1, 0), false, 0x1300);
    test::Append(Short, std::vector<uint8_t>(Second.begin(), Second.begin() + 0x300));
    test::WriteFile(Dir.File("short.dsk"), Short);
    Files << Q(Dir.File("short.dsk"));
    for (int I = 0; I < Good; ++I) Files << Q(SaveModel(1, 1, 9, 512, "g" + std::to_string(I) + ".dsk"));
    return Files;
  }

  // The images open, then every question and box in order (not the open dialog), as
  // "kind|icon|title|text".
  std::vector<std::string> Outcome(TfrmMain& Window) const {
    std::vector<std::string> Lines;
    for (const auto& Image : Window.Workspace().Images()) Lines.push_back("image " + Image->FileName());
    for (const auto& Call : Script.Calls)
      if (Call.Kind != "OpenFiles")
        Lines.push_back(
            (Call.Kind + "|" + QString::number(Call.Icon) + "|" + Call.Title + "|" + Call.Text).toStdString());
    return Lines;
  }

  // What opening Files one after another gives, with the same answers.
  std::vector<std::string> OneByOne(const QStringList& Files, bool Held) {
    Script.Calls.clear();
    Script.ItemAnswers = {RawFormatIndex("ibm320")};
    auto Window = Open({});
    Window->Workspace().SetHoldReports(Held);
    testing::internal::CaptureStderr();
    for (const QString& File : Files) Window->Workspace().LoadImage(File);
    testing::internal::GetCapturedStderr();
    Window->Workspace().SetHoldReports(false);
    Window->Workspace().ShowHeldReports();
    const std::vector<std::string> Lines = Outcome(*Window);
    Script.Calls.clear();
    return Lines;
  }
};

// From the menu: the question comes in its file's turn, the images in the order chosen,
// past more files than are read ahead at once; every failure is listed in one box once
// the progress box has gone (a box under it could not be answered).
TEST_F(BatchOpen, TheMenuAddsAndReportsInTheOrderChosen) {
  const QStringList Files = Mixed(60);
  const std::vector<std::string> Expected = OneByOne(Files, true);
  auto Window = Open({});
  Script.OpenAnswers = {Files};
  Script.ItemAnswers = {RawFormatIndex("ibm320")};
  Window->itmOpen->trigger();
  EXPECT_EQ(Outcome(*Window), Expected);
  // The question, then one box naming each of the four files that did not load, and 63
  // images.
  ASSERT_EQ(Window->Workspace().ImageCount(), 63);
  EXPECT_EQ(Q(Window->Workspace().Images()[1]->FileName()), Files[3]);
  QStringList Kinds;
  for (const auto& Call : Script.Calls) Kinds << Call.Kind;
  EXPECT_EQ(Kinds.join(" ").toStdString(), "OpenFiles ChooseItem Message");
  const auto Boxes = Script.CallsOf("Message");
  ASSERT_EQ(Boxes.size(), 1u);
  EXPECT_FALSE(Boxes[0].UnderProgress);
  EXPECT_EQ(Boxes[0].Icon, QMessageBox::Critical);
  for (const char* Bad : {"junk.dsk", "notrack.dsk", "pipe.dsk", "gone.dsk"})
    EXPECT_TRUE(Boxes[0].Text.contains(Q(Dir.File(Bad)) + ": ")) << Bad;
  EXPECT_FALSE(Script.ProgressOpen);
  EXPECT_EQ(Script.Unexpected, 0);
}

// Cancelled at any point: only the files before it are added or reported (in the one box
// at the end), as if the rest had never been chosen, though some were already read.
TEST_F(BatchOpen, CancelKeepsWhatCameBeforeItAndNothingAfter) {
  const QStringList Files = Mixed(40);
  for (const int At : {1, 3, 4, 7, 30}) {
    SCOPED_TRACE(At);
    const std::vector<std::string> Expected = OneByOne(Files.mid(0, At), true);
    auto Window = Open({});
    Script.OpenAnswers = {Files};
    Script.ItemAnswers = {RawFormatIndex("ibm320")};
    Script.CancelProgressAt = At;
    Window->itmOpen->trigger();
    Script.CancelProgressAt = -1;
    EXPECT_EQ(Outcome(*Window), Expected);
    for (const auto& Box : Script.CallsOf("Message")) EXPECT_FALSE(Box.UnderProgress);
    Script.Calls.clear();
  }
  EXPECT_EQ(Script.Unexpected, 0);
}

// From the command line the reports are held for the one box, in the same order.
TEST_F(BatchOpen, TheCommandLineHoldsTheReportsInOrder) {
  const QStringList Files = Mixed(35);
  const std::vector<std::string> Expected = OneByOne(Files, true);
  Script.ItemAnswers = {RawFormatIndex("ibm320")};
  testing::internal::CaptureStderr();
  auto Window = Open(Files);
  const std::string Printed = testing::internal::GetCapturedStderr();
  Window->show();
  QCoreApplication::processEvents();
  EXPECT_EQ(Outcome(*Window), Expected);
  ASSERT_EQ(Script.CallsOf("Message").size(), 1u);
  EXPECT_NE(Printed.find("quilvane: " + Dir.File("gone.dsk") + ": "), std::string::npos);
  EXPECT_LT(Printed.find(Dir.File("junk.dsk")), Printed.find(Dir.File("pipe.dsk")));
}

}  // namespace
