// A long build run through tagloom-cli: 2,000 addresses on loopback, of which a
// random tenth misbehave (trickle, hold, reset, garbage, endless stream). Every
// line must come out, in input order, and the process must end cleanly (under
// AddressSanitizer that includes LeakSanitizer's verdict at exit).

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/scripted_server.h"
#include "tests/support/test_certs.h"

namespace {

using testsupport::ScriptedServer;
using testsupport::TScript;

std::string PathOf(const std::string& request) {
  const auto sp = request.find(' ');
  if (sp == std::string::npos) return {};
  const auto end = request.find(' ', sp + 1);
  return request.substr(sp + 1, end == std::string::npos ? std::string::npos : end - sp - 1);
}

TScript ScriptFor(const std::string& path) {
  const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=UTF-8\r\n\r\n";
  if (path.rfind("/ok/", 0) == 0)
    return TScript().Send(head + "<title>Page " + path.substr(4) + "</title><body>");
  if (path.rfind("/bad/trickle/", 0) == 0) return TScript().Send(head + "<title>").Trickle("x", 300);
  if (path.rfind("/bad/hold/", 0) == 0) return TScript().Hold();
  if (path.rfind("/bad/reset/", 0) == 0) return TScript().Send(head + "<title>Half").Reset();
  if (path.rfind("/bad/garbage/", 0) == 0) return TScript().Send(std::string(3000, '\xFF')).Close();
  if (path.rfind("/bad/endless/", 0) == 0)
    return TScript().Send(head).Trickle(std::string(32 * 1024, 'z'), 0);
  return TScript().Send("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n");
}

struct TResult {
  int ExitStatus = -1;
  std::string Output;
  long PeakKiB = 0;
};

// Runs the command with stdout into a file; returns its exit status and peak RSS.
TResult RunCli(const std::vector<std::string>& args, const std::string& outFile) {
  TResult r;
  const pid_t pid = fork();
  if (pid == 0) {
    std::FILE* out = std::freopen(outFile.c_str(), "w", stdout);
    if (!out) _exit(127);
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  r.ExitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  r.PeakKiB = usage.ru_maxrss;
  std::ifstream in(outFile);
  std::stringstream ss;
  ss << in.rdbuf();
  r.Output = ss.str();
  return r;
}

TEST(Soak, TwoThousandAddressesThroughTheCommandLine) {
  ScriptedServer server([](const std::string& request) { return ScriptFor(PathOf(request)); });
  const char* kinds[] = {"trickle", "hold", "reset", "garbage", "endless"};
  std::mt19937 gen(20261222);
  std::vector<std::string> urls, expected;
  for (int i = 0; i < 2000; ++i) {
    std::string url;
    if (gen() % 10 == 0) {
      url = server.Url("/bad/" + std::string(kinds[gen() % 5]) + "/" + std::to_string(i));
      expected.push_back(url);  // no title: the escaped address stands in
    } else {
      url = server.Url("/ok/" + std::to_string(i));
      expected.push_back("Page " + std::to_string(i));
    }
    urls.push_back(url);
  }
  const std::string dir = testsupport::MakeTempDir("tagloom-soak-");
  {
    std::ofstream list(dir + "/urls.txt");
    for (const auto& u : urls) list << u << "\n";
  }
  const TResult r = RunCli({TAGLOOM_CLI, "--no-date", "--template", "#TITLE#", "--jobs", "16",
                            "--timeout", "1", dir + "/urls.txt"},
                           dir + "/out.txt");
  std::printf("soak: %zu addresses, peak resident size of tagloom-cli %ld KiB\n", urls.size(),
              r.PeakKiB);
  ASSERT_EQ(r.ExitStatus, 0);
  std::vector<std::string> lines;
  std::istringstream in(r.Output);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), expected.size());
  for (std::size_t i = 0; i < lines.size(); ++i) ASSERT_EQ(lines[i], expected[i]) << "line " << i;
  std::filesystem::remove_all(dir);
}

}  // namespace
