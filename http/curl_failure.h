#pragma once
// The reason a libcurl transfer ended with, as the exchange reports it.

#include <curl/curl.h>

#include "http/failure.h"

namespace http::detail {

// `easy` is the transfer's handle, still open, for what libcurl knows beyond
// the code (a proxy's answer to the tunnel request).
TFailure FailureOfTransfer(CURLcode code, CURL* easy);

}  // namespace http::detail
