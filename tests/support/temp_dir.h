#pragma once
// Scratch folders for the tests: a fresh folder below the system's temporary
// folder ($TMPDIR or /tmp), and one that is removed with all it holds when
// it goes out of scope.

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

namespace testsupport {

// A fresh folder "<prefix>XXXXXX" in the system's temporary folder; throws
// on failure.
inline std::string MakeTempDir(const std::string& prefix) {
  std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "XXXXXX")).string();
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder " + pattern);
  return pattern;
}

// A fresh folder removed, with what it holds, at the end.
class TTempDir {
 public:
  explicit TTempDir(const std::string& prefix = "tagloom-") : FPath(MakeTempDir(prefix)) {}
  ~TTempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(FPath, ignored);
  }
  TTempDir(const TTempDir&) = delete;
  TTempDir& operator=(const TTempDir&) = delete;

  // The path of `name` in the folder.
  std::string operator/(const std::string& name) const { return (FPath / name).string(); }
  const std::filesystem::path& Path() const { return FPath; }

 private:
  std::filesystem::path FPath;
};

}  // namespace testsupport
