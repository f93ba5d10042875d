// The twelve workspace node icons, drawn in code so they need no resource files. Each is
// drawn once per device pixel ratio so it stays sharp on a HiDPI screen.

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include "WorkspaceTree.h"

namespace {

using Painter = void (*)(QPainter&);

// Grid units, not device pixels. The painters below write their coordinates out for a grid of 16,
// so changing this value alone would crop or pad the icons instead of scaling them.
constexpr int IconSize = 16;

// The painters draw on a 16 x 16 grid; a pixmap with a device pixel ratio scales that grid
// to its real pixels.
QPixmap Draw(Painter Paint, int Ratio) {
  QPixmap pixmap(IconSize * Ratio, IconSize * Ratio);
  // Set before the painter opens, so the painter already works in grid units: at ratio 2 the
  // pixmap is 32 x 32 and one unit covers two pixels.
  pixmap.setDevicePixelRatio(Ratio);
  // A new pixmap holds undefined pixels, and the painters leave parts of the grid untouched.
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing, false);
  Paint(p);
  return pixmap;
}

// A 3.5" floppy: body, metal shutter, paper label.
void Floppy(QPainter& P, const QColor& Body) {
  P.setPen(Body.darker(160));
  P.setBrush(Body);
  // An outlined rectangle covers one unit more than its size, here 1 to 14 both ways; the ones
  // drawn without a pen cover exactly their size.
  P.drawRect(1, 1, 13, 13);
  P.setPen(Qt::NoPen);
  P.setBrush(QColor(200, 200, 210));
  P.drawRect(4, 2, 7, 4);
  P.setBrush(Body.darker(140));
  P.drawRect(8, 3, 2, 2);
  P.setBrush(QColor(250, 250, 240));
  P.drawRect(3, 8, 9, 6);
  P.setPen(QColor(150, 150, 170));
  P.drawLine(4, 10, 10, 10);
  P.drawLine(4, 12, 10, 12);
}

void Disk(QPainter& P) { Floppy(P, QColor(40, 90, 180)); }

void DiskCorrupt(QPainter& P) {
  Floppy(P, QColor(110, 110, 120));
  QPen pen(QColor(220, 20, 20), 2);
  P.setPen(pen);
  P.drawLine(3, 3, 12, 12);
  P.drawLine(12, 3, 3, 12);
}

void Specification(QPainter& P) {
  P.setPen(QColor(90, 90, 90));
  P.setBrush(Qt::white);
  P.drawRect(2, 1, 11, 13);
  P.setPen(QColor(40, 120, 40));
  for (int y = 4; y <= 11; y += 2) P.drawLine(4, y, 11, y);
  // The block goes on after the lines because it hides the left end of the first one.
  P.setPen(Qt::NoPen);
  P.setBrush(QColor(40, 120, 40));
  P.drawRect(4, 3, 3, 2);
}

void Rings(QPainter& P, const QColor& Colour, int Count) {
  P.setRenderHint(QPainter::Antialiasing, true);
  P.setBrush(Qt::NoBrush);
  P.setPen(QPen(Colour, 1.2));
  for (int i = 0; i < Count; ++i) {
    // Three rings get radii 7.0, 4.8 and 2.6. A fourth would be 0.4 and vanish inside the centre
    // dot.
    const double r = 7.0 - i * 2.2;
    P.drawEllipse(QPointF(8, 8), r, r);
  }
  P.setBrush(Colour);
  P.drawEllipse(QPointF(8, 8), 1.0, 1.0);
}

void TracksAll(QPainter& P) { Rings(P, QColor(30, 110, 160), 3); }

void Track(QPainter& P) {
  P.setRenderHint(QPainter::Antialiasing, true);
  P.setBrush(Qt::NoBrush);
  P.setPen(QPen(QColor(170, 170, 170), 1));
  P.drawEllipse(QPointF(8, 8), 7, 7);
  P.drawEllipse(QPointF(8, 8), 2.5, 2.5);
  // At 2.6 wide the green band spans radii 3.5 to 6.1, which keeps it clear of both grey circles.
  P.setPen(QPen(QColor(0, 150, 80), 2.6));
  P.drawEllipse(QPointF(8, 8), 4.8, 4.8);
}

void Files(QPainter& P) {
  P.setPen(QColor(150, 110, 20));
  P.setBrush(QColor(240, 200, 80));
  P.drawRect(1, 4, 14, 10);
  P.setBrush(QColor(250, 220, 120));
  P.drawRect(1, 2, 6, 2);
}

void Sector(QPainter& P) {
  P.setRenderHint(QPainter::Antialiasing, true);
  P.setPen(QColor(120, 120, 120));
  P.setBrush(QColor(235, 235, 235));
  P.drawEllipse(QPointF(8, 8), 7, 7);
  P.setPen(QColor(150, 60, 0));
  P.setBrush(QColor(240, 130, 20));
  // Qt counts pie angles in sixteenths of a degree, anticlockwise from three o'clock: the wedge
  // runs from 45 to 105 degrees.
  P.drawPie(QRectF(1, 1, 14, 14), 45 * 16, 60 * 16);
}

void Analyse(QPainter& P) {
  P.fillRect(1, 1, 14, 14, QColor(128, 128, 128));
  const QColor cells[3] = {Qt::white, QColor(255, 0, 0), QColor(255, 187, 0)};
  // Cells two units wide start at 2, 5, 8 and 11, leaving a grey gap of one between them; the red
  // one lands at (8, 5).
  for (int x = 0; x < 4; ++x)
    for (int y = 0; y < 4; ++y)
      P.fillRect(2 + x * 3, 2 + y * 3, 2, 2, (x == 2 && y == 1) ? cells[1] : (x == 3 && y == 3) ? cells[2] : cells[0]);
  P.setPen(QColor(60, 60, 60));
  P.setBrush(Qt::NoBrush);
  P.drawRect(0, 0, 15, 15);
}

void Sides(QPainter& P) {
  P.setRenderHint(QPainter::Antialiasing, true);
  P.setPen(QColor(60, 60, 60));
  P.setBrush(QColor(160, 160, 160));
  P.drawEllipse(QRectF(4, 1, 11, 11));
  P.setBrush(QColor(60, 60, 60));
  P.drawEllipse(QRectF(1, 4, 11, 11));
}

void SideNumber(QPainter& P, const QString& Digit, const QColor& Colour) {
  P.setRenderHint(QPainter::Antialiasing, true);
  P.setPen(Colour.darker(150));
  P.setBrush(Colour);
  P.drawEllipse(QRectF(0.5, 0.5, 15, 15));
  QFont font("DejaVu Sans");
  // Sized in pixels so the digit follows the grid and not the screen's DPI.
  font.setPixelSize(11);
  font.setBold(true);
  P.setFont(font);
  P.setPen(Qt::white);
  P.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, Digit);
}

void Side0(QPainter& P) { SideNumber(P, "0", QColor(40, 90, 180)); }
void Side1(QPainter& P) { SideNumber(P, "1", QColor(140, 50, 160)); }

void Messages(QPainter& P) {
  P.setRenderHint(QPainter::Antialiasing, true);
  QPainterPath triangle;
  triangle.moveTo(8, 1);
  triangle.lineTo(15, 14.5);
  triangle.lineTo(1, 14.5);
  triangle.closeSubpath();
  P.setPen(QColor(150, 110, 0));
  P.setBrush(QColor(255, 200, 0));
  P.drawPath(triangle);
  // Smoothing goes off again so the upright bar and dot keep hard edges.
  P.setRenderHint(QPainter::Antialiasing, false);
  P.setPen(Qt::NoPen);
  P.setBrush(Qt::black);
  P.drawRect(7, 5, 2, 5);
  P.drawRect(7, 11, 2, 2);
}

}  // namespace

// Needs a running QGuiApplication, since it makes pixmaps.
std::array<QIcon, ItemTypeCount> MakeNodeIcons() {
  // The position in this table is the item type's number, so the order must match that numbering.
  static constexpr Painter painters[ItemTypeCount] = {Disk,    Specification, TracksAll, Track, Files,       Sector,
                                                      Analyse, Sides,         Side0,     Side1, DiskCorrupt, Messages};
  std::array<QIcon, ItemTypeCount> icons;
  for (int i = 0; i < ItemTypeCount; ++i) {
    QIcon& icon = icons[static_cast<size_t>(i)];
    for (const int ratio : {1, 2, 3}) icon.addPixmap(Draw(painters[i], ratio));
  }
  return icons;
}
