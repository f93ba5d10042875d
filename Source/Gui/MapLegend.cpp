/*
 * Paints the key beneath a chart and divides a rectangle between the two. MapLegendRect and
 * AboveMapLegend split the same rectangle at the same text height, so the parts meet without gap
 * or overlap. DrawMapLegend then fills the strip, measuring with the canvas's current font.
 */
#include "MapLegend.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>

void DrawWeakMark(QPainter& Canvas, const QRect& Cell) {
  Canvas.fillRect(Cell, QBrush(QColor(64, 0, 160), Qt::BDiagPattern));
}

int32_t MapLegendHeight(int32_t TextHeight) { return TextHeight + TextHeight / 2; }

// A rectangle shorter than the strip goes to it whole, leaving AboveMapLegend a height of 0. With
// R 100 high and text 16, the strip takes 24 and the chart 76.
QRect MapLegendRect(const QRect& R, int32_t TextHeight) {
  const int32_t height = std::min(R.height(), MapLegendHeight(TextHeight));
  return QRect(R.x(), R.y() + R.height() - height, R.width(), height);
}

QRect AboveMapLegend(const QRect& R, int32_t TextHeight) {
  return QRect(R.x(), R.y(), R.width(), R.height() - MapLegendRect(R, TextHeight).height());
}

int DrawMapLegend(QPainter& Canvas, const QRect& Area, const std::vector<TMapLegendItem>& Items, const QColor& Back,
                  const QColor& Fore) {
  const QFontMetrics metrics = Canvas.fontMetrics();
  const int32_t textH = metrics.height();
  const int32_t gap = metrics.horizontalAdvance('M');
  const int32_t swatch = std::max(4, textH - 4);
  const int32_t top = Area.y() + (Area.height() - textH) / 2;
  int32_t x = Area.x() + 3 * gap;
  int drawn = 0;
  for (const TMapLegendItem& item : Items) {
    const int32_t width = swatch + gap / 2 + metrics.horizontalAdvance(item.Text);
    // Stops at the first misfit, so a shorter item after it is dropped too and the count returned
    // is a prefix of Items.
    if (x + width > Area.x() + Area.width()) break;
    const QRect box(x, top + (textH - swatch) / 2, swatch, swatch);
    Canvas.fillRect(box, Fore);
    Canvas.fillRect(box.adjusted(1, 1, -1, -1), item.Colour);
    if (item.Hatched) DrawWeakMark(Canvas, box.adjusted(1, 1, -1, -1));
    const QRect text(x + swatch + gap / 2, top, width - swatch - gap / 2, textH);
    Canvas.fillRect(text, Back);
    Canvas.setPen(Fore);
    Canvas.drawText(text, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, item.Text);
    x += width + gap;
    ++drawn;
  }
  return drawn;
}
