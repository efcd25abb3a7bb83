#include "retrieval/answer_head.h"

#include <cstring>
#include <string>

#include "text/ascii.h"

namespace tagloom {

// Where the body of an answer starts: after the first empty line (a line
// end with or without its carriage return); the end when the head is cut off.
std::size_t BodyStart(std::string_view answer) {
  for (std::size_t start = 0;;) {
    const std::size_t end = answer.find('\n', start);
    if (end == std::string_view::npos) return answer.size();
    if (start > 0 && (end == start || (end == start + 1 && answer[start] == '\r'))) return end + 1;
    start = end + 1;
  }
}

// The value of the first header line of `head` named `name`, blanks around
// it removed.
std::string_view HeaderValue(std::string_view head, std::string_view name) {
  for (std::size_t start = head.find('\n'); start != std::string_view::npos;) {
    ++start;
    const std::size_t end = head.find('\n', start);
    const std::string_view line = head.substr(start, end - start);
    if (line.size() > name.size() && line[name.size()] == ':' && StartsWithIgnoreCase(line, name)) {
      std::string_view value = line.substr(name.size() + 1);
      while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
      while (!value.empty() && std::strchr(" \t\r", value.back()) != nullptr) value.remove_suffix(1);
      return value;
    }
    start = end;
  }
  return {};
}

}  // namespace tagloom
