#include "text/iconv_reader.h"

#include <iconv.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>

#include "text/iconv_handle.h"
#include "text/utf8.h"

namespace tagloom {

namespace {

// The UTF-8 text of each byte from 0x80 on, as iconv reads it alone: at most
// three bytes (every character of these code pages is in the BMP).
struct TByteText {
  char Bytes[3];
  std::uint8_t Length;
};
using TByteTable = std::array<TByteText, 128>;

// The UTF-8 text of a byte the decoder refuses: as `fill` has it, else U+FFFD.
std::string FilledByte(unsigned char byte, const TByteFill* fill) {
  std::string text;
  if (fill && byte >= 0x80 && (*fill)[byte - 0x80] != 0) {
    AppendUtf8(text, (*fill)[byte - 0x80]);
  } else {
    text = Utf8Replacement;
  }
  return text;
}

TByteTable MakeByteTable(const char* from, const TByteFill* fill) {
  TByteTable table;
  TIconv converter("UTF-8", from);
  for (std::size_t b = 0x80; b <= 0xFF; ++b) {
    char byte = static_cast<char>(b);
    char buffer[16];
    iconv(converter.Get(), nullptr, nullptr, nullptr, nullptr);  // each byte alone, from the first state
    char* in = &byte;
    std::size_t inLeft = 1;
    char* next = buffer;
    std::size_t outLeft = sizeof buffer;
    const bool read = iconv(converter.Get(), &in, &inLeft, &next, &outLeft) != static_cast<std::size_t>(-1) &&
                      iconv(converter.Get(), nullptr, nullptr, &next, &outLeft) != static_cast<std::size_t>(-1);
    const std::string filled = FilledByte(static_cast<unsigned char>(b), fill);
    std::string_view text(buffer, next - buffer);
    if (!read || text.empty() || text.size() > 3) text = filled.size() <= 3 ? filled : Utf8Replacement;
    TByteText& entry = table[b - 0x80];
    std::memcpy(entry.Bytes, text.data(), text.size());
    entry.Length = static_cast<std::uint8_t>(text.size());
  }
  return table;
}

// The table of `from` and `fill`, made at its first use and kept; the build
// run's threads share it.
const TByteTable& ByteTable(const char* from, const TByteFill* fill) {
  static std::mutex guard;
  static std::map<std::pair<std::string, const TByteFill*>, TByteTable> tables;
  const std::lock_guard lock(guard);
  auto key = std::make_pair(std::string(from), fill);
  auto found = tables.find(key);
  if (found == tables.end()) found = tables.emplace(std::move(key), MakeByteTable(from, fill)).first;
  return found->second;
}

// Bytes from `pos` on below 0x80, eight at a time.
std::size_t AsciiRunEnd(std::string_view bytes, std::size_t pos) {
  for (; pos + 8 <= bytes.size(); pos += 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes.data() + pos, 8);
    if (word & 0x8080808080808080u) break;
  }
  while (pos < bytes.size() && static_cast<unsigned char>(bytes[pos]) < 0x80) ++pos;
  return pos;
}

}  // namespace

void ReadSingleByteWithIconv(std::string_view bytes, const char* from, std::string& out, const TByteFill* fill) {
  const TByteTable& table = ByteTable(from, fill);
  const std::size_t start = out.size();
  // Room for the longest reading: two bytes more for each byte from 0x80 on.
  std::size_t high = 0, pos = 0;
  for (; pos + 8 <= bytes.size(); pos += 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes.data() + pos, 8);
    high += static_cast<std::size_t>(std::popcount(word & 0x8080808080808080u));
  }
  for (; pos < bytes.size(); ++pos) high += static_cast<unsigned char>(bytes[pos]) >> 7;
  out.resize(start + bytes.size() + 2 * high + 2);
  char* write = out.data() + start;
  for (pos = 0; pos < bytes.size();) {
    const std::size_t end = AsciiRunEnd(bytes, pos);
    std::memcpy(write, bytes.data() + pos, end - pos);
    write += end - pos;
    for (pos = end; pos < bytes.size() && static_cast<unsigned char>(bytes[pos]) >= 0x80; ++pos) {
      const TByteText& entry = table[static_cast<unsigned char>(bytes[pos]) - 0x80];
      std::memcpy(write, entry.Bytes, 3);  // room for three is there; the length counts
      write += entry.Length;
    }
  }
  out.resize(write - out.data());
}

void ReadWithIconv(std::string_view bytes, const char* from, TInvalidLength invalidLength, TCutCharacter cut,
                   std::string& out, const TByteFill* fill) {
  TIconv converter("UTF-8", from);
  char buffer[4096];
  char* in = const_cast<char*>(bytes.data());  // iconv's interface; the bytes are only read
  std::size_t inLeft = bytes.size();
  while (inLeft > 0) {
    char* next = buffer;
    std::size_t outLeft = sizeof buffer;
    const std::size_t rc = iconv(converter.Get(), &in, &inLeft, &next, &outLeft);
    out.append(buffer, next - buffer);
    if (rc != static_cast<std::size_t>(-1)) break;
    if (errno == E2BIG) {
      if (next == buffer) break;  // no room for one character: never so, but no loop without progress
      continue;
    }
    if (errno == EINVAL) {  // a character cut off at the end
      if (cut == TCutCharacter::Replace) {
        out.append(Utf8Replacement);
        inLeft = 0;
      }
      break;
    }
    // EILSEQ: the bytes at `in` start no character the decoder knows. What
    // it holds back from before them (windows-1255 keeps each letter for a
    // combining mark) comes first.
    next = buffer;
    outLeft = sizeof buffer;
    if (iconv(converter.Get(), nullptr, nullptr, &next, &outLeft) == static_cast<std::size_t>(-1)) break;
    out.append(buffer, next - buffer);
    const std::size_t skip = std::clamp<std::size_t>(invalidLength({in, inLeft}), 1, inLeft);
    out.append(skip == 1 ? FilledByte(static_cast<unsigned char>(*in), fill) : std::string(Utf8Replacement));
    in += skip;
    inLeft -= skip;
  }
  if (inLeft == 0) {
    // What a decoder holds back for a sign that may still follow (windows-1255
    // keeps each letter for a combining mark) comes out on a call without input.
    char* next = buffer;
    std::size_t outLeft = sizeof buffer;
    if (iconv(converter.Get(), nullptr, nullptr, &next, &outLeft) != static_cast<std::size_t>(-1)) {
      out.append(buffer, next - buffer);
    }
  }
}

}  // namespace tagloom
