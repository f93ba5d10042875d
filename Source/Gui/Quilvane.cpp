// The program entry: the application, its title, the main window and the event loop.

#include "Application.h"
#include "Main.h"
#include "Prompts.h"

int main(int argc, char* argv[]) {
  TQuilvaneApplication Application(argc, argv);
  QApplication::setApplicationName("Quilvane");
  TNotifyToPrompts CoreBoxes;
  QStringList Arguments = QApplication::arguments();
  Arguments.removeFirst();
  // The constructor stores the window in frmMain before it loads anything.
  TfrmMain Window(Arguments);
  Window.show();
  return Application.exec();
}
