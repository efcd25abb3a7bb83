/*
 * Works out where the settings file and the page cache of an executable live, as paths only: the
 * folders they name are not created here. The choice between the program's folder and the user's
 * is made in one place, and the cache path is derived from its result, so the two stay in step. A
 * file name set by the host overrides both for the running program. Without one, each call decides
 * afresh, probing the disk again where needed.
 */
#include "settings/settings_path.h"

#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <utility>

#include "settings/app_paths.h"

namespace info {

bool FolderIsWritable(const std::string& folder) {
  // A probe left behind by a crash, or made by another copy at the same
  // moment, only moves this one to the next name.
  for (unsigned n = 0; n < 100; ++n) {
    const std::string probe =
        folder + "/.tagloom-write-test-" + std::to_string(::getpid()) + "-" + std::to_string(n);
    // O_EXCL makes the open fail on a name that exists, so the unlink below can only remove a file
    // made here.
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return false;
    }
    ::close(fd);
    ::unlink(probe.c_str());
    return true;
  }
  return false;
}

namespace {
// $`variable`/Tagloom when that holds an absolute path, else
// ~/`fallback`/Tagloom.
std::string UserFolder(const char* variable, const char* fallback) {
  const char* xdg = std::getenv(variable);
  if (xdg && xdg[0] == '/') return std::string(xdg) + "/Tagloom";
  const char* home = std::getenv("HOME");
  std::string base = home && home[0] ? home : "";
  // An unset or empty HOME falls back to the password database; if that has no folder either, the
  // result starts at the root, as in "/.config/Tagloom".
  if (base.empty()) {
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) base = pw->pw_dir;
  }
  return base + "/" + fallback + "/Tagloom";
}
}  // namespace

std::string UserSettingsFolder() { return UserFolder("XDG_CONFIG_HOME", ".config"); }

std::string UserCacheFolder() { return UserFolder("XDG_CACHE_HOME", ".cache"); }

std::string ChangeFileExt(const std::string& path, const std::string& ext) {
  const auto slash = path.rfind('/');
  const auto dot = path.rfind('.');
  // A dot before the last slash belongs to a folder: "/opt/v1.2/tagloom" becomes
  // "/opt/v1.2/tagloom.ini", not "/opt/v1.ini".
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
    return path + ext;
  return path.substr(0, dot) + ext;
}

std::string SettingsFileFor(const std::string& exePath,
                            const std::function<bool(const std::string&)>& canWrite,
                            const std::string& installedFolder) {
  const std::string beside = ChangeFileExt(exePath.empty() ? std::string("Tagloom") : exePath, ".ini");
  const auto slash = beside.rfind('/');
  // The installed check comes before canWrite, so no probe file is made in an installed program's
  // folder.
  if (!exePath.empty() && slash != std::string::npos && !IsInstalledProgram(exePath, installedFolder)) {
    // For "/tagloom.ini" the part before the slash is empty, so the root is named outright.
    const std::string folder = slash == 0 ? "/" : beside.substr(0, slash);
    if (canWrite(folder)) return beside;
  }
  return UserSettingsFolder() + "/" + ExtractFileName(beside);
}

std::string PageCacheFileFor(const std::string& exePath,
                             const std::function<bool(const std::string&)>& canWrite,
                             const std::string& installedFolder) {
  const std::string settings = SettingsFileFor(exePath, canWrite, installedFolder);
  // Both results of SettingsFileFor contain a slash, so rfind finds one.
  const std::string folder = settings.substr(0, settings.rfind('/'));
  return (folder == UserSettingsFolder() ? UserCacheFolder() : folder) + "/pages.sqlite";
}

namespace {
std::string& SettingsFileOverride() {
  static std::string fileName;
  return fileName;
}
}  // namespace

std::string PageCacheFile() {
  // A program that keeps its settings elsewhere (a test's windows) keeps its
  // records beside them too.
  const std::string& settings = SettingsFileOverride();
  if (!settings.empty()) {
    const std::size_t slash = settings.rfind('/');
    // The slash is kept, so a bare file name gives a bare "pages.sqlite", relative to the working
    // directory like the settings file itself.
    return (slash == std::string::npos ? std::string() : settings.substr(0, slash + 1)) + "pages.sqlite";
  }
  return PageCacheFileFor(ExecutablePath());
}

std::string SiblingSettingsFile(const std::string& programName) {
  const std::string self = ExecutablePath();
  const auto slash = self.rfind('/');
  return SettingsFileFor(slash == std::string::npos ? std::string()
                                                    : self.substr(0, slash + 1) + programName);
}


std::string SettingsFile() {
  const std::string& given = SettingsFileOverride();
  return given.empty() ? SettingsFileFor(ExecutablePath()) : given;
}

void SetSettingsFile(std::string fileName) { SettingsFileOverride() = std::move(fileName); }

}  // namespace info
