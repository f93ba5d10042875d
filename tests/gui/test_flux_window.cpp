// An image read from flux in the window: its track node shows how the track decoded and
// what each revolution gave.

#include <gtest/gtest.h>

#include <random>

#include "FluxCompare.h"
#include "GuiTest.h"

using namespace quilvane;

namespace {

class FluxWindow : public guitest::WindowTest {};

TEST_F(FluxWindow, TrackNodeShowsTheDecodeOfEachRevolution) {
  auto image = test::MakeImage(1, 2, 9, 512);
  image->Disk().Side[0]->Track[1]->Sector[3]->FDCStatus = {0, 0x20, 0x20};
  std::mt19937 random(4);
  test::ScpOptions options;
  options.Revolutions = 3;
  const std::string path = Dir.File("disk.scp");
  test::WriteFile(path, test::ScpOfImage(*image, random, options));
  const std::unique_ptr<TfrmMain> Window = Open({Q(path)});
  for (const auto& call : Script.Calls) ADD_FAILURE() << call.Kind.toStdString() << ": " << call.Text.toStdString();
  ASSERT_NE(Window->GetCurrentImage(), nullptr);
  EXPECT_EQ(Window->GetCurrentImage()->ContainerName, "SCP");
  guitest::Select(*Window, {"disk.scp", "Side 0", "Tracks", "Track 1"});
  auto* facts = Window->findChild<QTreeWidget*>("lvwTrack");
  ASSERT_NE(facts, nullptr);
  EXPECT_TRUE(facts->isVisibleTo(Window.get()));
  EXPECT_EQ(guitest::ValueOf(facts, "Flux decode").toStdString(), "9 sectors, 1 bad CRC, 0 weak");
  for (const char* revolution : {"Revolution 1", "Revolution 2", "Revolution 3"})
    EXPECT_EQ(guitest::ValueOf(facts, revolution).toStdString(), "9 sectors, 1 bad CRC") << revolution;
  EXPECT_EQ(guitest::ValueOf(facts, "Revolution 4"), "<none>");
}

}  // namespace
