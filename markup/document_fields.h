#pragma once
// The fields of a page as a browser's document gives them: its title and
// the contents of its meta elements, read by the markup tokenizer.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tagloom {

struct TDocumentFields {
  // document.title: the text of the first title element, ASCII white space
  // stripped and collapsed; nothing when the page has no title element, or
  // when the text ends inside it (an answer cut off there).
  std::optional<std::string> Title;
  // For every key asked for, the content attribute of the first meta element
  // whose name or property attribute is that key (ASCII case ignored, white
  // space around it stripped) and that has a content attribute; nothing
  // where there is none. Character references decoded, the value as written
  // otherwise.
  std::vector<std::optional<std::string>> MetaContents;
};

// Reads `text`, a page in UTF-8. Elements inside a <template> are not the
// document's and are passed over, as is everything in comments, scripts,
// styles and the other raw text elements.
TDocumentFields ReadDocumentFields(std::string_view text, std::span<const std::string_view> metaKeys);

}  // namespace tagloom
