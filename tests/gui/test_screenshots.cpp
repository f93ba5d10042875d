// Pictures of the window for the documentation and the AppStream metadata, written only
// when QUILVANE_SCREENSHOT_DIR names a folder (scripts/screenshots.sh sets it and runs
// this under Xvfb); otherwise every case is skipped. Each picture is the widget's own
// rendering (QWidget::grab), so no window manager or screen grabber is needed.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QItemSelectionModel>
#include <QPixmap>
#include <QTableView>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>
#include <filesystem>

#include "About.h"
#include "CollectionModel.h"
#include "CollectionWindow.h"
#include "FilesView.h"
#include "GuiTest.h"
#include "HexView.h"
#include "New.h"
#include "Options.h"
#include "SectorProperties.h"

namespace {

class Screenshot : public guitest::WindowTest {
 protected:
  void SetUp() override {
    Folder = qEnvironmentVariable("QUILVANE_SCREENSHOT_DIR");
    if (Folder.isEmpty()) GTEST_SKIP() << "QUILVANE_SCREENSHOT_DIR is not set";
    ASSERT_TRUE(QDir().mkpath(Folder)) << Folder.toStdString();
  }

  // Lets the window lay itself out and paint, then saves its picture.
  void Save(QWidget& Widget, const QString& Name) {
    for (int I = 0; I < 5; ++I) QApplication::processEvents();
    const QPixmap Picture = Widget.grab();
    ASSERT_FALSE(Picture.isNull());
    const QString Path = QDir(Folder).filePath(Name);
    ASSERT_TRUE(Picture.save(Path, "PNG")) << Path.toStdString();
    EXPECT_GT(QFile(Path).size(), 1000) << Path.toStdString();
  }

  static QStringList RealImages() {
    QStringList Files;
    for (const auto& Entry : std::filesystem::directory_iterator(QUILVANE_REAL_FIXTURES_DIR))
      if (Entry.path().extension() == ".dsk") Files << QString::fromStdString(Entry.path().string());
    Files.sort();
    return Files;
  }

  QString Folder;
};

TEST_F(Screenshot, FirstStart) {
  auto Window = Open({});
  Window->show();
  Save(*Window, "first-start.png");
}

TEST_F(Screenshot, RealImages) {
  auto Window = Open(RealImages());
  Window->show();
  QTreeWidget* Tree = Window->tvwMain;
  ASSERT_GT(Tree->topLevelItemCount(), 0);
  Tree->setCurrentItem(Tree->topLevelItem(0));
  Save(*Window, "workspace.png");
}

TEST_F(Screenshot, HundredImages) {
  QStringList Files;
  for (int I = 0; I < 100; ++I)
    Files << Q(SaveModel(1, 40, 9, 512, "disk-" + std::to_string(1000 + I).substr(1) + ".dsk"));
  auto Window = Open(Files);
  Window->show();
  Save(*Window, "workspace-100.png");
}

// The collection view on the real images, a zip of two of them (one a copy), a gzip and a
// file that is no image, sorted by the copies so the duplicates show at the top.
TEST_F(Screenshot, Collection) {
  const std::filesystem::path Root = Dir.Path() / "collection";
  std::filesystem::create_directories(Root / "cpc");
  std::filesystem::create_directories(Root / "plus3");
  for (const QString& File : RealImages()) {
    const std::filesystem::path From = File.toStdString();
    const std::string Name = From.filename().string();
    std::filesystem::copy_file(
        From,
        Root / (Name.find("plus3") != std::string::npos || Name.find("forth") != std::string::npos ? "plus3" : "cpc") /
            Name.substr(Name.rfind("__") + 2));
  }
  const std::string Shell = "cd " + test::Quote(Root.string()) +
                            " && zip -q -j pack.zip cpc/PinballCode.dsk plus3/hello.dsk && gzip -k -n cpc/ironman.dsk";
  if (test::Run(Shell).Exit != 0) GTEST_SKIP() << "zip or gzip is missing";
  test::WriteFile((Root / "broken.dsk").string(), std::vector<uint8_t>(300, 'x'));
  auto Window = Open({});
  auto* View = new TfrmCollection(Window->Workspace(), Q(Root.string()), Window.get());
  View->resize(1580, 560);
  View->show();
  for (int I = 0; I < 6000 && View->Reading(); ++I) {
    QApplication::processEvents();
    QThread::msleep(5);
  }
  View->tblImages->sortByColumn(ccCopies, Qt::DescendingOrder);
  View->tblImages->selectRow(0);
  View->tblImages->selectionModel()->select(View->Proxy->index(1, 0),
                                            QItemSelectionModel::Select | QItemSelectionModel::Rows);
  Save(*View, "collection.png");
}

TEST_F(Screenshot, About) {
  auto Window = Open({});
  TfrmAbout Box(Window.get());
  Box.show();
  while (Box.timFade->isActive()) Box.timFadeTimer();
  Save(Box, "about.png");
}

// A file's content under the Files list: a CPC BASIC listing, and a CPC screen.
TEST_F(Screenshot, FileContent) {
  const QString image = Q(std::string(QUILVANE_REAL_FIXTURES_DIR) + "/muckypaws__AmstradCPC__MoneyMattersArtWork.dsk");
  for (const auto& [file, picture] :
       {std::pair{"GETADDR.BAS", "content-listing.png"}, {"COZMO.SCR", "content-picture.png"}}) {
    auto Window = Open({image});
    Window->resize(1400, 940);
    Window->show();
    guitest::Select(*Window, {"muckypaws__AmstradCPC__MoneyMattersArtWork.dsk", "Files"});
    guitest::PickRows(Window->lvwMain, {file});
    ASSERT_FALSE(Window->ContentView->isHidden());
    Save(*Window, picture);
  }
}

// Each tab of the Options dialog, the disk map preview among them.
TEST_F(Screenshot, Options) {
  auto Window = Open({});
  TfrmOptions Dialog(Window.get(), Window->Settings());
  Dialog.Read();
  Dialog.show();
  const QStringList Names = {"options-main.png", "options-sectors.png", "options-disk-map.png", "options-saving.png"};
  for (int Tab = 0; Tab < Names.size(); ++Tab) {
    Dialog.pagOptions->setCurrentIndex(Tab);
    Save(Dialog, Names[Tab]);
  }
}

// The New dialog on a CPC format (no warning) and on a PCW one that wants the block.
TEST_F(Screenshot, NewDialog) {
  auto Window = Open({});
  TfrmNew Dialog(Window->Workspace());
  Dialog.show();
  Dialog.lvwFormats->setCurrentItem(Dialog.lvwFormats->topLevelItem(2));
  Save(Dialog, "new-cpc.png");
  Dialog.lvwFormats->setCurrentItem(Dialog.lvwFormats->topLevelItem(1));
  Save(Dialog, "new-pcw.png");
}

// A sector in the hex view, on the window's first-start size.
TEST_F(Screenshot, HexView) {
  const QStringList Files = RealImages();
  ASSERT_FALSE(Files.isEmpty());
  auto Window = Open({Files.first()});
  Window->show();
  QTreeWidgetItem* Root = Window->tvwMain->topLevelItem(0);
  ASSERT_NE(Root, nullptr);
  QTreeWidgetItem* Side = nullptr;
  for (int I = 0; I < Root->childCount() && !Side; ++I)
    if (Root->child(I)->text(0) == "Side 0") Side = Root->child(I);
  ASSERT_NE(Side, nullptr);
  const QStringList Path = {Root->text(0), "Side 0", "Tracks", "Track 0", "Sector 0"};
  guitest::Select(*Window, Path);
  Save(*Window, "hex-view.png");
}

// The Files view of a real disk: a file selected, its sectors lit in the map, whose
// legend and axes say what they show.
TEST_F(Screenshot, FilesView) {
  auto Window =
      Open({Q(std::string(QUILVANE_REAL_FIXTURES_DIR) + "/programandala-net__solo-forth__disk_0_boot.180.dsk")});
  Window->resize(1100, 720);
  Window->show();
  QTreeWidgetItem* Root = Window->tvwMain->topLevelItem(0);
  ASSERT_NE(Root, nullptr);
  guitest::Select(*Window, {Root->text(0), "Files"});
  QTreeWidget* List = Window->lvwMain;
  ASSERT_GT(List->topLevelItemCount(), 2);
  // The largest file, so its lit sectors are plain to see.
  QTreeWidgetItem* Largest = nullptr;
  for (int I = 0; I < List->topLevelItemCount(); ++I) {
    QTreeWidgetItem* Row = List->topLevelItem(I);
    if (Row->data(0, FileRowRole).toInt() > 0 && (!Largest || Row->text(2).toInt() > Largest->text(2).toInt()))
      Largest = Row;
  }
  ASSERT_NE(Largest, nullptr);
  Largest->setSelected(true);
  Save(*Window, "files-view.png");
}

// The sector dialog, its path in the tree's numbering.
TEST_F(Screenshot, SectorDialog) {
  const QStringList Files = RealImages();
  ASSERT_FALSE(Files.isEmpty());
  auto Window = Open({Files.first()});
  quilvane::TDSKImage* Image = Window->GetCurrentImage();
  ASSERT_NE(Image, nullptr);
  TfrmSector Dialog(Window->Workspace(), Image->Disk().Side[0]->Track[1]->Sector[2].get());
  Dialog.show();
  Save(Dialog, "sector-dialog.png");
}

}  // namespace
