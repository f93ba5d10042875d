// SAM BASIC text back to program bytes: programs laid out byte by byte from the token
// table list and tokenise back to the same bytes, and text tokenises to bytes that list
// as that text.

#include <gtest/gtest.h>

#include "Content/Content.h"
#include "Content/SinclairTokens.h"

using namespace quilvane;

namespace {

std::vector<uint8_t> Line(uint16_t Number, std::vector<uint8_t> Text) {
  Text.push_back(0x0D);
  const size_t length = Text.size();
  Text.insert(Text.begin(), {static_cast<uint8_t>(Number >> 8), static_cast<uint8_t>(Number),
                             static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8)});
  return Text;
}

std::vector<uint8_t> Program(const std::vector<std::vector<uint8_t>>& Lines) {
  std::vector<uint8_t> p;
  uint16_t number = 10;
  for (const auto& l : Lines) {
    const std::vector<uint8_t> line = Line(number, l);
    p.insert(p.end(), line.begin(), line.end());
    number = static_cast<uint16_t>(number + 10);
  }
  p.push_back(0xFF);
  return p;
}

// The hidden forms, written out from the 5-byte layout (exponent + 128, then the
// mantissa with its top bit standing for the sign), not from the tokeniser.
const std::vector<uint8_t> One = {'1', 0x0E, 0x00, 0x00, 0x01, 0x00, 0x00};
const std::vector<uint8_t> Ten = {'1', '0', 0x0E, 0x00, 0x00, 0x0A, 0x00, 0x00};
const std::vector<uint8_t> OneAndAHalf = {'1', '.', '5', 0x0E, 0x81, 0x40, 0x00, 0x00, 0x00};
const std::vector<uint8_t> AHalf = {'0', '.', '5', 0x0E, 0x80, 0x00, 0x00, 0x00, 0x00};
const std::vector<uint8_t> TwoToThe16 = {'6', '5', '5', '3', '6', 0x0E, 0x91, 0x00, 0x00, 0x00, 0x00};
const std::vector<uint8_t> Bin101 = {'1', '0', '1', 0x0E, 0x00, 0x00, 0x05, 0x00, 0x00};

std::vector<uint8_t> Join(std::initializer_list<std::vector<uint8_t>> Parts) {
  std::vector<uint8_t> out;
  for (const auto& p : Parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

void ExpectRoundTrip(const std::vector<uint8_t>& Bytes, const std::string& What) {
  const TSinclairListing listing = ListSamBasic(Bytes);
  EXPECT_EQ(listing.UnknownBytes, 0u) << What;
  const TTokenised back = TokeniseSamBasic(listing.Joined());
  EXPECT_TRUE(back.Ok) << What << ": " << (back.Notes.empty() ? "" : back.Notes[0]);
  EXPECT_EQ(back.Bytes, Bytes) << What << "\n" << listing.Joined();
}

}  // namespace

TEST(ContentSamTokenise, EveryKeywordListsAndTokenisesBack) {
  for (uint8_t code = 0x85; code <= 0xF6; ++code) {
    const char* name = SamKeywords[code - 0x85];
    // Unused codes and the second IF and ELSE (told apart by the line, below) aside.
    if (!name || code == 0xD8 || code == 0xDA) continue;
    std::vector<uint8_t> text = {code, 'x', '=', '('};
    text.insert(text.end(), One.begin(), One.end());
    text.push_back(')');
    ExpectRoundTrip(Program({text, {'a', ':', code}, {code, ' ', 'y'}}), name);
  }
}

TEST(ContentSamTokenise, EveryFunctionListsAndTokenisesBack) {
  for (uint8_t code = 0x3B; code <= 0x83; ++code) {
    const char* name = SamFunctions[code - 0x3B];
    if (!name) continue;
    // An operator (MOD to >=) between two names, any function after '=' and after '+'.
    const bool op = code >= 0x7A;
    const std::vector<uint8_t> first = op ? std::vector<uint8_t>{'a', '=', 'x', 0xFF, code, '(', 'y', ')'}
                                          : std::vector<uint8_t>{'a', '=', 'x', '+', 0xFF, code, '(', 'y', ')'};
    ExpectRoundTrip(Program({first, {'b', '=', 0xFF, code, '(', 'y', ')'}}), name);
  }
}

TEST(ContentSamTokenise, NumbersGetTheirHiddenForms) {
  // LET a=1+10*1.5-0.5/65536, then BIN 101.
  const std::vector<uint8_t> let =
      Join({{0x9C, 'a', '='}, One, {'+'}, Ten, {'*'}, OneAndAHalf, {'-'}, AHalf, {'/'}, TwoToThe16});
  const std::vector<uint8_t> bin = Join({{0xBB, 0xFF, 0x43}, Bin101});
  const std::vector<uint8_t> program = Program({let, bin, Join({{0xB4}, Ten})});
  ExpectRoundTrip(program, "numbers");
  const TSinclairListing listing = ListSamBasic(program);
  ASSERT_EQ(listing.Lines.size(), 3u);
  EXPECT_EQ(listing.Lines[0], "10 LET a=1+10*1.5-0.5/65536");
  EXPECT_EQ(listing.Lines[1], "20 PRINT BIN 101");
  EXPECT_EQ(listing.Lines[2], "30 GO TO 10");
  // Typed text with the line ends of another system: the same bytes.
  EXPECT_EQ(TokeniseSamBasic("10 LET a=1+10*1.5-0.5/65536\r\n20 PRINT BIN 101\r\n\r\n30 GO TO 10").Bytes, program);
}

TEST(ContentSamTokenise, StringsAndRemKeepEveryByte) {
  // PRINT "A" with a token byte, a block graphic, a UDG, a colour control and a quote's
  // neighbours; REM with a backslash and spaces.
  const std::vector<uint8_t> print = {0xBB, '"', 'A', 0xBB, 0x83, 0x90, 0x10, 0x02, '\\', 0xFF, '"', ';', 'b', '$'};
  const std::vector<uint8_t> rem = {0xB7, ' ', 'h', 'i', ' ', '\\', ' ', 0x8F, 0xB7};
  const std::vector<uint8_t> labels = {0xEA, 'l', 'o', 'o', 'p', ':', 0xB4, 'l', 'o', 'o', 'p'};
  const std::vector<uint8_t> program = Program({print, rem, labels, {}});
  ExpectRoundTrip(program, "strings");
  const TSinclairListing listing = ListSamBasic(program);
  ASSERT_EQ(listing.Lines.size(), 4u);
  EXPECT_EQ(listing.Lines[1], "20 REM  hi \\\\ \\::\\{183}");
  EXPECT_EQ(listing.Lines[3], "40");
}

TEST(ContentSamTokenise, IfAndElseTakeTheLinesForm) {
  // IF with THEN on its line: the short IF (D8) and its ELSE (DA); a block IF: D7, D9.
  const std::vector<uint8_t> shortIf = Join({{0xD8, 'a', '='}, One, {0x8D, 0xBB, 'b', 0xDA, 0xBB, 'c'}});
  const std::vector<uint8_t> longIf = Join({{0xD7, 'a', '='}, One});
  const std::vector<uint8_t> longElse = {0xD9};
  const std::vector<uint8_t> endIf = {0xDB};
  ExpectRoundTrip(Program({shortIf, longIf, {0xBB, 'b'}, longElse, {0xBB, 'c'}, endIf}), "IF forms");
  // A THEN inside a string or a REM does not make the IF short.
  const std::vector<uint8_t> quoted = Join({{0xD7, 'a', '$', '=', '"', 'T', 'H', 'E', 'N', '"'}});
  ExpectRoundTrip(Program({quoted}), "quoted THEN");
}

TEST(ContentSamTokenise, SpacesListPutsAreDroppedAndTypedOnesKept) {
  struct Case {
    const char* Text;
    std::vector<uint8_t> Tokens;
  };
  const Case cases[] = {
      {"10 PRINT a AND b", {0xBB, 'a', 0xFF, 0x80, 'b'}},
      {"10 PRINT a  AND b", {0xBB, 'a', ' ', ' ', 0xFF, 0x80, 'b'}},
      {"10 PRINT a<>b", {0xBB, 'a', 0xFF, 0x81, 'b'}},
      {"10 LET total=tab1", {0x9C, 't', 'o', 't', 'a', 'l', '=', 't', 'a', 'b', '1'}},
      {"10 LET mode=loop", {0x9C, 'm', 'o', 'd', 'e', '=', 'l', 'o', 'o', 'p'}},
      {"10 MODE 3", {0xAA, '3', 0x0E, 0x00, 0x00, 0x03, 0x00, 0x00}},
      {"10 PRINT  x", {0xBB, ' ', 'x'}},
      {"10 PRINT \"a  b\"", {0xBB, '"', 'a', ' ', ' ', 'b', '"'}},
      {"10 DEF PROC box x: END PROC", {0xCA, 'b', 'o', 'x', ' ', 'x', ':', 0xCB}},
      {"10 PRINT SIN (x)+PI", {0xBB, 0xFF, 0x53, '(', 'x', ')', '+', 0xFF, 0x3B}},
  };
  for (const Case& c : cases) {
    const TTokenised t = TokeniseSamBasic(c.Text);
    EXPECT_TRUE(t.Ok) << c.Text;
    EXPECT_EQ(t.Bytes, Program({c.Tokens})) << c.Text;
    const TSinclairListing l = ListSamBasic(t.Bytes);
    ASSERT_EQ(l.Lines.size(), 1u) << c.Text;
    EXPECT_EQ(l.Lines[0], c.Text);
  }
}

TEST(ContentSamTokenise, TextThatIsNoListingIsRefusedByLine) {
  const TTokenised t = TokeniseSamBasic("10 PRINT 1\nPRINT 2\n70000 STOP\n20 PRINT \"\\{300}\"\n30 STOP\n");
  EXPECT_FALSE(t.Ok);
  ASSERT_EQ(t.Notes.size(), 3u);
  EXPECT_EQ(t.Notes[0], "text line 2 does not start with a line number from 0 to 65279");
  EXPECT_EQ(t.Notes[1], "text line 3 does not start with a line number from 0 to 65279");
  EXPECT_NE(t.Notes[2].find("line 20: "), std::string::npos) << t.Notes[2];
}
