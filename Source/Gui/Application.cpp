/*
 * Wraps Qt's event delivery so that an exception thrown by a handler ends in an error box and not
 * in the event loop.
 */
#include "Application.h"

#include <QWidget>
#include <exception>

#include "GuiUtils.h"
#include "Prompts.h"

TQuilvaneApplication::TQuilvaneApplication(int& Argc, char** Argv) : QApplication(Argc, Argv) {}

void TQuilvaneApplication::ShowException(const QString& Text) {
  Prompts().Message(QApplication::activeWindow(), QMessageBox::Critical, QApplication::applicationName(), Text);
}

bool TQuilvaneApplication::RunGuarded(const std::function<void()>& Work) {
  try {
    Work();
    return true;
  } catch (const std::exception& error) {
    ShowException(LocalText(error.what()));
  } catch (...) {
    ShowException(tr("An unexpected error occurred."));
  }
  return false;
}

bool TQuilvaneApplication::notify(QObject* Receiver, QEvent* Event) {
  bool result = false;
  // result is set only when delivery returns, so an event whose handler threw counts as not
  // handled.
  RunGuarded([&] { result = QApplication::notify(Receiver, Event); });
  return result;
}
