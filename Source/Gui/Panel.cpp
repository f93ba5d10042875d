/*
 * Draws a one-line sunken caption bar whose text follows menu rules for "&" and is cut with an
 * ellipsis when too wide.
 */
#include "Panel.h"

#include <QPainter>
#include <algorithm>

TPanel::TPanel(const QString& InitialCaption, QWidget* Parent) : QFrame(Parent), FCaption(InitialCaption) {
  setFrameStyle(QFrame::Panel | QFrame::Sunken);
  setLineWidth(1);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void TPanel::SetCaption(const QString& NewCaption) {
  if (NewCaption == FCaption) return;
  FCaption = NewCaption;
  update();
}

// An "&" is dropped and the character after it is kept as is: "A&B" gives "AB" and "A&&B" gives
// "A&B". A lone "&" at the end vanishes.
QString TPanel::DisplayedText() const {
  QString text;
  for (qsizetype i = 0; i < FCaption.size(); ++i) {
    if (FCaption[i] == '&' && i + 1 < FCaption.size())
      ++i;
    else if (FCaption[i] == '&')
      continue;
    text += FCaption[i];
  }
  return text;
}

// At least 19 pixels high, or more for a tall font.
QSize TPanel::sizeHint() const { return QSize(80, std::max(19, fontMetrics().height() + 4)); }

void TPanel::paintEvent(QPaintEvent* Event) {
  QFrame::paintEvent(Event);
  QPainter canvas(this);
  const QRect area = contentsRect().adjusted(3, 0, -2, 0);
  canvas.setPen(palette().color(QPalette::WindowText));
  canvas.drawText(area, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                  fontMetrics().elidedText(DisplayedText(), Qt::ElideRight, area.width()));
}
