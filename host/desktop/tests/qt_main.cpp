#include <cstdlib>

#include <QApplication>
#include <gtest/gtest.h>

#include "runtime/threads.h"

int main(int argc, char** argv) {
  // Without a display the tests run offscreen (also when ctest lists them).
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // This thread is the runtime's thread 1, as the host's main thread is.
  rt::ThisThread();
  QApplication application(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
