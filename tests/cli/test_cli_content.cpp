// cat and screen on real and freshly made images: listings, hex, disassembly, PNG
// pictures read back pixel by pixel, and plain refusals that write nothing.

#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>

#include "CliRun.h"

using clitest::RunCli;

namespace {

// Each byte passes through uint8_t first because char may be signed: a byte such as 0x89 would
// otherwise widen with its upper bits set and spoil the bytes above it. At + 3 must lie inside S.
uint32_t Big32(const std::string& S, size_t At) {
  return static_cast<uint32_t>(static_cast<uint8_t>(S[At])) << 24 |
         static_cast<uint32_t>(static_cast<uint8_t>(S[At + 1])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(S[At + 2])) << 8 | static_cast<uint8_t>(S[At + 3]);
}

struct TPng {
  uint32_t Width = 0, Height = 0;
  std::vector<uint8_t> Rgba;  // filter bytes removed
  // Starts true and is cleared by the first chunk whose stored CRC differs; nothing sets it back,
  // so one test after reading covers the whole picture.
  bool CrcsHold = true;
};

// Reads the PNG the screen command writes (one IDAT, filter 0 rows).
TPng ReadPng(const std::string& Path) {
  // Checks in here are EXPECT, not ASSERT, because gtest's ASSERT needs a function returning void.
  // Reading therefore goes on after a failure, and callers assert Width and Height before they
  // index Rgba.
  const std::vector<uint8_t> bytes = test::ReadFile(Path);
  const std::string s(bytes.begin(), bytes.end());
  TPng png;
  EXPECT_EQ(s.substr(0, 8), std::string("\x89PNG\r\n\x1A\n", 8));
  std::string idat;
  // A chunk is a 4-byte length, a 4-byte type, the data and a 4-byte CRC, so 12 bytes is the
  // smallest that can still follow.
  for (size_t at = 8; at + 12 <= s.size();) {
    const uint32_t length = Big32(s, at);
    const std::string type = s.substr(at + 4, 4);
    const std::string data = s.substr(at + 8, length);
    // The CRC covers the type and the data but not the length field, hence the start at at + 4 and
    // the count of length + 4.
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(s.data() + at + 4), length + 4);
    if (crc != Big32(s, at + 8 + length)) png.CrcsHold = false;
    if (type == "IHDR") {
      png.Width = Big32(data, 0);
      png.Height = Big32(data, 4);
      // Bit depth 8, colour type 6 (RGBA), then zeros for compression, filter method and no
      // interlacing. The explicit count of 5 keeps the zeros, at which a plain C string would end.
      EXPECT_EQ(data.substr(8, 5), std::string("\x08\x06\x00\x00\x00", 5));
    }
    if (type == "IDAT") idat += data;
    at += 12 + length;
  }
  // Every row has one filter byte before its pixels: 320 x 200 gives (320 * 4 + 1) * 200 = 256200
  // bytes.
  std::vector<uint8_t> raw((png.Width * 4 + 1) * png.Height);
  // Goes in as the room available and comes back as the bytes inflated, so comparing it with
  // raw.size() afterwards catches a stream that is too short.
  uLongf size = raw.size();
  EXPECT_EQ(uncompress(raw.data(), &size, reinterpret_cast<const Bytef*>(idat.data()), idat.size()), Z_OK);
  EXPECT_EQ(size, raw.size());
  for (uint32_t y = 0; y < png.Height; ++y) {
    // Filter 0 stores the row's bytes unchanged; only then is dropping the filter byte enough to
    // get the pixels.
    EXPECT_EQ(raw[y * (png.Width * 4 + 1)], 0);
    png.Rgba.insert(png.Rgba.end(), raw.begin() + y * (png.Width * 4 + 1) + 1,
                    raw.begin() + (y + 1) * (png.Width * 4 + 1));
  }
  return png;
}

TEST(CliContent, ListsTokenisedBasicAndShowsHexAndCode) {
  test::TempDir dir;
  const std::string image = dir.File("cpc.dsk");
  ASSERT_EQ(RunCli({"new", image, "--format", "3"}).Exit, 0);
  const std::string listing =
      "10 MODE 1:BORDER 0:INK 0,0\n20 FOR i=1 TO 10:PRINT \"Line\";i:NEXT\n30 IF INKEY$=\"\" THEN 30 ELSE CALL &BB18\n";
  test::WriteFile(dir.File("menu.bas"), std::vector<uint8_t>(listing.begin(), listing.end()));
  clitest::Result r = RunCli({"put", image, dir.File("menu.bas"), "--tokenise"});
  ASSERT_EQ(r.Exit, 0) << r.Err;
  r = RunCli({"cat", image, "MENU.BAS"});
  EXPECT_EQ(r.Exit, 0) << r.Err;
  EXPECT_EQ(r.Out, listing);
  EXPECT_EQ(r.Err, "");
  // On the disk: an AMSDOS BASIC header and the tokenised lines, the first one by hand.
  r = RunCli({"ls", image});
  // The column spacing is part of the check. The size of 81 is the same count that get returns
  // below.
  EXPECT_NE(r.Out.find("MENU.BAS     0    81  BASIC  0170        0000"), std::string::npos) << r.Out;
  r = RunCli({"get", image, "MENU.BAS", "-o", "-"});
  const std::vector<uint8_t> first = {0x12, 0x00, 0x0A, 0x00, 0xAD, 0x20, 0x0F, 0x01, 0x82,
                                      0x20, 0x0E, 0x01, 0xA2, 0x20, 0x0E, 0x2C, 0x0E, 0x00};
  // The 81 bytes are the program alone, without the 128-byte AMSDOS header. This has to be an
  // ASSERT, since the next two checks index up to byte 79.
  ASSERT_EQ(r.Out.size(), 81u);
  EXPECT_EQ(std::vector<uint8_t>(r.Out.begin(), r.Out.begin() + 18), first);
  EXPECT_EQ(r.Out.substr(79), std::string(2, '\0'));

  // The last byte, 0xDD, is a Z80 prefix with no instruction after it, so the disassembly has to
  // show it as data.
  test::WriteFile(dir.File("code.bin"), {0x21, 0x00, 0xC0, 0x3E, 0xFF, 0x77, 0xC9, 0xDD});
  ASSERT_EQ(
      RunCli({"put", image, dir.File("code.bin"), "--amsdos", "binary", "--load", "&8000", "--exec", "&8003"}).Exit, 0);
  r = RunCli({"cat", image, "CODE.BIN"});
  EXPECT_EQ(r.Exit, 0) << r.Err;
  // No --as is given: the addresses start at the load address in the header, and the entry mark
  // stands at &8003, just after the three-byte first instruction.
  EXPECT_EQ(r.Out,
            "8000   21 00 C0     ld hl,0c000h\n"
            "; entry\n"
            "8003 > 3E FF        ld a,0ffh\n"
            "8005   77           ld (hl),a\n"
            "8006   C9           ret\n"
            "8007   DD           defb 0ddh\n");
  // Offsets in the hex view count from the start of the data, not from the load address &8000.
  r = RunCli({"cat", image, "CODE.BIN", "--as", "hex"});
  EXPECT_EQ(r.Out, "000000  21 00 C0 3E FF 77 C9 DD                          !..>.w..\n");
  r = RunCli({"cat", image, "MENU.BAS", "--as", "basic", "--dialect", "sinclair"});
  EXPECT_EQ(r.Exit, 0);  // listed as asked, with what it could not read noted

  // Usage errors and names that match nothing or several.
  EXPECT_EQ(RunCli({"cat", image, "MENU.BAS", "--as", "picture"}).Exit, 2);
  // Arguments that cat does not accept exit with 2, while a well-formed name that matches nothing
  // exits with 1.
  EXPECT_EQ(RunCli({"cat", image, "MENU.BAS", "--dialect", "bbc"}).Exit, 2);
  r = RunCli({"cat", image, "NONE.BAS"});
  EXPECT_EQ(r.Exit, 1);
  EXPECT_NE(r.Err.find("no file matches \"NONE.BAS\""), std::string::npos) << r.Err;
  // Both MENU.BAS and CODE.BIN match by now. The count of 2 depends on the two put commands above.
  r = RunCli({"cat", image, "*.*"});
  EXPECT_EQ(r.Exit, 2);
  EXPECT_NE(r.Err.find("matches 2 files"), std::string::npos) << r.Err;
}

TEST(CliContent, RealDisksListAndProtectedProgramsAreRefused) {
  clitest::Result r =
      RunCli({"cat", test::RealFixture("muckypaws__AmstradCPC__ChoiceCheatsVolume1Encrypted.dsk"), "DISC.BAS"});
  EXPECT_EQ(r.Exit, 0) << r.Err;
  // Guards the index 13 used below; a shorter listing stops the test here.
  ASSERT_GE(clitest::Lines(r.Out).size(), 14u);
  EXPECT_EQ(clitest::Lines(r.Out)[0], "10 ' (C) 1st Choice Software 1989");
  EXPECT_EQ(clitest::Lines(r.Out)[13], "130 b$=INKEY$:IF b$<>\"\" THEN 130");
  r = RunCli({"cat", test::RealFixture("ha1tch__plus3__hello.dsk"), "ALOUETTE.BAS"});
  EXPECT_EQ(r.Exit, 0) << r.Err;
  EXPECT_EQ(clitest::Lines(r.Out)[0], "10 PLAY \"G G F E D D C\"");
  r = RunCli({"cat", test::RealFixture("cpcsdk__rust.cpclib__pirate.dsk"), "#.BIN"});
  EXPECT_EQ(r.Exit, 1);
  // A refusal leaves standard output empty, so a caller that pipes the listing gets no partial
  // program; the reason goes to the error stream.
  EXPECT_EQ(r.Out, "");
  EXPECT_NE(r.Err.find("protected"), std::string::npos) << r.Err;
}

TEST(CliContent, DrawsScreensAsPngPictures) {
  test::TempDir dir;
  const std::string image = dir.File("cpc.dsk");
  ASSERT_EQ(RunCli({"new", image, "--format", "3"}).Exit, 0);
  // Mode 1, pen (x + y) % 4: laid out from the firmware's address and bit order.
  std::vector<uint8_t> screen(16384, 0);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) {
      // Neighbours to the right and below always differ in pen, so a picture shifted by one pixel
      // or one row cannot match.
      const int pen = (x + y) % 4;
      // Four pixels share a byte and 80 bytes make a row; the eight rows of a character line lie
      // 2048 bytes apart. For x = 5, y = 9 that is 80 + 2048 + 1 = 2129. The highest index used is
      // 16335, inside the 16384 bytes.
      uint8_t& b = screen[static_cast<size_t>((y / 8) * 80 + (y % 8) * 2048 + x / 4)];
      // Bit 0 of the pen goes to the high nibble and bit 1 to the low one, leftmost pixel first.
      // Pen 2 at x = 5 sets only 0x08 >> 1 = 0x04.
      if (pen & 1) b = static_cast<uint8_t>(b | (0x80 >> (x % 4)));
      if (pen & 2) b = static_cast<uint8_t>(b | (0x08 >> (x % 4)));
    }
  test::WriteFile(dir.File("title.scr"), screen);
  ASSERT_EQ(RunCli({"put", image, dir.File("title.scr"), "--amsdos", "binary", "--load", "&C000"}).Exit, 0);
  const std::string out = dir.File("title.png");
  clitest::Result r = RunCli({"screen", image, "TITLE.SCR", "-o", out, "--mode", "1"});
  ASSERT_EQ(r.Exit, 0) << r.Err;
  EXPECT_EQ(r.Out, "0:TITLE.SCR -> " + out + " (320 x 200, CPC mode 1)\n");
  const TPng png = ReadPng(out);
  EXPECT_TRUE(png.CrcsHold);
  ASSERT_EQ(png.Width, 320u);
  ASSERT_EQ(png.Height, 200u);
  // Packed as 0xRRGGBB and indexed by pen. No colours are passed to the command, so these are the
  // ones it uses by itself.
  const uint32_t inks[] = {0x000080, 0xFFFF00, 0x00FFFF, 0xFF0000};  // firmware colours 1, 24, 20, 6
  // Counted rather than checked one by one, so that a wrong picture gives one failure and not up
  // to 64000.
  size_t wrong = 0;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) {
      const uint8_t* p = &png.Rgba[static_cast<size_t>(y * 320 + x) * 4];
      const uint32_t rgb = static_cast<uint32_t>(p[0]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[2];
      if (rgb != inks[(x + y) % 4] || p[3] != 255) ++wrong;
    }
  EXPECT_EQ(wrong, 0u);
  // The monitor's proportions, and the other modes' widths.
  ASSERT_EQ(RunCli({"screen", image, "TITLE.SCR", "-o", out, "--aspect"}).Exit, 0);
  // Twice 320 x 200 both ways. Every run writes to the same path, so the ASSERT on each exit code
  // keeps an earlier picture from being read as the new one.
  EXPECT_EQ(ReadPng(out).Width, 640u);
  EXPECT_EQ(ReadPng(out).Height, 400u);
  ASSERT_EQ(RunCli({"screen", image, "TITLE.SCR", "-o", out, "--mode", "0"}).Exit, 0);
  // A row stays 80 bytes in every mode: two pixels a byte make 160, eight make 640.
  EXPECT_EQ(ReadPng(out).Width, 160u);
  ASSERT_EQ(RunCli({"screen", image, "TITLE.SCR", "-o", out, "--mode", "2"}).Exit, 0);
  EXPECT_EQ(ReadPng(out).Width, 640u);
  // The height tells this picture from the --aspect one, which is also 640 wide.
  EXPECT_EQ(ReadPng(out).Height, 200u);

  // What is no screen is refused, and nothing is written.
  test::WriteFile(dir.File("small.bin"), std::vector<uint8_t>(1000, 0x11));
  ASSERT_EQ(RunCli({"put", image, dir.File("small.bin"), "--amsdos", "binary"}).Exit, 0);
  // No command below may create this path; a single success would also spoil the later checks that
  // it does not exist.
  const std::string none = dir.File("none.png");
  r = RunCli({"screen", image, "SMALL.BIN", "-o", none});
  EXPECT_EQ(r.Exit, 1);
  EXPECT_NE(r.Err.find("is not a CPC screen"), std::string::npos) << r.Err;
  EXPECT_FALSE(std::filesystem::exists(none));
  EXPECT_EQ(RunCli({"screen", image, "SMALL.BIN", "-o", none, "--machine", "spectrum"}).Exit, 1);
  EXPECT_FALSE(std::filesystem::exists(none));
  // TITLE.SCR is a good screen, so only the argument can be at fault here: exit 2, against 1 for
  // unsuitable data.
  EXPECT_EQ(RunCli({"screen", image, "TITLE.SCR", "-o", none, "--mode", "3"}).Exit, 2);
  EXPECT_EQ(RunCli({"screen", image, "TITLE.SCR", "-o", none, "--machine", "bbc"}).Exit, 2);
  EXPECT_FALSE(std::filesystem::exists(none));
}

TEST(CliContent, DrawsASpectrumScreenFromAPlus3Disk) {
  test::TempDir dir;
  const std::string image = dir.File("plus3.dsk");
  ASSERT_EQ(RunCli({"new", image, "--format", "0"}).Exit, 0);
  // 6144 bytes of pixels, then 768 attributes, one for each 8 x 8 cell.
  std::vector<uint8_t> screen(6912, 0);
  screen[0] = 0x80;       // (0,0) ink
  // 0x1800 is 6144, the attribute of the top left cell. 0x4A is 01 001 010 in binary: bright,
  // paper 1 (blue), ink 2 (red).
  screen[0x1800] = 0x4A;  // bright red ink on blue paper
  test::WriteFile(dir.File("screen.scr"), screen);
  ASSERT_EQ(RunCli({"put", image, dir.File("screen.scr"), "--plus3dos", "code", "--load", "16384"}).Exit, 0);
  const std::string out = dir.File("s.png");
  // Neither --machine nor --mode is given, so the command has to recognise the Spectrum screen by
  // itself.
  const clitest::Result r = RunCli({"screen", image, "SCREEN.SCR", "-o", out});
  ASSERT_EQ(r.Exit, 0) << r.Err;
  const TPng png = ReadPng(out);
  ASSERT_EQ(png.Width, 256u);
  ASSERT_EQ(png.Height, 192u);
  // The first two pixels as RGBA: the one set bit shows ink, and its clear neighbour shows paper.
  EXPECT_EQ(std::vector<uint8_t>(png.Rgba.begin(), png.Rgba.begin() + 8),
            (std::vector<uint8_t>{0xFF, 0, 0, 255, 0, 0, 0xFF, 255}));
  // A Sinclair BASIC listing goes on as a +3DOS program and lists back.
  const std::string listing = "10 BORDER 0: PRINT AT 1,2;\"\\a\";1.5\n20 GO TO 10\n";
  test::WriteFile(dir.File("boot.bas"), std::vector<uint8_t>(listing.begin(), listing.end()));
  ASSERT_EQ(RunCli({"put", image, dir.File("boot.bas"), "--tokenise", "--plus3dos", "program"}).Exit, 0);
  EXPECT_EQ(RunCli({"cat", image, "BOOT.BAS"}).Out, listing);
}

}  // namespace
