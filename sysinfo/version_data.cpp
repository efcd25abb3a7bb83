/*
 * Turns the line-based text form of the version data into the structure that the block builder
 * takes. Lines are read in order, with the current section deciding which keys are accepted, and
 * the first problem ends the parse through Fail. What depends on the whole text comes after the
 * loop: the check for required keys and the string table's name, which is derived from the
 * translation.
 */
#include "sysinfo/version_data.h"

#include <charconv>
#include <cstdio>
#include <set>
#include <stdexcept>
#include <string>

#include "sysinfo/utf16.h"

namespace info {

namespace {

// Does not return, so code after a failed check can rely on what was checked.
[[noreturn]] void Fail(size_t line, const std::string& why) {
  throw std::invalid_argument("version data line " + std::to_string(line) + ": " + why);
}

// "0.9.9.7": four decimal parts of 16 bits.
bool ParseVersion(std::string_view s, std::array<uint16_t, 4>& out) {
  // The first three parts end at a dot and the fourth takes all that is left, so "1.2.3.4.5" fails
  // on the unread ".5". Parsing into 16 bits also refuses 65536. On failure, out may already hold
  // the earlier parts.
  for (size_t i = 0; i < 4; ++i) {
    const size_t dot = i < 3 ? s.find('.') : s.size();
    if (dot == std::string_view::npos || dot == 0) return false;
    const auto part = s.substr(0, dot);
    const auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), out[i]);
    if (ec != std::errc() || end != part.data() + part.size()) return false;
    s.remove_prefix(i < 3 ? dot + 1 : dot);
  }
  return s.empty();
}

bool ParseHex16(std::string_view s, uint16_t& out) {
  // from_chars does not take a 0x prefix in base 16, so it is removed here; plain "04E4" works
  // too.
  if (s.starts_with("0x") || s.starts_with("0X")) s.remove_prefix(2);
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out, 16);
  return !s.empty() && ec == std::errc() && end == s.data() + s.size();
}

// "0x0409 0x04E4": a language and a code page.
bool ParseTranslation(std::string_view s, TTranslation& out) {
  // Splits at the first blank only; a second blank would start the code page, and from_chars does
  // not skip blanks.
  const size_t blank = s.find(' ');
  if (blank == std::string_view::npos) return false;
  return ParseHex16(s.substr(0, blank), out.Language) && ParseHex16(s.substr(blank + 1), out.CodePage);
}

}  // namespace

TVersionBlockData ParseVersionData(std::string_view text) {
  TVersionBlockData data;
  std::string section;
  std::set<std::string> seen;
  bool haveFileVersion = false;
  size_t lineNo = 0;
  while (!text.empty()) {
    ++lineNo;
    const size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.empty() || line.front() == '#') continue;
    // A lone "[" fails the second test, so a line that gets in has at least two characters and
    // size() - 2 cannot wrap.
    if (line.front() == '[' && line.back() == ']') {
      section = line.substr(1, line.size() - 2);
      if (section != "Fixed" && section != "VarFileInfo" && section != "StringFileInfo")
        Fail(lineNo, "unknown section [" + section + "]");
      continue;
    }
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos || eq == 0) Fail(lineNo, "expected Key=Value");
    const std::string key(line.substr(0, eq));
    const std::string_view value = line.substr(eq + 1);
    // The section is part of the entry, so FileVersion may stand in both [Fixed] and
    // [StringFileInfo].
    if (!seen.insert(section + "\\" + key).second) Fail(lineNo, "duplicate key " + key);

    if (section == "Fixed" && key == "FileVersion") {
      if (!ParseVersion(value, data.Fixed.FileVersion)) Fail(lineNo, "bad version");
      haveFileVersion = true;
    } else if (section == "Fixed" && key == "ProductVersion") {
      if (!ParseVersion(value, data.Fixed.ProductVersion)) Fail(lineNo, "bad version");
    } else if (section == "VarFileInfo" && key == "Translation") {
      TTranslation t;
      if (!ParseTranslation(value, t)) Fail(lineNo, "bad translation");
      data.Translations = std::vector<TTranslation>{t};
    } else if (section == "StringFileInfo") {
      std::u16string units = Utf8ToUtf16(value);
      // The NUL becomes part of the value and so of its stored length: "1.0" is 4 units.
      units += u'\0';
      data.Strings.push_back({key, std::move(units)});
    } else {
      Fail(lineNo, "unexpected key " + key + (section.empty() ? "" : " in [" + section + "]"));
    }
  }
  // Here lineNo is the last line read, or 0 for empty text. ProductVersion is not required and
  // stays 0.0.0.0.
  if (!haveFileVersion) Fail(lineNo, "no [Fixed] FileVersion");
  if (!data.Translations) Fail(lineNo, "no [VarFileInfo] Translation");
  char table[16];
  const TTranslation& t = data.Translations->front();
  // Four digits for either number keep leading zeros: 0x0409 and 0x04E4 give "040904E4", which
  // with its NUL needs 9 of the 16 characters.
  std::snprintf(table, sizeof table, "%04X%04X", unsigned{t.Language}, unsigned{t.CodePage});
  data.StringTableKey = table;
  return data;
}

}  // namespace info
