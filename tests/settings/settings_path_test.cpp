#include "settings/settings_path.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <optional>

#include "settings/app_paths.h"
#include "settings/ini_store.h"
#include "tests/support/test_files.h"

using settings_test::ReadFile;
using settings_test::TScratch;
using settings_test::WriteFile;

namespace {

// Sets an environment variable for one test and puts the old value back.
class TEnv {
 public:
  TEnv(const char* name, const char* value) : FName(name) {
    if (const char* old = std::getenv(name)) FOld = old;
    value ? ::setenv(name, value, 1) : ::unsetenv(name);
  }
  ~TEnv() { FOld ? ::setenv(FName, FOld->c_str(), 1) : ::unsetenv(FName); }

 private:
  const char* FName;
  std::optional<std::string> FOld;
};

struct TExtCase {
  const char* path;
  const char* expected;
};

class ChangeFileExtCases : public ::testing::TestWithParam<TExtCase> {};

TEST_P(ChangeFileExtCases, Replaces) {
  EXPECT_EQ(GetParam().expected, info::ChangeFileExt(GetParam().path, ".ini"));
}

INSTANTIATE_TEST_SUITE_P(Values, ChangeFileExtCases,
                         ::testing::Values(TExtCase{"/opt/bin/Tagloom", "/opt/bin/Tagloom.ini"},
                                           TExtCase{"/opt/bin/Tagloom.exe", "/opt/bin/Tagloom.ini"},
                                           TExtCase{"/opt/v1.2/Tagloom", "/opt/v1.2/Tagloom.ini"},
                                           TExtCase{"/opt/x.tar.gz", "/opt/x.tar.ini"},
                                           TExtCase{"Tagloom", "Tagloom.ini"}));

TEST(SettingsFile, BesideTheExecutableWhenItsFolderCanBeWritten) {
  std::string asked;
  const auto canWrite = [&](const std::string& folder) {
    asked = folder;
    return true;
  };
  EXPECT_EQ("/opt/tagloom/Tagloom.ini", info::SettingsFileFor("/opt/tagloom/Tagloom", canWrite));
  EXPECT_EQ("/opt/tagloom", asked);
}

struct TFallbackCase {
  const char* xdg;   // XDG_CONFIG_HOME, or null when unset
  const char* expected;
};

class SettingsFallback : public ::testing::TestWithParam<TFallbackCase> {};

TEST_P(SettingsFallback, UserConfigurationFolderWhenItCannot) {
  TEnv home("HOME", "/home/someone");
  TEnv xdg("XDG_CONFIG_HOME", GetParam().xdg);
  EXPECT_EQ(GetParam().expected,
            info::SettingsFileFor("/usr/bin/Tagloom", [](const std::string&) { return false; }));
}

INSTANTIATE_TEST_SUITE_P(
    Values, SettingsFallback,
    ::testing::Values(TFallbackCase{"/cfg", "/cfg/Tagloom/Tagloom.ini"},
                      TFallbackCase{nullptr, "/home/someone/.config/Tagloom/Tagloom.ini"},
                      TFallbackCase{"", "/home/someone/.config/Tagloom/Tagloom.ini"},
                      // a relative XDG_CONFIG_HOME is to be ignored
                      TFallbackCase{"rel/cfg", "/home/someone/.config/Tagloom/Tagloom.ini"}));

TEST(SettingsFile, UnknownExecutableUsesTheUserFolder) {
  TEnv xdg("XDG_CONFIG_HOME", "/cfg");
  EXPECT_EQ("/cfg/Tagloom/Tagloom.ini", info::SettingsFileFor("", [](const std::string&) {
              ADD_FAILURE() << "no folder to test";
              return true;
            }));
}

TEST(FolderIsWritable, TriesARealFile) {
  TScratch dir;
  EXPECT_TRUE(info::FolderIsWritable(dir.Path().string()));
  EXPECT_FALSE(info::FolderIsWritable(dir / "missing"));
  WriteFile(dir / "plain", "x");
  EXPECT_FALSE(info::FolderIsWritable(dir / "plain"));
  // A probe file a crashed run left behind does not make the folder unwritable.
  WriteFile(dir / (".tagloom-write-test-" + std::to_string(::getpid()) + "-0"), "");
  EXPECT_TRUE(info::FolderIsWritable(dir.Path().string()));
  // The probe leaves nothing of its own behind.
  EXPECT_EQ(2, std::distance(std::filesystem::directory_iterator(dir.Path()),
                             std::filesystem::directory_iterator()));
}

// An executable whose folder cannot be written: its settings go to the user's
// folder, are written there and read back from there.
TEST(SettingsFile, UnwritableExecutableFolderEndToEnd) {
  TScratch dir;
  WriteFile(dir / "plain", "x");  // a file where a folder is expected: ENOTDIR
  TEnv xdg("XDG_CONFIG_HOME", (dir / "cfg").c_str());
  const std::string file = info::SettingsFileFor(dir / "plain/Tagloom");
  EXPECT_EQ(dir / "cfg/Tagloom/Tagloom.ini", file);
  {
    info::TIniStore ini(file);
    ini.WriteString("MainForm.EditFormat1", "Text", "kept");
    ini.UpdateFile();
  }
  EXPECT_EQ("kept", info::TIniStore(info::SettingsFileFor(dir / "plain/Tagloom"))
                        .ReadString("MainForm.EditFormat1", "Text", ""));
  // A writable executable folder is used as it is.
  std::filesystem::create_directory(dir / "bin");
  EXPECT_EQ(dir / "bin/Tagloom.ini", info::SettingsFileFor(dir / "bin/Tagloom"));
}

TEST(SettingsFile, RunningExecutableOrTheFileGiven) {
  const std::string own = info::SettingsFile();
  // The test program's own folder (the build's bin folder) can be written.
  EXPECT_EQ(info::ExecutablePath() + ".ini", own);
  info::SetSettingsFile("/elsewhere/t.ini");
  EXPECT_EQ("/elsewhere/t.ini", info::SettingsFile());
  info::SetSettingsFile("");
  EXPECT_EQ(own, info::SettingsFile());
}

// The executable's file removed or replaced while the program runs: the
// kernel's mark goes, unless a file of that whole name is there.
TEST(ExecutablePath, WithoutTheMarkOfARemovedFile) {
  TScratch dir;
  WriteFile(dir / "Real (deleted)", "x");
  const struct {
    std::string link, expected;
  } cases[] = {
      {dir / "Tagloom (deleted)", dir / "Tagloom"},
      {dir / "Tagloom", dir / "Tagloom"},
      {dir / "Real (deleted)", dir / "Real (deleted)"},
      {dir / "Tagloom (deleted) (deleted)", dir / "Tagloom (deleted)"},
      {" (deleted)", " (deleted)"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(c.expected, info::WithoutDeletedMark(c.link)) << c.link;
}

}  // namespace
