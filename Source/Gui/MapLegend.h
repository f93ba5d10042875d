#pragma once
// The disk map's key: a swatch and a word for each colour the map paints, drawn in a
// strip under the chart so saved pictures explain themselves too.

#include <QColor>
#include <QRect>
#include <QString>
#include <cstdint>
#include <vector>

class QFontMetrics;
class QPainter;

struct TMapLegendItem {
  QColor Colour;
  QString Text;
  // The swatch carries the weak-sector hatching over its colour.
  bool Hatched = false;
  // When set, the swatch shows these side by side instead of Colour (one item for the
  // darkened shade of every colour).
  std::vector<QColor> Shades = {};
};

// Hatches Cell in the mark of a weak sector (one stored with several copies), over
// whatever colour the cell already has, so its error colour still shows.
void DrawWeakMark(QPainter& Canvas, const QRect& Cell);

// Height of the strip of Rows lines for a font TextHeight pixels high.
int32_t MapLegendHeight(int32_t TextHeight, int32_t Rows = 1);
// The lines the items take in a strip Width pixels wide: each line holds what fits whole.
int32_t MapLegendRows(const QFontMetrics& Metrics, int32_t Width, const std::vector<TMapLegendItem>& Items);
// Where the strip goes at the bottom of R, and the rest of R above it.
QRect MapLegendRect(const QRect& R, int32_t TextHeight, int32_t Rows = 1);
QRect AboveMapLegend(const QRect& R, int32_t TextHeight, int32_t Rows = 1);
// Draws the items left to right from Area's left edge, each a framed swatch and its
// text, going on to the next line of the strip when a line is full; those that do not
// fit whole in the strip are left out. Returns how many were drawn.
int DrawMapLegend(QPainter& Canvas, const QRect& Area, const std::vector<TMapLegendItem>& Items, const QColor& Back,
                  const QColor& Fore);
