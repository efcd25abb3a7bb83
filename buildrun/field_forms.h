#pragma once
// A field is plain text (or an address); each output writes it in its own
// form. In every form control characters go, U+2028 and U+2029 are line
// breaks, and the bidirectional embedding, override and isolate controls
// (U+202A to U+202E, U+2066 to U+2069) go, so no page text can turn the line
// around it. An address whose scheme can run script is written as nothing.

#include <optional>
#include <string>
#include <string_view>

#include "buildrun/placeholders.h"

namespace tagloom {

enum class TFieldForm {
  Html,      // element text and quoted attributes: & < > " ' as entities
  Json,      // plain text (the JSON writer escapes what it must)
  Markdown,  // Markdown's punctuation escaped; addresses fit a link's (...)
  Text,      // plain text for a terminal or a spreadsheet
};

// "html", "markdown", "text" (the forms --escape names); nothing otherwise.
std::optional<TFieldForm> FieldFormNamed(std::string_view name);

// `value` written in `form`. Text keeps its line breaks ("\r\n" one break) or,
// with `oneLine`, gives one blank for each; a tab or form feed is a blank.
std::string WriteField(std::string_view value, TFieldKind kind, TFieldForm form, bool oneLine = false);

}  // namespace tagloom
