// Two figures of the retrieval, each against a peer measured in the same run:
//
// 1. Peak memory (VmHWM) of a process that makes one retrieval of a 256 MiB
//    answer (or more) that never contains "<body", served on loopback, against a
//    process that makes one retrieval of an empty answer. Each retrieval runs
//    in a fresh process (this program started again with --client), so the
//    figures are the retrieval's own.
// 2. The time ReceiveChunk takes for a 1 MiB head without "<body" arriving in
//    1025-byte blocks, against one memmem over the same bytes; once more for
//    a head with a "<b" in every line, which the markup tokenizer reads
//    all of.
// 3. The time GetPageInfo takes over a crafted 1 MiB answer of "<title"
//    start tags with one ">" at the end, against the same over the ordinary
//    1 MiB head of figure 2 (both fed without sockets).
// 4. The time the encoding decision and the decoding take for a 1 MiB
//    windows-1252 page and a 1 MiB UTF-8 page (each declared by its <meta>
//    under a bare Content-Type; the UTF-8 one mostly markup, and once more
//    with Japanese text throughout, and once without its <meta>) and a
//    1 MiB EUC-JP page, against one memchr over the same bytes.

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "retrieval/page_info.h"
#include "text/page_decode.h"
#include "tests/support/scripted_server.h"

namespace {

long PeakKiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

// --client URL: one retrieval, then the peak memory in KiB on stdout.
int RunClient(const char* url) {
  tagloom::TPageRetriever retriever;
  tagloom::TPageInfo info;
  retriever.GetPageInfo(url, info);
  std::printf("%ld %d\n", PeakKiB(), info.StatusCode);
  return 0;
}

// Starts this program with --client `url` and reads its peak memory.
long ClientPeakKiB(const std::string& url) {
  int pipes[2];
  if (pipe(pipes) != 0) return -1;
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(pipes[1], STDOUT_FILENO);
    close(pipes[0]);
    close(pipes[1]);
    execl("/proc/self/exe", "bench_fetch", "--client", url.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(pipes[1]);
  char text[128] = {};
  const ssize_t got = read(pipes[0], text, sizeof text - 1);
  close(pipes[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  long kib = -1;
  int code = 0;
  if (got <= 0 || std::sscanf(text, "%ld %d", &kib, &code) != 2 || code != 200) {
    std::fprintf(stderr, "client for %s failed: %s\n", url.c_str(), text);
    return -1;
  }
  return kib;
}

void MeasureMemory() {
  const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n";
  // The large answer streams for as long as the client reads (past 256 MiB
  // when nothing stops it); blocks of 64 KiB without "<body".
  testsupport::TScriptedServer large(
      [&head](const std::string&) { return testsupport::TScript().Send(head).Trickle(std::string(1 << 16, 'f'), 0); });
  testsupport::TScriptedServer empty([](const std::string&) {
    return testsupport::TScript().Send("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
  });
  std::vector<long> largePeaks, emptyPeaks;
  for (int i = 0; i < 3; ++i) {
    emptyPeaks.push_back(ClientPeakKiB(empty.Url("/")));
    largePeaks.push_back(ClientPeakKiB(large.Url("/")));
  }
  const long largeKiB = *std::max_element(largePeaks.begin(), largePeaks.end());
  const long emptyKiB = *std::max_element(emptyPeaks.begin(), emptyPeaks.end());
  std::printf("peak memory, one retrieval of a 256 MiB (or longer) answer without \"<body\": %.1f MiB\n",
              largeKiB / 1024.0);
  std::printf("peak memory, one retrieval of an empty answer:                             %.1f MiB\n",
              emptyKiB / 1024.0);
  std::printf("difference: %.1f MiB (goal: under 8), ratio %.2f\n", (largeKiB - emptyKiB) / 1024.0,
              static_cast<double>(largeKiB) / emptyKiB);
}

// A 1 MiB page head without "<body": status, headers, then lines of markup
// (with `extra` in each).
std::string Head(const std::string& extra = "") {
  std::string head = "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=UTF-8\r\n\r\n<html><head>\n";
  const std::string lines =
      "<meta name=\"keywords\" content=\"alpha, beta, gamma\">\n"
      "<link rel=\"stylesheet\" href=\"/style/site.css\">\n"
      "<script>var b = document.getElementById('x'); if (b) { b.className = 'y'; }</script>\n"
      "<!-- 日本語のコメント body text -->\n" + extra;
  while (head.size() < (1u << 20)) head += lines;
  head.resize(1u << 20);
  return head;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

void MeasureScan(const std::string& head, const char* what, bool goal) {
  constexpr int Rounds = 41;
  std::vector<double> scans, memmems;
  volatile std::size_t sink = 0;
  for (int round = 0; round < Rounds; ++round) {
    {
      tagloom::TPageRetriever retriever({}, {});
      const auto start = std::chrono::steady_clock::now();
      bool goOn = true;
      for (std::size_t pos = 0; pos < head.size() && goOn; pos += 1025) {
        const int count = static_cast<int>(std::min<std::size_t>(1025, head.size() - pos));
        goOn = retriever.ReceiveChunk(head.data() + pos, count);
      }
      scans.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
      sink = sink + goOn;
    }
    {
      const auto start = std::chrono::steady_clock::now();
      const void* found = memmem(head.data(), head.size(), "<body", 5);
      memmems.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
      sink = sink + (found != nullptr);
    }
  }
  const double scan = Median(scans), peer = Median(memmems);
  std::printf("1 MiB head (%s) in 1025-byte blocks through ReceiveChunk: %.0f us\n", what, scan);
  std::printf("one memmem over the same bytes:                      %.0f us\n", peer);
  std::printf(goal ? "ratio %.2f (goal: under 3)\n" : "ratio %.2f\n", scan / peer);
}

// Seconds of one GetPageInfo over `answer`, handed over in 1025-byte blocks.
double RetrievalSeconds(const std::string& answer) {
  tagloom::TPageRetriever retriever({}, [&](const http::TRequest&,
                                            const http::TReceiveEvent& receiver,
                                            const http::TTransportOptions&) {
    for (std::size_t pos = 0; pos < answer.size(); pos += 1025) {
      const int count = static_cast<int>(std::min<std::size_t>(1025, answer.size() - pos));
      if (!receiver(answer.data() + pos, count)) break;
    }
    return http::TExchangeEnd{http::TFailure::None, "", true};
  });
  tagloom::TPageInfo info;
  const auto start = std::chrono::steady_clock::now();
  retriever.GetPageInfo("http://bench.test/", info);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void MeasureCraftedTitle() {
  std::string crafted = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n";
  while (crafted.size() < (1u << 20) - 1) crafted += "<title";
  crafted += ">";
  std::vector<double> craftedRuns, ordinaryRuns;
  const std::string ordinary = Head();
  for (int round = 0; round < 5; ++round) {
    craftedRuns.push_back(RetrievalSeconds(crafted));
    ordinaryRuns.push_back(RetrievalSeconds(ordinary));
  }
  const double a = Median(craftedRuns), b = Median(ordinaryRuns);
  std::printf("GetPageInfo, 1 MiB of \"<title\" with one \">\": %.1f ms\n", a * 1000);
  std::printf("GetPageInfo, the ordinary 1 MiB head:         %.1f ms\n", b * 1000);
  std::printf("ratio %.2f\n", a / b);
}

// A 1 MiB page body declared by its <meta>: lines of markup and text in
// which `word` (a few characters outside ASCII) stands several times.
std::string DeclaredBody(const std::string& charset, const std::string& word) {
  std::string body = "<!DOCTYPE html>\n<html><head><meta charset=\"" + charset + "\">\n<title>" + word +
                     "</title>\n";
  const std::string lines = "<link rel=\"stylesheet\" href=\"/style/site.css\">\n"
                            "<p class=\"x\">" + word + " text of the page, " + word + " and more " + word + "</p>\n"
                            "<script>var b = document.getElementById('x'); if (b) { b.className = 'y'; }</script>\n";
  while (body.size() < (1u << 20)) body += lines;
  body.resize(1u << 20);
  return body;
}

// The same page without its <meta charset>: the prescan reads it all and
// the bytes decide.
std::string UndeclaredBody(const std::string& word) {
  std::string body = DeclaredBody("utf-8", word);
  body.replace(body.find("<meta charset=\"utf-8\">"), 22, std::string(22, ' '));
  return body;
}

// Microseconds of the decision and the decoding of `body` under a bare
// Content-Type, and of one memchr over the same bytes (medians).
std::pair<double, double> DecodingMicroseconds(const std::string& body) {
  const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n";
  const std::string answer = head + body;
  constexpr int Rounds = 41;
  std::vector<double> decodings, memchrs;
  volatile std::size_t sink = 0;
  for (int round = 0; round < Rounds; ++round) {
    std::string text = answer;  // copied before the clock starts: the decoding replaces it
    {
      const auto start = std::chrono::steady_clock::now();
      const std::string_view page = std::string_view(text).substr(head.size());
      const tagloom::TPageEncoding encoding = tagloom::DecidePageEncoding("text/html", page);
      tagloom::DecodePageText(text, head.size(), encoding);
      decodings.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
      sink = sink + text.size();
    }
    {
      const auto start = std::chrono::steady_clock::now();
      const void* found = std::memchr(answer.data(), '\x01', answer.size());
      memchrs.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
      sink = sink + (found != nullptr);
    }
  }
  return {Median(decodings), Median(memchrs)};
}

void MeasureDecoding() {
  const std::pair<const char*, std::string> pages[] = {
      {"windows-1252", DeclaredBody("windows-1252", "Caf\xE9 cr\xE8me \x80")},
      {"UTF-8", DeclaredBody("utf-8", "日本語 Café")},
      {"UTF-8 (Japanese text throughout)",
       DeclaredBody("utf-8", "日本語のページの本文が続きます、句読点も。日本語のページの本文が続きます。")},
      {"UTF-8 (declaring nothing)", UndeclaredBody("日本語 Café")},
      // 日本語のページ and a JIS X 0212 character (丂)
      {"EUC-JP", DeclaredBody("euc-jp", "\xC6\xFC\xCB\xDC\xB8\xEC\xA4\xCE\xA5\xDA\xA1\xBC\xA5\xB8 \x8F\xB0\xA1")}};
  for (const auto& [charset, body] : pages) {
    const auto [decoding, peer] = DecodingMicroseconds(body);
    std::printf("decision and decoding of a 1 MiB %s page: %.0f us\n", charset, decoding);
    std::printf("one memchr over the same bytes:            %.0f us\n", peer);
    std::printf("ratio %.1f%s\n", decoding / peer, std::string_view(charset).starts_with("UTF-8") ? " (goal: under 5)" : "");
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--client") == 0) return RunClient(argv[2]);
  MeasureMemory();
  MeasureScan(Head(), "without \"<body\"", true);
  MeasureScan(Head("<b>bold</b>\n"), "a \"<b>\" in every line", false);
  MeasureCraftedTitle();
  MeasureDecoding();
  return 0;
}
