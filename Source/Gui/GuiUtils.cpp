/*
 * Converts fonts, colours and texts between Qt's types and the plain forms kept elsewhere, and
 * holds a few drawing and dialog helpers. A font goes to its stored text and back by field
 * position, so both conversions must agree on the order of the four fields. ActualFont resolves a
 * font to what the system draws, and FontForChooser builds on that result. PlaceDialog centres a
 * frame and lets FitInto correct it. The functions share no state.
 */
#include "GuiUtils.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QPainter>
#include <QPalette>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QStringList>
#include <QWidget>
#include <algorithm>
#include <cstdlib>

#include "Utils.h"

using namespace quilvane;

QColor QColorFromTColor(TColor Colour) {
  const auto bits = static_cast<uint32_t>(Colour);
  return QColor(static_cast<int>(bits & 0xFF), static_cast<int>((bits >> 8) & 0xFF),
                static_cast<int>((bits >> 16) & 0xFF));
}

// Alpha is lost on the way: red 255, green 214 and blue 140 give 0x008CD6FF.
TColor TColorFromQColor(const QColor& Colour) {
  const QColor rgb = Colour.toRgb();
  return static_cast<TColor>(static_cast<uint32_t>(rgb.red()) | (static_cast<uint32_t>(rgb.green()) << 8) |
                             (static_cast<uint32_t>(rgb.blue()) << 16));
}

// An absent style leaves its field empty but keeps the comma, as in "Tahoma,8pt,,Italic". A font
// sized in pixels has point size -1, which FontFromDescription reads back as no size at all.
QString FontToDescription(const QFont& Font) {
  return Font.family() + "," + QString::fromLatin1(StrInt(Font.pointSize())) + "pt," + (Font.bold() ? "Bold" : "") +
         "," + (Font.italic() ? "Italic" : "");
}

QFont FontFromDescription(const QString& Description) {
  QString text = Description;
  text.replace(' ', '_');
  // Empty parts must stay, or the "Italic" of "Tahoma,8pt,,Italic" would move into the bold field.
  const QStringList fields = text.split(',', Qt::KeepEmptyParts);
  const auto field = [&fields](qsizetype I) { return I < fields.size() ? fields[I] : QString(); };
  QFont font;
  QString face = field(0);
  face.replace('_', ' ');
  font.setFamily(face);
  QString size = field(1);
  size.remove("pt");
  const int32_t points = IntStr(Latin1Bytes(size));
  // Qt rejects sizes below 1; the description only carries the value.
  if (points > 0) font.setPointSize(points);
  font.setBold(field(2) == "Bold");
  font.setItalic(field(3) == "Italic");
  return font;
}

QFont ActualFont(const QFont& Font) {
  const QFontInfo info(Font);
  QFont actual(info.family());
  // setPointSize needs a positive value, so when the system reports none the requested size is
  // used, raised to at least 1.
  actual.setPointSize(info.pointSize() > 0 ? info.pointSize() : std::max(1, Font.pointSize()));
  actual.setWeight(static_cast<QFont::Weight>(info.weight()));
  actual.setItalic(info.italic());
  actual.setStyleHint(Font.styleHint());
  return actual;
}

QFont FontForChooser(const QFont& Font) {
  QFont start = ActualFont(Font);
  const QFontInfo info(start);
  // The chooser selects a style by its name and falls back to the first its list holds,
  // which for many faces is an oblique one: name one of the face's own styles, the one
  // with the slant and the weight nearest to what is drawn.
  QString style = info.styleName();
  const QStringList styles = QFontDatabase::styles(info.family());
  if (!styles.contains(style)) {
    int best = -1;
    for (const QString& candidate : styles) {
      // A style with the wrong slant is never taken, however near its weight. Among the others the
      // first with the smallest distance wins: for a wanted weight of 400, a 300 style (100 away)
      // beats a 700 one (300 away). With no match the reported name stays.
      if (QFontDatabase::italic(info.family(), candidate) != info.italic()) continue;
      const int distance = std::abs(QFontDatabase::weight(info.family(), candidate) - info.weight());
      if (best < 0 || distance < best) {
        best = distance;
        style = candidate;
      }
    }
  }
  start.setStyleName(style);
  return start;
}

QString FontDescription(const QFont& Font) {
  QString text = FontToDescription(Font);
  // Only the ends are trimmed, so a font that is italic but not bold keeps two blanks before
  // "Italic".
  text.replace(',', ' ');
  return text.trimmed();
}

namespace {

// Two sides of a rectangle whose Right/Bottom name the last column/row: from
// (Left, Bottom) up to (Left, Top) and on to (Right, Top) in one colour, then down to
// (Right, Bottom) and back to (Left, Bottom) in the other. Each segment paints its
// start pixel and not its end, so every corner is painted once.
void DrawBevel(QPainter& Canvas, int Left, int Top, int Right, int Bottom, const QColor& TopLeft,
               const QColor& BottomRight) {
  const auto segment = [&Canvas](int X0, int Y0, int X1, int Y1, const QColor& Colour) {
    // A segment without length has no direction to shorten it in, and paints nothing.
    if (X0 == X1 && Y0 == Y1) return;
    Canvas.setPen(Colour);
    const int dx = X1 > X0 ? 1 : (X1 < X0 ? -1 : 0);
    const int dy = Y1 > Y0 ? 1 : (Y1 < Y0 ? -1 : 0);
    // The end pixel is left out.
    if (dx != 0)
      Canvas.drawLine(X0, Y0, X1 - dx, Y1);
    else
      Canvas.drawLine(X0, Y0, X1, Y1 - dy);
  };
  segment(Left, Bottom, Left, Top, TopLeft);
  segment(Left, Top, Right, Top, TopLeft);
  segment(Right, Top, Right, Bottom, BottomRight);
  segment(Right, Bottom, Left, Bottom, BottomRight);
}

}  // namespace

void DrawBorder(QPainter& Canvas, QRect& Rect, TQornBorderStyle Style) {
  if (Style == bsNone) return;
  const QPalette palette;
  const QColor highlight = palette.color(QPalette::Light);
  const QColor shadow = palette.color(QPalette::Mid);
  const QColor light = palette.color(QPalette::Midlight);
  const QColor darkShadow = palette.color(QPalette::Shadow);
  int left = Rect.left();
  int top = Rect.top();
  // From here right and bottom name the last column and row, as DrawBevel expects. A 10 by 10
  // rectangle at 0,0 runs from 0 to 9; two pixels off each side leave 2 to 7, which is 6 by 6.
  int right = Rect.left() + Rect.width() - 1;
  int bottom = Rect.top() + Rect.height() - 1;
  Canvas.save();
  Canvas.setRenderHint(QPainter::Antialiasing, false);
  if (Style == bsRaised) {
    DrawBevel(Canvas, left, top, right, bottom, highlight, shadow);
    DrawBevel(Canvas, left + 1, top + 1, right - 1, bottom - 1, light, darkShadow);
  } else {
    DrawBevel(Canvas, left, top, right, bottom, shadow, highlight);
    DrawBevel(Canvas, left + 1, top + 1, right - 1, bottom - 1, darkShadow, light);
  }
  Canvas.restore();
  left += 2;
  top += 2;
  right -= 2;
  bottom -= 2;
  // Back to exclusive right/bottom.
  Rect = QRect(QPoint(left, top), QPoint(right, bottom));
}

QRect FitInto(QRect Frame, const QRect& Area) {
  if (Area.isEmpty()) return Frame;
  // Shrinking comes before moving: a frame wider than Area would give the clamp below an upper
  // bound under its lower one, which std::clamp does not allow.
  Frame.setWidth(std::min(Frame.width(), Area.width()));
  Frame.setHeight(std::min(Frame.height(), Area.height()));
  // QRect's right() is the last column inside, hence the + 1: in an area 1000 wide starting at 0,
  // a frame 300 wide can start at 999 - 300 + 1 = 700 at most.
  Frame.moveLeft(std::clamp(Frame.left(), Area.left(), Area.right() - Frame.width() + 1));
  Frame.moveTop(std::clamp(Frame.top(), Area.top(), Area.bottom() - Frame.height() + 1));
  return Frame;
}

void KeepEnterForDefault(QWidget* Dialog, QPushButton* Default) {
  // Reaches the buttons that exist now, so call this once the dialog has all of them.
  for (QPushButton* button : Dialog->findChildren<QPushButton*>()) button->setAutoDefault(button == Default);
  Default->setDefault(true);
}

void PlaceDialog(QWidget* Dialog, const QWidget* Owner) {
  const QScreen* screen = Owner ? Owner->screen() : QGuiApplication::primaryScreen();
  // With no screen the area is empty, and FitInto then leaves the frame where it is.
  const QRect area = screen ? screen->availableGeometry() : QRect();
  QRect frame = Dialog->frameGeometry();
  frame.moveCenter(Owner ? Owner->frameGeometry().center() : area.center());
  // Only the fitted position is used; the dialog keeps its own size even where FitInto had to
  // shrink the frame.
  Dialog->move(FitInto(frame, area).topLeft());
}

QSpinBox* NumberBox(QWidget* Parent, int Low, int High, int Step) {
  auto* box = new QSpinBox(Parent);
  box->setRange(Low, High);
  box->setSingleStep(Step);
  box->setAccelerated(true);
  return box;
}

QString Latin1(const std::string& Text) {
  // The length is passed along, so a zero byte inside the text does not end it.
  return QString::fromLatin1(Text.data(), static_cast<qsizetype>(Text.size()));
}

std::string Latin1Bytes(const QString& Text) { return Text.toLatin1().toStdString(); }

QString LocalText(const std::string& Text) {
  return QString::fromLocal8Bit(Text.data(), static_cast<qsizetype>(Text.size()));
}

std::string LocalBytes(const QString& Text) { return Text.toLocal8Bit().toStdString(); }
