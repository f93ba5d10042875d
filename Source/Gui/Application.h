#pragma once
// The application object: any exception escaping an event handler is shown in the
// standard error box and the program goes on.

#include <QApplication>
#include <functional>

class TQuilvaneApplication : public QApplication {
  Q_OBJECT
 public:
  TQuilvaneApplication(int& Argc, char** Argv);
  bool notify(QObject* Receiver, QEvent* Event) override;

  // Shows the error box for an exception that escaped an event handler.
  static void ShowException(const QString& Text);
  // Runs Work; an exception it throws is shown in the error box instead of unwinding
  // through Qt's own frames. False when that happened.
  static bool RunGuarded(const std::function<void()>& Work);
};
