// GoogleTest with a QApplication around it, for tests that build real windows.
// Listing the tests (as the build does to register them) needs no display.
#include <gtest/gtest.h>

#include <QApplication>

#include "tests/ui/session_folders.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
  const uitest::TSessionFolders session;
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
