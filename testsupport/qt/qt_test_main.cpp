// The main of every Qt test: one QApplication on the runtime's thread 1, as in the host.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>

#include "runtime/threads.h"

int main(int argc, char** argv) {
  // Without a display (CI, and ctest listing the cases) the tests run offscreen.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // The same style whatever the desktop, so that sizes and colours do not depend on it.
  QApplication::setStyle(QStringLiteral("Fusion"));
  // The windows' places are kept in a folder of the run's own, never the user's.
  QTemporaryDir state;
  if (state.isValid()) qputenv("XDG_STATE_HOME", state.path().toLocal8Bit());
  rt::ThisThread();
  QApplication application(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
