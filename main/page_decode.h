#pragma once
// Page text decoding: the received text of a page, brought into UTF-8 by the
// character set it declares.

#include <string>
#include <string_view>

namespace tagloom {

// Replaces `text` by its UTF-8 form, chosen by the first word that `charset`
// contains (letters compared without case): "Shift_JIS" or "xsjis" read the
// text as CP932; "UTF-8" keeps it as UTF-8 (repaired); "euc" goes through
// jconvert::EucToSjis; anything else through jconvert::ConvertJapaneseCode to
// Shift_JIS. The Shift_JIS results are then read as CP932.
void DecodePageText(std::string& text, const std::string& charset);

// UTF-8 that keeps every well-formed character: each maximal ill-formed
// subsequence becomes U+FFFD, except a well-formed start of a character cut
// off at the very end, which is dropped.
std::string RepairUtf8(std::string_view bytes);

// Whether every byte of `bytes` belongs to a well-formed UTF-8 character.
bool IsWellFormedUtf8(std::string_view bytes);

}  // namespace tagloom
