// bench_jconvert: the conversions against glibc iconv on the same Japanese
// text, and DetectJapaneseCode against memchr on the same seven-bit text.
// Every figure is the best of several runs. Our conversions allocate their
// result inside the timing.
//
// A result of 32 MiB is above glibc's largest mmap threshold, so by default
// every call gets fresh pages from the kernel and pays for their first touch.
// The conversions are therefore timed twice: first with the default
// allocator, where iconv too writes into a buffer allocated for each call;
// then with the allocator told to keep freed memory, as the heap of a
// running program reuses its blocks, where iconv writes into one buffer.

#include <iconv.h>
#include <malloc.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "bench/jconvert/japanese_text.h"
#include "jconvert/jconvert.h"

namespace {

using jconvert_bench::AsciiLine;
using jconvert_bench::TIconv;

constexpr std::size_t TextBytes = 32u << 20;  // at least this much of each text
constexpr int Runs = 5;

using Clock = std::chrono::steady_clock;

volatile std::size_t Sink;  // keeps results from being optimised away

// Tells the compiler memory may have changed, so a scan is not hoisted out
// of a loop that repeats it.
inline void Clobber() { asm volatile("" ::: "memory"); }

double BestSeconds(const std::function<void()>& work, int runs = Runs) {
  double best = 1e30;
  for (int i = 0; i < runs; ++i) {
    const auto start = Clock::now();
    work();
    best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
  }
  return best;
}

std::string SevenBitText() {
  std::string text;
  for (std::size_t line = 0; text.size() < TextBytes; ++line) text += AsciiLine(line);
  return text;
}

std::string AsOurFraming(std::string jis) {
  for (std::size_t i = jis.find("\x1B(B"); i != std::string::npos; i = jis.find("\x1B(B", i + 3)) jis[i + 2] = 'J';
  return jis;
}

struct TRow {
  const char* Name;
  std::string (*Convert)(std::string_view);
  const std::string* Input;
  const char* From;
  const char* To;
};

}  // namespace

int main() {
  std::printf("bench_jconvert (%s build)\n", TAGLOOM_BUILD_TYPE);
  const std::string euc = jconvert_bench::JapaneseEucText(TextBytes);
  const std::string sjis = TIconv("SHIFT_JIS", "EUC-JP").Convert(euc);
  const std::string jis = TIconv("ISO-2022-JP", "EUC-JP").Convert(euc);
  std::printf("texts: EUC-JP %.1f MiB, Shift_JIS %.1f MiB, ISO-2022-JP %.1f MiB\n", euc.size() / 1048576.0,
              sjis.size() / 1048576.0, jis.size() / 1048576.0);

  const TRow rows[] = {
      {"EucToSjis", jconvert::EucToSjis, &euc, "EUC-JP", "SHIFT_JIS"},
      {"SjisToEuc", jconvert::SjisToEuc, &sjis, "SHIFT_JIS", "EUC-JP"},
      {"JisToSjis", jconvert::JisToSjis, &jis, "ISO-2022-JP", "SHIFT_JIS"},
      {"SjisToJis", jconvert::SjisToJis, &sjis, "SHIFT_JIS", "ISO-2022-JP"},
      {"EucToJis", jconvert::EucToJis, &euc, "EUC-JP", "ISO-2022-JP"},
  };
  bool allSame = true;
  for (const TRow& row : rows) {
    TIconv peer(row.To, row.From);
    std::string theirs = peer.Convert(*row.Input);
    if (std::strcmp(row.To, "ISO-2022-JP") == 0) theirs = AsOurFraming(theirs);
    if (row.Convert(*row.Input) != theirs) {
      std::printf("%s: NOT the same bytes as iconv\n", row.Name);
      allSame = false;
    }
  }
  std::printf("every conversion gives the same bytes as iconv: %s\n", allSame ? "yes" : "NO");

  const auto measure = [&](const char* title, bool fresh) {
    std::printf("\n%s\n%-10s %10s %12s %8s\n", title, "", "MB/s", "iconv MB/s", "ratio");
    for (const TRow& row : rows) {
      TIconv peer(row.To, row.From);
      peer.Convert(*row.Input);  // sizes its buffer
      const double oursSeconds = BestSeconds([&] { Sink = row.Convert(*row.Input).size(); });
      const double iconvSeconds = BestSeconds([&] { Sink = peer.ConvertOnly(*row.Input, fresh); }, 3);
      const double mb = row.Input->size() / 1e6;
      std::printf("%-10s %10.0f %12.0f %7.1fx\n", row.Name, mb / oursSeconds, mb / iconvSeconds, iconvSeconds / oursSeconds);
    }
  };
  measure("every result in fresh pages (default allocator; iconv: a new buffer each call)", true);
  // From here on freed blocks stay with the allocator and are used again.
  mallopt(M_MMAP_THRESHOLD, 1 << 30);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  measure("results in reused heap memory (iconv: one buffer)", false);

  // Detection over a seven-bit text scans it whole.
  const std::string ascii = SevenBitText();
  if (jconvert::DetectJapaneseCode(ascii) != jconvert::jcAscii) {
    std::fprintf(stderr, "bench_jconvert: the seven-bit text is not jcAscii\n");
    return 1;
  }
  std::printf("\n%-22s %10s %12s %8s\n", "seven-bit text", "MB/s", "memchr MB/s", "ratio");
  for (const std::size_t size : {ascii.size(), std::size_t{256} << 10}) {
    const std::string_view text(ascii.data(), size);
    const int repeat = static_cast<int>(ascii.size() / size);  // same bytes scanned per run
    const double detectSeconds = BestSeconds([&] {
      std::size_t sum = 0;
      for (int i = 0; i < repeat; ++i) {
        Clobber();
        sum += static_cast<std::size_t>(jconvert::DetectJapaneseCode(text));
      }
      Sink = sum;
    });
    const double memchrSeconds = BestSeconds([&] {
      std::size_t sum = 0;
      for (int i = 0; i < repeat; ++i) {
        Clobber();
        sum += std::memchr(text.data(), 0x1B, text.size()) != nullptr;
      }
      Sink = sum;
    });
    const double mb = static_cast<double>(size) * repeat / 1e6;
    char label[64];
    std::snprintf(label, sizeof label, "Detect, %zu KiB%s", size >> 10, size == ascii.size() ? "" : " x repeat");
    std::printf("%-22s %10.0f %12.0f %7.2fx\n", label, mb / detectSeconds, mb / memchrSeconds, memchrSeconds / detectSeconds);
  }
  return allSame ? 0 : 1;
}
