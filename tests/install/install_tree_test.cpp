// The install rules: `cmake --install` of this build into a scratch DESTDIR,
// then the files are where the rules say, the desktop entry validates, the
// icons have the sizes of their folders, the manual pages come from the real
// programs, and the installed (stripped) programs run.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "sysinfo/version_info.h"
#include "tests/support/file_fixture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_files.h"
#include "tests/support/whole_file.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ReadFile;
using version_test::Quote;

constexpr const char* Prefix = "/usr";

struct TRun {
  int Status = -1;
  std::string Output;  // standard output and standard error
};

TRun RunShell(const std::string& command) {
  TRun run;
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return run;
  char buf[4096];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;) run.Output.append(buf, n);
  const int status = ::pclose(pipe);
  run.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// One install for all the tests of this file; the tree goes with the process.
class InstallTree : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    FScratch = new testsupport::TTempDir;
    FInstall = new TRun(RunShell("DESTDIR=" + Quote(FScratch->Path().string()) + " " +
                            Quote(TAGLOOM_CMAKE_COMMAND) + " --install " + Quote(TAGLOOM_BUILD_DIR) +
                            " --prefix " + Prefix + " --strip"));
  }
  static void TearDownTestSuite() {
    delete FInstall;
    delete FScratch;
  }
  void SetUp() override { ASSERT_EQ(0, FInstall->Status) << FInstall->Output; }

  // The installed file of `path`, a path below the prefix.
  static std::string Installed(const std::string& path) {
    return (FScratch->Path() / (std::string(Prefix).substr(1) + "/" + path)).string();
  }

  static testsupport::TTempDir* FScratch;
  static TRun* FInstall;
};

testsupport::TTempDir* InstallTree::FScratch = nullptr;
TRun* InstallTree::FInstall = nullptr;

std::vector<std::string> ProgramNames() {
  std::vector<std::string> names = {"tagloom-cli", "tagloom-jconv"};
  if (TAGLOOM_WITH_GUI) names.push_back("Tagloom");
  return names;
}

const std::vector<int> IconSizes = {16, 22, 24, 32, 48, 64, 128, 256};

TEST_F(InstallTree, EveryFileWhereTheRulesSay) {
  std::vector<std::string> expected = {"share/doc/tagloom/copyright", "share/doc/tagloom/changelog.gz",
                                       "share/bash-completion/completions/tagloom-cli",
                                       "share/zsh/vendor-completions/_tagloom-cli"};
  for (const std::string& name : ProgramNames()) {
    expected.push_back("bin/" + name);
    if (TAGLOOM_WITH_MANPAGES) expected.push_back("share/man/man1/" + name + ".1.gz");
  }
  if (TAGLOOM_WITH_GUI) {
    expected.push_back(std::string("share/applications/") + TAGLOOM_ICON_NAME + ".desktop");
    expected.push_back(std::string("share/icons/hicolor/scalable/apps/") + TAGLOOM_ICON_NAME + ".svg");
    expected.push_back("share/tagloom/translations/tagloom_ja.qm");
    expected.push_back(std::string("share/metainfo/") + TAGLOOM_APPSTREAM_ID + ".metainfo.xml");
    for (const int size : IconSizes) {
      expected.push_back("share/icons/hicolor/" + std::to_string(size) + "x" + std::to_string(size) +
                         "/apps/" + TAGLOOM_ICON_NAME + ".png");
    }
  }
  for (const std::string& path : expected) EXPECT_TRUE(fs::is_regular_file(Installed(path))) << path;
  // `tagloom` is the window by another name, and so is its manual page:
  // relative links, which hold wherever the tree is unpacked.
  std::vector<std::pair<std::string, std::string>> links;
  if (TAGLOOM_WITH_GUI) {
    links.emplace_back("bin/tagloom", "Tagloom");
    if (TAGLOOM_WITH_MANPAGES) links.emplace_back("share/man/man1/tagloom.1.gz", "Tagloom.1.gz");
  }
  for (const auto& [path, target] : links) {
    EXPECT_TRUE(fs::is_symlink(Installed(path))) << path;
    std::error_code error;
    EXPECT_EQ(target, fs::read_symlink(Installed(path), error).string()) << path;
    EXPECT_TRUE(fs::is_regular_file(Installed(path))) << path;  // the target is there
    expected.push_back(path);
  }
  for (const std::string& name : ProgramNames()) {
    const fs::perms perms = fs::status(Installed("bin/" + name)).permissions();
    EXPECT_NE(fs::perms::none, perms & fs::perms::others_exec) << name;
  }

  // Nothing else: a stray test program or build file in the tree would land
  // in every package.
  std::vector<std::string> extra;
  for (const auto& entry : fs::recursive_directory_iterator(FScratch->Path())) {
    if (!entry.is_regular_file()) continue;
    const std::string relative = fs::relative(entry.path(), Installed("")).string();
    if (std::find(expected.begin(), expected.end(), relative) == expected.end()) extra.push_back(relative);
  }
  EXPECT_TRUE(extra.empty()) << ::testing::PrintToString(extra);
}

TEST_F(InstallTree, InstalledProgramsRunAndTellTheirVersion) {
  const struct {
    const char* name;
    const char* expected;  // the first line of --version
  } cases[] = {
      {"tagloom-cli", "tagloom-cli (Tagloom) " TAGLOOM_VERSION},
      {"tagloom-jconv", "tagloom-jconv (Tagloom) " TAGLOOM_VERSION},
      {"Tagloom", "Tagloom " TAGLOOM_VERSION},
  };
  for (const auto& c : cases) {
    if (!TAGLOOM_WITH_GUI && std::string(c.name) == "Tagloom") continue;
    // Without a display, as on the terminal of a machine without one: the
    // window's program answers without opening anything.
    const TRun run = RunShell("env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM " +
                         Quote(Installed(std::string("bin/") + c.name)) + " --version");
    EXPECT_EQ(0, run.Status) << c.name << ": " << run.Output;
    EXPECT_EQ(std::string(c.expected) + "\n", run.Output.substr(0, run.Output.find('\n') + 1)) << c.name;
  }
  if (TAGLOOM_WITH_GUI) {
    // Stripping keeps the version block the About window reads, and it holds
    // the version the programs tell.
    EXPECT_EQ(TAGLOOM_VERSION, info::GetVersionInfoValue("FileVersion", Installed("bin/Tagloom")));
  }
}

TEST_F(InstallTree, AppStreamEntryValidates) {
  if (!TAGLOOM_WITH_GUI) GTEST_SKIP() << "the window is not built";
  const std::string entry = Installed(std::string("share/metainfo/") + TAGLOOM_APPSTREAM_ID + ".metainfo.xml");
  const TRun run = RunShell(Quote(TAGLOOM_APPSTREAMCLI) + " validate --no-net --pedantic " + Quote(entry));
  EXPECT_EQ(0, run.Status) << run.Output;
  EXPECT_NE(std::string::npos, run.Output.find("Validation was successful.")) << run.Output;  // no remark either
  const std::string text = ReadFile(entry);
  for (const std::string& line : {std::string("<id>") + TAGLOOM_APPSTREAM_ID + "</id>",
                                 std::string("<launchable type=\"desktop-id\">") + TAGLOOM_ICON_NAME + ".desktop<",
                                 std::string("<release version=\"") + TAGLOOM_VERSION + "\" date=\""}) {
    EXPECT_NE(std::string::npos, text.find(line)) << line;
  }
}

TEST_F(InstallTree, DesktopEntryValidates) {
  if (!TAGLOOM_WITH_GUI) GTEST_SKIP() << "the window is not built";
  const std::string entry = Installed(std::string("share/applications/") + TAGLOOM_ICON_NAME + ".desktop");
  const TRun run = RunShell(Quote(TAGLOOM_DESKTOP_FILE_VALIDATE) + " " + Quote(entry));
  EXPECT_EQ(0, run.Status) << run.Output;
  EXPECT_EQ("", run.Output);  // not even a warning or a hint
  const std::string text = ReadFile(entry);
  for (const char* line : {"\nExec=Tagloom\n", "\nIcon=" TAGLOOM_ICON_NAME "\n", "\nName[ja]=",
                           "\nGenericName=", "\nGenericName[ja]=", "\nComment=", "\nComment[ja]=",
                           "\nCategories="}) {
    EXPECT_NE(std::string::npos, text.find(line)) << line;
  }
}

// Width and height from a PNG's header chunk.
std::pair<std::uint32_t, std::uint32_t> PngSize(const std::string& path) {
  const std::string bytes = ReadFile(path);
  if (bytes.size() < 24 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 || bytes.compare(12, 4, "IHDR") != 0)
    return {0, 0};
  const auto be32 = [&](std::size_t at) {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < 4; ++i) v = v << 8 | static_cast<unsigned char>(bytes[at + i]);
    return v;
  };
  return {be32(16), be32(20)};
}

TEST_F(InstallTree, IconsHaveTheSizesOfTheirFolders) {
  if (!TAGLOOM_WITH_GUI) GTEST_SKIP() << "the window is not built";
  for (const int size : IconSizes) {
    const std::string path = Installed("share/icons/hicolor/" + std::to_string(size) + "x" +
                                       std::to_string(size) + "/apps/" + TAGLOOM_ICON_NAME + ".png");
    const auto expected = std::make_pair(static_cast<std::uint32_t>(size), static_cast<std::uint32_t>(size));
    EXPECT_EQ(expected, PngSize(path)) << path;
  }
}

TEST_F(InstallTree, ManualPagesComeFromTheProgramsThemselves) {
  if (!TAGLOOM_WITH_MANPAGES) GTEST_SKIP() << "help2man was not found at configure time";
  const struct {
    const char* name;
    const char* title;   // the page's .TH line begins so
    const char* option;  // an option only that program's --help names
  } cases[] = {
      {"tagloom-cli", ".TH TAGLOOM-CLI \"1\"", "\\-\\-jobs"},
      {"tagloom-jconv", ".TH TAGLOOM-JCONV \"1\"", "\\-\\-detect"},
      {"Tagloom", ".TH TAGLOOM \"1\"", "\\-\\-version"},
  };
  for (const auto& c : cases) {
    if (!TAGLOOM_WITH_GUI && std::string(c.name) == "Tagloom") continue;
    const TRun run = RunShell("gzip -dc " + Quote(Installed(std::string("share/man/man1/") + c.name + ".1.gz")));
    ASSERT_EQ(0, run.Status) << run.Output;
    EXPECT_NE(std::string::npos, run.Output.find(c.title)) << c.name;
    EXPECT_NE(std::string::npos, run.Output.find(TAGLOOM_VERSION)) << c.name;
    EXPECT_NE(std::string::npos, run.Output.find(c.option)) << c.name;
  }
}

}  // namespace
