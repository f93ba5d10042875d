/*
 * Lays out and paints the map's key, a strip of swatches each followed by its text. LayOut gives
 * every item a line and a left edge, and both MapLegendRows and DrawMapLegend use it, so the space
 * reserved and the drawing agree when font, width and items are the same. A caller gets the row
 * count first, splits its area with MapLegendRect and AboveMapLegend, then draws into the strip.
 */
#include "MapLegend.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <utility>

void DrawWeakMark(QPainter& Canvas, const QRect& Cell) {
  Canvas.fillRect(Cell, QBrush(QColor(64, 0, 160), Qt::BDiagPattern));
}

namespace {

// What the strip's lines are laid out with: the font's height and its letter "M".
struct TLegendMetrics {
  int32_t TextH, Gap, Swatch;
  explicit TLegendMetrics(const QFontMetrics& Metrics)
      : TextH(Metrics.height()), Gap(Metrics.horizontalAdvance('M')), Swatch(std::max(4, TextH - 4)) {}
  // The gap that follows an item is not counted, so the last item on a line may end flush with the
  // strip's right edge.
  int32_t Width(const QFontMetrics& Metrics, const TMapLegendItem& Item) const {
    return Swatch + Gap / 2 + Metrics.horizontalAdvance(Item.Text);
  }
};

// Each item's line and left edge; a line that cannot hold even one item holds it alone.
std::vector<std::pair<int32_t, int32_t>> LayOut(const QFontMetrics& Metrics, int32_t Left, int32_t Width,
                                                const std::vector<TMapLegendItem>& Items) {
  const TLegendMetrics m(Metrics);
  std::vector<std::pair<int32_t, int32_t>> places;
  // Every line is indented by three gaps, and this edge also serves below to tell whether the line
  // is still empty.
  const int32_t start = Left + 3 * m.Gap;
  int32_t x = start, row = 0;
  for (const TMapLegendItem& item : Items) {
    const int32_t width = m.Width(Metrics, item);
    // Without the x > start test, an item wider than the strip would leave an empty line before
    // it.
    if (x + width > Left + Width && x > start) {
      ++row;
      x = start;
    }
    places.emplace_back(row, x);
    x += width + m.Gap;
  }
  return places;
}

}  // namespace

// The extra half line is the margin: two rows of 16 pixels give 2 * 16 + 8 = 40.
int32_t MapLegendHeight(int32_t TextHeight, int32_t Rows) { return std::max(1, Rows) * TextHeight + TextHeight / 2; }

int32_t MapLegendRows(const QFontMetrics& Metrics, int32_t Width, const std::vector<TMapLegendItem>& Items) {
  const auto places = LayOut(Metrics, 0, Width, Items);
  // Rows never decrease along the list, so the last item holds the highest one; no items still
  // count as one line.
  return places.empty() ? 1 : places.back().first + 1;
}

QRect MapLegendRect(const QRect& R, int32_t TextHeight, int32_t Rows) {
  // Capped at R's height, so the strip never starts above R and AboveMapLegend is left with zero
  // height at worst.
  const int32_t height = std::min(R.height(), MapLegendHeight(TextHeight, Rows));
  return QRect(R.x(), R.y() + R.height() - height, R.width(), height);
}

QRect AboveMapLegend(const QRect& R, int32_t TextHeight, int32_t Rows) {
  return QRect(R.x(), R.y(), R.width(), R.height() - MapLegendRect(R, TextHeight, Rows).height());
}

int DrawMapLegend(QPainter& Canvas, const QRect& Area, const std::vector<TMapLegendItem>& Items, const QColor& Back,
                  const QColor& Fore) {
  const QFontMetrics metrics = Canvas.fontMetrics();
  const TLegendMetrics m(metrics);
  const auto places = LayOut(metrics, Area.x(), Area.width(), Items);
  // The lines are centred in the strip, a quarter line of margin above and below.
  const int32_t first = Area.y() + m.TextH / 4;
  int drawn = 0;
  for (size_t i = 0; i < Items.size(); ++i) {
    const TMapLegendItem& item = Items[i];
    const auto [row, x] = places[i];
    const int32_t width = m.Width(metrics, item);
    const int32_t top = first + row * m.TextH;
    // Skips rather than stops, because an item too wide for its line can be followed by one that
    // fits on the next.
    if (top + m.TextH > Area.y() + Area.height() || x + width > Area.x() + Area.width()) continue;
    const QRect box(x, top + (m.TextH - m.Swatch) / 2, m.Swatch, m.Swatch);
    Canvas.fillRect(box, Fore);
    const QRect inside = box.adjusted(1, 1, -1, -1);
    if (item.Shades.empty()) {
      Canvas.fillRect(inside, item.Colour);
    } else {
      const int32_t n = static_cast<int32_t>(item.Shades.size());
      for (int32_t k = 0; k < n; ++k) {
        // Each edge is computed from the full width, so neighbours meet without gaps and rounding
        // is spread: 10 pixels for 3 shades give edges 0, 3, 6 and 10.
        const int32_t left = inside.x() + inside.width() * k / n;
        const int32_t right = inside.x() + inside.width() * (k + 1) / n;
        Canvas.fillRect(QRect(left, inside.y(), right - left, inside.height()), item.Shades[static_cast<size_t>(k)]);
      }
    }
    if (item.Hatched) DrawWeakMark(Canvas, inside);
    const QRect text(x + m.Swatch + m.Gap / 2, top, width - m.Swatch - m.Gap / 2, m.TextH);
    Canvas.fillRect(text, Back);
    Canvas.setPen(Fore);
    Canvas.drawText(text, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, item.Text);
    ++drawn;
  }
  return drawn;
}
