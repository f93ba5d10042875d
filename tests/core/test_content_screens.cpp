// Screens drawn from patterns that the test lays out itself, pixel by pixel from the
// bit layouts, so the renderer's address and bit arithmetic is checked against a
// separate encoder; text decoding and the view chooser.

#include <gtest/gtest.h>

#include <cstring>

#include "Content/Content.h"

using namespace quilvane;

namespace {

using TRgb = std::array<uint8_t, 4>;
TRgb Rgb(uint32_t V) {
  return {static_cast<uint8_t>(V >> 16), static_cast<uint8_t>(V >> 8), static_cast<uint8_t>(V), 255};
}

// Sets pixel X of line Y to Pen in a CPC screen, writing the bits where the layout puts them.
void CpcSet(std::vector<uint8_t>& Screen, int Mode, int X, int Y, int Pen) {
  const int perByte = Mode == 0 ? 2 : Mode == 1 ? 4 : 8;
  const size_t at = static_cast<size_t>((Y / 8) * 80 + (Y % 8) * 2048 + X / perByte);
  const int p = X % perByte;
  static const int mode0[2][4] = {{7, 3, 5, 1}, {6, 2, 4, 0}};  // bit of pen bit 0, 1, 2, 3
  const int bits = Mode == 0 ? 4 : Mode == 1 ? 2 : 1;
  for (int b = 0; b < bits; ++b) {
    const int bit = Mode == 0 ? mode0[p][b] : Mode == 1 ? (b == 0 ? 7 - p : 3 - p) : 7 - p;
    if ((Pen >> b) & 1) Screen[at] = static_cast<uint8_t>(Screen[at] | (1 << bit));
  }
}

TEST(ContentScreens, DrawsEveryCpcModeAsItsPatternWasLaidOut) {
  for (int mode = 0; mode <= 2; ++mode) {
    const int width = mode == 0 ? 160 : mode == 1 ? 320 : 640, pens = mode == 0 ? 16 : mode == 1 ? 4 : 2;
    std::vector<uint8_t> screen(16384, 0);
    auto penAt = [pens](int X, int Y) { return (X / 3 + Y * 7 + (X * Y) % 5) % pens; };
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < width; ++x) CpcSet(screen, mode, x, y, penAt(x, y));
    const TPicture p = RenderCpcScreen(screen, mode);
    ASSERT_EQ(p.Width, width);
    ASSERT_EQ(p.Height, 200);
    size_t wrong = 0;
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < width; ++x)
        if (p.Pixel(x, y) != Rgb(CpcFirmwareColour(CpcDefaultInks()[static_cast<size_t>(penAt(x, y))]))) ++wrong;
    EXPECT_EQ(wrong, 0u) << "mode " << mode;
    EXPECT_TRUE(p.Notes.empty());
  }
}

TEST(ContentScreens, MatchesTheDocumentedCpcBytes) {
  std::vector<uint8_t> s(16384, 0);
  s[0] = 0x88;
  s[0x0801] = 0x40;
  s[0x0050] = 0xAA;
  const TRgb blue = Rgb(0x000080), red = Rgb(0xFF0000), yellow = Rgb(0xFFFF00);
  EXPECT_EQ(RenderCpcScreen(s, 1).Pixel(0, 0), red);  // pen 3, firmware colour 6
  EXPECT_EQ(RenderCpcScreen(s, 0).Pixel(0, 0), Rgb(CpcFirmwareColour(CpcDefaultInks()[3])));
  EXPECT_EQ(RenderCpcScreen(s, 2).Pixel(0, 0), yellow);
  EXPECT_EQ(RenderCpcScreen(s, 2).Pixel(4, 0), yellow);
  EXPECT_EQ(RenderCpcScreen(s, 2).Pixel(1, 0), blue);
  EXPECT_EQ(RenderCpcScreen(s, 0).Pixel(3, 1), yellow);  // byte 0801's second pixel, pen 1
  EXPECT_EQ(RenderCpcScreen(s, 1).Pixel(5, 1), yellow);
  EXPECT_EQ(RenderCpcScreen(s, 2).Pixel(0, 8), yellow);  // 0050 is line 8
  // The 27 colours: 9 G + 3 R + B, levels 00/80/FF.
  EXPECT_EQ(CpcFirmwareColour(0), 0x000000u);
  EXPECT_EQ(CpcFirmwareColour(13), 0x808080u);
  EXPECT_EQ(CpcFirmwareColour(15), 0xFF8000u);
  EXPECT_EQ(CpcFirmwareColour(19), 0x00FF80u);
  EXPECT_EQ(CpcFirmwareColour(26), 0xFFFFFFu);
  // A palette of firmware colours replaces the default inks.
  const std::vector<uint8_t> inks = {26, 0, 0, 18};
  EXPECT_EQ(RenderCpcScreen(s, 1, inks).Pixel(0, 0), Rgb(0x00FF00));
  EXPECT_EQ(RenderCpcScreen(s, 1, inks).Pixel(1, 0), Rgb(0xFFFFFF));
  // Scaled for the monitor's shape.
  const TPicture big = ScalePicture(RenderCpcScreen(s, 1), 640, 400);
  EXPECT_EQ(big.Width, 640);
  EXPECT_EQ(big.Pixel(1, 1), red);
  EXPECT_EQ(big.Pixel(2, 0), blue);
}

TEST(ContentScreens, GuessesTheModeFromHowPixelsPairUp) {
  std::vector<uint8_t> wide(16384, 0), fine(16384, 0);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 160; ++x) CpcSet(wide, 0, x, y, (x / 4 + y) % 16);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) CpcSet(fine, 1, x, y, (x + y) % 4);
  EXPECT_EQ(GuessCpcMode(wide), 0);
  EXPECT_EQ(GuessCpcMode(fine), 1);
  // Mode 0 art whose areas are odd pixels wide pairs up in few bytes, yet is flat only
  // when read in mode 0.
  std::vector<uint8_t> odd(16384, 0);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 160; ++x) CpcSet(odd, 0, x, y, (x / 3 + y / 8) % 16);
  EXPECT_EQ(GuessCpcMode(odd), 0);
  // Mode 1 art of flat areas stays mode 1.
  std::vector<uint8_t> flat1(16384, 0);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) CpcSet(flat1, 1, x, y, (x / 5 + y / 10) % 4);
  EXPECT_EQ(GuessCpcMode(flat1), 1);
  // Code is no picture of either mode: the default.
  std::vector<uint8_t> noise(16384);
  uint32_t seed = 12345;
  for (uint8_t& b : noise) b = static_cast<uint8_t>((seed = seed * 1103515245u + 12345u) >> 16);
  EXPECT_EQ(GuessCpcMode(noise), 1);
}

TEST(ContentScreens, DrawsASpectrumScreenFromItsThirdsAndAttributes) {
  std::vector<uint8_t> s(6912, 0);
  auto inkAt = [](int X, int Y) { return ((X * 3) ^ (Y * 5)) % 7 == 0; };
  for (int y = 0; y < 192; ++y)
    for (int x = 0; x < 256; ++x)
      if (inkAt(x, y)) {
        // Third (2048 each), pixel line in the cell (256), character row in the third (32).
        const size_t at = static_cast<size_t>((y / 64) * 2048 + (y % 8) * 256 + ((y / 8) % 8) * 32 + x / 8);
        s[at] = static_cast<uint8_t>(s[at] | (0x80 >> (x % 8)));
      }
  for (int cell = 0; cell < 768; ++cell) s[6144 + static_cast<size_t>(cell)] = static_cast<uint8_t>(cell * 37 % 256);
  const TPicture p = RenderSpectrumScreen(s);
  ASSERT_EQ(p.Width, 256);
  ASSERT_EQ(p.Height, 192);
  size_t wrong = 0;
  for (int y = 0; y < 192; ++y)
    for (int x = 0; x < 256; ++x) {
      const uint8_t attr = s[6144 + static_cast<size_t>((y / 8) * 32 + x / 8)];
      const int c = inkAt(x, y) ? attr & 7 : (attr >> 3) & 7;
      const uint32_t level = (attr & 0x40) ? 0xFF : 0xD7;
      const uint32_t rgb = ((c & 2) ? level << 16 : 0) | ((c & 4) ? level << 8 : 0) | ((c & 1) ? level : 0);
      if (p.Pixel(x, y) != Rgb(rgb)) ++wrong;
    }
  EXPECT_EQ(wrong, 0u);
  EXPECT_FALSE(p.Notes.empty()) << "flashing cells are said to be drawn steady";
  // The documented points: attribute 47 is bright white on black, 0A red on blue.
  std::vector<uint8_t> d(6912, 0);
  d[0] = 0x80;
  d[0x1800] = 0x47;
  d[0x1801] = 0x0A;
  d[0x0801] = 0x80;               // y 64, the second third, cell column 1
  d[0x1800 + 8 * 32 + 1] = 0x07;  // white ink, black paper
  const TPicture q = RenderSpectrumScreen(d);
  EXPECT_EQ(q.Pixel(0, 0), Rgb(0xFFFFFF));
  EXPECT_EQ(q.Pixel(1, 0), Rgb(0x000000));
  EXPECT_EQ(q.Pixel(8, 0), Rgb(0x0000D7));
  EXPECT_EQ(q.Pixel(8, 64), Rgb(0xD7D7D7));
}

TEST(ContentScreens, DrawsTheLinearSamModes) {
  std::vector<uint8_t> s(24576, 0);
  s[0] = 0x1B;    // mode 3: pixels 0,1,2,3 = pens 0,1,2,3; mode 4: pens 1 and 11
  s[128] = 0xF0;  // line 1
  const TPicture m3 = RenderSamScreen(s, 3);
  ASSERT_EQ(m3.Width, 512);
  EXPECT_EQ(m3.Pixel(0, 0), m3.Pixel(4, 0));  // pen 0 both
  EXPECT_NE(m3.Pixel(1, 0), m3.Pixel(0, 0));
  EXPECT_EQ(m3.Pixel(3, 0), Rgb(0xFFFFFF));  // pen 3 starts white
  const TPicture m4 = RenderSamScreen(s, 4);
  ASSERT_EQ(m4.Width, 256);
  EXPECT_EQ(m4.Pixel(0, 1), Rgb(0xFFFFFF));  // pen 15: bright white
  EXPECT_NE(m4.Pixel(0, 0), m4.Pixel(1, 0));
  EXPECT_NE(m4.Pixel(0, 1), m4.Pixel(1, 1));  // pen 15 then pen 0
  EXPECT_EQ(RenderSamScreen(s, 1).Width, 256);
}

TEST(ContentText, EndsAtControlZAndStripsWordStarBits) {
  const std::string plain = "First line\r\nSecond\rThird\nTab\there\x1A garbage";
  const TContentText t = DecodeText(std::span(reinterpret_cast<const uint8_t*>(plain.data()), plain.size()));
  EXPECT_EQ(t.Lines, (std::vector<std::string>{"First line", "Second", "Third", "Tab\there"}));
  EXPECT_EQ(t.Notes.size(), 1u);  // the bytes after ^Z
  std::vector<uint8_t> wordstar;
  for (const char* w : {"Hell", "o worl", "d"}) {
    wordstar.insert(wordstar.end(), w, w + std::strlen(w));
    wordstar.back() |= 0x80;
  }
  wordstar.insert(wordstar.end(), {0x8D, 0x0A, 0x1A, 0x1A});
  const TContentText ws = DecodeText(wordstar);
  EXPECT_EQ(ws.Lines, (std::vector<std::string>{"Hello world"}));
  // A binary byte stays visible as an escape, and bit 7 on a control byte is no WordStar.
  const std::vector<uint8_t> odd = {'a', 0x01, 0x81, 'b'};
  EXPECT_EQ(DecodeText(odd).Lines, (std::vector<std::string>{"a\\x01\\x81b"}));
  EXPECT_TRUE(LooksLikeText(wordstar));
  EXPECT_FALSE(LooksLikeText(odd));
}

TEST(ContentChooser, PicksTheViewFromHeaderSizeAndName) {
  using S = TContentSource;
  const std::vector<uint8_t> basic = {0x07, 0x00, 0x0A, 0x00, 0xC5, 0x61, 0x00, 0x00, 0x00};
  const std::vector<uint8_t> screen(16384, 0x55), sixteen(16384, 0x00), spectrum(6912, 0),
      text = {'h', 'i', '\r', '\n'};
  const std::vector<uint8_t> code = {0xC3, 0x00, 0x80, 0xFF, 0x01};
  struct TCase {
    S Source;
    const std::vector<uint8_t>& Data;
    TContentView View;
  } cases[] = {
      {{S::coAmsdos, 0x00, 0x0170, 0, 0, "DISC.BAS"}, basic, cvLocoBasic},
      {{S::coAmsdos, 0x01, 0x0170, 0, 0, "X.BAS"}, basic, cvLocoBasic},  // protected: the lister says so
      {{S::coAmsdos, 0x02, 0xC000, 0, 0, "TITLE.SCR"}, screen, cvCpcScreen},
      {{S::coAmsdos, 0x02, 0x4000, 0, 0, "TITLE.BIN"}, screen, cvDisassembly},
      {{S::coAmsdos, 0x00, 0x0170, 0, 0, "PIC.BAS"}, sixteen, cvCpcScreen},  // BASIC by type, no program inside
      {{S::coAmsdos, 0x02, 0x8000, 0x8000, 0, "GAME.BIN"}, code, cvDisassembly},
      {{S::coAmsdos, 0x06, 0, 0, 0, "README.TXT"}, text, cvText},
      {{S::coPlus3dos, 0, 10, 0, 9, "LOADER"}, basic, cvSinclairBasic},
      {{S::coPlus3dos, 3, 0x4000, 0, 0, "SCREEN"}, spectrum, cvSpectrumScreen},
      {{S::coPlus3dos, 3, 0x8000, 0, 0, "CODE"}, code, cvDisassembly},
      {{S::coSam, 16, 0, 0, 0, "prog"}, basic, cvSamBasic},
      {{S::coSam, 20, 0, 0, 0, "pic"}, screen, cvSamScreen},
      {{S::coSam, 19, 0, 0, 0, "code"}, code, cvDisassembly},
      {{S::coPlain, 0, 0, 0, 0, "README.TXT"}, text, cvText},
      {{S::coPlain, 0, 0, 0, 0, "MENU.BAS"}, basic, cvLocoBasic},
      {{S::coPlain, 0, 0, 0, 0, "LOADER.COM"}, code, cvDisassembly},
      {{S::coPlain, 0, 0, 0, 0, "DATA.DAT"}, code, cvHex},
  };
  for (const TCase& c : cases) EXPECT_EQ(ChooseContentView(c.Source, c.Data), c.View) << c.Source.Name;
}

}  // namespace
