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

}  // namespace tagloom
