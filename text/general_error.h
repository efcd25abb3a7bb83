#pragma once
// The one error kind that crosses the system's units: it carries only a message
// text. The transport, the shortcut writer and the settings writer raise it.

#include <stdexcept>
#include <string>

namespace tagloom {

class EGeneralError : public std::runtime_error {
 public:
  explicit EGeneralError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace tagloom
