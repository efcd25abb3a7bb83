#include "text/cp932.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "text/general_error.h"

namespace tagloom {

namespace {

constexpr std::string_view Replacement = "\xEF\xBF\xBD";  // U+FFFD

bool IsLeadByte(std::uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
bool IsTrailByte(std::uint8_t b) { return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC); }

class TIconv {
 public:
  TIconv(const char* to, const char* from) : FHandle(iconv_open(to, from)) {
    if (FHandle == reinterpret_cast<iconv_t>(-1)) throw EGeneralError("no converter from CP932");
  }
  ~TIconv() { iconv_close(FHandle); }
  TIconv(const TIconv&) = delete;
  TIconv& operator=(const TIconv&) = delete;
  iconv_t Get() const { return FHandle; }

 private:
  iconv_t FHandle;
};

// Reads `bytes` as CP932 onto `out` until they end or the next character
// would take `out` past `limit` bytes; gives the count of bytes read.
std::size_t ReadCp932(std::string_view bytes, TCutCharacter cut, std::size_t limit,
                      std::string& out) {
  TIconv converter("UTF-8", "CP932");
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
    // EILSEQ: the byte at `in` starts no character the table knows.
    if (out.size() + Replacement.size() > limit) break;
    const auto lead = static_cast<std::uint8_t>(in[0]);
    const std::size_t skip =
        inLeft >= 2 && IsLeadByte(lead) && IsTrailByte(static_cast<std::uint8_t>(in[1])) ? 2 : 1;
    out.append(Replacement);
    in += skip;
    inLeft -= skip;
  }
  return bytes.size() - inLeft;
}

}  // namespace

std::string Cp932ToUtf8(std::string_view bytes, TCutCharacter cut) {
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 2 + 16);
  ReadCp932(bytes, cut, std::string::npos, out);
  return out;
}

std::size_t Cp932BytesRead(std::string_view bytes, std::size_t utf8Length) {
  std::string out;
  return ReadCp932(bytes, TCutCharacter::Drop, utf8Length, out);
}

}  // namespace tagloom
