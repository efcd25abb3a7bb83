/*
 * Checks how TIniStore reads, changes and saves an ini file, using real files in a TTempDir of
 * each test's own. The read tests are mostly tables: a row's text goes into a file, and one value
 * is read with a fallback, the "current value", that shows when nothing usable was found. The
 * write tests change keys, call UpdateFile, and then compare the bytes on disk or read them back
 * through a second store. The last tests stop a save just before its rename, through a subclass
 * overriding the BeforeReplace hook, once with an exception and once by ending a forked process.
 */
#include "settings/ini_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <stdexcept>

#include "text/general_error.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_files.h"
#include "tests/support/whole_file.h"

using info::TIniStore;
using settings_test::ExpectWriteError;
using testsupport::ReadFile;
using testsupport::TTempDir;
using testsupport::WriteFile;

namespace {

// ---- reading numbers -----------------------------------------------------

struct TIntCase {
  const char* Value;  // what stands after "Left="
  int Expected;       // with 7 as the current value
};

class IniIntegerRead : public ::testing::TestWithParam<TIntCase> {};

TEST_P(IniIntegerRead, ReadsOrKeepsCurrent) {
  TTempDir dir;
  WriteFile(dir / "a.ini", std::string("[W.W]\nLeft=") + GetParam().Value + "\n");
  const TIniStore ini(dir / "a.ini");
  // No row holding a valid number expects 7, so a 7 here can only mean that the text was refused.
  EXPECT_EQ(GetParam().Expected, ini.ReadInteger("W.W", "Left", 7)) << GetParam().Value;
}

// "$20" and "0x20" both give 2 * 16 = 32, and a sign may stand before the prefix, so "-$10" gives
// -16. The limits are tried from both sides: 2147483647 is read, while 2147483648 is one too many
// and leaves 7. 0x100000000 is 2 to the power of 32 and would come out as 0 if cut to 32 bits, so
// overflow has to be noticed, not wrapped. Trailing text, as in "20px", spoils the whole number
// instead of ending it.
INSTANTIATE_TEST_SUITE_P(
    Values, IniIntegerRead,
    ::testing::Values(TIntCase{"32", 32}, TIntCase{"0x20", 32}, TIntCase{"0X20", 32},
                      TIntCase{"$20", 32}, TIntCase{"$fF", 255}, TIntCase{"-5", -5},
                      TIntCase{"+5", 5}, TIntCase{"-$10", -16}, TIntCase{"  12  ", 12},
                      TIntCase{"2147483647", INT_MAX}, TIntCase{"-2147483648", INT_MIN},
                      TIntCase{"0x7FFFFFFF", INT_MAX},
                      // not numbers: the current value stays
                      TIntCase{"20px", 7}, TIntCase{"", 7}, TIntCase{"yes", 7}, TIntCase{"0x", 7},
                      TIntCase{"$", 7}, TIntCase{"-", 7}, TIntCase{"1e3", 7}, TIntCase{"1 2", 7},
                      TIntCase{"0x1G", 7}, TIntCase{"2147483648", 7},
                      TIntCase{"-2147483649", 7}, TIntCase{"0x100000000", 7},
                      TIntCase{"99999999999999999999999", 7}));

struct TBoolCase {
  const char* Value;
  bool Def;
  bool Expected;
};

class IniBoolRead : public ::testing::TestWithParam<TBoolCase> {};

TEST_P(IniBoolRead, ReadsAsInteger) {
  TTempDir dir;
  WriteFile(dir / "a.ini", std::string("[S]\nChecked=") + GetParam().Value + "\n");
  const TIniStore ini(dir / "a.ini");
  EXPECT_EQ(GetParam().Expected, ini.ReadBool("S", "Checked", GetParam().Def)) << GetParam().Value;
}

// In the rows with a number, Def is the opposite of Expected, so a read that merely handed back
// the default would fail. Any number other than zero is true, negative and hexadecimal ones
// included. Words are not understood, not even "true": such rows expect Def back, and "yes" is
// tried with both defaults to show that the text has no say.
INSTANTIATE_TEST_SUITE_P(
    Values, IniBoolRead,
    ::testing::Values(TBoolCase{"1", false, true}, TBoolCase{"0", true, false},
                      TBoolCase{"2", false, true}, TBoolCase{"0x10", false, true},
                      TBoolCase{"-1", false, true}, TBoolCase{"0x0", true, false},
                      TBoolCase{"yes", false, false}, TBoolCase{"yes", true, true},
                      TBoolCase{"true", false, false}, TBoolCase{"", true, true}));

// ---- reading strings and names ---------------------------------------------

struct TStringCase {
  // Becomes the end of the test's name through the lambda after the table, so it must be unique
  // there and hold only letters, digits or underscores.
  const char* Name;
  const char* File;
  const char* Section;
  const char* Key;
  const char* Expected;  // with "DEF" as the current value
};

class IniStringRead : public ::testing::TestWithParam<TStringCase> {};

TEST_P(IniStringRead, Reads) {
  TTempDir dir;
  WriteFile(dir / "a.ini", GetParam().File);
  const TIniStore ini(dir / "a.ini");
  EXPECT_EQ(GetParam().Expected, ini.ReadString(GetParam().Section, GetParam().Key, "DEF"));
}

// An empty value is still a value and gives "", whereas an absent key gives "DEF". Blanks around a
// value are dropped unless a matching pair of quotes encloses them; the quotes then go and the
// blanks stay. Sections of the same name are not merged: in FirstSectionCounts the key stands only
// in the second [S], and the read ends with "DEF".
INSTANTIATE_TEST_SUITE_P(
    Values, IniStringRead,
    ::testing::Values(
        TStringCase{"Plain", "[S]\nText=abc\n", "S", "Text", "abc"},
        TStringCase{"EmptyValue", "[S]\nText=\n", "S", "Text", ""},
        TStringCase{"AbsentKey", "[S]\nOther=abc\n", "S", "Text", "DEF"},
        TStringCase{"AbsentSection", "[T]\nText=abc\n", "S", "Text", "DEF"},
        TStringCase{"KeyOfOtherSection", "[T]\nText=abc\n[S]\n", "S", "Text", "DEF"},
        TStringCase{"NamesIgnoreCase", "[main.EDIT]\ntext=abc\n", "Main.Edit", "TEXT", "abc"},
        TStringCase{"BlanksAroundNames", "  [ S ]  \n  Text  =abc\n", "S", "Text", "abc"},
        TStringCase{"BlanksAroundValue", "[S]\nText=  a  b \t\n", "S", "Text", "a  b"},
        TStringCase{"DoubleQuotes", "[S]\nText=\"  a  \"\n", "S", "Text", "  a  "},
        TStringCase{"SingleQuotes", "[S]\nText='a'\n", "S", "Text", "a"},
        TStringCase{"UnpairedQuote", "[S]\nText=\"a'\n", "S", "Text", "\"a'"},
        TStringCase{"EqualsInValue", "[S]\nText=a=b\n", "S", "Text", "a=b"},
        TStringCase{"CrLfLines", "[S]\r\nText=abc\r\nNext=1\r\n", "S", "Text", "abc"},
        TStringCase{"NoFinalLineEnd", "[S]\nText=abc", "S", "Text", "abc"},
        TStringCase{"CommentIsNoKey", "[S]\n;Text=abc\n", "S", ";Text", "DEF"},
        TStringCase{"FirstKeyCounts", "[S]\nText=one\nText=two\n", "S", "Text", "one"},
        TStringCase{"FirstSectionCounts", "[S]\nA=1\n[S]\nText=two\n", "S", "Text", "DEF"},
        TStringCase{"Utf8Bom", "\xEF\xBB\xBF[S]\nText=abc\n", "S", "Text", "abc"},
        TStringCase{"Japanese", "[S]\nText=日本語のテンプレート\n", "S", "Text",
                    "日本語のテンプレート"}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(IniStore, MissingFileReadsDefaultsAndCreatesNothing) {
  TTempDir dir;
  {
    // The store has a block of its own so that its destructor, too, has run before the folder is
    // checked for a new file.
    const TIniStore ini(dir / "none.ini");
    EXPECT_EQ("DEF", ini.ReadString("S", "Text", "DEF"));
    EXPECT_EQ(5, ini.ReadInteger("S", "Left", 5));
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "none.ini"));
}

// ---- CP932 files -------------------------------------------------------------

TEST(IniStore, FileThatIsNotUtf8ReadsAsCp932) {
  TTempDir dir;
  // "表示" (the first has 0x5C as its second byte), "ｶﾅ" in half-width, "～" and
  // the CP932-only "①"; then a lone 0x80, a lead byte before an ASCII byte, and a
  // lead byte at the very end.
  WriteFile(dir / "a.ini",
            "[S]\r\nText=\x95\x5C\x8E\xA6\xB6\xC5\x81\x60\x87\x40\r\n"
            "Bad=a\x80z\r\nCut=\x81!z\r\nEnd=x\x82");
  const TIniStore ini(dir / "a.ini");
  EXPECT_EQ("表示ｶﾅ～①", ini.ReadString("S", "Text", ""));
  EXPECT_EQ("a\uFFFDz", ini.ReadString("S", "Bad", ""));
  // 0x81 opens a two-byte character, but "!" (0x21) cannot be its second byte. Only the lead byte
  // becomes U+FFFD; the "!" must not be swallowed with it.
  EXPECT_EQ("\uFFFD!z", ini.ReadString("S", "Cut", ""));
  EXPECT_EQ("x\uFFFD", ini.ReadString("S", "End", ""));
}

// Only Tag is written, yet the untouched Text line changes its bytes as well: a save converts the
// whole file, so it never ends up with two encodings mixed.
TEST(IniStore, Cp932FileIsWrittenBackAsUtf8) {
  TTempDir dir;
  WriteFile(dir / "a.ini", "[S]\nText=\x93\xFA\x96\x7B\n");
  TIniStore ini(dir / "a.ini");
  ini.WriteInteger("S", "Tag", 1);
  ini.UpdateFile();
  EXPECT_EQ("[S]\nText=日本\nTag=1\n", ReadFile(dir / "a.ini"));
}

TEST(IniStore, OverlongUtf8IsNotTakenForUtf8) {
  TTempDir dir;
  // 0xC0 0xAF would be an overlong "/"; as CP932 it is "ﾀ" and "ｯ".
  WriteFile(dir / "a.ini", "[S]\nText=\xC0\xAF\n");
  EXPECT_EQ("ﾀｯ", TIniStore(dir / "a.ini").ReadString("S", "Text", ""));
}

// ---- writing ---------------------------------------------------------------

class IniStringRoundTrip : public ::testing::TestWithParam<std::string> {};

// The second store has to get the value from the disk, not from the first one's memory. The After
// key shows that a difficult value neither swallows nor damages the line that follows it.
TEST_P(IniStringRoundTrip, ReadsBackExactly) {
  TTempDir dir;
  {
    TIniStore ini(dir / "a.ini");
    ini.WriteString("S", "Text", GetParam());
    ini.WriteString("S", "After", "x");
    ini.UpdateFile();
  }
  const TIniStore ini(dir / "a.ini");
  EXPECT_EQ(GetParam(), ini.ReadString("S", "Text", "DEF"));
  EXPECT_EQ("x", ini.ReadString("S", "After", "DEF"));
}

// Reading strips outer blanks and one pair of quotes, so values such as " lead" or "\"quoted\""
// would come back changed if they were written as they are. The 5000-character value ending in a
// multi-byte character would expose a limit on line length or a cut inside a character.
INSTANTIATE_TEST_SUITE_P(
    Values, IniStringRoundTrip,
    ::testing::Values(std::string(""), std::string("plain"), std::string(" lead"),
                      std::string("trail "), std::string("\ttab\t"), std::string(" "),
                      std::string("\"quoted\""), std::string("'single'"), std::string("\""),
                      std::string("\"\""), std::string("\" a \""), std::string("a=b=c"),
                      std::string(";not a comment"), std::string("[not a section]"),
                      std::string("<li><a target=\"link\" href=\"#URL#\">#TITLE#</a>...#DESCRIPTION#"),
                      std::string("・<a href=\"#URL#\">#TITLE#</a>（#DESCRIPTION#）　"),
                      std::string(5000, 'x') + "終"));

// Each CR and each LF turns into one space, which is why the final "\r\n" reads back as two.
// Written raw, the value would open a section Evil with a key of its own.
TEST(IniStore, LineBreakInValueCannotBreakTheFile) {
  TTempDir dir;
  {
    TIniStore ini(dir / "a.ini");
    ini.WriteString("S", "Text", "a\n[Evil]\nText=b\r\n");
    ini.UpdateFile();
  }
  const TIniStore ini(dir / "a.ini");
  EXPECT_EQ("a [Evil] Text=b  ", ini.ReadString("S", "Text", ""));
  EXPECT_FALSE(ini.ValueExists("Evil", "Text"));
}

// Changing a key keeps the file's own spelling of the section and key, here [w.edit] and TEXT. A
// new key goes after the section's last key line, so Tag lands before "junk line" and the blank
// line, and a new section goes to the end of the file. Line ends become LF throughout.
TEST(IniStore, WritesKeepWhatTheyDoNotName) {
  TTempDir dir;
  WriteFile(dir / "a.ini",
            "; written by hand\r\n"
            "[Other.Thing]\r\n"
            "Custom=keep me\r\n"
            "\r\n"
            "[w.edit]\r\n"
            "TEXT=old\r\n"
            "Extra=1\r\n"
            "junk line\r\n"
            "\r\n"
            "[Last]\r\n"
            "Z=9\r\n");
  TIniStore ini(dir / "a.ini");
  ini.WriteString("W.Edit", "Text", "new");  // existing key, other case
  ini.WriteInteger("W.Edit", "Tag", -3);     // new key in an existing section
  ini.WriteBool("W.New", "Enabled", false);  // new section
  ini.UpdateFile();
  EXPECT_EQ(
      "; written by hand\n"
      "[Other.Thing]\n"
      "Custom=keep me\n"
      "\n"
      "[w.edit]\n"
      "TEXT=new\n"
      "Extra=1\n"
      "Tag=-3\n"
      "junk line\n"
      "\n"
      "[Last]\n"
      "Z=9\n"
      "[W.New]\n"
      "Enabled=0\n",
      ReadFile(dir / "a.ini"));
}

// A save puts a new file in place of the old one, so the mode does not carry over by itself. The
// mode is set with chmod because that, unlike creating a file, is not subject to the umask.
TEST(IniStore, KeepsTheModeOfTheOldFile) {
  TTempDir dir;
  WriteFile(dir / "a.ini", "[S]\n");
  ASSERT_EQ(0, ::chmod((dir / "a.ini").c_str(), 0640));
  TIniStore ini(dir / "a.ini");
  ini.WriteInteger("S", "Tag", 1);
  ini.UpdateFile();
  struct stat st;
  ASSERT_EQ(0, ::stat((dir / "a.ini").c_str(), &st));
  EXPECT_EQ(0640u, st.st_mode & 07777);
}

// Both config and config/Tagloom are missing at first, so the save has to create more than one
// level. The mode is checked on the inner folder, the one that holds the file.
TEST(IniStore, CreatesAMissingFolderPrivateToTheUser) {
  TTempDir dir;
  const std::string file = dir / "config/Tagloom/Tagloom.ini";
  TIniStore ini(file);
  ini.WriteInteger("S", "Tag", 1);
  ini.UpdateFile();
  EXPECT_EQ("[S]\nTag=1\n", ReadFile(file));
  struct stat st;
  ASSERT_EQ(0, ::stat((dir / "config/Tagloom").c_str(), &st));
  EXPECT_EQ(0700u, st.st_mode & 0777);
}

// ---- failures ----------------------------------------------------------------

TEST(IniStore, FolderThatIsAFileRaisesTheWriteError) {
  TTempDir dir;
  WriteFile(dir / "plain", "x");
  // The first path has a regular file as its parent; the second would also need a folder created
  // beneath that file.
  ExpectWriteError(dir / "plain/a.ini");
  ExpectWriteError(dir / "plain/sub/a.ini");
  EXPECT_EQ("x", ReadFile(dir / "plain"));
}

// A folder stands at the settings path itself. Reading gives the fallback without complaint, so it
// is the save that must report the trouble, and it must leave the folder's contents alone.
TEST(IniStore, FileThatCannotBeReadIsNotReplaced) {
  TTempDir dir;
  std::filesystem::create_directory(dir / "a.ini");
  WriteFile(dir / "a.ini/inside", "kept");
  EXPECT_EQ(4, TIniStore(dir / "a.ini").ReadInteger("S", "Tag", 4));
  ExpectWriteError(dir / "a.ini");
  EXPECT_EQ("kept", ReadFile(dir / "a.ini/inside"));
}

// A save that stops after the new file is complete but before the rename.
class TInterruptedStore : public TIniStore {
 public:
  using TIniStore::TIniStore;
  // Copied inside the hook, because the temporary file is gone once the failed save has returned.
  std::string TempContent;
  std::string TempName;
  bool Crash = false;

 protected:
  // Throwing lets UpdateFile unwind and clean up. _exit runs no destructors and no handlers, so
  // the disk stays as a killed process would leave it; the code 3 lets the death test recognise
  // this very exit.
  void BeforeReplace(const std::string& tempFileName) override {
    TempName = tempFileName;
    TempContent = ReadFile(tempFileName);
    if (Crash) ::_exit(3);
    throw std::runtime_error("interrupted");
  }
};

const char OldFile[] = "[S]\nText=old template\nTag=5\n";

// The new content is 9 + 100000 + 7 = 100016 bytes against 28 in the old file, so a partly written
// or mixed file could not pass for either.
TEST(IniStore, SaveInterruptedBeforeRenameLeavesOldFile) {
  TTempDir dir;
  WriteFile(dir / "a.ini", OldFile);
  TInterruptedStore ini(dir / "a.ini");
  ini.WriteString("S", "Text", std::string(100000, 'n'));
  EXPECT_THROW(ini.UpdateFile(), std::runtime_error);
  EXPECT_EQ(OldFile, ReadFile(dir / "a.ini"));
  // The new file was whole in the same folder before the rename was due ...
  EXPECT_EQ("[S]\nText=" + std::string(100000, 'n') + "\nTag=5\n", ini.TempContent);
  // A rename replaces a file in one step only within a single file system, which a temporary file
  // in the same folder ensures.
  EXPECT_EQ(dir.Path(), std::filesystem::path(ini.TempName).parent_path());
  // ... and nothing of it is left behind.
  EXPECT_EQ(1, std::distance(std::filesystem::directory_iterator(dir.Path()),
                             std::filesystem::directory_iterator()));
}

// The store lives in the child process, so its TempName and TempContent never reach the parent,
// which can judge only by the folder. The old file is written before the fork so that both
// processes see it.
TEST(IniStoreDeathTest, CrashBeforeRenameLeavesOldFile) {
  // The child is forked at the crash below, so that it saves into this
  // test's folder, which the parent then checks and removes. (A "threadsafe"
  // child runs the test again from its start: it would crash in a folder of
  // its own, left behind, and the parent would look at a file never touched.)
  GTEST_FLAG_SET(death_test_style, "fast");
  TTempDir dir;
  WriteFile(dir / "a.ini", OldFile);
  EXPECT_EXIT(
      {
        TInterruptedStore ini(dir / "a.ini");
        ini.Crash = true;
        ini.WriteString("S", "Text", "new");
        ini.UpdateFile();
      },
      ::testing::ExitedWithCode(3), "");
  // The killed save got as far as its temporary file, here beside the old file ...
  EXPECT_EQ(2, std::distance(std::filesystem::directory_iterator(dir.Path()),
                             std::filesystem::directory_iterator()));
  // ... which is whole.
  EXPECT_EQ(OldFile, ReadFile(dir / "a.ini"));
  // The leftover temporary file must not disturb the next start: a new store still reads the old
  // value.
  EXPECT_EQ("old template", TIniStore(dir / "a.ini").ReadString("S", "Text", ""));
}

}  // namespace
