// put --tokenise: the listing is tokenised in the disk's BASIC (its files' headers first,
// then its format), as the window's Add does; an explicit header option wins.

#include <gtest/gtest.h>

#include <filesystem>

#include "CliRun.h"

namespace {

using clitest::RunCli;

// Runs put --tokenise through the command line on freshly made and real images, then reads the
// program back with ls, cat and get. The image is prepared first, in some cases with a headered
// file put on it, and the listing is added after that, because what the disk holds at that moment
// steers the choice of BASIC. The shared listing reads as a program in both dialects, so one text
// serves the whole table. The other tests compare stored bytes with zmakebas's and check that a
// refusal leaves the image unchanged.
const std::string Listing = "10 BORDER 0: PRINT \"HI\"\n20 GO TO 10\n";

struct TDialectCase {
  const char* What;
  const char* Format;      // for new; empty: a copy of Fixture
  const char* Fixture;     // a real image
  const char* CodeHeader;  // a file put first with this header option ("--plus3dos" or "--amsdos"), or empty
  std::vector<std::string> Options;
  const char* Type;  // ls's Type column for the program
};

TEST(CliTokenise, ChoosesTheDisksBasicUnlessAHeaderOptionNamesOne) {
  // The rows pin the precedence: pcw180 alone gives Program, an AMSDOS file already on it turns
  // that into BASIC, and --amsdos basic does so on the bare disk too.
  const TDialectCase cases[] = {
      {"CPC data disk", "cpcdata", "", "", {}, "BASIC"},
      {"CPC system disk", "cpcsys", "", "", {}, "BASIC"},
      {"+3 disk", "pcw180", "", "", {}, "Program"},
      {"PCW disk", "pcw720", "", "", {}, "Program"},
      {"+3 disk, --amsdos basic", "pcw180", "", "", {"--amsdos", "basic"}, "BASIC"},
      {"CPC disk, --plus3dos program", "cpcdata", "", "", {"--plus3dos", "program"}, "Program"},
      {"CPC disk holding a +3DOS file", "cpcdata", "", "--plus3dos", {}, "Program"},
      {"+3 disk holding an AMSDOS file", "pcw180", "", "--amsdos", {}, "BASIC"},
      {"real +3 disk", "", "ha1tch__plus3__hello.dsk", "", {}, "Program"},
      {"real CPC disk", "", "muckypaws__AmstradCPC__ChoiceCheatsVolume1Encrypted.dsk", "", {}, "BASIC"},
  };
  for (const TDialectCase& c : cases) {
    SCOPED_TRACE(c.What);
    test::TempDir dir;
    const std::string image = dir.File("disk.dsk");
    if (*c.Format) {
      ASSERT_EQ(RunCli({"new", image, "--format", c.Format}).Exit, 0);
    } else {
      std::filesystem::copy_file(test::RealFixture(c.Fixture), image);
    }
    if (*c.CodeHeader) {
      test::WriteFile(dir.File("code.bin"), {0xC9});
      // The two header options have different words for machine code. The file is no BASIC
      // program, so it is the kind of its header that sways the choice.
      const std::string kind = std::string(c.CodeHeader) == "--amsdos" ? "binary" : "code";
      ASSERT_EQ(RunCli({"put", image, dir.File("code.bin"), c.CodeHeader, kind}).Exit, 0);
    }
    test::WriteFile(dir.File("tok.bas"), std::vector<uint8_t>(Listing.begin(), Listing.end()));
    std::vector<std::string> put = {"put", image, dir.File("tok.bas"), "--tokenise"};
    put.insert(put.end(), c.Options.begin(), c.Options.end());
    clitest::Result r = RunCli(put);
    ASSERT_EQ(r.Exit, 0) << r.Err;
    r = RunCli({"ls", image});
    std::string row;
    // The space after the name ends the match there. If no line fits, row stays empty and the
    // check below fails with the listing shown.
    for (const std::string& line : clitest::Lines(r.Out))
      if (line.rfind("TOK.BAS ", 0) == 0) row = line;
    EXPECT_NE(row.find(std::string("  ") + c.Type + "  "), std::string::npos) << r.Out;
    // The program lists back as the text it was made from only in its own BASIC.
    r = RunCli({"cat", image, "TOK.BAS"});
    EXPECT_EQ(r.Exit, 0) << r.Err;
    if (std::string(c.Type) == "Program") {
      EXPECT_EQ(r.Out, Listing);
    }
  }
}

TEST(CliTokenise, APlus3DiskGetsTheBytesZmakebasMakes) {
  REQUIRE_PEER("zmakebas");
  test::TempDir dir;
  const std::string image = dir.File("plus3.dsk");
  ASSERT_EQ(RunCli({"new", image, "--format", "pcw180"}).Exit, 0);
  // The 1.5 brings in a number that is no small integer, so the encoding of numbers is compared as
  // well as the keywords.
  const std::string source = "10 REM a loader\n20 FOR i=1 TO 3: PRINT i;\" \";i*1.5: NEXT i\n30 PAUSE 0\n";
  test::WriteFile(dir.File("loader.bas"), std::vector<uint8_t>(source.begin(), source.end()));
  ASSERT_EQ(RunCli({"put", image, dir.File("loader.bas"), "--tokenise"}).Exit, 0);
  const clitest::Result got = RunCli({"get", image, "LOADER.BAS", "-o", "-"});
  ASSERT_EQ(got.Exit, 0) << got.Err;
  // With -r zmakebas writes the bare program without a tape header, which is the form get prints
  // here.
  ASSERT_EQ(
      test::Run("zmakebas -r -o " + test::Quote(dir.File("z.bin")) + " " + test::Quote(dir.File("loader.bas"))).Exit,
      0);
  const std::vector<uint8_t> z = test::ReadFile(dir.File("z.bin"));
  EXPECT_EQ(std::vector<uint8_t>(got.Out.begin(), got.Out.end()), z);
}

TEST(CliTokenise, RefusalsNameTheFileAndWriteNothing) {
  test::TempDir dir;
  const std::string image = dir.File("cpc.dsk");
  ASSERT_EQ(RunCli({"new", image, "--format", "cpcdata"}).Exit, 0);
  const std::vector<uint8_t> before = test::ReadFile(image);
  const std::string bad = "10 PRINT 1\nPRINT 2\n";
  test::WriteFile(dir.File("bad.bas"), std::vector<uint8_t>(bad.begin(), bad.end()));
  test::WriteFile(dir.File("good.bas"), std::vector<uint8_t>(Listing.begin(), Listing.end()));
  // The good listing stands before the bad one, so the first row also proves that a batch is
  // refused as a whole: a valid file ahead of the failure must not stay on the disk.
  struct TRefusal {
    std::vector<std::string> Options;
    int Exit;
    const char* Says;
  } refusals[] = {
      {{dir.File("good.bas"), dir.File("bad.bas")}, 3, "bad.bas: as Locomotive BASIC: text line 2 does not start"},
      {{dir.File("good.bas"), "--amsdos", "binary"}, 2, "--tokenise makes BASIC programs"},
      {{dir.File("good.bas"), "--plus3dos", "code"}, 2, "--tokenise makes BASIC programs"},
  };
  for (const TRefusal& c : refusals) {
    std::vector<std::string> args = {"put", image, "--tokenise"};
    args.insert(args.end(), c.Options.begin(), c.Options.end());
    const clitest::Result r = RunCli(args);
    EXPECT_EQ(r.Exit, c.Exit) << r.Err;
    EXPECT_EQ(r.Out, "");
    EXPECT_NE(r.Err.find(c.Says), std::string::npos) << r.Err;
    // The refusal over a listing's content (3) has to add this sentence; the usage errors (2) do
    // not.
    if (c.Exit == 3) {
      EXPECT_NE(r.Err.find("Nothing was written."), std::string::npos) << r.Err;
    }
    EXPECT_EQ(test::ReadFile(image), before);
  }
}

}  // namespace
