// The shell completion of tagloom-cli: the installed scripts, loaded in
// bash and in an interactive zsh on a pseudo terminal, complete the long
// options of the real program's --help and file names after FILE options.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "tests/support/temp_dir.h"
#include "tests/support/whole_file.h"

namespace {

const std::string Program = TAGLOOM_CLI_PATH;
const std::string Completions = TAGLOOM_SOURCE_DIR "/packaging/completion";

std::string RunShell(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  ::pclose(pipe);
  return out;
}

// The long options the program's --help shows at the start of its lines.
std::set<std::string> LongOptions() {
  std::set<std::string> options;
  std::istringstream help(RunShell("'" + Program + "' --help"));
  const std::regex row("^ {2,6}(-[A-Za-z], )?(--[a-z-]+).*");
  std::smatch match;
  for (std::string line; std::getline(help, line);) {
    if (std::regex_match(line, match, row)) options.insert(match[2]);
  }
  return options;
}

std::set<std::string> Words(const std::string& text) {
  std::set<std::string> words;
  std::istringstream in(text);
  for (std::string word; in >> word;) words.insert(word);
  return words;
}

// COMPREPLY of the bash function for the words typed, the last one being
// completed.
std::string BashCompletion(const std::string& words) {
  return RunShell("bash --norc --noprofile -c 'source \"" + Completions +
                  "/tagloom-cli.bash\" && COMP_WORDS=(\"" + Program + "\" " + words +
                  ") && COMP_CWORD=$((${#COMP_WORDS[@]} - 1)) && _tagloom_cli && printf \"%s\\n\" \"${COMPREPLY[@]}\"' 2>&1");
}

TEST(Completion, BashCompletesTheLongOptionsAndFiles) {
  const std::set<std::string> options = LongOptions();
  ASSERT_GT(options.size(), 10u);
  EXPECT_TRUE(options.count("--user-agent"));
  EXPECT_EQ(Words(BashCompletion("--")), options);
  EXPECT_EQ(BashCompletion("--us"), "--user-agent\n");
  testsupport::TTempDir dir;
  testsupport::WriteFile(dir / "links.txt", "");
  EXPECT_EQ(BashCompletion("-o " + dir / "li"), dir / "links.txt" + "\n");
  EXPECT_EQ(BashCompletion("--settings " + dir / "li"), dir / "links.txt" + "\n");
  EXPECT_EQ(BashCompletion("--jobs \"\""), "\n");  // a number: nothing to offer
  EXPECT_EQ(BashCompletion(dir / "li"), dir / "links.txt" + "\n");
}

// An interactive zsh on a pseudo terminal: what the terminal shows after a
// Tab.
class TZsh {
 public:
  explicit TZsh(const std::string& home) {
    FPid = forkpty(&FMaster, nullptr, nullptr, nullptr);
    if (FPid == 0) {
      const std::string path = std::filesystem::path(Program).parent_path().string() + ":" + getenv("PATH");
      setenv("PATH", path.c_str(), 1);
      setenv("HOME", home.c_str(), 1);
      setenv("TERM", "dumb", 1);
      execlp("zsh", "zsh", "-f", "-i", static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  ~TZsh() {
    if (FPid > 0) {
      kill(FPid, SIGKILL);
      waitpid(FPid, nullptr, 0);
    }
    if (FMaster >= 0) close(FMaster);
  }
  bool Started() const { return FPid > 0; }
  void Type(const std::string& text) { ASSERT_EQ(write(FMaster, text.data(), text.size()), static_cast<ssize_t>(text.size())); }
  // Reads the terminal until `token` shows, for 20 s at most.
  bool WaitFor(const std::string& token) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (FSeen.find(token) == std::string::npos) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      pollfd p{FMaster, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
      char buffer[4096];
      const ssize_t n = read(FMaster, buffer, sizeof buffer);
      if (n <= 0) return false;
      FSeen.append(buffer, static_cast<std::size_t>(n));
    }
    return true;
  }
  const std::string& Seen() const { return FSeen; }

 private:
  int FMaster = -1;
  pid_t FPid = -1;
  std::string FSeen;
};

TEST(Completion, ZshLoadsItAndCompletesTheLongOptions) {
  testsupport::TTempDir home;
  TZsh zsh(home.Path().string());
  ASSERT_TRUE(zsh.Started());
  zsh.Type("fpath=('" + Completions + "' $fpath); autoload -Uz compinit; compinit -u -D; echo LOADED-$?\n");
  ASSERT_TRUE(zsh.WaitFor("LOADED-0")) << zsh.Seen();
  // A unique prefix is completed in the line itself.
  zsh.Type("tagloom-cli --user-a\t");
  EXPECT_TRUE(zsh.WaitFor("--user-agent")) << zsh.Seen();
  zsh.Type("\x15");  // the line is dropped
  zsh.Type("tagloom-cli --sett\t");
  EXPECT_TRUE(zsh.WaitFor("--settings")) << zsh.Seen();
  EXPECT_EQ(zsh.Seen().find("command not found"), std::string::npos) << zsh.Seen();
  EXPECT_EQ(zsh.Seen().find("_tagloom-cli:"), std::string::npos) << zsh.Seen();  // no error of the script
}

}  // namespace
