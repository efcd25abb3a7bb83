// bench_jconv: tagloom-jconv as a whole process against the iconv program on
// the same files, in the same run: each of the twelve directions between
// jis, euc, sjis and utf8 on a 64 MiB text (best of three each, the commands
// taking turns, output to /dev/null), `cat FILE > /dev/null` as the floor of
// reading the file, and the peak memory of each direction on a 1 GiB file.

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "bench/jconvert/japanese_text.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t TextBytes = 64u << 20;
constexpr int LargeRepeats = 16;  // the 1 GiB files hold the text this often
constexpr int Runs = 3;

struct TCode {
  const char* Name;   // tagloom-jconv's
  const char* Iconv;  // the iconv program's
};

constexpr TCode Codes[] = {{"jis", "ISO-2022-JP"}, {"euc", "EUC-JP"}, {"sjis", "SHIFT_JIS"}, {"utf8", "UTF-8"}};

struct TProcess {
  double Seconds = 0;
  long PeakKiB = 0;
  bool Ok = false;
};

// Runs `argv` with standard output to /dev/null; its time and peak memory.
TProcess RunProcess(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  std::vector<std::string> copies(args);
  for (std::string& arg : copies) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const auto start = Clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  struct rusage usage {};
  TProcess result;
  if (pid < 0 || wait4(pid, &status, 0, &usage) != pid) return result;
  result.Seconds = std::chrono::duration<double>(Clock::now() - start).count();
  result.PeakKiB = usage.ru_maxrss;
  result.Ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return result;
}

// The best time of each command over Runs rounds, each round running every
// command once in turn, so that a slow spell of the machine falls on all of
// them alike.
std::vector<double> BestOfRounds(const std::vector<std::vector<std::string>>& commands) {
  std::vector<double> best(commands.size(), 1e30);
  for (int round = 0; round < Runs; ++round) {
    for (std::size_t k = 0; k < commands.size(); ++k) {
      const TProcess p = RunProcess(commands[k]);
      if (!p.Ok) {
        std::fprintf(stderr, "bench_jconv: %s failed\n", commands[k][0].c_str());
        std::exit(1);
      }
      best[k] = std::min(best[k], p.Seconds);
    }
  }
  return best;
}

void WriteFile(const std::string& path, const std::string& text, int repeats) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  for (int i = 0; i < repeats; ++i) out.write(text.data(), static_cast<std::streamsize>(text.size()));
  if (!out) {
    std::fprintf(stderr, "bench_jconv: cannot write %s\n", path.c_str());
    std::exit(1);
  }
}

}  // namespace

int main() {
  const std::string jconv = TAGLOOM_JCONV_PATH;
  std::printf("bench_jconv (%s build)\n", TAGLOOM_BUILD_TYPE);
  char dirTemplate[] = "/tmp/bench-jconv-XXXXXX";
  if (!mkdtemp(dirTemplate)) return 1;
  const std::string dir = dirTemplate;

  // One text in each code; every form made by iconv from the EUC-JP one.
  // The texts go when the files are written: a child process starts with
  // its parent's memory, and its peak would count it.
  std::vector<std::string> files;
  {
    const std::string euc = jconvert_bench::JapaneseEucText(TextBytes);
    for (const TCode& code : Codes) {
      jconvert_bench::TIconv peer(code.Iconv, "EUC-JP");
      const std::string& text = std::string(code.Name) == "euc" ? euc : peer.Convert(euc);
      files.push_back(dir + "/" + code.Name);
      WriteFile(files.back(), text, 1);
      WriteFile(files.back() + ".large", text, LargeRepeats);
      std::printf("%-5s %.1f MiB\n", code.Name, static_cast<double>(text.size()) / 1048576.0);
    }
  }

  std::printf("\n%-12s %9s %9s %8s %9s %9s\n", "direction", "ours s", "iconv s", "ratio", "cat s", "ours/cat");
  double worst = 1e30;
  for (std::size_t from = 0; from < std::size(Codes); ++from) {
    for (std::size_t to = 0; to < std::size(Codes); ++to) {
      if (from == to) continue;
      const std::string& file = files[from];
      const std::vector<double> best = BestOfRounds({{jconv, "--from", Codes[from].Name, "--to", Codes[to].Name, file},
                                                     {"iconv", "-f", Codes[from].Iconv, "-t", Codes[to].Iconv, file},
                                                     {"cat", file}});
      const double ours = best[0], theirs = best[1], cat = best[2];
      char name[32];
      std::snprintf(name, sizeof name, "%s->%s", Codes[from].Name, Codes[to].Name);
      std::printf("%-12s %9.3f %9.3f %7.1fx %9.4f %8.1fx\n", name, ours, theirs, theirs / ours, cat, ours / cat);
      worst = std::min(worst, theirs / ours);
    }
  }
  std::printf("lowest ratio against iconv: %.1fx (goal: at least 5x)\n", worst);

  // Peak memory on 1 GiB: ours in every direction, iconv in one.
  std::printf("\npeak memory (ru_maxrss) on %d x 64 MiB:\n", LargeRepeats);
  long highest = 0;
  for (std::size_t from = 0; from < std::size(Codes); ++from) {
    for (std::size_t to = 0; to < std::size(Codes); ++to) {
      if (from == to) continue;
      const TProcess p = RunProcess({jconv, "--from", Codes[from].Name, "--to", Codes[to].Name, files[from] + ".large"});
      std::printf("  %s->%s %ld KiB%s\n", Codes[from].Name, Codes[to].Name, p.PeakKiB, p.Ok ? "" : " (FAILED)");
      highest = std::max(highest, p.PeakKiB);
    }
  }
  const TProcess peer = RunProcess({"iconv", "-f", "EUC-JP", "-t", "SHIFT_JIS", files[1] + ".large"});
  std::printf("highest: %ld KiB (goal: under 64 MiB); iconv euc->sjis on the same file: %ld KiB, %.0fx ours\n",
              highest, peer.PeakKiB, static_cast<double>(peer.PeakKiB) / static_cast<double>(highest));

  for (const std::string& file : files) {
    std::remove(file.c_str());
    std::remove((file + ".large").c_str());
  }
  rmdir(dir.c_str());
  return 0;
}
