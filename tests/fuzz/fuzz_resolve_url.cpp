// ResolveUrl over arbitrary text: the first line is the base, the rest the
// reference. Whatever comes out is an http or https address that can stand in
// a double-quoted attribute, and reading it again gives it back unchanged.
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "http/url_resolve.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::size_t lineEnd = text.find('\n');
  const std::string_view base = lineEnd == std::string_view::npos ? std::string_view() : text.substr(0, lineEnd);
  const std::string_view reference = lineEnd == std::string_view::npos ? text : text.substr(lineEnd + 1);
  const std::optional<std::string> url = http::ResolveUrl(base, reference);
  if (!url) return 0;
  if (!url->starts_with("http://") && !url->starts_with("https://")) std::abort();
  for (const char c : *url) {
    const auto b = static_cast<unsigned char>(c);
    if (b <= 0x20 || b >= 0x7F || c == '"' || c == '<' || c == '>') std::abort();
  }
  if (http::ResolveUrl("", *url) != url) std::abort();
  return 0;
}
