#include "text/prescan.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include "text/ascii.h"

namespace tagloom {

namespace {

// A declared encoding as a page's bytes can mean it: they were read as ASCII,
// so they are not UTF-16, and x-user-defined is the browsers' windows-1252.
std::optional<TEncoding> AsDeclared(std::optional<TEncoding> encoding) {
  if (encoding == TEncoding::Utf16Be || encoding == TEncoding::Utf16Le) return TEncoding::Utf8;
  if (encoding == TEncoding::XUserDefined) return TEncoding::Windows1252;
  return encoding;
}

// The encoding in a meta's content value (already in lower case):
// "charset", blanks, "=", blanks, then a quoted label or one up to a blank or
// ";". Nothing when there is none or its quote is not closed.
std::optional<TEncoding> EncodingInContent(std::string_view content) {
  std::size_t pos = 0;
  for (;;) {
    const std::size_t word = content.find("charset", pos);
    if (word == std::string_view::npos) return std::nullopt;
    pos = word + 7;
    while (pos < content.size() && IsAsciiWhitespace(content[pos])) ++pos;
    if (pos >= content.size() || content[pos] != '=') continue;
    ++pos;
    while (pos < content.size() && IsAsciiWhitespace(content[pos])) ++pos;
    if (pos >= content.size()) return std::nullopt;
    const char first = content[pos];
    if (first == '"' || first == '\'') {
      const std::size_t close = content.find(first, pos + 1);
      if (close == std::string_view::npos) return std::nullopt;
      return ReadCharsetLabel(content.substr(pos + 1, close - pos - 1));
    }
    std::size_t end = pos;
    while (end < content.size() && !IsAsciiWhitespace(content[end]) && content[end] != ';') ++end;
    return ReadCharsetLabel(content.substr(pos, end - pos));
  }
}

struct TAttribute {
  std::string Name;   // in lower case
  std::string Value;  // in lower case
  std::string_view Raw;  // the value as written
};

// The prescan's walk over the bytes. Every step that runs out of bytes sets
// FEnded, and the prescan then declares nothing.
class TPrescanner {
 public:
  explicit TPrescanner(std::string_view bytes) : FBytes(bytes) {}

  TPrescan Run() {
    // An XML declaration in UTF-16 without a byte-order mark.
    if (FBytes.starts_with(std::string_view("<\0?\0x\0", 6))) return {TEncoding::Utf16Le, {}};
    if (FBytes.starts_with(std::string_view("\0<\0?\0x", 6))) return {TEncoding::Utf16Be, {}};
    while (!FEnded) {
      const void* lt = std::memchr(FBytes.data() + FPos, '<', FBytes.size() - FPos);
      if (lt == nullptr) break;
      FPos = static_cast<const char*>(lt) - FBytes.data();
      const std::string_view rest = FBytes.substr(FPos);
      if (rest.starts_with("<!--")) {
        // The "--" before the ">" may be the one that opened the comment.
        const std::size_t close = rest.find("-->", 2);
        if (close == std::string_view::npos) break;
        FPos += close + 2;
      } else if (StartsWithIgnoreCase(rest, "<meta") && rest.size() > 5 &&
                 (IsAsciiWhitespace(rest[5]) || rest[5] == '/')) {
        FPos += 5;
        if (const std::optional<TPrescan> found = Meta()) return *found;
      } else if (rest.size() > 1 && (IsAsciiLetter(rest[1]) ||
                                     (rest[1] == '/' && rest.size() > 2 && IsAsciiLetter(rest[2])))) {
        while (FPos < FBytes.size() && !IsAsciiWhitespace(FBytes[FPos]) && FBytes[FPos] != '>') ++FPos;
        TAttribute skipped;
        while (NextAttribute(skipped, false)) {
        }
      } else if (rest.starts_with("<!") || rest.starts_with("</") || rest.starts_with("<?")) {
        const std::size_t close = rest.find('>', 1);
        if (close == std::string_view::npos) break;
        FPos += close;
      }
      if (FEnded) break;
      ++FPos;
    }
    return {};
  }

 private:
  bool AtEnd() {
    if (FPos < FBytes.size()) return false;
    FEnded = true;
    return true;
  }

  // One attribute of a tag; false at the tag's ">" or the end of the bytes.
  // Its name and value are kept only where they are wanted (a <meta>).
  bool NextAttribute(TAttribute& attribute, bool keep = true) {
    attribute = {};
    for (; !AtEnd() && (IsAsciiWhitespace(FBytes[FPos]) || FBytes[FPos] == '/'); ++FPos) {
    }
    if (FEnded || FBytes[FPos] == '>') return false;
    for (const std::size_t nameStart = FPos;; ++FPos) {
      if (AtEnd()) return false;
      const char c = FBytes[FPos];
      if (c == '=' && FPos > nameStart) break;
      if (IsAsciiWhitespace(c)) {
        for (; !AtEnd() && IsAsciiWhitespace(FBytes[FPos]); ++FPos) {
        }
        if (FEnded) return false;
        if (FBytes[FPos] != '=') return true;
        break;
      }
      if (c == '/' || c == '>') return true;
      if (keep) attribute.Name += AsciiLower(c);
    }
    ++FPos;  // past "="
    for (; !AtEnd() && IsAsciiWhitespace(FBytes[FPos]); ++FPos) {
    }
    if (FEnded) return false;
    const char first = FBytes[FPos];
    if (first == '"' || first == '\'') {
      const std::size_t start = ++FPos;
      if (!keep) {
        const std::size_t close = FBytes.find(first, FPos);
        FPos = close == std::string_view::npos ? FBytes.size() : close;
      }
      for (; !AtEnd() && FBytes[FPos] != first; ++FPos) attribute.Value += AsciiLower(FBytes[FPos]);
      if (FEnded) return false;
      attribute.Raw = FBytes.substr(start, FPos - start);
      ++FPos;
      return true;
    }
    if (first == '>') return true;
    const std::size_t start = FPos;
    for (; !AtEnd() && !IsAsciiWhitespace(FBytes[FPos]) && FBytes[FPos] != '>'; ++FPos) {
      if (keep) attribute.Value += AsciiLower(FBytes[FPos]);
    }
    if (FEnded) return false;
    attribute.Raw = FBytes.substr(start, FPos - start);
    return true;
  }

  // The attributes of a <meta>; its declaration, or nothing to go on after it.
  std::optional<TPrescan> Meta() {
    // Only the first of each name counts; of the names, only these three
    // matter (a list of every name would make a <meta> of many attributes
    // cost their square).
    bool seenHttpEquiv = false, seenContent = false, seenCharset = false;
    bool gotPragma = false;
    std::optional<bool> needPragma;
    bool charsetSet = false;
    std::optional<TEncoding> charset;
    std::string_view raw;
    TAttribute attribute;
    while (NextAttribute(attribute)) {
      if (attribute.Name == "http-equiv") {
        if (std::exchange(seenHttpEquiv, true)) continue;
        if (attribute.Value == "content-type") gotPragma = true;
      } else if (attribute.Name == "content") {
        if (std::exchange(seenContent, true)) continue;
        const std::optional<TEncoding> found = EncodingInContent(attribute.Value);
        if (found && !charsetSet) {
          charsetSet = true;
          charset = found;
          needPragma = true;
        }
      } else if (attribute.Name == "charset") {
        if (std::exchange(seenCharset, true)) continue;
        charsetSet = true;
        charset = ReadCharsetLabel(attribute.Value);
        raw = charset ? attribute.Raw : std::string_view();
        needPragma = false;
      }
    }
    if (FEnded || !needPragma || (*needPragma && !gotPragma) || !charset) return std::nullopt;
    return TPrescan{AsDeclared(charset), *needPragma ? std::string_view() : raw};
  }

  std::string_view FBytes;
  std::size_t FPos = 0;
  bool FEnded = false;
};

}  // namespace

TPrescan PrescanEncoding(std::string_view bytes) { return TPrescanner(bytes).Run(); }

TXmlDeclaration XmlDeclarationEncoding(std::string_view bytes) {
  if (!bytes.starts_with("<?xml") || bytes.size() < 6 || !IsAsciiWhitespace(bytes[5])) return {};
  const std::size_t end = bytes.find("?>");
  if (end == std::string_view::npos) return {};
  const std::string_view declaration = bytes.substr(0, end);
  for (std::size_t at = declaration.find("encoding"); at != std::string_view::npos;
       at = declaration.find("encoding", at + 1)) {
    if (!IsAsciiWhitespace(declaration[at - 1])) continue;
    std::size_t pos = at + 8;
    while (pos < declaration.size() && IsAsciiWhitespace(declaration[pos])) ++pos;
    if (pos >= declaration.size() || declaration[pos] != '=') continue;
    ++pos;
    while (pos < declaration.size() && IsAsciiWhitespace(declaration[pos])) ++pos;
    if (pos >= declaration.size() || (declaration[pos] != '"' && declaration[pos] != '\'')) continue;
    const std::size_t close = declaration.find(declaration[pos], pos + 1);
    if (close == std::string_view::npos) return {};
    const std::string_view label = declaration.substr(pos + 1, close - pos - 1);
    const std::optional<TEncoding> encoding = AsDeclared(ReadCharsetLabel(label));
    return {encoding, encoding ? label : std::string_view()};
  }
  return {};
}

}  // namespace tagloom
