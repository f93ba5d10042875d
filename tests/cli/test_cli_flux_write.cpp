// The commands that change an image, on flux and cell files: an HFE file is written back as
// the HFE version it was (losses listed, --lossy as for raw, SAD and IMD); SCP and MFI
// files are only read, and a change to one is refused plainly, alone.

#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "CliRun.h"
#include "Containers.h"
#include "Flux/Hfe.h"
#include "Flux/TrackCodec.h"
#include "FluxCompare.h"

using namespace quilvane;

namespace {

using clitest::RunCli;

// A 40-track CPC data disk with an empty directory; Overlong makes its last track six
// 1 KB sectors, more than a DD revolution holds.
std::vector<uint8_t> CpcDataDisk(bool Overlong = false) {
  std::vector<uint8_t> tracks;
  std::vector<uint8_t> sizes;
  for (uint8_t t = 0; t < 40; ++t) {
    test::TrackSpec track = test::NineSectorTrack(t, 0, 0xC1, 0xE5);
    if (Overlong && t == 39) {
      track.SizeCode = 3;
      track.Sectors.resize(6);
      for (test::SectorSpec& s : track.Sectors) {
        s.N = 3;
        s.Length = 1024;
        s.Bytes.assign(1024, 0xE5);
      }
    }
    const std::vector<uint8_t> block = test::TrackBlock(track, true);
    sizes.push_back(static_cast<uint8_t>(block.size() / 256));
    test::Append(tracks, block);
  }
  std::vector<uint8_t> file = test::DiskHeader(true, 40, 1, 0, sizes);
  test::Append(file, tracks);
  return file;
}

std::string Signature(const std::string& File) {
  const std::vector<uint8_t> bytes = test::ReadFile(File);
  return bytes.size() < 8 ? "" : std::string(bytes.begin(), bytes.begin() + 8);
}

}  // namespace

// put, ren, attrib, rm and recover change an HFE file in place, in the version it was.
TEST(CliFluxWrite, WritingCommandsWriteAnHfeFileBackInItsVersion) {
  struct TCase {
    std::vector<std::string> To;
    const char* Signature;
  };
  for (const TCase& c : {TCase{{}, "HXCPICFE"}, TCase{{"--to", "hfe3"}, "HXCHFEV3"}}) {
    SCOPED_TRACE(c.Signature);
    test::TempDir dir;
    const std::string dsk = dir.File("disk.dsk"), hfe = dir.File("disk.hfe"), text = dir.File("HI.TXT");
    test::WriteFile(dsk, CpcDataDisk());
    test::WriteFile(text, {'h', 'e', 'l', 'l', 'o', '\n'});
    std::vector<std::string> convert = {"convert", dsk, hfe};
    convert.insert(convert.end(), c.To.begin(), c.To.end());
    ASSERT_EQ(RunCli(convert).Exit, 0);

    const std::vector<std::vector<std::string>> steps = {{"put", hfe, text},
                                                         {"ren", hfe, "HI.TXT", "HO.TXT"},
                                                         {"attrib", hfe, "HO.TXT", "+r"},
                                                         {"attrib", hfe, "HO.TXT", "-r"},
                                                         {"rm", hfe, "HO.TXT"},
                                                         {"recover", hfe, "HO.TXT"}};
    for (const std::vector<std::string>& step : steps) {
      SCOPED_TRACE(step[0]);
      const clitest::Result r = RunCli(step);
      ASSERT_EQ(r.Exit, 0) << r.Err;
      EXPECT_EQ(Signature(hfe), c.Signature);
    }
    const clitest::Result get = RunCli({"get", hfe, "HO.TXT", "-o", "-"});
    ASSERT_EQ(get.Exit, 0) << get.Err;
    EXPECT_EQ(get.Out, "hello\n");
    const clitest::Result ls = RunCli({"ls", hfe});
    EXPECT_NE(ls.Out.find("HO.TXT"), std::string::npos) << ls.Out;
  }
}

// An HFE file whose image this program cannot encode whole (a track recorded longer than a
// revolution at 300 RPM) is left alone on a change, the losses listed, unless --lossy.
TEST(CliFluxWrite, AnHfeFileThatCannotHoldTheChangeNeedsLossy) {
  test::TempDir dir;
  const std::string dsk = dir.File("disk.dsk"), hfe = dir.File("disk.hfe"), text = dir.File("HI.TXT");
  test::WriteFile(dsk, CpcDataDisk(true));
  test::WriteFile(text, {'h', 'i', '\n'});
  ASSERT_EQ(RunCli({"convert", dsk, hfe, "--lossy"}).Exit, 0);
  // Cylinder 39 as a drive turning 9 % slower records it: all six sectors on one revolution.
  flux::THfeFile file;
  ASSERT_EQ(flux::ParseHfe(test::ReadFile(hfe), file), "");
  auto image = LoadImageFile(dsk).Image;
  ASSERT_TRUE(image);
  const flux::TEncodedTrack slow =
      flux::EncodeTrack(*image->Disk().Side[0]->Track[39], {flux::TEncoding::MFM, 109000, 2000});
  ASSERT_TRUE(slow.Limits.empty());
  file.Cylinders[39][0].Cells = slow.Revolutions[0];
  test::WriteFile(hfe, flux::HfeFileBytes(file));
  const std::vector<uint8_t> before = test::ReadFile(hfe);
  ASSERT_EQ(RunCli({"ls", hfe}).Exit, 0);

  const clitest::Result refused = RunCli({"put", hfe, text});
  EXPECT_EQ(refused.Exit, 3);
  EXPECT_NE(refused.Err.find("the file's container cannot hold:"), std::string::npos) << refused.Err;
  EXPECT_NE(refused.Err.find("Cylinder 39 side 0 sector 5"), std::string::npos) << refused.Err;
  EXPECT_NE(refused.Err.find("--lossy"), std::string::npos) << refused.Err;
  EXPECT_EQ(test::ReadFile(hfe), before);

  const clitest::Result lossy = RunCli({"put", "--lossy", hfe, text});
  ASSERT_EQ(lossy.Exit, 0) << lossy.Err;
  EXPECT_NE(lossy.Err.find("warning: the file's container does not keep:"), std::string::npos) << lossy.Err;
  EXPECT_EQ(Signature(hfe), "HXCPICFE");
  EXPECT_EQ(RunCli({"get", hfe, "HI.TXT", "-o", "-"}).Out, "hi\n");
}

// SCP and MFI are read only: a writing command says so alone, before anything the load
// noted (here a wrong checksum), and leaves the file as it was.
TEST(CliFluxWrite, ScpAndMfiFilesAreReadOnly) {
  test::TempDir dir;
  const std::string dsk = dir.File("disk.dsk"), text = dir.File("HI.TXT");
  test::WriteFile(dsk, CpcDataDisk());
  test::WriteFile(text, {'h', 'i', '\n'});
  auto image = LoadImageFile(dsk).Image;
  ASSERT_TRUE(image);
  std::mt19937 random(3);
  std::vector<std::pair<std::string, std::string>> files = {{dir.File("disk.scp"), "SCP"}};
  // A wrong checksum: the load notes it and reads the flux all the same.
  std::vector<uint8_t> scp = test::ScpOfImage(*image, random);
  scp[0x0C] ^= 0xFF;
  test::WriteFile(files[0].first, scp);
  if (test::HavePeer("floptool")) {
    files.emplace_back(dir.File("disk.mfi"), "MFI");
    ASSERT_EQ(test::Run("floptool flopconvert dsk mfi " + test::Quote(dsk) + " " + test::Quote(files[1].first)).Exit,
              0);
  }
  for (const auto& [file, kind] : files) {
    SCOPED_TRACE(kind);
    const clitest::Result ls = RunCli({"ls", file});
    ASSERT_EQ(ls.Exit, 0) << ls.Err;
    if (kind == "SCP") {
      EXPECT_NE(ls.Err.find("note:"), std::string::npos) << ls.Err;
    }
    const std::vector<uint8_t> before = test::ReadFile(file);
    for (const std::vector<std::string>& step : std::vector<std::vector<std::string>>{{"put", file, text},
                                                                                      {"rm", file, "X.TXT"},
                                                                                      {"ren", file, "A", "B"},
                                                                                      {"attrib", file, "X", "+r"},
                                                                                      {"recover", file, "X"}}) {
      SCOPED_TRACE(step[0]);
      const clitest::Result r = RunCli(step);
      EXPECT_EQ(r.Exit, 3);
      EXPECT_EQ(r.Err,
                "quilvane-cli: " + file + ": " + kind + " files are read only here; convert it to DSK or HFE first\n");
      EXPECT_EQ(test::ReadFile(file), before);
    }
  }
}

// convert names what it reads and writes from the format table, and a format it only reads
// is said to be so, whether by OUT's name or by --to, with the targets to choose from.
TEST(CliFluxWrite, ConvertsTextsComeFromTheFormatTable) {
  test::TempDir dir;
  const std::string dsk = dir.File("disk.dsk");
  test::WriteFile(dsk, CpcDataDisk());
  const clitest::Result help = RunCli({"convert", "--help"});
  ASSERT_EQ(help.Exit, 0);
  for (const char* named : {"HFE (.hfe)", "IMD (.imd)", "raw sectors (.img/.raw/.mgt)", "SCP", "MFI"})
    EXPECT_NE(help.Out.find(named), std::string::npos) << named << "\n" << help.Out;
  const std::string targets = "choose --to edsk, dsk, imd, sad, hfe, hfe3 or raw\n";
  struct TCase {
    std::vector<std::string> Args;
    std::string Err;
  };
  const std::string scp = dir.File("out.scp"), mfi = dir.File("out.MFI"), out = dir.File("out");
  const std::vector<TCase> cases = {
      {{"convert", dsk, scp}, "quilvane-cli: convert: " + scp + ": SCP is read only here; " + targets},
      {{"convert", dsk, mfi}, "quilvane-cli: convert: " + mfi + ": MFI is read only here; " + targets},
      {{"convert", dsk, out, "--to", "SCP"}, "quilvane-cli: --to: SCP is read only here; " + targets},
      {{"convert", dsk, out, "--to", "woz"},
       "quilvane-cli: --to: \"woz\" is not one of edsk, extended, dsk, standard, imd, sad, hfe, hfe3, hfev3, raw, mgt, "
       "img\n"},
      {{"convert", dsk, dir.File("out.zip")},
       "quilvane-cli: " + dir.File("out.zip") +
           ": convert writes no zip or gzip archives, and a disk image under an archive's name would not be one; "
           "nothing written. Choose a .dsk, .edsk, .imd, .sad, .hfe, .img, .raw or .mgt name\n"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Args.back());
    const clitest::Result r = RunCli(c.Args);
    EXPECT_NE(r.Exit, 0);
    EXPECT_EQ(r.Err, c.Err);
  }
  EXPECT_FALSE(std::filesystem::exists(scp));
  EXPECT_FALSE(std::filesystem::exists(mfi));
  EXPECT_FALSE(std::filesystem::exists(out));
  // Every name --to takes is in the list a wrong one gets.
  const std::string list = RunCli({"convert", dsk, out, "--to", "woz"}).Err;
  for (const TFileFormat& format : FileFormats())
    for (const TFormatTarget& target : format.Targets) {
      EXPECT_NE(list.find(std::string(" ") + target.Name), std::string::npos) << target.Name;
    }
}
