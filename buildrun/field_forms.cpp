#include "buildrun/field_forms.h"

#include <cstddef>

#include "http/url_resolve.h"
#include "retrieval/address_line.h"
#include "text/utf8.h"

namespace tagloom {

namespace {

// What stands at a position, as far as the forms care. Bytes that are no
// UTF-8 are a unit of their own, so dropping a control between them never
// joins them into a character (a bidi control among them).
enum class TUnit { Plain, Control, LineBreak, Bidi, IllFormed };

// The unit at `pos` and its length in bytes.
TUnit UnitAt(std::string_view text, std::size_t pos, std::size_t& length) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[pos + i]); };
  length = 1;
  const unsigned char b = byte(0);
  if (b == '\r') {
    if (pos + 1 < text.size() && byte(1) == '\n') length = 2;
    return TUnit::LineBreak;
  }
  if (b == '\n') return TUnit::LineBreak;
  if (b < 0x20 || b == 0x7F) return TUnit::Control;
  if (b < 0x80) return TUnit::Plain;
  const TUtf8Unit unit = NextUtf8Unit(text.substr(pos));
  length = unit.Length;
  if (!unit.WellFormed) return TUnit::IllFormed;
  if (b == 0xC2 && byte(1) <= 0x9F) return TUnit::Control;  // C1, U+0080 to U+009F
  if (b == 0xE2 && byte(1) == 0x80 && (byte(2) == 0xA8 || byte(2) == 0xA9)) return TUnit::LineBreak;  // U+2028/9
  if (b == 0xE2 && byte(1) == 0x80 && byte(2) >= 0xAA && byte(2) <= 0xAE) return TUnit::Bidi;  // U+202A..U+202E
  if (b == 0xE2 && byte(1) == 0x81 && byte(2) >= 0xA6 && byte(2) <= 0xA9) return TUnit::Bidi;  // U+2066..U+2069
  return TUnit::Plain;
}

void AppendTextChar(std::string& out, char c, TFieldForm form) {
  switch (form) {
    case TFieldForm::Html:
      switch (c) {
        case '&': out += "&amp;"; return;
        case '<': out += "&lt;"; return;
        case '>': out += "&gt;"; return;
        case '"': out += "&quot;"; return;
        case '\'': out += "&#39;"; return;
        default: break;
      }
      break;
    case TFieldForm::Markdown:
      // Each can open or close a link, emphasis, code, raw HTML or an entity.
      switch (c) {
        case '\\': case '`': case '*': case '_': case '[': case ']': case '(': case ')':
        case '<': case '>': case '!': case '#': case '|': case '~': case '&':
          out += '\\';
          break;
        default: break;
      }
      break;
    case TFieldForm::Json:
    case TFieldForm::Text:
      break;
  }
  out += c;
}

std::string WriteText(std::string_view text, TFieldForm form, bool oneLine) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t pos = 0, length = 1; pos < text.size(); pos += length) {
    switch (UnitAt(text, pos, length)) {
      case TUnit::LineBreak:
        if (oneLine) {
          out += ' ';
        } else if (length == 3) {
          out += '\n';  // a line or paragraph separator
        } else {
          out.append(text, pos, length);
        }
        break;
      case TUnit::Control:
        if (text[pos] == '\t' || text[pos] == '\f') out += ' ';  // white space to a browser
        break;
      case TUnit::Bidi:
        break;
      case TUnit::IllFormed:
        out += Utf8Replacement;
        break;
      case TUnit::Plain:
        if (length == 1) {
          AppendTextChar(out, text[pos], form);
        } else {
          out.append(text, pos, length);
        }
        break;
    }
  }
  return out;
}

// What a form must percent-encode in an address, beyond controls, line
// breaks and bidi controls.
bool EncodedInAddress(char c, TFieldForm form) {
  switch (form) {
    case TFieldForm::Html:
      return c == ' ' || c == '"' || c == '<' || c == '>';
    case TFieldForm::Markdown:
      // A link destination ends at a blank or an unmatched ")"; "\" would
      // escape the ")" that closes it.
      return c == ' ' || c == '"' || c == '<' || c == '>' || c == '(' || c == ')' || c == '\\';
    case TFieldForm::Json:
    case TFieldForm::Text:
      return false;
  }
  return false;
}

std::string WriteAddress(std::string_view address, TFieldKind kind, TFieldForm form) {
  if (HasScriptScheme(address)) return {};
  // Plain forms give the address as it is, without what would break the line
  // or turn the text; the marked-up forms percent-encode those.
  const bool plain = form == TFieldForm::Json || form == TFieldForm::Text;
  std::string out;
  out.reserve(address.size());
  for (std::size_t pos = 0, length = 1; pos < address.size(); pos += length) {
    const TUnit unit = UnitAt(address, pos, length);
    const char c = address[pos];
    if (unit == TUnit::IllFormed && plain) {
      out += Utf8Replacement;
    } else if (unit == TUnit::Plain && length > 1) {
      out.append(address, pos, length);
    } else if (unit != TUnit::Plain) {
      if (plain) continue;
      for (std::size_t i = 0; i < length; ++i) {
        http::AppendPercentEncoded(out, static_cast<unsigned char>(address[pos + i]));
      }
    } else if (EncodedInAddress(c, form)) {
      http::AppendPercentEncoded(out, static_cast<unsigned char>(c));
    } else if (c == '&' && form == TFieldForm::Html && kind == TFieldKind::PageAddress) {
      // "&name;" in an address from a page would change its meaning in a browser.
      out += "&amp;";
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

std::optional<TFieldForm> FieldFormNamed(std::string_view name) {
  if (name == "html") return TFieldForm::Html;
  if (name == "markdown") return TFieldForm::Markdown;
  if (name == "text") return TFieldForm::Text;
  return std::nullopt;
}

std::string WriteField(std::string_view value, TFieldKind kind, TFieldForm form, bool oneLine) {
  if (kind == TFieldKind::Text) return WriteText(value, form, oneLine);
  return WriteAddress(value, kind, form);
}

}  // namespace tagloom
