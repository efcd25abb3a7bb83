#include "text/cp932.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "text/cp932_tables.h"
#include "text/utf8.h"

namespace tagloom {

namespace {

constexpr char32_t Replacement = 0xFFFD;
constexpr std::size_t NoLimit = std::numeric_limits<std::size_t>::max();

// What counts as a pair when it is not in the table: an unmapped pair is one
// bad character, a lead byte before any other byte a bad byte on its own.
bool IsLeadByte(std::uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
bool IsTrailByte(std::uint8_t b) { return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC); }

// Bytes appended to a text through a small buffer, so that the loops keep
// their cursor in a register.
class TStage {
 public:
  static constexpr std::size_t MaxStep = 8;

  explicit TStage(std::string& text) : FText(text) {}
  ~TStage() { Flush(); }
  TStage(const TStage&) = delete;
  TStage& operator=(const TStage&) = delete;

  // Room for MaxStep more bytes.
  char* Room() {
    if (FBuffer + sizeof FBuffer - FCursor < static_cast<std::ptrdiff_t>(MaxStep)) Flush();
    return FCursor;
  }
  void Advance(char* w) { FCursor = w; }
  std::size_t Size() const { return FText.size() + static_cast<std::size_t>(FCursor - FBuffer); }

 private:
  void Flush() {
    FText.append(FBuffer, static_cast<std::size_t>(FCursor - FBuffer));
    FCursor = FBuffer;
  }

  std::string& FText;
  char FBuffer[8192];
  char* FCursor = FBuffer;
};

// Writes the BMP scalar value `cp`.
char* PutUtf8(char* w, char32_t cp) {
  if (cp < 0x80) {
    *w++ = static_cast<char>(cp);
  } else if (cp < 0x800) {
    *w++ = static_cast<char>(0xC0 | (cp >> 6));
    *w++ = static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    *w++ = static_cast<char>(0xE0 | (cp >> 12));
    *w++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *w++ = static_cast<char>(0x80 | (cp & 0x3F));
  }
  return w;
}

// True when the eight bytes at `p` are all ASCII.
bool Ascii8(const unsigned char* p) {
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);
  return (word & 0x8080808080808080ULL) == 0;
}

// The UTF-8 form of each CP932 character, made once from the tables: the
// bytes in the low three bytes, their count in the top one (0: no character).
struct TUtf8Forms {
  std::uint32_t Single[256];
  std::vector<std::uint32_t> Pairs;
};

std::uint32_t Utf8Form(char32_t cp) {
  unsigned char bytes[4] = {};
  const auto length = static_cast<std::uint32_t>(PutUtf8(reinterpret_cast<char*>(bytes), cp) -
                                                  reinterpret_cast<char*>(bytes));
  return bytes[0] | bytes[1] << 8 | bytes[2] << 16 | length << 24;
}

const TUtf8Forms& Utf8Forms() {
  static const TUtf8Forms forms = [] {
    TUtf8Forms f{};
    for (int b = 0; b < 256; ++b) {
      const std::uint16_t single = detail::Cp932Single[b];
      f.Single[b] = single == detail::Cp932Lead ? 0 : Utf8Form(single == detail::Cp932None ? Replacement : single);
    }
    f.Pairs.resize(detail::Cp932LeadCount * 256);
    for (std::size_t i = 0; i < f.Pairs.size(); ++i) {
      if (detail::Cp932Pairs[i] != 0) f.Pairs[i] = Utf8Form(detail::Cp932Pairs[i]);
    }
    return f;
  }();
  return forms;
}

// Stores a form made by Utf8Form; returns the cursor after its bytes.
inline char* PutForm(char* w, std::uint32_t form) {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(w, &form, 4);  // the fourth byte is overwritten by what follows
  } else {
    w[0] = static_cast<char>(form);
    w[1] = static_cast<char>(form >> 8);
    w[2] = static_cast<char>(form >> 16);
  }
  return w + (form >> 24);
}

// Reads CP932 onto `out` until the bytes end, the next character would take
// `out` past `limit` bytes, or (in a block that is not the last) only a lead
// byte is left; gives the count of bytes read.
template <bool Limited>
std::size_t ReadCp932(std::string_view bytes, bool last, TCutCharacter cut, std::size_t limit, std::string& out) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t size = bytes.size();
  const TUtf8Forms& forms = Utf8Forms();
  TStage stage(out);
  std::size_t i = 0;
  while (i < size) {
    char* w = stage.Room();
    if (!Limited && i + 8 <= size && Ascii8(p + i)) {
      std::memcpy(w, p + i, 8);
      stage.Advance(w + 8);
      i += 8;
      continue;
    }
    const std::uint8_t b = p[i];
    std::uint32_t form = forms.Single[b];
    std::size_t length = 1;
    if (form == 0) {  // a lead byte
      if (i + 1 >= size) {  // cut off by the end
        if (!last) break;
        if (cut == TCutCharacter::Replace && (!Limited || stage.Size() + 3 <= limit)) {
          stage.Advance(PutUtf8(w, Replacement));
          i = size;
        }
        break;
      }
      const std::uint8_t trail = p[i + 1];
      form = forms.Pairs[detail::Cp932LeadRow[b] * 256 + trail];
      if (form != 0) {
        length = 2;
      } else {
        form = Utf8Form(Replacement);
        length = IsLeadByte(b) && IsTrailByte(trail) ? 2 : 1;
      }
    }
    if (Limited && stage.Size() + (form >> 24) > limit) break;
    stage.Advance(PutForm(w, form));
    i += length;
  }
  return i;
}

// The scalar value of a well-formed two- or three-byte UTF-8 character of
// the common kinds at `p` (`left` bytes there), with its length; 0 for any
// other case, which NextUtf8Unit then reads.
inline std::size_t QuickUtf8(const unsigned char* p, std::size_t left, char32_t& cp) {
  const unsigned char b0 = p[0];
  if (b0 >= 0xE1 && b0 <= 0xEF && b0 != 0xED && left >= 3 && (p[1] & 0xC0) == 0x80 && (p[2] & 0xC0) == 0x80) {
    cp = static_cast<char32_t>(b0 & 0x0F) << 12 | static_cast<char32_t>(p[1] & 0x3F) << 6 | (p[2] & 0x3F);
    return 3;
  }
  if (b0 >= 0xC2 && b0 <= 0xDF && left >= 2 && (p[1] & 0xC0) == 0x80) {
    cp = static_cast<char32_t>(b0 & 0x1F) << 6 | (p[1] & 0x3F);
    return 2;
  }
  return 0;
}

}  // namespace

std::string Cp932ToUtf8(std::string_view bytes, TCutCharacter cut) {
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 2 + 16);
  ReadCp932<false>(bytes, true, cut, NoLimit, out);
  return out;
}

std::size_t Cp932BytesRead(std::string_view bytes, std::size_t utf8Length) {
  std::string out;
  return ReadCp932<true>(bytes, true, TCutCharacter::Drop, utf8Length, out);
}

std::size_t Cp932ToUtf8Block(std::string_view block, bool last, TCutCharacter cut, std::string& out) {
  const std::size_t read = ReadCp932<false>(block, last, cut, NoLimit, out);
  return last ? block.size() : read;
}

std::size_t Utf8ToCp932Block(std::string_view block, bool last, std::string& out, std::size_t& unmapped) {
  const auto* p = reinterpret_cast<const unsigned char*>(block.data());
  const std::size_t size = block.size();
  TStage stage(out);
  std::size_t i = 0;
  while (i < size) {
    char* w = stage.Room();
    if (p[i] < 0x80) {
      if (i + 8 <= size && Ascii8(p + i)) {
        std::memcpy(w, p + i, 8);
        stage.Advance(w + 8);
        i += 8;
      } else {
        *w = static_cast<char>(p[i++]);
        stage.Advance(w + 1);
      }
      continue;
    }
    char32_t cp = 0;
    std::size_t length = QuickUtf8(p + i, size - i, cp);
    std::uint16_t code = 0;
    if (length != 0) {
      code = detail::Cp932FromUnicode[cp];
    } else {
      const TUtf8Unit unit = NextUtf8Unit(block.substr(i));
      if (unit.CutOff && !last) break;
      length = unit.Length;
      std::size_t at = i;
      // Anything well-formed that QuickUtf8 passes over is beyond the BMP,
      // where CP932 has nothing, or an E0 or ED form.
      if (unit.WellFormed && unit.Length == 3) code = detail::Cp932FromUnicode[DecodeUtf8At(block, at)];
    }
    if (code == 0) {
      std::memcpy(w, Cp932GetaMark.data(), 2);
      w += 2;
      ++unmapped;
    } else if (code < 0x100) {
      *w++ = static_cast<char>(code);
    } else {
      *w++ = static_cast<char>(code >> 8);
      *w++ = static_cast<char>(code & 0xFF);
    }
    stage.Advance(w);
    i += length;
  }
  return i;
}

std::string Utf8ToCp932(std::string_view utf8, std::size_t& unmapped) {
  std::string out;
  out.reserve(utf8.size());
  Utf8ToCp932Block(utf8, true, out, unmapped);
  return out;
}

}  // namespace tagloom
