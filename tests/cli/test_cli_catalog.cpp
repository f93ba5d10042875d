// catalog and dupes through the real binary: one image in each container, a corrupt file
// among them, folders, the output forms, and the groups dupes finds.

#include <gtest/gtest.h>

#include <filesystem>

#include "CliRun.h"

namespace {

using clitest::RunCli;
using nlohmann::json;

void Cli(const std::vector<std::string>& Args) {
  const clitest::Result r = RunCli(Args);
  ASSERT_EQ(r.Exit, 0) << Args.front() << ": " << r.Err;
}

void Write(const std::string& Path, const std::string& Text) {
  test::WriteFile(Path, std::vector<uint8_t>(Text.begin(), Text.end()));
}

// Each JSON line of Out as an object.
std::vector<json> JsonLines(const std::string& Out) {
  std::vector<json> rows;
  for (const std::string& line : clitest::Lines(Out)) rows.push_back(json::parse(line));
  return rows;
}

std::string Sha256Sum(const std::vector<uint8_t>& Bytes) {
  test::TempDir dir;
  test::WriteFile(dir.File("input"), Bytes);
  const test::CommandResult r = test::Run("sha256sum " + test::Quote(dir.File("input")));
  EXPECT_EQ(r.Exit, 0);
  return r.Output.substr(0, 64);
}

struct TCase {
  const char* File;
  const char* Container;
  const char* Member;  // null: a plain file
  bool Cpm;            // the CP/M disk every other case is a copy of
};

const TCase Cases[] = {
    {"plain.dsk", "Standard DSK", nullptr, true},
    {"extended.dsk", "Extended DSK", nullptr, true},
    {"raw.img", "Raw (PCW/+3 180K)", nullptr, true},
    {"plain.sad", "SAD", nullptr, true},
    {"plain.imd", "IMD", nullptr, true},
    {"plain.hfe", "HFE", nullptr, true},
    {"plain.dsk.gz", "Standard DSK in gzip", nullptr, true},
    {"plain.zip", "Standard DSK in zip", "plain.dsk", true},
    {"sam.mgt", "Raw (MGT)", nullptr, false},
};

void MakeImages(const test::TempDir& Dir) {
  Write(Dir.File("hello.txt"), "HELLO QUILVANE\n");
  Write(Dir.File("bye.txt"), std::string(600, 'B'));
  const std::string plain = Dir.File("plain.dsk"), sam = Dir.File("sam.mgt");
  Cli({"new", plain});
  Cli({"put", plain, Dir.File("hello.txt"), Dir.File("bye.txt")});
  Cli({"new", sam, "--format", "8"});
  Cli({"put", sam, Dir.File("hello.txt")});
  Cli({"convert", plain, Dir.File("extended.dsk"), "--extended"});
  for (const char* name : {"raw.img", "plain.sad", "plain.imd", "plain.hfe"}) Cli({"convert", plain, Dir.File(name)});
  const std::string in = "cd " + test::Quote(Dir.Path().string()) + " && ";
  ASSERT_EQ(test::Run(in + "gzip -c plain.dsk > plain.dsk.gz && zip -q plain.zip plain.dsk").Exit, 0);
}

}  // namespace

// One image in each container, and a corrupt file between them: a row each in the order
// given, the CP/M copies with one disk hash and one files hash, the corrupt file a row with
// its error and nulls; still a done catalogue.
TEST(CliCatalog, TableOverEveryContainer) {
  REQUIRE_PEER("gzip");
  REQUIRE_PEER("zip");
  test::TempDir dir;
  MakeImages(dir);
  Write(dir.File("corrupt.dsk"), "EXTENDED CPC DSK File\r\nDisk-Info\r\n" + std::string(10, 'x'));
  std::vector<std::string> args = {"catalog", "--jsonl"};
  for (const TCase& c : Cases) args.push_back(dir.File(c.File));
  args.insert(args.begin() + 4, dir.File("corrupt.dsk"));
  const clitest::Result r = RunCli(args);
  ASSERT_EQ(r.Exit, 0) << r.Err;
  const std::vector<json> rows = JsonLines(r.Out);
  ASSERT_EQ(rows.size(), std::size(Cases) + 1);

  const json& bad = rows[2];
  EXPECT_EQ(bad["path"], dir.File("corrupt.dsk"));
  EXPECT_TRUE(bad["error"].is_string());
  for (const char* key : {"container", "sides", "damaged", "disk_hash", "files_hash", "free_bytes"})
    EXPECT_TRUE(bad[key].is_null()) << key;

  const json* first = nullptr;
  size_t row = 0;
  for (const TCase& c : Cases) {
    if (row == 2) ++row;
    const json& o = rows[row++];
    SCOPED_TRACE(c.File);
    EXPECT_EQ(o["path"], dir.File(c.File));
    EXPECT_EQ(o["container"], c.Container);
    if (c.Member)
      EXPECT_EQ(o["member"], c.Member);
    else
      EXPECT_TRUE(o["member"].is_null());
    EXPECT_TRUE(o["error"].is_null()) << o["error"];
    EXPECT_TRUE(o["sides"].is_number_integer());
    EXPECT_TRUE(o["tracks"].is_number_integer());
    EXPECT_TRUE(o["free_bytes"].is_number_integer());
    EXPECT_EQ(o["damaged"], false);
    EXPECT_EQ(o["disk_hash"].get<std::string>().size(), 64u);
    if (!c.Cpm) {
      EXPECT_EQ(o["file_system"], "SAMDOS");
      EXPECT_EQ(o["files"], json::array({"hello.txt"}));
      continue;
    }
    EXPECT_EQ(o["file_system"], "CP/M");
    EXPECT_EQ(o["file_count"], 2);
    EXPECT_EQ(o["files"], json::array({"0:HELLO.TXT", "0:BYE.TXT"}));
    if (!first) {
      first = &o;
      continue;
    }
    EXPECT_EQ(o["disk_hash"], (*first)["disk_hash"]);
    EXPECT_EQ(o["files_hash"], (*first)["files_hash"]);
    EXPECT_EQ(o["free_bytes"], (*first)["free_bytes"]);
  }
  EXPECT_EQ(rows[0]["variant"], "standard");
  EXPECT_EQ(rows[1]["variant"], "extended");
  EXPECT_TRUE(rows[3]["variant"].is_null());
}

// The text table, CSV, a JSON array and JSON lines give the same rows; any number of jobs
// gives the same output, byte for byte.
TEST(CliCatalog, OutputFormsAndJobsAgree) {
  std::vector<std::string> files;
  for (const std::string& name : test::RealFixtures()) files.push_back(test::RealFixture(name));
  ASSERT_GE(files.size(), 3u);
  std::vector<std::string> args = {"catalog", "--jsonl", "-j", "1"};
  args.insert(args.end(), files.begin(), files.end());
  const clitest::Result one = RunCli(args);
  ASSERT_EQ(one.Exit, 0) << one.Err;
  args[3] = "7";
  EXPECT_EQ(RunCli(args).Out, one.Out);
  const std::vector<json> lines = JsonLines(one.Out);
  ASSERT_EQ(lines.size(), files.size());

  args[1] = "--json";
  const clitest::Result array = RunCli(args);
  ASSERT_EQ(array.Exit, 0) << array.Err;
  EXPECT_EQ(json::parse(array.Out), json(lines));

  args[1] = "--csv";
  const std::vector<std::string> csv = clitest::Lines(RunCli(args).Out);
  ASSERT_EQ(csv.size(), files.size() + 1);
  EXPECT_EQ(csv[0].substr(0, 22), "path,member,container,");
  for (size_t i = 0; i < files.size(); ++i)
    EXPECT_NE(csv[i + 1].find(lines[i]["disk_hash"].get<std::string>()), std::string::npos) << csv[i + 1];

  args.erase(args.begin() + 1);
  const clitest::Result text = RunCli(args);
  const std::vector<std::string> table = clitest::Lines(text.Out);
  ASSERT_EQ(table.size(), files.size() + 1);
  for (size_t i = 0; i < files.size(); ++i)
    EXPECT_EQ(table[i + 1].substr(0, 12), lines[i]["disk_hash"].get<std::string>().substr(0, 12));
  EXPECT_NE(text.Err.find(std::to_string(files.size()) + " images, 0 unreadable"), std::string::npos) << text.Err;

  // A row that could not be read keeps the image in its column.
  const std::string missing = files[0] + ".missing";
  const std::vector<std::string> two = clitest::Lines(RunCli({"catalog", files[0], missing}).Out);
  ASSERT_EQ(two.size(), 3u);
  EXPECT_EQ(two[2].find(missing), two[1].find(files[0])) << two[1] << "\n" << two[2];
  EXPECT_NE(two[2].find("error: "), std::string::npos) << two[2];
}

// The files hash is SHA-256 of the documented entries: sorted by user and name, each
// with its raw contents as get --raw gives them. Putting the files in the other order
// changes the disk, never the files hash.
TEST(CliCatalog, FilesHashIsTheSortedFilesAndIgnoresDirectoryOrder) {
  REQUIRE_PEER("sha256sum");
  test::TempDir dir;
  Write(dir.File("b.txt"), "second file, first on the disk\n");
  Write(dir.File("a.txt"), std::string(3000, 'A'));
  const std::string one = dir.File("one.dsk"), two = dir.File("two.dsk");
  Cli({"new", one});
  Cli({"put", one, dir.File("b.txt"), dir.File("a.txt")});
  Cli({"new", two});
  Cli({"put", two, dir.File("a.txt"), dir.File("b.txt")});
  const std::vector<json> rows = JsonLines(RunCli({"catalog", "--jsonl", one, two}).Out);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0]["files"], json::array({"0:B.TXT", "0:A.TXT"}));
  EXPECT_EQ(rows[1]["files"], json::array({"0:A.TXT", "0:B.TXT"}));
  EXPECT_EQ(rows[0]["files_hash"], rows[1]["files_hash"]);
  EXPECT_NE(rows[0]["disk_hash"], rows[1]["disk_hash"]);

  std::vector<uint8_t> entries;
  for (const std::string name : {"A.TXT", "B.TXT"}) {
    const clitest::Result raw = RunCli({"get", one, name, "--raw", "-o", "-"});
    ASSERT_EQ(raw.Exit, 0) << raw.Err;
    entries.push_back(0);
    entries.push_back(static_cast<uint8_t>(name.size()));
    entries.insert(entries.end(), name.begin(), name.end());
    entries.push_back(1);
    for (int i = 0; i < 8; ++i) entries.push_back(static_cast<uint8_t>(raw.Out.size() >> (8 * i)));
    entries.insert(entries.end(), raw.Out.begin(), raw.Out.end());
  }
  EXPECT_EQ(rows[0]["files_hash"], Sha256Sum(entries));

  const clitest::Result dupes = RunCli({"dupes", one, two});
  EXPECT_EQ(dupes.Exit, 0) << dupes.Err;
  EXPECT_NE(dupes.Out.find("Same files, other disks"), std::string::npos) << dupes.Out;
  EXPECT_NE(dupes.Out.find("differ in: directory order"), std::string::npos) << dupes.Out;
}

// Folders: their image files in name order, notes passed over, subfolders with
// --recursive only, an archive's members each a row.
TEST(CliCatalog, FoldersAreWalked) {
  REQUIRE_PEER("zip");
  test::TempDir dir;
  const std::string fixture = test::RealFixture("ha1tch__plus3__hello.dsk");
  std::filesystem::create_directories(dir.Path() / "games" / "more");
  std::filesystem::copy_file(fixture, dir.Path() / "games" / "b.dsk");
  std::filesystem::copy_file(fixture, dir.Path() / "games" / "A.DSK");
  std::filesystem::copy_file(fixture, dir.Path() / "games" / "more" / "c.dsk");
  Write(dir.File("games/readme.txt"), "not an image\n");
  ASSERT_EQ(test::Run("cd " + test::Quote(dir.File("games")) + " && zip -q two.zip A.DSK b.dsk readme.txt").Exit, 0);
  auto images = [&](bool Recursive) {
    std::vector<std::string> args = {"catalog", "--jsonl", dir.File("games")};
    if (Recursive) args.push_back("--recursive");
    const clitest::Result r = RunCli(args);
    EXPECT_EQ(r.Exit, 0) << r.Err;
    std::vector<std::string> seen;
    for (const json& o : JsonLines(r.Out)) {
      std::string name = std::filesystem::relative(o["path"].get<std::string>(), dir.File("games")).string();
      if (!o["member"].is_null()) name += ": " + o["member"].get<std::string>();
      seen.push_back(name);
    }
    return seen;
  };
  EXPECT_EQ(images(false), (std::vector<std::string>{"A.DSK", "b.dsk", "two.zip: A.DSK", "two.zip: b.dsk"}));
  EXPECT_EQ(images(true),
            (std::vector<std::string>{"A.DSK", "b.dsk", "more/c.dsk", "two.zip: A.DSK", "two.zip: b.dsk"}));
}

// Copies, renames and a gzip of one real image are one disk; another image joins no group;
// with no group at all dupes finds nothing (status 1).
TEST(CliCatalog, DupesFindsCopiesRenamesAndGzip) {
  REQUIRE_PEER("gzip");
  test::TempDir dir;
  const std::string fixture = test::RealFixture("muckypaws__AmstradCPC__8kSectAndSpeedlock.dsk");
  std::filesystem::copy_file(fixture, dir.Path() / "speedlock.dsk");
  std::filesystem::copy_file(fixture, dir.Path() / "renamed copy.dsk");
  ASSERT_EQ(test::Run("gzip -c " + test::Quote(fixture) + " > " + test::Quote(dir.File("packed.dsk.gz"))).Exit, 0);
  std::filesystem::copy_file(test::RealFixture("jeromelesaux__dsk__ironman.dsk"), dir.Path() / "other.dsk");
  const clitest::Result r = RunCli({"dupes", dir.Path().string()});
  ASSERT_EQ(r.Exit, 0) << r.Err;
  const std::vector<std::string> lines = clitest::Lines(r.Out);
  ASSERT_EQ(lines.size(), 5u) << r.Out;
  EXPECT_EQ(lines[0].substr(0, 10), "Same disk ");
  EXPECT_NE(lines[0].find("3 images"), std::string::npos);
  EXPECT_NE(lines[1].find("packed.dsk.gz"), std::string::npos);
  EXPECT_NE(lines[2].find("renamed copy.dsk"), std::string::npos);
  EXPECT_NE(lines[3].find("speedlock.dsk"), std::string::npos);
  EXPECT_EQ(lines[4], "  differ in: container");
  EXPECT_EQ(r.Out.find("other.dsk"), std::string::npos);

  const clitest::Result none = RunCli({"dupes", dir.File("other.dsk"), dir.File("speedlock.dsk")});
  EXPECT_EQ(none.Exit, 1) << none.Err;
  EXPECT_TRUE(none.Out.empty()) << none.Out;
}

// On a SAM disk the files hash takes each file with its 9-byte header, as get
// --keep-header gives it, under user 0.
TEST(CliCatalog, SamFilesHashTakesTheHeader) {
  REQUIRE_PEER("sha256sum");
  test::TempDir dir;
  Write(dir.File("zed.bin"), std::string(1500, 'Z'));
  Write(dir.File("abc.bin"), "short\n");
  const std::string sam = dir.File("sam.mgt");
  Cli({"new", sam, "--format", "8"});
  Cli({"put", sam, dir.File("zed.bin"), dir.File("abc.bin")});
  const std::vector<json> rows = JsonLines(RunCli({"catalog", "--jsonl", sam}).Out);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]["files"], json::array({"zed.bin", "abc.bin"}));
  std::vector<uint8_t> entries;
  for (const std::string name : {"abc.bin", "zed.bin"}) {
    const clitest::Result bytes = RunCli({"get", sam, name, "--keep-header", "-o", "-"});
    ASSERT_EQ(bytes.Exit, 0) << bytes.Err;
    entries.push_back(0);
    entries.push_back(static_cast<uint8_t>(name.size()));
    entries.insert(entries.end(), name.begin(), name.end());
    entries.push_back(1);
    for (int i = 0; i < 8; ++i) entries.push_back(static_cast<uint8_t>(bytes.Out.size() >> (8 * i)));
    entries.insert(entries.end(), bytes.Out.begin(), bytes.Out.end());
  }
  EXPECT_EQ(rows[0]["files_hash"], Sha256Sum(entries));
}

// Two images whose records agree in everything but the disk hash: dupes looks at the
// images and names the first track that differs.
TEST(CliCatalog, DupesNamesTheTrackWhereOnlySectorsDiffer) {
  test::TempDir dir;
  Write(dir.File("hello.txt"), "HELLO\n");
  const std::string one = dir.File("one.dsk"), two = dir.File("two.dsk");
  Cli({"new", one});
  Cli({"put", one, dir.File("hello.txt")});
  std::vector<uint8_t> bytes = test::ReadFile(one);
  // Two bytes of the first sector's end (past the boot code's checksum: one up, one down).
  const size_t at = 0x100 + 0x100 + 0x1F0;
  ++bytes[at];
  --bytes[at + 1];
  test::WriteFile(two, bytes);
  const clitest::Result r = RunCli({"dupes", one, two});
  ASSERT_EQ(r.Exit, 0) << r.Err;
  EXPECT_NE(r.Out.find("Same files, other disks"), std::string::npos) << r.Out;
  EXPECT_NE(r.Out.find("differ in: sectors outside the files, from track 0 of side 0"), std::string::npos) << r.Out;
}
