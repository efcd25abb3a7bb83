/*
 * Finds the user's special folders and writes desktop entry files into a given folder. Folder
 * lookup starts from the environment, falls back to defaults below the home folder and reports a
 * missing folder as an empty string, whereas shortcut writing reports failure by throwing.
 * CreateShortcut builds the entry text, writes it to a temporary file and renames that into place.
 * Text passes through two escaping layers that must run in order: Exec quoting first, then the
 * escaping for desktop entry values.
 */
#include "sysinfo/shell_paths.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "text/general_error.h"

namespace info {

std::string DirectoryPart(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string DirectoryOf(const std::string& path) {
  std::string dir = DirectoryPart(path);
  // "/usr/bin/x" gives "/usr/bin", while "/x" keeps "/" and "a//b" keeps "a//".
  if (dir.size() >= 2 && dir[dir.size() - 2] != '/') dir.pop_back();
  return dir;
}

// Expects a bare file name: a dot in a folder name would count too, so "a.d/tool" would give "a".
std::string RemoveExtension(const std::string& fileName) {
  const auto dot = fileName.rfind('.');
  if (dot == std::string::npos || dot == 0) return fileName;
  return fileName.substr(0, dot);
}

namespace {

std::string HomeFolder() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  // The result points to storage owned by the C library, so it is copied into the returned string
  // at once.
  if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return {};
}

// An XDG base folder: the variable when it holds an absolute path, else the
// default below the home folder; empty without either.
std::string XdgBase(const char* variable, const char* fallbackBelowHome) {
  if (const char* v = std::getenv(variable); v && v[0] == '/') return v;
  const std::string home = HomeFolder();
  return home.empty() ? std::string() : home + "/" + fallbackBelowHome;
}

// `below` in the XDG base folder, empty without one.
std::string InXdgBase(const char* variable, const char* fallbackBelowHome, const char* below) {
  const std::string base = XdgBase(variable, fallbackBelowHome);
  return base.empty() ? std::string() : base + below;
}

bool IsDirectory(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A missing file gives empty text, which GetSpecialFolder handles like a file that does not set
// the desktop folder.
std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

std::string DesktopDirFromUserDirs(const std::string& text, const std::string& home) {
  static const std::string key = "XDG_DESKTOP_DIR";
  std::string found;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    size_t p = line.find_first_not_of(" \t");
    if (p == std::string::npos || line.compare(p, key.size(), key) != 0) continue;
    // The next character other than a blank must be "=", which rejects longer keys that merely
    // begin with this one.
    p = line.find_first_not_of(" \t", p + key.size());
    if (p == std::string::npos || line[p] != '=') continue;
    p = line.find_first_not_of(" \t", p + 1);
    if (p == std::string::npos || line[p] != '"') continue;
    ++p;
    std::string value;
    // p may equal the line's length here, when the quote ends the line; compare accepts that
    // position, and the next test then rejects the entry.
    if (line.compare(p, 5, "$HOME") == 0) {
      value = home;
      p += 5;
    } else if (p >= line.size() || line[p] != '/') {
      continue;  // neither $HOME-relative nor absolute: not a valid entry
    }
    bool closed = false;
    for (; p < line.size(); ++p) {
      if (line[p] == '"') {
        closed = true;
        break;
      }
      if (line[p] == '\\' && p + 1 < line.size()) ++p;
      value += line[p];
    }
    // An entry without its closing quote is dropped, and a value found earlier stays in force.
    if (!closed) continue;
    while (value.size() > 1 && value.back() == '/') value.pop_back();
    found = value;  // the last assignment wins, as when the file is sourced
  }
  return found;
}

std::string GetSpecialFolder(int csidl) {
  switch (csidl) {
    case CSIDL_DESKTOP: {
      const std::string home = HomeFolder();
      const std::string userDirs = InXdgBase("XDG_CONFIG_HOME", ".config", "/user-dirs.dirs");
      if (!userDirs.empty())
        if (std::string configured = DesktopDirFromUserDirs(ReadWholeFile(userDirs), home); !configured.empty())
          return configured;
      // Returned without checking that it exists; CreateShortcut makes the folder it is given when
      // it is missing.
      return home.empty() ? std::string() : home + "/Desktop";
    }
    case CSIDL_STARTUP:
      return InXdgBase("XDG_CONFIG_HOME", ".config", "/autostart");
    case CSIDL_SENDTO: {
      const std::string scripts = InXdgBase("XDG_DATA_HOME", ".local/share", "/nautilus/scripts");
      return IsDirectory(scripts) ? scripts : std::string();
    }
    default:
      return {};
  }
}

std::string GetDesktopFolder() { return GetSpecialFolder(CSIDL_DESKTOP); }
std::string GetStartupFolder() { return GetSpecialFolder(CSIDL_STARTUP); }
std::string GetSendToFolder() { return GetSpecialFolder(CSIDL_SENDTO); }

std::string QuoteExecArgument(const std::string& arg) {
  std::string quoted = "\"";
  for (const char c : arg) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    // A single % would start a field code in an Exec line, so a literal one is doubled.
    if (c == '%') quoted += '%';
    quoted += c;
  }
  return quoted + "\"";
}

std::string EscapeDesktopValue(const std::string& value) {
  std::string escaped;
  for (size_t i = 0; i < value.size(); ++i) {
    switch (const char c = value[i]) {
      case '\\': escaped += "\\\\"; break;
      case '\n': escaped += "\\n"; break;
      case '\t': escaped += "\\t"; break;
      case '\r': escaped += "\\r"; break;
      // Only a blank at the start needs this, because readers ignore blanks after the "=": " a b"
      // becomes "\sa b".
      case ' ': escaped += i == 0 ? "\\s" : " "; break;
      default: escaped += c;
    }
  }
  return escaped;
}

std::string ShortcutIconName() { return TAGLOOM_ICON_NAME; }

std::string DesktopEntryText(const std::string& target, const std::string& name,
                             const std::string& installedFolder) {
  std::string text = "[Desktop Entry]\nType=Application\nVersion=1.0\n";
  text += "Name=" + EscapeDesktopValue(name) + "\n";
  std::string exec = QuoteExecArgument(target) + " /starup";
  if (IsInstalledProgram(target, installedFolder)) {
    // Replaces the whole command, so the installed program is started by its bare name and without
    // the argument.
    exec = ExtractFileName(target);
    // A renamed copy may need quoting; the installed name never does.
    if (exec.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789._+-") !=
        std::string::npos)
      exec = QuoteExecArgument(exec);
  }
  // The second layer doubles the backslashes made by the quoting: a$b becomes "a\$b" and then
  // "a\\$b" in the file. The reader undoes the layers in reverse.
  text += "Exec=" + EscapeDesktopValue(exec) + "\n";
  text += "Icon=" + EscapeDesktopValue(ShortcutIconName()) + "\n";
  if (const std::string dir = DirectoryOf(target); !dir.empty())
    text += "Path=" + EscapeDesktopValue(dir) + "\n";
  text += "Terminal=false\n";
  return text;
}

std::string ShortcutFileName(const std::string& folder, const std::string& name) {
  std::string dir = folder;
  if (!dir.empty() && dir.back() == '/') dir.pop_back();
  return dir + "/" + name + ".desktop";
}

namespace {

[[noreturn]] void RaiseSystemError(int error) { throw tagloom::EGeneralError(std::strerror(error)); }

// write may take only part of the text, so the loop goes on from the count done so far; a call
// interrupted by a signal is repeated.
void WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      RaiseSystemError(errno);
    }
    done += static_cast<size_t>(n);
  }
}

}  // namespace

void CreateShortcut(const std::string& target, const std::string& folder, const std::string& name) {
  // Without a folder the name would land in the root folder.
  if (folder.empty()) RaiseSystemError(ENOENT);
  // A Desktop folder that was never made (no desktop has run yet) is made now.
  if (std::error_code error; !std::filesystem::create_directories(folder, error) && error)
    RaiseSystemError(error.value());
  const std::string fileName = ShortcutFileName(folder, name);
  // Written beside its final place and renamed over it, so a reader never
  // sees half a file and a failed write leaves an older shortcut untouched.
  std::string temp = DirectoryPart(fileName) + "." + name + ".desktop.XXXXXX";
  // mkstemp replaces the X characters in place, so from here on temp holds the real file name that
  // the cleanup and the rename need.
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) RaiseSystemError(errno);
  try {
    WriteAll(fd, DesktopEntryText(target, name));
    // mkstemp creates the file for its owner alone, hence the explicit mode. Syncing before the
    // rename keeps a crash from leaving the final name on unwritten data.
    if (::fchmod(fd, 0755) != 0 || ::fsync(fd) != 0) RaiseSystemError(errno);
  } catch (...) {
    ::close(fd);
    ::unlink(temp.c_str());
    throw;
  }
  // Closing happens outside the try block so that the handler cannot close the descriptor a second
  // time. If close fails, the rename is not attempted.
  if (::close(fd) != 0 || ::rename(temp.c_str(), fileName.c_str()) != 0) {
    // Saved first, since unlink may overwrite errno.
    const int error = errno;
    ::unlink(temp.c_str());
    RaiseSystemError(error);
  }
}

// A window larger than the area gets a negative position: widths of 1000 and 1003 give -3 / 2 =
// -1.
TPosition CenteredPosition(const TWorkArea& area, int width, int height) {
  // C++ division truncates toward zero, as the placement wants.
  return {(area.Right - area.Left - width) / 2, (area.Bottom - area.Top - height) / 2};
}

}  // namespace info
