#pragma once
// Font descriptions, colour encoding, the bevel border and the text conversions: the
// small Qt-side helpers shared by the window, the disk map, the settings store and the
// dialogs.

#include <QColor>
#include <QFont>
#include <QRect>
#include <QString>
#include <cstdint>
#include <string>

class QPushButton;

class QPainter;
class QSpinBox;
class QWidget;

// The core's single-byte texts (names on the disk, rows, messages) shown as Latin-1, and
// typed text back to those bytes (a character Latin-1 lacks becomes '?').
QString Latin1(const std::string& Text);
std::string Latin1Bytes(const QString& Text);
// Texts in the system's 8-bit encoding (the system's own messages, file names), and a
// file name back as the system spells it.
QString LocalText(const std::string& Text);
std::string LocalBytes(const QString& Text);
// A file name for showing: LocalText, named for what it converts.
inline QString PathText(const std::string& Path) { return LocalText(Path); }

// Colours are kept as 0x00BBGGRR integers, the form the settings store persists.
using TColor = int32_t;
QColor QColorFromTColor(TColor Colour);
TColor TColorFromQColor(const QColor& Colour);

// "Face,8pt,Bold,Italic": the stored form of a font.
QString FontToDescription(const QFont& Font);
// Builds a font from its stored form; missing fields count as empty.
QFont FontFromDescription(const QString& Description);
// The stored form with commas as blanks, trimmed: "Tahoma 8pt Bold".
QString FontDescription(const QFont& Font);
// The face, size, weight and slant the system really draws Font with: a face that is
// not installed (the defaults name Windows fonts) gives way to the one that stands in.
QFont ActualFont(const QFont& Font);
// ActualFont with its style name, so a font chooser opens on that very style rather
// than guessing one (it picks an oblique style for a plain font that has none).
QFont FontForChooser(const QFont& Font);

enum TQornBorderStyle : uint8_t { bsRaised, bsLowered, bsNone };

// Draws the two-pixel bevel just inside Rect and shrinks Rect to the area inside it
// (left/top inclusive, right/bottom exclusive as QRect's x()+width()).
void DrawBorder(QPainter& Canvas, QRect& Rect, TQornBorderStyle Style);

// Frame moved (and shrunk only where it cannot fit) so it lies wholly inside Area; an
// empty Area leaves it as it is.
QRect FitInto(QRect Frame, const QRect& Area);
// Centres Dialog on Owner (or on the screen) and keeps it wholly on that screen.
void PlaceDialog(QWidget* Dialog, const QWidget* Owner);
// Enter anywhere in Dialog presses Default: no other button takes Enter over by having
// had the focus (a chooser's button would open its chooser from a number box).
void KeepEnterForDefault(QWidget* Dialog, QPushButton* Default);
// A spin box with the range and step of a dialog field.
QSpinBox* NumberBox(QWidget* Parent, int Low, int High, int Step);
