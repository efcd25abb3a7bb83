/*
 * Converts CP932 bytes to UTF-8 through iconv, one buffer at a time. Bytes that cannot be
 * converted become U+FFFD and the loop goes on behind them, while a character cut off at the end
 * is replaced or dropped as the caller chooses.
 */
#include "common/cp932.h"

#include <iconv.h>

#include <cerrno>
#include <cstdint>

#include "common/general_error.h"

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

}  // namespace

std::string Cp932ToUtf8(std::string_view bytes, ECutCharacter cut) {
  TIconv converter("UTF-8", "CP932");
  std::string out;
  // Two-byte characters mostly grow to three bytes, so 20 bytes of them need about 30; the string
  // still grows if more is needed.
  out.reserve(bytes.size() + bytes.size() / 2 + 16);
  char buffer[4096];
  char* in = const_cast<char*>(bytes.data());  // iconv's interface; the bytes are only read
  std::size_t inLeft = bytes.size();
  while (inLeft > 0) {
    char* next = buffer;
    std::size_t outLeft = sizeof buffer;
    const std::size_t rc = iconv(converter.Get(), &in, &inLeft, &next, &outLeft);
    // Appended before the result is checked, because iconv may have converted some characters
    // before it stopped.
    out.append(buffer, next - buffer);
    if (rc != static_cast<std::size_t>(-1)) break;
    // The buffer was full; iconv has already advanced `in` and `inLeft`, so the next round resumes
    // there.
    if (errno == E2BIG) continue;
    if (errno == EINVAL) {  // a character cut off at the end
      if (cut == ECutCharacter::Replace) out.append(Replacement);
      break;
    }
    // EILSEQ: the byte at `in` starts no character the table knows.
    const auto lead = static_cast<std::uint8_t>(in[0]);
    // A whole pair is skipped only if its second byte could be a trail byte: after 0x81 0x20 just
    // one byte goes, and the space is kept.
    const std::size_t skip =
        inLeft >= 2 && IsLeadByte(lead) && IsTrailByte(static_cast<std::uint8_t>(in[1])) ? 2 : 1;
    out.append(Replacement);
    in += skip;
    inLeft -= skip;
  }
  return out;
}

}  // namespace tagloom
