// Typing in the hex view: hex digits over nibbles, Latin-1 characters over bytes, each
// run of typing one undo step after the sector's change warning; keys the view takes from
// the window's shortcuts, and what is refused said as a notice.

#include <QKeyEvent>
#include <QScrollBar>
#include <algorithm>

#include "DskImage.h"
#include "GuiUtils.h"
#include "HexView.h"
#include "UndoCommands.h"
#include "Workspace.h"

using namespace quilvane;

bool THexView::event(QEvent* Event) {
  // Typed characters are bytes here, not the window's shortcuts.
  if (Event->type() == QEvent::ShortcutOverride) {
    const auto* key = static_cast<QKeyEvent*>(Event);
    const bool plain = !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    if (plain && !key->text().isEmpty() && key->text()[0].isPrint()) {
      Event->accept();
      return true;
    }
  }
  // Tab moves between the hex and the text area, not to the next control.
  if (Event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(Event)->key();
    if (key == Qt::Key_Tab || key == Qt::Key_Backtab) {
      keyPressEvent(static_cast<QKeyEvent*>(Event));
      return true;
    }
  }
  if (Event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(Event)->key() == Qt::Key_Escape &&
      !FGoToBar->isHidden()) {
    FGoToBar->hide();
    PlaceBars();
    return true;
  }
  return QAbstractScrollArea::event(Event);
}

bool THexView::Write(uint8_t Value, bool Continues) {
  TDSKImage* image = ImageOf(FSector);
  if (!image) return false;
  // Asked once while the sector stays in the view, as the other edits ask once for each change.
  if (FConfirmed != FSector) {
    if (!FWorkspace.ConfirmChange("edit", "sector")) return false;
    FConfirmed = FSector;
  }
  const int32_t at = Base() + FCursor;
  FWorkspace.Push(image, new TByteEditCommand(*FSector, at, {Value}, Continues));
  FTyping = true;
  return true;
}

void THexView::keyPressEvent(QKeyEvent* Event) {
  if (!FSector || Size() == 0) return QAbstractScrollArea::keyPressEvent(Event);
  const bool extend = Event->modifiers() & Qt::ShiftModifier;
  const bool control = Event->modifiers() & Qt::ControlModifier;
  const int page = std::max(1, verticalScrollBar()->pageStep()) * FPerLine;
  switch (Event->key()) {
    case Qt::Key_Left:
      return SetCursor(FCursor - 1, extend);
    case Qt::Key_Right:
      return SetCursor(FCursor + 1, extend);
    case Qt::Key_Up:
      return SetCursor(FCursor - FPerLine, extend);
    case Qt::Key_Down:
      return SetCursor(FCursor + FPerLine, extend);
    case Qt::Key_PageUp:
      return SetCursor(FCursor - page, extend);
    case Qt::Key_PageDown:
      return SetCursor(FCursor + page, extend);
    case Qt::Key_Home:
      return SetCursor(control ? 0 : FCursor - FCursor % FPerLine, extend);
    case Qt::Key_End:
      return SetCursor(control ? Size() - 1 : FCursor - FCursor % FPerLine + FPerLine - 1, extend);
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
      FInText = !FInText;
      FLowNibble = false;
      FAtEnd = false;
      FTyping = false;
      viewport()->update();
      return;
    default:
      break;
  }
  const QString text = Event->text();
  if (control || text.size() != 1 || !text[0].isPrint()) return QAbstractScrollArea::keyPressEvent(Event);
  const bool continues = FTyping;
  FAnchor = -1;
  const bool last = FCursor + 1 >= Size();
  if (FInText) {
    // Text goes in as Latin-1; other characters have no byte.
    if (text[0].unicode() > 0xFF)
      return Refuse(QString("\"%1\" has no byte of its own; type a character of Latin-1").arg(text));
    if (FAtEnd) return Refuse("The end of the sector: move the cursor to type over another byte");
    if (!Write(static_cast<uint8_t>(text[0].unicode()), continues)) return viewport()->update();
    if (!last) ++FCursor;
    FAtEnd = last;
  } else {
    const int digit = QString(HexDigits).indexOf(text.toUpper());
    if (digit < 0) return Refuse(QString("\"%1\" is no hex digit; type 0-9 or A-F").arg(text));
    if (FAtEnd) return Refuse("The end of the sector: move the cursor to type over another byte");
    const uint8_t old = Byte(FCursor);
    if (!Write(
            FLowNibble ? static_cast<uint8_t>((old & 0xF0) | digit) : static_cast<uint8_t>((digit << 4) | (old & 0x0F)),
            continues))
      return viewport()->update();
    // The last byte's low digit leaves the cursor on it: the next digit would be its high
    // digit again, silently, so it is refused instead.
    if (FLowNibble && last) {
      FAtEnd = true;
    } else {
      if (FLowNibble) ++FCursor;
      FLowNibble = !FLowNibble;
    }
  }
  FNotice.clear();
  EnsureCursorVisible();
  viewport()->update();
}

void THexView::Refuse(const QString& Text) {
  FNotice = Text;
  emit notice(Text);
}
