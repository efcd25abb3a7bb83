#pragma once
// Environment variables changed for one test and put back afterwards.

#include <stdlib.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

// Each variable it sets (or unsets) gets its old value back when it goes,
// the last change first, so that a name set twice ends as it began. A later
// setenv of such a name in the test is undone as well.
class TEnvironment {
 public:
  TEnvironment() = default;
  ~TEnvironment() {
    for (auto it = FSaved.rbegin(); it != FSaved.rend(); ++it) {
      it->second ? ::setenv(it->first.c_str(), it->second->c_str(), 1) : ::unsetenv(it->first.c_str());
    }
  }
  TEnvironment(const TEnvironment&) = delete;
  TEnvironment& operator=(const TEnvironment&) = delete;

  // Sets `name` to `value`; unsets it when `value` is null.
  void Set(const std::string& name, const char* value) {
    const char* old = ::getenv(name.c_str());
    FSaved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    value ? ::setenv(name.c_str(), value, 1) : ::unsetenv(name.c_str());
  }
  void Set(const std::string& name, const std::string& value) { Set(name, value.c_str()); }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> FSaved;
};

}  // namespace testsupport
