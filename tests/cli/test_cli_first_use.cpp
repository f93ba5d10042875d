// What a newcomer meets first: the help of every command that reads an image names every
// kind of image it reads, messages name the image they are about, a mistyped command is
// named back, and cat and screen choose an image as the other commands do.

#include <gtest/gtest.h>

#include <filesystem>

#include "CliRun.h"

namespace {

using clitest::RunCli;

// Collects the help text of IMAGE for each command and looks for every container name in it. A new
// command that reads images, or a new container, has to be added to these lists to be covered.
TEST(CliFirstUse, EveryReadingCommandsHelpNamesEveryContainer) {
  const char* commands[] = {"info", "find", "dump",   "check",   "ls",  "get",   "put",
                            "rm",   "ren",  "attrib", "recover", "cat", "screen"};
  const char* containers[] = {"DSK", "IMD", "SAD", "HFE", "SCP", "MFI", "raw (.img/.raw/.mgt)", "gzip", "zip"};
  for (const char* command : commands) {
    const clitest::Result r = RunCli({command, "--help"});
    EXPECT_EQ(r.Exit, 0) << command;
    std::string image;  // the help of the IMAGE positional, over its wrapped lines
    for (const std::string& line : clitest::Lines(r.Out)) {
      // rfind with position 0 tests for a prefix. The entry starts at "  IMAGE " and goes on over
      // lines indented by at least 20 columns; the first other line ends it. The pieces are joined
      // with one space, so a name with a space in it, such as "raw (.img/.raw/.mgt)", is found
      // even when the help wraps inside it.
      if (line.rfind("  IMAGE ", 0) == 0)
        image = line;
      else if (!image.empty() && line.rfind("   ", 0) == 0 && line.find_first_not_of(' ') >= 20)
        image += " " + line.substr(line.find_first_not_of(' '));
      else if (!image.empty())
        break;
    }
    ASSERT_FALSE(image.empty()) << command << ":\n" << r.Out;
    // Images are IMAGE in every usage line; put's FILE... are the host's files it adds.
    if (std::string(command) != "put") {
      EXPECT_EQ(r.Out.find("FILE"), std::string::npos) << command;
    }
    for (const char* container : containers)
      EXPECT_NE(image.find(container), std::string::npos) << command << " lacks " << container << ": " << image;
  }
}

TEST(CliFirstUse, MessagesNameTheImageAndTheParserSpeaksAsTheProgram) {
  test::TempDir dir;
  // Two disks with different file systems, so that the same wording is checked for both.
  const std::string cpc = dir.File("cpc.dsk"), sam = dir.File("sam.dsk");
  ASSERT_EQ(RunCli({"new", cpc, "--format", "cpcdata"}).Exit, 0);
  ASSERT_EQ(RunCli({"new", sam, "--format", "mgt800"}).Exit, 0);
  const std::string out = dir.File("out");
  // Says is looked for anywhere in stderr, so it may be just the start of a longer message, as
  // with the list of commands after "lls".
  struct TCase {
    std::vector<std::string> Args;
    int Exit;
    std::string Says;
  } cases[] = {
      {{"rm", cpc, "NOPE"}, 1, cpc + ": no file matches \"NOPE\""},
      {{"get", cpc, "NOPE", "-o", out}, 1, cpc + ": no file matches \"NOPE\""},
      {{"ren", cpc, "NOPE", "NEW"}, 1, cpc + ": no file matches \"NOPE\""},
      {{"attrib", cpc, "NOPE"}, 1, cpc + ": no file matches \"NOPE\""},
      {{"recover", cpc, "NOPE"}, 1, cpc + ": no deleted file matches \"NOPE\""},
      {{"cat", cpc, "NOPE"}, 1, cpc + ": no file matches \"NOPE\""},
      {{"screen", cpc, "NOPE", "-o", dir.File("x.png")}, 1, cpc + ": no file matches \"NOPE\""},
      {{"rm", sam, "NOPE"}, 1, sam + ": no file matches \"NOPE\""},
      {{"get", sam, "NOPE", "-o", out}, 1, sam + ": no file matches \"NOPE\""},
      {{"ren", sam, "NOPE", "NEW"}, 1, sam + ": no file matches \"NOPE\""},
      {{"recover", sam, "NOPE"}, 1, sam + ": no deleted file matches \"NOPE\""},
      {{"lls", cpc}, 2, "quilvane-cli: \"lls\" is not a command; the commands are info, convert"},
      {{"ls"}, 2, "quilvane-cli: IMAGE is required"},
      {{"dump", cpc, "0"}, 2, "quilvane-cli: TRACK is required"},
      {{"ls", cpc, "--bad"}, 2, "quilvane-cli: The following argument was not expected: --bad"},
  };
  for (const TCase& c : cases) {
    const clitest::Result r = RunCli(c.Args);
    EXPECT_EQ(r.Exit, c.Exit) << c.Args[0] << " " << c.Args.back() << ": " << r.Err;
    EXPECT_NE(r.Err.find(c.Says), std::string::npos) << c.Args[0] << ": " << r.Err;
    // Messages belong on stderr, so a command that fails leaves stdout empty for whatever reads
    // it.
    EXPECT_EQ(r.Out, "") << c.Args[0];
  }
  // Both get cases name this folder, and a get that matches nothing must not create it.
  EXPECT_FALSE(std::filesystem::exists(out));
}

// The archive holds two disks, and only plus3.dsk has files. This shows that an image must be
// chosen with --member and that cat and screen then work on the chosen one.
TEST(CliFirstUse, CatAndScreenChooseAnArchivesImageAndSayTheMachine) {
  REQUIRE_PEER("zip");
  test::TempDir dir;
  const std::string plus3 = dir.File("plus3.dsk");
  ASSERT_EQ(RunCli({"new", plus3, "--format", "pcw180"}).Exit, 0);
  // The text is tokenised when it is put on the disk, so cat has to turn the tokens back into
  // exactly this line.
  const std::string listing = "10 PRINT \"HI\"\n";
  test::WriteFile(dir.File("hi.bas"), std::vector<uint8_t>(listing.begin(), listing.end()));
  ASSERT_EQ(RunCli({"put", plus3, dir.File("hi.bas"), "--tokenise"}).Exit, 0);
  // A Spectrum screen is 6144 bytes of pixels (256 x 192 / 8) and 768 attribute bytes, 6912 in
  // all. The load address 16384 given below is where the machine's display memory starts.
  std::vector<uint8_t> screen(6912, 0);
  test::WriteFile(dir.File("title.scr"), screen);
  ASSERT_EQ(RunCli({"put", plus3, dir.File("title.scr"), "--plus3dos", "code", "--load", "16384"}).Exit, 0);
  ASSERT_EQ(RunCli({"new", dir.File("blank.dsk"), "--format", "cpcdata"}).Exit, 0);
  const std::string zip = dir.File("both.zip");
  const std::string folder = std::filesystem::path(zip).parent_path().string();
  // zip runs inside the folder so that the members are stored under their bare names, which
  // --member has to match.
  ASSERT_EQ(test::Run("cd " + test::Quote(folder) + " && zip -q both.zip plus3.dsk blank.dsk").Exit, 0);

  clitest::Result r = RunCli({"cat", zip, "HI.BAS", "--member", "plus3.dsk"});
  EXPECT_EQ(r.Exit, 0) << r.Err;
  EXPECT_EQ(r.Out, listing);
  // With two images and no --member the command refuses, and its message names the option that
  // settles the choice.
  r = RunCli({"cat", zip, "HI.BAS"});
  EXPECT_NE(r.Exit, 0);
  EXPECT_NE(r.Err.find("--member"), std::string::npos) << r.Err;
  // An unknown format name is a usage error, so the exit code is 2 even though no member was
  // chosen either.
  r = RunCli({"cat", zip, "HI.BAS", "--format", "nosuch"});
  EXPECT_EQ(r.Exit, 2) << r.Err;

  const std::string png = dir.File("title.png");
  r = RunCli({"screen", zip, "TITLE.SCR", "--member", "plus3.dsk", "-o", png});
  EXPECT_EQ(r.Exit, 0) << r.Err;
  EXPECT_EQ(r.Out, "0:TITLE.SCR -> " + png + " (256 x 192, Spectrum)\n");
  EXPECT_TRUE(std::filesystem::exists(png));
  // get names its folder as screen names its picture: -o or --output.
  const std::string folder2 = dir.File("got");
  // The folder does not exist yet, so get has to create it.
  r = RunCli({"get", zip, "HI.BAS", "--member", "plus3.dsk", "--output", folder2});
  EXPECT_EQ(r.Exit, 0) << r.Err;
  EXPECT_TRUE(std::filesystem::exists(folder2 + "/HI.BAS"));
}

}  // namespace
