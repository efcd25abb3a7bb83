#pragma once
// The fields a page's document gives: its title, its description, and the
// card fields of Open Graph and Twitter (title, description, picture, site
// name).

#include <string>
#include <string_view>

#include "retrieval/page_info.h"

namespace tagloom {

// The values of `text`, a decoded page, read as a browser's document gives
// them (ReadDocumentFields): `Title` (document.title, else og:title, else
// twitter:title), `Description` (the page's description, else
// og:description, else twitter:description), `Image` and `SiteName`, all
// plain text with character references decoded; title, description and
// site name with white space stripped and collapsed, so none breaks a line.
// `answerUrl` is the address the answer came from: the picture is resolved
// against it into an absolute http or https address, and stays empty when
// it names another scheme or does not parse.
void TakeDocumentValues(std::string_view text, const std::string& answerUrl, TPageInfo& info);

}  // namespace tagloom
