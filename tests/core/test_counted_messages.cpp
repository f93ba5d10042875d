// Messages that count something name one thing in the singular.

#include <gtest/gtest.h>

#include <algorithm>

#include "Content/Content.h"

using namespace quilvane;

namespace {

bool Has(const std::vector<std::string>& Notes, const std::string& Text) {
  return std::find(Notes.begin(), Notes.end(), Text) != Notes.end();
}

}  // namespace

TEST(CountedMessages, OneOfAThingIsSingular) {
  // Text: one control byte, and one byte after ^Z.
  const std::vector<uint8_t> text = {'h', 'i', 0x01, '\r', '\n', 0x1A, 'x'};
  const TContentText decoded = DecodeText(text);
  EXPECT_TRUE(Has(decoded.Notes, "1 byte after the end-of-file mark (^Z) is not shown")) << decoded.Notes.size();
  EXPECT_TRUE(Has(decoded.Notes, "1 byte that is no text is shown as \\xNN"));
  const std::vector<uint8_t> two = {0x01, 0x02, 0x1A, 'x', 'y'};
  const TContentText decodedTwo = DecodeText(two);
  EXPECT_TRUE(Has(decodedTwo.Notes, "2 bytes after the end-of-file mark (^Z) are not shown"));
  EXPECT_TRUE(Has(decodedTwo.Notes, "2 bytes that are no text are shown as \\xNN"));

  // Locomotive BASIC: 10 END, the end marker, one byte after it.
  const std::vector<uint8_t> loco = {0x06, 0x00, 0x0A, 0x00, 0x98, 0x00, 0x00, 0x00, 0x55};
  EXPECT_TRUE(Has(ListLocomotiveBasic(loco).Notes, "1 byte follows the end of the program"));

  // Sinclair BASIC: 10 STOP, then one byte of variables.
  const std::vector<uint8_t> sinclair = {0x00, 0x0A, 0x02, 0x00, 0xE2, 0x0D, 0x80};
  EXPECT_TRUE(Has(ListSinclairBasic(sinclair, 6).Notes, "1 byte of variables follows the program"));

  // A one-byte screen file.
  const std::vector<uint8_t> screen = {0};
  EXPECT_TRUE(
      Has(RenderSpectrumScreen(screen).Notes, "the file holds 1 byte of the screen's 6912; the rest is drawn blank"));
}
