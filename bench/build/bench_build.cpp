// The build run of tagloom-cli over 64 addresses on one loopback server, in
// two rows, all in one run of this program:
//
// 1. http, the server answering every request after 200 ms and closing: the
//    default run (64 at once) against the one-at-a-time run and against a
//    shell loop of curl and sed.
// 2. https (real TLS, a CA made at run time and passed on), the server
//    answering every request after 20 ms and keeping the connection: the
//    default run against `xargs -P 8 -n 1 curl -s` (a process, a connection
//    and a handshake per address) and against one curl process fetching all
//    64 in turn over one connection. Each command runs three times, in turn;
//    the median wall time and processor time are printed.
//
// 3. The matrix: N addresses (1,000 and 10,000) on one host or over 100
//    loopback hosts (127.0.0.2 to 127.0.0.101 for http), http and https, each answer
//    after 10 ms with a page of about 3.5 KB on a kept connection:
//    tagloom-cli at its default and at --jobs 8/32/128 with --per-host the
//    same, against curl --parallel --parallel-max 8/32/64/128 and wget2
//    --max-threads=32, in turn: wall time, processor time an address,
//    connections opened, peak memory; the servers' own processor time too.
//    (https hosts differ by port on 127.0.0.1, the address the test
//    certificate names). TAGLOOM_BENCH_MATRIX_N names other sizes ("1000,10000"), and
//    TAGLOOM_BENCH_ROUNDS the rounds of the matrix (median; default 1);
//    TAGLOOM_BENCH_MATRIX_ONLY runs the matrix alone.
//
// Processor time is that of the command's processes (user + system of the
// waited-for children, getrusage); the server runs in this process and is not
// counted. Every run's output is checked (every address's title, in order)
// before any figure is printed.

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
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
      {"tagloom-cli (default, 64 at once)", cli + " " + Quoted(list), dir + "/default.txt",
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
      {"tagloom-cli (default, 64 at once)", cli + " --ca-file " + ca + " " + Quoted(list), tagloom,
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


// The matrix (3.).
constexpr int MatrixDelayMs = 10;

// A page of about 3.5 KB: a title, a description, card fields and 20 links
// in the head, then the body.
std::string MatrixPage(int n) {
  std::string head = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>page " + std::to_string(n) +
                     "</title><meta name=\"description\" content=\"The description of page " + std::to_string(n) +
                     ", long enough to be read as one.\"><meta property=\"og:title\" content=\"Card " +
                     std::to_string(n) +
                     "\"><meta property=\"og:image\" content=\"/pictures/card.png\">"
                     "<meta property=\"og:site_name\" content=\"Bench site\">";
  for (int i = 0; i < 20; ++i) {
    head += "<link rel=\"stylesheet\" href=\"/styles/sheet-" + std::to_string(i) + ".css?version=2027\">";
  }
  head += "</head><body>";
  std::string body;
  while (head.size() + body.size() < 3400) body += "<p>Text of the page that nobody reads here.</p>";
  return head + body + "</body></html>\n";
}

std::string MatrixAnswer(const std::string& request) {
  const int n = std::stoi(request.substr(5));
  const std::string page = MatrixPage(n);
  return "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " + std::to_string(page.size()) +
         "\r\n\r\n" + page;
}

struct TMatrixFigures {
  double WallSeconds = 0;
  double CpuSeconds = 0;
  long PeakKiB = 0;
  int Connections = 0;
  double ServerCpuSeconds = 0;
  int Resumed = 0;  // TLS handshakes that resumed a session
};

double SelfCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Runs `command` as one process (exec'd by the shell, output to `outFile`)
// and takes its own figures from wait4.
bool RunMeasured(const std::string& command, const std::string& outFile,
                 const std::vector<std::unique_ptr<testsupport::TScriptedServer>>& servers, TMatrixFigures& f) {
  int connectionsBefore = 0;
  int resumedBefore = 0;
  for (const auto& server : servers) {
    connectionsBefore += server->Connections();
    resumedBefore += server->ResumedSessions();
  }
  const double serverBefore = SelfCpuSeconds();
  // The peak comes from /usr/bin/time: a child forked from this process
  // would count this process's own pages as its peak.
  const std::string peakFile = outFile + ".peak";
  const std::string line = "exec /usr/bin/time -f %M -o " + Quoted(peakFile) + " " + command + " > " + Quoted(outFile);
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child == 0) {
    execl("/bin/sh", "sh", "-c", line.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  if (child < 0) return false;
  int status = 0;
  rusage usage{};
  if (wait4(child, &status, 0, &usage) != child) return false;
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  f.WallSeconds = took.count();
  f.CpuSeconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
  f.PeakKiB = std::atol(ReadFile(peakFile).c_str());
  f.ServerCpuSeconds = SelfCpuSeconds() - serverBefore;
  f.Connections = -connectionsBefore;
  f.Resumed = -resumedBefore;
  for (const auto& server : servers) {
    f.Connections += server->Connections();
    f.Resumed += server->ResumedSessions();
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// tagloom-cli's lines: "page N" in each, in order.
bool MatrixLinesInOrder(const std::string& output, int count) {
  std::istringstream lines(output);
  std::string line;
  int n = 0;
  while (std::getline(lines, line)) {
    if (line.find(">page " + std::to_string(n) + "<") == std::string::npos) return false;
    ++n;
  }
  return n == count;
}

// Pages one after another in any order: every title once.
bool EveryTitleOnce(const std::string& pages, int count) {
  std::vector<bool> seen(static_cast<std::size_t>(count), false);
  int found = 0;
  for (std::size_t at = pages.find("<title>page "); at != std::string::npos; at = pages.find("<title>page ", at)) {
    at += 12;
    const int n = std::atoi(pages.c_str() + at);
    if (n < 0 || n >= count || seen[static_cast<std::size_t>(n)]) return false;
    seen[static_cast<std::size_t>(n)] = true;
    ++found;
  }
  return found == count;
}

struct TMatrixRun {
  std::string Name;
  std::string Command;
  bool Tagloom;
  int Concurrency;  // 0: tagloom-cli's default
  std::vector<TMatrixFigures> Figures = {};
};

TMatrixFigures MedianOf(const std::vector<TMatrixFigures>& all) {
  const auto middle = [&all](auto field) {
    std::vector<double> values;
    for (const TMatrixFigures& f : all) values.push_back(static_cast<double>(f.*field));
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
  };
  TMatrixFigures m;
  m.WallSeconds = middle(&TMatrixFigures::WallSeconds);
  m.CpuSeconds = middle(&TMatrixFigures::CpuSeconds);
  m.PeakKiB = static_cast<long>(middle(&TMatrixFigures::PeakKiB));
  m.Connections = static_cast<int>(middle(&TMatrixFigures::Connections));
  m.ServerCpuSeconds = middle(&TMatrixFigures::ServerCpuSeconds);
  m.Resumed = static_cast<int>(middle(&TMatrixFigures::Resumed));
  return m;
}

std::vector<int> MatrixSizes() {
  const char* named = std::getenv("TAGLOOM_BENCH_MATRIX_N");
  std::vector<int> sizes;
  std::istringstream list(named && *named ? named : "1000,10000");
  std::string item;
  while (std::getline(list, item, ',')) {
    if (std::atoi(item.c_str()) > 0) sizes.push_back(std::atoi(item.c_str()));
  }
  return sizes;
}

int MatrixRounds() {
  const char* named = std::getenv("TAGLOOM_BENCH_ROUNDS");
  return named && std::atoi(named) > 0 ? std::atoi(named) : 1;
}

// One cell of the matrix; false when a run gave a wrong result.
bool MatrixCell(const std::string& dir, const std::string& cli, const testsupport::TTestCerts& certs, int count,
                int hosts, bool tls, std::map<std::string, long>& defaultPeaks) {
  testsupport::TServerOptions options;
  if (tls) {
    options.CertFile = certs.Trusted().CertFile;
    options.KeyFile = certs.Trusted().KeyFile;
  }
  std::vector<std::unique_ptr<testsupport::TScriptedServer>> servers;
  for (int h = 0; h < hosts; ++h) {
    // Hosts of their own address over http; over https, whose test
    // certificate names 127.0.0.1 alone, hosts of their own port.
    options.BindAddress = hosts == 1 || tls ? std::string() : "127.0.0." + std::to_string(2 + h);
    servers.push_back(std::make_unique<testsupport::TScriptedServer>(
        [](const std::string& request) {
          return testsupport::TScript().Pause(MatrixDelayMs).Send(MatrixAnswer(request)).KeepOpen();
        },
        options));
  }
  const std::string list = dir + "/matrix.txt";
  const std::string config = dir + "/matrix.curl";
  {
    std::ofstream out(list);
    std::ofstream curlConfig(config);
    for (int i = 0; i < count; ++i) {
      const std::string url = servers[static_cast<std::size_t>(i % hosts)]->Url("/" + std::to_string(i));
      out << url << "\n";
      curlConfig << "url = \"" << url << "\"\n";
    }
  }
  const std::string ca = Quoted(certs.CaFile());
  const std::string tagloom = cli + (tls ? " --ca-file " + ca : "") + " ";
  std::vector<TMatrixRun> runs = {{"tagloom-cli (default: 64, 8 a host)", tagloom + Quoted(list), true, 0}};
  for (int jobs : {8, 32, 128}) {
    runs.push_back({"tagloom-cli --jobs " + std::to_string(jobs) + " --per-host " + std::to_string(jobs),
                    tagloom + "--jobs " + std::to_string(jobs) + " --per-host " + std::to_string(jobs) + " " +
                        Quoted(list),
                    true, jobs});
  }
  for (int jobs : {8, 32, 64, 128}) {
    runs.push_back({"curl --parallel --parallel-max " + std::to_string(jobs),
                    "curl -s --no-progress-meter --parallel --parallel-max " + std::to_string(jobs) + (tls ? " --cacert " + ca : "") +
                        " -K " + Quoted(config),
                    false, jobs});
  }
  runs.push_back({"wget2 --max-threads=32",
                  "wget2 --no-config -q --max-threads=32 --no-robots" +
                      (tls ? " --ca-certificate=" + ca : std::string()) + " -O - -i " + Quoted(list),
                  false, 32});
  const std::string out = dir + "/matrix.out";
  for (int round = 0; round < MatrixRounds(); ++round) {
    for (TMatrixRun& run : runs) {
      TMatrixFigures figures;
      const bool exited = RunMeasured(run.Command, out, servers, figures);
      const std::string output = ReadFile(out);
      const bool right = run.Tagloom ? MatrixLinesInOrder(output, count) : EveryTitleOnce(output, count);
      if (!exited || !right) {
        std::fprintf(stderr, "bench_build: %s did not give the %d titles%s\n", run.Name.c_str(), count,
                     run.Tagloom ? " in order" : "");
        return false;
      }
      run.Figures.push_back(figures);
    }
  }
  std::printf("\n%d %s addresses over %d host%s, each answered after %d ms (kept connections; %s)\n", count,
              tls ? "https" : "http", hosts, hosts == 1 ? "" : "s", MatrixDelayMs,
              MatrixRounds() == 1 ? "one run each" : "medians");
  std::printf("  %-38s %8s %10s %12s %8s %9s %11s\n", "", "wall", "cpu/addr", "connections", "resumed", "peak",
              "server cpu");
  for (const TMatrixRun& run : runs) {
    const TMatrixFigures f = MedianOf(run.Figures);
    std::printf("  %-38s %6.3f s %7.3f ms %12d %8d %5.1f MiB %9.3f s\n", run.Name.c_str(), f.WallSeconds,
                f.CpuSeconds * 1000 / count, f.Connections, f.Resumed, static_cast<double>(f.PeakKiB) / 1024,
                f.ServerCpuSeconds);
  }
  const auto figuresOf = [&runs](bool tagloomRun, int concurrency) {
    for (const TMatrixRun& run : runs) {
      if (run.Tagloom == tagloomRun && run.Concurrency == concurrency && run.Name.find("wget2") == std::string::npos) {
        return MedianOf(run.Figures);
      }
    }
    return TMatrixFigures{};
  };
  for (int jobs : {8, 32, 128}) {
    const TMatrixFigures ours = figuresOf(true, jobs);
    const TMatrixFigures peer = figuresOf(false, jobs);
    std::printf("  at %3d: tagloom-cli %.2fx curl's wall time, %.2fx its processor time an address\n", jobs,
                ours.WallSeconds / peer.WallSeconds, ours.CpuSeconds / peer.CpuSeconds);
  }
  const TMatrixFigures ours = figuresOf(true, 0);
  const TMatrixFigures peer = figuresOf(false, 64);
  const double floor = std::ceil(count / 64.0) * MatrixDelayMs / 1000.0;
  std::printf("  default: %.2fx the wall time of curl --parallel-max 64, %.2fx the floor of %.3f s "
              "(curl %.2fx), %.2fx its processor time an address\n",
              ours.WallSeconds / peer.WallSeconds, ours.WallSeconds / floor, floor, peer.WallSeconds / floor,
              ours.CpuSeconds / peer.CpuSeconds);
  const std::string key = std::to_string(hosts) + (tls ? "https" : "http");
  if (defaultPeaks.count(key)) {
    std::printf("  default's peak memory %.2fx that of the smallest list of this cell\n",
                static_cast<double>(ours.PeakKiB) / static_cast<double>(defaultPeaks[key]));
  } else {
    defaultPeaks[key] = ours.PeakKiB;
  }
  return true;
}

bool Matrix(const std::string& dir, const std::string& cli) {
  const testsupport::TTestCerts certs;
  std::map<std::string, long> defaultPeaks;
  for (int count : MatrixSizes()) {
    for (int hosts : {1, 100}) {
      for (bool tls : {false, true}) {
        if (!MatrixCell(dir, cli, certs, count, hosts, tls, defaultPeaks)) return false;
        std::fflush(stdout);
      }
    }
  }
  return true;
}

// Row 4: the page cache. 1,000 addresses on one loopback host answering each
// after 20 ms on kept connections: a first run into an empty cache, a re-run
// on the full cache, and a re-run with every record stale (--max-age 0),
// each answered 304.
constexpr int CacheAddressCount = 1000;
constexpr int CacheDelayMs = 20;

bool CacheLinesInOrder(const std::string& output) {
  std::istringstream lines(output);
  std::string line;
  int n = 0;
  while (std::getline(lines, line)) {
    if (line.find(Title(n) + "<") == std::string::npos) return false;
    ++n;
  }
  return n == CacheAddressCount;
}

long FileSize(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 ? static_cast<long>(info.st_size) : 0;
}

bool CacheRow(const std::string& dir, const std::string& settings) {
  testsupport::TScriptedServer server([](const std::string& request) {
    if (request.find("\r\nIf-None-Match: \"v1\"\r\n") != std::string::npos) {
      return testsupport::TScript().Pause(CacheDelayMs).Send("HTTP/1.1 304 Not Modified\r\nETag: \"v1\"\r\n\r\n").KeepOpen();
    }
    const std::string page = PageFor(request);
    return testsupport::TScript()
        .Pause(CacheDelayMs)
        .Send("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nETag: \"v1\"\r\nContent-Length: " +
              std::to_string(page.size()) + "\r\n\r\n" + page)
        .KeepOpen();
  });
  const std::string list = dir + "/cache-list.txt";
  {
    std::ofstream out(list);
    for (int i = 0; i < CacheAddressCount; ++i) out << server.Url("/" + std::to_string(i)) << "\n";
  }
  const std::string cache = dir + "/pages.sqlite";
  const std::string cli = Quoted(TAGLOOM_CLI_PATH) + " --settings " + Quoted(settings) + " --cache " + Quoted(cache);
  struct TCacheRun {
    const char* Name;
    std::string Options;
    std::size_t Requests = 0;
    TFigures Figures;
  };
  std::vector<TCacheRun> runs = {
      {"first run, empty cache", "", 0, {}},
      {"re-run, full cache", "", 0, {}},
      {"re-run, every record stale (304)", "--max-age 0", 0, {}},
  };
  for (TCacheRun& run : runs) {
    const std::string out = dir + "/cache-out.txt";
    const std::size_t before = server.Requests().size();
    if (!TimeCommand(cli + " " + run.Options + " " + Quoted(list) + " > " + Quoted(out), server, run.Figures)) {
      std::fprintf(stderr, "%s failed\n", run.Name);
      return false;
    }
    run.Requests = server.Requests().size() - before;
    if (!CacheLinesInOrder(ReadFile(out))) {
      std::fprintf(stderr, "%s: wrong lines\n", run.Name);
      return false;
    }
  }
  const long bytes = FileSize(cache) + FileSize(cache + "-wal");
  std::printf("\n%d http addresses, loopback server answering each after %d ms on kept connections, page cache\n",
              CacheAddressCount, CacheDelayMs);
  for (const TCacheRun& run : runs) {
    std::printf("  %-36s %8.3f s wall %8.3f s processor %5zu requests\n", run.Name, run.Figures.WallSeconds,
                run.Figures.CpuSeconds, run.Requests);
  }
  const double first = runs[0].Figures.WallSeconds;
  std::printf("full-cache re-run: %.3f s, %.2f%% of the first run (goals: under 0.2 s, under 2%%)\n",
              runs[1].Figures.WallSeconds, 100 * runs[1].Figures.WallSeconds / first);
  std::printf("revalidating re-run: %.2fx the first run's wall time (goal: at most 1)\n",
              runs[2].Figures.WallSeconds / first);
  std::printf("cache file: %ld bytes, %ld bytes a record (goal: under 2048)\n", bytes, bytes / CacheAddressCount);
  return runs[1].Requests == 0 && runs[2].Requests == static_cast<std::size_t>(CacheAddressCount);
}

}  // namespace

int main() {
  const std::string dir = testsupport::MakeTempDir("tagloom-bench-build-");
  // A settings file of its own, so a Tagloom.ini beside the program cannot
  // change the template the lines are checked against.
  const std::string settings = dir + "/empty.ini";
  std::ofstream(settings).flush();
  const std::string cli = Quoted(TAGLOOM_CLI_PATH) + " --no-cache --settings " + Quoted(settings);

  const bool matrixOnly = std::getenv("TAGLOOM_BENCH_MATRIX_ONLY") != nullptr;
  const bool cacheOnly = std::getenv("TAGLOOM_BENCH_CACHE_ONLY") != nullptr;
  const bool others = !matrixOnly && !cacheOnly;
  const bool closingValid = !others || ClosingRow(dir, cli);
  const bool keptValid = !others || KeptTlsRow(dir, cli);
  const bool cacheValid = matrixOnly || CacheRow(dir, settings);
  const bool matrixValid = cacheOnly || Matrix(dir, cli);
  std::system(("rm -rf " + Quoted(dir)).c_str());
  return closingValid && keptValid && cacheValid && matrixValid ? 0 : 1;
}
