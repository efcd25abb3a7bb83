// SplitUrl, IsDottedAddress and IsOctet over arbitrary text.
#include <cstdlib>
#include <string>

#include "http/http.h"

// Checks properties that must hold for whatever the input is, and aborts on a breach so the fuzzer
// records it. The sentinel texts reveal a partial write by a refused SplitUrl; IsOctet runs only
// to expose crashes, its result dropped.
extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::string host = "unchanged-host", path = "unchanged-path";
  if (http::SplitUrl(text, host, path)) {
    if (text.compare(0, 4, "http") != 0) std::abort();
    if (path.empty() || path[0] != '/') std::abort();
  } else if (host != "unchanged-host" || path != "unchanged-path") {
    std::abort();  // a refused address leaves both texts untouched
  }
  if (http::IsDottedAddress(text)) {
    std::size_t dots = 0;
    for (char c : text) dots += c == '.';
    if (dots != 3) std::abort();
  }
  http::IsOctet(text);
  return 0;
}
