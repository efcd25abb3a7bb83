// tagloom-jconv as a command: its options, its output and its error exits.

#include <fcntl.h>
#include <stdlib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "jconvert/jconvert.h"
#include "tests/jconvert/test_bytes.h"
#include "text/cp932.h"

namespace {

using jconvert_test::Bytes;
using jconvert_test::Hex;

constexpr unsigned char ESC = 0x1B;

struct TResult {
  int Status = -1;
  std::string Out;
  std::string Err;
};

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

class JconvCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string dir = (std::filesystem::temp_directory_path() / "tagloom-jconv-test-XXXXXX").string();
    ASSERT_NE(mkdtemp(dir.data()), nullptr);
    FDir = dir;
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(FDir, ignored);
  }

  std::string Path(const std::string& name) const { return FDir + "/" + name; }

  // Runs the command with `input` on standard input, standard output going
  // to `outPath` (a file of the test's own by default); or with `inPath` (a
  // terminal) on standard input when it is given.
  TResult Run(const std::vector<std::string>& args, const std::string& input = "", std::string outPath = "",
              std::string inPath = "") {
    if (outPath.empty()) outPath = Path("out");
    if (inPath.empty()) {
      inPath = Path("in");
      WriteFile(inPath, input);
    }
    std::vector<char*> argv;
    std::string program = TAGLOOM_JCONV_PATH;
    argv.push_back(program.data());
    std::vector<std::string> copies(args);
    for (std::string& arg : copies) argv.push_back(arg.data());
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
      setsid();  // a terminal given as standard input becomes the controlling one
      const int in = open(inPath.c_str(), O_RDWR);
      const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      const int err = open(Path("err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(in, 0);
      dup2(out, 1);
      dup2(err, 2);
      execv(argv[0], argv.data());
      _exit(127);
    }
    TResult result;
    int status = 0;
    if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) result.Status = WEXITSTATUS(status);
    if (outPath == Path("out")) result.Out = ReadFile(outPath);
    result.Err = ReadFile(Path("err"));
    return result;
  }

  std::string FDir;
};

const std::string Sjis = Bytes({0x82, 0xA0, 'a', 0x88, 0x9F});
const std::string Euc = Bytes({0xA4, 0xA2, 'a', 0xB0, 0xA1});  // undecided between EUC-JP and Shift_JIS
const std::string Jis = Bytes({ESC, '$', 'B', 0x24, 0x22, ESC, '(', 'B', 'a', ESC, '$', 'B', 0x30, 0x21, ESC, '(', 'B'});
const std::string Utf8 = "\xE3\x81\x82" "a" "\xE4\xBA\x9C";  // あa亜
const std::string Bom = "\xEF\xBB\xBF";
const std::string OurJis = Bytes({ESC, '$', 'B', 0x24, 0x22, ESC, '(', 'J', 'a', ESC, '$', 'B', 0x30, 0x21, ESC, '(', 'J'});

struct TConvertRow {
  std::vector<std::string> Args;
  std::string Input;
  std::string Output;
};

TEST_F(JconvCommand, DetectsAndConvertsStandardInput) {
  const TConvertRow rows[] = {
      {{"--detect"}, Sjis, "jcSjis 5\n"},
      {{"--detect"}, Euc, "jcEucOrSjis 6\n"},
      {{"--detect"}, Jis, "jcJis83 2\n"},
      {{"--detect"}, "", "jcAscii 0\n"},
      {{"--detect"}, Bytes({'a', 0x00, 'b'}), "jcBinary 1\n"},
      {{"--to", "sjis"}, Jis, Sjis},
      {{"--to=euc"}, Jis, Euc},
      {{"--to", "jis"}, Sjis, OurJis},
      {{"--to", "sjis"}, Sjis, Sjis},
      {{"--to", "sjis"}, Euc, Euc},  // undecided: left as it is
      {{"--from", "euc", "--to", "sjis"}, Euc, Sjis},  // no detection
      {{"--from=euc", "--to=jis"}, Euc, OurJis},
      {{"--from", "sjis", "--to", "euc"}, Sjis, Euc},
      {{"--from", "sjis", "--to", "jis"}, Sjis, OurJis},
      {{"--from", "jis", "--to", "sjis"}, Jis, Sjis},
      {{"--from", "jis", "--to", "euc"}, Jis, Euc},
      {{"--to", "sjis", "-"}, Jis, Sjis},
      {{"--from", "sjis", "--to", "utf8"}, Sjis, Utf8},
      {{"--from", "euc", "--to", "utf8"}, Euc, Utf8},
      {{"--from", "jis", "--to", "utf8"}, Jis, Utf8},
      {{"--from", "utf8", "--to", "sjis"}, Utf8, Sjis},
      {{"--from", "utf8", "--to", "euc"}, Utf8, Euc},
      {{"--from", "utf8", "--to", "jis"}, Utf8, OurJis},
      {{"--from", "utf8", "--to", "sjis"}, Bom + Utf8, Sjis},  // the mark is no character
      {{"--to", "utf8"}, Jis, Utf8},
      {{"--to", "utf8"}, Sjis, Utf8},
      {{"--to", "utf8"}, Utf8, Utf8},        // alone, detection reads these bytes as Shift_JIS
      {{"--to", "utf8"}, Bom + "abc", Bom + "abc"},
      {{"--to", "utf8"}, Euc, Euc},          // undecided, and no UTF-8
      // Well-formed UTF-8 is UTF-8 for every target, and so is a text with
      // the mark, and --detect says so; seven-bit text stays jcAscii.
      {{"--to", "sjis"}, Utf8, Sjis},
      {{"--to", "euc"}, Utf8, Euc},
      {{"--to", "jis"}, Utf8, OurJis},
      {{"--to", "sjis"}, Bom + Utf8, Sjis},
      {{"--to", "euc"}, Bom + "abc", "abc"},
      {{"--to", "sjis"}, "abc", "abc"},
      {{"--detect"}, Utf8, "utf8\n"},
      {{"--detect"}, Bom + "abc", "utf8\n"},
      {{"--detect"}, "abc", "jcAscii 0\n"},
      {{"--detect"}, Utf8 + "\xFF", "jcSjis 5\n"},  // not well-formed: the legacy code
  };
  for (const TConvertRow& row : rows) {
    const TResult r = Run(row.Args, row.Input);
    const std::string label = testing::PrintToString(row.Args);
    EXPECT_EQ(r.Status, 0) << label << " " << r.Err;
    EXPECT_EQ(Hex(r.Out), Hex(row.Output)) << label;
    EXPECT_EQ(r.Err, "") << label;
  }
}

TEST_F(JconvCommand, ReadsTheFilesNamed) {
  WriteFile(Path("a"), Jis);
  WriteFile(Path("b"), Sjis);
  TResult r = Run({"--detect", Path("a")});
  EXPECT_EQ(r.Status, 0);
  EXPECT_EQ(r.Out, "jcJis83 2\n");
  r = Run({"--detect", Path("a"), Path("b")});
  EXPECT_EQ(r.Status, 0);
  EXPECT_EQ(r.Out, "jcJis83 2 " + Path("a") + "\njcSjis 5 " + Path("b") + "\n");
  // Each file is a text of its own: both are detected and converted apart.
  r = Run({"--to", "euc", Path("a"), Path("b")});
  EXPECT_EQ(r.Status, 0);
  EXPECT_EQ(Hex(r.Out), Hex(Euc + Euc));
}

TEST_F(JconvCommand, HelpGoesToStandardOutput) {
  const TResult r = Run({"--help"});
  EXPECT_EQ(r.Status, 0);
  EXPECT_NE(r.Out.find("Usage: tagloom-jconv"), std::string::npos) << r.Out;
  EXPECT_NE(r.Out.find("--detect"), std::string::npos);
  EXPECT_EQ(r.Err, "");
}

struct TErrorRow {
  std::vector<std::string> Args;
  std::string Message;  // part of what standard error must say
};

TEST_F(JconvCommand, BadUsageAndUnreadableFilesExitWithTwo) {
  WriteFile(Path("a"), Sjis);
  const TErrorRow rows[] = {
      {{"--bogus"}, "unknown option '--bogus'"},
      {{"-x", "--detect"}, "unknown option '-x'"},
      {{"--to", "latin1"}, "unknown code 'latin1'"},
      {{"--to"}, "--to needs a code"},
      {{}, "say --detect or --to CODE"},
      {{"--from", "euc"}, "--from needs --to"},
      {{"--detect", "--to", "sjis"}, "--detect does not go with"},
      {{"--from", "sjis", "--to", "sjis"}, "name the same code"},
      {{"--detect", Path("missing")}, "cannot read '" + Path("missing") + "': No such file or directory"},
      {{"--detect", FDir}, "cannot read '" + FDir + "': Is a directory"},
      // Nothing is written when one of several files cannot be read.
      {{"--to", "euc", Path("a"), Path("missing")}, "cannot read '" + Path("missing") + "'"},
  };
  for (const TErrorRow& row : rows) {
    const TResult r = Run(row.Args, Sjis);
    const std::string label = testing::PrintToString(row.Args);
    EXPECT_EQ(r.Status, 2) << label;
    EXPECT_NE(r.Err.find(row.Message), std::string::npos) << label << ": " << r.Err;
    EXPECT_EQ(r.Out, "") << label;
  }
}

TEST_F(JconvCommand, CountsCharactersWrittenAsTheGetaMark) {
  // No Shift_JIS form: an emoji, a character of another script, a byte
  // that is not UTF-8, and a character cut off by the end of the file.
  const TResult r = Run({"--from", "utf8", "--to", "sjis"}, "\xF0\x9F\x98\x80" "a" "\xD7\x90" "\xFF" "\xE3\x81");
  EXPECT_EQ(r.Status, 0);
  EXPECT_EQ(Hex(r.Out), Hex("\x81\xAC" "a" "\x81\xAC\x81\xAC\x81\xAC"));
  EXPECT_EQ(r.Err, "tagloom-jconv: 4 characters with no Shift_JIS form written as \xE3\x80\x93\n");
  // Each file is a text of its own; the count is of them all.
  WriteFile(Path("a"), "\xD7\x90");
  WriteFile(Path("b"), "\xE3\x81\x82\xD7\x90");
  const TResult both = Run({"--from", "utf8", "--to", "euc", Path("a"), Path("b")});
  EXPECT_EQ(Hex(both.Out), Hex("\xA2\xAE" "\xA4\xA2\xA2\xAE"));
  EXPECT_EQ(both.Err, "tagloom-jconv: 2 characters with no EUC-JP form written as \xE3\x80\x93\n");
  EXPECT_EQ(Run({"--from", "utf8", "--to", "jis"}, "\xD7\x90").Err,
            "tagloom-jconv: 1 character with no JIS form written as \xE3\x80\x93\n");
}

TEST_F(JconvCommand, IbmExtensionsTakeTheirEucAndJisPlaceAndOtherPairsAreCounted) {
  // 﨑 髙 (IBM extensions), 纊 (NEC-selected), ① (NEC row 13), a
  // user-defined character: the first two as their NEC-selected codes.
  const std::string sjis = Bytes({0xFA, 0xB1, 0xFB, 0xFC, ' ', 0xED, 0x40, ' ', 0x87, 0x40, ' ', 0xF0, 0x40, '\n'});
  const std::string euc = Bytes({0xF9, 0xF5, 0xFC, 0xE2, ' ', 0xF9, 0xA1, ' ', 0xAD, 0xA1, ' ', 0xA2, 0xAE, '\n'});
  TResult r = Run({"--from", "sjis", "--to", "euc"}, sjis);
  EXPECT_EQ(r.Status, 0);
  EXPECT_EQ(Hex(r.Out), Hex(euc));
  EXPECT_EQ(r.Err, "tagloom-jconv: 1 character with no EUC-JP form written as \xE3\x80\x93\n");
  r = Run({"--from", "sjis", "--to", "jis"}, sjis);
  EXPECT_EQ(Hex(r.Out), Hex(Bytes({ESC, '$', 'B', 0x79, 0x75, 0x7C, 0x62, ESC, '(', 'J', ' ', ESC, '$', 'B', 0x79,
                                   0x21, ESC, '(', 'J', ' ', ESC, '$', 'B', 0x2D, 0x21, ESC, '(', 'J', ' ', ESC, '$',
                                   'B', 0x22, 0x2E, ESC, '(', 'J', '\n'})));
  EXPECT_EQ(r.Err, "tagloom-jconv: 1 character with no JIS form written as \xE3\x80\x93\n");
  // From UTF-8 the same way, and read back as the same characters.
  r = Run({"--from", "utf8", "--to", "euc"}, "\xEF\xA8\x91\xE9\xAB\x99\xE2\x85\xB0\xEF\xBF\xA2\n");  // 﨑髙ⅰ￢
  EXPECT_EQ(Hex(r.Out), Hex(Bytes({0xF9, 0xF5, 0xFC, 0xE2, 0xFC, 0xF1, 0xA2, 0xCC, '\n'})));
  EXPECT_EQ(r.Err, "");
  EXPECT_EQ(Run({"--from", "euc", "--to", "utf8"}, r.Out).Out, "\xEF\xA8\x91\xE9\xAB\x99\xE2\x85\xB0\xEF\xBF\xA2\n");
}

TEST_F(JconvCommand, JisX0212OfEucJpIsReadAsOneCharacter) {
  // 丂 (0x8F 0xB0 0xA1): the character in UTF-8; no place in Shift_JIS or
  // JIS, where it is one geta mark; the "B" after it kept.
  const std::string euc = "A\x8F\xB0\xA1" "B\n";
  TResult r = Run({"--from", "euc", "--to", "utf8"}, euc);
  EXPECT_EQ(r.Status, 0);
  EXPECT_EQ(Hex(r.Out), Hex("A\xE4\xB8\x82" "B\n"));
  EXPECT_EQ(r.Err, "");
  r = Run({"--from", "euc", "--to", "sjis"}, euc);
  EXPECT_EQ(Hex(r.Out), Hex("A\x81\xAC" "B\n"));
  EXPECT_EQ(r.Err, "tagloom-jconv: 1 character with no Shift_JIS form written as \xE3\x80\x93\n");
  r = Run({"--from", "euc", "--to", "jis"}, euc);
  EXPECT_EQ(Hex(r.Out), Hex(Bytes({'A', ESC, '$', 'B', 0x22, 0x2E, ESC, '(', 'J', 'B', '\n'})));
  EXPECT_EQ(r.Err, "tagloom-jconv: 1 character with no JIS form written as \xE3\x80\x93\n");
  // Cut by the end of the command's first block, at each of its bytes.
  for (std::size_t ascii = (128u << 10) - 3; ascii <= (128u << 10); ++ascii) {
    WriteFile(Path("cut"), std::string(ascii, 'a') + euc);
    r = Run({"--from", "euc", "--to", "utf8", Path("cut")});
    EXPECT_EQ(Hex(r.Out.substr(ascii)), Hex("A\xE4\xB8\x82" "B\n")) << ascii;
    r = Run({"--from", "euc", "--to", "sjis", Path("cut")});
    EXPECT_EQ(Hex(r.Out.substr(ascii)), Hex("A\x81\xAC" "B\n")) << ascii;
    EXPECT_EQ(r.Err, "tagloom-jconv: 1 character with no Shift_JIS form written as \xE3\x80\x93\n") << ascii;
  }
}

TEST_F(JconvCommand, Utf8CutByTheFirstReadIsStillUtf8) {
  // Its first character from 0x80 on cut somewhere by the end of what the
  // first read of the file gives.
  for (std::size_t ascii = (128u << 10) - 4; ascii <= (128u << 10) + 1; ++ascii) {
    const std::string text = std::string(ascii, 'a') + Utf8;
    WriteFile(Path("cut"), text);
    EXPECT_EQ(Hex(Run({"--to", "sjis", Path("cut")}).Out.substr(ascii)), Hex(Sjis)) << ascii;
    EXPECT_TRUE(Run({"--to", "utf8", Path("cut")}).Out == text) << ascii;
  }
  // Cut before the byte that makes it no UTF-8: Shift_JIS after all.
  WriteFile(Path("cut"), std::string((128u << 10) - 2, 'a') + "\xE3\x81\x41");
  const std::string fromSjis = Run({"--from", "sjis", "--to", "utf8", Path("cut")}).Out;
  EXPECT_EQ(Hex(fromSjis.substr(fromSjis.size() - 4)), Hex("\xE7\xB8\xBA" "A"));  // 縺A
  EXPECT_TRUE(Run({"--to", "utf8", Path("cut")}).Out == fromSjis);
}

// The real pages of the shared corpus with detection: each converted from
// the code it is in, as --from that code converts it, to every other code,
// and left as it is for its own.
TEST_F(JconvCommand, RealPagesAreReadInTheirCode) {
  const std::filesystem::path root = TAGLOOM_JPAGES_DIR;
  if (!std::filesystem::is_directory(root)) GTEST_SKIP() << "no page corpus at " << root;
  const std::pair<const char*, const char*> folders[] = {
      {"ISO-2022-JP", "jis"}, {"EUC-JP", "euc"}, {"SHIFT_JIS", "sjis"}, {"UTF-8", "utf8"}};
  int pages = 0;
  for (const auto& [folder, code] : folders) {
    for (const auto& entry : std::filesystem::directory_iterator(root / folder)) {
      const std::string page = entry.path().string();
      const std::string bytes = ReadFile(page);
      ++pages;
      for (const std::string to : {"jis", "euc", "sjis", "utf8"}) {
        const TResult detected = Run({"--to", to, page});
        EXPECT_EQ(detected.Status, 0) << page;
        if (to == code) {
          EXPECT_TRUE(detected.Out == bytes) << page << " to its own code " << to;
          continue;
        }
        const TResult given = Run({"--from", code, "--to", to, page});
        EXPECT_TRUE(detected.Out == given.Out) << page << " to " << to;
        EXPECT_EQ(detected.Err, given.Err) << page << " to " << to;
        EXPECT_FALSE(detected.Out == bytes) << page << " to " << to << " passed unchanged";
      }
    }
  }
  EXPECT_GT(pages, 0);
}

TEST_F(JconvCommand, LongTextsGoThroughInBlocks) {
  // Many blocks of the command, each cut somewhere inside a character: the
  // piece repeated is seven bytes long and holds a kana with its voicing
  // mark, a two-byte character and a mark of its own.
  std::string sjis;
  while (sjis.size() < (3u << 20)) sjis += "\xB6\xDE" "a" "\x82\xA0" "\xDF" "\n";
  const TResult utf8 = Run({"--from", "sjis", "--to", "utf8"}, sjis);
  EXPECT_EQ(utf8.Status, 0);
  EXPECT_TRUE(utf8.Out == tagloom::Cp932ToUtf8(sjis, tagloom::TCutCharacter::Replace));
  const TResult jis = Run({"--from", "sjis", "--to", "jis"}, sjis);
  EXPECT_TRUE(jis.Out == jconvert::SjisToJis(sjis));
  const TResult back = Run({"--from", "utf8", "--to", "sjis"}, utf8.Out);
  EXPECT_TRUE(back.Out == sjis);
  EXPECT_EQ(back.Err, "");
}

TEST_F(JconvCommand, DetectionReadsAHeadOfFourMebibytes) {
  const std::string sjis = "\x82\xA0\x88\x9F";
  // Decided after more than one block of seven-bit text.
  const TResult late = Run({"--to", "euc"}, std::string(1u << 20, 'a') + sjis);
  EXPECT_EQ(late.Out, std::string(1u << 20, 'a') + "\xA4\xA2\xB0\xA1");
  EXPECT_EQ(Run({"--detect"}, std::string(1u << 20, 'a') + sjis).Out, "jcSjis 5\n");
  // Past the head, the text counts as seven-bit and passes unchanged.
  const std::string past = std::string(4u << 20, 'a') + sjis;
  EXPECT_TRUE(Run({"--to", "euc"}, past).Out == past);
  EXPECT_EQ(Run({"--detect"}, past).Out, "jcAscii 0\n");
}

TEST_F(JconvCommand, ReadsATerminalOnlyToItsFirstEndOfFile) {
  // Typed ahead: a line, the end-of-file character, another line and
  // another end. What follows the first end is no longer the text.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"--to", "euc"},
                                               std::vector<std::string>{"--from", "sjis", "--to", "euc"}}) {
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const std::string slave = ptsname(master);
    const int terminal = open(slave.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0);
    termios mode{};
    ASSERT_EQ(tcgetattr(terminal, &mode), 0);
    ASSERT_TRUE(mode.c_lflag & ICANON);
    const std::string end(1, static_cast<char>(mode.c_cc[VEOF]));
    const std::string typed = "abc\n" + end + "xyz\n" + end;
    ASSERT_EQ(write(master, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
    const TResult r = Run(args, "", "", slave);
    close(terminal);
    close(master);
    EXPECT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(r.Out, "abc\n") << testing::PrintToString(args);
  }
}

TEST_F(JconvCommand, OutputThatCannotBeWrittenExitsWithOne) {
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full here";
  for (const std::vector<std::string>& args : {std::vector<std::string>{"--to", "euc"}, {"--help"}, {"--version"}}) {
    const TResult r = Run(args, Sjis, "/dev/full");
    EXPECT_EQ(r.Status, 1) << args[0];
    EXPECT_NE(r.Err.find("cannot write standard output"), std::string::npos) << args[0] << ": " << r.Err;
  }
}

}  // namespace
