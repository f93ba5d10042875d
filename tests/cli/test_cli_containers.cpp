// quilvane-cli on raw, SAD and IMD files and on gzip and zip archives: info and convert.

#include <gtest/gtest.h>

#include "CliRun.h"

using namespace quilvane;

namespace {

using clitest::RunCli;
using clitest::Value;
using nlohmann::json;

const std::string Solo180 = test::RealFixture("programandala-net__solo-forth__disk_0_boot.180.dsk");
const std::string Hello = test::RealFixture("ha1tch__plus3__hello.dsk");

// The info --json object without what names the file and its container.
json Comparable(json Object) {
  // Object is a copy, so the caller's JSON keeps its file name and rows.
  Object.erase("file");
  json rows = json::array();
  for (const auto& row : Object.at("image"))
    if (row.at(0) != "Format" && row.at(0) != "Container") rows.push_back(row);
  // A gzipped image says "Standard DSK in gzip" where the plain one says "Standard DSK", so the
  // Container row has to go before two objects can be equal.
  Object["image"] = rows;
  return Object;
}

// A one-sided 40-track image with a data error on track 2, saved as an extended DSK.
std::string ErrorImage(const test::TempDir& Dir) {
  auto image = test::MakeImage(1, 40, 9, 512);
  // Indexes count from zero: Sector[4] is the fifth sector of the track, reported as ID 5 by the
  // convert test.
  TDSKSector& sector = *image->Disk().Side[0]->Track[2]->Sector[4];
  // 0x20 is the 32 that the refusal message prints for both ST1 and ST2.
  sector.FDCStatus[1] = sector.FDCStatus[2] = 0x20;
  const std::string path = Dir.File("error.dsk");
  // EXPECT and not ASSERT, since a fatal assertion returns void and cannot be used in a function
  // that returns a string.
  EXPECT_TRUE(image->SaveFile(path, diExtendedDSK, true, false));
  return path;
}

}  // namespace

TEST(CliContainers, GzipAndZipGiveTheSameInfoAsThePlainFile) {
  REQUIRE_PEER("gzip");
  REQUIRE_PEER("zip");
  test::TempDir dir;
  const std::string solo = dir.File("solo.dsk"), hello = dir.File("hello.dsk");
  std::filesystem::copy_file(Solo180, solo);
  std::filesystem::copy_file(Hello, hello);
  test::WriteFile(dir.File("readme.txt"), {'h', 'i', '\n'});
  // gzip -k leaves solo.dsk in place for the zip and for the plain reading below. The folder
  // checks that a member is named with its path inside the archive.
  ASSERT_EQ(test::Run("cd " + test::Quote(dir.Path().string()) +
                      " && gzip -k solo.dsk && mkdir Disks && cp hello.dsk "
                      "Disks/ && zip -q both.zip solo.dsk Disks/hello.dsk readme.txt")
                .Exit,
            0);
  const json plainSolo = clitest::InfoJson(solo), plainHello = clitest::InfoJson(hello);

  const json gz = clitest::InfoJson(dir.File("solo.dsk.gz"));
  ASSERT_TRUE(gz.at("loaded").get<bool>()) << gz.dump();
  EXPECT_EQ(Value(gz.at("image"), "Container"), "Standard DSK in gzip");
  EXPECT_EQ(Comparable(gz), Comparable(plainSolo));

  const std::string zip = dir.File("both.zip");
  const clitest::Result r = RunCli({"info", "--json", zip});
  EXPECT_EQ(r.Exit, 0);
  const json all = json::parse(r.Out);
  // The readme adds no object, so three members give two. The check is fatal because the lines
  // below index both entries.
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].at("file"), zip + ": solo.dsk");
  EXPECT_EQ(all[1].at("file"), zip + ": Disks/hello.dsk");
  EXPECT_EQ(Value(all[0].at("image"), "Container"), "Standard DSK in zip");
  EXPECT_EQ(Value(all[1].at("image"), "Container"), "Extended DSK in zip");
  EXPECT_EQ(Comparable(all[0]), Comparable(plainSolo));
  EXPECT_EQ(Comparable(all[1]), Comparable(plainHello));
  // A member that is no image is a note on stderr; the exit status above stays 0 because the other
  // members loaded.
  EXPECT_NE(r.Err.find("quilvane-cli: " + zip + ": note: readme.txt: skipped: Not a disk image."), std::string::npos)
      << r.Err;
}

TEST(CliContainers, DamagedAndHostileArchivesAreRefusedPlainly) {
  REQUIRE_PEER("gzip");
  REQUIRE_PEER("zip");
  test::TempDir dir;
  const std::string solo = dir.File("solo.dsk");
  std::filesystem::copy_file(Solo180, solo);
  // 70 MB of zeros packs into a few kilobytes.
  ASSERT_EQ(test::Run("cd " + test::Quote(dir.Path().string()) +
                      " && gzip -k solo.dsk && zip -q solo.zip solo.dsk && head -c 73400320 /dev/zero > zeros.img && "
                      "zip -q bomb.zip zeros.img && gzip -k zeros.img && rm zeros.img")
                .Exit,
            0);
  // The archives are read into memory once, and each damaged file below is written from its own
  // copy, so one kind of damage never mixes with another.
  const std::vector<uint8_t> gz = test::ReadFile(dir.File("solo.dsk.gz")), zip = test::ReadFile(dir.File("solo.zip"));
  test::WriteFile(dir.File("cut.dsk.gz"), std::vector<uint8_t>(gz.begin(), gz.begin() + gz.size() / 2));
  test::WriteFile(dir.File("cut.zip"), std::vector<uint8_t>(zip.begin(), zip.begin() + zip.size() / 2));
  // A zip local header has 30 fixed bytes and the name solo.dsk adds 8, so offset 100 also leaves
  // room for extra fields before the data.
  std::vector<uint8_t> flipped = zip;
  flipped[100] ^= 0xFF;  // inside the member's data
  test::WriteFile(dir.File("flipped.zip"), flipped);
  struct Case {
    const char* File;
    const char* Says;
  };
  // zeros.img is 73400320 bytes, 70 times 1048576, just past the limit of 64 MB. It is tried both
  // as a zip member, where the message is a note about that member, and as a gzip file, where the
  // whole file is refused.
  const Case cases[] = {
      {"cut.dsk.gz", "The gzip file is cut short."},
      {"cut.zip", "The zip archive is damaged or cut short"},
      {"flipped.zip", "The zip archive is damaged"},
      {"bomb.zip", "bomb.zip: note: zeros.img: skipped: it inflates to more than 64 MB; it is refused."},
      {"zeros.img.gz", "The gzip file inflates to more than 64 MB; it is refused."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.File);
    const clitest::Result r = RunCli({"info", dir.File(c.File)});
    // bomb.zip also ends with 3: its one member is skipped, so no image is left to show.
    EXPECT_EQ(r.Exit, 3);
    EXPECT_NE(r.Err.find(c.Says), std::string::npos) << r.Err;
    EXPECT_EQ(r.Out, "");
  }
}

TEST(CliContainers, InfoNamesTheContainerAndTakesARawFormat) {
  test::TempDir dir;
  const std::string mgt = dir.File("game.dsk"), pc = dir.File("pc.img");
  // 819200 bytes are 160 tracks of 10 sectors of 512 bytes. The content is all zeros and the name
  // ends in .dsk, so neither a signature nor the extension points to a raw image.
  test::WriteFile(mgt, std::vector<uint8_t>(819200, 0));
  // 368640 bytes fit 9 sectors of 512 bytes on 40 tracks of two sides as well as on 80 tracks of
  // one, so the size alone cannot settle the geometry.
  test::WriteFile(pc, std::vector<uint8_t>(368640, 0xE5));
  const json info = clitest::InfoJson(mgt);
  EXPECT_EQ(Value(info.at("image"), "Container"), "Raw (MGT)");
  EXPECT_EQ(Value(info.at("image"), "Tracks total"), "160");
  EXPECT_EQ(Value(info.at("image"), "File size"), "819200 bytes");

  clitest::Result r = RunCli({"info", pc});
  EXPECT_EQ(r.Exit, 3);
  EXPECT_NE(r.Err.find("more than one geometry; choose its format (mgt800, mgt800-img, pcw720,"), std::string::npos)
      << r.Err;
  // The same file loads once the format is named; the Container row then shows the label 360K and
  // not the option's name ibm360.
  r = RunCli({"info", "--format", "ibm360", pc});
  EXPECT_EQ(r.Exit, 0) << r.Err;
  EXPECT_NE(r.Out.find("  Container           Raw (360K)\n"), std::string::npos) << r.Out;
  // An unknown format name is a usage error, status 2, unlike the 3 given above for a file that
  // could not be read.
  r = RunCli({"info", "--format", "mgt", pc});
  EXPECT_EQ(r.Exit, 2);
  EXPECT_NE(r.Err.find("--format: \"mgt\" is not a format"), std::string::npos);
}

TEST(CliContainers, ConvertRefusesWhatTheTargetCannotHoldUnlessLossy) {
  test::TempDir dir;
  const std::string in = ErrorImage(dir);
  const std::string raw = dir.File("out.img"), imd = dir.File("out.imd");

  // A refusal must come before the output is created, hence the check that no file exists. The
  // message gives the number of sectors affected and where the first one is.
  clitest::Result r = RunCli({"convert", in, raw});
  EXPECT_EQ(r.Exit, 3);
  EXPECT_FALSE(std::filesystem::exists(raw));
  EXPECT_NE(r.Err.find("out.img: the target cannot hold:\n  FDC status errors that a raw image cannot record: 1 "
                       "sector, the first at side 0 track 2 ID 5 (ST1 32, ST2 32)\n"),
            std::string::npos)
      << r.Err;
  EXPECT_NE(r.Err.find("nothing written; convert with --lossy to write it anyway"), std::string::npos);

  r = RunCli({"convert", in, raw, "--lossy"});
  EXPECT_EQ(r.Exit, 0) << r.Err;
  EXPECT_NE(r.Err.find("warning: the target does not keep:\n  FDC status errors"), std::string::npos) << r.Err;
  // 40 tracks of 9 sectors of 512 bytes make 184320 bytes: the sector with the error still takes
  // its full place in the raw file.
  EXPECT_EQ(std::filesystem::file_size(raw), 184320u);

  // IMD keeps the error: nothing to list, and it reads back the same.
  r = RunCli({"convert", in, imd});
  EXPECT_EQ(r.Exit, 0) << r.Err;
  EXPECT_EQ(r.Err, "");
  const json a = clitest::InfoJson(in), b = clitest::InfoJson(imd);
  EXPECT_EQ(Value(b.at("image"), "Container"), "IMD");
  // Only the sides are compared, as the image rows name the container and differ between DSK and
  // IMD.
  EXPECT_EQ(b.at("sides"), a.at("sides"));

  // --to wins over the extension; IMD to DSK and back.
  const std::string sad = dir.File("out.bin"), back = dir.File("back.dsk");
  // The .bin name suggests no format, so --to decides it. The input is the raw file written with
  // --lossy above, so the order of these steps matters.
  EXPECT_EQ(RunCli({"convert", raw, sad, "--to", "sad"}).Exit, 0);
  EXPECT_EQ(Value(clitest::InfoJson(sad).at("image"), "Container"), "SAD");
  r = RunCli({"convert", imd, back, "--extended"});
  EXPECT_EQ(r.Exit, 0) << r.Err;
  // The error sector has now gone from DSK to IMD and back, and the sides must still equal those
  // of the first image.
  EXPECT_EQ(clitest::InfoJson(back).at("sides"), a.at("sides"));
  EXPECT_EQ(RunCli({"convert", in, sad, "--to", "tape"}).Exit, 2);
}

TEST(CliContainers, ConvertChoosesOneImageOfAnArchive) {
  REQUIRE_PEER("zip");
  test::TempDir dir;
  std::filesystem::copy_file(Solo180, dir.File("solo.dsk"));
  std::filesystem::copy_file(Hello, dir.File("hello.dsk"));
  ASSERT_EQ(test::Run("cd " + test::Quote(dir.Path().string()) + " && zip -q both.zip solo.dsk hello.dsk").Exit, 0);
  const std::string zip = dir.File("both.zip"), out = dir.File("out.dsk");
  // With two images and no --member the command does not pick the first; it stops with status 2
  // and lists the names that can be chosen.
  clitest::Result r = RunCli({"convert", zip, out, "--extended"});
  EXPECT_EQ(r.Exit, 2);
  EXPECT_NE(r.Err.find("the archive holds 2 images; choose one with --member:\n  " + zip + ": solo.dsk\n  " + zip +
                       ": hello.dsk"),
            std::string::npos)
      << r.Err;
  r = RunCli({"convert", zip, out, "--extended", "--member", "hello.dsk"});
  EXPECT_EQ(r.Exit, 0) << r.Err;
  // Comparing with the fixture shows that the second member was converted, not the first in the
  // archive.
  EXPECT_EQ(clitest::InfoJson(out).at("sides"), clitest::InfoJson(Hello).at("sides"));
}

TEST(CliContainers, ConvertNeverWritesOverAnArchiveNorUnderAnArchivesName) {
  REQUIRE_PEER("zip");
  test::TempDir dir;
  std::filesystem::copy_file(Solo180, dir.File("solo.dsk"));
  std::filesystem::copy_file(Hello, dir.File("hello.dsk"));
  ASSERT_EQ(test::Run("cd " + test::Quote(dir.Path().string()) + " && zip -q both.zip solo.dsk hello.dsk").Exit, 0);
  const std::string zip = dir.File("both.zip");
  // Kept so that each refused convert can be checked to have left the archive byte for byte as it
  // was.
  const std::vector<uint8_t> before = test::ReadFile(zip);
  // The zip given again as the output, under its own name or another that is the same file.
  std::filesystem::create_symlink(zip, dir.File("link.bin"));
  // The two outputs are refused for different reasons. The first has a .zip name, which is enough;
  // link.bin has an ordinary name, so it has to be recognised as the same file as the input.
  const std::pair<std::string, std::string> overs[] = {
      {zip, "convert writes no zip or gzip archives"},
      {dir.File("link.bin"),
       "the archive the image is read from (2 images); writing over it would replace the whole archive. Nothing "
       "written"}};
  for (const auto& [out, says] : overs) {
    SCOPED_TRACE(out);
    const clitest::Result r = RunCli({"convert", zip, out, "--member", "hello.dsk", "--extended"});
    EXPECT_EQ(r.Exit, 3);
    EXPECT_NE(r.Err.find(says), std::string::npos) << r.Err;
    EXPECT_EQ(test::ReadFile(zip), before);
  }
  // A gzip file named like any other is one archive too.
  ASSERT_EQ(test::Run("gzip -c " + test::Quote(dir.File("solo.dsk")) + " > " + test::Quote(dir.File("solo.bin"))).Exit,
            0);
  // Neither name says gzip, so the input must be known by its content. The message counts 1 image,
  // in the singular.
  clitest::Result r = RunCli({"convert", dir.File("solo.bin"), dir.File("solo.bin"), "--extended"});
  EXPECT_EQ(r.Exit, 3);
  EXPECT_NE(r.Err.find("(1 image); writing over it"), std::string::npos) << r.Err;

  // No target writes an archive: a plain file under a .zip or .gz name is refused.
  const std::vector<std::vector<std::string>> named = {
      {"out.zip", "--extended"}, {"out.dsk.gz", "--standard"}, {"OUT.ZIP"}, {"out.img.gz", "--to", "raw"}};
  // The first string of each row is the output name and the rest are options. OUT.ZIP has no
  // options and checks that the extension is matched without regard to case.
  for (const std::vector<std::string>& args : named) {
    SCOPED_TRACE(args[0]);
    std::vector<std::string> command = {"convert", dir.File("solo.dsk"), dir.File(args[0])};
    command.insert(command.end(), args.begin() + 1, args.end());
    r = RunCli(command);
    EXPECT_EQ(r.Exit, 3);
    EXPECT_NE(r.Err.find("convert writes no zip or gzip archives"), std::string::npos) << r.Err;
    EXPECT_FALSE(std::filesystem::exists(dir.File(args[0])));
  }
}

TEST(CliContainers, ConvertToImdWritesWhatReadsBackAndARawReadSaysItsGeometry) {
  test::TempDir dir;
  // Every sector code 6 holding 512 bytes: padded, a track would hold 73728 bytes.
  auto image = test::MakeImage(1, 40, 9, 512);
  // Size code 6 stands for 128 << 6 = 8192 bytes, and nine such sectors give the 73728 of the
  // comment above. The data itself stays at 512 bytes a sector.
  for (auto& track : image->Disk().Side[0]->Track)
    for (auto& sector : track->Sector) sector->FDCSize = 6;
  const std::string in = dir.File("n6.dsk"), imd = dir.File("n6.imd");
  ASSERT_TRUE(image->SaveFile(in, diExtendedDSK, true, false));
  // The options stand before the paths here, while the other converts put them after. --lossy is
  // needed because the size codes are lost.
  clitest::Result r = RunCli({"convert", "--to", "imd", "--lossy", in, imd});
  EXPECT_EQ(r.Exit, 0) << r.Err;
  EXPECT_NE(r.Err.find("size codes that IMD cannot keep"), std::string::npos) << r.Err;
  // Reading the file back is the point of the test: a convert that exits with 0 must leave an IMD
  // file that info can load.
  r = RunCli({"info", imd});
  EXPECT_EQ(r.Exit, 0) << r.Err;

  // A raw file records no geometry: reading one says which was assumed and how to choose.
  const std::string raw = dir.File("solo.img");
  ASSERT_EQ(RunCli({"convert", Solo180, raw, "--lossy"}).Exit, 0);
  r = RunCli({"info", raw});
  EXPECT_EQ(r.Exit, 0) << r.Err;
  EXPECT_NE(r.Err.find("note: A raw image records no geometry; read by its size as pcw180: 1 side of 40 tracks "
                       "of 9 sectors of 512 bytes, IDs 1-9; the same size also fits cpcdata, cpcsys."),
            std::string::npos)
      << r.Err;
  // The hint offers the other geometries of the same size and leaves out pcw180, the one already
  // used.
  EXPECT_NE(r.Err.find("note: to read it by another geometry, pass --format cpcdata or cpcsys"), std::string::npos)
      << r.Err;
  // A size only one geometry has needs no choice.
  const std::string raw720 = dir.File("solo720.img");
  ASSERT_EQ(
      RunCli({"convert", test::RealFixture("programandala-net__solo-forth__disk_0_boot.720.dsk"), raw720, "--lossy"})
          .Exit,
      0);
  r = RunCli({"info", raw720});
  EXPECT_NE(r.Err.find("read by its size as pcw720: 2 sides of 80 tracks of 9 sectors of 512 bytes, IDs 1-9.\n"),
            std::string::npos)
      << r.Err;
  // With no other geometry of that size there is nothing to choose, so the hint about --format
  // must be absent.
  EXPECT_EQ(r.Err.find("--format"), std::string::npos) << r.Err;
  r = RunCli({"info", raw, "--format", "cpcsys"});
  EXPECT_EQ(r.Exit, 0) << r.Err;
  // Naming the format leaves nothing assumed, so the notes go as well and stderr is empty.
  EXPECT_EQ(r.Err, "");
}

TEST(CliContainers, ConvertSaysAloneWhatCannotBeWrittenAtAll) {
  test::TempDir dir;
  // 1024-byte sectors, five to a track, on one side: a layout that DSK can store but that no raw
  // geometry matches.
  auto image = test::MakeImage(1, 40, 5, 1024);
  image->Disk().Side[0]->Track[3]->GapLength = 82;  // a loss that --lossy would pass
  const std::string in = dir.File("odd.dsk"), out = dir.File("odd.img");
  ASSERT_TRUE(image->SaveFile(in, diExtendedDSK, true, false));
  // Both runs must end alike. --lossy accepts the loss of details such as the gap length, but it
  // cannot supply a geometry that does not exist.
  for (const bool lossy : {false, true}) {
    SCOPED_TRACE(lossy);
    std::vector<std::string> args = {"convert", in, out};
    if (lossy) args.push_back("--lossy");
    const clitest::Result r = RunCli(args);
    EXPECT_EQ(r.Exit, 3);
    EXPECT_NE(r.Err.find("odd.img: No raw geometry holds 1 side of 5 sectors of 1024 bytes"), std::string::npos)
        << r.Err;
    EXPECT_NE(r.Err.find("Save it as DSK, SAD or IMD instead. Nothing written."), std::string::npos) << r.Err;
    // Even without the option the message must not suggest --lossy, since following that advice
    // would fail again; nor may the gap length be listed as if it were the obstacle.
    EXPECT_EQ(r.Err.find("--lossy"), std::string::npos) << r.Err;
    EXPECT_FALSE(std::filesystem::exists(out));
  }
}
