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

#include "jconvert/jconvert.h"

namespace {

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

// A converter of glibc iconv, with an output buffer made by Convert().
class TIconv {
 public:
  TIconv(const char* to, const char* from) : FCd(iconv_open(to, from)) {
    if (FCd == reinterpret_cast<iconv_t>(-1)) {
      std::fprintf(stderr, "bench_jconvert: iconv cannot convert %s to %s\n", from, to);
      std::exit(1);
    }
  }
  ~TIconv() { iconv_close(FCd); }

  // Converts the whole text; the result stays valid until the next call.
  const std::string& Convert(const std::string& text) {
    if (FOut.size() < text.size() * 3 + 16) FOut.resize(text.size() * 3 + 16);
    iconv(FCd, nullptr, nullptr, nullptr, nullptr);
    char* in = const_cast<char*>(text.data());
    std::size_t inLeft = text.size();
    char* out = FOut.data();
    std::size_t outLeft = FOut.size();
    if (iconv(FCd, &in, &inLeft, &out, &outLeft) == static_cast<std::size_t>(-1) ||
        iconv(FCd, nullptr, nullptr, &out, &outLeft) == static_cast<std::size_t>(-1)) {
      std::fprintf(stderr, "bench_jconvert: iconv failed: %s\n", std::strerror(errno));
      std::exit(1);
    }
    FResult.assign(FOut.data(), FOut.size() - outLeft);
    return FResult;
  }

  // The same conversion without keeping the result, for the timing: into
  // the buffer made by Convert(), or into one allocated for this call.
  std::size_t ConvertOnly(const std::string& text, bool freshBuffer) {
    std::unique_ptr<char[]> fresh;
    char* out = FOut.data();
    if (freshBuffer) {
      fresh.reset(new char[FOut.size()]);
      out = fresh.get();
    }
    iconv(FCd, nullptr, nullptr, nullptr, nullptr);
    char* in = const_cast<char*>(text.data());
    std::size_t inLeft = text.size();
    const char* start = out;
    std::size_t outLeft = FOut.size();
    iconv(FCd, &in, &inLeft, &out, &outLeft);
    iconv(FCd, nullptr, nullptr, &out, &outLeft);
    return static_cast<std::size_t>(out - start);
  }

 private:
  iconv_t FCd;
  std::string FOut;
  std::string FResult;
};

// The seven-bit lines between the Japanese ones.
std::string AsciiLine(std::size_t n) {
  return "line " + std::to_string(n) + ": The quick brown fox jumps over the lazy dog, 0123456789.\n";
}

// EUC-JP text: every JIS X 0208 character iconv converts to Shift_JIS, 40 a
// line, each Japanese line followed by a seven-bit line, repeated to size.
std::string JapaneseEucText() {
  iconv_t cd = iconv_open("SHIFT_JIS", "EUC-JP");
  std::string characters;
  for (int row = 0x21; row <= 0x74; ++row) {
    for (int cell = 0x21; cell <= 0x7E; ++cell) {
      const std::string euc{static_cast<char>(row | 0x80), static_cast<char>(cell | 0x80)};
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
      char* in = const_cast<char*>(euc.data());
      std::size_t inLeft = 2;
      char out[8];
      char* outPtr = out;
      std::size_t outLeft = sizeof out;
      if (iconv(cd, &in, &inLeft, &outPtr, &outLeft) != static_cast<std::size_t>(-1)) characters += euc;
    }
  }
  iconv_close(cd);
  std::string text;
  std::size_t line = 0;
  for (std::size_t at = 0; text.size() < TextBytes; at = (at + 80) % characters.size()) {
    text += characters.substr(at, 80) + "\n" + AsciiLine(line++);
  }
  return text;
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
  const std::string euc = JapaneseEucText();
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
