#include "Application.h"

#include <QWidget>

#include <exception>

#include "Prompts.h"

TQuilvaneApplication::TQuilvaneApplication(int& Argc, char** Argv) : QApplication(Argc, Argv) {}

void TQuilvaneApplication::ShowException(const QString& Text) {
  Prompts().Message(QApplication::activeWindow(), QMessageBox::Critical, QApplication::applicationName(), Text);
}

bool TQuilvaneApplication::notify(QObject* Receiver, QEvent* Event) {
  try {
    return QApplication::notify(Receiver, Event);
  } catch (const std::exception& Error) {
    ShowException(QString::fromLocal8Bit(Error.what()));
  } catch (...) {
    ShowException(tr("An unexpected error occurred."));
  }
  return false;
}
