// TakeMetaValues over arbitrary page text: it never throws, the picture is
// empty or an http or https address that can stand in a double-quoted
// attribute, and a page's own title stays.
#include <cstdlib>
#include <string>
#include <string_view>

#include "retrieval/page_meta.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  tagloom::TPageInfo info;
  info.Title = "own";
  tagloom::TakeMetaValues(text, "http://fuzz.invalid/dir/page.html", info);
  if (info.Title != "own") std::abort();
  if (!info.Image.empty()) {
    if (!info.Image.starts_with("http://") && !info.Image.starts_with("https://")) std::abort();
    for (const char c : info.Image) {
      const auto b = static_cast<unsigned char>(c);
      if (b <= 0x20 || b >= 0x7F || c == '"' || c == '<' || c == '>') std::abort();
    }
  }
  return 0;
}
