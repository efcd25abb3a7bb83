#pragma once
// glibc iconv for the jconvert tests: one conversion, opened once and used
// for many short texts.

#include <iconv.h>

#include <optional>
#include <string>

namespace jconvert_test {

class TIconv {
 public:
  TIconv(const char* to, const char* from) : FHandle(iconv_open(to, from)) {}
  ~TIconv() {
    if (Usable()) iconv_close(FHandle);
  }
  TIconv(const TIconv&) = delete;
  TIconv& operator=(const TIconv&) = delete;

  bool Usable() const { return FHandle != reinterpret_cast<iconv_t>(-1); }

  // One whole short text, reset sequence included; nothing when iconv
  // rejects it.
  std::optional<std::string> Convert(const std::string& text) {
    iconv(FHandle, nullptr, nullptr, nullptr, nullptr);
    char out[64];
    char* inPtr = const_cast<char*>(text.data());
    std::size_t inLeft = text.size();
    char* outPtr = out;
    std::size_t outLeft = sizeof out;
    if (iconv(FHandle, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1) ||
        iconv(FHandle, nullptr, nullptr, &outPtr, &outLeft) == static_cast<std::size_t>(-1)) {
      return std::nullopt;
    }
    return std::string(out, outPtr);
  }

 private:
  iconv_t FHandle;
};

}  // namespace jconvert_test
