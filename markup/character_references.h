#pragma once
// Character references (`&amp;`, `&#x3A;`, `&eacute`) read as the HTML
// standard's tokenizer reads them.

#include <string>
#include <string_view>

namespace tagloom {

// Where the text stands: the rules differ in attribute values.
enum class TReferenceContext { Text, AttributeValue };

// Appends `raw`, text or an attribute value as written (UTF-8), to `out`
// with its character references replaced by their characters: the longest
// named reference of the standard's table (also those it allows without a
// ";"), and numeric ones in decimal or hexadecimal, with or without ";"
// (0 and numbers past U+10FFFF or in the surrogates become U+FFFD, 0x80 to
// 0x9F the characters windows-1252 gives those bytes). In an attribute
// value a named reference without ";" followed by "=" or a letter or digit
// stays as written. An "&" that starts no reference stays.
void AppendDecodedReferences(std::string_view raw, TReferenceContext context, std::string& out);

}  // namespace tagloom
