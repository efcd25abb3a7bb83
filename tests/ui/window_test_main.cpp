// GoogleTest with a QApplication set up as the executable sets up its own.
// Listing the tests (CTest's discovery) needs no display and makes none.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>
#include <memory>

#include "settings/settings_path.h"
#include "tests/ui/session_folders.h"
#include "ui/main_form.h"

namespace {

// Every test starts without a settings file and leaves none for the next:
// its windows keep their state in a folder of its own.
class TSettingsPerTest : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override {
    FFolder = std::make_unique<QTemporaryDir>();
    info::SetSettingsFile(FFolder->filePath(QStringLiteral("window_test.ini")).toStdString());
  }
  void OnTestEnd(const ::testing::TestInfo&) override {
    info::SetSettingsFile("");
    FFolder.reset();
  }
  std::unique_ptr<QTemporaryDir> FFolder;
};

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
  const uitest::TSessionFolders session;
  QApplication app(argc, argv);
  tagloom::PrepareApplication(app);
  ::testing::UnitTest::GetInstance()->listeners().Append(new TSettingsPerTest);
  return RUN_ALL_TESTS();
}
