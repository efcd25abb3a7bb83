// GoogleTest with a QApplication around it, for tests that build real windows,
// in the language the locale gives, as Tagloom chooses it.
// Listing the tests (as the build does to register them) needs no display.
#include <gtest/gtest.h>

#include <QApplication>

#include "tests/ui/session_folders.h"
#include "ui/language.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
  const uitest::TSessionFolders session;
  QApplication app(argc, argv);
  if (!tagloom::InstallTranslations(app)) return 1;  // the window's language, as Tagloom sets it
  return RUN_ALL_TESTS();
}
