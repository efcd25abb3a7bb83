#pragma once
// The words of the window for why a line failed (one text a reason) and for
// a page cache warning, in the window's language (the core's http::FailureReason are English, for the
// command line and the JSON records).

#include <QString>

#include "http/failure.h"
#include "pagecache/page_cache.h"

namespace tagloom {

// Empty for http::TFailure::None.
QString FailureText(http::TFailure failure);

// A page cache warning in the window's language; in English the words
// DescribeCacheWarning gives tagloom-cli.
QString CacheWarningText(const TCacheWarning& warning);

}  // namespace tagloom
