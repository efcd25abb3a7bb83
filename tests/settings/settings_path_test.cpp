#include "settings/settings_path.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <optional>

#include "settings/app_paths.h"
#include "settings/ini_store.h"
#include "tests/support/environment.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_files.h"
#include "tests/support/whole_file.h"

using testsupport::ReadFile;
using testsupport::TEnvironment;
using testsupport::TTempDir;
using testsupport::WriteFile;

namespace {

struct TExtCase {
  const char* Path;
  const char* Expected;
};

class ChangeFileExtCases : public ::testing::TestWithParam<TExtCase> {};

TEST_P(ChangeFileExtCases, Replaces) {
  EXPECT_EQ(GetParam().Expected, info::ChangeFileExt(GetParam().Path, ".ini"));
}

INSTANTIATE_TEST_SUITE_P(Values, ChangeFileExtCases,
                         ::testing::Values(TExtCase{"/opt/bin/Tagloom", "/opt/bin/Tagloom.ini"},
                                           TExtCase{"/opt/bin/Tagloom.exe", "/opt/bin/Tagloom.ini"},
                                           TExtCase{"/opt/v1.2/Tagloom", "/opt/v1.2/Tagloom.ini"},
                                           TExtCase{"/opt/x.tar.gz", "/opt/x.tar.ini"},
                                           TExtCase{"Tagloom", "Tagloom.ini"}));

// Where the settings file goes, in a developer build (no installed folder)
// and in a build made for installing into /usr/bin.
struct TPlaceCase {
  const char* Exe;
  bool Writable;        // whether the executable's folder can be written
  const char* Installed;  // the build's installed program folder; "" in a developer build
  const char* Xdg;        // XDG_CONFIG_HOME, or null when unset
  const char* Expected;
};

void PrintTo(const TPlaceCase& c, std::ostream* os) {
  *os << c.Exe << (c.Writable ? " writable" : " unwritable") << " installed=" << c.Installed
      << " xdg=" << (c.Xdg ? c.Xdg : "(unset)");
}

class SettingsPlace : public ::testing::TestWithParam<TPlaceCase> {};

TEST_P(SettingsPlace, BesideTheProgramOrInTheUserFolder) {
  const TPlaceCase& c = GetParam();
  TEnvironment environment;
  environment.Set("HOME", "/home/someone");
  environment.Set("XDG_CONFIG_HOME", c.Xdg);
  std::string asked;
  const auto canWrite = [&](const std::string& folder) {
    asked = folder;
    return c.Writable;
  };
  EXPECT_EQ(c.Expected, info::SettingsFileFor(c.Exe, canWrite, c.Installed));
  // The folder asked about is the executable's own; an installed program
  // does not even ask.
  const std::string exe = c.Exe;
  if (std::string(c.Expected) == exe + ".ini") {
    EXPECT_EQ(exe.substr(0, exe.rfind('/')), asked);
  }
  if (info::IsInstalledProgram(c.Exe, c.Installed)) {
    EXPECT_EQ("", asked);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, SettingsPlace,
    ::testing::Values(
        // Developer build: beside the program where its folder can be written.
        TPlaceCase{"/opt/tagloom/Tagloom", true, "", "/cfg", "/opt/tagloom/Tagloom.ini"},
        TPlaceCase{"/usr/bin/Tagloom", true, "", "/cfg", "/usr/bin/Tagloom.ini"},
        TPlaceCase{"/usr/bin/Tagloom", false, "", "/cfg", "/cfg/Tagloom/Tagloom.ini"},
        TPlaceCase{"/usr/bin/Tagloom", false, "", nullptr, "/home/someone/.config/Tagloom/Tagloom.ini"},
        TPlaceCase{"/usr/bin/Tagloom", false, "", "", "/home/someone/.config/Tagloom/Tagloom.ini"},
        // a relative XDG_CONFIG_HOME is to be ignored
        TPlaceCase{"/usr/bin/Tagloom", false, "", "rel/cfg", "/home/someone/.config/Tagloom/Tagloom.ini"},
        // Installed build: the program in the installed folder always uses the
        // user's folder, also where it could write (run by root).
        TPlaceCase{"/usr/bin/Tagloom", true, "/usr/bin", "/cfg", "/cfg/Tagloom/Tagloom.ini"},
        TPlaceCase{"/usr/bin/Tagloom", true, "/usr/bin/", nullptr, "/home/someone/.config/Tagloom/Tagloom.ini"},
        TPlaceCase{"/usr/bin/Tagloom", false, "/usr/bin", "/cfg", "/cfg/Tagloom/Tagloom.ini"},
        TPlaceCase{"/usr/bin/tagloom-cli", true, "/usr/bin", "/cfg", "/cfg/Tagloom/tagloom-cli.ini"},
        // ... the same build run from its build or unpacked folder: as a developer build.
        TPlaceCase{"/home/someone/src/build/bin/Tagloom", true, "/usr/bin", "/cfg",
                   "/home/someone/src/build/bin/Tagloom.ini"},
        TPlaceCase{"/home/someone/src/build/bin/Tagloom", false, "/usr/bin", "/cfg", "/cfg/Tagloom/Tagloom.ini"},
        TPlaceCase{"/usr/bin/sub/Tagloom", true, "/usr/bin", "/cfg", "/usr/bin/sub/Tagloom.ini"},
        TPlaceCase{"/usr/bin2/Tagloom", true, "/usr/bin", "/cfg", "/usr/bin2/Tagloom.ini"},
        TPlaceCase{"/usr/Tagloom", true, "/usr/bin", "/cfg", "/usr/Tagloom.ini"}));

// The page cache goes where the settings file goes: beside the program, or
// in the user's cache folder where the settings go to the user's folder.
struct TCachePlaceCase {
  const char* Exe;
  bool Writable;
  const char* Installed;
  const char* XdgCache;  // XDG_CACHE_HOME, or null when unset
  const char* Expected;
};

class CachePlace : public ::testing::TestWithParam<TCachePlaceCase> {};

TEST_P(CachePlace, BesideTheSettingsOrInTheUserCacheFolder) {
  const TCachePlaceCase& c = GetParam();
  TEnvironment environment;
  environment.Set("HOME", "/home/someone");
  environment.Set("XDG_CONFIG_HOME", "/cfg");
  environment.Set("XDG_CACHE_HOME", c.XdgCache);
  EXPECT_EQ(c.Expected,
            info::PageCacheFileFor(c.Exe, [&](const std::string&) { return c.Writable; }, c.Installed));
}

INSTANTIATE_TEST_SUITE_P(
    Table, CachePlace,
    ::testing::Values(TCachePlaceCase{"/opt/tagloom/Tagloom", true, "", "/var/c", "/opt/tagloom/pages.sqlite"},
                      TCachePlaceCase{"/opt/tagloom/tagloom-cli", true, "", nullptr, "/opt/tagloom/pages.sqlite"},
                      TCachePlaceCase{"/opt/tagloom/Tagloom", false, "", "/var/c", "/var/c/Tagloom/pages.sqlite"},
                      TCachePlaceCase{"/opt/tagloom/Tagloom", false, "", nullptr,
                                      "/home/someone/.cache/Tagloom/pages.sqlite"},
                      // a relative XDG_CACHE_HOME is ignored
                      TCachePlaceCase{"/opt/tagloom/Tagloom", false, "", "rel", "/home/someone/.cache/Tagloom/pages.sqlite"},
                      TCachePlaceCase{"/usr/bin/Tagloom", true, "/usr/bin", "/var/c", "/var/c/Tagloom/pages.sqlite"},
                      TCachePlaceCase{"/usr/bin/tagloom-cli", true, "/usr/bin", nullptr,
                                      "/home/someone/.cache/Tagloom/pages.sqlite"},
                      TCachePlaceCase{"", true, "", "/var/c", "/var/c/Tagloom/pages.sqlite"}));

// The installed folder reached through a symbolic link (/bin on a merged
// /usr): the running program's path names the real folder.
TEST(IsInstalledProgram, InstalledFolderThroughALink) {
  TTempDir dir;
  std::filesystem::create_directory(dir / "real");
  std::filesystem::create_directory(dir / "other");
  std::filesystem::create_directory_symlink(dir / "real", dir / "link");
  EXPECT_TRUE(info::IsInstalledProgram(dir / "real/Tagloom", dir / "link"));
  EXPECT_TRUE(info::IsInstalledProgram(dir / "real/Tagloom", dir / "real"));
  EXPECT_FALSE(info::IsInstalledProgram(dir / "other/Tagloom", dir / "link"));
  EXPECT_FALSE(info::IsInstalledProgram(dir / "real/Tagloom", ""));
  EXPECT_FALSE(info::IsInstalledProgram("", dir / "real"));
}

TEST(SettingsFile, UnknownExecutableUsesTheUserFolder) {
  TEnvironment environment;
  environment.Set("XDG_CONFIG_HOME", "/cfg");
  EXPECT_EQ("/cfg/Tagloom/Tagloom.ini", info::SettingsFileFor("", [](const std::string&) {
              ADD_FAILURE() << "no folder to test";
              return true;
            }));
}

TEST(FolderIsWritable, TriesARealFile) {
  TTempDir dir;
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
  TTempDir dir;
  WriteFile(dir / "plain", "x");  // a file where a folder is expected: ENOTDIR
  TEnvironment environment;
  environment.Set("XDG_CONFIG_HOME", dir / "cfg");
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
  TTempDir dir;
  WriteFile(dir / "Real (deleted)", "x");
  const struct {
    std::string Link, Expected;
  } cases[] = {
      {dir / "Tagloom (deleted)", dir / "Tagloom"},
      {dir / "Tagloom", dir / "Tagloom"},
      {dir / "Real (deleted)", dir / "Real (deleted)"},
      {dir / "Tagloom (deleted) (deleted)", dir / "Tagloom (deleted)"},
      {" (deleted)", " (deleted)"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(c.Expected, info::WithoutDeletedMark(c.Link)) << c.Link;
}

}  // namespace
