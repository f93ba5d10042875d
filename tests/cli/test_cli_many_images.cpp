// ls, check, find and dump over several images: each report headed by its file, the
// status the worst of the images' (0 done, 1 nothing found or findings, 3 unreadable).

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "CliRun.h"

namespace {

using clitest::Lines;
using clitest::RunCli;

// Runs ls, find, dump, check, put and get over images on disk and checks the exit status, the
// report text and the JSON. Each test builds its own TImages, so what one test writes to an image
// does not reach another. The constructor's order matters: the file goes into Hello first, then
// Quirky is made from Hello's bytes, so Quirky holds the same file plus three extra bytes. Missing
// is a path that is never created, which gives the tests an unreadable image.
struct TImages {
  test::TempDir Dir;
  std::string Hello, Empty, Quirky, Missing;
  TImages() {
    Hello = Dir.File("hello.dsk");
    Empty = Dir.File("empty.dsk");
    // EXPECT is used because ASSERT returns from the enclosing function with a value, which a
    // constructor cannot do; a failed setup therefore carries on into the test.
    EXPECT_EQ(RunCli({"new", Hello, "--format", "3"}).Exit, 0);
    EXPECT_EQ(RunCli({"new", Empty, "--format", "3"}).Exit, 0);
    // The eight bytes are exactly the text the find cases search for, with no line end after it.
    test::WriteFile(Dir.File("hello.txt"), {'h', 'e', 'l', 'l', 'o', ' ', 'q', 'v'});
    EXPECT_EQ(RunCli({"put", Hello, Dir.File("hello.txt")}).Exit, 0);
    auto quirky = test::ReadFile(Hello);
    // Bytes past the end of a good image are enough for check to answer 1 while the image still
    // loads.
    quirky.insert(quirky.end(), 3, 'x');
    Quirky = Dir.File("quirky.dsk");
    test::WriteFile(Quirky, quirky);
    Missing = Dir.File("missing.dsk");
  }
};

// Compares whole lines, so a path that merely appears inside a longer message does not count as a
// heading.
bool HasLine(const std::string& Text, const std::string& Line) {
  const auto lines = Lines(Text);
  return std::find(lines.begin(), lines.end(), Line) != lines.end();
}

}  // namespace

TEST(CliManyImages, EachReportIsHeadedByItsFile) {
  TImages im;
  const clitest::Result ls = RunCli({"ls", im.Hello, im.Empty});
  EXPECT_EQ(ls.Exit, 0) << ls.Err;
  const auto lines = Lines(ls.Out);
  ASSERT_FALSE(lines.empty());
  // rfind with position 0 can match only at the start, so this asks for a prefix rather than a
  // match anywhere.
  EXPECT_EQ(lines.front().rfind(im.Hello + ": ", 0), 0u) << ls.Out;
  EXPECT_NE(ls.Out.find("HELLO.TXT"), std::string::npos) << ls.Out;
  EXPECT_NE(ls.Out.find("\n\n" + im.Empty + ": "), std::string::npos) << ls.Out;

  // The last word is the text and the words before it are images. With the empty image first, its
  // bare heading and a blank line must come before the first hit.
  const clitest::Result find = RunCli({"find", im.Empty, im.Hello, "hello qv"});
  EXPECT_EQ(find.Exit, 1);  // the empty image holds no such text
  EXPECT_EQ(find.Out.rfind(im.Empty + ":\n\n" + im.Hello + ":\nside 0, track ", 0), 0u) << find.Out;
  EXPECT_NE(find.Err.find(im.Empty), std::string::npos) << find.Err;

  // The last three plain words are the place to dump; the images are whatever stands before them.
  const clitest::Result dump = RunCli({"dump", im.Hello, im.Empty, "0", "0", "0", "--bytes-per-line", "16"});
  EXPECT_EQ(dump.Exit, 0) << dump.Err;
  EXPECT_TRUE(HasLine(dump.Out, im.Hello + ":")) << dump.Out;
  EXPECT_TRUE(HasLine(dump.Out, im.Empty + ":")) << dump.Out;

  const clitest::Result check = RunCli({"check", im.Hello, im.Quirky});
  EXPECT_EQ(check.Exit, 1);
  EXPECT_TRUE(HasLine(check.Out, im.Hello + ":")) << check.Out;
  EXPECT_TRUE(HasLine(check.Out, im.Quirky + ":")) << check.Out;

  // One image: no heading beyond what the report always said.
  EXPECT_EQ(RunCli({"find", im.Hello, "hello qv"}).Out.rfind("side 0, track ", 0), 0u);
}

TEST(CliManyImages, StatusIsTheWorstOfTheImages) {
  TImages im;
  struct Case {
    std::vector<std::string> Args;
    int Exit;
  };
  // The bad image stands first, in the middle or last in different rows, so a status taken from
  // just the first or last image would fail. For example, Hello, Missing, Empty must stay 3 though
  // Empty lists well afterwards.
  const Case cases[] = {
      {{"ls", im.Hello, im.Empty}, 0},
      {{"ls", im.Hello, im.Missing, im.Empty}, 3},
      {{"find", im.Hello, im.Hello, "hello qv"}, 0},
      {{"find", im.Hello, im.Empty, "hello qv"}, 1},
      {{"find", im.Empty, im.Missing, "hello qv"}, 3},
      {{"check", im.Hello, im.Empty}, 0},
      {{"check", im.Quirky, im.Hello}, 1},
      {{"check", im.Quirky, im.Missing}, 3},
      {{"dump", im.Hello, im.Empty, "0", "0", "0"}, 0},
      {{"dump", im.Hello, im.Missing, "0", "0", "0"}, 3},
      {{"dump", im.Hello, im.Empty, "0", "50", "0"}, 1},
      // usage: the trailing words are missing, or bad before any image is read
      {{"find", im.Hello}, 2},
      {{"dump", im.Hello, "0", "0"}, 2},
      {{"dump", im.Hello, im.Empty, "0", "0", "x"}, 2},
  };
  for (const Case& c : cases) {
    const clitest::Result r = RunCli(c.Args);
    std::string shown;
    for (const std::string& a : c.Args) shown += " " + a;
    EXPECT_EQ(r.Exit, c.Exit) << shown << "\n" << r.Out << r.Err;
  }
  // The images after a failing one are still reported.
  const clitest::Result ls = RunCli({"ls", im.Missing, im.Hello});
  EXPECT_NE(ls.Out.find("HELLO.TXT"), std::string::npos) << ls.Out;
  EXPECT_NE(ls.Err.find(im.Missing), std::string::npos) << ls.Err;
}

TEST(CliManyImages, JsonIsOneArrayOfTheImages) {
  TImages im;
  for (const char* command : {"ls", "check"}) {
    const clitest::Result r = RunCli({command, "--json", im.Hello, im.Missing, im.Empty});
    EXPECT_EQ(r.Exit, 3) << command;
    const nlohmann::json all = nlohmann::json::parse(r.Out);
    ASSERT_TRUE(all.is_array()) << command;
    // The missing image adds no element, so Empty moves up to index 1. The size must be asserted
    // first, because indexing a const JSON array past its end is undefined.
    ASSERT_EQ(all.size(), 2u) << command;
    EXPECT_EQ(all[0]["file"], im.Hello) << command;
    EXPECT_EQ(all[1]["file"], im.Empty) << command;
    // One image keeps its single object.
    EXPECT_TRUE(nlohmann::json::parse(RunCli({command, "--json", im.Hello}).Out).is_object()) << command;
  }
}

TEST(CliManyImages, DashJIsJobsNotJson) {
  TImages im;
  // Status 2 is the usage error, as in the table above; the long spelling on the same image
  // succeeds.
  EXPECT_EQ(RunCli({"check", "-j", im.Hello}).Exit, 2);
  EXPECT_EQ(RunCli({"check", "--json", im.Hello}).Exit, 0);
}

// Counts read as numbers do: "1 file", "1 byte", never "1 files".
TEST(CliMessages, OneThingIsSingular) {
  TImages im;
  const std::string one = im.Dir.File("one.bin");
  test::WriteFile(one, {'x'});
  const clitest::Result put = RunCli({"put", im.Empty, one});
  EXPECT_EQ(put.Exit, 0) << put.Err;
  EXPECT_NE(put.Out.find("(1 byte)"), std::string::npos) << put.Out;
  const clitest::Result ls = RunCli({"ls", im.Empty});
  // The count is expected on the last line of the listing, after the file rows.
  EXPECT_EQ(Lines(ls.Out).back().rfind("1 file, ", 0), 0u) << ls.Out;
  const std::string out = im.Dir.File("out");
  std::filesystem::create_directory(out);
  const clitest::Result get = RunCli({"get", im.Empty, "ONE.BIN", "-o", out});
  EXPECT_EQ(get.Exit, 0) << get.Err;
  EXPECT_NE(get.Out.find("(1 byte)"), std::string::npos) << get.Out;
}
