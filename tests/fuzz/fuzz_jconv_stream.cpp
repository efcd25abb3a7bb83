// tagloom-jconv's conversions block by block over arbitrary bytes: the
// first byte picks one of the twelve directions, the second the block
// length, the rest is the text. Cut into blocks, the text must convert to
// the same bytes, and the same count of geta marks, as in one block.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <string_view>

#include "tools/jconv_stream.h"

namespace {

using tagloom::TTextCode;

void Check(bool holds) {
  if (!holds) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  if (size < 2) return 0;
  constexpr TTextCode Codes[] = {TTextCode::Jis, TTextCode::Euc, TTextCode::Sjis, TTextCode::Utf8};
  const TTextCode from = Codes[data[0] % 4];
  const TTextCode to = Codes[(data[0] % 4 + 1 + data[0] / 4 % 3) % 4];  // never `from`
  const std::size_t step = data[1] % 16 + 1;
  const std::string_view text(reinterpret_cast<const char*>(data) + 2, size - 2);

  tagloom::TStreamConversion whole(from, to);
  std::string expected;
  whole.Convert(text, true, expected);

  tagloom::TStreamConversion blocks(from, to);
  std::string out, held;
  for (std::size_t at = 0;;) {
    const std::size_t end = std::min(text.size(), at + step);
    held.append(text.substr(at, end - at));
    at = end;
    const bool last = at == text.size();
    held.erase(0, blocks.Convert(held, last, out));
    if (last) break;
    Check(held.size() <= 3);
  }
  Check(held.empty());
  Check(out == expected);
  Check(blocks.Unmapped() == whole.Unmapped());
  return 0;
}
