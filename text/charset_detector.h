#pragma once
// The charset detector's guess at the encoding of bytes that declare none
// (uchardet), read through a table of the names it gives.

#include <optional>
#include <string_view>

#include "text/encoding_labels.h"

namespace tagloom {

enum class TDetectorAnswer : unsigned char {
  None,      // no guess, or an encoding browsers do not decode
  Japanese,  // ISO-2022-JP, EUC-JP or Shift_JIS (in `Encoding`): the Japanese code detection knows them better
  Encoding,  // an encoding of the web's, in `Encoding`
};

struct TDetectedCharset {
  TDetectorAnswer Answer = TDetectorAnswer::None;
  std::optional<TEncoding> Encoding;
};

// What the detector's name `name` means (ASCII case ignored): its own names
// are not the web's labels ("UHC" is EUC-KR, "MAC-CYRILLIC" x-mac-cyrillic,
// "ISO-8859-1" windows-1252), and some name encodings no browser decodes
// ("EUC-TW", "IBM855", "ISO-2022-KR", "VISCII"), which are no answer, as is
// "UTF-8" (asked only of bytes that are not UTF-8).
TDetectedCharset ReadDetectorName(std::string_view name);

// The detector's guess for `bytes`. No answer when it has none or fails.
TDetectedCharset DetectCharset(std::string_view bytes);

}  // namespace tagloom
