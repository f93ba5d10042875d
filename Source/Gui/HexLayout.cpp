/*
 * Computes the hex view's geometry from character cells and picks the character drawn for a byte.
 * The cell functions turn a byte offset into a row and column and then into pixels, and ByteAt
 * runs the same arithmetic backwards, so a change to one side needs the same change in the other.
 */
#include "HexLayout.h"

#include <algorithm>

// The first three values are divisors later on, so they are held to at least 1.
THexLayout::THexLayout(int32_t CharWidth, int32_t LineHeight, int32_t PerLine, int32_t Size)
    : FCharWidth(std::max(1, CharWidth)),
      FLineHeight(std::max(1, LineHeight)),
      FPerLine(std::max(1, PerLine)),
      FSize(std::max(0, Size)) {}

int32_t THexLayout::FittingPerLine(int32_t CharWidth, int32_t Width) {
  // A line of 16 is 8 + 49 + 17 = 74 characters wide, so at 8 pixels a character it needs 592
  // pixels.
  return THexLayout(CharWidth, 1, 16, 0).Width() <= Width ? 16 : 8;
}

namespace {

// The block graphics by the quarters they fill: top-left 1, top-right 2, bottom-left 4,
// bottom-right 8.
constexpr char16_t Quarters[16] = {u' ',      u'\u2598', u'\u259D', u'\u2580', u'\u2596', u'\u258C',
                                   u'\u259E', u'\u259B', u'\u2597', u'\u259A', u'\u2590', u'\u259C',
                                   u'\u2584', u'\u2599', u'\u259F', u'\u2588'};

}  // namespace

QChar HexGlyph(uint8_t Byte, THexCharacters Set, QChar NonDisplay) {
  const QChar none = NonDisplay.isNull() ? QChar(u' ') : NonDisplay;
  // Tested ahead of the ASCII range, which would otherwise claim 0x5E and 0x60.
  if (Set == hcSpectrum) {
    // The Spectrum's own ASCII differences.
    if (Byte == 0x5E) return QChar(u'\u2191');
    if (Byte == 0x60) return QChar(u'\u00A3');
    if (Byte == 0x7F) return QChar(u'\u00A9');
  }
  if (Byte >= 0x20 && Byte < 0x7F) return QChar(Byte);
  if (Byte < 0x80) return none;
  switch (Set) {
    case hcLatin1:
      // The C1 controls have no glyph either.
      return Byte >= 0xA0 ? QChar(Byte) : none;
    case hcAmstradCpc:
      // Bit 0 top-left, 1 top-right, 2 bottom-left, 3 bottom-right.
      return Byte < 0x90 ? QChar(Quarters[Byte & 0x0F]) : none;
    case hcSpectrum: {
      // Bit 0 top-right, 1 top-left, 2 bottom-right, 3 bottom-left; the UDGs and the
      // keyword tokens after them are no single character.
      if (Byte >= 0x90) return none;
      // Byte 0x81 has only bit 0 set, the top right here, so it becomes index 2 of Quarters.
      const int quarters = (Byte & 1 ? 2 : 0) | (Byte & 2 ? 1 : 0) | (Byte & 4 ? 8 : 0) | (Byte & 8 ? 4 : 0);
      return QChar(Quarters[quarters]);
    }
    case hcDots:
      break;
  }
  return none;
}

// Rounds up: 17 bytes at 16 a line take 2 rows, and no bytes take none.
int32_t THexLayout::Rows() const { return (FSize + FPerLine - 1) / FPerLine; }

int32_t THexLayout::VisibleRows(int32_t Height) const { return std::max(1, Height / FLineHeight - 1); }

QRect THexLayout::OffsetRect(int32_t Row, int32_t FirstRow) const {
  return {0, RowY(Row, FirstRow), HexLeft() - FCharWidth, FLineHeight};
}

QRect THexLayout::HexCell(int32_t Offset, int32_t FirstRow) const {
  return {HexLeft() + (Offset % FPerLine) * 3 * FCharWidth, RowY(Offset / FPerLine, FirstRow), 2 * FCharWidth,
          FLineHeight};
}

QRect THexLayout::TextCell(int32_t Offset, int32_t FirstRow) const {
  return {TextLeft() + (Offset % FPerLine) * FCharWidth, RowY(Offset / FPerLine, FirstRow), FCharWidth, FLineHeight};
}

std::optional<THexLayout::THit> THexLayout::ByteAt(const QPoint& P, int32_t FirstRow) const {
  if (P.y() < FLineHeight || FSize == 0) return std::nullopt;
  const int32_t row = P.y() / FLineHeight - 1 + FirstRow;
  THit hit{0, false};
  int32_t column = -1;
  if (P.x() >= TextLeft()) {
    hit.Text = true;
    column = (P.x() - TextLeft()) / FCharWidth;
  } else if (P.x() >= HexLeft()) {
    // The extra gap before the text area works out as column FPerLine, which the check below
    // rejects.
    column = (P.x() - HexLeft()) / (3 * FCharWidth);
  }
  if (column < 0 || column >= FPerLine) return std::nullopt;
  // With 20 bytes at 16 a line, row 1 column 10 would be byte 26 and gives 19.
  hit.Offset = std::min(row * FPerLine + column, FSize - 1);
  return hit;
}
