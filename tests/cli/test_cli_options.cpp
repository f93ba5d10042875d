// Options that behave alike across commands: convert's default variant, get's -o folder,
// put over an existing name.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "CliRun.h"

namespace {

using clitest::RunCli;

// The first bytes of a DSK file name its variant.
std::string Signature(const std::string& File) {
  const std::vector<uint8_t> bytes = test::ReadFile(File);
  return std::string(bytes.begin(), bytes.begin() + std::min<size_t>(bytes.size(), 8));
}

}  // namespace

TEST(CliConvertVariant, ADskNameKeepsTheSourcesVariant) {
  test::TempDir dir;
  const std::string standard = dir.File("s.dsk"), extended = dir.File("e.dsk");
  ASSERT_EQ(RunCli({"new", standard, "--format", "3"}).Exit, 0);
  ASSERT_EQ(RunCli({"new", extended, "--format", "3", "--extended"}).Exit, 0);
  ASSERT_EQ(Signature(standard), "MV - CPC");
  ASSERT_EQ(Signature(extended), "EXTENDED");
  ASSERT_EQ(std::system(("gzip -k " + test::Quote(standard)).c_str()), 0);
  ASSERT_EQ(RunCli({"convert", standard, dir.File("s.imd")}).Exit, 0);

  struct Case {
    std::string In, Out;
    std::vector<std::string> Extra;
    std::string Signature;
  };
  const Case cases[] = {
      {standard, "s-out.dsk", {}, "MV - CPC"},
      {extended, "e-out.DSK", {}, "EXTENDED"},
      {standard + ".gz", "sg.dsk", {}, "MV - CPC"},    // the variant inside the archive
      {dir.File("s.imd"), "imd.dsk", {}, "EXTENDED"},  // no DSK: the variant that holds it all
      {standard, "no-extension", {}, "MV - CPC"},
      {standard, "named.dsk", {"--extended"}, "EXTENDED"},
      {extended, "named2.dsk", {"--standard"}, "MV - CPC"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"convert", c.In, dir.File(c.Out)};
    args.insert(args.end(), c.Extra.begin(), c.Extra.end());
    const clitest::Result r = RunCli(args);
    EXPECT_EQ(r.Exit, 0) << c.Out << ": " << r.Err;
    EXPECT_EQ(Signature(dir.File(c.Out)), c.Signature) << c.Out;
  }
  // A name that says no format is still a usage error, and nothing is written.
  const clitest::Result odd = RunCli({"convert", standard, dir.File("out.foo")});
  EXPECT_EQ(odd.Exit, 2);
  EXPECT_NE(odd.Err.find("out.foo"), std::string::npos) << odd.Err;
  EXPECT_FALSE(std::filesystem::exists(dir.File("out.foo")));
}

TEST(CliGetFolder, AMissingFolderIsMadeWhenItsParentExists) {
  test::TempDir dir;
  const std::string image = dir.File("cpc.dsk");
  ASSERT_EQ(RunCli({"new", image, "--format", "3"}).Exit, 0);
  test::WriteFile(dir.File("hello.txt"), {'h', 'i'});
  ASSERT_EQ(RunCli({"put", image, dir.File("hello.txt")}).Exit, 0);

  const std::string made = dir.File("made");
  clitest::Result r = RunCli({"get", image, "HELLO.TXT", "-o", made});
  EXPECT_EQ(r.Exit, 0) << r.Err;
  EXPECT_EQ(test::ReadFile(made + "/HELLO.TXT"), (std::vector<uint8_t>{'h', 'i'}));
  r = RunCli({"get", image, "HELLO.TXT", "-o", dir.File("slash") + "/"});
  EXPECT_EQ(r.Exit, 0) << r.Err;
  EXPECT_TRUE(std::filesystem::exists(dir.File("slash") + "/HELLO.TXT"));

  // Never the parents too, never over a file, and no empty folder when nothing matches.
  r = RunCli({"get", image, "HELLO.TXT", "-o", dir.File("no") + "/deeper"});
  EXPECT_EQ(r.Exit, 3);
  EXPECT_NE(r.Err.find("deeper"), std::string::npos) << r.Err;
  EXPECT_FALSE(std::filesystem::exists(dir.File("no")));
  r = RunCli({"get", image, "HELLO.TXT", "-o", dir.File("hello.txt")});
  EXPECT_EQ(r.Exit, 3);
  EXPECT_EQ(test::ReadFile(dir.File("hello.txt")), (std::vector<uint8_t>{'h', 'i'}));
  r = RunCli({"get", image, "NONE.BIN", "-o", dir.File("empty")});
  EXPECT_EQ(r.Exit, 1);
  EXPECT_FALSE(std::filesystem::exists(dir.File("empty")));
}

// put over a name on the disk: refused, replaced with --force, renamed with --rename,
// on CP/M and SAM disks alike; a refusal leaves the image as it was.
TEST(CliPutExisting, RefusedUnlessForceOrRename) {
  test::TempDir dir;
  const std::string cpc = dir.File("cpc.dsk"), sam = dir.File("sam.dsk");
  ASSERT_EQ(RunCli({"new", cpc, "--format", "3"}).Exit, 0);
  ASSERT_EQ(RunCli({"new", sam, "--format", "8"}).Exit, 0);
  const std::string first = dir.File("one/hello.txt"), second = dir.File("two/hello.txt");
  std::filesystem::create_directories(dir.File("one"));
  std::filesystem::create_directories(dir.File("two"));
  test::WriteFile(first, {'o', 'l', 'd'});
  test::WriteFile(second, {'n', 'e', 'w', '!'});
  for (const std::string& image : {cpc, sam}) {
    SCOPED_TRACE(image);
    ASSERT_EQ(RunCli({"put", image, first}).Exit, 0);
    const std::vector<uint8_t> before = test::ReadFile(image);
    clitest::Result r = RunCli({"put", image, second});
    EXPECT_EQ(r.Exit, 3);
    EXPECT_NE(r.Err.find("on the disk already"), std::string::npos) << r.Err;
    EXPECT_EQ(test::ReadFile(image), before);
    EXPECT_EQ(RunCli({"put", image, second, "--force", "--rename"}).Exit, 2);

    r = RunCli({"put", image, second, "--force"});
    EXPECT_EQ(r.Exit, 0) << r.Err;
    EXPECT_NE(r.Out.find("replacing the file there"), std::string::npos) << r.Out;
    const nlohmann::json files = nlohmann::json::parse(RunCli({"ls", "--json", image}).Out).at("files");
    ASSERT_EQ(files.size(), 1u) << files.dump();
    EXPECT_EQ(files[0].at("size"), 4);
    EXPECT_EQ(RunCli({"get", image, "*", "-o", "-"}).Out, "new!");

    r = RunCli({"put", image, first, "--rename"});
    EXPECT_EQ(r.Exit, 0) << r.Err;
    EXPECT_EQ(nlohmann::json::parse(RunCli({"ls", "--json", image}).Out).at("files").size(), 2u);
  }
}
