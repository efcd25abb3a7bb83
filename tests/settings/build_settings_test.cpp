/*
 * Checks how info::ReadBuildSettings overlays a settings file on a TBuildSettings that already
 * holds values. The tests write a small file into a temporary folder, read it over known defaults
 * and compare the fields, so a value the file does not give must come through unchanged. The
 * parameterized cases cover the choice of format from four radio button entries; the plain tests
 * cover texts, the date options and a file that does not exist.
 */
#include "settings/build_settings.h"

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"
#include "tests/support/test_files.h"
#include "tests/support/whole_file.h"

using testsupport::TTempDir;
using testsupport::WriteFile;

namespace {

info::TBuildSettings Defaults() {
  info::TBuildSettings s;
  s.Templates = {"t1", "t2", "t3", ""};
  s.NotDate = false;
  s.LeftPar = ":[";
  s.DateFormat = "YYYY/MM/DD";
  s.RightPar = "]";
  s.Format = 1;
  return s;
}

struct TFormatCase {
  const char* Name;
  const char* File;  // body of the settings file
  int DefaultFormat;
  int Expected;
};

class BuildSettingsFormat : public ::testing::TestWithParam<TFormatCase> {};

TEST_P(BuildSettingsFormat, PicksLikeTheWindow) {
  TTempDir dir;
  WriteFile(dir / "Tagloom.ini", GetParam().File);
  info::TBuildSettings s = Defaults();
  // Set before the read, since the incoming Format is the default that the file's entries work on.
  s.Format = GetParam().DefaultFormat;
  info::ReadBuildSettings(dir / "Tagloom.ini", s);
  EXPECT_EQ(GetParam().Expected, s.Format);
}

// With default 1, a file that only checks button 2 gives 2, though nothing unchecks 1. Unchecking
// the default 4 leaves no button checked, which gives 1, not 4. "yes" is no number, so that entry
// changes nothing, while 0x10 counts as checked.
INSTANTIATE_TEST_SUITE_P(
    Values, BuildSettingsFormat,
    ::testing::Values(
        TFormatCase{"NothingStoredKeepsDefault", "", 3, 3},
        TFormatCase{"ThirdChecked",
                    "[MainForm.RbtnFormat1]\nChecked=0\n[MainForm.RbtnFormat3]\nChecked=1\n", 1, 3},
        TFormatCase{"CheckedUnchecksDefault", "[MainForm.RbtnFormat2]\nChecked=1\n", 1, 2},
        TFormatCase{"LaterOfTwoWins",
                    "[MainForm.RbtnFormat2]\nChecked=1\n[MainForm.RbtnFormat4]\nChecked=0x10\n", 1,
                    4},
        TFormatCase{"NoneCheckedIsOne",
                    "[MainForm.RbtnFormat1]\nChecked=0\n[MainForm.RbtnFormat2]\nChecked=0\n"
                    "[MainForm.RbtnFormat3]\nChecked=0\n[MainForm.RbtnFormat4]\nChecked=0\n",
                    3, 1},
        TFormatCase{"UncheckingDefaultIsOne", "[MainForm.RbtnFormat4]\nChecked=0\n", 4, 1},
        TFormatCase{"NotANumberKeeps", "[MainForm.RbtnFormat3]\nChecked=yes\n", 2, 2},
        TFormatCase{"OtherWindowIgnored", "[Other.RbtnFormat3]\nChecked=1\n", 1, 1}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(BuildSettings, ReadsTemplatesAndDateOptions) {
  TTempDir dir;
  WriteFile(dir / "Tagloom.ini",
            "[MainForm.EditFormat1]\nText=<li>#TITLE#：#DESCRIPTION#\n"
            "[MainForm.EditFormat2]\nText=\n"
            "[MainForm.EditFormat4]\nText=\" #URL# \"\n"
            "[MainForm.ChkNotDate]\nChecked=2\n"
            "[MainForm.EditLeftPar]\nText=（\n"
            "[MainForm.EditDateFormat]\nText=yyyy年m月d日\n");
  info::TBuildSettings s = Defaults();
  info::ReadBuildSettings(dir / "Tagloom.ini", s);
  EXPECT_EQ("<li>#TITLE#：#DESCRIPTION#", s.Templates[0]);
  // An entry that is present but empty replaces "t2"; only an absent one keeps the default.
  EXPECT_EQ("", s.Templates[1]);
  EXPECT_EQ("t3", s.Templates[2]);  // absent: the default stays
  // The enclosing quotes are dropped and the spaces inside them stay.
  EXPECT_EQ(" #URL# ", s.Templates[3]);
  EXPECT_TRUE(s.NotDate);
  EXPECT_EQ("（", s.LeftPar);
  EXPECT_EQ("yyyy年m月d日", s.DateFormat);
  EXPECT_EQ("]", s.RightPar);
}

TEST(BuildSettings, MissingFileKeepsEverything) {
  TTempDir dir;
  info::TBuildSettings s = Defaults();
  // Differs from Defaults(), so a read that reset the field to false would show.
  s.NotDate = true;
  info::ReadBuildSettings(dir / "none.ini", s);
  EXPECT_EQ(Defaults().Templates, s.Templates);
  EXPECT_TRUE(s.NotDate);
  EXPECT_EQ(":[", s.LeftPar);
  EXPECT_EQ(1, s.Format);
}

}  // namespace
