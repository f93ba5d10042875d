#include "DiskMap.h"

#include <QApplication>
#include <QFontMetrics>
#include <QImageWriter>
#include <QPainter>
#include <QPalette>
#include <QSaveFile>
#include <algorithm>
#include <stdexcept>

#include "DskImage.h"
#include "Utils.h"

TDiskMapGeometry::TDiskMapGeometry(const QRect& R, int32_t Tracks, int32_t Sectors, int32_t TextW, int32_t TextH)
    : FTracks(Tracks), FSectors(Sectors), FTextW(TextW), FTextH(TextH) {
  const int32_t RRight = R.x() + R.width();
  const int32_t RBottom = R.y() + R.height();
  FLeft = R.x() + 3 * TextW;
  FRight = RRight - 2 * TextW;
  FBottom = RBottom - 2 * TextH;
  // The top margin is measured from the bitmap's top edge, not from R.
  FTop = TextH / 2;
  // An area smaller than its margins gets empty cells rather than negative ones.
  FSectorSize = Sectors > 0 ? std::max(0, (FBottom - FTop) / Sectors) : 0;
  FTrackSize = Tracks > 0 ? std::max(0, (FRight - FLeft) / Tracks) : 0;
  FTop = FBottom - Sectors * FSectorSize;
  FRight = FLeft + Tracks * FTrackSize;
}

QRect TDiskMapGeometry::CellRect(int32_t T, int32_t S) const {
  const int32_t X = TrackX(T);
  const int32_t Y = SectorY(S);
  return QRect(X + 1, Y - FSectorSize + 1, std::max(0, FTrackSize - 1), std::max(0, FSectorSize - 1));
}

QPoint TDiskMapGeometry::TrackLabelPos(int32_t T) const {
  return QPoint(TrackX(T) + FTrackSize / 2 - FTextW / 2, FBottom + FTextH);
}

QPoint TDiskMapGeometry::SectorLabelPos(int32_t S, int32_t LabelWidth, int32_t LabelHeight) const {
  return QPoint(FLeft - LabelWidth - FTextW, SectorY(S) - FSectorSize / 2 - LabelHeight / 2);
}

namespace {

// Hue, lightness and saturation on a 0-255 scale, in integer steps, the way the
// classic shadow colours were computed.
constexpr int HLSMax = 255;
constexpr int RGBMax = 255;

int HueToRGB(int N1, int N2, int Hue) {
  if (Hue < 0) Hue += HLSMax;
  if (Hue > HLSMax) Hue -= HLSMax;
  if (Hue < HLSMax / 6) return N1 + (((N2 - N1) * Hue + (HLSMax / 12)) / (HLSMax / 6));
  if (Hue < HLSMax / 2) return N2;
  if (Hue < (HLSMax * 2) / 3) return N1 + (((N2 - N1) * (((HLSMax * 2) / 3) - Hue) + (HLSMax / 12)) / (HLSMax / 6));
  return N1;
}

}  // namespace

QColor ShiftLightness(const QColor& Colour, int Change) {
  const int R = Colour.red(), G = Colour.green(), B = Colour.blue();
  const int CMax = std::max({R, G, B});
  const int CMin = std::min({R, G, B});
  int L = (((CMax + CMin) * HLSMax) + RGBMax) / (2 * RGBMax);
  int H = 0, S = 0;
  if (CMax != CMin) {
    const int Sum = CMax + CMin;
    const int Diff = CMax - CMin;
    S = L <= HLSMax / 2 ? ((Diff * HLSMax) + (Sum / 2)) / Sum
                        : ((Diff * HLSMax) + ((2 * RGBMax - Sum) / 2)) / (2 * RGBMax - Sum);
    const int RDelta = (((CMax - R) * (HLSMax / 6)) + (Diff / 2)) / Diff;
    const int GDelta = (((CMax - G) * (HLSMax / 6)) + (Diff / 2)) / Diff;
    const int BDelta = (((CMax - B) * (HLSMax / 6)) + (Diff / 2)) / Diff;
    if (R == CMax)
      H = BDelta - GDelta;
    else if (G == CMax)
      H = (HLSMax / 3) + RDelta - BDelta;
    else
      H = ((2 * HLSMax) / 3) + GDelta - RDelta;
    if (H < 0) H += HLSMax;
    if (H > HLSMax) H -= HLSMax;
  }
  L = std::clamp(L + Change, 0, HLSMax);
  if (S == 0) {
    const int Grey = (L * RGBMax) / HLSMax;
    return QColor(Grey, Grey, Grey);
  }
  const int Magic2 =
      L <= HLSMax / 2 ? (L * (HLSMax + S) + (HLSMax / 2)) / HLSMax : L + S - ((L * S) + (HLSMax / 2)) / HLSMax;
  const int Magic1 = 2 * L - Magic2;
  const auto Channel = [&](int Hue) {
    return std::clamp((HueToRGB(Magic1, Magic2, Hue) * RGBMax + (HLSMax / 2)) / HLSMax, 0, 255);
  };
  return QColor(Channel(H + HLSMax / 3), Channel(H), Channel(H - HLSMax / 3));
}

QColor DiskMapCellColour(const TDSKSector& Sector, bool Dark) {
  const bool ErrDE = (Sector.FDCStatus[1] & 0x20) != 0 || (Sector.FDCStatus[2] & 0x20) != 0;
  const bool ErrCM = (Sector.FDCStatus[2] & 0x40) != 0;
  // The four cell colours and their established shadows (lightness - 50); the
  // shadows are fixed values so saved pictures stay the same across versions.
  static const QColor Plain[4] = {QColor(255, 255, 255), QColor(255, 0, 0), QColor(255, 187, 0), QColor(255, 255, 0)};
  static const QColor Shadow[4] = {QColor(205, 205, 205), QColor(156, 0, 0), QColor(156, 112, 0), QColor(152, 156, 0)};
  const int Case = (ErrDE ? 1 : 0) + (ErrCM ? 2 : 0);
  const int Index = Case == 3 ? 3 : Case;
  return Dark && Sector.GetStatus() != ssFormattedInUse ? Shadow[Index] : Plain[Index];
}

TQornDiskMap::TQornDiskMap(QWidget* Parent)
    : QWidget(Parent), FGridColor(QColorFromTColor(0xC0C0C0)), FColor(QApplication::palette().color(QPalette::Dark)) {
  setAttribute(Qt::WA_OpaquePaintEvent);
}

TQornDiskMap::~TQornDiskMap() = default;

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
  Changed();
}

void TQornDiskMap::SetTrackMark(int32_t NewTrackMark) {
  NewTrackMark = std::max(1, NewTrackMark);
  if (NewTrackMark == FTrackMark) return;
  FTrackMark = NewTrackMark;
  Changed();
}

int32_t TQornDiskMap::GetMaxSectors() const {
  int32_t Result = 0;
  if (!FSide) return Result;
  for (const auto& Track : FSide->Track) Result = std::max<int32_t>(Result, Track->GetSectors());
  return Result;
}

TDiskMapGeometry TQornDiskMap::Geometry(const QRect& R) const {
  const QFontMetrics Metrics(font());
  const int32_t Tracks = FSide ? FSide->GetTracks() : 40;
  const int32_t Sectors = FSide ? GetMaxSectors() : 9;
  return TDiskMapGeometry(R, Tracks, Sectors, Metrics.horizontalAdvance('M'), Metrics.height());
}

namespace {

// Axis-aligned line from A towards B that paints A and stops one pixel short of B.
void Line(QPainter& Canvas, QPoint A, QPoint B, const QColor& Colour) {
  if (A == B) return;
  if (A.x() == B.x()) {
    const int Y0 = std::min(A.y(), B.y() + (B.y() > A.y() ? 0 : 1));
    const int Y1 = std::max(A.y(), B.y() - (B.y() > A.y() ? 1 : 0));
    Canvas.fillRect(QRect(A.x(), Y0, 1, Y1 - Y0 + 1), Colour);
  } else {
    const int X0 = std::min(A.x(), B.x() + (B.x() > A.x() ? 0 : 1));
    const int X1 = std::max(A.x(), B.x() - (B.x() > A.x() ? 1 : 0));
    Canvas.fillRect(QRect(X0, A.y(), X1 - X0 + 1, 1), Colour);
  }
}

void Label(QPainter& Canvas, QPoint TopLeft, const QString& Text, const QColor& Back, const QColor& Fore) {
  const QFontMetrics Metrics = Canvas.fontMetrics();
  const QRect Box(TopLeft, QSize(Metrics.horizontalAdvance(Text), Metrics.height()));
  Canvas.fillRect(Box, Back);
  Canvas.setPen(Fore);
  Canvas.drawText(Box, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, Text);
}

}  // namespace

void TQornDiskMap::RenderBitmap(QImage& Bitmap, const QRect& R) const {
  QPainter Canvas(&Bitmap);
  Canvas.setRenderHint(QPainter::Antialiasing, false);
  Canvas.fillRect(R, FColor);
  Canvas.setFont(font());
  const TDiskMapGeometry G = Geometry(R);
  const QFontMetrics Metrics = Canvas.fontMetrics();

  for (int32_t T = 0; T <= G.Tracks(); ++T) {
    const int32_t X = G.TrackX(T);
    Line(Canvas, QPoint(X, G.GridBottom()), QPoint(X, G.GridTop()), FGridColor);
    if (T % FTrackMark == 0) {
      Line(Canvas, QPoint(X, G.GridTop()), QPoint(X, G.GridBottom() + G.TextH()), FGridColor);
      Label(Canvas, G.TrackLabelPos(T), QString::number(T), FColor, FGridColor);
    } else {
      Line(Canvas, QPoint(X, G.GridTop()), QPoint(X, G.GridBottom() + G.TextH() / 2), FGridColor);
    }
  }
  for (int32_t S = 0; S <= G.Sectors(); ++S) {
    const int32_t Y = G.SectorY(S);
    Line(Canvas, QPoint(G.GridLeft() - G.TextW(), Y), QPoint(G.GridRight(), Y), FGridColor);
    if (S < G.Sectors()) {
      const QString Text = QString::number(S);
      Label(Canvas, G.SectorLabelPos(S, Metrics.horizontalAdvance(Text), Metrics.height()), Text, FColor, FGridColor);
    }
  }
  if (!FSide) return;
  for (int32_t T = 0; T < FSide->GetTracks(); ++T) {
    const TDSKTrack& Track = *FSide->Track[T];
    for (int32_t S = 0; S < Track.GetSectors(); ++S) {
      const QRect Cell = G.CellRect(T, S);
      if (!Cell.isEmpty()) Canvas.fillRect(Cell, DiskMapCellColour(*Track.Sector[S], FDarkBlankSectors));
    }
  }
}

bool TQornDiskMap::SaveMap(const QString& FileName, int32_t Width, int32_t Height) const {
  QImage Bitmap(std::max(1, Width), std::max(1, Height), QImage::Format_RGB32);
  RenderBitmap(Bitmap, Bitmap.rect());
  // A name ending in .png gets a PNG picture; every other name the BMP the map has always saved.
  const char* Format = FileName.endsWith(".png", Qt::CaseInsensitive) ? "png" : "bmp";
  // Written beside the target and renamed over it, so a failed save keeps the old picture.
  QSaveFile File(FileName);
  if (!File.open(QIODevice::WriteOnly))
    throw std::runtime_error(FileName.toLocal8Bit().toStdString() + ": " + File.errorString().toStdString());
  QImageWriter Writer(&File, Format);
  if (!Writer.write(Bitmap) || !File.commit())
    throw std::runtime_error(
        FileName.toLocal8Bit().toStdString() + ": " +
        (Writer.error() != QImageWriter::UnknownError ? Writer.errorString() : File.errorString()).toStdString());
  return true;
}

void TQornDiskMap::paintEvent(QPaintEvent*) {
  QImage Bitmap(size(), QImage::Format_RGB32);
  RenderBitmap(Bitmap, Bitmap.rect());
  QPainter Canvas(this);
  Canvas.drawImage(0, 0, Bitmap);
  QRect Client = rect();
  DrawBorder(Canvas, Client, FBorderStyle);
}
