#pragma once
// The meta elements of a page: description, and the card fields of Open Graph
// and Twitter (title, description, picture, site name).

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "retrieval/page_info.h"

namespace tagloom {

// The content attribute of the first meta element in `text` whose name or
// property attribute is keys[i] (ASCII case ignored, blanks around the value
// ignored) and that has a content attribute, for every i; empty where there is
// none. Attributes are read as an HTML parser reads a start tag: in any order,
// values in double, single or no quotes, the first of a repeated attribute
// counting. Comments and the contents of script and style elements are
// skipped. Character references stay as written.
std::vector<std::string> ReadMetaContents(std::string_view text, std::span<const std::string_view> keys);

// The values of `text`, a decoded page, that meta elements give: `Description`
// (the page's description, else og:description, else twitter:description),
// `Title` where it is empty (og:title, else twitter:title), `Image` and
// `SiteName`. `answerUrl` is the address the answer came from: the picture is
// resolved against it into an absolute http or https address, and stays empty
// when it names another scheme or does not parse.
void TakeMetaValues(std::string_view text, const std::string& answerUrl, TPageInfo& info);

}  // namespace tagloom
