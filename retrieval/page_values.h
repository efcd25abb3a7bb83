#pragma once
// The values a page gives once its answer is in: media type, charset, title,
// description and the card fields; and the sign, while it arrives, that
// enough of it is there.

#include <cstddef>
#include <string>
#include <string_view>

#include "retrieval/page_info.h"

namespace tagloom {

class TRegExp;

// Whether `text` contains "<body" in any letter case.
bool ContainsBodyTag(std::string_view text);

// Media type, charset, title and description of a 200 answer from
// `answerUrl`, whose body starts at `bodyStart`.
void TakePageValues(TRegExp& regexp, std::string answer, std::size_t bodyStart, const std::string& answerUrl,
                    TPageInfo& info);

}  // namespace tagloom
