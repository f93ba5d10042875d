/*
 * Draws one disk side as a grid, tracks across and sectors upwards, and turns mouse positions back
 * into sectors. TDiskMapGeometry holds the layout, and painting, saving, tooltips and clicks each
 * build it afresh through Geometry, so what is drawn and what is hit agree. The legend's height is
 * taken off the area first, which means a change of legend items can resize the grid. Setters
 * compare before storing and request a repaint only on a real change. A single click is held back
 * by a timer until a double-click can be ruled out.
 */
#include "DiskMap.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QImageWriter>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QSaveFile>
#include <QTimer>
#include <QToolTip>
#include <algorithm>
#include <stdexcept>

#include "DskImage.h"
#include "GuiUtils.h"
#include "MapLegend.h"
#include "Utils.h"

using namespace quilvane;

// Margins come off first, then the rest is split into whole-pixel cells and the top and right
// edges pulled in to fit them. Take a 500 x 400 area at 0,0 with 8 x 16 text, 40 tracks and 9
// sectors: left 40, right 484, bottom 352, top 8. Cells become 444 / 40 = 11 wide and 344 / 9 = 38
// high, so the top moves to 352 - 342 = 10 and the right edge to 40 + 440 = 480.
TDiskMapGeometry::TDiskMapGeometry(const QRect& R, int32_t TrackCount, int32_t SectorCount, int32_t TextWidth,
                                   int32_t TextHeight)
    : FTracks(TrackCount), FSectors(SectorCount), FTextW(TextWidth), FTextH(TextHeight), FAreaLeft(R.x()) {
  const int32_t rRight = R.x() + R.width();
  const int32_t rBottom = R.y() + R.height();
  // Room for the sector numbers and, left of them, the upright "Sector" title; under the
  // grid, the ticks, the track numbers and the "Track" title.
  FLeft = R.x() + 3 * TextWidth + TextHeight;
  FRight = rRight - 2 * TextWidth;
  FBottom = rBottom - 3 * TextHeight;
  // The top margin is measured from the bitmap's top edge, not from R.
  FTop = TextHeight / 2;
  // An area smaller than its margins gets empty cells rather than negative ones.
  FSectorSize = SectorCount > 0 ? std::max(0, (FBottom - FTop) / SectorCount) : 0;
  FTrackSize = TrackCount > 0 ? std::max(0, (FRight - FLeft) / TrackCount) : 0;
  FTop = FBottom - SectorCount * FSectorSize;
  FRight = FLeft + TrackCount * FTrackSize;
}

// The rectangle leaves out the grid lines around the cell: a track 11 pixels wide has a fill 10
// wide, starting one pixel right of its line. Cells too small for any fill come out empty, never
// negative.
QRect TDiskMapGeometry::CellRect(int32_t T, int32_t S) const {
  const int32_t x = TrackX(T);
  if (FSized) {
    const int32_t bottom = SizedY(T, S);
    const int32_t top = SizedY(T, S + 1);
    return QRect(x + 1, top + 1, std::max(0, FTrackSize - 1), std::max(0, bottom - top - 1));
  }
  const int32_t y = SectorY(S);
  return QRect(x + 1, y - FSectorSize + 1, std::max(0, FTrackSize - 1), std::max(0, FSectorSize - 1));
}

// Switches to cells as high as their sector's share of bytes. The fullest track sets the scale for
// all of them, so it alone is sure to reach the top of the grid. Negative sizes count as zero here
// and in SizedY, which must add up the same way.
void TDiskMapGeometry::SetSectorSizes(std::vector<std::vector<int32_t>> Sizes) {
  FSized = true;
  FSizes = std::move(Sizes);
  FLargestTrack = 0;
  for (const auto& track : FSizes) {
    int64_t total = 0;
    for (const int32_t size : track) total += std::max(0, size);
    FLargestTrack = std::max(FLargestTrack, total);
  }
}

// The y of the lower edge of sector S, found by stacking the sectors below it; S equal to the
// sector count gives the top of the stack. If the fullest track has 4608 bytes and the grid is 342
// high, one 512 byte sector below puts the edge 512 * 342 / 4608 = 38 pixels above the bottom. The
// product is formed in 64 bits before the division, so large tracks do not overflow it.
int32_t TDiskMapGeometry::SizedY(int32_t T, int32_t S) const {
  if (FLargestTrack <= 0 || T < 0 || T >= static_cast<int32_t>(FSizes.size())) return FBottom;
  int64_t below = 0;
  const auto& track = FSizes[static_cast<size_t>(T)];
  for (int32_t i = 0; i < S && i < static_cast<int32_t>(track.size()); ++i) below += std::max(0, track[i]);
  return FBottom - static_cast<int32_t>(below * (FBottom - FTop) / FLargestTrack);
}

// The column follows from a division, which the first test protects from a zero track width. Rows
// are tried one by one because sized cells differ in height. A point on a grid line belongs to no
// cell.
std::optional<std::pair<int32_t, int32_t>> TDiskMapGeometry::CellAt(const QPoint& P) const {
  if (FTrackSize <= 0 || P.x() < FLeft || P.x() >= FRight) return std::nullopt;
  const int32_t t = (P.x() - FLeft) / FTrackSize;
  // Sized tracks each have their own sector count; otherwise every column has the full number of
  // rows, so the cell found may hold no sector and the caller has to check.
  const int32_t count =
      FSized ? (t < static_cast<int32_t>(FSizes.size()) ? static_cast<int32_t>(FSizes[t].size()) : 0) : FSectors;
  for (int32_t s = 0; s < count; ++s)
    if (CellRect(t, s).contains(P)) return std::make_pair(t, s);
  return std::nullopt;
}

// Centred for a single character: a longer number starts at the same x and runs on to the right.
// One text height below the grid leaves room for the longest tick.
QPoint TDiskMapGeometry::TrackLabelPos(int32_t T) const {
  return QPoint(TrackX(T) + FTrackSize / 2 - FTextW / 2, FBottom + FTextH);
}

QRect TDiskMapGeometry::TrackTitleRect() const {
  return QRect(FLeft, FBottom + 2 * FTextH, std::max(0, FRight - FLeft), FTextH);
}

QRect TDiskMapGeometry::SectorTitleRect() const { return QRect(FAreaLeft, FTop, FTextH, std::max(0, FBottom - FTop)); }

// Right-aligned with a gap of one character before the grid, where RenderBitmap draws the row's
// tick, and centred on the row's height.
QPoint TDiskMapGeometry::SectorLabelPos(int32_t S, int32_t LabelWidth, int32_t LabelHeight) const {
  return QPoint(FLeft - LabelWidth - FTextW, SectorY(S) - FSectorSize / 2 - LabelHeight / 2);
}

namespace {

// Hue, lightness and saturation on a 0-255 scale, in integer steps, the way the
// classic shadow colours were computed.
constexpr int HLSMax = 255;
constexpr int RGBMax = 255;

// One colour channel at a point of the hue circle: it climbs from N1 to N2 over the first sixth,
// holds N2 up to the half, falls back by two thirds and stays at N1. Adding HLSMax / 12, half the
// divisor, rounds the slopes. With N1 0, N2 156 and Hue 21 the result is (156 * 21 + 21) / 42 =
// 78. Callers may pass a hue up to one turn outside the range.
int HueToRGB(int N1, int N2, int Hue) {
  if (Hue < 0) Hue += HLSMax;
  if (Hue > HLSMax) Hue -= HLSMax;
  if (Hue < HLSMax / 6) return N1 + (((N2 - N1) * Hue + (HLSMax / 12)) / (HLSMax / 6));
  if (Hue < HLSMax / 2) return N2;
  if (Hue < (HLSMax * 2) / 3) return N1 + (((N2 - N1) * (((HLSMax * 2) / 3) - Hue) + (HLSMax / 12)) / (HLSMax / 6));
  return N1;
}

}  // namespace

// Converts to hue, lightness and saturation, moves the lightness by Change within 0 to 255, and
// converts back. Pure red has lightness 128 and saturation 255; a change of -50 gives 78, so
// magic2 is 156 and Magic1 is 0, and the result is 156, 0, 0. White goes from 255 to 205 and stays
// grey.
QColor ShiftLightness(const QColor& Colour, int Change) {
  const int r = Colour.red(), g = Colour.green(), b = Colour.blue();
  const int cMax = std::max({r, g, b});
  const int cMin = std::min({r, g, b});
  int l = (((cMax + cMin) * HLSMax) + RGBMax) / (2 * RGBMax);
  int h = 0, s = 0;
  // Greys skip this block, since diff would be zero and is divided by below.
  if (cMax != cMin) {
    const int sum = cMax + cMin;
    const int diff = cMax - cMin;
    s = l <= HLSMax / 2 ? ((diff * HLSMax) + (sum / 2)) / sum
                        : ((diff * HLSMax) + ((2 * RGBMax - sum) / 2)) / (2 * RGBMax - sum);
    const int rDelta = (((cMax - r) * (HLSMax / 6)) + (diff / 2)) / diff;
    const int gDelta = (((cMax - g) * (HLSMax / 6)) + (diff / 2)) / diff;
    const int bDelta = (((cMax - b) * (HLSMax / 6)) + (diff / 2)) / diff;
    if (r == cMax)
      h = bDelta - gDelta;
    else if (g == cMax)
      h = (HLSMax / 3) + rDelta - bDelta;
    else
      h = ((2 * HLSMax) / 3) + gDelta - rDelta;
    if (h < 0) h += HLSMax;
    if (h > HLSMax) h -= HLSMax;
  }
  l = std::clamp(l + Change, 0, HLSMax);
  if (s == 0) {
    const int grey = (l * RGBMax) / HLSMax;
    return QColor(grey, grey, grey);
  }
  const int magic2 =
      l <= HLSMax / 2 ? (l * (HLSMax + s) + (HLSMax / 2)) / HLSMax : l + s - ((l * s) + (HLSMax / 2)) / HLSMax;
  const int Magic1 = 2 * l - magic2;
  const auto channel = [&](int Hue) {
    return std::clamp((HueToRGB(Magic1, magic2, Hue) * RGBMax + (HLSMax / 2)) / HLSMax, 0, 255);
  };
  // Red, green and blue read the same curve a third of the circle apart.
  return QColor(channel(h + HLSMax / 3), channel(h), channel(h - HLSMax / 3));
}

QColor DiskMapColour(bool DataError, bool Deleted, bool Shadow) {
  // The four cell colours and their established shadows (lightness - 50); the
  // shadows are fixed values so saved pictures stay the same across versions.
  static const QColor plain[4] = {QColor(255, 255, 255), QColor(255, 0, 0), QColor(255, 187, 0), QColor(255, 255, 0)};
  static const QColor shadow[4] = {QColor(205, 205, 205), QColor(156, 0, 0), QColor(156, 112, 0), QColor(152, 156, 0)};
  // Data error adds 1 and deleted adds 2, so a sector with both takes entry 3, the yellow one.
  // Both tables must keep this order.
  const int index = (DataError ? 1 : 0) + (Deleted ? 2 : 0);
  return Shadow ? shadow[index] : plain[index];
}

// Optional items appear only when their flag is set. Geometry and RenderBitmap must be given the
// same list, because its length decides how many lines the strip takes from the grid.
std::vector<TMapLegendItem> DiskMapLegend(bool Dark, const QColor& Background, bool Weak, bool Selected) {
  std::vector<TMapLegendItem> items = {
      {DiskMapColour(false, false, false), QStringLiteral("No error")},
      {DiskMapColour(true, false, false), QStringLiteral("Data error")},
      {DiskMapColour(false, true, false), QStringLiteral("Deleted data")},
      {DiskMapColour(true, true, false), QStringLiteral("Deleted, data error")},
  };
  // Every colour has its darker shade for a sector not in use: one item shows all four.
  if (Dark)
    items.push_back({DiskMapColour(false, false, true),
                     QStringLiteral("Darker: not in use"),
                     false,
                     {DiskMapColour(false, false, true), DiskMapColour(true, false, true),
                      DiskMapColour(false, true, true), DiskMapColour(true, true, true)}});
  if (Weak) items.push_back({DiskMapColour(false, false, false), QStringLiteral("Weak (several copies)"), true});
  if (Selected) items.push_back({DiskMapSelectedColour(), QStringLiteral("Selected file")});
  items.push_back({Background, QStringLiteral("No sector")});
  return items;
}

std::vector<int32_t> DiskMapTrackNumbers(const TDiskMapGeometry& G, int32_t Mark, const QFontMetrics& Metrics) {
  std::vector<int32_t> numbers;
  const int32_t last = G.Tracks() - 1;
  if (last < 0) return numbers;
  Mark = std::max(1, Mark);
  for (int32_t t = 0; t <= last; t += Mark) numbers.push_back(t);
  if (numbers.back() != last) {
    // A marked number too close before the last one gives way to it.
    const int32_t before = numbers.back();
    // With 42 tracks 11 pixels wide and a mark of 5, the last marked number 40 is one track from
    // 41; 11 pixels cannot hold its text, so 40 is dropped. With 40 tracks, 35 and 39 are 44
    // pixels apart and both stay when the text is 16 wide. A lone 0 is never dropped.
    if ((last - before) * G.TrackSize() < Metrics.horizontalAdvance(QString::number(before)) + G.TextW() / 2 &&
        numbers.size() > 1)
      numbers.pop_back();
    numbers.push_back(last);
  }
  return numbers;
}

QColor DiskMapSelectedColour() { return QApplication::palette().color(QPalette::Highlight); }

bool DiskMapWeak(const TDSKSector& Sector) { return Sector.GetCopyCount() > 1; }

// Bit 5 of either status byte counts as a data error, bit 6 of the second as deleted data. The
// darker shade needs both the Dark option and a status other than in use.
QColor DiskMapCellColour(const TDSKSector& Sector, bool Dark) {
  const bool errDe = (Sector.FDCStatus[1] & 0x20) != 0 || (Sector.FDCStatus[2] & 0x20) != 0;
  const bool errCm = (Sector.FDCStatus[2] & 0x40) != 0;
  return DiskMapColour(errDe, errCm, Dark && Sector.GetStatus() != ssFormattedInUse);
}

TQornDiskMap::TQornDiskMap(QWidget* Parent)
    : QWidget(Parent),
      FGridColor(QColorFromTColor(0xC0C0C0)),
      FColor(QApplication::palette().color(QPalette::Dark)),
      FClickTimer(new QTimer(this)) {
  // paintEvent covers the whole widget, so Qt need not erase the background first, which avoids
  // flicker.
  setAttribute(Qt::WA_OpaquePaintEvent);
  FClickTimer->setSingleShot(true);
  connect(FClickTimer, &QTimer::timeout, this, [this] {
    // The click was stored as track and sector numbers, not as a pointer, and they are checked
    // again now because the side may have lost tracks or sectors during the wait.
    const auto [t, s] = FPendingCell;
    if (FSide && t >= 0 && t < FSide->GetTracks() && s >= 0 && s < FSide->Track[t]->GetSectors())
      emit sectorClicked(FSide->Track[t]->Sector[s].get());
  });
}

TQornDiskMap::~TQornDiskMap() = default;

// The counter goes up with each request, while update() may merge several of them into one paint.
void TQornDiskMap::Changed() {
  ++FRepaintRequests;
  update();
}

void TQornDiskMap::SetBorderStyle(TQornBorderStyle NewBorderStyle) {
  if (NewBorderStyle == FBorderStyle) return;
  FBorderStyle = NewBorderStyle;
  Changed();
}

void TQornDiskMap::SetDarkBlankSectors(bool NewDarkBlankSectors) {
  if (NewDarkBlankSectors == FDarkBlankSectors) return;
  FDarkBlankSectors = NewDarkBlankSectors;
  Changed();
  emit darkBlankSectorsChanged(FDarkBlankSectors);
}

void TQornDiskMap::SetGridColor(const QColor& NewGridColor) {
  if (NewGridColor == FGridColor) return;
  FGridColor = NewGridColor;
  Changed();
}

void TQornDiskMap::SetColor(const QColor& NewColor) {
  if (NewColor == FColor) return;
  FColor = NewColor;
  Changed();
}

void TQornDiskMap::SetSide(TDSKSide* NewSide) {
  if (NewSide == FSide) return;
  FSide = NewSide;
  // A click still waiting was aimed at the former side, and the highlighted pointers belong to its
  // sectors, so both are dropped. Setting the same side again returns above and keeps them.
  FClickTimer->stop();
  FHighlight.clear();
  Changed();
}

void TQornDiskMap::SetHighlight(const std::vector<const TDSKSector*>& Sectors) {
  // Compared as sets, so the same sectors in another order or with repeats cause no repaint.
  std::set<const TDSKSector*> highlight(Sectors.begin(), Sectors.end());
  if (highlight == FHighlight) return;
  FHighlight = std::move(highlight);
  Changed();
}

void TQornDiskMap::SetTrackMark(int32_t NewTrackMark) {
  // At least 1, as RenderBitmap takes the track number modulo this value.
  NewTrackMark = std::max(1, NewTrackMark);
  if (NewTrackMark == FTrackMark) return;
  FTrackMark = NewTrackMark;
  Changed();
}

int32_t TQornDiskMap::GetMaxSectors() const {
  int32_t result = 0;
  if (!FSide) return result;
  for (const auto& track : FSide->Track) result = std::max<int32_t>(result, track->GetSectors());
  return result;
}

// Without a side, an empty grid of 40 tracks by 9 sectors is laid out. The row count is that of
// the longest track, so shorter tracks leave cells free at the top.
TDiskMapGeometry TQornDiskMap::Geometry(const QRect& R) const {
  const QFontMetrics metrics(font());
  const int32_t tracks = FSide ? FSide->GetTracks() : 40;
  const int32_t sectors = FSide ? GetMaxSectors() : 9;
  // The legend takes the strip at the bottom, as many lines as its items need.
  const int32_t rows = MapLegendRows(metrics, R.width(), Legend());
  TDiskMapGeometry geometry(AboveMapLegend(R, metrics.height(), rows), tracks, sectors, metrics.horizontalAdvance('M'),
                            metrics.height());
  if (FSizedCells && FSide) {
    std::vector<std::vector<int32_t>> sizes;
    for (const auto& track : FSide->Track) {
      std::vector<int32_t>& column = sizes.emplace_back();
      for (const auto& sector : track->Sector) column.push_back(sector->DataSize());
    }
    geometry.SetSectorSizes(std::move(sizes));
  }
  return geometry;
}

std::vector<TMapLegendItem> TQornDiskMap::Legend() const {
  bool weak = false;
  // The scan ends after the first track with a weak sector, as one is enough for the legend item.
  for (int32_t t = 0; FSide && t < FSide->GetTracks() && !weak; ++t)
    for (const auto& sector : FSide->Track[t]->Sector) weak = weak || DiskMapWeak(*sector);
  return DiskMapLegend(FDarkBlankSectors, FColor, weak, !FHighlight.empty());
}

void TQornDiskMap::SetSizedCells(bool NewSizedCells) {
  if (NewSizedCells == FSizedCells) return;
  FSizedCells = NewSizedCells;
  Changed();
}

TDSKSector* TQornDiskMap::SectorAt(const QPoint& P) const {
  if (!FSide) return nullptr;
  const auto cell = Geometry(rect()).CellAt(P);
  if (!cell || cell->first >= FSide->GetTracks()) return nullptr;
  TDSKTrack& track = *FSide->Track[cell->first];
  // On a track shorter than the longest one the cell exists but holds no sector, and the result is
  // null.
  return cell->second < track.GetSectors() ? track.Sector[cell->second].get() : nullptr;
}

QString TQornDiskMap::ToolTipAt(const QPoint& P) const {
  const TDSKSector* sector = SectorAt(P);
  if (!sector) return QString();
  QStringList lines;
  for (const std::string& line : SectorSummary(*sector, FNumberStyle))
    lines << QString::fromLatin1(line.data(), static_cast<qsizetype>(line.size()));
  return lines.join('\n');
}

bool TQornDiskMap::event(QEvent* Event) {
  if (Event->type() == QEvent::ToolTip) {
    const auto* help = static_cast<QHelpEvent*>(Event);
    const QString text = ToolTipAt(help->pos());
    if (text.isEmpty())
      QToolTip::hideText();
    else
      QToolTip::showText(help->globalPos(), text, this);
    // The event counts as handled even where there is no text, so the tip just hidden is not
    // replaced by one from the base class.
    return true;
  }
  return QWidget::event(Event);
}

// Starts the wait instead of reporting the click. Qt sends press, release, double-click, release:
// the first release starts the timer, the double-click stops it, and the last release is
// swallowed. sectorClicked is thus emitted only after the double-click interval has passed.
void TQornDiskMap::mouseReleaseEvent(QMouseEvent* Event) {
  QWidget::mouseReleaseEvent(Event);
  if (Event->button() != Qt::LeftButton || !FSide) return;
  // The release that ends a double-click is no click.
  if (std::exchange(FAfterDoubleClick, false)) return;
  const auto cell = Geometry(rect()).CellAt(Event->position().toPoint());
  if (!cell) return;
  FPendingCell = *cell;
  FClickTimer->start(QApplication::doubleClickInterval());
}

void TQornDiskMap::mouseDoubleClickEvent(QMouseEvent* Event) {
  FClickTimer->stop();
  if (Event->button() != Qt::LeftButton) return;
  FAfterDoubleClick = true;
  if (TDSKSector* sector = SectorAt(Event->position().toPoint())) emit sectorActivated(sector);
}

namespace {

// Axis-aligned line from A towards B that paints A and stops one pixel short of B.
void Line(QPainter& Canvas, QPoint A, QPoint B, const QColor& Colour) {
  // From y 100 up to 50 the pixels 51 to 100 are painted, and from 50 down to 100 the pixels 50 to
  // 99. Equal ends paint nothing.
  if (A == B) return;
  if (A.x() == B.x()) {
    const int y0 = std::min(A.y(), B.y() + (B.y() > A.y() ? 0 : 1));
    const int y1 = std::max(A.y(), B.y() - (B.y() > A.y() ? 1 : 0));
    Canvas.fillRect(QRect(A.x(), y0, 1, y1 - y0 + 1), Colour);
  } else {
    const int x0 = std::min(A.x(), B.x() + (B.x() > A.x() ? 0 : 1));
    const int x1 = std::max(A.x(), B.x() - (B.x() > A.x() ? 1 : 0));
    Canvas.fillRect(QRect(x0, A.y(), x1 - x0 + 1, 1), Colour);
  }
}

// Fills its own box before writing, so grid lines under the text do not show through.
void Label(QPainter& Canvas, QPoint TopLeft, const QString& Text, const QColor& Back, const QColor& Fore) {
  const QFontMetrics metrics = Canvas.fontMetrics();
  const QRect box(TopLeft, QSize(metrics.horizontalAdvance(Text), metrics.height()));
  Canvas.fillRect(box, Back);
  Canvas.setPen(Fore);
  Canvas.drawText(box, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, Text);
}

}  // namespace

// Paints the background, track lines, legend, titles and sector lines first and the cells last. R
// sets the layout, so a picture saved at another size gets its own cell sizes rather than a scaled
// copy of the screen.
void TQornDiskMap::RenderBitmap(QImage& Bitmap, const QRect& R) const {
  QPainter canvas(&Bitmap);
  canvas.setRenderHint(QPainter::Antialiasing, false);
  canvas.fillRect(R, FColor);
  canvas.setFont(font());
  const TDiskMapGeometry g = Geometry(R);
  const QFontMetrics metrics = canvas.fontMetrics();

  const std::vector<int32_t> numbers = DiskMapTrackNumbers(g, FTrackMark, metrics);
  // One line more than there are tracks, to close the grid on the right; that line gets no number.
  // Marked tracks have a tick of full text height, the others half of it.
  for (int32_t t = 0; t <= g.Tracks(); ++t) {
    const int32_t lineX = g.TrackX(t);
    Line(canvas, QPoint(lineX, g.GridBottom()), QPoint(lineX, g.GridTop()), FGridColor);
    const bool marked = t % FTrackMark == 0;
    Line(canvas, QPoint(lineX, g.GridTop()), QPoint(lineX, g.GridBottom() + (marked ? g.TextH() : g.TextH() / 2)),
         FGridColor);
    // The numbers were built in ascending order, which the binary search depends on.
    if (std::binary_search(numbers.begin(), numbers.end(), t))
      Label(canvas, g.TrackLabelPos(t), QString::number(t), FColor, FGridColor);
  }
  const std::vector<TMapLegendItem> legend = Legend();
  DrawMapLegend(canvas, MapLegendRect(R, metrics.height(), MapLegendRows(metrics, R.width(), legend)), legend, FColor,
                FGridColor);
  // The axes' titles.
  canvas.setPen(FGridColor);
  canvas.drawText(g.TrackTitleRect(), Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, QStringLiteral("Track"));
  const QRect upright = g.SectorTitleRect();
  canvas.save();
  // The origin moves to the bottom left corner of the title's strip; after the quarter turn x runs
  // upwards, so the text box takes the strip's height as its width.
  canvas.translate(upright.left(), upright.bottom() + 1);
  canvas.rotate(-90);
  canvas.drawText(QRect(0, 0, upright.height(), upright.width()), Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine,
                  QStringLiteral("Sector"));
  canvas.restore();
  for (int32_t s = 0; s <= g.Sectors(); ++s) {
    // Sized cells have no rows: only the bottom and top lines are drawn.
    if (g.SizedCells() && s > 0 && s < g.Sectors()) continue;
    const int32_t lineY = g.SectorY(s);
    Line(canvas, QPoint(g.GridLeft() - g.TextW(), lineY), QPoint(g.GridRight(), lineY), FGridColor);
    if (s < g.Sectors() && !g.SizedCells()) {
      const QString text = QString::number(s);
      Label(canvas, g.SectorLabelPos(s, metrics.horizontalAdvance(text), metrics.height()), text, FColor, FGridColor);
    }
  }
  // With no side the empty grid, titles and legend are still drawn.
  if (!FSide) return;
  for (int32_t t = 0; t < FSide->GetTracks(); ++t) {
    const TDSKTrack& track = *FSide->Track[t];
    for (int32_t s = 0; s < track.GetSectors(); ++s) {
      const QRect cell = g.CellRect(t, s);
      // Each sized cell carries its own top line, as rows are not drawn.
      if (g.SizedCells() && s + 1 < track.GetSectors())
        Line(canvas, QPoint(cell.left(), cell.top() - 1), QPoint(cell.right() + 1, cell.top() - 1), FGridColor);
      if (cell.isEmpty()) continue;
      // Highlighting replaces the status colour, but the weak mark is still drawn over it.
      const bool lit = FHighlight.count(track.Sector[s].get()) != 0;
      canvas.fillRect(cell, lit ? DiskMapSelectedColour() : DiskMapCellColour(*track.Sector[s], FDarkBlankSectors));
      if (DiskMapWeak(*track.Sector[s])) DrawWeakMark(canvas, cell);
    }
  }
}

bool TQornDiskMap::SaveMap(const QString& FileName, int32_t Width, int32_t Height) const {
  // An image with a zero side would be null and could not be painted on, hence the minimum of one
  // pixel.
  QImage bitmap(std::max(1, Width), std::max(1, Height), QImage::Format_RGB32);
  RenderBitmap(bitmap, bitmap.rect());
  // A name ending in .png gets a PNG picture; every other name the BMP the map has always saved.
  const char* format = FileName.endsWith(".png", Qt::CaseInsensitive) ? "png" : "bmp";
  // Written beside the target and renamed over it, so a failed save keeps the old picture.
  QSaveFile file(FileName);
  if (!file.open(QIODevice::WriteOnly))
    throw std::runtime_error(LocalBytes(FileName) + ": " + file.errorString().toStdString());
  QImageWriter writer(&file, format);
  // The target is replaced only by commit, so it runs only after the whole picture was written.
  // Failure is reported by an exception, never by a false result. The writer's message is used if
  // it recorded an error, otherwise the file's, which covers a failed commit.
  if (!writer.write(bitmap) || !file.commit())
    throw std::runtime_error(
        LocalBytes(FileName) + ": " +
        (writer.error() != QImageWriter::UnknownError ? writer.errorString() : file.errorString()).toStdString());
  return true;
}

void TQornDiskMap::paintEvent(QPaintEvent*) {
  QImage bitmap(size(), QImage::Format_RGB32);
  RenderBitmap(bitmap, bitmap.rect());
  QPainter canvas(this);
  canvas.drawImage(0, 0, bitmap);
  QRect client = rect();
  // Drawn last, over the finished bitmap, so the border appears on screen but not in pictures from
  // SaveMap.
  DrawBorder(canvas, client, FBorderStyle);
}
