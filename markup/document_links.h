#pragma once
// The links of a page's document as written: the href of every <a> and of
// its first <base>, read by the markup tokenizer. Resolving them is the
// caller's (retrieval/page_links.h).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tagloom {

struct TDocumentLinks {
  // The href of the first <base> that has one (the document's base
  // address); nothing without such an element.
  std::optional<std::string> Base;
  // The href of every <a> that has one, in document order, character
  // references decoded.
  std::vector<std::string> Hrefs;
};

// Reads `text`, a page in UTF-8. Elements inside a <template> are not the
// document's and are passed over, as is everything in comments, scripts,
// styles and the other raw text elements.
TDocumentLinks ReadDocumentLinks(std::string_view text);

}  // namespace tagloom
