#pragma once
// Where the hex view puts each byte: the offset column, the hex cells and the text cells,
// for a character cell, a line length and a scroll position. Kept apart from painting
// so the cells and their inverse are tested without a widget, as the disk map's are.

#include <QChar>
#include <QPoint>
#include <QRect>
#include <cstdint>
#include <optional>

// How the text column shows the bytes that are not printable ASCII: control bytes always
// as the non-display mark; bytes from 0x80 as that mark, as Latin-1, or as the machine's
// own character set would draw them (where it has a single glyph for the byte).
enum THexCharacters : uint8_t { hcDots, hcLatin1, hcAmstradCpc, hcSpectrum };
// The choices as the Options dialog lists them, in enum order, and their stored names.
// The hex column's digits, high nibble first.
inline constexpr char HexDigits[] = "0123456789ABCDEF";
inline constexpr const char* HexCharacterCaptions[] = {"Dots", "Latin-1", "Amstrad CPC", "ZX Spectrum"};
inline constexpr const char* HexCharacterNames[] = {"dots", "latin1", "cpc", "spectrum"};

// The character shown for Byte; NonDisplay (a space when null) where the set has no glyph.
QChar HexGlyph(uint8_t Byte, THexCharacters Set, QChar NonDisplay);

// Viewport pixels; rectangles left/top inclusive, right/bottom exclusive. The first line
// holds the captions, byte rows follow; FirstRow is the byte row shown under the captions,
// and x counts from the content's left edge (the horizontal scroll added).
class THexLayout {
 public:
  THexLayout(int32_t CharWidth, int32_t LineHeight, int32_t PerLine, int32_t Size);

  int32_t CharWidth() const { return FCharWidth; }
  int32_t LineHeight() const { return FLineHeight; }
  int32_t PerLine() const { return FPerLine; }
  // Rows of bytes the view holds.
  int32_t Rows() const;
  // Left edge of the hex area: room for "0x0000" and a gap.
  int32_t HexLeft() const { return FCharWidth * 8; }
  // Left edge of the text area: a gap after the last hex pair.
  int32_t TextLeft() const { return HexLeft() + FCharWidth * (3 * FPerLine + 1); }
  // The content's width, one character of margin after the text.
  int32_t Width() const { return TextLeft() + FCharWidth * (FPerLine + 1); }
  // Byte rows wholly under the captions in a viewport Height pixels tall (at least 1).
  int32_t VisibleRows(int32_t Height) const;
  // Bytes per line for a pane Width pixels wide: 16 where a whole line of 16 fits, else 8.
  static int32_t FittingPerLine(int32_t CharWidth, int32_t Width);

  // Top of the line that shows byte row Row.
  int32_t RowY(int32_t Row, int32_t FirstRow) const { return (Row - FirstRow + 1) * FLineHeight; }
  // The offset column's text box, right-aligned against the hex area, for row Row.
  QRect OffsetRect(int32_t Row, int32_t FirstRow) const;
  // The byte's two hex digits, and its one text character.
  QRect HexCell(int32_t Offset, int32_t FirstRow) const;
  QRect TextCell(int32_t Offset, int32_t FirstRow) const;

  // The byte shown at P and whether P is in the text area; none above the first byte row,
  // left of the hex area or right of the text. The gap after a hex pair belongs to that
  // byte, and a point past the last byte gives the last byte.
  struct THit {
    int32_t Offset;
    bool Text;
  };
  std::optional<THit> ByteAt(const QPoint& P, int32_t FirstRow) const;

 private:
  int32_t FCharWidth, FLineHeight, FPerLine, FSize;
};
