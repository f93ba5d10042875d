#include "HexLayout.h"

#include <algorithm>

THexLayout::THexLayout(int32_t CharWidth, int32_t LineHeight, int32_t PerLine, int32_t Size)
    : FCharWidth(std::max(1, CharWidth)),
      FLineHeight(std::max(1, LineHeight)),
      FPerLine(std::max(1, PerLine)),
      FSize(std::max(0, Size)) {}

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
    column = (P.x() - HexLeft()) / (3 * FCharWidth);
  }
  if (column < 0 || column >= FPerLine) return std::nullopt;
  hit.Offset = std::min(row * FPerLine + column, FSize - 1);
  return hit;
}
