// tagloom-cli takes its templates, date options and format from a settings
// file of the window: --settings FILE, or the file beside the program.
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdio>

#include "cli/cli_options.h"
#include "settings/app_paths.h"
#include "settings/settings_path.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_files.h"
#include "tests/support/whole_file.h"

using testsupport::TTempDir;
using testsupport::WriteFile;
using tagloom::ParseCommandLine;

namespace {

// Button 1 is unchecked and button 3 checked, so the template in force is the third one unless the
// command line picks another format.
const char Settings[] =
    "[MainForm.EditFormat1]\nText=one #URL#\n"
    "[MainForm.EditFormat2]\nText=two #URL#\n"
    "[MainForm.EditFormat3]\nText=三 #URL#\n"
    "[MainForm.RbtnFormat1]\nChecked=0\n"
    "[MainForm.RbtnFormat3]\nChecked=1\n"
    "[MainForm.ChkNotDate]\nChecked=1\n"
    "[MainForm.EditLeftPar]\nText=<\n"
    "[MainForm.EditDateFormat]\nText=yyyy\n"
    "[MainForm.EditRightPar]\nText=>\n";

// FFile is initialized from FDir, so FDir must stay declared before it. GoogleTest builds a new
// fixture for each test, which gives each its own folder and a freshly written file.
class CliSettings : public ::testing::Test {
 protected:
  void SetUp() override { WriteFile(FFile, Settings); }
  TTempDir FDir;
  const std::string FFile = FDir / "Tagloom.ini";
};

TEST_F(CliSettings, FileGivesTemplateFormatAndDateOptions) {
  const tagloom::TCliOptions o = ParseCommandLine({"--settings", FFile});
  EXPECT_EQ("三 #URL#", o.Build.Template);
  EXPECT_TRUE(o.Build.Output.NotDate);
  EXPECT_EQ("<", o.Build.Output.LeftPar);
  EXPECT_EQ("yyyy", o.Build.Output.DateFormat);
  EXPECT_EQ(">", o.Build.Output.RightPar);
}

// The same options are parsed with the settings file named first and named last. Both must give
// the same result, so the file's values may not overwrite options that stood before it.
TEST_F(CliSettings, CommandLineOverridesTheFileWhereverItStands) {
  for (const auto& args : {std::vector<std::string>{"--settings=" + FFile, "--format", "2", "--left", "("},
                           std::vector<std::string>{"--format", "2", "--left", "(", "--settings", FFile}}) {
    const tagloom::TCliOptions o = ParseCommandLine(args);
    EXPECT_EQ("two #URL#", o.Build.Template);  // the file's template of format 2
    EXPECT_EQ("(", o.Build.Output.LeftPar);
    EXPECT_EQ(">", o.Build.Output.RightPar);
  }
  // An explicit template also wins over the one the file's checked format 3 would choose, again
  // with the file named last.
  EXPECT_EQ("#URL#", ParseCommandLine({"--template", "#URL#", "--settings", FFile}).Build.Template);
}

// The second argument of ParseCommandLine is the default settings file. Had it been read along
// with other.ini, the result would be its "two #URL#" and not the built-in template.
TEST_F(CliSettings, DefaultFileIsReadWithoutTheOption) {
  EXPECT_EQ("三 #URL#", ParseCommandLine({}, FFile).Build.Template);
  const std::string other = FDir / "other.ini";
  WriteFile(other, "[MainForm.RbtnFormat2]\nChecked=1\n");
  // A file given replaces the default one; it names no template, so the
  // built-in template 2 is chosen.
  EXPECT_EQ(ParseCommandLine({"--format", "2"}).Build.Template,
            ParseCommandLine({"--settings", other}, FFile).Build.Template);
}

// A default file that does not exist is no error, unlike a missing one named with --settings.
TEST_F(CliSettings, MissingDefaultFileKeepsBuiltInValues) {
  const tagloom::TCliOptions plain = ParseCommandLine({});
  const tagloom::TCliOptions o = ParseCommandLine({}, FDir / "none.ini");
  EXPECT_EQ(plain.Build.Template, o.Build.Template);
  EXPECT_EQ(plain.Build.Output.NotDate, o.Build.Output.NotDate);
  EXPECT_EQ(plain.Build.Output.LeftPar, o.Build.Output.LeftPar);
}

TEST_F(CliSettings, MissingGivenFileIsAUsageError) {
  const std::string missing = FDir / "none.ini";
  try {
    ParseCommandLine({"--settings", missing});
    // Reached only when parsing did not throw; an exception of another type escapes the handler
    // and fails the test as well.
    ADD_FAILURE() << "no error";
  } catch (const tagloom::EUsageError& e) {
    EXPECT_EQ("cannot read file for --settings '" + missing + "': No such file or directory",
              std::string(e.what()));
  }
}

TEST(CliSettingsFile, IsTheWindowsFileBesideTheProgram) {
  const std::string self = info::ExecutablePath();
  // Cutting at the last slash leaves the program's folder, to which the file name is added.
  EXPECT_EQ(self.substr(0, self.rfind('/')) + "/Tagloom.ini", info::SiblingSettingsFile("Tagloom"));
}

// The real tagloom-cli: an address that is not http yields its line from the
// file's template without any fetch.
TEST_F(CliSettings, ExecutableUsesTheGivenFile) {
  WriteFile(FDir / "in.txt", "ftp://example.com/a\n");
  const std::string command = std::string("'") + TAGLOOM_CLI_PATH + "' --no-cache --settings '" + FFile +
                              "' '" + (FDir / "in.txt") + "' 2>/dev/null";
  std::FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(nullptr, pipe);
  std::string out;
  char buf[256];
  while (const size_t n = std::fread(buf, 1, sizeof buf, pipe)) out.append(buf, n);
  // The line is no http address, so it counts as failed: exit status 1.
  const int status = ::pclose(pipe);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
  EXPECT_EQ("三 ftp://example.com/a\n", out);
}

}  // namespace
