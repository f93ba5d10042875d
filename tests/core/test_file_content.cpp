// A disk's file as the window and cat both show it: the header's facts handed to the
// decoders, screens of the wrong size refused with a reason, and listings tokenised
// into programs whose header the machine loads them by.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CpmFileSystem.h"
#include "DskFormatSpecification.h"
#include "DskImage.h"
#include "FileContent.h"
#include "FileHeaders.h"

using namespace quilvane;

namespace {

// ContentSourceOf turns the header and the file name into the source that both the dialect choice
// and the lister work from. After Type changes, the test calls it again instead of reusing the
// protected source.
TEST(FileContent, TheHeaderDecidesTheListingsDialectAndItsFacts) {
  TFileHeader amsdos;
  amsdos.Kind = fhAmsdos;
  amsdos.Type = 1;  // protected BASIC
  amsdos.Load = 0x0170;
  const TContentSource protectedBasic = ContentSourceOf(amsdos, "GAME.BAS");
  EXPECT_EQ(protectedBasic.Origin, TContentSource::coAmsdos);
  EXPECT_EQ(DefaultBasicDialect(protectedBasic, cvHex), bdLocomotive);
  // The same bytes are listed under both types, so the header alone accounts for the refusal: Type
  // 1 gives nothing decoded, Type 0 gives the text.
  const std::vector<uint8_t> program = {0x06, 0x00, 0x0A, 0x00, 0xC5, 0x00, 0x00, 0x00};  // 10 REM
  EXPECT_FALSE(ListBasicFile(bdLocomotive, protectedBasic, program).Decoded);
  amsdos.Type = 0;
  EXPECT_EQ(ListBasicFile(bdLocomotive, ContentSourceOf(amsdos, "GAME.BAS"), program).Joined(), "10 REM\n");

  TFileHeader plus3;
  plus3.Kind = fhPlus3dos;
  plus3.Type = Plus3Program;
  plus3.Load = 0x8000;
  plus3.Exec = 6;  // program length: the variables after it are not listed
  // Exec is 6, so the program ends with the 0x0D. The three bytes from 0x41 on stand where the
  // variables would, and must add nothing to the listing.
  const std::vector<uint8_t> sinclair = {0x00, 0x0A, 0x02, 0x00, 0xEA, 0x0D, 0x41, 0x00, 0x00};
  const TContentSource source = ContentSourceOf(plus3, "P.BAS");
  EXPECT_EQ(DefaultBasicDialect(source, cvHex), bdSinclair);
  const TContentText listing = ListBasicFile(bdSinclair, source, sinclair);
  EXPECT_EQ(listing.Joined(), "10 REM\n");
  // The chooser's own pick wins over the header's machine.
  EXPECT_EQ(DefaultBasicDialect(source, cvLocoBasic), bdLocomotive);
}

// Two bytes must give two instructions, at 0x4000 and 0x4001, so Exec falls on the second.
// Comparing with a direct DisassembleZ80 call checks the base and entry handed on without fixing
// the text of the listing here.
TEST(FileContent, DisassemblyStartsAtTheLoadAddressWithTheEntryMarked) {
  TFileHeader h;
  h.Kind = fhAmsdos;
  h.Type = AmsdosBinary;
  h.Load = 0x4000;
  h.Exec = 0x4001;
  const std::vector<uint8_t> code = {0x00, 0xC9};
  const TDisassembly d = DisassembleFile(ContentSourceOf(h, "X.BIN"), code);
  ASSERT_EQ(d.Instructions.size(), 2u);
  EXPECT_EQ(d.Instructions[0].Address, 0x4000);
  EXPECT_EQ(d.Joined(), DisassembleZ80(code, 0x4000, uint16_t{0x4001}).Joined());
}

TEST(FileContent, ScreensOfTheWrongSizeAreRefusedWithTheReason) {
  struct Case {
    TScreenMachine Machine;
    int Mode;
    size_t Size;
    bool Drawn;
    int Width, Height;
    const char* Reason;
  };
  // The sizes stand close to the limits: a CPC screen passes at 16000 bytes and fails at 15999, a
  // Spectrum one fails with a byte too many, a SAM one with a byte too few. A mode the machine
  // lacks is refused even at a size that fits.
  const Case cases[] = {
      {scCpc, 1, 16384, true, 640, 400, ""},
      {scCpc, 0, 16000, true, 640, 400, ""},
      {scCpc, 2, 15999, false, 0, 0, "15999 bytes where a screen dump holds 16384"},
      {scCpc, 3, 16384, false, 0, 0, "modes 0, 1 and 2"},
      {scSpectrum, 0, 6912, true, 512, 384, ""},
      {scSpectrum, 0, 6913, false, 0, 0, "where a SCREEN$ holds 6912"},
      {scSam, 4, 24576, true, 512, 384, ""},
      {scSam, 4, 24575, false, 0, 0, "where it needs 24576"},
      {scSam, 0, 24576, false, 0, 0, "modes 1 to 4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(ScreenMachineName(c.Machine)) + " " + std::to_string(c.Mode) + " " +
                 std::to_string(c.Size));
    const std::vector<uint8_t> bytes(c.Size, 0x55);
    // The last argument asks for the monitor's proportions: with it CPC modes 0 and 1 both come
    // out 640 by 400.
    const TPicture p = DrawScreenFile(c.Machine, c.Mode, bytes, true);
    EXPECT_EQ(p.Decoded, c.Drawn);
    EXPECT_EQ(p.Width, c.Width);
    EXPECT_EQ(p.Height, c.Height);
    if (!c.Drawn) {
      // The fatal form is needed because the next line reads Notes[0].
      ASSERT_EQ(p.Notes.size(), 1u);
      EXPECT_NE(p.Notes[0].find(c.Reason), std::string::npos) << p.Notes[0];
    }
  }
  // One pixel per pixel without the monitor's proportions.
  EXPECT_EQ(DrawScreenFile(scCpc, 0, std::vector<uint8_t>(16384), false).Width, 160);
}

TEST(FileContent, AListingBecomesAProgramWithTheHeaderItsMachineLoads) {
  TCpmAddRequest loco;
  ASSERT_EQ(TokeniseListingInto(bdLocomotive, "10 PRINT \"HI\"\n", loco), "");
  EXPECT_EQ(loco.Header, fhAmsdos);
  EXPECT_EQ(loco.HeaderType, AmsdosBasic);
  EXPECT_EQ(loco.Load, 0x0170);
  // Data holds the tokenised bytes alone; the header's facts travel in the request's other fields.
  EXPECT_EQ(loco.Data, TokeniseLocomotiveBasic("10 PRINT \"HI\"\n").Bytes);

  TCpmAddRequest sinclair;
  ASSERT_EQ(TokeniseListingInto(bdSinclair, "10 PRINT \"HI\"\n", sinclair), "");
  EXPECT_EQ(sinclair.Header, fhPlus3dos);
  EXPECT_EQ(sinclair.HeaderType, Plus3Program);
  EXPECT_EQ(sinclair.Load, 0x8000);  // no auto-start line
  EXPECT_EQ(sinclair.Data, TokeniseSinclairBasic("10 PRINT \"HI\"\n").Bytes);

  TCpmAddRequest refused;
  // The second line has no line number. The reason counts lines of the text, and Data stays empty
  // although the first line was good.
  const std::string why = TokeniseListingInto(bdLocomotive, "10 PRINT\nPRINT 2\n", refused);
  EXPECT_NE(why.find("line 2"), std::string::npos) << why;
  EXPECT_TRUE(refused.Data.empty());
  EXPECT_EQ(TokeniseListingInto(bdLocomotive, "\n\n", refused), "holds no BASIC line");
  EXPECT_NE(TokeniseListingInto(bdSam, "10 PRINT\n", refused), "");
}

TEST(FileContent, TheDisksBasicFollowsItsFilesThenItsFormat) {
  struct Case {
    int32_t Row;
    TFileHeaderKind Header;
    TBasicDialect Dialect;
  };
  // Rows of the built-in formats: 0 PCW/+3, 2 CPC system, 3 CPC data.
  const Case cases[] = {{0, fhNone, bdSinclair},
                        {2, fhNone, bdLocomotive},
                        {3, fhNone, bdLocomotive},
                        {3, fhPlus3dos, bdSinclair},
                        {0, fhAmsdos, bdLocomotive}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Row * 10 + c.Header);
    TDSKImage image;
    image.Disk().Format(TDSKFormatSpecification(c.Row));
    std::string message;
    auto fs = TCpmFileSystem::Open(image, message);
    ASSERT_TRUE(fs) << message;
    // Without a file the format decides alone. With one, its header wins: row 3 gives Locomotive
    // when empty and Sinclair once it holds a +3DOS file.
    if (c.Header != fhNone) {
      TCpmAddRequest request;
      ASSERT_TRUE(ParseCpmName("A.BIN", request.Name));
      request.Data = {1, 2, 3};
      request.Header = c.Header;
      request.HeaderType = c.Header == fhAmsdos ? AmsdosBinary : Plus3Code;
      ASSERT_EQ(fs->AddFile(request), "");
    }
    EXPECT_EQ(DiskBasicDialect(*fs), c.Dialect);
  }
}

}  // namespace
