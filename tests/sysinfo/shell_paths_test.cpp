// The path rules, the special folders, the shortcut writer and the centring
// formula of the shell services.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "text/general_error.h"
#include "sysinfo/shell_paths.h"
#include "tests/support/environment.h"
#include "tests/support/temp_dir.h"
#include "tests/support/whole_file.h"

namespace fs = std::filesystem;

namespace {

using testsupport::ReadFile;

// A fresh folder below the system's temporary folder, removed afterwards.
class TempFolder : public testing::Test {
 protected:
  testsupport::TTempDir FFolder{"tagloom-shell-"};
  const fs::path FDir = FFolder.Path();
};

struct TPathCase {
  const char* Path;
  const char* Part;       // DirectoryPart
  const char* Directory;  // DirectoryOf
  friend void PrintTo(const TPathCase& c, std::ostream* os) { *os << '"' << c.Path << '"'; }
};

class PathRulesTest : public testing::TestWithParam<TPathCase> {};

TEST_P(PathRulesTest, SplitsAtTheLastSlash) {
  EXPECT_EQ(info::DirectoryPart(GetParam().Path), GetParam().Part);
  EXPECT_EQ(info::DirectoryOf(GetParam().Path), GetParam().Directory);
}

INSTANTIATE_TEST_SUITE_P(
    Table, PathRulesTest,
    testing::Values(TPathCase{"/Tagloom", "/", "/"},                       // the root keeps its "/"
                    TPathCase{"/opt/tools/Tagloom", "/opt/tools/", "/opt/tools"},
                    TPathCase{"/opt/tools/", "/opt/tools/", "/opt/tools"},  // a folder is its own part
                    TPathCase{"Tagloom", "", ""},                           // a bare name has none
                    TPathCase{"/opt//Tagloom", "/opt//", "/opt//"},
                    TPathCase{"http://tagloom.example.org", "http://", "http://"},
                    TPathCase{"", "", ""}));

TEST(RemoveExtension, DropsOnlyTheLastExtension) {
  EXPECT_EQ(info::RemoveExtension("Tagloom.exe"), "Tagloom");
  EXPECT_EQ(info::RemoveExtension("a.b.exe"), "a.b");
  EXPECT_EQ(info::RemoveExtension("Tagloom"), "Tagloom");
  EXPECT_EQ(info::RemoveExtension(".hidden"), ".hidden");
}

TEST(ShortcutFileName, PutsOneSlashBetweenFolderAndName) {
  EXPECT_EQ(info::ShortcutFileName("/home/x/Desktop/", "Tagloom"), "/home/x/Desktop/Tagloom.desktop");
  EXPECT_EQ(info::ShortcutFileName("/home/x/Desktop", "Tagloom"), "/home/x/Desktop/Tagloom.desktop");
  EXPECT_EQ(info::ShortcutFileName("/home/x/Desktop//", "a.b"), "/home/x/Desktop//a.b.desktop");
}

TEST(DesktopEntryText, QuotesTheTargetAndEscapesTheValues) {
  EXPECT_EQ(info::DesktopEntryText("/opt/tools/Tagloom", "Tagloom", ""),
            "[Desktop Entry]\nType=Application\nVersion=1.0\nName=Tagloom\n"
            "Exec=\"/opt/tools/Tagloom\" /starup\nIcon=tagloom\nPath=/opt/tools\nTerminal=false\n");
  // Quote, backquote, dollar and backslash are escaped inside the quotes, the
  // backslashes then once more for the value; % is doubled; a line break
  // cannot start a new key.
  const std::string text = info::DesktopEntryText("/t/a \"b\" `c` $d \\e 100%\nType=Link", "x\ny");
  EXPECT_NE(text.find("Exec=\"/t/a \\\\\"b\\\\\" \\\\`c\\\\` \\\\$d \\\\\\\\e 100%%\\nType=Link\" /starup\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("Name=x\\ny\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("\nType=Link"), std::string::npos) << text;
}

// The value of `key` in a desktop entry's text; "(none)" without that key.
std::string EntryValue(const std::string& text, const std::string& key) {
  const auto at = text.find("\n" + key + "=");
  if (at == std::string::npos) return "(none)";
  const auto start = at + key.size() + 2;
  return text.substr(start, text.find('\n', start) - start);
}

// The shortcut of the installed program starts it and shows it as the
// installed desktop entry (this build's, as the install rules write it) does;
// one of a program elsewhere starts that very file, with the same icon.
TEST(DesktopEntryText, InstalledProgramAsTheInstalledEntry) {
  const std::string installed = ReadFile(TAGLOOM_DESKTOP_ENTRY);
  ASSERT_NE("(none)", EntryValue(installed, "Exec")) << TAGLOOM_DESKTOP_ENTRY;
  const struct {
    const char* target;
    const char* installedFolder;
    std::string exec;
  } cases[] = {
      {"/usr/bin/Tagloom", "/usr/bin", EntryValue(installed, "Exec")},
      {"/usr/local/bin/Tagloom", "/usr/local/bin/", EntryValue(installed, "Exec")},
      {"/usr/bin/Tagloom", "", "\"/usr/bin/Tagloom\" /starup"},
      {"/home/x/build/bin/Tagloom", "/usr/bin", "\"/home/x/build/bin/Tagloom\" /starup"},
      {"/usr/bin/Tag loom", "/usr/bin", "\"Tag loom\""},
  };
  for (const auto& c : cases) {
    const std::string text = info::DesktopEntryText(c.target, "Tagloom", c.installedFolder);
    EXPECT_EQ(c.exec, EntryValue(text, "Exec")) << c.target << " in " << c.installedFolder;
    EXPECT_EQ(EntryValue(installed, "Icon"), EntryValue(text, "Icon")) << c.target;
  }
}

TEST(DesktopDirFromUserDirs, ReadsTheDesktopEntry) {
  EXPECT_EQ(info::DesktopDirFromUserDirs("XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n", "/home/x"), "/home/x/Desktop");
  EXPECT_EQ(info::DesktopDirFromUserDirs("# comment\nXDG_DOWNLOAD_DIR=\"$HOME/Dl\"\n"
                                         "  XDG_DESKTOP_DIR = \"/srv/desk top/\"\n",
                                         "/home/x"),
            "/srv/desk top");
  EXPECT_EQ(info::DesktopDirFromUserDirs("XDG_DESKTOP_DIR=\"$HOME/\\\"q\\\"\"\n", "/h"), "/h/\"q\"");
  EXPECT_EQ(info::DesktopDirFromUserDirs("XDG_DESKTOP_DIR=\"$HOME/\"\n", "/h"), "/h");
  EXPECT_EQ(info::DesktopDirFromUserDirs("XDG_DESKTOP_DIR=\"relative\"\n", "/h"), "");
  EXPECT_EQ(info::DesktopDirFromUserDirs("XDG_DESKTOP_DIR=\"$HOME/unclosed\n", "/h"), "");
  EXPECT_EQ(info::DesktopDirFromUserDirs("XDG_DESKTOP_DIRS=\"/a\"\n", "/h"), "");
  EXPECT_EQ(info::DesktopDirFromUserDirs("XDG_DESKTOP_DIR=\"/a\"\nXDG_DESKTOP_DIR=\"/b\"\n", "/h"), "/b");
}

// The special folders follow HOME and the XDG variables of the moment.
class SpecialFolderTest : public TempFolder {
 protected:
  void SetUp() override {
    FEnvironment.Set("HOME", FDir.c_str());
    FEnvironment.Set("XDG_CONFIG_HOME", nullptr);
    FEnvironment.Set("XDG_DATA_HOME", nullptr);
  }
  testsupport::TEnvironment FEnvironment;
};

TEST_F(SpecialFolderTest, FindsTheFoldersBelowHome) {
  // No user-dirs.dirs: ~/Desktop, also before it exists (the shortcut writer makes it).
  EXPECT_EQ(info::GetDesktopFolder(), (FDir / "Desktop").string());
  EXPECT_EQ(info::GetSendToFolder(), "");
  EXPECT_EQ(info::GetStartupFolder(), (FDir / ".config/autostart").string());
  EXPECT_EQ(info::GetSpecialFolder(5), "");

  fs::create_directories(FDir / "Desktop");
  fs::create_directories(FDir / ".local/share/nautilus/scripts");
  EXPECT_EQ(info::GetDesktopFolder(), (FDir / "Desktop").string());
  EXPECT_EQ(info::GetSendToFolder(), (FDir / ".local/share/nautilus/scripts").string());

  fs::create_directories(FDir / ".config");
  std::ofstream(FDir / ".config/user-dirs.dirs") << "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n";
  EXPECT_EQ(info::GetDesktopFolder(), (FDir / "Schreibtisch").string());
}

TEST_F(SpecialFolderTest, HonoursTheXdgVariables) {
  fs::create_directories(FDir / "conf");
  fs::create_directories(FDir / "data/nautilus/scripts");
  std::ofstream(FDir / "conf/user-dirs.dirs") << "XDG_DESKTOP_DIR=\"/srv/desk\"\n";
  ::setenv("XDG_CONFIG_HOME", (FDir / "conf").c_str(), 1);
  ::setenv("XDG_DATA_HOME", (FDir / "data").c_str(), 1);
  EXPECT_EQ(info::GetDesktopFolder(), "/srv/desk");
  EXPECT_EQ(info::GetStartupFolder(), (FDir / "conf/autostart").string());
  EXPECT_EQ(info::GetSendToFolder(), (FDir / "data/nautilus/scripts").string());
  ::setenv("XDG_CONFIG_HOME", "relative/conf", 1);  // not absolute: ignored
  EXPECT_EQ(info::GetStartupFolder(), (FDir / ".config/autostart").string());
}

struct TShortcutCase {
  const char* Target;
  const char* FolderBelowTemp;  // "" for the temporary folder itself
  bool TrailingSlash;
  const char* Name;
  const char* Exec;
  const char* Path;  // empty: no Path key
  friend void PrintTo(const TShortcutCase& c, std::ostream* os) {
    *os << c.Target << (c.TrailingSlash ? " into folder/" : " into folder");
  }
};

class CreateShortcutTest : public TempFolder, public testing::WithParamInterface<TShortcutCase> {};

TEST_P(CreateShortcutTest, WritesAnExecutableDesktopEntry) {
  const TShortcutCase& c = GetParam();
  const fs::path folder = FDir / c.FolderBelowTemp;
  fs::create_directories(folder);
  std::string folderText = folder.string();
  while (!folderText.empty() && folderText.back() == '/') folderText.pop_back();
  if (c.TrailingSlash) folderText += "/";

  info::CreateShortcut(c.Target, folderText, c.Name);

  const fs::path file = folder / (std::string(c.Name) + ".desktop");
  ASSERT_TRUE(fs::is_regular_file(file));
  const std::string text = ReadFile(file);
  EXPECT_NE(text.find(std::string("\nExec=") + c.Exec + "\n"), std::string::npos) << text;
  if (*c.Path)
    EXPECT_NE(text.find(std::string("\nPath=") + c.Path + "\n"), std::string::npos) << text;
  else
    EXPECT_EQ(text.find("\nPath="), std::string::npos) << text;
  EXPECT_NE(fs::status(file).permissions() & fs::perms::owner_exec, fs::perms::none);
  // Nothing else is left in the folder: the temporary file was renamed.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CreateShortcutTest,
    testing::Values(
        TShortcutCase{"/opt/tools/Tagloom", "", false, "Tagloom", "\"/opt/tools/Tagloom\" /starup", "/opt/tools"},
        TShortcutCase{"/opt/tools/Tagloom", "", true, "Tagloom", "\"/opt/tools/Tagloom\" /starup", "/opt/tools"},
        TShortcutCase{"/Tagloom", "desk", false, "Tagloom", "\"/Tagloom\" /starup", "/"},
        TShortcutCase{"/opt/a.b", "desk", true, "a.b", "\"/opt/a.b\" /starup", "/opt"},
        TShortcutCase{"/my tools/it's \"new\"/Tagloom", "", false, "Tagloom",
                     "\"/my tools/it's \\\\\"new\\\\\"/Tagloom\" /starup", "/my tools/it's \"new\""}));

TEST_F(TempFolder, CreateShortcutTwiceReplacesTheFile) {
  info::CreateShortcut("/opt/old/Tagloom", FDir.string(), "Tagloom");
  info::CreateShortcut("/opt/new/Tagloom", FDir.string(), "Tagloom");
  EXPECT_NE(ReadFile(FDir / "Tagloom.desktop").find("Path=/opt/new\n"), std::string::npos);
  EXPECT_EQ(std::distance(fs::directory_iterator(FDir), fs::directory_iterator()), 1);
}

TEST_F(TempFolder, CreateShortcutMakesAMissingFolder) {
  info::CreateShortcut("/opt/Tagloom", (FDir / "home/Desktop").string(), "Tagloom");
  EXPECT_TRUE(fs::is_regular_file(FDir / "home/Desktop/Tagloom.desktop"));
}

// The error carries the system's text; the tests run as root, so a folder that
// cannot be written is one below a regular file.
TEST_F(TempFolder, CreateShortcutRaisesTheSystemsText) {
  std::ofstream(FDir / "file") << "x";
  struct TCase {
    std::string Folder, Text;
  };
  const TCase cases[] = {{(FDir / "file").string(), "Not a directory"},
                        {(FDir / "file/sub/").string(), "Not a directory"},
                        {"", "No such file or directory"}};
  for (const TCase& c : cases) {
    try {
      info::CreateShortcut("/opt/Tagloom", c.Folder, "Tagloom");
      ADD_FAILURE() << "no error for " << c.Folder;
    } catch (const tagloom::EGeneralError& e) {
      EXPECT_EQ(std::string(e.what()), c.Text) << c.Folder;
    }
  }
  EXPECT_FALSE(fs::exists("/Tagloom.desktop"));
}

// A real reader of desktop entries starts the shortcut: the target gets
// exactly one argument, "/starup", and runs in its own folder, however
// unsafe its path. (A "%" is left out of the path: GLib looks the program up
// before it undoes the "%%" that the format asks for.)
TEST_F(TempFolder, TheDesktopsLauncherStartsTheTargetAsWritten) {
  if (::access("/usr/bin/gio", X_OK) != 0) GTEST_SKIP() << "gio is not installed";
  const fs::path tools = FDir / "my \"tools\" $HOME `id`; x=1 'q' \\n";
  fs::create_directories(tools);
  const fs::path target = tools / "Tag loom";
  const fs::path out = FDir / "out.txt";
  std::ofstream(target) << "#!/bin/sh\npwd > '" << out.string() << "'\nfor a in \"$@\"; do echo \"[$a]\" >> '"
                        << out.string() << "'; done\n";
  fs::permissions(target, fs::perms::owner_all);
  info::CreateShortcut(target.string(), FDir.string(), "Tagloom");

  const std::string command = "cd / && /usr/bin/gio launch '" + (FDir / "Tagloom.desktop").string() + "' 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0);
  for (int i = 0; i < 200 && ReadFile(out).find("]\n") == std::string::npos; ++i) ::usleep(20000);
  EXPECT_EQ(ReadFile(out), tools.string() + "\n[/starup]\n");
}

struct TCenterCase {
  info::TWorkArea Area;
  int Width, Height;
  int Left, Top;
  friend void PrintTo(const TCenterCase& c, std::ostream* os) {
    *os << c.Width << "x" << c.Height << " in " << c.Area.Left << "," << c.Area.Top << "-" << c.Area.Right << ","
        << c.Area.Bottom;
  }
};

class CenteredPositionTest : public testing::TestWithParam<TCenterCase> {};

TEST_P(CenteredPositionTest, CentresInTheWorkArea) {
  const TCenterCase& c = GetParam();
  const info::TPosition p = info::CenteredPosition(c.Area, c.Width, c.Height);
  EXPECT_EQ(p.Left, c.Left);
  EXPECT_EQ(p.Top, c.Top);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CenteredPositionTest,
    testing::Values(TCenterCase{{0, 0, 1024, 738}, 345, 430, 339, 154},    // task bar at the bottom
                    TCenterCase{{0, 30, 1024, 768}, 345, 430, 339, 154},   // at the top: not shifted by 30
                    TCenterCase{{60, 0, 1024, 768}, 345, 430, 309, 169},   // at the left: not shifted by 60
                    TCenterCase{{0, 0, 1024, 768}, 1101, 769, -38, 0},     // too big: truncated toward zero
                    TCenterCase{{0, 0, 1920, 1050}, 357, 443, 781, 303}));

}  // namespace
