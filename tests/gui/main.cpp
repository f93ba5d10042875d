// GUI tests run the real widgets on Qt's offscreen platform; every question is answered
// by a script and the settings live in a temporary store, never the user's own.

#include <gtest/gtest.h>

#include <QApplication>
#include <QByteArray>
#include <QSettings>
#include <QStandardPaths>

#include "Application.h"
#include "Prompts.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // The tests' own font set, not the machine's: see fonts.conf.
  qputenv("FONTCONFIG_FILE", QByteArray(QUILVANE_TEST_FONTS_CONF));
  QStandardPaths::setTestModeEnabled(true);
  testing::InitGoogleTest(&argc, argv);
  TQuilvaneApplication Application(argc, argv);
  QApplication::setApplicationName("Quilvane");
  TNotifyToPrompts CoreBoxes;
  return RUN_ALL_TESTS();
}
