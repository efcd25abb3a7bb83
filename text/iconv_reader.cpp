#include "text/iconv_reader.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>

#include "text/general_error.h"

namespace tagloom {

namespace {

constexpr std::string_view Replacement = "\xEF\xBF\xBD";  // U+FFFD

class TIconv {
 public:
  explicit TIconv(const char* from) : FHandle(iconv_open("UTF-8", from)) {
    if (FHandle == reinterpret_cast<iconv_t>(-1)) {
      throw EGeneralError(std::string("no converter from ") + from);
    }
  }
  ~TIconv() { iconv_close(FHandle); }
  TIconv(const TIconv&) = delete;
  TIconv& operator=(const TIconv&) = delete;
  iconv_t Get() const { return FHandle; }

 private:
  iconv_t FHandle;
};

}  // namespace

std::size_t ReadWithIconv(std::string_view bytes, const char* from, TInvalidLength invalidLength,
                          TCutCharacter cut, std::size_t limit, std::string& out) {
  TIconv converter(from);
  char buffer[4096];
  char* in = const_cast<char*>(bytes.data());  // iconv's interface; the bytes are only read
  std::size_t inLeft = bytes.size();
  while (inLeft > 0 && out.size() < limit) {
    char* next = buffer;
    std::size_t outLeft = std::min(sizeof buffer, limit - out.size());
    const std::size_t rc = iconv(converter.Get(), &in, &inLeft, &next, &outLeft);
    out.append(buffer, next - buffer);
    if (rc != static_cast<std::size_t>(-1)) break;
    if (errno == E2BIG) {
      // A full buffer, or the next character would pass the limit.
      if (next == buffer) break;
      continue;
    }
    if (errno == EINVAL) {  // a character cut off at the end
      if (cut == TCutCharacter::Replace && out.size() + Replacement.size() <= limit) {
        out.append(Replacement);
        inLeft = 0;
      }
      break;
    }
    // EILSEQ: the bytes at `in` start no character the decoder knows.
    if (out.size() + Replacement.size() > limit) break;
    const std::size_t skip = std::clamp<std::size_t>(invalidLength({in, inLeft}), 1, inLeft);
    out.append(Replacement);
    in += skip;
    inLeft -= skip;
  }
  return bytes.size() - inLeft;
}

}  // namespace tagloom
