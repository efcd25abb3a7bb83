// DecodePageText for every kind of charset name: the first byte picks the
// name, the rest is the page. Whatever the bytes, the result is UTF-8.
#include <cstdlib>
#include <string>

#include "text/page_decode.h"
#include "text/utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  static const char* const Names[] = {
      "",          "Shift_JIS",   "shift_jis", "x-sjis",   "xsjis",       "UTF-8",
      "utf-8",     "UTF8",        "EUC-JP",    "x-euc-jp", "ISO-2022-JP", "windows-31j",
      "Shift_JIS UTF-8", "iso-8859-1", "euc-kr"};
  if (size == 0) return 0;
  const std::string charset = Names[data[0] % (sizeof Names / sizeof Names[0])];
  std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  tagloom::DecodePageText(text, charset);
  if (!tagloom::IsWellFormedUtf8(text)) std::abort();
  return 0;
}
