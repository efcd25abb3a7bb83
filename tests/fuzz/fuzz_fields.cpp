// An address line's kind and every output form of arbitrary text: the rules
// each form promises hold for any bytes.
#include <cstdlib>
#include <string>
#include <string_view>

#include "buildrun/field_forms.h"
#include "retrieval/address_line.h"

namespace {

bool Holds(std::string_view text, std::string_view what) { return text.find(what) != std::string_view::npos; }

// No bidi control, line or paragraph separator, nor a C0 control other than a
// line break survives.
void CheckCommon(std::string_view out) {
  // Each literal is a multi-byte sequence in UTF-8, so it is searched for as a substring; the byte
  // loop below could not recognise it.
  for (std::string_view bidi : {"\u202A", "\u202B", "\u202C", "\u202D", "\u202E", "\u2066", "\u2067", "\u2068",
                                "\u2069", "\u2028", "\u2029"}) {
    if (Holds(out, bidi)) std::abort();
  }
  for (char c : out) {
    // Where plain char is signed, bytes from 0x80 up are negative and would count as below 0x20,
    // so valid UTF-8 such as 0xE3 would abort. A tab (0x09) does abort.
    const auto b = static_cast<unsigned char>(c);
    if ((b < 0x20 && c != '\r' && c != '\n') || b == 0x7F) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  using namespace tagloom;
  const std::string text(reinterpret_cast<const char*>(data), size);

  const TAddressLine line = ClassifyAddressLine(text);
  // Only one direction is checked: an empty address under another kind passes.
  if (line.Kind == TAddressKind::Blank && !line.Address.empty()) std::abort();
  if (!line.Address.empty() && (static_cast<unsigned char>(line.Address.front()) <= ' ' ||
                                static_cast<unsigned char>(line.Address.back()) <= ' ')) {
    std::abort();  // trimmed at both ends
  }
  // Compares two truths, so it aborts both on a missed script scheme and on one reported without
  // cause; a blank line must never be reported as one.
  if ((line.Kind == TAddressKind::ScriptScheme) != (line.Kind != TAddressKind::Blank && HasScriptScheme(text))) {
    std::abort();
  }

  for (TFieldForm form : {TFieldForm::Html, TFieldForm::Json, TFieldForm::Markdown, TFieldForm::Text}) {
    const std::string oneLine = WriteField(text, TFieldKind::Text, form, true);
    CheckCommon(oneLine);
    if (Holds(oneLine, "\n") || Holds(oneLine, "\r")) std::abort();
    // With the last argument false line breaks may stay, so only the common rules apply.
    CheckCommon(WriteField(text, TFieldKind::Text, form, false));
    for (TFieldKind kind : {TFieldKind::LineAddress, TFieldKind::PageAddress}) {
      const std::string address = WriteField(text, kind, form);
      CheckCommon(address);
      if (Holds(address, "\n") || Holds(address, "\r")) std::abort();
      // A script address must come out empty in all four forms, plain text and JSON included.
      if (HasScriptScheme(text) && !address.empty()) std::abort();
      // Either character could end a Markdown link's destination early.
      if (form == TFieldForm::Markdown && (Holds(address, ")") || Holds(address, " "))) std::abort();
      if (form == TFieldForm::Html && (Holds(address, "\"") || Holds(address, "<") || Holds(address, " "))) {
        std::abort();
      }
    }
    if (form == TFieldForm::Html) {
      const std::string html = WriteField(text, TFieldKind::Text, form, true);
      for (char c : html) {
        if (c == '<' || c == '>' || c == '"' || c == '\'') std::abort();
      }
    }
  }
  return 0;
}
