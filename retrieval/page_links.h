#pragma once
// The links of a page as a browser's document gives them (a.href).

#include <string>
#include <string_view>
#include <vector>

namespace tagloom {

// Every http or https address the <a> elements of `text`, a decoded page,
// link to, in document order: each href resolved against the document's
// base address, which is the first <base> href resolved against
// `answerUrl` (the address the answer came from), or `answerUrl` itself
// when there is no <base> or its href does not resolve. Links to other
// schemes (javascript:, mailto:, ...) and hrefs that do not parse are left
// out; repeated addresses stay.
std::vector<std::string> ReadLinks(std::string_view text, const std::string& answerUrl);

}  // namespace tagloom
