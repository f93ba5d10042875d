#pragma once
// The chart of one side: a column per track, a row per sector position, each sector a
// cell coloured by its controller errors. Geometry lives in TDiskMapGeometry so it is
// testable without a widget; the widget only paints what it computes.

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QWidget>
#include <cstdint>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "DetailRows.h"
#include "GuiUtils.h"
#include "MapLegend.h"

namespace quilvane {
class TDSKSide;
class TDSKSector;
}  // namespace quilvane

class QFontMetrics;
class QTimer;

// Where every line, label and cell of the map goes for a given area and font.
// Coordinates are pixels; rectangles are left/top inclusive, right/bottom exclusive.
class TDiskMapGeometry {
 public:
  TDiskMapGeometry(const QRect& R, int32_t TrackCount, int32_t SectorCount, int32_t TextWidth, int32_t TextHeight);

  int32_t Tracks() const { return FTracks; }
  int32_t Sectors() const { return FSectors; }
  int32_t TextW() const { return FTextW; }
  int32_t TextH() const { return FTextH; }
  // The grid, snapped to whole cells with its bottom-left corner kept.
  int32_t GridLeft() const { return FLeft; }
  int32_t GridTop() const { return FTop; }
  int32_t GridRight() const { return FRight; }
  int32_t GridBottom() const { return FBottom; }
  int32_t TrackSize() const { return FTrackSize; }
  int32_t SectorSize() const { return FSectorSize; }

  // x of the boundary line left of track T (T == Tracks is the right-hand line).
  int32_t TrackX(int32_t T) const { return FLeft + T * FTrackSize; }
  // y of the line below sector row S (S == Sectors is the top line).
  int32_t SectorY(int32_t S) const { return FBottom - S * FSectorSize; }
  // Interior of the cell of track T, sector position S (grid lines excluded).
  QRect CellRect(int32_t T, int32_t S) const;
  // Top-left corner of the number under boundary T.
  QPoint TrackLabelPos(int32_t T) const;
  // Top-left corner of row S's number, for a text of the given size.
  QPoint SectorLabelPos(int32_t S, int32_t LabelWidth, int32_t LabelHeight) const;
  // The axis titles' boxes: "Track" on the line under the track numbers, across the
  // grid; "Sector" (drawn upwards) in the column left of the sector numbers.
  QRect TrackTitleRect() const;
  QRect SectorTitleRect() const;

  // Sized cells: each track's sector sizes, bottom up. A cell is then as tall as its
  // sector's share of the largest track's bytes, so columns show how full tracks are.
  void SetSectorSizes(std::vector<std::vector<int32_t>> Sizes);
  bool SizedCells() const { return FSized; }
  // The track and sector position whose cell interior holds P, if any. Without sizes
  // every position up to Sectors counts; the caller knows which ones hold a sector.
  std::optional<std::pair<int32_t, int32_t>> CellAt(const QPoint& P) const;

 private:
  int32_t FTracks, FSectors, FTextW, FTextH;
  int32_t FAreaLeft;
  int32_t FLeft, FTop, FRight, FBottom;
  int32_t FTrackSize, FSectorSize;
  bool FSized = false;
  std::vector<std::vector<int32_t>> FSizes;
  int64_t FLargestTrack = 0;
  // y of the line below sector S of track T in sized mode.
  int32_t SizedY(int32_t T, int32_t S) const;
};

// The cell colour of a sector: white, red (data error), orange (deleted data) or
// yellow (both), darkened when Dark is set.
QColor DiskMapCellColour(const quilvane::TDSKSector& Sector, bool Dark);
// The same colours by what they stand for; Shadow gives the darkened one.
QColor DiskMapColour(bool DataError, bool Deleted, bool Shadow);
// The map's colours and their meanings for its legend; the darkened shades only when
// Dark, the weak-sector hatching only when Weak (the side has such a sector), the
// selected file's colour only when Selected (some cells are lit).
std::vector<TMapLegendItem> DiskMapLegend(bool Dark, const QColor& Background, bool Weak = false,
                                          bool Selected = false);
// The tracks numbered under the grid, in order: every Mark-th from 0 and always the last
// one (a number past the last track would name none); a marked number too close before
// the last gives way.
std::vector<int32_t> DiskMapTrackNumbers(const TDiskMapGeometry& G, int32_t Mark, const QFontMetrics& Metrics);
// The colour of a lit cell (the sectors of the files selected in the Files view).
QColor DiskMapSelectedColour();
// Whether the map marks Sector as weak: it is stored with two or more copies.
bool DiskMapWeak(const quilvane::TDSKSector& Sector);
// The shadow of a colour: its lightness on a 0-255 scale lowered by Change.
QColor ShiftLightness(const QColor& Colour, int Change);

class TQornDiskMap : public QWidget {
  Q_OBJECT

 public:
  explicit TQornDiskMap(QWidget* Parent = nullptr);
  ~TQornDiskMap() override;

  TQornBorderStyle BorderStyle() const { return FBorderStyle; }
  void SetBorderStyle(TQornBorderStyle NewBorderStyle);
  bool DarkBlankSectors() const { return FDarkBlankSectors; }
  void SetDarkBlankSectors(bool NewDarkBlankSectors);
  QColor GridColor() const { return FGridColor; }
  void SetGridColor(const QColor& NewGridColor);
  // The background.
  QColor Color() const { return FColor; }
  void SetColor(const QColor& NewColor);
  quilvane::TDSKSide* Side() const { return FSide; }
  void SetSide(quilvane::TDSKSide* NewSide);
  int32_t TrackMark() const { return FTrackMark; }
  // Values below 1 are taken as 1: the track loop divides by it.
  void SetTrackMark(int32_t NewTrackMark);
  // Sectors painted in the highlight colour (a file's sectors); a new side clears them.
  const std::set<const quilvane::TDSKSector*>& Highlight() const { return FHighlight; }
  void SetHighlight(const std::vector<const quilvane::TDSKSector*>& Sectors);

  // The largest number of sectors on any track of Side (0 without tracks or side).
  int32_t GetMaxSectors() const;
  // The geometry RenderBitmap uses for rectangle R with the map's font.
  TDiskMapGeometry Geometry(const QRect& R) const;
  // The legend the map draws now: what its side and its lit cells call for.
  std::vector<TMapLegendItem> Legend() const;
  // Draws the map (no border) into Bitmap within R.
  void RenderBitmap(QImage& Bitmap, const QRect& R) const;
  // Renders a Width x Height picture and writes it as BMP whatever the extension.
  // Throws std::runtime_error when the file cannot be written.
  bool SaveMap(const QString& FileName, int32_t Width, int32_t Height) const;

  // How many repaints the property setters have asked for (they ask only on change).
  int RepaintRequests() const { return FRepaintRequests; }

  // Cells as tall as their sectors (see TDiskMapGeometry::SetSectorSizes).
  bool SizedCells() const { return FSizedCells; }
  void SetSizedCells(bool NewSizedCells);
  // How the tooltips write IDs and FDC status.
  void SetNumberStyle(const quilvane::TNumberStyle& NewStyle) { FNumberStyle = NewStyle; }
  // The sector whose cell holds P (widget coordinates), or null.
  quilvane::TDSKSector* SectorAt(const QPoint& P) const;
  // What the pointer at P shows: the sector's summary, or nothing off the cells.
  QString ToolTipAt(const QPoint& P) const;

 signals:
  void darkBlankSectorsChanged(bool Dark);
  // A click on a sector's cell, sent once no double-click followed it.
  void sectorClicked(quilvane::TDSKSector* Sector);
  // A double-click on a sector's cell.
  void sectorActivated(quilvane::TDSKSector* Sector);

 protected:
  void paintEvent(QPaintEvent* Event) override;
  bool event(QEvent* Event) override;
  void mouseReleaseEvent(QMouseEvent* Event) override;
  void mouseDoubleClickEvent(QMouseEvent* Event) override;

 private:
  void Changed();

  TQornBorderStyle FBorderStyle = bsLowered;
  bool FDarkBlankSectors = false;
  QColor FGridColor;
  QColor FColor;
  quilvane::TDSKSide* FSide = nullptr;
  int32_t FTrackMark = 5;
  std::set<const quilvane::TDSKSector*> FHighlight;
  int FRepaintRequests = 0;
  bool FSizedCells = false;
  quilvane::TNumberStyle FNumberStyle;
  // The cell of a click waiting to see whether a double-click follows; kept as a
  // position, not a pointer, since the sector may go meanwhile.
  QTimer* FClickTimer;
  std::pair<int32_t, int32_t> FPendingCell{-1, -1};
  bool FAfterDoubleClick = false;
};
