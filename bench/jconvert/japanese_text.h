#pragma once
// The Japanese text both jconvert benchmarks convert, and glibc iconv as the
// peer that makes its other forms.

#include <iconv.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace jconvert_bench {

// A converter of glibc iconv, with an output buffer made by Convert().
class TIconv {
 public:
  TIconv(const char* to, const char* from) : FCd(iconv_open(to, from)) {
    if (FCd == reinterpret_cast<iconv_t>(-1)) {
      std::fprintf(stderr, "iconv cannot convert %s to %s\n", from, to);
      std::exit(1);
    }
  }
  ~TIconv() { iconv_close(FCd); }
  TIconv(const TIconv&) = delete;
  TIconv& operator=(const TIconv&) = delete;

  // Converts the whole text; the result stays valid until the next call.
  const std::string& Convert(const std::string& text) {
    if (FOut.size() < text.size() * 3 + 16) FOut.resize(text.size() * 3 + 16);
    iconv(FCd, nullptr, nullptr, nullptr, nullptr);
    char* in = const_cast<char*>(text.data());
    std::size_t inLeft = text.size();
    char* out = FOut.data();
    std::size_t FOutleft = FOut.size();
    if (iconv(FCd, &in, &inLeft, &out, &FOutleft) == static_cast<std::size_t>(-1) ||
        iconv(FCd, nullptr, nullptr, &out, &FOutleft) == static_cast<std::size_t>(-1)) {
      std::fprintf(stderr, "iconv failed: %s\n", std::strerror(errno));
      std::exit(1);
    }
    FResult.assign(FOut.data(), FOut.size() - FOutleft);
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
    std::size_t FOutleft = FOut.size();
    iconv(FCd, &in, &inLeft, &out, &FOutleft);
    iconv(FCd, nullptr, nullptr, &out, &FOutleft);
    return static_cast<std::size_t>(out - start);
  }

 private:
  iconv_t FCd;
  std::string FOut;
  std::string FResult;
};

// The seven-bit lines between the Japanese ones.
inline std::string AsciiLine(std::size_t n) {
  return "line " + std::to_string(n) + ": The quick brown fox jumps over the lazy dog, 0123456789.\n";
}

// EUC-JP text of at least `bytes`: every JIS X 0208 character iconv converts
// to Shift_JIS, 40 a line, each Japanese line followed by a seven-bit line.
inline std::string JapaneseEucText(std::size_t bytes) {
  iconv_t cd = iconv_open("SHIFT_JIS", "EUC-JP");
  std::string characters;
  for (int row = 0x21; row <= 0x74; ++row) {
    for (int cell = 0x21; cell <= 0x7E; ++cell) {
      const std::string euc{static_cast<char>(row | 0x80), static_cast<char>(cell | 0x80)};
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
      char* in = const_cast<char*>(euc.data());
      std::size_t inLeft = 2;
      char out[8];
      char* FOutptr = out;
      std::size_t FOutleft = sizeof out;
      if (iconv(cd, &in, &inLeft, &FOutptr, &FOutleft) != static_cast<std::size_t>(-1)) characters += euc;
    }
  }
  iconv_close(cd);
  std::string text;
  std::size_t line = 0;
  for (std::size_t at = 0; text.size() < bytes; at = (at + 80) % characters.size()) {
    text += characters.substr(at, 80) + "\n" + AsciiLine(line++);
  }
  return text;
}

}  // namespace jconvert_bench
