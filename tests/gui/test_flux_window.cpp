// An image read from flux in the window: its track node shows how the track decoded and
// what each revolution gave.

#include <gtest/gtest.h>

#include <random>

#include "Containers.h"
#include "FluxCompare.h"
#include "GuiTest.h"

using namespace quilvane;

namespace {

class FluxWindow : public guitest::WindowTest {};

TEST_F(FluxWindow, TrackNodeShowsTheDecodeOfEachRevolution) {
  auto image = test::MakeImage(1, 2, 9, 512);
  // This status makes one sector of the track read as bad, and it is the source of the "1 bad CRC"
  // expected below.
  image->Disk().Side[0]->Track[1]->Sector[3]->FDCStatus = {0, 0x20, 0x20};
  // The fixed seed gives the same random numbers on every run, so a failure can be repeated.
  std::mt19937 random(4);
  test::ScpOptions options;
  options.Revolutions = 3;
  const std::string path = Dir.File("disk.scp");
  test::WriteFile(path, test::ScpOfImage(*image, random, options));
  const std::unique_ptr<TfrmMain> Window = Open({Q(path)});
  // Opening should ask and report nothing, so any recorded prompt fails the test and its text is
  // shown.
  for (const auto& call : Script.Calls) ADD_FAILURE() << call.Kind.toStdString() << ": " << call.Text.toStdString();
  ASSERT_NE(Window->GetCurrentImage(), nullptr);
  EXPECT_EQ(Window->GetCurrentImage()->ContainerName, "SCP");
  guitest::Select(*Window, {"disk.scp", "Side 0", "Tracks", "Track 1"});
  auto* facts = Window->findChild<QTreeWidget*>("lvwTrack");
  ASSERT_NE(facts, nullptr);
  EXPECT_TRUE(facts->isVisibleTo(Window.get()));
  // The bad sector is bad in all three revolutions, so no revolution offers a good copy and the
  // combined decode counts it as well.
  EXPECT_EQ(guitest::ValueOf(facts, "Flux decode").toStdString(), "9 sectors, 1 bad CRC, 0 weak");
  for (const char* revolution : {"Revolution 1", "Revolution 2", "Revolution 3"})
    EXPECT_EQ(guitest::ValueOf(facts, revolution).toStdString(), "9 sectors, 1 bad CRC") << revolution;
  EXPECT_EQ(guitest::ValueOf(facts, "Revolution 4"), "<none>");
}

// Save of an image read from an HFE file writes that file again, in its own version, with
// no question.
TEST_F(FluxWindow, SaveWritesAnHfeFileBackInItsVersion) {
  struct TCase {
    TContainerTarget Target;
    const char* Container;
    const char* Signature;
  };
  for (const TCase& c : {TCase{ctHFE, "HFE", "HXCPICFE"}, TCase{ctHFE3, "HFE v3", "HXCHFEV3"}}) {
    SCOPED_TRACE(c.Container);
    auto model = test::MakeImage(1, 2, 9, 512);
    const std::string path = Dir.File(std::string("disk") + (c.Target == ctHFE3 ? "3" : "1") + ".hfe");
    // The window loads its own copy from the file, so model keeps the old bytes for comparison at
    // the end.
    SaveContainerFile(*model, path, c.Target);
    const std::unique_ptr<TfrmMain> Window = Open({Q(path)});
    TDSKImage* image = Window->GetCurrentImage();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->ContainerName, c.Container);
    // Flipping every bit is sure to change the byte, whatever value it had.
    image->Disk().Side[0]->Track[1]->Sector[2]->Data[0] ^= 0xFF;
    ASSERT_TRUE(Window->Workspace().SaveImage(image));
    for (const auto& call : Script.Calls) ADD_FAILURE() << call.Kind.toStdString() << ": " << call.Text.toStdString();
    const std::vector<uint8_t> bytes = test::ReadFile(path);
    // The signature check reads eight bytes through iterators, so a shorter file must stop the
    // test here.
    ASSERT_GE(bytes.size(), 8u);
    // The signature is compared in the raw bytes, so the version is proved without relying on the
    // loader that is used next.
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 8), c.Signature);
    TContainerLoad back = LoadAnyFile(path);
    ASSERT_TRUE(back.Ok()) << back.Error;
    EXPECT_EQ(back.Images[0].Image->ContainerName, c.Container);
    const TDSKSector& changed = *back.Images[0].Image->Disk().Side[0]->Track[1]->Sector[2];
    EXPECT_EQ(changed.Data[0], static_cast<uint8_t>(model->Disk().Side[0]->Track[1]->Sector[2]->Data[0] ^ 0xFF));
    // Saving must leave the open image tied to the same container and path, or the next save could
    // go elsewhere.
    EXPECT_EQ(image->ContainerName, c.Container);
    EXPECT_EQ(image->FileName(), path);
  }
}

}  // namespace
