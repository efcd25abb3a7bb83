#include "settings/app_paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>

#include "text/ascii.h"

namespace info {

std::string ExecutablePath() {
  char buf[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf);
  if (n <= 0 || static_cast<size_t>(n) >= sizeof buf) return {};
  return WithoutDeletedMark(std::string(buf, static_cast<size_t>(n)));
}

std::string WithoutDeletedMark(const std::string& link) {
  static const std::string mark = " (deleted)";
  if (link.size() <= mark.size() || link.compare(link.size() - mark.size(), mark.size(), mark) != 0)
    return link;
  struct stat st {};
  if (::lstat(link.c_str(), &st) == 0) return link;  // a file of that very name
  return link.substr(0, link.size() - mark.size());
}

std::string ExtractFileName(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string ApplicationTitle(const std::string& exePath) {
  std::string name = ExtractFileName(exePath);
  name = name.substr(0, name.find('.'));
  // Lower-casing is ASCII-only: bytes of a UTF-8 name above 0x7F stay as they are.
  for (size_t i = 1; i < name.size(); ++i)
    name[i] = tagloom::AsciiLower(name[i]);
  return name;
}

}  // namespace info
