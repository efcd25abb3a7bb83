#pragma once
// tagloom-cli --json: one JSON object a line (JSON Lines) in place of a
// template line.

#include <string>

#include "buildrun/date_format.h"
#include "buildrun/tag_builder.h"
#include "retrieval/page_info.h"

namespace tagloom {

// The record as one JSON object without a line break: input (the line as
// read), then the placeholders' fields in plain text under the names of the
// placeholder table (url, host, page, status, contentType, charset, title,
// description, image, siteName; title empty when the page has none), the
// status code as the number statusCode after status, the date text under date
// unless `output.NotDate`, and for a failed fetch its reason in words under
// error and as a stable name under errorCode. Bytes that are no UTF-8 become
// U+FFFD. Empty for a blank line, which has no object.
std::string JsonLine(const TPageInfo& info, const TOutputOptions& output, const TDateTime& now,
                     const TLocaleInfo& locale);

}  // namespace tagloom
