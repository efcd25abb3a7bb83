// DetectJapaneseCode over arbitrary bytes: always a value of 0..6.
#include <cstdlib>
#include <string_view>

#include "jconvert/jconvert.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const int code = jconvert::DetectJapaneseCode(text);
  if (code < jconvert::jcAscii || code > jconvert::jcEucOrSjis) std::abort();
  return 0;
}
