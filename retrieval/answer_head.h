#pragma once
// The head of an answer as the exchange hands it over: the status line and
// header lines as the server sent them, then the body.

#include <cstddef>
#include <string_view>

namespace tagloom {

// Where the body of an answer starts: after the first empty line (a line
// end with or without its carriage return); the end when the head is cut off.
std::size_t BodyStart(std::string_view answer);

// The value of the first header line of `head` named `name`, blanks around
// it removed.
std::string_view HeaderValue(std::string_view head, std::string_view name);

}  // namespace tagloom
