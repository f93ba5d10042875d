/*
 * Shows one sector's bytes as offsets, hex digits and characters, either the whole stored record
 * or one copy of it. SetSector takes over the sector and the settings, then SetCopy builds the
 * rows, places the bars and asks for a repaint. Offsets count from the start of what is shown;
 * Base shifts them to the place in the record, and FCopy is -1 while the whole record is shown.
 * Painting takes its captions and offsets from the prepared rows but reads the bytes from the
 * sector itself. The sector is held by plain pointer and dropped when its image or track goes.
 */
#include "HexView.h"

// The hex view itself: its bars, the sector and copy shown, the rows and their layout in
// the pane, and the painting; typing is in HexViewEdit.cpp, the cursor, selection and copy
// in HexViewSelection.cpp.

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>
#include <QTreeWidget>
#include <algorithm>

#include "DskImage.h"
#include "GuiUtils.h"
#include "Settings.h"
#include "Workspace.h"

using namespace quilvane;

namespace {

// The background of a byte that is not the same in every copy.
const QColor DiffersColour(255, 214, 140);

}  // namespace

THexView::THexView(TWorkspace& Workspace, QWidget* Parent) : QAbstractScrollArea(Parent), FWorkspace(Workspace) {
  setObjectName("hexView");
  setFocusPolicy(Qt::StrongFocus);
  viewport()->setCursor(Qt::IBeamCursor);
  FGoToBar = new QWidget(this);
  auto* bar = new QHBoxLayout(FGoToBar);
  bar->setContentsMargins(4, 2, 4, 2);
  bar->addWidget(new QLabel("Go to offset:", FGoToBar));
  edtGoTo = new QLineEdit(FGoToBar);
  edtGoTo->setPlaceholderText("300, &12C or 0x12C");
  bar->addWidget(edtGoTo);
  lblGoToProblem = new QLabel(FGoToBar);
  bar->addWidget(lblGoToProblem, 1);
  FGoToBar->hide();
  FCopyBar = new QWidget(this);
  FCopyBar->setObjectName("copyBar");
  auto* copyBar = new QHBoxLayout(FCopyBar);
  copyBar->setContentsMargins(4, 2, 4, 2);
  cboCopy = new QComboBox(FCopyBar);
  cboCopy->setObjectName("cboCopy");
  cboCopy->setToolTip("Which copy of the weak sector to show");
  copyBar->addWidget(cboCopy);
  // The legend of the marked bytes: a swatch of their colour and its meaning.
  auto* swatch = new QLabel(FCopyBar);
  swatch->setFixedSize(fontMetrics().height() - 2, fontMetrics().height() - 2);
  swatch->setAutoFillBackground(true);
  swatch->setFrameShape(QFrame::Box);
  QPalette swatchColours = swatch->palette();
  swatchColours.setColor(QPalette::Window, DiffersColour);
  swatch->setPalette(swatchColours);
  copyBar->addWidget(swatch);
  lblDiffers = new QLabel("Differs between copies", FCopyBar);
  copyBar->addWidget(lblDiffers, 1);
  FCopyBar->hide();
  // The activated signal comes only from the user's choice, so SetCopy can set the index itself
  // without being called again. The focus goes back to the bytes for the keyboard.
  connect(cboCopy, &QComboBox::activated, this, [this](int Index) {
    SetCopy(cboCopy->itemData(Index).toInt());
    setFocus();
  });
  connect(edtGoTo, &QLineEdit::returnPressed, this, &THexView::GoToTyped);
  // Views of a sector that goes away let it go.
  connect(&FWorkspace, &TWorkspace::imageClosing, this, &THexView::Forget);
  connect(&FWorkspace, &TWorkspace::trackUnformatting, this, &THexView::ForgetTrack);
  hide();
}

void THexView::Forget(const TDSKImage* Image) {
  if (FSector && ImageOf(FSector) == Image) FSector = FConfirmed = nullptr;
}

// The track is found through the sector, so this has to run while the sector still exists.
// Afterwards Size is 0 and painting stops after the captions.
void THexView::ForgetTrack(const TDSKTrack* Track) {
  if (FSector && FSector->ParentTrack() == Track) FSector = FConfirmed = nullptr;
}

// Called again with the same sector, it keeps the cursor, selection and scroll position and takes
// over only the settings and any change in the data. A null sector empties the view.
void THexView::SetSector(TDSKSector* Sector, const TSettings& Settings) {
  const int copies = Sector ? Sector->GetCopyCount() : 1;
  if (Sector != FSector) {
    FConfirmed = nullptr;
    FCursor = 0;
    FAnchor = -1;
    FLowNibble = false;
    FAtEnd = false;
    FTyping = false;
    verticalScrollBar()->setValue(0);
    // A weak sector opens on its whole record, as every sector always has; the picker
    // narrows it to one copy.
    FCopy = -1;
  }
  // An edit elsewhere may have changed how many copies the record holds.
  if (copies < 2)
    FCopy = -1;
  else
    FCopy = std::min(FCopy, copies - 1);
  FSector = Sector;
  // The font comes before the line length, because fitting measures a character of the current
  // font.
  setFont(Settings.SectorFont);
  FSetPerLine = std::max(1, Settings.BytesPerLine);
  FFitLine = Settings.FitBytesPerLine;
  FPerLine = FFitLine
                 ? THexLayout::FittingPerLine(fontMetrics().horizontalAdvance(QLatin1Char('0')), viewport()->width())
                 : FSetPerLine;
  FCharacters = Settings.HexCharacters;
  FUnknown = Settings.UnknownASCII;
  FNumberStyle = Settings.NumberStyle();
  // The list is rebuilt on each call since the number of copies may have changed. Each entry
  // carries its copy index as data, -1 for the whole record, so its position in the list does not
  // matter.
  cboCopy->clear();
  if (copies > 1) {
    cboCopy->addItem("All copies", -1);
    for (int k = 0; k < copies; ++k) cboCopy->addItem(QString("Copy %1 of %2").arg(k + 1).arg(copies), k);
    cboCopy->setCurrentIndex(cboCopy->findData(FCopy));
  }
  FCopyBar->setVisible(copies > 1);
  FindDifferences();
  // Passing the present copy keeps the selection and any half-typed byte, yet still rebuilds the
  // rows.
  SetCopy(FCopy);
}

// Changing the copy drops the selection and the typing state, but the cursor stays at its offset
// as far as that exists: at 700 in a record of 512-byte copies it moves to 511 when one copy is
// picked.
void THexView::SetCopy(int32_t NewCopy) {
  if (!FSector || FSector->GetCopyCount() < 2) NewCopy = -1;
  if (NewCopy != FCopy) {
    FAnchor = -1;
    FLowNibble = false;
    FAtEnd = false;
    FTyping = false;
  }
  FCopy = std::clamp(NewCopy, -1, FSector ? FSector->GetCopyCount() - 1 : -1);
  if (cboCopy->count()) cboCopy->setCurrentIndex(cboCopy->findData(FCopy));
  FRows = FSector ? SectorDataRows(*FSector, FPerLine, Latin1Bytes(FUnknown), FNumberStyle, FCopy) : TDetailTable();
  FCursor = std::clamp(FCursor, 0, std::max(0, Size() - 1));
  // The data may have become shorter even though the copy is the same.
  if (FAnchor >= Size()) FAnchor = -1;
  PlaceBars();
  viewport()->update();
}

// Keeps one flag for each position in a copy, set when some later copy holds another byte there
// than the first. Copies lie one after another in the record, so with 512-byte copies byte 5 is
// compared with bytes 517 and 1029. Fewer than two copies leave the flags empty.
void THexView::FindDifferences() {
  FDiffers.clear();
  if (!FSector || FSector->GetCopyCount() < 2) return;
  const size_t length = FSector->FirstCopySize();
  const size_t copies = FSector->GetCopyCount();
  FDiffers.resize(length);
  for (size_t i = 0; i < length; ++i)
    for (size_t k = 1; k < copies && !FDiffers[i]; ++k)
      FDiffers[i] = FSector->StoredByte(k * length + i) != FSector->StoredByte(i);
}

bool THexView::Differs(int32_t Offset) const {
  if (FDiffers.empty() || Offset < 0 || Offset >= Size()) return false;
  // Folds an offset in the whole record onto its place in a copy, 1029 to 5 for 512-byte copies;
  // within a single copy it changes nothing. The empty case has already returned, so this never
  // divides by zero.
  return FDiffers[static_cast<size_t>(Offset) % FDiffers.size()];
}

int32_t THexView::Size() const {
  if (!FSector) return 0;
  return FCopy >= 0 ? FSector->FirstCopySize() : static_cast<int32_t>(FSector->StoredSize());
}

// With 512-byte copies, copy index 2 starts at 1024. A chosen copy needs a sector to be set.
int32_t THexView::Base() const { return FCopy >= 0 ? FCopy * FSector->FirstCopySize() : 0; }

// Does no range check of its own; callers keep Offset below Size().
uint8_t THexView::Byte(int32_t Offset) const { return FSector->StoredByte(static_cast<size_t>(Base() + Offset)); }
// Built anew on each call, so it always matches the current font, line length and data size.
THexLayout THexView::Layout() const {
  return THexLayout(fontMetrics().horizontalAdvance(QLatin1Char('0')), fontMetrics().height(), FPerLine, Size());
}

int32_t THexView::FirstRow() const { return verticalScrollBar()->value(); }

QStringList THexView::Captions() const {
  QStringList captions;
  for (const TDetailColumn& column : FRows.Columns) captions << Latin1(column.Caption);
  return captions;
}

QString THexView::RowText(int Row, int Column) const {
  if (Row < 0 || Row >= RowCount()) return {};
  // The text as the view draws it, in the character set chosen.
  if (Column == 2) {
    QString text;
    for (int32_t i = Row * FPerLine; i < std::min((Row + 1) * FPerLine, Size()); ++i) text += Shown(Byte(i));
    return text;
  }
  const auto& cells = FRows.Rows[static_cast<size_t>(Row)].Cells;
  return Column >= 0 && static_cast<size_t>(Column) < cells.size() ? Latin1(cells[static_cast<size_t>(Column)])
                                                                   : QString();
}

QString THexView::Shown(uint8_t Byte) const {
  // Only the first character of the setting counts; an empty setting passes a null character,
  // which HexGlyph turns into a space.
  return QString(HexGlyph(Byte, FCharacters, FUnknown.isEmpty() ? QChar() : FUnknown[0]));
}

void THexView::PlaceBars() {
  // isHidden tells whether the bar itself was hidden. isVisible would also be false while the
  // whole view is still hidden, as it can be when SetSector runs before the view is shown, and the
  // bar would get no room.
  const int top = FCopyBar->isHidden() ? 0 : FCopyBar->sizeHint().height();
  const int height = FGoToBar->isHidden() ? 0 : FGoToBar->sizeHint().height();
  setViewportMargins(0, top, 0, height);
  const QRect area = contentsRect();
  FCopyBar->setGeometry(area.left(), area.top(), area.width(), top);
  FGoToBar->setGeometry(area.left(), area.bottom() + 1 - height, area.width(), height);
  UpdateScrollBars();
}

void THexView::resizeEvent(QResizeEvent* Event) {
  QAbstractScrollArea::resizeEvent(Event);
  // The line length is settled first, because the scroll ranges set by PlaceBars depend on it.
  FitLine();
  PlaceBars();
}

void THexView::FitLine() {
  const int32_t wanted =
      FFitLine ? THexLayout::FittingPerLine(fontMetrics().horizontalAdvance(QLatin1Char('0')), viewport()->width())
               : FSetPerLine;
  if (wanted == FPerLine) return;
  // The first byte shown stays in sight.
  const int32_t firstByte = FirstRow() * FPerLine;
  FPerLine = wanted;
  FRows = FSector ? SectorDataRows(*FSector, FPerLine, Latin1Bytes(FUnknown), FNumberStyle, FCopy) : TDetailTable();
  // The new range must be in place before the value is set, since a scroll bar cuts its value to
  // its range. Going from 16 to 8 a line, row 10 (byte 160) becomes row 20, which the old range
  // might not reach.
  UpdateScrollBars();
  verticalScrollBar()->setValue(firstByte / FPerLine);
  viewport()->update();
}

void THexView::UpdateScrollBars() {
  const THexLayout layout = Layout();
  const int visible = layout.VisibleRows(viewport()->height());
  // The last position puts the final row at the bottom: 512 bytes at 16 a line are 32 rows, so
  // with 10 visible the bar ends at 22.
  verticalScrollBar()->setRange(0, std::max(0, layout.Rows() - visible));
  verticalScrollBar()->setPageStep(visible);
  horizontalScrollBar()->setRange(0, std::max(0, layout.Width() - viewport()->width()));
  horizontalScrollBar()->setPageStep(viewport()->width());
}

// Returns -1 where no byte is shown, and then leaves Text as the caller set it. The horizontal
// scroll is added because the layout counts x from the content's left edge.
int32_t THexView::ByteAt(const QPoint& At, bool& Text) const {
  const auto hit = Layout().ByteAt(At + QPoint(horizontalScrollBar()->value(), 0), FirstRow());
  if (!hit) return -1;
  Text = hit->Text;
  return hit->Offset;
}

void THexView::paintEvent(QPaintEvent*) {
  QPainter painter(viewport());
  const QPalette& colours = palette();
  painter.fillRect(viewport()->rect(), colours.base());
  // From here x is in content coordinates, as the layout's rectangles are; rows need no shift
  // because RowY already takes the first row into account.
  painter.translate(-horizontalScrollBar()->value(), 0);
  const THexLayout layout = Layout();
  const int cw = layout.CharWidth();
  const int lh = layout.LineHeight();
  const int ascent = fontMetrics().ascent();
  // The captions as the list showed them.
  painter.setPen(colours.color(QPalette::PlaceholderText));
  const QStringList captions = Captions();
  if (captions.size() == 3) {
    painter.drawText(QRect(0, 0, layout.HexLeft() - cw, lh), Qt::AlignRight | Qt::AlignVCenter, captions[0]);
    painter.drawText(layout.HexLeft(), ascent, captions[1]);
    painter.drawText(layout.TextLeft(), ascent, captions[2]);
  }
  if (!FSector) return;
  const int first = FirstRow();
  // Rounded up so that a row cut off by the bottom edge is painted too.
  const int rows = viewport()->height() / lh + 1;
  const int selFirst = SelectionStart();
  // The last selected byte is included; -1 means no offset passes the test below.
  const int selLast = HasSelection() ? selFirst + SelectionLength() - 1 : -1;
  for (int r = 0; r < rows; ++r) {
    const int32_t start = (first + r) * FPerLine;
    if (start >= Size()) break;
    const int y = layout.RowY(first + r, first);
    painter.setPen(colours.color(QPalette::PlaceholderText));
    // The offset as the rows give it, so it follows the hexadecimal numbers option.
    painter.drawText(layout.OffsetRect(first + r, first), Qt::AlignRight | Qt::AlignVCenter, RowText(first + r, 0));
    for (int32_t i = start; i < std::min(start + FPerLine, Size()); ++i) {
      const uint8_t byte = Byte(i);
      const QRect hexCell = layout.HexCell(i, first);
      const QRect textCell = layout.TextCell(i, first);
      const bool selected = i >= selFirst && i <= selLast;
      if (!selected && Differs(i)) {
        painter.fillRect(hexCell, DiffersColour);
        painter.fillRect(textCell, DiffersColour);
      }
      if (selected) {
        // The highlight also covers the gap after the digits when the next byte on the same line
        // is selected, so a run looks unbroken.
        painter.fillRect(hexCell.adjusted(0, 0, i < selLast && i + 1 < start + FPerLine ? cw : 0, 0),
                         colours.highlight());
        painter.fillRect(textCell, colours.highlight());
      }
      // Painted after the selection, so the cursor stays visible inside it.
      if (i == FCursor) {
        // The active area's cursor is solid (the nibble being typed, in hex); the other's an outline.
        const QRect hexCursor = FLowNibble ? hexCell.adjusted(cw, 0, 0, 0) : hexCell;
        const QColor mark = hasFocus() ? colours.color(QPalette::Text) : colours.color(QPalette::Mid);
        if (FInText) {
          painter.fillRect(textCell, mark);
          painter.setPen(mark);
          // drawRect outlines one pixel beyond the given width and height, hence the -1 to stay in
          // the cell.
          painter.drawRect(hexCell.adjusted(0, 0, -1, -1));
        } else {
          painter.fillRect(hexCursor, mark);
          painter.setPen(mark);
          painter.drawRect(textCell.adjusted(0, 0, -1, -1));
        }
      }
      // The marked bytes' background is light whatever the theme, so their text is dark.
      const auto penFor = [&](bool Solid) {
        // The solid cursor is tested first: its block is filled with a foreground colour and
        // covers selection and mark alike, so the character on it takes the background colour.
        return Solid        ? colours.color(QPalette::Base)
               : selected   ? colours.color(QPalette::HighlightedText)
               : Differs(i) ? QColor(Qt::black)
                            : colours.color(QPalette::Text);
      };
      const bool solidHex = i == FCursor && !FInText;
      // Once the low digit is awaited the block covers only that one, and the high digit goes back
      // to its usual colour.
      painter.setPen(penFor(solidHex && !FLowNibble));
      painter.drawText(hexCell.left(), y + ascent, QString(QChar(HexDigits[byte >> 4])));
      painter.setPen(penFor(solidHex));
      painter.drawText(hexCell.left() + cw, y + ascent, QString(QChar(HexDigits[byte & 15])));
      painter.setPen(penFor(i == FCursor && FInText));
      painter.drawText(textCell.left(), y + ascent, Shown(byte));
    }
  }
}

// Reads each copy straight from the record, so the result is the same whichever copy is shown. An
// offset that does not differ gives an empty text.
QString THexView::DifferenceText(int32_t Offset) const {
  if (!Differs(Offset)) return {};
  // The byte as each copy holds it, so the reads can be compared without switching copies.
  const size_t length = FDiffers.size();
  const size_t at = static_cast<size_t>(Offset) % length;
  QStringList lines("Differs between copies");
  for (size_t k = 0; k < FSector->GetCopyCount(); ++k)
    lines << QString("Copy %1: %2")
                 .arg(k + 1)
                 .arg(Latin1(StyledFiller(FNumberStyle, FSector->StoredByte(k * length + at))));
  return lines.join('\n');
}

// Tooltips are answered here for marked bytes, and an old one is taken down elsewhere. All other
// events must go on to the base class, which passes the viewport's painting, mouse and resize
// events to their handlers.
bool THexView::viewportEvent(QEvent* Event) {
  if (Event->type() == QEvent::ToolTip) {
    const auto* help = static_cast<QHelpEvent*>(Event);
    bool text = false;
    const int32_t at = ByteAt(help->pos(), text);
    if (at >= 0 && Differs(at)) {
      QToolTip::showText(help->globalPos(), DifferenceText(at), viewport());
    } else {
      QToolTip::hideText();
      Event->ignore();
    }
    return true;
  }
  return QAbstractScrollArea::viewportEvent(Event);
}

// The view gets a null sector too, so that it lets go of the previous one before it is hidden. In
// that case List is left as it is, and showing it again is up to the caller.
void ShowSectorBytes(THexView* View, QTreeWidget* List, TDSKSector* Sector, const TSettings& Settings) {
  View->SetSector(Sector, Settings);
  if (!Sector) {
    View->hide();
    return;
  }
  List->hide();
  View->show();
}
