// Window captions with the version. This test program is called
// "Tagloom.caption_test", so its application title is "Tagloom", and the build
// adds the version block to it as it does to Tagloom. It lives in a folder of its
// own, so that the main window's settings file "Tagloom.ini" beside it is not
// the one of a built Tagloom.

#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>
#include <cstdlib>
#include <fstream>

#include "settings/app_paths.h"
#include "ui/info_form.h"
#include "ui/version_caption.h"
#include "ui/main_form.h"
#include "tests/support/file_fixture.h"
#include "tests/support/temp_dir.h"
#include "tests/ui/session_folders.h"

namespace {

using testsupport::TTempDir;

std::string CaptionOf(const char* objectName) {
  QWidget window;
  window.setObjectName(QString::fromLatin1(objectName));
  window.setWindowTitle(QStringLiteral("Previous caption"));
  info::SetVersionCaption(&window);
  return window.windowTitle().toStdString();
}

TEST(SetVersionCaption, CarriesTitleVersionAndObjectName) {
  EXPECT_EQ("Tagloom Ver.0.9.9.7 - MainForm", CaptionOf("MainForm"));
  EXPECT_EQ("Tagloom Ver.0.9.9.7 - InfoForm", CaptionOf("InfoForm"));
  EXPECT_EQ("Tagloom Ver.0.9.9.7 - ", CaptionOf(""));
}

TEST(SetVersionCaption, TheMainWindowCarriesItFromCreation) {
  tagloom::TMainForm form;
  EXPECT_EQ("Tagloom Ver.0.9.9.7 - MainForm", form.windowTitle().toStdString());
}

TEST(SetVersionCaption, TheAboutWindowCarriesIt) {
  info::TInfoForm form;
  EXPECT_EQ("Tagloom Ver.0.9.9.7 - InfoForm", form.windowTitle().toStdString());
}

TEST(SetVersionCaption, WithoutABlockTheVersionIsBare) {
  TTempDir dir;
  const std::string copy = dir / "Tagloom.noblock";
  version_test::Objcopy({"--remove-section", ".tagloom_version", info::ExecutablePath(), copy});
  const std::string out = dir / "caption.txt";
  const std::string cmd = "TAGLOOM_CAPTION_OUT=" + version_test::Quote(out) + " QT_QPA_PLATFORM=offscreen " +
                          version_test::Quote(copy);
  ASSERT_EQ(0, std::system(cmd.c_str()));
  std::ifstream in(out);
  std::string caption;
  std::getline(in, caption);
  EXPECT_EQ("Tagloom Ver. - MainForm", caption);
  EXPECT_EQ("Tagloom Ver. - MainForm", info::VersionCaption("Tagloom", copy, "MainForm"));
}

}  // namespace

// With TAGLOOM_CAPTION_OUT set, the program only writes the caption that a
// window named MainForm gets, for the test above to read.
int main(int argc, char** argv) {
  if (const char* out = std::getenv("TAGLOOM_CAPTION_OUT")) {
    QApplication app(argc, argv);
    tagloom::PrepareApplication(app);
    std::ofstream file(out);
    file << CaptionOf("MainForm");
    file.close();
    return file ? 0 : 1;
  }
  ::testing::InitGoogleTest(&argc, argv);
  if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
  const uitest::TSessionFolders session;
  QApplication app(argc, argv);
  tagloom::PrepareApplication(app);  // as the Tagloom executable sets itself up
  return RUN_ALL_TESTS();
}
