#pragma once
// The sector's bytes as an editor shows them: rows of offset, hex and text, a cursor in
// the hex or the text area, typing over the bytes (each edit an undo step), a selection
// that copies as hex or text, and a bar to go to an offset. A weak sector (several
// copies) gets a picker of the copy shown, and the bytes that differ between its copies
// are marked.

#include <QAbstractScrollArea>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "DetailRows.h"
#include "HexLayout.h"

namespace quilvane {
class TDSKImage;
class TDSKSector;
class TDSKTrack;
}  // namespace quilvane

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QTreeWidget;
class TSettings;
class TWorkspace;

class THexView : public QAbstractScrollArea {
  Q_OBJECT

 public:
  THexView(TWorkspace& Workspace, QWidget* Parent);

  // Shows Sector with the settings' bytes per line (or as many as fit), unknown
  // character, character set and font; the same sector again keeps the cursor and the
  // selection.
  void SetSector(quilvane::TDSKSector* Sector, const TSettings& Settings);
  quilvane::TDSKSector* Sector() const { return FSector; }

  // Bytes a row holds now: the settings' count, or what fits the pane.
  int32_t PerLine() const { return FPerLine; }
  // The character the text column shows for Byte.
  QString Shown(uint8_t Byte) const;
  // What the last refused key said ("The end of the sector..."); empty after a key
  // that was taken. Also sent as notice, for the status bar.
  QString Notice() const { return FNotice; }

  // The rows as text, as the detail list showed them: offset, hex, text.
  QStringList Captions() const;
  int RowCount() const { return static_cast<int>(FRows.Rows.size()); }
  QString RowText(int Row, int Column) const;

  // The copy shown, from 0, or -1 for the whole stored record (every sector of one copy).
  int32_t ShownCopy() const { return FCopy; }
  void SetCopy(int32_t NewCopy);
  // Whether the byte at Offset of the view differs between the sector's copies.
  bool Differs(int32_t Offset) const;
  // What the pointer over a differing byte shows: "Differs between copies" and the byte
  // in each copy; empty for a byte that is the same in all.
  QString DifferenceText(int32_t Offset) const;
  // The copy picker: "Copy 1 of 3" ... "All copies"; shown for weak sectors only.
  QComboBox* cboCopy;
  QLabel* lblDiffers;

  int CursorOffset() const { return FCursor; }
  bool InText() const { return FInText; }
  void SetCursor(int32_t Offset, bool Extend = false);
  // Selects Length bytes from Offset of the stored record (as far as the sector goes) and
  // shows them; a view of a later copy goes back to the whole record first.
  void Select(int32_t Offset, int32_t Length);
  void SelectAll();
  bool HasSelection() const { return FAnchor >= 0; }
  int SelectionStart() const { return HasSelection() ? std::min(FAnchor, FCursor) : FCursor; }
  int SelectionLength() const { return HasSelection() ? std::abs(FCursor - FAnchor) + 1 : 0; }
  QString SelectedHex() const;
  QString SelectedText() const;
  // Copies the selection as the active area shows it.
  void Copy() const;
  void CopyHex() const;
  void CopyText() const;

  // The bar that asks for an offset; Enter goes there.
  void ShowGoTo();
  QLineEdit* edtGoTo;
  QLabel* lblGoToProblem;
  // Edit > Go to offset..., added to Menu.
  QAction* AddGoToAction(QMenu* Menu);
  // The cells for the font, the line length and the bytes shown now; the first byte row
  // shown (the vertical scroll).
  THexLayout Layout() const;
  int32_t FirstRow() const;

 signals:
  void notice(const QString& Text);

 protected:
  bool event(QEvent* Event) override;
  bool viewportEvent(QEvent* Event) override;
  void paintEvent(QPaintEvent* Event) override;
  void keyPressEvent(QKeyEvent* Event) override;
  void mousePressEvent(QMouseEvent* Event) override;
  void mouseMoveEvent(QMouseEvent* Event) override;
  void resizeEvent(QResizeEvent* Event) override;
  void contextMenuEvent(QContextMenuEvent* Event) override;

 private:
  int32_t Size() const;
  // The view's byte at Offset: of the copy shown, or of the whole record.
  uint8_t Byte(int32_t Offset) const;
  // Where the view's first byte is in the stored record.
  int32_t Base() const;
  void FindDifferences();
  void PlaceBars();
  // The byte under a point of the viewport, and whether it is in the text area; -1 off the bytes.
  int32_t ByteAt(const QPoint& At, bool& Text) const;
  // Writes Value at the cursor as an undo step; false when the change warning was declined.
  bool Write(uint8_t Value, bool Continues);
  void GoToTyped();
  void UpdateScrollBars();
  void EnsureCursorVisible();
  // Takes the line length the settings or the pane give; rebuilds the rows on a change.
  void FitLine();
  void Refuse(const QString& Text);
  void Forget(const quilvane::TDSKImage* Image);
  void ForgetTrack(const quilvane::TDSKTrack* Track);

  TWorkspace& FWorkspace;
  quilvane::TDSKSector* FSector = nullptr;
  quilvane::TDetailTable FRows;
  int32_t FPerLine = 8;
  int32_t FSetPerLine = 8;
  bool FFitLine = false;
  THexCharacters FCharacters = hcDots;
  QString FUnknown;
  QString FNotice;
  quilvane::TNumberStyle FNumberStyle;
  int32_t FCursor = 0;
  int32_t FAnchor = -1;
  bool FInText = false;
  bool FLowNibble = false;
  // Set once the sector's last byte has been typed whole: what is typed next has nowhere
  // to go and is refused, rather than typed over that byte again.
  bool FAtEnd = false;
  // Set while typing goes on from the last edit, so it stays one undo step.
  bool FTyping = false;
  // The sector shown whose change warning was answered Yes; asked again for another.
  quilvane::TDSKSector* FConfirmed = nullptr;
  QWidget* FGoToBar;
  QWidget* FCopyBar;
  int32_t FCopy = -1;
  // Per offset of one copy: whether the copies disagree there.
  std::vector<bool> FDiffers;
};

// Shows Sector's bytes in View in place of List, or hides View when there is none.
void ShowSectorBytes(THexView* View, QTreeWidget* List, quilvane::TDSKSector* Sector, const TSettings& Settings);
