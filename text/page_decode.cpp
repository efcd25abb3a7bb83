#include "text/page_decode.h"


#include "jconvert/jconvert.h"
#include "text/ascii.h"
#include "text/cp932.h"
#include "text/utf8.h"

namespace tagloom {

void DecodePageText(std::string& text, const std::string& charset) {
  if (ContainsIgnoreCase(charset, "SHIFT_JIS") || ContainsIgnoreCase(charset, "XSJIS")) {
    text = Cp932ToUtf8(text);
  } else if (ContainsIgnoreCase(charset, "UTF-8")) {
    text = RepairUtf8(text);
  } else if (ContainsIgnoreCase(charset, "EUC")) {
    text = Cp932ToUtf8(jconvert::EucToSjis(text));
  } else {
    text = Cp932ToUtf8(jconvert::ConvertJapaneseCode(text, jconvert::jcSjis));
  }
}

}  // namespace tagloom
