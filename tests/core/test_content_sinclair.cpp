// Sinclair BASIC (+3DOS) and SAM BASIC listings: LIST's spaces, hidden numbers, the
// escapes zmakebas reads back; and zmakebas (when installed) as the oracle: its
// tokenised output of each source lists as that source.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "Content/Content.h"
#include "DskBuilder.h"

using namespace quilvane;

namespace {

// Checks ListSinclairBasic, TokeniseSinclairBasic and ListSamBasic against program bytes laid out
// by hand and against source text. Line builds one program record, number first, then length, then
// text, and the tests that start from bytes join such records. Two later tests share
// ZmakebasPrograms: one tokenises each source and lists it back, the other has zmakebas tokenise
// it and expects the same listing and the same bytes. Comparing both directions with an outside
// tool catches a mistake that the lister and the tokeniser share and that a round trip alone would
// hide.
std::vector<uint8_t> Line(uint16_t Number, std::vector<uint8_t> Text) {
  // The 0D goes in before the size is taken because the stored length counts it: {EA, 'a'} gives a
  // length of 3.
  Text.push_back(0x0D);
  const size_t length = Text.size();
  Text.insert(Text.begin(), {static_cast<uint8_t>(Number >> 8), static_cast<uint8_t>(Number),
                             static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8)});
  return Text;
}

TEST(ContentSinclair, ListsTokensSpacesAndEscapes) {
  struct TCase {
    std::vector<uint8_t> Text;
    const char* Listed;
  } cases[] = {
      {{0xEA, 'h', 'i', ' ', 0x60}, "10 REM hi `"},
      // PRINT "\a\u\{16}\{2}X\:'\ .\..";AT 1,2;1.5 with its hidden numbers
      {{0xF5, '"', 0x90, 0xA4, 0x10, 0x02, 'X', 0x8B, 0x84, 0x8C, '"', ';', 0xAC, '1',  0x0E, 0,    0, 1, 0,
        0,    ',', '2',  0x0E, 0,    0,    2,   0,    0,    ';',  '1', '.', '5',  0x0E, 0x81, 0x40, 0, 0, 0},
       "10 PRINT \"\\a\\u\\{16}\\{2}X\\:'\\ .\\..\";AT 1,2;1.5"},
      {{0xFA, 'a', '$', 0xC9, '"', '"', 0xCB, 0xEC, '1', '0', 0x0E, 0, 0, 10, 0, 0}, "10 IF a$<>\"\" THEN GO TO 10"},
      {{0xF1, 'x', '=', 0xA6, ':', 0xF5, 0xBA, 0xA5, '*', '1', '0', 0x0E, 0, 0, 10, 0, 0, ',', 0xA7},
       "10 LET x=INKEY$: PRINT INT RND*10,PI"},
      {{0xCE, 'f', '(',  'x',  ')', '=', 'x', '*',  '2', 0x0E, 0, 0, 2, 0,
        0,    ':', 0xF5, 0xA8, 'f', '(', '3', 0x0E, 0,   0,    3, 0, 0, ')'},
       "10 DEF FN f(x)=x*2: PRINT FN f(3)"},
      // A token byte, the copyright sign and a backslash inside a string; a colour code
      // whose parameter is 0D.
      {{0xF5, '"', 0xF5, 0x7F, '\\', 0x11, 0x0D, '"'}, "10 PRINT \"\\{245}\\*\\\\\\{17}\\{13}\""},
      {{0xA4, '"', 'c', '"'}, "10 PLAY \"c\""},
  };
  for (const auto& c : cases) {
    const TSinclairListing l = ListSinclairBasic(Line(10, c.Text));
    // An assertion that ends the test here keeps Lines[0] from being read out of an empty listing.
    ASSERT_EQ(l.Lines.size(), 1u) << c.Listed;
    EXPECT_EQ(l.Lines[0], c.Listed);
    EXPECT_EQ(l.UnknownBytes, 0u);
  }
}

TEST(ContentSinclair, StopsAtTheProgramLengthAndCountsTheVariables) {
  std::vector<uint8_t> p = Line(10, {0xEA, 'a'});
  const size_t programLength = p.size();
  const std::vector<uint8_t> second = Line(20, {0xFB});
  p.insert(p.end(), second.begin(), second.end());
  p.insert(p.end(), {0x61, 0x00, 0x00, 0x01, 0x00, 0x00});  // a numeric variable
  // With a program length of 13 the lister must stop there and count the other 19 - 13 = 6 bytes
  // as variables.
  const TSinclairListing l = ListSinclairBasic(p, programLength + second.size());
  EXPECT_EQ(l.LineNumbers, (std::vector<uint16_t>{10, 20}));
  EXPECT_EQ(l.VariablesBytes, 6u);
  EXPECT_EQ(ListSinclairBasic(p, programLength).LineNumbers, (std::vector<uint16_t>{10}));
  // A length that runs past the program is said, not followed.
  const std::vector<uint8_t> bad = {0x00, 0x0A, 0x40, 0x00, 0xEA};
  // The header claims 0040h = 64 bytes of text and only one follows.
  EXPECT_FALSE(ListSinclairBasic(bad).Notes.empty());
}

TEST(ContentSam, ListsKeywordsFunctionsAndTheEndMarker) {
  // 10 PRINT PEEK 5: DO; 20 REM x; FF then variables.
  std::vector<uint8_t> p = Line(10, {0xBB, 0xFF, 0x61, '5', 0x0E, 0, 0, 5, 0, 0, ':', 0xD4});
  const std::vector<uint8_t> second = Line(20, {0xB7, 'x'});
  p.insert(p.end(), second.begin(), second.end());
  // FF stands where the next line number would begin and ends the program; the marker itself is
  // not counted in VariablesBytes, which is 3 below.
  p.push_back(0xFF);
  p.insert(p.end(), {1, 2, 3});
  const TSinclairListing l = ListSamBasic(p);
  ASSERT_EQ(l.Lines.size(), 2u);
  // The pair FF 61 lists as PEEK, and the hidden form after the digit (0E and five bytes) adds
  // nothing to the text.
  EXPECT_EQ(l.Lines[0], "10 PRINT PEEK 5: DO");
  EXPECT_EQ(l.Lines[1], "20 REM x");
  EXPECT_EQ(l.VariablesBytes, 3u);
  EXPECT_EQ(l.UnknownBytes, 0u);
}

// Sources in the form a listing takes, each run through zmakebas and listed back.
const char* const ZmakebasPrograms[] = {
    "10 REM hi `\n20 PRINT \"\\a\\u\\{16}\\{2}X\\:'\\ .\\..\";AT 1,2;1.5\n30 IF a$<>\"\" THEN GO TO 10\n"
    "40 LET x=INKEY$: PRINT INT RND*10,PI\n50 DEF FN f(x)=x*2: PRINT FN f(3)\n",
    "10 BORDER 0: PAPER 0: INK 7: CLS\n20 FOR i=1 TO 10 STEP 2\n30 PRINT AT i,0;\"\\::\\''\\..\\:.\\'.\";TAB 5;i\n"
    "40 NEXT i\n50 BEEP 0.5,12: PAUSE 50\n60 RANDOMIZE USR 32768\n",
    "10 DIM a(10): DIM b$(5,3)\n20 READ x,y$: DATA 3.14159,\"pi\"\n30 RESTORE : GO SUB 100\n40 STOP\n"
    "100 LET s=SQR x+ABS -2-SGN y: RETURN\n",
    "10 LOAD \"code\"CODE 32768\n20 SAVE \"prog\" LINE 10\n30 POKE 23658,8: LET a=PEEK 23560\n"
    "40 PLOT 10,10: DRAW 50,50: CIRCLE 128,88,40\n50 PRINT CHR$ 65;STR$ 1E10;VAL \"2\"\n",
    "10 PRINT \"\\{17}\\{2}\\{19}\\{1}red\\{17}\\{7}\"\n20 PRINT \"\\m\\n\\o\\p\\q\\r\\s\\t\\u\\*\\\\\"\n"
    "30 IF x>=1 AND y<=2 OR NOT z THEN LET c=1\n40 LET n=BIN 101+65535+0.001\n9999 CLEAR 25000: RUN\n",
};

TEST(ContentSinclair, TokenisesTheDocumentedBytesAndListsEachSourceBack) {
  const TTokenised rem = TokeniseSinclairBasic("10 REM hi `\n");
  // The space typed after REM is dropped since LIST puts it back, while the one after "hi" is kept
  // as 20; the length 6 runs from EA to 0D.
  EXPECT_EQ(rem.Bytes, (std::vector<uint8_t>{0x00, 0x0A, 0x06, 0x00, 0xEA, 0x68, 0x69, 0x20, 0x60, 0x0D}));
  const TTokenised numbers = TokeniseSinclairBasic("20 PRINT 1.5;1;\"\\:'\\ .\\..\"\n");
  // 1.5 is 0.75 * 2^1, so its exponent byte is 81 and its mantissa C0 becomes 40 once the top bit
  // holds the sign; the whole number 1 takes the short form 00 00 01 00 00. The length 19h is 25
  // bytes with the 0D.
  EXPECT_EQ(numbers.Bytes,
            (std::vector<uint8_t>{0x00, 0x14, 0x19, 0x00, 0xF5, '1', '.', '5', 0x0E, 0x81, 0x40, 0,    0,   0,   ';',
                                  '1',  0x0E, 0,    0,    1,    0,   0,   ';', '"',  0x8B, 0x84, 0x8C, '"', 0x0D}));
  for (const char* source : ZmakebasPrograms) {
    const TTokenised t = TokeniseSinclairBasic(source);
    EXPECT_TRUE(t.Ok) << source;
    EXPECT_EQ(ListSinclairBasic(t.Bytes).Joined(), source);
  }
}

TEST(ContentSinclair, ListsWhatZmakebasTokenisesAsItsSource) {
  REQUIRE_PEER("zmakebas");
  // The process id in the name keeps test runs going on at the same time out of each other's
  // files.
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("quilvane-zmakebas-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  size_t programs = 0, lines = 0;
  for (const char* source : ZmakebasPrograms) {
    const std::string in = (folder / "in.bas").string(), out = (folder / "out.bin").string();
    // The unnamed stream is closed at the end of this statement, so the source is on disk before
    // zmakebas opens it.
    std::ofstream(in) << source;
    ASSERT_EQ(std::system(("zmakebas -r -o " + out + " " + in).c_str()), 0) << source;
    std::ifstream bin(out, std::ios::binary);
    // The extra parentheses around the first iterator make this a variable; without them it would
    // declare a function.
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(bin)), std::istreambuf_iterator<char>());
    const TSinclairListing l = ListSinclairBasic(bytes);
    EXPECT_EQ(l.Joined(), source);
    EXPECT_EQ(l.UnknownBytes, 0u);
    // Only a source that lists back exactly is counted, so the summary still tells how many passed
    // when one of the expectations above fails.
    if (l.Joined() == source) {
      ++programs;
      lines += l.Lines.size();
    }
    // The tokeniser writes the bytes zmakebas writes.
    const TTokenised t = TokeniseSinclairBasic(source);
    EXPECT_TRUE(t.Ok);
    EXPECT_EQ(t.Bytes, bytes) << source;
  }
  std::filesystem::remove_all(folder);
  std::cout << "[ content ] zmakebas: " << programs << " of " << std::size(ZmakebasPrograms) << " programs (" << lines
            << " lines) list as their source\n";
}

}  // namespace
