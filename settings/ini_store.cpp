#include "settings/ini_store.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <random>
#include <string_view>

#include "text/cp932.h"
#include "text/general_error.h"
#include "text/ascii.h"
#include "text/utf8.h"

namespace info {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string Trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && IsBlank(s[b])) ++b;
  while (e > b && IsBlank(s[e - 1])) --e;
  return s.substr(b, e - b);
}

bool IsQuote(char c) { return c == '"' || c == '\''; }

// The value of a key line as the profile functions read it.
std::string DecodeValue(const std::string& raw) {
  std::string v = Trim(raw);
  if (v.size() >= 2 && IsQuote(v.front()) && v.back() == v.front()) v = v.substr(1, v.size() - 2);
  return v;
}

// The text written after "=" so that DecodeValue gives `value` back.
std::string EncodeValue(std::string value) {
  for (char& c : value)
    if (c == '\r' || c == '\n') c = ' ';
  const bool needsQuotes =
      !value.empty() && (IsBlank(value.front()) || IsBlank(value.back()) ||
                         (value.size() >= 2 && IsQuote(value.front()) && value.back() == value.front()));
  return needsQuotes ? '"' + value + '"' : value;
}

// Reads the whole file; false when it is there but cannot be read.
bool ReadWholeFile(const std::string& fileName, std::string& text, bool& exists) {
  exists = false;
  const int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT || errno == ENOTDIR;
  exists = true;
  char buf[65536];
  bool ok = true;
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0) { text.append(buf, static_cast<size_t>(n)); continue; }
    if (n < 0 && errno == EINTR) continue;
    ok = n == 0;
    break;
  }
  ::close(fd);
  return ok;
}

// UTF-8 of the file's text, decided line by line: a line that is well-formed
// UTF-8 stays as it is, another one is read as CP932. Line ends are ASCII in
// both codes (no CP932 trail byte is CR or LF), so the lines can be cut first.
std::string DecodeLines(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(pos, end - pos);
    if (tagloom::IsWellFormedUtf8(line)) out += line;
    else out += tagloom::Cp932ToUtf8(line, tagloom::TCutCharacter::Replace);
    pos = text.find_first_not_of("\r\n", end);
    if (pos == std::string_view::npos) pos = text.size();
    out += text.substr(end, pos - end);
  }
  return out;
}

bool WriteAll(int fd, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

std::string FolderOf(const std::string& fileName) {
  const auto slash = fileName.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : fileName.substr(0, slash);
}

// Creates `folder` and its missing parents, private to the user as configuration
// folders are.
bool MakeFolders(const std::string& folder) {
  struct stat st;
  if (::stat(folder.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  const std::string parent = FolderOf(folder);
  if (parent != folder && !MakeFolders(parent)) return false;
  return ::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST;
}

std::string BaseOf(const std::string& fileName) {
  const auto slash = fileName.rfind('/');
  return slash == std::string::npos ? fileName : fileName.substr(slash + 1);
}

// The file a save replaces: `fileName` itself, or the final target of the
// symbolic links it names, so that a link stays a link and its target gets the
// new content. A target that is not there is where the file is made. False for
// a loop of links or a link that cannot be read.
bool ResolveLinks(const std::string& fileName, std::string& target) {
  target = fileName;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    if (::lstat(target.c_str(), &st) != 0) return errno == ENOENT;
    if (!S_ISLNK(st.st_mode)) return true;
    char link[PATH_MAX];
    const ssize_t n = ::readlink(target.c_str(), link, sizeof link);
    if (n <= 0 || static_cast<size_t>(n) >= sizeof link) return false;
    const std::string to(link, static_cast<size_t>(n));
    target = to.front() == '/' ? to : FolderOf(target) + "/" + to;
  }
  return false;
}

// The temporary files of saves of `base` are ".<base>.<digits>.tmp" beside it.
bool IsTempNameOf(std::string_view name, const std::string& base) {
  if (name.size() < base.size() + 6 || name.front() != '.' ||
      name.substr(1, base.size()) != base || name[base.size() + 1] != '.' ||
      !name.ends_with(".tmp"))
    return false;
  const std::string_view digits = name.substr(base.size() + 2, name.size() - base.size() - 6);
  if (digits.empty() || digits.size() > 10) return false;
  for (char c : digits)
    if (c < '0' || c > '9') return false;
  return true;
}

// A save holds an exclusive lock on its temporary file from its creation until
// the file has been renamed or removed. The kernel drops the lock when the
// process ends however it ends, so a temporary file that can be locked belongs
// to no save in progress: it was left by a save that was killed, or by a power
// cut. Those are removed; one still locked, or one that cannot be opened or
// locked at all, is left alone.
void RemoveStaleTemps(const std::string& folder, const std::string& base) {
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return;
  while (const dirent* entry = ::readdir(dir)) {
    if (!IsTempNameOf(entry->d_name, base)) continue;
    const std::string path = folder + "/" + entry->d_name;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat held, named;
    if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        ::lstat(path.c_str(), &named) == 0 && named.st_dev == held.st_dev &&
        named.st_ino == held.st_ino)
      ::unlink(path.c_str());
    ::close(fd);
  }
  ::closedir(dir);
}

// Opens a new, unique file beside `target` and takes its lock (see
// RemoveStaleTemps); the umask applies to its mode.
int CreateTempBeside(const std::string& target, std::string& tempName) {
  const std::string folder = FolderOf(target);
  const std::string base = BaseOf(target);
  std::random_device rd;
  for (int attempt = 0; attempt < 100; ++attempt) {
    tempName = folder + "/." + base + "." + std::to_string(rd() % 1000000000u) + ".tmp";
    const int fd = ::open(tempName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return -1;
    }
    // Between the open and the lock another save may have taken this file for
    // a stale one: then it is locked or already removed, and a new name is due.
    // Where the file system has no locks, no other save can take it either.
    struct stat st;
    const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    if ((locked || errno != EWOULDBLOCK) && ::fstat(fd, &st) == 0 && st.st_nlink > 0) return fd;
    ::close(fd);
  }
  return -1;
}

void SyncFolder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

TIniStore::TIniStore(std::string fileName) : FFileName(std::move(fileName)) {
  std::string text;
  bool exists = false;
  if (!ReadWholeFile(FFileName, text, exists)) {
    FUnreadable = true;
    return;
  }
  if (!exists) return;
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
  Parse(DecodeLines(text));
}

void TIniStore::Parse(const std::string& text) {
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string::npos) end = text.size();
    TLine line{text.substr(pos, end - pos), {}, {}};
    pos = end;
    if (pos < text.size() && text[pos] == '\r') ++pos;
    if (pos < text.size() && text[pos] == '\n') ++pos;

    const std::string trimmed = Trim(line.Text);
    if (!trimmed.empty() && trimmed.front() == '[') {
      const auto close = trimmed.find(']');
      FSections.push_back({Trim(trimmed.substr(1, close == std::string::npos ? std::string::npos
                                                                               : close - 1)),
                           {}});
      continue;
    }
    const auto eq = line.Text.find('=');
    if (!trimmed.empty() && trimmed.front() != ';' && eq != std::string::npos) {
      line.Key = Trim(line.Text.substr(0, eq));
      line.Value = DecodeValue(line.Text.substr(eq + 1));
    }
    (FSections.empty() ? FPreamble : FSections.back().Lines).push_back(std::move(line));
  }
}

const TIniStore::TLine* TIniStore::FindLine(const std::string& section,
                                            const std::string& key) const {
  for (const TSection& s : FSections) {
    if (!tagloom::EqualsIgnoreCase(s.Name, section)) continue;
    for (const TLine& l : s.Lines)
      if (!l.Key.empty() && tagloom::EqualsIgnoreCase(l.Key, key)) return &l;
    return nullptr;  // the first section of a name is the one that counts
  }
  return nullptr;
}

bool TIniStore::ValueExists(const std::string& section, const std::string& key) const {
  return FindLine(section, key) != nullptr;
}

std::string TIniStore::ReadString(const std::string& section, const std::string& key,
                                  const std::string& def) const {
  const TLine* l = FindLine(section, key);
  return l ? l->Value : def;
}

int TIniStore::ReadInteger(const std::string& section, const std::string& key, int def) const {
  const TLine* l = FindLine(section, key);
  int v;
  return l && ParseInteger(l->Value, v) ? v : def;
}

bool TIniStore::ReadBool(const std::string& section, const std::string& key, bool def) const {
  return ReadInteger(section, key, def ? 1 : 0) != 0;
}

bool TIniStore::ParseInteger(const std::string& text, int& value) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  unsigned base = 10;
  if (text.compare(i, 2, "0x") == 0 || text.compare(i, 2, "0X") == 0) {
    base = 16;
    i += 2;
  } else if (i < text.size() && text[i] == '$') {
    base = 16;
    i += 1;
  }
  if (i >= text.size()) return false;
  int64_t magnitude = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    unsigned digit;
    if (c >= '0' && c <= '9') digit = static_cast<unsigned>(c - '0');
    else if (base == 16 && c >= 'a' && c <= 'f') digit = static_cast<unsigned>(c - 'a' + 10);
    else if (base == 16 && c >= 'A' && c <= 'F') digit = static_cast<unsigned>(c - 'A' + 10);
    else return false;
    magnitude = magnitude * base + digit;
    if (magnitude > static_cast<int64_t>(INT_MAX) + 1) return false;
  }
  const int64_t v = negative ? -magnitude : magnitude;
  if (v > INT_MAX) return false;
  value = static_cast<int>(v);
  return true;
}

void TIniStore::WriteString(const std::string& section, const std::string& key,
                            const std::string& value) {
  TLine line{key + "=" + EncodeValue(value), key, value};
  line.Value = DecodeValue(line.Text.substr(key.size() + 1));
  TSection* target = nullptr;
  for (TSection& s : FSections)
    if (tagloom::EqualsIgnoreCase(s.Name, section)) { target = &s; break; }
  if (!target) {
    FSections.push_back({section, {}});
    target = &FSections.back();
  }
  size_t insertAt = 0;
  for (size_t i = 0; i < target->Lines.size(); ++i) {
    TLine& l = target->Lines[i];
    if (l.Key.empty()) continue;
    if (tagloom::EqualsIgnoreCase(l.Key, key)) {
      // Keep the key as the file spells it.
      l.Value = line.Value;
      l.Text = l.Key + "=" + EncodeValue(value);
      return;
    }
    insertAt = i + 1;
  }
  target->Lines.insert(target->Lines.begin() + static_cast<std::ptrdiff_t>(insertAt),
                       std::move(line));
}

void TIniStore::WriteInteger(const std::string& section, const std::string& key, int value) {
  WriteString(section, key, std::to_string(value));
}

void TIniStore::WriteBool(const std::string& section, const std::string& key, bool value) {
  WriteString(section, key, value ? "1" : "0");
}

std::string TIniStore::Serialize() const {
  std::string out;
  for (const TLine& l : FPreamble) out += l.Text + "\n";
  for (const TSection& s : FSections) {
    out += "[" + s.Name + "]\n";
    for (const TLine& l : s.Lines) out += l.Text + "\n";
  }
  return out;
}

void TIniStore::UpdateFile() {
  const ESettingsUnwritable failure(FFileName);
  if (FUnreadable) throw failure;
  if (!MakeFolders(FolderOf(FFileName))) throw failure;
  std::string target;
  if (!ResolveLinks(FFileName, target)) throw failure;
  // The rename would replace a file that this user may not write (one made
  // read-only to keep its settings as they are); such a file is not written.
  if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0 && errno != ENOENT)
    throw failure;
  const std::string folder = FolderOf(target);
  RemoveStaleTemps(folder, BaseOf(target));

  std::string tempName;
  const int fd = CreateTempBeside(target, tempName);
  if (fd < 0) throw failure;
  // The lock on the temporary file lasts until it is renamed or removed.
  const auto fail = [&] {
    ::unlink(tempName.c_str());
    ::close(fd);
    throw failure;
  };
  struct stat old;
  if (!WriteAll(fd, Serialize()) ||
      (::stat(target.c_str(), &old) == 0 && ::fchmod(fd, old.st_mode & 07777) != 0) ||
      ::fsync(fd) != 0)
    fail();
  try {
    BeforeReplace(tempName);
  } catch (...) {
    ::unlink(tempName.c_str());
    ::close(fd);
    throw;
  }
  if (::rename(tempName.c_str(), target.c_str()) != 0) fail();
  ::close(fd);
  SyncFolder(folder);
}

}  // namespace info
