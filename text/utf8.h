#pragma once
// The one UTF-8 reader of the tree: what stands at a position, whether a text
// is well-formed, and the repair and re-encoding that follow from it.

#include <cstddef>
#include <string>
#include <string_view>

namespace tagloom {

// U+FFFD, which stands for what is no character.
inline constexpr std::string_view Utf8Replacement = "\xEF\xBF\xBD";

// What stands at the start of a text: a well-formed character of `Length`
// bytes (1..4), or else the maximal subpart of `Length` bytes that could begin
// one; `CutOff` when that subpart is a well-formed start ended by the text.
struct TUtf8Unit {
  std::size_t Length;
  bool WellFormed;
  bool CutOff;
};

// The unit at the start of `bytes`, which must not be empty.
TUtf8Unit NextUtf8Unit(std::string_view bytes);

// Whether every byte of `bytes` belongs to a well-formed UTF-8 character.
bool IsWellFormedUtf8(std::string_view bytes);

// The length of the well-formed start of a character that the end of `bytes`
// cuts off (receiving stopped inside it); 0 when the bytes end otherwise.
std::size_t CutCharacterLength(std::string_view bytes);

// UTF-8 that keeps every well-formed character: each maximal ill-formed
// subsequence becomes U+FFFD, except a well-formed start of a character cut
// off at the very end, which is dropped.
std::string RepairUtf8(std::string_view bytes);

// The scalar value at `pos`, advancing `pos` past it; a byte that starts no
// well-formed character gives U+FFFD and advances by that one byte.
char32_t DecodeUtf8At(std::string_view bytes, std::size_t& pos);

// Appends the UTF-8 form of the scalar value `cp`.
void AppendUtf8(std::string& out, char32_t cp);

}  // namespace tagloom
