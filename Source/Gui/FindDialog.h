#pragma once
// The modeless find dialog: search text, match case, and a Find button.

#include <QDialog>
#include <QString>

class QCheckBox;
class QLineEdit;
class QPushButton;

class TFindDialog : public QDialog {
  Q_OBJECT
 public:
  explicit TFindDialog(QWidget* Parent);
  // Shows the dialog in front, ready for typing.
  void Open();
  QString FindText() const;
  bool MatchCase() const;

  QLineEdit* edtFind;
  QCheckBox* chkMatchCase;
  QPushButton* btnFind;

 signals:
  void find();
};
