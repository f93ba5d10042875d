// The collection view: a folder read into rows (containers, archives' members, a corrupt
// file), sorting, the filter, duplicates, Cancel, and the commands on the selected rows,
// with quilvane-cli catalog and check as the oracles for the CSV and the report.

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTableView>
#include <QThread>
#include <algorithm>
#include <filesystem>

#include "CollectionModel.h"
#include "CollectionReader.h"
#include "CollectionWindow.h"
#include "Containers.h"
#include "GuiTest.h"

using namespace quilvane;
using namespace guitest;

namespace {

// The fixtures are copied into the test folder or only read, so the originals stay as they are.
const std::string Real = QUILVANE_REAL_FIXTURES_DIR;
const std::string Hello = Real + "/ha1tch__plus3__hello.dsk";
const std::string Speedlock = Real + "/muckypaws__AmstradCPC__8kSectAndSpeedlock.dsk";
const std::string Solo = Real + "/programandala-net__solo-forth__disk_0_boot.180.dsk";

// Holds the folder being read and the helpers that look at the view. The folder is a subfolder of
// the temporary one, so the settings store, the CSV file and the converted images lie outside it
// and cannot turn up as rows.
class Collection : public WindowTest {
 protected:
  // Runs a command inside the collection folder. A failing command ends only this helper, so the
  // steps of one job are chained with && within a single call.
  void Shell(const std::string& Command) {
    ASSERT_EQ(test::Run("cd " + test::Quote(Root()) + " && " + Command).Exit, 0) << Command;
  }
  std::string Root() const { return (Dir.Path() / "disks").string(); }

  // A collection in every container: a DSK file with files, a standard one below a
  // folder, raw, IMD and SAD images, a gzip, a zip of two (one a copy of hello.dsk), a
  // corrupt file and a note that is no row.
  void MakeFolder() {
    // Creates the root together with the subfolder; the copies below need both.
    std::filesystem::create_directories(Dir.Path() / "disks" / "more");
    std::filesystem::copy_file(Hello, Root() + "/hello.dsk");
    std::filesystem::copy_file(Solo, Root() + "/more/solo.dsk");
    auto blank = test::MakeImage(2, 80, 9, 512);
    SaveContainerFile(*blank, Root() + "/blank.img", ctRaw);
    SaveContainerFile(*test::MakeImage(1, 40, 9, 512), Root() + "/small.imd", ctIMD);
    SaveContainerFile(*test::MakeImage(1, 40, 10, 512), Root() + "/sam.sad", ctSAD);
    std::filesystem::copy_file(Speedlock, Root() + "/speed.dsk");
    // The name ends in .dsk but the bytes are no disk, so the file must appear as an unreadable
    // row. The note below has neither the name nor the content of an image and must not appear.
    test::WriteFile(Root() + "/broken.dsk", std::vector<uint8_t>(300, 'x'));
    test::WriteFile(Root() + "/notes.txt", std::vector<uint8_t>(40, 'n'));
    // gzip replaces the file it packs, so solo-copy.dsk.gz remains without a plain copy beside it
    // that would raise the copy count to three.
    Shell("cp more/solo.dsk solo-copy.dsk && gzip solo-copy.dsk");
    // The folder z exists only to give the members their names. It is removed again so that these
    // two copies are found in the zip alone.
    Shell(
        "mkdir z && cp hello.dsk z/again.dsk && cp speed.dsk z/other.dsk && cd z && zip -q ../pack.zip again.dsk "
        "other.dsk && cd .. && rm -r z");
  }

  // Opens the collection view on the folder and waits for the reading to end.
  TfrmCollection* OpenCollection(TfrmMain& Window, int Threads = 2) {
    // The view gets the main window as its parent, which owns it; the tests hold a plain pointer
    // and must not use it after the window has gone.
    auto* view = new TfrmCollection(Window.Workspace(), Q(Root()), &Window, Threads);
    Wait(*view);
    return view;
  }
  static void Wait(TfrmCollection& View) {
    // Keeps the event loop turning while the reading runs, since a blocked loop could not deliver
    // the results to the window. The limit of 60 seconds makes a reading that hangs a failed test
    // instead of an endless one, and the short sleep keeps the wait from taking a whole processor.
    QElapsedTimer clock;
    clock.start();
    while (View.Reading() && clock.elapsed() < 60000) {
      QApplication::processEvents();
      QThread::msleep(2);
    }
    ASSERT_FALSE(View.Reading());
  }

  // The rows shown as "path|member|container|damaged|copies".
  static std::vector<std::string> Shown(const TfrmCollection& View) {
    std::vector<std::string> rows;
    // Reads through the proxy, not the model, so both the sorting and the filter show in the
    // result. An empty cell still leaves its separator: a raw image without copies gives
    // "blank.img||Raw (PCW/+3 720K)|no|".
    const QAbstractItemModel& m = *View.Proxy;
    for (int r = 0; r < m.rowCount(); ++r) {
      QStringList cells;
      for (const int c : {ccPath, ccMember, ccContainer, ccDamaged, ccCopies}) cells << m.index(r, c).data().toString();
      rows.push_back(cells.join('|').toStdString());
    }
    return rows;
  }
  static std::vector<std::string> Column(const TfrmCollection& View, int C) {
    std::vector<std::string> cells;
    for (int r = 0; r < View.Proxy->rowCount(); ++r)
      cells.push_back(View.Proxy->index(r, C).data().toString().toStdString());
    return cells;
  }
  // Selects the shown rows whose path (and member) read so.
  static void Pick(TfrmCollection& View, const QStringList& Names) {
    // Starts from no selection, then adds row by row, so what an earlier call picked does not
    // carry over. Rows hidden by the filter cannot be found and fail the test.
    View.tblImages->clearSelection();
    for (const QString& name : Names) {
      bool found = false;
      for (int r = 0; r < View.Proxy->rowCount(); ++r) {
        QString shown = View.Proxy->index(r, ccPath).data().toString();
        const QString member = View.Proxy->index(r, ccMember).data().toString();
        // A member is named as the window names it, for example "pack.zip: other.dsk", since the
        // path alone would fit both members of the zip.
        if (!member.isEmpty()) shown += ": " + member;
        if (shown != name) continue;
        // Select adds to the selection without replacing it, and Rows widens the one index to its
        // whole row.
        View.tblImages->selectionModel()->select(View.Proxy->index(r, 0),
                                                 QItemSelectionModel::Select | QItemSelectionModel::Rows);
        found = true;
      }
      ASSERT_TRUE(found) << name.toStdString();
    }
  }
  static std::vector<std::string> Lines(const std::string& Text) {
    std::vector<std::string> lines;
    size_t at = 0;
    // A final line break does not produce an empty last line: "a\nb\n" and "a\nb" both give two
    // lines, and an empty text gives none.
    for (size_t end; (end = Text.find('\n', at)) != std::string::npos; at = end + 1)
      lines.push_back(Text.substr(at, end - at));
    if (at < Text.size()) lines.push_back(Text.substr(at));
    return lines;
  }
  static std::string Text(const std::string& Path) {
    const std::vector<uint8_t> bytes = test::ReadFile(Path);
    return std::string(bytes.begin(), bytes.end());
  }
  static std::string Cli(const std::string& Arguments) {
    // Error output is dropped and the exit status is not looked at, because the folder holds a
    // corrupt file on purpose and only the printed text is compared.
    const test::CommandResult result = test::Run(std::string(QUILVANE_CLI_PATH) + " " + Arguments + " 2>/dev/null");
    return result.Output;
  }
};

TEST_F(Collection, EveryContainerArchiveMemberAndTheCorruptFileIsARow) {
  REQUIRE_PEER("zip");
  REQUIRE_PEER("gzip");
  MakeFolder();
  auto Window = Open({});
  TfrmCollection* View = OpenCollection(*Window);
  // Rows come in path order. Three disks occur twice: hello.dsk and again.dsk, the two solo files,
  // speed.dsk and other.dsk. A disk without a copy has an empty cell, not a 1.
  EXPECT_EQ(Shown(*View), (std::vector<std::string>{
                              "blank.img||Raw (PCW/+3 720K)|no|",
                              "broken.dsk|||unreadable|",
                              "hello.dsk||Extended DSK|no|2",
                              "more/solo.dsk||Standard DSK|no|2",
                              "pack.zip|again.dsk|Extended DSK in zip|no|2",
                              "pack.zip|other.dsk|Extended DSK in zip|no|2",
                              "sam.sad||SAD|no|",
                              "small.imd||IMD|no|",
                              "solo-copy.dsk.gz||Standard DSK in gzip|no|2",
                              "speed.dsk||Extended DSK|no|2",
                          }));
  // The corrupt file says why; the rest say what the catalogue says.
  const int broken = View->Proxy->mapToSource(View->Proxy->index(1, 0)).row();
  // Row numbers of the proxy and the model can differ, so the row is mapped back before the record
  // behind it is read.
  EXPECT_FALSE(View->Model->Row(broken).Record.Error.empty());
  EXPECT_EQ(View->Proxy->index(1, ccProblem).data().toString().toStdString(), View->Model->Row(broken).Record.Error);
  EXPECT_EQ(View->Proxy->index(2, ccLayout).data().toString(), QString::fromUtf8("1 \u00d7 42"));
  EXPECT_EQ(View->Proxy->index(2, ccFileSystem).data().toString(), "CP/M");
  EXPECT_EQ(View->Proxy->index(2, ccFiles).data().toString(), "2");
  EXPECT_EQ(View->Proxy->index(2, ccFree).data().toString(), "171");
  EXPECT_EQ(View->Proxy->index(2, ccDiskHash).data().toString(), "22c54fe756a5");
  // Row 9 is speed.dsk, the last in path order.
  EXPECT_TRUE(View->Proxy->index(9, ccProtection).data().toString().contains("JaceLock"));
  // The unreadable file is included in the ten.
  EXPECT_EQ(View->lblCount->text(), "10 images, 1 unreadable");
  EXPECT_TRUE(View->statusBar()->currentMessage().contains("read"));
  // Asks whether the bar itself is hidden relative to its window, which gives an answer even when
  // the window is not on screen.
  EXPECT_FALSE(View->barProgress->isVisibleTo(View));
  EXPECT_EQ(Script.Unexpected, 0);
}

TEST_F(Collection, SortsByAnyColumnOnItsKeys) {
  REQUIRE_PEER("zip");
  REQUIRE_PEER("gzip");
  MakeFolder();
  auto Window = Open({});
  TfrmCollection* View = OpenCollection(*Window);
  // Numbers as numbers (171 after 85), unknown values first.
  View->tblImages->sortByColumn(ccFree, Qt::AscendingOrder);
  std::vector<std::string> free = Column(*View, ccFree);
  // Four rows have no free space to show: the unreadable file and the three images without a file
  // system. Taking them out leaves the numbers, which as text would put 85 after 171.
  std::erase(free, "");
  EXPECT_EQ(free, (std::vector<std::string>{"85", "85", "116", "116", "171", "171"}));
  // Copies: the copies of one disk next to each other, whatever their names.
  View->tblImages->sortByColumn(ccCopies, Qt::DescendingOrder);
  const std::vector<std::string> hashes = Column(*View, ccDiskHash);
  // The six rows with copies come first. Their counts are all 2, so only a further key on the disk
  // itself can bring the pairs together at 0 and 1, 2 and 3, 4 and 5.
  for (size_t i = 0; i < 6; i += 2) EXPECT_EQ(hashes[i], hashes[i + 1]) << i;
  // Text columns case folded, ties in path order.
  View->tblImages->sortByColumn(ccContainer, Qt::AscendingOrder);
  // By container: the empty one of the unreadable file, Extended DSK, Extended DSK in zip, IMD,
  // Raw, SAD, Standard DSK, Standard DSK in gzip. The hello.dsk and speed.dsk rows tie and fall
  // back to their paths.
  EXPECT_EQ(Column(*View, ccPath),
            (std::vector<std::string>{"broken.dsk", "hello.dsk", "speed.dsk", "pack.zip", "pack.zip", "small.imd",
                                      "blank.img", "sam.sad", "more/solo.dsk", "solo-copy.dsk.gz"}));
  View->tblImages->sortByColumn(ccPath, Qt::DescendingOrder);
  EXPECT_EQ(Column(*View, ccPath).front(), "speed.dsk");
}

TEST_F(Collection, TheFilterMatchesNamesFileNamesAndKeys) {
  REQUIRE_PEER("zip");
  REQUIRE_PEER("gzip");
  MakeFolder();
  auto Window = Open({});
  TfrmCollection* View = OpenCollection(*Window);
  struct Case {
    const char* Filter;
    std::vector<std::string> Paths;
  };
  // Terms separated by spaces must all hold, a leading minus turns one round, and quotes keep a
  // phrase together. With dup:yes six rows remain; dropping the two in the zip and the one under
  // more/ leaves three. The bare phrase "in zip" finds nothing, because words without a key are
  // not looked up in the container column; with the key container: it finds both members.
  const Case cases[] = {
      // A file on the disk, in any case: hello.dsk and its copy in the zip.
      {"alouette", {"hello.dsk", "pack.zip"}},
      {"ALOUETTE.BAS solo", {}},
      {"again", {"pack.zip"}},
      {"damaged:yes", {"broken.dsk"}},
      {"unreadable:no container:gzip", {"solo-copy.dsk.gz"}},
      {"copies:no", {"blank.img", "broken.dsk", "sam.sad", "small.imd"}},
      {"dup:yes -container:\"in zip\" -more/", {"hello.dsk", "solo-copy.dsk.gz", "speed.dsk"}},
      {"protection:jacelock", {"pack.zip", "speed.dsk"}},
      {"protection:no fs:cp/m", {"hello.dsk", "more/solo.dsk", "pack.zip", "solo-copy.dsk.gz"}},
      {"\"in zip\"", {}},
      {"container:\"dsk in zip\"", {"pack.zip", "pack.zip"}},
      {"fs:none -unreadable:yes", {"blank.img", "sam.sad", "small.imd"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Filter);
    View->edtFilter->setText(c.Filter);
    // Both lists are sorted, since the cases state which rows are shown and not their order. A
    // path appears twice when both members of the zip match.
    std::vector<std::string> paths = Column(*View, ccPath);
    std::vector<std::string> wanted = c.Paths;
    std::sort(paths.begin(), paths.end());
    std::sort(wanted.begin(), wanted.end());
    EXPECT_EQ(paths, wanted);
  }
  View->edtFilter->setText("alouette");
  // The totals still describe the whole folder; the number shown is added after them.
  EXPECT_EQ(View->lblCount->text(), "10 images, 1 unreadable; 2 shown");
  // A key the filter does not know is a word, and the tooltip says so.
  View->edtFilter->setText("colour:red");
  // The unknown key does not make the filter fail or let everything through: the whole term is
  // searched for as a word, and no row has it.
  EXPECT_EQ(View->Proxy->rowCount(), 0);
  EXPECT_TRUE(View->edtFilter->toolTip().contains("\"colour:\" is no key"));
  View->edtFilter->clear();
  EXPECT_EQ(View->Proxy->rowCount(), 10);
}

TEST_F(Collection, CancelStopsTheReadingAndKeepsTheWindow) {
  std::filesystem::create_directories(Dir.Path() / "disks");
  // With 200 files and one thread the reading cannot be over by the time Cancel is clicked.
  for (int i = 0; i < 200; ++i) SaveModel(1, 40, 9, 512, "disks/d" + std::to_string(i) + ".dsk");
  auto Window = Open({});
  // Built directly, because OpenCollection would wait for the reading to end.
  auto* View = new TfrmCollection(Window->Workspace(), Q(Root()), Window.get(), 1);
  EXPECT_TRUE(View->Reading());
  EXPECT_TRUE(View->btnCancel->isEnabled());
  // No events are processed between the constructor and this click, so no rows have reached the
  // model yet. That makes the zero below exact and not a matter of timing.
  View->btnCancel->click();
  // Cancelling only asks the reading to stop; the wait lets it end before the results are looked
  // at.
  Wait(*View);
  EXPECT_EQ(View->Model->rowCount(), 0);
  EXPECT_TRUE(View->statusBar()->currentMessage().startsWith("Cancelled: 0 "))
      << View->statusBar()->currentMessage().toStdString();
  // A second reading of the same folder, not cancelled, has every row.
  auto* Again = OpenCollection(*Window, 1);
  // The cancelled view still exists beside this one and must not hold back the second reading.
  EXPECT_EQ(Again->Model->rowCount(), 200);
  EXPECT_EQ(Again->statusBar()->currentMessage(), "200 files read");
}

TEST_F(Collection, OpenPutsTheChosenImagesInTheWorkspaceOnce) {
  REQUIRE_PEER("zip");
  REQUIRE_PEER("gzip");
  MakeFolder();
  auto Window = Open({});
  TfrmCollection* View = OpenCollection(*Window);
  Pick(*View, {"pack.zip: other.dsk", "hello.dsk"});
  View->actOpen->trigger();
  std::vector<std::string> open;
  for (const TDSKImage* image : Window->Workspace().Images()) open.push_back(image->FileName());
  // The order in which the two were opened is not part of the test.
  std::sort(open.begin(), open.end());
  // An image from an archive goes by the archive's path and the member's name, which is what tells
  // it apart from others in the same zip when it is picked again.
  EXPECT_EQ(open, (std::vector<std::string>{Root() + "/hello.dsk", Root() + "/pack.zip: other.dsk"}));
  // Again with one more: the open ones are not opened twice.
  Pick(*View, {"pack.zip: other.dsk", "hello.dsk", "small.imd"});
  View->actOpen->trigger();
  // Two of the three were open already, so only small.imd is added, and the status line counts the
  // ones passed over.
  EXPECT_EQ(Window->Workspace().ImageCount(), 3);
  EXPECT_EQ(View->statusBar()->currentMessage(), "2 already open");
  // A file that could not be read says why, as Open says it.
  Pick(*View, {"broken.dsk"});
  // Clears the record, so the single message expected below can only come from this command.
  Script.Calls.clear();
  View->actOpen->trigger();
  EXPECT_EQ(Window->Workspace().ImageCount(), 3);
  ASSERT_EQ(Script.CallsOf("Message").size(), 1u);
  EXPECT_TRUE(Script.CallsOf("Message")[0].Text.startsWith(Q(Root() + "/broken.dsk: ")))
      << Script.CallsOf("Message")[0].Text.toStdString();
  EXPECT_EQ(Script.Unexpected, 0);
}

TEST_F(Collection, ExportCsvIsWhatCatalogCsvWrites) {
  REQUIRE_PEER("zip");
  REQUIRE_PEER("gzip");
  MakeFolder();
  auto Window = Open({});
  TfrmCollection* View = OpenCollection(*Window);
  const std::string Csv = Dir.File("out.csv");
  Script.SaveAnswers.push_back({Q(Csv), 1});
  View->actExportCsv->trigger();
  std::vector<std::string> ours = Lines(Text(Csv));
  // The folder is given to the command line tool by the same full path, so the path column can
  // match exactly.
  std::vector<std::string> theirs = Lines(Cli("catalog --recursive --csv " + test::Quote(Root())));
  // One heading and ten rows, the unreadable file among them.
  ASSERT_EQ(ours.size(), 11u);
  // The headings are compared before the sort, which may move them away from the first line.
  EXPECT_EQ(ours[0], theirs[0]);
  std::sort(ours.begin(), ours.end());
  // The two sides may list their rows in different orders; the sort leaves only the content to
  // compare.
  std::sort(theirs.begin(), theirs.end());
  EXPECT_EQ(ours, theirs);
  // Of the selected rows only, in the order shown.
  Pick(*View, {"speed.dsk", "broken.dsk"});
  // The same file is answered again, so the three lines found next also show that the earlier
  // export was replaced and not added to.
  Script.SaveAnswers.push_back({Q(Csv), 1});
  View->actExportCsv->trigger();
  ours = Lines(Text(Csv));
  ASSERT_EQ(ours.size(), 3u);
  // The broken file comes first although it was picked second: the order is that of the table. Its
  // member and container fields are empty but keep their commas.
  EXPECT_TRUE(ours[1].starts_with(Root() + "/broken.dsk,,")) << ours[1];
  EXPECT_TRUE(ours[2].starts_with(Root() + "/speed.dsk,,Extended DSK,extended,1,40,")) << ours[2];
}

TEST_F(Collection, CopyPathsAndCheckTheSelectedRows) {
  REQUIRE_PEER("zip");
  REQUIRE_PEER("gzip");
  MakeFolder();
  auto Window = Open({});
  TfrmCollection* View = OpenCollection(*Window);
  Pick(*View, {"speed.dsk", "pack.zip: again.dsk", "broken.dsk"});
  View->actCopyPaths->trigger();
  // Again in table order and not in the order picked, with a line break after the last path too.
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(),
            Root() + "/broken.dsk\n" + Root() + "/pack.zip: again.dsk\n" + Root() + "/speed.dsk\n");
  const std::string Report = View->CheckSelected().toStdString();
  // Asserted because the next line reads the text out of the report window.
  ASSERT_TRUE(View->CheckReport);
  EXPECT_EQ(View->CheckReport->toPlainText().toStdString(), Report);
  EXPECT_NE(Report.find(Root() + "/broken.dsk\n  cannot be read: "), std::string::npos) << Report;
  // Each line check prints of the protected disk is in the report.
  const std::string Checked = Cli("check " + test::Quote(Root() + "/speed.dsk"));
  // Without this the loop below could pass on output that says nothing about the protection.
  ASSERT_NE(Checked.find("A copy must keep:"), std::string::npos) << Checked;
  for (std::string line : Lines(Checked)) {
    // The report may indent differently, so leading spaces are removed and the line is looked for
    // anywhere in it.
    line.erase(0, line.find_first_not_of(' '));
    // The line for a disk without findings is not required of the report.
    if (line.ends_with(": no findings")) continue;
    EXPECT_NE(Report.find(line), std::string::npos) << line;
  }
}

TEST_F(Collection, ConvertAsksOnceForEveryLossAndNeverWritesOver) {
  REQUIRE_PEER("zip");
  REQUIRE_PEER("gzip");
  MakeFolder();
  auto Window = Open({});
  TfrmCollection* View = OpenCollection(*Window);
  std::filesystem::create_directories(Dir.Path() / "out");
  const std::string Out = (Dir.Path() / "out").string();
  // This is the name hello.dsk would get as a raw image. Its three bytes must still be there at
  // the end.
  test::WriteFile(Out + "/hello.img", {1, 2, 3});
  Pick(*View, {"speed.dsk", "pack.zip: other.dsk", "hello.dsk", "broken.dsk"});

  // To raw: the protected disks lose their features, said in one question; No writes nothing.
  const auto rawIndex = [&] {
    // The first run declines the choice of format, just to have the window offer its list. The
    // position of the raw format is then looked up in that list, so the test does not depend on
    // its order; a list without it gives -1 and fails here.
    Script.ItemAnswers.push_back(-1);
    View->actConvert->trigger();
    const int at = static_cast<int>(Script.OfferedItems.indexOf(Script.OfferedItems.filter("Raw").value(0)));
    EXPECT_GE(at, 0);
    return at;
  }();
  // The answers are queued in the order the command asks for them: the format, the folder, then
  // whether to go on despite the losses.
  Script.ItemAnswers.push_back(rawIndex);
  Script.DirectoryAnswers.push_back(Q(Out));
  Script.Answers.push_back(QMessageBox::No);
  View->actConvert->trigger();
  // One question for the whole selection, not one for each image that would lose something.
  ASSERT_EQ(Script.CallsOf("Question").size(), 1u);
  const QString asked = Script.CallsOf("Question")[0].Text;
  EXPECT_TRUE(asked.contains("speed.dsk: ")) << asked.toStdString();
  EXPECT_TRUE(asked.contains("pack.zip: other.dsk: ")) << asked.toStdString();
  EXPECT_TRUE(asked.contains("broken.dsk")) << asked.toStdString();
  // Only hello.img, put there beforehand, is in the folder: answering No stops the images without
  // losses as well.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Out), {}), 1);

  // To extended DSK: nothing lost, no question; every image written, none over another file.
  Script.Calls.clear();
  Script.ItemAnswers.push_back(
      static_cast<int>(Script.OfferedItems.indexOf(Script.OfferedItems.filter("Extended").value(0))));
  Script.DirectoryAnswers.push_back(Q(Out));
  View->actConvert->trigger();
  EXPECT_TRUE(Script.CallsOf("Question").empty());
  // The corrupt file is said as not written.
  ASSERT_EQ(Script.CallsOf("Message").size(), 1u);
  // The unreadable file counts among the four but does not keep the other three from being
  // written.
  EXPECT_TRUE(Script.CallsOf("Message")[0].Text.startsWith("3 of 4 images written as Extended DSK"));
  EXPECT_TRUE(Script.CallsOf("Message")[0].Text.contains("broken.dsk: "));
  // The image out of the zip takes its member's name, other.dsk, and not that of the archive.
  for (const auto& [name, source] :
       {std::pair{"speed.dsk", Speedlock}, {"other.dsk", Speedlock}, {"hello.dsk", Hello}}) {
    SCOPED_TRACE(name);
    TContainerLoad written = LoadAnyFile(Out + "/" + name);
    TContainerLoad original = LoadAnyFile(source);
    ASSERT_TRUE(written.Ok() && original.Ok());
    // Compares what is on the disks and not the files byte for byte, since a newly written file
    // may differ in its header.
    EXPECT_EQ(DiskHash(written.Images[0].Image->Disk()), DiskHash(original.Images[0].Image->Disk()));
  }
  EXPECT_EQ(test::ReadFile(Out + "/hello.img"), (std::vector<uint8_t>{1, 2, 3}));
  // A gzip's image is named for the image, not the gzip.
  Script.Calls.clear();
  Script.ItemAnswers.push_back(
      static_cast<int>(Script.OfferedItems.indexOf(Script.OfferedItems.filter("Extended").value(0))));
  Script.DirectoryAnswers.push_back(Q(Out));
  Pick(*View, {"solo-copy.dsk.gz"});
  View->actConvert->trigger();
  // Only the .gz ending is dropped; the .dsk beneath it serves as the new file's ending.
  EXPECT_TRUE(std::filesystem::exists(Out + "/solo-copy.dsk"));
  // Once more: new names beside the first ones.
  Script.Calls.clear();
  Script.ItemAnswers.push_back(
      static_cast<int>(Script.OfferedItems.indexOf(Script.OfferedItems.filter("Extended").value(0))));
  Script.DirectoryAnswers.push_back(Q(Out));
  Pick(*View, {"hello.dsk"});
  View->actConvert->trigger();
  // hello.dsk is already there from the earlier conversion, so a number is added to the name
  // before the ending.
  EXPECT_TRUE(std::filesystem::exists(Out + "/hello-2.dsk"));
  // A standard DSK cannot hold the protected disk's short sectors: said before anything
  // is written, as the window's save says it.
  Script.Calls.clear();
  Script.ItemAnswers.push_back(
      static_cast<int>(Script.OfferedItems.indexOf(Script.OfferedItems.filter("Standard").value(0))));
  Script.DirectoryAnswers.push_back(Q(Out));
  Pick(*View, {"speed.dsk"});
  // Counted just before the command, so the comparison does not depend on how many files the steps
  // above have left.
  const size_t before = static_cast<size_t>(std::distance(std::filesystem::directory_iterator(Out), {}));
  View->actConvert->trigger();
  ASSERT_EQ(Script.CallsOf("Message").size(), 1u);
  EXPECT_TRUE(Script.CallsOf("Message")[0].Text.startsWith("None of the selected images can be written as"))
      << Script.CallsOf("Message")[0].Text.toStdString();
  EXPECT_EQ(static_cast<size_t>(std::distance(std::filesystem::directory_iterator(Out), {})), before);
  // Covers the whole test: a dialog that no queued answer was meant for would be counted here.
  EXPECT_EQ(Script.Unexpected, 0);
}

TEST_F(Collection, OpenFolderOpensTheCollectionView) {
  std::filesystem::create_directories(Dir.Path() / "disks" / "below");
  SaveModel(1, 2, 9, 512, "disks/b.dsk");
  SaveModel(1, 2, 9, 512, "disks/below/a.dsk");
  auto Window = Open({});
  Script.DirectoryAnswers.push_back(Q(Root()));
  Window->itmOpenFolder->trigger();
  // The view is found as a child of the main window, which is how the menu command hands it over.
  auto* View = Window->findChild<TfrmCollection*>();
  ASSERT_NE(View, nullptr);
  EXPECT_TRUE(View->isVisible());
  Wait(*View);
  // Paths are shown relative to the chosen folder, and folders below it are read too.
  EXPECT_EQ(Column(*View, ccPath), (std::vector<std::string>{"b.dsk", "below/a.dsk"}));
  // Reading a folder opens nothing in the main window; the images get there only through the Open
  // command below.
  EXPECT_EQ(Window->tvwMain->topLevelItemCount(), 0);
  View->tblImages->selectAll();
  View->actOpen->trigger();
  EXPECT_EQ(Window->tvwMain->topLevelItemCount(), 2);
}

TEST_F(Collection, AFolderWithoutImagesSaysSo) {
  std::filesystem::create_directories(Dir.Path() / "disks");
  test::WriteFile(Root() + "/notes.txt", std::vector<uint8_t>(40, 'n'));
  auto Window = Open({});
  TfrmCollection* View = OpenCollection(*Window);
  // The note is passed over without an error row, which leaves the table empty and the status line
  // to explain why.
  EXPECT_EQ(View->Model->rowCount(), 0);
  EXPECT_EQ(View->statusBar()->currentMessage(), "No disk images in " + Q(Root()));
}

// The model alone: rows added in batches keep the copy counts of earlier rows up to date.
TEST(CollectionModel, ALaterCopyMarksTheEarlierRow) {
  TCollectionModel model("/c");
  TCatalogRecord a;
  a.Path = "/c/a.dsk";
  a.DiskHash[0] = 1;
  // Copying the record takes the disk hash along, and that is what makes b a copy of a; the paths
  // differ.
  TCatalogRecord b = a;
  b.Path = "/c/b.dsk";
  TCatalogRecord bad;
  bad.Path = "/c/x.dsk";
  bad.Error = "Not a disk image.";
  int changed = 0;
  // Counts change signals from both calls to Append, so the total of 1 below also says that the
  // first call sent none.
  QObject::connect(&model, &QAbstractItemModel::dataChanged, [&] { ++changed; });
  model.Append({a, bad});
  EXPECT_EQ(model.index(0, ccCopies).data().toString(), "");
  model.Append({b});
  // Row 0 is the only earlier row whose count changes, from empty to 2. The new row needs no
  // signal of this kind, as it arrives with its count already right.
  EXPECT_EQ(changed, 1);
  EXPECT_EQ(model.index(0, ccCopies).data().toString(), "2");
  EXPECT_EQ(model.index(2, ccCopies).data().toString(), "2");
  // The unreadable record has no disk to compare and stays without a count.
  EXPECT_EQ(model.index(1, ccCopies).data().toString(), "");
  EXPECT_EQ(model.index(0, ccPath).data().toString(), "a.dsk");
}

// yes/no on a named field asks whether it has a value: "Unknown copy protection: ..."
// holds the letters "no" and is a protection all the same.
TEST(CollectionModel, YesAndNoAskWhetherAFieldHasAValue) {
  TCollectionModel model("/c");
  TCatalogRecord unknown, plain;
  unknown.Path = "/c/u.dsk";
  unknown.Protection = "Unknown copy protection: a copy must keep the weak sectors";
  unknown.DiskHash[0] = 1;
  plain.Path = "/c/p.dsk";
  model.Append({unknown, plain});
  TCollectionProxy proxy(model);
  // Looking for the letters "no" would let u.dsk through the first filter, as "Unknown" contains
  // them. The minus form must agree with protection:yes, and a value that is neither yes nor no is
  // still searched for as text.
  for (const auto& [filter, shown] : {std::pair{"protection:no", "p.dsk"},
                                      {"protection:yes", "u.dsk"},
                                      {"-protection:no", "u.dsk"},
                                      {"protection:unknown", "u.dsk"}}) {
    SCOPED_TRACE(filter);
    proxy.SetFilterText(filter);
    // Asserted so that the next line does not read from an empty table.
    ASSERT_EQ(proxy.rowCount(), 1);
    EXPECT_EQ(proxy.index(0, ccPath).data().toString(), shown);
  }
}

}  // namespace
