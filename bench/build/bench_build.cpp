// The build run of tagloom-cli over 64 addresses on one loopback server, in
// two rows, all in one run of this program:
//
// 1. http, the server answering every request after 200 ms and closing: the
//    default run (8 at once) against the one-at-a-time run and against a
//    shell loop of curl and sed.
// 2. https (real TLS, a CA made at run time and passed on), the server
//    answering every request after 20 ms and keeping the connection: the
//    default run against `xargs -P 8 -n 1 curl -s` (a process, a connection
//    and a handshake per address) and against one curl process fetching all
//    64 in turn over one connection. Each command runs three times, in turn;
//    the median wall time and processor time are printed.
//
// Processor time is that of the command's processes (user + system of the
// waited-for children, getrusage); the server runs in this process and is not
// counted. Every run's output is checked (every address's title, in order)
// before any figure is printed.

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/scripted_server.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_certs.h"
#include "tests/support/whole_file.h"

namespace {

using testsupport::ReadFile;

constexpr int AddressCount = 64;
constexpr int ClosingDelayMs = 200;
constexpr int KeptDelayMs = 20;
constexpr int KeptRounds = 3;

std::string Title(int n) { return "page " + std::to_string(n); }

std::string Page(const std::string& title) {
  return "<html><head><title>" + title + "</title></head><body>" + std::string(2000, 'x') +
         "</body></html>\n";
}

std::string Answer(const std::string& page, bool keepOpen) {
  return "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " + std::to_string(page.size()) +
         (keepOpen ? "" : "\r\nConnection: close") + "\r\n\r\n" + page;
}

// The page of "GET /N HTTP/1.1 ...": titled "page N".
std::string PageFor(const std::string& request) {
  const std::string path = request.substr(4, request.find(' ', 4) - 4);
  return Page("page " + path.substr(1));
}

std::string Quoted(const std::string& text) { return "'" + text + "'"; }

double ChildrenCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

struct TFigures {
  double WallSeconds = 0;
  double CpuSeconds = 0;
  int Connections = 0;
};

// Runs a shell command and measures it; false when it exited with failure.
bool TimeCommand(const std::string& command, const testsupport::TScriptedServer& server, TFigures& figures) {
  const int connectionsBefore = server.Connections();
  const double cpuBefore = ChildrenCpuSeconds();
  const auto start = std::chrono::steady_clock::now();
  const int status = std::system(command.c_str());
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  figures.WallSeconds = took.count();
  figures.CpuSeconds = ChildrenCpuSeconds() - cpuBefore;
  figures.Connections = server.Connections() - connectionsBefore;
  return status == 0;
}

// Every output line must carry the title of its address, in input order:
// tagloom-cli's lines ("...>page N</a>...") or bare titles.
bool LinesInOrder(const std::string& output) {
  std::istringstream lines(output);
  std::string line;
  int n = 0;
  while (std::getline(lines, line)) {
    if (line.find(Title(n) + "<") == std::string::npos && line != Title(n)) return false;
    ++n;
  }
  return n == AddressCount;
}

// Raw pages one after the other: exactly the titles of every address, in order.
bool PagesInOrder(const std::string& pages) {
  int n = 0;
  for (std::size_t at = pages.find("<title>"); at != std::string::npos; at = pages.find("<title>", at)) {
    at += 7;
    if (n >= AddressCount || pages.compare(at, Title(n).size() + 8, Title(n) + "</title>") != 0) return false;
    ++n;
  }
  return n == AddressCount;
}

struct TRun {
  const char* Name;
  std::string Command;  // its standard output goes to OutFile
  std::string OutFile;
  std::function<bool()> Check;  // reads what the run left behind
  std::function<void()> Clean = [] {};  // before every run
  int Connections = -1;  // how many connections the run must open; -1: any
  std::vector<TFigures> Figures = {};
};

// Runs every command `rounds` times, in turn, checking each run; false (with
// a message) as soon as one gives a wrong result.
bool RunAll(std::vector<TRun>& runs, int rounds, const testsupport::TScriptedServer& server) {
  for (int round = 0; round < rounds; ++round) {
    for (TRun& run : runs) {
      run.Clean();
      TFigures figures;
      const bool exited = TimeCommand(run.Command + " > " + Quoted(run.OutFile), server, figures);
      if (!exited || !run.Check()) {
        std::fprintf(stderr, "bench_build: %s did not give the %d titles in order\n", run.Name, AddressCount);
        return false;
      }
      if (run.Connections >= 0 && figures.Connections != run.Connections) {
        std::fprintf(stderr, "bench_build: %s opened %d connections, not %d\n", run.Name, figures.Connections,
                     run.Connections);
        return false;
      }
      run.Figures.push_back(figures);
    }
  }
  return true;
}

// The median of each figure over a run's rounds (the upper one of an even count).
TFigures Median(std::vector<TFigures> all) {
  const auto middle = [&all](auto field) {
    std::vector<double> values;
    for (const TFigures& f : all) values.push_back(static_cast<double>(f.*field));
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
  };
  TFigures median;
  median.WallSeconds = middle(&TFigures::WallSeconds);
  median.CpuSeconds = middle(&TFigures::CpuSeconds);
  median.Connections = static_cast<int>(middle(&TFigures::Connections));
  return median;
}

void PrintTable(const std::vector<TRun>& runs) {
  std::printf("  %-34s %9s %11s %12s\n", "", "wall", "processor", "connections");
  for (const TRun& run : runs) {
    const TFigures f = Median(run.Figures);
    std::printf("  %-34s %7.3f s %9.3f s %12d\n", run.Name, f.WallSeconds, f.CpuSeconds, f.Connections);
  }
}

// Row 1: plain http, every answer closing its connection after 200 ms.
bool ClosingRow(const std::string& dir, const std::string& cli) {
  testsupport::TScriptedServer server([](const std::string& request) {
    return testsupport::TScript().Pause(ClosingDelayMs).Send(Answer(PageFor(request), false)).Close();
  });
  const std::string list = dir + "/http.txt";
  {
    std::ofstream out(list);
    for (int i = 0; i < AddressCount; ++i) out << server.Url("/" + std::to_string(i)) << "\n";
  }
  const auto lines = [](const std::string& file) { return [file] { return LinesInOrder(ReadFile(file)); }; };
  std::vector<TRun> runs = {
      {"tagloom-cli (default, 8 at once)", cli + " " + Quoted(list), dir + "/default.txt",
       lines(dir + "/default.txt")},
      {"tagloom-cli --jobs 1", cli + " --jobs 1 " + Quoted(list), dir + "/jobs1.txt", lines(dir + "/jobs1.txt")},
      {"shell loop: curl -s | sed (title)",
       "while read -r u; do curl -s \"$u\" | sed -n 's:.*<title>\\(.*\\)</title>.*:\\1:p'; done < " + Quoted(list),
       dir + "/loop.txt", lines(dir + "/loop.txt")},
  };
  if (!RunAll(runs, 1, server)) return false;

  std::printf("%d http addresses, loopback server answering each after %d ms and closing\n", AddressCount,
              ClosingDelayMs);
  PrintTable(runs);
  const double base = runs[0].Figures[0].WallSeconds;
  std::printf("default run is %.1fx faster than --jobs 1\n", runs[1].Figures[0].WallSeconds / base);
  std::printf("default run is %.1fx faster than the curl loop\n", runs[2].Figures[0].WallSeconds / base);
  return true;
}

// Row 2: https on one host, every answer after 20 ms on a kept connection.
bool KeptTlsRow(const std::string& dir, const std::string& cli) {
  const testsupport::TTestCerts certs;
  testsupport::TServerOptions options;
  options.CertFile = certs.Trusted().CertFile;
  options.KeyFile = certs.Trusted().KeyFile;
  testsupport::TScriptedServer server(
      [](const std::string& request) {
        return testsupport::TScript().Pause(KeptDelayMs).Send(Answer(PageFor(request), true)).KeepOpen();
      },
      options);
  const std::string list = dir + "/https.txt";
  std::string urls;
  {
    std::ofstream out(list);
    for (int i = 0; i < AddressCount; ++i) {
      out << server.Url("/" + std::to_string(i)) << "\n";
      urls += " " + Quoted(server.Url("/" + std::to_string(i)));
    }
  }
  const std::string ca = Quoted(certs.CaFile());
  // xargs's curls finish in any order, so each writes its page to a file of
  // its own (named by curl after the path: 0 to 63), read back in order.
  const std::string pageDir = dir + "/pages";
  const auto pagesInDir = [pageDir] {
    std::string pages;
    for (int i = 0; i < AddressCount; ++i) pages += ReadFile(pageDir + "/" + std::to_string(i));
    return PagesInOrder(pages);
  };
  const std::string single = dir + "/single.txt";
  const std::string tagloom = dir + "/tls-default.txt";
  std::vector<TRun> runs = {
      {"tagloom-cli (default, 8 at once)", cli + " --ca-file " + ca + " " + Quoted(list), tagloom,
       [tagloom] { return LinesInOrder(ReadFile(tagloom)); }},
      {"xargs -P 8 -n 1 curl -s",
       "xargs -P 8 -n 1 curl -s --cacert " + ca + " --output-dir " + Quoted(pageDir) + " -O < " + Quoted(list),
       dir + "/xargs.txt", pagesInDir,
       [pageDir] { std::system(("rm -rf " + Quoted(pageDir) + " && mkdir " + Quoted(pageDir)).c_str()); }},
      {"one curl, all 64 in turn", "curl -s --cacert " + ca + urls, single,
       [single] { return PagesInOrder(ReadFile(single)); }, [] {}, 1},
  };
  if (!RunAll(runs, KeptRounds, server)) return false;

  std::printf("%d https addresses on one loopback host answering each after %d ms on a kept connection "
              "(median of %d runs each)\n",
              AddressCount, KeptDelayMs, KeptRounds);
  PrintTable(runs);
  const TFigures base = Median(runs[0].Figures);
  for (std::size_t i = 1; i < runs.size(); ++i) {
    const TFigures peer = Median(runs[i].Figures);
    std::printf("tagloom-cli against %s: %.2fx the wall time, %.2fx the processor time\n", runs[i].Name,
                base.WallSeconds / peer.WallSeconds, base.CpuSeconds / peer.CpuSeconds);
  }
  return true;
}

}  // namespace

int main() {
  const std::string dir = testsupport::MakeTempDir("tagloom-bench-build-");
  // A settings file of its own, so a Tagloom.ini beside the program cannot
  // change the template the lines are checked against.
  const std::string settings = dir + "/empty.ini";
  std::ofstream(settings).flush();
  const std::string cli = Quoted(TAGLOOM_CLI_PATH) + " --settings " + Quoted(settings);

  const bool closingValid = ClosingRow(dir, cli);
  const bool keptValid = KeptTlsRow(dir, cli);
  std::system(("rm -rf " + Quoted(dir)).c_str());
  return closingValid && keptValid ? 0 : 1;
}
