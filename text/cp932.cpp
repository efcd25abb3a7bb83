#include "text/cp932.h"

#include <cstdint>

#include "text/iconv_reader.h"

namespace tagloom {

namespace {

bool IsLeadByte(std::uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
bool IsTrailByte(std::uint8_t b) { return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC); }

// A lead byte with a trail byte is one character even where the table maps
// no character to the pair; any other byte stands alone.
std::size_t InvalidLength(std::string_view rest) {
  return rest.size() >= 2 && IsLeadByte(static_cast<std::uint8_t>(rest[0])) &&
                 IsTrailByte(static_cast<std::uint8_t>(rest[1]))
             ? 2
             : 1;
}

std::size_t ReadCp932(std::string_view bytes, TCutCharacter cut, std::size_t limit,
                      std::string& out) {
  return ReadWithIconv(bytes, "CP932", InvalidLength, cut, limit, out);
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
