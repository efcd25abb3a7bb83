#pragma once
// Reading the pages of the shared real-page corpora the way their expected
// values were made: the files' bytes, glibc iconv over them, the raw text of
// the first title element and of the first description meta; and one nginx
// serving them to the page retriever.

#include <gtest/gtest.h>
#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "markup/character_references.h"
#include "retrieval/page_info.h"
#include "text/ascii.h"
#include "tests/support/nginx_fixture.h"
#include "tests/support/whole_file.h"

namespace pagecorpus {

// `bytes` in UTF-8, or nothing when glibc cannot read all of them as `from`.
inline std::optional<std::string> Iconv(std::string_view bytes, const char* from) {
  iconv_t cd = iconv_open("UTF-8", from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  std::string out;
  char buffer[4096];
  char* in = const_cast<char*>(bytes.data());
  std::size_t inLeft = bytes.size();
  bool ok = true;
  for (;;) {
    char* next = buffer;
    std::size_t outLeft = sizeof buffer;
    // Once the bytes are read, a call without input hands out what a
    // decoder holds back (windows-1255 keeps a letter for a mark to follow).
    const bool flush = inLeft == 0;
    const std::size_t rc = flush ? iconv(cd, nullptr, nullptr, &next, &outLeft)
                                 : iconv(cd, &in, &inLeft, &next, &outLeft);
    out.append(buffer, next - buffer);
    if (rc != static_cast<std::size_t>(-1)) {
      if (flush) break;
      continue;
    }
    if (errno != E2BIG) {
      ok = false;
      break;
    }
  }
  iconv_close(cd);
  if (!ok) return std::nullopt;
  return out;
}

// Position of `word` (lower case) in `text` from `from` on, ASCII letters
// compared without case; npos when absent.
inline std::size_t FindNoCase(std::string_view text, std::string_view word, std::size_t from = 0) {
  if (from > text.size()) return std::string_view::npos;
  auto it = std::search(text.begin() + from, text.end(), word.begin(), word.end(),
                        [](char t, char w) { return tagloom::AsciiLower(t) == w; });
  return it == text.end() ? std::string_view::npos : it - text.begin();
}

// The start of the first start tag named `name` (lower case) from `from` on:
// "<name" followed by a blank, "/" or ">".
inline std::size_t FindStartTag(std::string_view text, std::string_view name, std::size_t from = 0) {
  const std::string open = "<" + std::string(name);
  for (std::size_t at = FindNoCase(text, open, from); at != std::string_view::npos;
       at = FindNoCase(text, open, at + 1)) {
    const std::size_t after = at + open.size();
    if (after < text.size() && (tagloom::IsAsciiWhitespace(text[after]) || text[after] == '>' || text[after] == '/')) {
      return at;
    }
  }
  return std::string_view::npos;
}

// The raw text of the first title element; nothing when there is none.
inline std::optional<std::string_view> TitleOf(std::string_view text) {
  const std::size_t tag = FindStartTag(text, "title");
  if (tag == std::string_view::npos) return std::nullopt;
  const std::size_t open = text.find('>', tag);
  if (open == std::string_view::npos) return std::nullopt;
  const std::size_t close = FindNoCase(text, "</title", open + 1);
  if (close == std::string_view::npos) return std::nullopt;
  return text.substr(open + 1, close - open - 1);
}

// A raw value (title text or attribute value, in UTF-8) as the page's field
// holds it: character references decoded, white space stripped and
// collapsed.
inline std::string AsField(std::string_view raw, bool attribute) {
  std::string decoded;
  tagloom::AppendDecodedReferences(
      raw, attribute ? tagloom::TReferenceContext::AttributeValue : tagloom::TReferenceContext::Text, decoded);
  return tagloom::StripAndCollapseAsciiWhitespace(decoded);
}

// The attributes of the start tag whose "<" stands at `tag` (names in lower
// case, values unquoted and otherwise raw).
inline std::map<std::string, std::string_view> AttributesOf(std::string_view text, std::size_t tag) {
  std::map<std::string, std::string_view> attributes;
  std::size_t pos = tag + 1;
  while (pos < text.size() && !tagloom::IsAsciiWhitespace(text[pos]) && text[pos] != '>') ++pos;  // the tag's name
  for (;;) {
    while (pos < text.size() && (tagloom::IsAsciiWhitespace(text[pos]) || text[pos] == '/')) ++pos;
    if (pos >= text.size() || text[pos] == '>') break;
    std::string name;
    while (pos < text.size() && !tagloom::IsAsciiWhitespace(text[pos]) && text[pos] != '=' && text[pos] != '>') {
      name += tagloom::AsciiLower(text[pos++]);
    }
    while (pos < text.size() && tagloom::IsAsciiWhitespace(text[pos])) ++pos;
    std::string_view value;
    if (pos < text.size() && text[pos] == '=') {
      ++pos;
      while (pos < text.size() && tagloom::IsAsciiWhitespace(text[pos])) ++pos;
      if (pos < text.size() && (text[pos] == '"' || text[pos] == '\'')) {
        const char quote = text[pos++];
        const std::size_t end = std::min(text.find(quote, pos), text.size());
        value = text.substr(pos, end - pos);
        pos = end + 1;
      } else {
        const std::size_t start = pos;
        while (pos < text.size() && !tagloom::IsAsciiWhitespace(text[pos]) && text[pos] != '>') ++pos;
        value = text.substr(start, pos - start);
      }
    }
    attributes.emplace(name, value);
  }
  return attributes;
}

// The content of the first meta element named "description"; nothing when
// there is none.
inline std::optional<std::string_view> DescriptionOf(std::string_view text) {
  for (std::size_t tag = FindStartTag(text, "meta"); tag != std::string_view::npos;
       tag = FindStartTag(text, "meta", tag + 1)) {
    const auto attributes = AttributesOf(text, tag);
    const auto name = attributes.find("name");
    if (name == attributes.end()) continue;
    std::string lowered(name->second);
    std::transform(lowered.begin(), lowered.end(), lowered.begin(), tagloom::AsciiLower<char>);
    if (lowered != "description") continue;
    const auto content = attributes.find("content");
    return content == attributes.end() ? std::string_view() : content->second;
  }
  return std::nullopt;
}

// `bytes` with no declaration of their encoding left: every "charset" (ASCII
// case ignored) made "charsex", and the "encoding" of an XML declaration at
// the start "encodinx", so neither a <meta>, nor the charset pattern, nor
// the XML declaration names one. What else the page holds stays.
inline std::string WithoutDeclarations(std::string bytes) {
  for (std::size_t at = FindNoCase(bytes, "charset"); at != std::string::npos; at = FindNoCase(bytes, "charset", at + 7)) {
    bytes[at + 6] = 'x';
  }
  if (bytes.starts_with("<?xml")) {
    const std::size_t end = bytes.find("?>");
    const std::size_t at = bytes.find("encoding");
    if (at != std::string::npos && at < end) bytes[at + 7] = 'x';
  }
  return bytes;
}

// One nginx serving pages of a corpus three times: below /header/ with the
// name of the page's folder as the header charset, below /plain/ as
// "text/html" without a charset, where the page's own declaration or its
// bytes decide, and below /bare/ the same without the page's declarations
// (WithoutDeclarations), where the bytes alone decide.
class TCorpusPages : public ::testing::Test {
 protected:
  // Whether `corpus` is there. A developer's machine may lack it: the test
  // is skipped then; a CI run (the environment variable CI set) must have
  // it: the test fails.
  bool HaveCorpus(const std::filesystem::path& corpus, std::string_view what) {
    if (std::filesystem::is_directory(corpus)) return true;
    const char* ci = std::getenv("CI");
    // FAIL and GTEST_SKIP return from the function they stand in.
    if (ci && *ci) {
      [&] { FAIL() << "no " << what << " corpus at " << corpus << " (CI is set)"; }();
    } else {
      [&] { GTEST_SKIP() << "no " << what << " corpus at " << corpus; }();
    }
    return false;
  }

  // Serves each of `paths` ("<charset>/<file>", relative to `corpus`) below
  // /header/ and /plain/.
  void Serve(const std::filesystem::path& corpus, const std::vector<std::string>& paths) {
    std::vector<testsupport::TNginxLocation> locations;
    for (const std::string& path : paths) {
      const std::string charset = path.substr(0, path.find('/'));
      const std::string match = "^~ /header/" + charset + "/";
      if (std::none_of(locations.begin(), locations.end(), [&](const auto& l) { return l.Match == match; })) {
        locations.push_back({.Match = match, .ContentType = "text/html; charset=" + charset});
      }
    }
    locations.push_back({.Match = "^~ /plain/", .ContentType = "text/html"});
    locations.push_back({.Match = "^~ /bare/", .ContentType = "text/html"});
    Server = std::make_unique<testsupport::TNginxFixture>(locations);
    for (const std::string& path : paths) {
      const std::string bytes = testsupport::ReadFile(corpus / path);
      Server->WriteFile("header/" + path, bytes);
      Server->WriteFile("plain/" + path, bytes);
      Server->WriteFile("bare/" + path, WithoutDeclarations(bytes));
    }
  }

  tagloom::TPageInfo Fetch(const std::string& path) {
    tagloom::TPageInfo info;
    Retriever.GetPageInfo(Server->HttpUrl(path), info);
    return info;
  }

  std::unique_ptr<testsupport::TNginxFixture> Server;
  tagloom::TPageRetriever Retriever;
};

}  // namespace pagecorpus
