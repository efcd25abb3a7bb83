#include <algorithm>
#include <charconv>

#include "http/http.h"

namespace http {

bool SplitUrl(const std::string& url, std::string& host, std::string& path) {
  if (url.compare(0, 4, "http") != 0) return false;
  // Everything up to and including the first "//" goes; without one, only the
  // first character does (and the rest is split as usual).
  std::string rest = url;
  std::size_t slashes = rest.find("//");
  rest.erase(0, slashes == std::string::npos ? 1 : slashes + 2);
  std::size_t slash = rest.find('/');
  if (slash == std::string::npos) {
    slash = rest.size();
    rest += '/';
  }
  host = rest.substr(0, slash);
  path = rest.substr(slash);
  return true;
}

bool IsOctet(const std::string& text) {
  // Decimal digits only: no sign, blank or radix prefix.
  if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return false;
  }
  unsigned value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size() && value <= 255;
}

bool IsDottedAddress(const std::string& text) {
  if (std::count(text.begin(), text.end(), '.') != 3) return false;
  std::size_t start = 0;
  for (int part = 0; part < 4; ++part) {
    std::size_t dot = text.find('.', start);
    std::size_t end = dot == std::string::npos ? text.size() : dot;
    if (!IsOctet(text.substr(start, end - start))) return false;
    start = end + 1;
  }
  return true;
}

}  // namespace http
