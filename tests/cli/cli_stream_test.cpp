// tagloom-cli in a pipeline: standard input and output are pipes, lines are
// written one at a time and each output line is waited for before the next
// input line goes in, so a run that read its whole input before fetching
// would never answer the first.
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/run_program.h"
#include "tests/support/scripted_server.h"
#include "tests/support/temp_dir.h"
#include "tests/support/whole_file.h"

namespace {

using testsupport::TScript;
using testsupport::TScriptedServer;

// Every wait for the program is bounded by this; none is a proof by itself.
constexpr int PatienceMs = 20000;

std::string Page(const std::string& title) {
  const std::string body = "<title>" + title + "</title><body>";
  return "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nConnection: close\r\n\r\n" + body;
}

// The request's path ("/one" of "GET /one HTTP/1.1").
std::string PathOf(const std::string& request) {
  if (!request.starts_with("GET ")) return {};
  return request.substr(4, request.find(' ', 4) - 4);
}

// tagloom-cli with both ends of its standard input and output in the test's
// hands; standard error goes to a file.
class TPipedCli {
 public:
  explicit TPipedCli(const std::vector<std::string>& args) {
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    // A program that ended early fails the test's write, not the test.
    std::signal(SIGPIPE, SIG_IGN);
    // An empty settings file: no Tagloom.ini beside the built program counts.
    testsupport::WriteFile(FDir / "empty.ini", "");
    testsupport::TProgramIo io;
    io.InFd = in[0];
    io.OutFd = out[1];
    io.Err = FErrFile;
    std::vector<std::string> words = {TAGLOOM_CLI_PATH, "--settings", FDir / "empty.ini"};
    words.insert(words.end(), args.begin(), args.end());
    try {
      FPid = testsupport::StartProgram(words, io);
    } catch (const std::runtime_error&) {
      for (const int fd : {in[0], in[1], out[0], out[1]}) close(fd);
      throw;
    }
    close(in[0]);
    close(out[1]);
    FIn = in[1];
    FOut = out[0];
  }
  ~TPipedCli() {
    CloseInput();
    if (FOut >= 0) close(FOut);
    if (FPid > 0) {
      kill(FPid, SIGKILL);
      waitpid(FPid, nullptr, 0);
    }
  }
  TPipedCli(const TPipedCli&) = delete;
  TPipedCli& operator=(const TPipedCli&) = delete;

  void WriteLine(const std::string& line, const std::string& end = "\n") {
    const std::string bytes = line + end;
    ASSERT_EQ(write(FIn, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  void CloseInput() {
    if (FIn >= 0) close(FIn);
    FIn = -1;
  }
  // The next output line without its "\n", once the pipe has given it; none
  // when the output ended first or nothing came within `waitMs`.
  std::optional<std::string> ReadLine(int waitMs = PatienceMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
      const std::size_t end = FPending.find('\n');
      if (end != std::string::npos) {
        std::string line = FPending.substr(0, end);
        FPending.erase(0, end + 1);
        return line;
      }
      if (FEnded) return std::nullopt;
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      pollfd ready = {FOut, POLLIN, 0};
      if (poll(&ready, 1, static_cast<int>(std::max<long>(left.count(), 0))) <= 0) return std::nullopt;
      char buffer[4096];
      const ssize_t n = read(FOut, buffer, sizeof buffer);
      if (n <= 0) FEnded = true;
      if (n > 0) FPending.append(buffer, static_cast<std::size_t>(n));
    }
  }
  // Whether output is ready to read now.
  bool OutputWaiting() {
    pollfd ready = {FOut, POLLIN, 0};
    return !FPending.empty() || poll(&ready, 1, 0) > 0;
  }
  // The exit status once the program has ended; -1 when it ended otherwise.
  int Wait() {
    const pid_t pid = FPid;
    FPid = -1;
    return testsupport::WaitForExit(pid);
  }
  std::string Errors() const { return testsupport::ReadFile(FErrFile); }

 private:
  testsupport::TTempDir FDir{"tagloom-cli-stream-"};
  std::string FErrFile = FDir / "stderr";
  pid_t FPid = -1;
  int FIn = -1;
  int FOut = -1;
  std::string FPending;
  bool FEnded = false;
};

const std::vector<std::string> TitleLines = {"--no-date", "--template", "#TITLE# #URL#"};

// Each line is fetched and written while standard input is still open, a
// line ended by "\r" too (no "\n" is waited for after it).
TEST(CliStream, EachLineComesOutBeforeTheNextGoesIn) {
  TScriptedServer server([](const std::string& request) { return TScript().Send(Page("page " + PathOf(request))); });
  TPipedCli cli(TitleLines);
  const struct {
    const char* Path;
    const char* End;
  } lines[] = {{"/one", "\n"}, {"/two", "\r\n"}, {"/three", "\r"}, {"/four", "\n"}};
  for (const auto& line : lines) {
    SCOPED_TRACE(line.Path);
    cli.WriteLine(server.Url(line.Path), line.End);
    EXPECT_EQ(cli.ReadLine(), "page " + std::string(line.Path) + " " + server.Url(line.Path));
  }
  cli.CloseInput();
  EXPECT_EQ(cli.ReadLine(), std::nullopt);  // the end of the output, not a time-out
  EXPECT_EQ(cli.Wait(), 0) << cli.Errors();
}

// The first line's answer is held until the second line's answer is in:
// nothing comes out before the first line is done, then both in input order.
TEST(CliStream, LaterLineFinishingFirstWaitsForTheOneBefore) {
  std::mutex mutex;
  std::condition_variable changed;
  bool release = false;
  TScriptedServer server([&](const std::string& request) {
    const std::string path = PathOf(request);
    if (path == "/slow") {
      std::unique_lock lock(mutex);
      changed.wait_for(lock, std::chrono::milliseconds(PatienceMs), [&] { return release; });
    }
    return TScript().Send(Page("page " + path));
  });
  TPipedCli cli(TitleLines);
  cli.WriteLine(server.Url("/slow"));
  ASSERT_TRUE(server.WaitForConnections(1, PatienceMs));
  cli.WriteLine(server.Url("/fast"));
  // The fast answer has been read to its end: the program closed its connection.
  ASSERT_TRUE(server.WaitForFinished(1, PatienceMs));
  EXPECT_FALSE(cli.OutputWaiting());
  {
    std::lock_guard lock(mutex);
    release = true;
  }
  changed.notify_all();
  EXPECT_EQ(cli.ReadLine(), "page /slow " + server.Url("/slow"));
  EXPECT_EQ(cli.ReadLine(), "page /fast " + server.Url("/fast"));
  cli.CloseInput();
  EXPECT_EQ(cli.ReadLine(), std::nullopt);
  EXPECT_EQ(cli.Wait(), 0) << cli.Errors();
  EXPECT_EQ(server.Connections(), 2);
}

// A line that fails comes out as soon as it is done too, and the input that
// follows is still read.
TEST(CliStream, FailedLineStreamsAndTheRunGoesOn) {
  TScriptedServer server([](const std::string& request) { return TScript().Send(Page("page " + PathOf(request))); });
  TPipedCli cli(TitleLines);
  const testsupport::TRefusedPort closed;
  const std::string refused = "http://127.0.0.1:" + std::to_string(closed.Port()) + "/";
  cli.WriteLine(refused);
  EXPECT_EQ(cli.ReadLine(), refused + " " + refused);  // the address stands in for the missing title
  cli.WriteLine(server.Url("/after"));
  EXPECT_EQ(cli.ReadLine(), "page /after " + server.Url("/after"));
  cli.CloseInput();
  EXPECT_EQ(cli.ReadLine(), std::nullopt);
  EXPECT_EQ(cli.Wait(), 1);
  EXPECT_NE(cli.Errors().find("1 of 2 lines failed: 1 connection failed"), std::string::npos) << cli.Errors();
}

}  // namespace
