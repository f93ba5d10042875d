/*
 * Builds a search prompt that does no searching itself: the Find button emits find(), and whoever
 * is connected reads back FindText and MatchCase. Cancel just hides the dialog, so the typed text
 * and the check box are still there at the next Open.
 */
#include "FindDialog.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TFindDialog::TFindDialog(QWidget* Parent) : QDialog(Parent) {
  setWindowTitle(tr("Find"));
  setModal(false);
  auto* columns = new QHBoxLayout(this);
  auto* left = new QVBoxLayout;
  auto* row = new QHBoxLayout;
  auto* label = new QLabel(tr("Fi&nd what:"), this);
  edtFind = new QLineEdit(this);
  label->setBuddy(edtFind);
  row->addWidget(label);
  row->addWidget(edtFind);
  left->addLayout(row);
  chkMatchCase = new QCheckBox(tr("Match &case"), this);
  left->addWidget(chkMatchCase);
  left->addStretch();
  columns->addLayout(left);
  auto* buttons = new QVBoxLayout;
  btnFind = new QPushButton(tr("&Find Next"), this);
  // Enter in the text field presses the default button, so it emits find() as a click does.
  btnFind->setDefault(true);
  auto* btnCancel = new QPushButton(tr("Cancel"), this);
  buttons->addWidget(btnFind);
  buttons->addWidget(btnCancel);
  buttons->addStretch();
  columns->addLayout(buttons);
  connect(btnFind, &QPushButton::clicked, this, &TFindDialog::find);
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::hide);
}

void TFindDialog::Open() {
  show();
  raise();
  activateWindow();
  edtFind->setFocus();
}

QString TFindDialog::FindText() const { return edtFind->text(); }
bool TFindDialog::MatchCase() const { return chkMatchCase->isChecked(); }
