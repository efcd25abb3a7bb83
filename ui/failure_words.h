#pragma once
// The words of the window for why a line failed: one text a reason, in the
// window's language (the core's http::FailureReason are English, for the
// command line and the JSON records).

#include <QString>

#include "http/failure.h"

namespace tagloom {

// Empty for http::TFailure::None.
QString FailureText(http::TFailure failure);

}  // namespace tagloom
