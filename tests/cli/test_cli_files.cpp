// quilvane-cli's file commands against cpmtools: what cpmcp puts is listed and extracted
// alike, what we put reads back through cpmcp and passes fsck.cpm, and refusals leave the
// image file as it was.

#include <gtest/gtest.h>

#include <map>
#include <regex>

#include "CliRun.h"

using namespace quilvane;

namespace {

using clitest::RunCli;
using nlohmann::json;

// The sizes sit on either side of CP/M's units: the 128-byte record (127, 128), the 16K extent
// (16383 to 16385) and 64K (65537). An entry's position matters too: it is the Pattern seed, and
// position % 3 is the user number. Together they come to 114945 bytes, so one image holds them all
// at once.
const size_t kSizes[] = {0, 1, 127, 128, 16383, 16384, 16385, 65537};

std::vector<uint8_t> Pattern(size_t Size, uint8_t Seed) {
  std::vector<uint8_t> bytes(Size);
  // Since 256 * 13 is a multiple of 256, i * 13 alone would repeat every 256 bytes and make all
  // 512-byte sectors alike. Adding i >> 9 shifts each sector by one: byte 0 is Seed and byte 512
  // is Seed + 1, so swapped or repeated sectors show up in a comparison.
  for (size_t i = 0; i < Size; ++i) bytes[i] = static_cast<uint8_t>(i * 13 + Seed + (i >> 9));
  return bytes;
}

// cpmls -l as "user:name size", sorted; Dir holds a diskdefs file when a format needs one.
std::vector<std::string> CpmLs(const std::string& Dir, const std::string& Format, const std::string& Image) {
  // The command runs inside Dir so that cpmls finds a diskdefs file there, which means Image has
  // to be an absolute path. Neither the exit status nor stderr is kept, so a failed run looks like
  // an empty list.
  const test::CommandResult r =
      test::Run("cd " + test::Quote(Dir) + " && cpmls -f " + Format + " -l " + test::Quote(Image) + " 2>/dev/null");
  std::vector<std::string> out;
  // Files belong to the last "N:" heading seen, and to user 0 until one appears.
  std::string user = "0";
  static const std::regex heading(R"(^(\d+):$)");
  // Group 1 is the size in the second column. Group 2 is all that follows the fifth column, so a
  // name with spaces stays whole. Lines that match neither expression are dropped.
  static const std::regex line(R"(^\S+\s+(\d+)\s+\S+\s+\d+\s+\d+\s+(.+)$)");
  for (const std::string& l : clitest::Lines(r.Output)) {
    std::smatch m;
    if (std::regex_match(l, m, heading))
      user = m[1];
    else if (std::regex_match(l, m, line))
      out.push_back(user + ":" + m[2].str() + " " + m[1].str());
  }
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<std::string> OurLs(const std::string& Image) {
  const clitest::Result r = RunCli({"ls", "--json", Image});
  EXPECT_EQ(r.Exit, 0) << r.Err;
  std::vector<std::string> out;
  const json listing = json::parse(r.Out);
  for (const json& f : listing.at("files")) {
    std::string name = f.at("name");
    // Names are lowered to match the case cpmls prints. The cast to unsigned char is needed
    // because std::tolower is undefined for negative values other than EOF.
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    out.push_back(std::to_string(f.at("user").get<int>()) + ":" + name + " " +
                  std::to_string(f.at("cpmSize").get<int>()));
  }
  // Both lists are sorted as plain strings, so the order in which either program prints its files
  // does not count.
  std::sort(out.begin(), out.end());
  return out;
}

// A diskdefs file with the system's formats plus the +3 720K layout with two reserved tracks.
std::string DiskDefs(const test::TempDir& Dir) {
  std::string defs;
  if (std::filesystem::exists("/etc/cpmtools/diskdefs")) {
    const auto bytes = test::ReadFile("/etc/cpmtools/diskdefs");
    defs.assign(bytes.begin(), bytes.end());
  }
  // The leading newline keeps "diskdef" on a line of its own even if the system's file ends
  // without one. 160 tracks of 9 sectors of 512 bytes make 720K, and boottrk 2 keeps the first
  // 9216 bytes out of the file area.
  defs +=
      "\ndiskdef p3dd2\n  seclen 512\n  tracks 160\n  sectrk 9\n  blocksize 2048\n  maxdir 256\n  skew 1\n"
      "  boottrk 2\n  os 3\nend\n";
  test::WriteFile(Dir.File("diskdefs"), std::vector<uint8_t>(defs.begin(), defs.end()));
  // This is the folder and not the file's path, since CpmLs changes into it.
  return Dir.Path().string();
}

std::vector<uint8_t> Bytes(const std::string& Path) { return test::ReadFile(Path); }

}  // namespace

// Each case goes both ways on one image: cpmcp writes and we list and extract, then we delete and
// put and cpmcp reads. Half the images are made by dskform and half by our own new command, so
// neither program is tested only on its own disks.
TEST(CliFiles, CpmtoolsAndQuilvaneReadEachOthersFiles) {
  REQUIRE_PEER("cpmcp");
  REQUIRE_PEER("dskform");
  struct Case {
    const char* Maker;  // a dskform command or quilvane-cli new arguments
    const char* Format;
  };
  const Case cases[] = {
      {"dskform -type dsk -format pcw180", "pcw"},
      {"dskform -type edsk -format cpcsys", "cpcsys"},
      {"dskform -type dsk -format cpcdata", "cpcdata"},
      {"dskform -type edsk -format pcw720", "cf2dd"},
      {"new --format 0 --spec", "pcw"},
      {"new --format 1 --spec --extended", "cf2dd"},
      {"new --format 2", "cpcsys"},
      {"new --format 3", "cpcdata"},
  };
  test::TempDir dir;
  // The host files are shared by all cases. Name and seed both come from the entry in kSizes, so
  // later loops can work out a file's expected bytes from its index alone.
  for (size_t i = 0; i < std::size(kSizes); ++i)
    test::WriteFile(dir.File("f" + std::to_string(kSizes[i]) + ".bin"), Pattern(kSizes[i], uint8_t(i)));
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.Maker));
    const std::string image = dir.File("disk.dsk");
    // Every case uses the same path, so the previous case's disk has to go before a new one is
    // made.
    std::filesystem::remove(image);
    const std::string maker = c.Maker;
    if (maker.starts_with("dskform")) {
      ASSERT_EQ(test::Run(maker + " " + test::Quote(image)).Exit, 0);
    } else {
      std::vector<std::string> args = {"new", image};
      // substr(4) drops "new ", and the rest is split at spaces and put after the image path: "new
      // --format 0 --spec" runs as new, image, --format, 0, --spec.
      std::stringstream words(maker.substr(4));
      for (std::string w; words >> w;) args.push_back(w);
      ASSERT_EQ(RunCli(args).Exit, 0);
    }
    // cpmcp puts every size in users 0 to 2; we list and extract them alike.
    for (size_t i = 0; i < std::size(kSizes); ++i) {
      const std::string name = "f" + std::to_string(kSizes[i]) + ".bin";
      ASSERT_EQ(test::Run("cpmcp -f " + std::string(c.Format) + " " + test::Quote(image) + " " +
                          test::Quote(dir.File(name)) + " " + std::to_string(i % 3) + ":" + name)
                    .Exit,
                0);
    }
    EXPECT_EQ(OurLs(image), CpmLs(dir.Path(), c.Format, image));
    const std::string out = dir.File("out");
    // The folder is emptied for each case, as files left by the last one have the same names and
    // could hide a file that get failed to write.
    std::filesystem::remove_all(out);
    std::filesystem::create_directory(out);
    const clitest::Result got = RunCli({"get", image, "*.*", "-o", out, "--raw"});
    ASSERT_EQ(got.Exit, 0) << got.Err;
    for (size_t i = 0; i < std::size(kSizes); ++i) {
      const std::string name = "f" + std::to_string(kSizes[i]) + ".bin";
      const std::string theirs = dir.File("theirs.bin");
      // Removing the old copy makes sure the bytes compared below come from this cpmcp run.
      std::filesystem::remove(theirs);
      ASSERT_EQ(test::Run("cpmcp -f " + std::string(c.Format) + " " + test::Quote(image) + " " + std::to_string(i % 3) +
                          ":" + name + " " + test::Quote(theirs))
                    .Exit,
                0);
      // get names its files in upper case, as in F16384.BIN, while cpmcp was given the lower-case
      // name. On a case-sensitive file system the path has to match exactly.
      std::string upper = name;
      for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
      EXPECT_EQ(Bytes(out + "/" + upper), Bytes(theirs)) << name;
    }

    // We delete them all, which cpmls then agrees with, and put the same sizes in user 5;
    // cpmcp reads them back and fsck.cpm finds nothing wrong.
    ASSERT_EQ(RunCli({"rm", image, "*"}).Exit, 0);
    EXPECT_TRUE(CpmLs(dir.Path(), c.Format, image).empty());
    // User 5 was not used by cpmcp above, and all the files go in with a single put.
    std::vector<std::string> put = {"put", image, "--user", "5"};
    for (const size_t size : kSizes) put.push_back(dir.File("f" + std::to_string(size) + ".bin"));
    const clitest::Result added = RunCli(put);
    ASSERT_EQ(added.Exit, 0) << added.Err;
    for (size_t i = 0; i < std::size(kSizes); ++i) {
      const std::string name = "f" + std::to_string(kSizes[i]) + ".bin";
      const std::string back = dir.File("back.bin");
      std::filesystem::remove(back);
      ASSERT_EQ(test::Run("cpmcp -f " + std::string(c.Format) + " " + test::Quote(image) + " 5:" + name + " " +
                          test::Quote(back))
                    .Exit,
                0);
      // Here the reference is the source data, exact to the byte: f1.bin has to come back as 1
      // byte and not as a padded 128-byte record.
      EXPECT_EQ(Bytes(back), Pattern(kSizes[i], uint8_t(i))) << name;
    }
    // fsck.cpm is optional, so its absence drops this check alone and not the whole test. With -n
    // it reports without repairing the image.
    if (test::HavePeer("fsck.cpm")) {
      const test::CommandResult fsck = test::Run("fsck.cpm -n -f " + std::string(c.Format) + " " + test::Quote(image));
      EXPECT_EQ(fsck.Exit, 0) << fsck.Output;
    }
    EXPECT_EQ(OurLs(image), CpmLs(dir.Path(), c.Format, image));
  }
}

TEST(CliFiles, RealDisksListAsCpmtoolsDoes) {
  REQUIRE_PEER("cpmls");
  test::TempDir dir;
  // The format p3dd2 is defined by DiskDefs, so cpmls has to run in the folder it returns.
  const std::string defs = DiskDefs(dir);
  const std::pair<const char*, const char*> cases[] = {
      {"jeromelesaux__dsk__ironman.dsk", "cpcdata"},
      {"muckypaws__AmstradCPC__8kSectAndSpeedlock.dsk", "cpcdata"},
      {"muckypaws__AmstradCPC__ChoiceCheatsVolume2WorkingDisk.dsk", "cpcdata"},
      {"muckypaws__AmstradCPC__ChoiceCheatsVolume3DiskMasterAdjusted.dsk", "cpcdata"},
      {"muckypaws__AmstradCPC__MoneyMattersArtWork.dsk", "cpcdata"},
      {"muckypaws__AmstradCPC__PinballCode.dsk", "cpcdata"},
      {"muckypaws__AmstradCPC__SpeedlockCopiers.dsk", "cpcdata"},
      {"programandala-net__solo-forth__disk_0_boot.180.dsk", "pcw"},
      {"programandala-net__solo-forth__disk_0_boot.720.dsk", "p3dd2"},
  };
  for (const auto& [fixture, format] : cases) {
    SCOPED_TRACE(fixture);
    const std::string image = test::RealFixture(fixture);
    const auto theirs = CpmLs(defs, format, image);
    // CpmLs gives an empty list when cpmls fails, and two empty lists would compare equal.
    EXPECT_FALSE(theirs.empty());
    EXPECT_EQ(OurLs(image), theirs);
  }
}

// The steps run on one disk and build on each other: each expected text depends on the files,
// attributes and deletions left by the commands before it, so a step cannot be moved or dropped
// alone.
TEST(CliFiles, CommandsPrintWhatTheyDid) {
  test::TempDir dir;
  const std::string image = dir.File("cpc.dsk");
  ASSERT_EQ(RunCli({"new", image, "--format", "3"}).Exit, 0);
  test::WriteFile(dir.File("game.bin"), Pattern(1000, 1));
  test::WriteFile(dir.File("intro.bas"), Pattern(300, 2));

  // Only a load address is given, and the listing below shows 4000 for the exec address as well.
  clitest::Result r = RunCli({"put", image, dir.File("game.bin"), "--amsdos", "binary", "--load", "&4000"});
  ASSERT_EQ(r.Exit, 0) << r.Err;
  EXPECT_EQ(r.Out, dir.File("game.bin") + " -> 0:GAME.BIN (1000 bytes)\n");
  // The same name is accepted here because CP/M names need to be unique only within a user number.
  ASSERT_EQ(RunCli({"put", image, dir.File("game.bin"), "--user", "3"}).Exit, 0);
  r = RunCli({"put", image, dir.File("intro.bas"), "--as", "START.BAS", "--amsdos", "basic"});
  ASSERT_EQ(r.Exit, 0) << r.Err;
  // The name is taken: refused, unless --rename makes it unique.
  const std::vector<uint8_t> held = test::ReadFile(image);
  r = RunCli({"put", image, dir.File("game.bin")});
  EXPECT_EQ(r.Exit, 3);
  EXPECT_EQ(r.Out, "");
  EXPECT_NE(r.Err.find("0:GAME.BIN is on the disk already; nothing was written"), std::string::npos) << r.Err;
  EXPECT_EQ(test::ReadFile(image), held);
  r = RunCli({"put", image, dir.File("game.bin"), "--rename"});
  EXPECT_EQ(r.Out, dir.File("game.bin") + " -> 0:GAME1.BIN (1000 bytes)\n");

  // Blocks are 1K. The first GAME.BIN takes two because its 128-byte AMSDOS header makes 1128
  // bytes, while the copies without a header fit in one. Five blocks are used of the 178K left
  // after the 2K directory, so 173K or 177152 bytes are free. Four files use four of the 64
  // entries.
  r = RunCli({"ls", image});
  EXPECT_EQ(r.Out, image +
                       ": CPC data\n"
                       "Name       User  Size  Type    Load (hex)  Exec (hex)  Attributes  Blocks\n"
                       "GAME.BIN      0  1000  Binary  4000        4000        ---              2\n"
                       "GAME1.BIN     0  1000                                  ---              1\n"
                       "START.BAS     0   300  BASIC   0170        0000        ---              1\n"
                       "GAME.BIN      3  1000                                  ---              1\n"
                       "4 files, 173K free (177152 bytes), 60 of 64 directory entries free\n");

  r = RunCli({"get", image, "0:GAME.BIN", "-o", "-"});
  EXPECT_EQ(std::vector<uint8_t>(r.Out.begin(), r.Out.end()), Pattern(1000, 1));
  // The 1000 bytes of data plus the 128-byte header.
  r = RunCli({"get", image, "0:GAME.BIN", "-o", "-", "--keep-header"});
  EXPECT_EQ(r.Out.size(), 1128u);
  // A pattern without a user number matches in all users, so both 0:GAME.BIN and 3:GAME.BIN are
  // extracted. The second gets its user number as a prefix so that it does not overwrite the
  // first.
  r = RunCli({"get", image, "GAME.BIN", "-o", dir.Path().string()});
  EXPECT_EQ(r.Out, "0:GAME.BIN -> " + dir.File("GAME.BIN") + " (1000 bytes)\n3:GAME.BIN -> " + dir.File("3_GAME.BIN") +
                       " (1000 bytes; renamed, as 0:GAME.BIN is written as GAME.BIN)\n");

  r = RunCli({"attrib", image, "START.BAS", "--set", "rs"});
  EXPECT_EQ(r.Out, "changed 0:START.BAS\n");
  EXPECT_EQ(RunCli({"attrib", image, "START.BAS"}).Out, "RS-  0:START.BAS\n");
  r = RunCli({"rm", image, "START.BAS"});
  EXPECT_EQ(r.Exit, 3);
  EXPECT_NE(r.Err.find("0:START.BAS is read-only. Nothing was written."), std::string::npos) << r.Err;
  // The read-only attribute has just made rm refuse, so it is cleared before the rename.
  ASSERT_EQ(RunCli({"attrib", image, "START.BAS", "--clear", "r"}).Exit, 0);
  EXPECT_EQ(RunCli({"ren", image, "START.BAS", "2:BOOT.BAS"}).Out, "renamed 0:START.BAS to 2:BOOT.BAS\n");
  EXPECT_EQ(RunCli({"rm", image, "3:*"}).Out, "deleted 3:GAME.BIN\n");
  r = RunCli({"ls", image, "--deleted"});
  EXPECT_NE(r.Out.find("Deleted files\n  Name      Size  Blocks  Status\n  GAME.BIN  1000       1  recoverable\n"),
            std::string::npos)
      << r.Out;
  // CP/M deletes a file by overwriting the user byte of its directory entry, so the old user
  // number is gone and --user says where the file goes.
  EXPECT_EQ(RunCli({"recover", image, "GAME.BIN", "--user", "7"}).Out, "recovered 7:GAME.BIN\n");
  // The four are GAME.BIN and GAME1.BIN in user 0, BOOT.BAS in user 2 and the recovered GAME.BIN
  // in user 7.
  EXPECT_EQ(json::parse(RunCli({"ls", "--json", image}).Out).at("files").size(), 4u);
}

TEST(CliFiles, RefusalsAndUsageErrorsLeaveTheImageAlone) {
  test::TempDir dir;
  const std::string image = dir.File("cpc.dsk");
  ASSERT_EQ(RunCli({"new", image, "--format", "3"}).Exit, 0);
  // One K more than the 178K an empty disk of this format offers.
  test::WriteFile(dir.File("big.bin"), Pattern(179 * 1024, 1));
  test::WriteFile(dir.File("small.bin"), Pattern(10, 1));
  const auto before = Bytes(image);
  struct Case {
    std::vector<std::string> Args;
    // In these cases 1 means that no file matched, 2 that the arguments are wrong, and 3 that the
    // command was understood but could not be carried out.
    int Exit;
    const char* Error;
  };
  // In the first case small.bin fits and takes a 1K block, which is why the message says 177K are
  // free. The image still has to stay unchanged, so a put of several files writes all of them or
  // none.
  const Case cases[] = {
      {{"put", image, dir.File("small.bin"), dir.File("big.bin")},
       3,
       "The disk is full: the file needs 179K and 177K are free. Nothing was written."},
      {{"put", image, dir.File("small.bin"), "--amsdos", "text"}, 2, "is not one of basic, binary, ascii"},
      {{"put", image, dir.File("small.bin"), "--load", "0x4000"}, 2, "need --amsdos or --plus3dos"},
      {{"put", image, dir.File("small.bin"), "--as", "BAD*NAME"}, 2, "is not a valid CP/M file name"},
      {{"put", image, dir.File("small.bin"), "--user", "16"}, 2, "is not a user number from 0 to 15"},
      {{"put", image, dir.File("missing.bin")}, 3, "missing.bin"},
      {{"rm", image, "NOTHERE.BIN"}, 1, "no file matches \"NOTHERE.BIN\""},
      {{"ren", image, "NOTHERE.BIN", "X.BIN"}, 1, "no file matches"},
      {{"recover", image, "*.*"}, 1, "no deleted file matches"},
      {{"get", image, "--raw", "--keep-header", "*"}, 2, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Args[0] + " " + c.Args.back());
    const clitest::Result r = RunCli(c.Args);
    EXPECT_EQ(r.Exit, c.Exit) << r.Err;
    EXPECT_NE(r.Err.find(c.Error), std::string::npos) << r.Err;
    // The image is compared after every case, which also lets the next case start from the same
    // empty disk.
    EXPECT_EQ(Bytes(image), before);
  }
  // A layout that cannot be told gets no files and no writes.
  const std::string odd = dir.File("odd.dsk");
  ASSERT_EQ(RunCli({"new", odd, "--format", "4", "--interleave", "2"}).Exit, 0);
  const auto oddBefore = Bytes(odd);
  for (const char* command : {"ls", "put"}) {
    const clitest::Result r =
        std::string(command) == "ls" ? RunCli({"ls", odd}) : RunCli({"put", odd, dir.File("small.bin")});
    EXPECT_EQ(r.Exit, 3);
    EXPECT_NE(r.Err.find("cannot tell"), std::string::npos) << r.Err;
  }
  EXPECT_EQ(Bytes(odd), oddBefore);
}

// A directory entry can hold bytes that mean something to the host, such as a slash or an escape
// code. The test writes two such names straight into the directory, then checks what ls prints and
// where get writes.
TEST(CliFiles, DiskNamesCannotLeaveTheFolderOrDriveTheTerminal) {
  test::TempDir dir;
  const std::string image = dir.File("cpc.dsk");
  ASSERT_EQ(RunCli({"new", image, "--format", "3"}).Exit, 0);
  {
    TLoadResult modelLoaded = LoadImageFile(image);
    ASSERT_TRUE(modelLoaded.Image);
    TDSKImage& model = *modelLoaded.Image;
    // Two zero-length files named "../EVIL" and "A<ESC>[2J" in the first directory sector (ID C1).
    for (auto& s : model.Disk().Side[0]->Track[0]->Sector) {
      // The sector is looked up by its ID because its place in the track depends on the
      // interleave.
      if (s->ID != 0xC1) continue;
      // Each name is exactly 11 characters, 8 of name and 3 of type, padded with spaces as the
      // directory stores them.
      const std::string names[] = {"../EVIL    ", "A\x1B[2J      "};
      for (size_t e = 0; e < 2; ++e) {
        // An entry is 32 bytes, so the two start at offsets 0 and 32. Byte 0 is the user number
        // and bytes 1 to 11 the name. Zeroing bytes 12 to 31 leaves no records and no blocks,
        // hence the length of zero.
        s->Data[e * 32] = 0;
        for (size_t i = 0; i < 11; ++i) s->Data[e * 32 + 1 + i] = static_cast<uint8_t>(names[e][i]);
        for (size_t i = 12; i < 32; ++i) s->Data[e * 32 + i] = 0;
      }
    }
    ASSERT_TRUE(model.SaveFile(image, model.FileFormat, false, false));
  }
  const clitest::Result listed = RunCli({"ls", image});
  EXPECT_EQ(listed.Out.find('\x1B'), std::string::npos);
  // The escape byte is printed as the four characters \x1B, so the name stays readable and the
  // terminal receives no control code.
  EXPECT_NE(listed.Out.find("A\\x1B[2J"), std::string::npos) << listed.Out;
  const std::string out = dir.File("out");
  std::filesystem::create_directory(out);
  const clitest::Result got = RunCli({"get", image, "*", "-o", out});
  ASSERT_EQ(got.Exit, 0) << got.Err;
  std::vector<std::string> written;
  for (const auto& entry : std::filesystem::directory_iterator(out)) written.push_back(entry.path().filename());
  // directory_iterator promises no order, so the names are sorted before they are compared.
  std::sort(written.begin(), written.end());
  // The slash and the escape byte each become an underscore, and the other characters are kept.
  EXPECT_EQ(written, (std::vector<std::string>{".._EVIL", "A_[2J"}));
  // This is where "../EVIL" would end up if it were resolved from the out folder.
  EXPECT_FALSE(std::filesystem::exists(dir.File("EVIL")));
}
