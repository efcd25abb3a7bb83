#include "settings/app_paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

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

std::string InstalledProgramFolder() {
#ifdef TAGLOOM_INSTALLED_BINDIR
  return TAGLOOM_INSTALLED_BINDIR;
#else
  return {};
#endif
}

bool IsInstalledProgram(const std::string& exePath, const std::string& installedFolder) {
  if (exePath.empty() || installedFolder.empty()) return false;
  const auto slash = exePath.rfind('/');
  if (slash == std::string::npos) return false;
  const std::string folder = slash == 0 ? "/" : exePath.substr(0, slash);
  const auto withoutTrailingSlash = [](std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
  };
  const std::string installed = withoutTrailingSlash(installedFolder);
  if (folder == installed) return true;
  // /proc/self/exe names the program by its real path, so a bin folder
  // reached through a symbolic link (/bin on a merged /usr) is compared by
  // where it really is.
  char real[PATH_MAX];
  return ::realpath(installed.c_str(), real) != nullptr && folder == real;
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
