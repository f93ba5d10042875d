#include "GuiUtils.h"

#include <QFontInfo>
#include <QGuiApplication>
#include <QPainter>
#include <QPalette>
#include <QScreen>
#include <QSpinBox>
#include <QStringList>
#include <QWidget>
#include <algorithm>

#include "Utils.h"

QColor QColorFromTColor(TColor Colour) {
  const auto Bits = static_cast<uint32_t>(Colour);
  return QColor(static_cast<int>(Bits & 0xFF), static_cast<int>((Bits >> 8) & 0xFF),
                static_cast<int>((Bits >> 16) & 0xFF));
}

TColor TColorFromQColor(const QColor& Colour) {
  const QColor Rgb = Colour.toRgb();
  return static_cast<TColor>(static_cast<uint32_t>(Rgb.red()) | (static_cast<uint32_t>(Rgb.green()) << 8) |
                             (static_cast<uint32_t>(Rgb.blue()) << 16));
}

QString FontToDescription(const QFont& Font) {
  return Font.family() + "," + QString::fromLatin1(StrInt(Font.pointSize())) + "pt," + (Font.bold() ? "Bold" : "") +
         "," + (Font.italic() ? "Italic" : "");
}

QFont FontFromDescription(const QString& Description) {
  QString Text = Description;
  Text.replace(' ', '_');
  const QStringList Fields = Text.split(',', Qt::KeepEmptyParts);
  const auto Field = [&Fields](qsizetype I) { return I < Fields.size() ? Fields[I] : QString(); };
  QFont Font;
  QString Face = Field(0);
  Face.replace('_', ' ');
  Font.setFamily(Face);
  QString Size = Field(1);
  Size.remove("pt");
  const int32_t Points = IntStr(Size.toLatin1().toStdString());
  // Qt rejects sizes below 1; the description only carries the value.
  if (Points > 0) Font.setPointSize(Points);
  Font.setBold(Field(2) == "Bold");
  Font.setItalic(Field(3) == "Italic");
  return Font;
}

QFont ActualFont(const QFont& Font) {
  const QFontInfo Info(Font);
  QFont Actual(Info.family());
  Actual.setPointSize(Info.pointSize() > 0 ? Info.pointSize() : std::max(1, Font.pointSize()));
  Actual.setWeight(static_cast<QFont::Weight>(Info.weight()));
  Actual.setItalic(Info.italic());
  Actual.setStyleHint(Font.styleHint());
  return Actual;
}

QFont FontForChooser(const QFont& Font) {
  QFont Start = ActualFont(Font);
  Start.setStyleName(QFontInfo(Start).styleName());
  return Start;
}

QString FontDescription(const QFont& Font) {
  QString Text = FontToDescription(Font);
  Text.replace(',', ' ');
  return Text.trimmed();
}

namespace {

// Two sides of a rectangle whose Right/Bottom name the last column/row: from
// (Left, Bottom) up to (Left, Top) and on to (Right, Top) in one colour, then down to
// (Right, Bottom) and back to (Left, Bottom) in the other. Each segment paints its
// start pixel and not its end, so every corner is painted once.
void DrawBevel(QPainter& Canvas, int Left, int Top, int Right, int Bottom, const QColor& TopLeft,
               const QColor& BottomRight) {
  const auto Segment = [&Canvas](int X0, int Y0, int X1, int Y1, const QColor& Colour) {
    if (X0 == X1 && Y0 == Y1) return;
    Canvas.setPen(Colour);
    const int Dx = X1 > X0 ? 1 : (X1 < X0 ? -1 : 0);
    const int Dy = Y1 > Y0 ? 1 : (Y1 < Y0 ? -1 : 0);
    // The end pixel is left out.
    if (Dx != 0)
      Canvas.drawLine(X0, Y0, X1 - Dx, Y1);
    else
      Canvas.drawLine(X0, Y0, X1, Y1 - Dy);
  };
  Segment(Left, Bottom, Left, Top, TopLeft);
  Segment(Left, Top, Right, Top, TopLeft);
  Segment(Right, Top, Right, Bottom, BottomRight);
  Segment(Right, Bottom, Left, Bottom, BottomRight);
}

}  // namespace

void DrawBorder(QPainter& Canvas, QRect& Rect, TQornBorderStyle Style) {
  if (Style == bsNone) return;
  const QPalette Palette;
  const QColor Highlight = Palette.color(QPalette::Light);
  const QColor Shadow = Palette.color(QPalette::Mid);
  const QColor Light = Palette.color(QPalette::Midlight);
  const QColor DarkShadow = Palette.color(QPalette::Shadow);
  int Left = Rect.left();
  int Top = Rect.top();
  int Right = Rect.left() + Rect.width() - 1;
  int Bottom = Rect.top() + Rect.height() - 1;
  Canvas.save();
  Canvas.setRenderHint(QPainter::Antialiasing, false);
  if (Style == bsRaised) {
    DrawBevel(Canvas, Left, Top, Right, Bottom, Highlight, Shadow);
    DrawBevel(Canvas, Left + 1, Top + 1, Right - 1, Bottom - 1, Light, DarkShadow);
  } else {
    DrawBevel(Canvas, Left, Top, Right, Bottom, Shadow, Highlight);
    DrawBevel(Canvas, Left + 1, Top + 1, Right - 1, Bottom - 1, DarkShadow, Light);
  }
  Canvas.restore();
  Left += 2;
  Top += 2;
  Right -= 2;
  Bottom -= 2;
  // Back to exclusive right/bottom.
  Rect = QRect(QPoint(Left, Top), QPoint(Right, Bottom));
}

QRect FitInto(QRect Frame, const QRect& Area) {
  if (Area.isEmpty()) return Frame;
  Frame.setWidth(std::min(Frame.width(), Area.width()));
  Frame.setHeight(std::min(Frame.height(), Area.height()));
  Frame.moveLeft(std::clamp(Frame.left(), Area.left(), Area.right() - Frame.width() + 1));
  Frame.moveTop(std::clamp(Frame.top(), Area.top(), Area.bottom() - Frame.height() + 1));
  return Frame;
}

void PlaceDialog(QWidget* Dialog, const QWidget* Owner) {
  const QScreen* Screen = Owner ? Owner->screen() : QGuiApplication::primaryScreen();
  const QRect Area = Screen ? Screen->availableGeometry() : QRect();
  QRect Frame = Dialog->frameGeometry();
  Frame.moveCenter(Owner ? Owner->frameGeometry().center() : Area.center());
  Dialog->move(FitInto(Frame, Area).topLeft());
}

QSpinBox* NumberBox(QWidget* Parent, int Low, int High, int Step) {
  auto* Box = new QSpinBox(Parent);
  Box->setRange(Low, High);
  Box->setSingleStep(Step);
  Box->setAccelerated(true);
  return Box;
}
