#pragma once
// A child process with pipes to its standard input and output, read line by
// line, so a test waits on what the child says instead of on a clock.

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace pagecache_test {

class TChildProcess {
 public:
  explicit TChildProcess(const std::vector<std::string>& args) {
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    FPid = ::fork();
    if (FPid < 0) throw std::runtime_error("fork failed");
    if (FPid == 0) {
      ::dup2(in[0], 0);
      ::dup2(out[1], 1);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    FIn = in[1];
    FOut = ::fdopen(out[0], "r");
    if (!FOut) throw std::runtime_error("fdopen failed");
  }
  ~TChildProcess() {
    if (FPid > 0) {
      ::kill(FPid, SIGKILL);
      Wait();
    }
    if (FIn >= 0) ::close(FIn);
    if (FOut) std::fclose(FOut);
  }
  TChildProcess(const TChildProcess&) = delete;
  TChildProcess& operator=(const TChildProcess&) = delete;

  // The next line the child wrote, without its line end; nothing once it
  // closed its output (ended).
  std::optional<std::string> ReadLine() {
    std::string line;
    for (int c; (c = std::fgetc(FOut)) != EOF;) {
      if (c == '\n') return line;
      line += static_cast<char>(c);
    }
    if (!line.empty()) return line;
    return std::nullopt;
  }

  void WriteLine(const std::string& line) {
    const std::string text = line + "\n";
    if (::write(FIn, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
      throw std::runtime_error("write to child failed");
  }

  void Kill() { ::kill(FPid, SIGKILL); }

  // The wait status of the ended child.
  int Wait() {
    int status = 0;
    while (::waitpid(FPid, &status, 0) < 0 && errno == EINTR) {
    }
    FPid = -1;
    return status;
  }

 private:
  pid_t FPid = -1;
  int FIn = -1;
  std::FILE* FOut = nullptr;
};

}  // namespace pagecache_test
