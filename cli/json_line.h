#pragma once
// tagloom-cli --json: one JSON object a line (JSON Lines) in place of a
// template line.

#include <string>

#include "buildrun/date_format.h"
#include "buildrun/tag_builder.h"
#include "retrieval/page_info.h"

namespace tagloom {

// The record as one JSON object without a line break: the placeholders'
// values (as a template line takes them, line breaks kept) under the names
// url, host, page, status, contentType, charset, title, description, image
// and siteName, the status code as the number statusCode, the date text under
// date unless `output.NotDate`, and the reason of a failed fetch under error
// when there is one. Bytes that are no UTF-8 become U+FFFD.
std::string JsonLine(const TPageInfo& info, const TOutputOptions& output, const TDateTime& now,
                     const TLocaleInfo& locale);

}  // namespace tagloom
