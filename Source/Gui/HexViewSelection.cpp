// The hex view's cursor and selection: moving and extending them with the mouse, copying
// the bytes selected as hex or text, the context menu, and the bar that goes to an offset.

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <algorithm>
#include <cstring>

#include "DskImage.h"
#include "HexView.h"

using namespace quilvane;

namespace {

// "300", "&12C", "$12C" or "0x12C"; -1 when it is none of them.
int64_t ParseOffset(QString Text) {
  Text = Text.trimmed();
  int base = 10;
  for (const char* prefix : {"&", "$", "0x", "0X"})
    if (Text.startsWith(prefix)) {
      Text = Text.mid(static_cast<qsizetype>(std::strlen(prefix)));
      base = 16;
    }
  bool ok = false;
  const qlonglong value = Text.toLongLong(&ok, base);
  return ok && value >= 0 ? value : -1;
}

}  // namespace

void THexView::SetCursor(int32_t Offset, bool Extend) {
  if (Size() == 0) return;
  Offset = std::clamp(Offset, 0, Size() - 1);
  if (Extend && FAnchor < 0) FAnchor = FCursor;
  if (!Extend) FAnchor = -1;
  FCursor = Offset;
  FLowNibble = false;
  FAtEnd = false;
  FTyping = false;
  EnsureCursorVisible();
  viewport()->update();
}

void THexView::Select(int32_t Offset, int32_t Length) {
  // Offsets count from the record's start, where the first copy is: a later copy's view
  // would select the wrong bytes.
  if (FCopy > 0) SetCopy(-1);
  if (Offset < 0 || Length <= 0 || Offset >= Size()) return;
  // The rest of a match that runs on into the next sector is not in this view.
  SetCursor(Offset);
  SetCursor(std::min(Offset + Length, Size()) - 1, true);
  // The match's first row is shown.
  verticalScrollBar()->setValue(std::min(verticalScrollBar()->value(), Offset / FPerLine));
}

void THexView::SelectAll() {
  if (Size() == 0) return;
  SetCursor(0);
  SetCursor(Size() - 1, true);
}

QString THexView::SelectedHex() const {
  QStringList bytes;
  for (int i = SelectionStart(); i < SelectionStart() + SelectionLength(); ++i) {
    const uint8_t byte = Byte(i);
    bytes << QString(QChar(HexDigits[byte >> 4])) + QChar(HexDigits[byte & 15]);
  }
  return bytes.join(' ');
}

QString THexView::SelectedText() const {
  QString text;
  for (int i = SelectionStart(); i < SelectionStart() + SelectionLength(); ++i) text += Shown(Byte(i));
  return text;
}

void THexView::Copy() const { FInText ? CopyText() : CopyHex(); }

void THexView::CopyHex() const {
  if (HasSelection()) QGuiApplication::clipboard()->setText(SelectedHex());
}

void THexView::CopyText() const {
  if (HasSelection()) QGuiApplication::clipboard()->setText(SelectedText());
}

void THexView::ShowGoTo() {
  if (!FSector) return;
  lblGoToProblem->clear();
  FGoToBar->show();
  PlaceBars();
  edtGoTo->selectAll();
  edtGoTo->setFocus();
}

void THexView::GoToTyped() {
  const int64_t offset = ParseOffset(edtGoTo->text());
  if (offset < 0 || offset >= Size()) {
    // A sector of no track is a file's bytes shown whole (the content view's Hex tab).
    const bool file = FSector && !FSector->ParentTrack();
    lblGoToProblem->setText(
        QString("Offsets in this %1 run from 0 to %2").arg(file ? "file" : "sector").arg(Size() - 1));
    return;
  }
  SetCursor(static_cast<int32_t>(offset));
  FGoToBar->hide();
  PlaceBars();
  setFocus();
}

QAction* THexView::AddGoToAction(QMenu* Menu) {
  QAction* action = Menu->addAction("&Go to offset...");
  action->setShortcut(QKeySequence("Ctrl+G"));
  action->setStatusTip("Move the cursor to an offset in the sector");
  connect(action, &QAction::triggered, this, [this] {
    if (!isHidden()) ShowGoTo();
  });
  return action;
}

void THexView::EnsureCursorVisible() {
  const int row = FCursor / FPerLine;
  const int visible = Layout().VisibleRows(viewport()->height());
  if (row < verticalScrollBar()->value()) verticalScrollBar()->setValue(row);
  if (row >= verticalScrollBar()->value() + visible) verticalScrollBar()->setValue(row - visible + 1);
}

void THexView::mousePressEvent(QMouseEvent* Event) {
  bool text = FInText;
  const int32_t at = ByteAt(Event->position().toPoint(), text);
  if (at < 0 || Event->button() != Qt::LeftButton) return QAbstractScrollArea::mousePressEvent(Event);
  FInText = text;
  SetCursor(at, Event->modifiers() & Qt::ShiftModifier);
}

void THexView::mouseMoveEvent(QMouseEvent* Event) {
  bool text = FInText;
  const int32_t at = ByteAt(Event->position().toPoint(), text);
  if ((Event->buttons() & Qt::LeftButton) && at >= 0 && at != FCursor) SetCursor(at, true);
}

void THexView::contextMenuEvent(QContextMenuEvent* Event) {
  QMenu menu(this);
  menu.addAction("Copy as &hex", this, &THexView::CopyHex)->setEnabled(HasSelection());
  menu.addAction("Copy as &text", this, &THexView::CopyText)->setEnabled(HasSelection());
  menu.addSeparator();
  menu.addAction("&Go to offset...", this, &THexView::ShowGoTo);
  menu.exec(Event->globalPos());
}
