// The hex view's cells and their inverse, without a widget or a painter.

#include <gtest/gtest.h>

#include "HexLayout.h"

namespace {
constexpr int32_t Cw = 7, Lh = 15, PerLine = 8, Size = 20;
}  // namespace

TEST(HexLayout, AreasAndRows) {
  const THexLayout layout(Cw, Lh, PerLine, Size);
  EXPECT_EQ(layout.HexLeft(), 8 * Cw);
  EXPECT_EQ(layout.TextLeft(), 8 * Cw + (3 * PerLine + 1) * Cw);
  EXPECT_EQ(layout.Width(), layout.TextLeft() + (PerLine + 1) * Cw);
  EXPECT_EQ(layout.Rows(), 3);  // 8 + 8 + 4
  EXPECT_EQ(THexLayout(Cw, Lh, PerLine, 16).Rows(), 2);
  EXPECT_EQ(THexLayout(Cw, Lh, PerLine, 0).Rows(), 0);
  EXPECT_EQ(layout.VisibleRows(100), 100 / Lh - 1);  // the caption line takes one
  EXPECT_EQ(layout.VisibleRows(Lh), 1);              // never none
  // Byte 9 is the second of row 1; scrolled by a row, row 1 sits under the captions.
  EXPECT_EQ(layout.HexCell(9, 0), QRect(8 * Cw + 3 * Cw, 2 * Lh, 2 * Cw, Lh));
  EXPECT_EQ(layout.TextCell(9, 0), QRect(layout.TextLeft() + Cw, 2 * Lh, Cw, Lh));
  EXPECT_EQ(layout.HexCell(9, 1).top(), Lh);
  EXPECT_EQ(layout.OffsetRect(1, 1), QRect(0, Lh, 7 * Cw, Lh));
}

// Every pixel of a byte's hex cell (and the gap after it) and of its text cell leads back
// to that byte, in the area it is in, at any scroll position.
TEST(HexLayout, EveryCellPointLeadsBackToItsByte) {
  const THexLayout layout(Cw, Lh, PerLine, Size);
  for (int32_t first = 0; first < layout.Rows(); ++first)
    for (int32_t offset = first * PerLine; offset < Size; ++offset) {
      SCOPED_TRACE(testing::Message() << "byte " << offset << ", first row " << first);
      const QRect hex = layout.HexCell(offset, first);
      const QRect text = layout.TextCell(offset, first);
      for (int y = hex.top(); y <= hex.bottom(); y += 3) {
        for (int x = hex.left(); x < hex.left() + 3 * Cw; ++x) {
          const auto hit = layout.ByteAt({x, y}, first);
          ASSERT_TRUE(hit);
          EXPECT_EQ(hit->Offset, offset);
          EXPECT_FALSE(hit->Text);
        }
        for (int x = text.left(); x <= text.right(); ++x) {
          const auto hit = layout.ByteAt({x, y}, first);
          ASSERT_TRUE(hit);
          EXPECT_EQ(hit->Offset, offset);
          EXPECT_TRUE(hit->Text);
        }
      }
    }
}

TEST(HexLayout, PointsOffTheBytes) {
  const THexLayout layout(Cw, Lh, PerLine, Size);
  const int y = 2 * Lh + 1;  // byte row 1 unscrolled
  EXPECT_FALSE(layout.ByteAt({layout.HexLeft() - 1, y}, 0)) << "the offset column";
  EXPECT_FALSE(layout.ByteAt({layout.HexLeft() + 3 * PerLine * Cw, y}, 0)) << "between hex and text";
  EXPECT_FALSE(layout.ByteAt({layout.TextLeft() + PerLine * Cw, y}, 0)) << "right of the text";
  // The caption line is no byte, however far the view is scrolled.
  for (const int32_t first : {0, 1, 2}) {
    EXPECT_FALSE(layout.ByteAt({layout.HexLeft() + 1, Lh - 1}, first)) << first;
    EXPECT_FALSE(layout.ByteAt({layout.HexLeft() + 1, -1}, first)) << first;
  }
  // Past the last byte, on its row or below: the last byte.
  EXPECT_EQ(layout.ByteAt({layout.HexLeft() + 7 * 3 * Cw, 3 * Lh + 1}, 0)->Offset, Size - 1);
  EXPECT_EQ(layout.ByteAt({layout.TextLeft(), 9 * Lh}, 0)->Offset, Size - 1);
  EXPECT_FALSE(THexLayout(Cw, Lh, PerLine, 0).ByteAt({layout.HexLeft(), 2 * Lh}, 0)) << "no bytes";
}

// A line of 16 takes the pane when it fits whole (offset, 16 pairs, 16 characters, the
// margin); any narrower and the line is 8.
TEST(HexLayout, TheLineFitsThePane) {
  const int32_t wide16 = THexLayout(Cw, Lh, 16, 0).Width();
  struct Case {
    int32_t Width, PerLine;
  };
  for (const Case c : {Case{wide16, 16}, Case{wide16 + 200, 16}, Case{wide16 - 1, 8}, Case{100, 8}, Case{0, 8}}) {
    SCOPED_TRACE(c.Width);
    EXPECT_EQ(THexLayout::FittingPerLine(Cw, c.Width), c.PerLine);
  }
}

// Control bytes are never "?" and never a letter; bytes from 0x80 follow the set chosen,
// each machine's block graphics in its own bit order.
TEST(HexLayout, TheTextColumnShowsEachSetsGlyphs) {
  struct Case {
    uint8_t Byte;
    THexCharacters Set;
    char16_t Shown;
  };
  const Case cases[] = {
      {0x41, hcDots, u'A'},
      {0x41, hcSpectrum, u'A'},
      {0x00, hcDots, u'.'},
      {0x0D, hcLatin1, u'.'},
      {0x7F, hcAmstradCpc, u'.'},
      {0x1F, hcSpectrum, u'.'},
      {0xE9, hcDots, u'.'},
      {0xE9, hcLatin1, u'\u00E9'},
      {0x85, hcLatin1, u'.'},
      {0xE9, hcAmstradCpc, u'.'},
      {0xE9, hcSpectrum, u'.'},
      {0x80, hcAmstradCpc, u' '},
      {0x81, hcAmstradCpc, u'\u2598'},
      {0x82, hcAmstradCpc, u'\u259D'},
      {0x84, hcAmstradCpc, u'\u2596'},
      {0x88, hcAmstradCpc, u'\u2597'},
      {0x85, hcAmstradCpc, u'\u258C'},
      {0x8F, hcAmstradCpc, u'\u2588'},
      {0x81, hcSpectrum, u'\u259D'},
      {0x82, hcSpectrum, u'\u2598'},
      {0x84, hcSpectrum, u'\u2597'},
      {0x88, hcSpectrum, u'\u2596'},
      {0x8B, hcSpectrum, u'\u259B'},
      {0x8C, hcSpectrum, u'\u2584'},
      {0x90, hcSpectrum, u'.'},
      {0xF5, hcSpectrum, u'.'},
      {0x60, hcSpectrum, u'\u00A3'},
      {0x7F, hcSpectrum, u'\u00A9'},
      {0x5E, hcSpectrum, u'\u2191'},
      {0x60, hcAmstradCpc, u'`'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "byte " << int(c.Byte) << ", set " << HexCharacterNames[c.Set]);
    EXPECT_EQ(HexGlyph(c.Byte, c.Set, QChar(u'.')), QChar(c.Shown));
  }
  // No non-display character at all shows a blank, as the setting always allowed.
  EXPECT_EQ(HexGlyph(0x01, hcDots, QChar()), QChar(u' '));
  EXPECT_EQ(HexGlyph(0x01, hcDots, QChar(u'~')), QChar(u'~'));
}
