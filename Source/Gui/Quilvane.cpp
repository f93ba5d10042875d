// The program entry: the application, its title, the main window and the event loop.

#include "Application.h"
#include "Main.h"
#include "Prompts.h"

int main(int argc, char* argv[]) {
  TQuilvaneApplication application(argc, argv);
  QApplication::setApplicationName("Quilvane");
  TNotifyToPrompts coreBoxes;
  QStringList arguments = QApplication::arguments();
  arguments.removeFirst();
  TfrmMain window(arguments);
  window.show();
  return application.exec();
}
