// The build run of tagloom-cli over 64 addresses on a loopback server that
// answers every request after 200 ms: the default run (8 at once) against
// the one-at-a-time run and against a shell loop of curl and sed, all in one
// run of this program.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/scripted_server.h"
#include "tests/support/test_certs.h"

namespace {

constexpr int AddressCount = 64;
constexpr int AnswerDelayMs = 200;

std::string Page(const std::string& title) {
  return "<html><head><title>" + title + "</title></head><body>" + std::string(2000, 'x') +
         "</body></html>\n";
}

std::string Answer(const std::string& page) {
  return "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " + std::to_string(page.size()) +
         "\r\nConnection: close\r\n\r\n" + page;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs a shell command; its wall time in seconds, or a negative value when it failed.
double TimeCommand(const std::string& command) {
  const auto start = std::chrono::steady_clock::now();
  const int status = std::system(command.c_str());
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  return status == 0 ? took.count() : -1;
}

// Every output line must carry the title of its address, in input order.
bool LinesInOrder(const std::string& output) {
  std::istringstream lines(output);
  std::string line;
  int n = 0;
  while (std::getline(lines, line)) {
    if (line.find("page " + std::to_string(n) + "<") == std::string::npos &&
        line != "page " + std::to_string(n)) {
      return false;
    }
    ++n;
  }
  return n == AddressCount;
}

}  // namespace

int main() {
  testsupport::TScriptedServer server([](const std::string& request) {
    const std::string path = request.substr(4, request.find(' ', 4) - 4);  // "GET /N HTTP/1.1"
    return testsupport::TScript().Pause(AnswerDelayMs).Send(Answer(Page("page " + path.substr(1)))).Close();
  });
  const std::string dir = testsupport::MakeTempDir("tagloom-bench-build-");
  const std::string list = dir + "/addresses.txt";
  {
    std::ofstream out(list);
    for (int i = 0; i < AddressCount; ++i) out << server.Url("/" + std::to_string(i)) << "\n";
  }
  // A settings file of its own, so a Tagloom.ini beside the program cannot
  // change the template the lines are checked against.
  const std::string settings = dir + "/empty.ini";
  std::ofstream(settings).flush();
  const std::string cli = std::string("'") + TAGLOOM_CLI_PATH + "' --settings '" + settings + "'";
  const std::string quotedList = "'" + list + "'";

  struct TRun {
    const char* Name;
    std::string Command;
    std::string OutFile;
    double Seconds = 0;
  };
  std::vector<TRun> runs = {
      {"tagloom-cli (default, 8 at once)", cli + " " + quotedList, dir + "/default.txt"},
      {"tagloom-cli --jobs 1", cli + " --jobs 1 " + quotedList, dir + "/jobs1.txt"},
      {"shell loop: curl -s | sed (title)",
       "while read -r u; do curl -s \"$u\" | sed -n 's:.*<title>\\(.*\\)</title>.*:\\1:p'; done < " + quotedList,
       dir + "/curl.txt"},
  };
  bool valid = true;
  for (TRun& run : runs) {
    run.Seconds = TimeCommand(run.Command + " > '" + run.OutFile + "'");
    if (run.Seconds < 0 || !LinesInOrder(ReadFile(run.OutFile))) {
      std::fprintf(stderr, "bench_build: %s did not give %d titled lines in order\n", run.Name, AddressCount);
      valid = false;
    }
  }
  std::system(("rm -rf '" + dir + "'").c_str());

  std::printf("%d addresses, loopback server answering each after %d ms\n", AddressCount, AnswerDelayMs);
  for (const TRun& run : runs) std::printf("  %-36s %7.2f s\n", run.Name, run.Seconds);
  const double base = runs[0].Seconds;
  std::printf("default run is %.1fx faster than --jobs 1\n", runs[1].Seconds / base);
  std::printf("default run is %.1fx faster than the curl loop\n", runs[2].Seconds / base);
  return valid ? 0 : 1;
}
