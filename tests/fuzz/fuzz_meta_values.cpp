// TakeDocumentValues over arbitrary page text: it never throws, the picture
// is empty or an http or https address that can stand in a double-quoted
// attribute, and title, description and site name never hold a line break
// nor white space at either end.
#include <cstdlib>
#include <string>
#include <string_view>

#include "retrieval/page_meta.h"
#include "text/ascii.h"

using tagloom::TrimAsciiWhitespace;

namespace {

void CheckOneLine(const std::string& text) {
  if (TrimAsciiWhitespace(text).size() != text.size()) std::abort();
  if (text.find_first_of("\t\n\f\r") != std::string::npos || text.find("  ") != std::string::npos) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  tagloom::TPageInfo info;
  tagloom::TakeDocumentValues(text, "http://fuzz.invalid/dir/page.html", info);
  CheckOneLine(info.Title);
  CheckOneLine(info.Description);
  CheckOneLine(info.SiteName);
  if (!info.Image.empty()) {
    if (!info.Image.starts_with("http://") && !info.Image.starts_with("https://")) std::abort();
    for (const char c : info.Image) {
      const auto b = static_cast<unsigned char>(c);
      if (b <= 0x20 || b >= 0x7F || c == '"' || c == '<' || c == '>') std::abort();
    }
  }
  return 0;
}
