/*
 * Answers each request by its path alone, with a proper page or one of five kinds of broken reply,
 * and runs a program against such addresses while measuring it. MakeMix and ScriptFor must agree
 * on the paths: number 12 becomes "/ok/12", whose page carries the title "Page 12" that the mix
 * expects. RunProgram is independent of the server and returns the program's output for comparison
 * with those lines.
 */
#include "tests/support/misbehaving_mix.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>

namespace testsupport {

namespace {

// For "GET /ok/7 HTTP/1.1" the spaces are at 3 and 9, so 9 - 3 - 1 = 5 characters from position 4
// give "/ok/7". A request without a space gives an empty path, which ends in the 404 reply.
std::string PathOf(const std::string& request) {
  const auto sp = request.find(' ');
  if (sp == std::string::npos) return {};
  const auto end = request.find(' ', sp + 1);
  return request.substr(sp + 1, end == std::string::npos ? std::string::npos : end - sp - 1);
}

bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

TScript ScriptFor(const std::string& path) {
  // No Content-Length is sent, so a client can tell the end of the body only by the connection
  // closing.
  const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=UTF-8\r\n\r\n";
  if (StartsWith(path, "/ok/"))
    return TScript().Send(head + "<title>Page " + path.substr(4) + "</title><body>");
  if (StartsWith(path, "/bad/trickle/")) return TScript().Send(head + "<title>").Trickle("x", 300);
  if (StartsWith(path, "/bad/hold/")) return TScript().Hold();
  if (StartsWith(path, "/bad/reset/")) return TScript().Send(head + "<title>Half").Reset();
  if (StartsWith(path, "/bad/garbage/")) return TScript().Send(std::string(3000, '\xFF'));
  if (StartsWith(path, "/bad/endless/"))
    return TScript().Send(head).Trickle(std::string(32 * 1024, 'z'), 0);
  return TScript().Send("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n");
}

}  // namespace

TMisbehavingMix::TMisbehavingMix()
    : FServer([](const std::string& request) { return ScriptFor(PathOf(request)); }) {}

std::vector<TMisbehavingMix::TAddress> TMisbehavingMix::MakeMix(int count, int badOneIn,
                                                             unsigned seed) const {
  // Each name needs its branch in ScriptFor, or the address would get a 404, and the count must
  // match the "% 5" below.
  static const char* const Kinds[] = {"trickle", "hold", "reset", "garbage", "endless"};
  std::mt19937 gen(seed);
  std::vector<TAddress> mix;
  for (int i = 0; i < count; ++i) {
    const std::string n = std::to_string(i);
    // Each address is drawn separately, so 100 addresses with badOneIn 10 give about ten bad ones,
    // not exactly ten. Testing badOneIn first avoids a division by zero. An added or reordered
    // gen() call changes the mix a seed yields.
    if (badOneIn > 0 && gen() % static_cast<unsigned>(badOneIn) == 0) {
      const std::string url = FServer.Url("/bad/" + std::string(Kinds[gen() % 5]) + "/" + n);
      mix.push_back({url, url});
    } else {
      mix.push_back({FServer.Url("/ok/" + n), "Page " + n});
    }
  }
  return mix;
}

TProcessResult RunProgram(const std::vector<std::string>& args, const std::string& outFile) {
  TProcessResult r;
  const pid_t pid = fork();
  if (pid == 0) {
    // The child leaves through _exit so that it does not flush output buffers copied from the
    // parent. 127 stands for a failed redirect as well as a failed execv, which does not search
    // PATH.
    if (!std::freopen(outFile.c_str(), "w", stdout)) _exit(127);
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  // If fork or wait4 fails, the result keeps its ExitStatus of -1. Otherwise a program killed by
  // signal 9 gives 128 + 9 = 137.
  if (pid < 0 || wait4(pid, &status, 0, &usage) < 0) return r;
  r.ExitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  r.PeakKiB = usage.ru_maxrss;
  std::ifstream in(outFile);
  std::stringstream ss;
  ss << in.rdbuf();
  r.Output = ss.str();
  return r;
}

}  // namespace testsupport
