#include "text/cp932.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define TAGLOOM_FIVE_PAIRS 1
#endif

#include "jconvert/byte_scan.h"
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
  // One step of the loops: a run of at most RunBytes + 15 bytes in, 3 out
  // for each, and a store of sixteen bytes at the end.
  static constexpr std::size_t RunBytes = 256;
  static constexpr std::size_t MaxStep = 3 * (RunBytes + 15) + 16;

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

// The UTF-8 form of each CP932 character, made once from the tables: the
// bytes in the low three bytes, their count in the top one (0: no character).
struct TUtf8Forms {
  std::uint32_t Single[256];
  // Indexed by the two bytes as one number, lead byte high: one look-up a
  // pair, and 0 for any two bytes that are no mapped pair. Only the rows of
  // the lead bytes in use come into the cache.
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
    f.Pairs.resize(0x10000);
    for (int lead = 0; lead < 256; ++lead) {
      const std::uint8_t row = detail::Cp932LeadRow[lead];
      if (row == 0xFF) continue;
      for (int trail = 0; trail < 256; ++trail) {
        const std::uint16_t cp = detail::Cp932Pairs[row * 256 + trail];
        if (cp != 0) f.Pairs[lead << 8 | trail] = Utf8Form(cp);
      }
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

// Writes a code of Cp932FromUnicode: one byte or a pair.
inline char* PutCode(char* w, std::uint16_t code) {
  if (code < 0x100) {
    *w = static_cast<char>(code);
    return w + 1;
  }
  w[0] = static_cast<char>(code >> 8);
  w[1] = static_cast<char>(code & 0xFF);
  return w + 2;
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
  const std::uint32_t* pairs = forms.Pairs.data();
  while (i < size) {
    char* w = stage.Room();
    if constexpr (!Limited) {
      // The common characters a run at a time; anything else one by one below.
      const std::size_t stop = std::min(size, i + TStage::RunBytes);
      while (i < stop) {
        if (p[i] < 0x80) {  // ASCII stays ASCII (the table generator checks it)
          w = jconvert::detail::CopySevenBit(w, p, size, i);
          continue;
        }
        const std::uint32_t single = forms.Single[p[i]];
        if (single != 0) {
          w = PutForm(w, single);
          ++i;
          continue;
        }
        if (i + 1 >= size) break;
        const std::uint32_t pair = pairs[p[i] << 8 | p[i + 1]];
        if (pair == 0) break;
        w = PutForm(w, pair);
        i += 2;
        // Kana and kanji come in runs of pairs.
        while (i + 2 <= stop) {
          const std::uint32_t next = pairs[p[i] << 8 | p[i + 1]];
          if (next == 0) break;
          w = PutForm(w, next);
          i += 2;
        }
      }
      stage.Advance(w);
      if (i >= stop) continue;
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
      form = pairs[b << 8 | trail];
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

// The CP932 form of the well-formed two- or three-byte UTF-8 character at
// `p` (three bytes readable there), with its length; 0 for no form or any
// other bytes, which NextUtf8Unit then reads.
inline std::uint16_t QuickCp932(const unsigned char* p, std::size_t& length) {
  const std::uint32_t v = p[0] | p[1] << 8 | p[2] << 16;
  if ((v & 0xC0C0F0) == 0x8080E0) {
    const std::uint32_t cp = (v & 0x0F) << 12 | (v >> 2 & 0xFC0) | (v >> 16 & 0x3F);
    length = 3;
    // Overlong forms below U+0800 are not well-formed; surrogates have no form.
    return cp < 0x800 ? 0 : detail::Cp932FromUnicode[cp];
  }
  if ((v & 0xC0E0) == 0x80C0) {
    const std::uint32_t cp = (v & 0x1F) << 6 | (v >> 8 & 0x3F);
    length = 2;
    return cp < 0x80 ? 0 : detail::Cp932FromUnicode[cp];
  }
  return 0;
}

#if TAGLOOM_FIVE_PAIRS
bool HasSsse3() {
  static const bool has = __builtin_cpu_supports("ssse3");
  return has;
}

// Writes the pairs of the three-byte characters from `at` on, five (fifteen
// bytes) at a time, while all five have pairs and sixteen bytes can be read,
// up to `stop` at most; moves `at` past them and returns the cursor after
// them. SSSE3 moves the bytes of the five into a lane each, which makes
// their code points at once.
__attribute__((target("ssse3"))) char* FivePairsAtATime(const unsigned char* p, std::size_t size,
                                                        std::size_t stop, std::size_t& at, char* w) {
  std::size_t i = at;  // in a register: the stores to `w` may alias `at`
  const __m128i leadMask = _mm_setr_epi8(-16, -64, -64, -16, -64, -64, -16, -64, -64, -16, -64, -64, -16, -64, -64, 0);
  const __m128i leadForm = _mm_setr_epi8(-32, -128, -128, -32, -128, -128, -32, -128, -128, -32, -128, -128, -32,
                                         -128, -128, 0);  // 1110xxxx 10xxxxxx 10xxxxxx, five times
  const __m128i firsts = _mm_setr_epi8(0, -1, 3, -1, 6, -1, 9, -1, 12, -1, -1, -1, -1, -1, -1, -1);
  const __m128i seconds = _mm_setr_epi8(1, -1, 4, -1, 7, -1, 10, -1, 13, -1, -1, -1, -1, -1, -1, -1);
  const __m128i thirds = _mm_setr_epi8(2, -1, 5, -1, 8, -1, 11, -1, 14, -1, -1, -1, -1, -1, -1, -1);
  while (i + 16 <= size && i < stop) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(v, leadMask), leadForm)) != 0xFFFF) break;
    const __m128i cps = _mm_or_si128(
        _mm_or_si128(_mm_slli_epi16(_mm_and_si128(_mm_shuffle_epi8(v, firsts), _mm_set1_epi16(0x0F)), 12),
                     _mm_slli_epi16(_mm_and_si128(_mm_shuffle_epi8(v, seconds), _mm_set1_epi16(0x3F)), 6)),
        _mm_and_si128(_mm_shuffle_epi8(v, thirds), _mm_set1_epi16(0x3F)));
    // Forms below U+0800 (no bit of 0xF800 set) are overlong, not well-formed.
    const __m128i below0800 = _mm_cmpeq_epi16(_mm_and_si128(cps, _mm_set1_epi16(-2048)), _mm_setzero_si128());
    if ((_mm_movemask_epi8(below0800) & 0x3FF) != 0) break;  // the five lanes
    const std::uint16_t c0 = detail::Cp932FromUnicode[_mm_extract_epi16(cps, 0)];
    const std::uint16_t c1 = detail::Cp932FromUnicode[_mm_extract_epi16(cps, 1)];
    const std::uint16_t c2 = detail::Cp932FromUnicode[_mm_extract_epi16(cps, 2)];
    const std::uint16_t c3 = detail::Cp932FromUnicode[_mm_extract_epi16(cps, 3)];
    const std::uint16_t c4 = detail::Cp932FromUnicode[_mm_extract_epi16(cps, 4)];
    if ((c0 < 0x100) | (c1 < 0x100) | (c2 < 0x100) | (c3 < 0x100) | (c4 < 0x100)) break;  // a single byte, or no form
    // Little-endian: each pair's lead byte goes first.
    const std::uint64_t four = static_cast<std::uint64_t>(__builtin_bswap16(c0)) |
                               static_cast<std::uint64_t>(__builtin_bswap16(c1)) << 16 |
                               static_cast<std::uint64_t>(__builtin_bswap16(c2)) << 32 |
                               static_cast<std::uint64_t>(__builtin_bswap16(c3)) << 48;
    const std::uint16_t fifth = __builtin_bswap16(c4);
    std::memcpy(w, &four, 8);
    std::memcpy(w + 8, &fifth, 2);
    w += 10;
    i += 15;
  }
  at = i;
  return w;
}
#endif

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
    // The common characters a run at a time; anything else one by one below.
    const std::size_t stop = std::min(size, i + TStage::RunBytes);
    while (i < stop) {
      if (p[i] < 0x80) {
        w = jconvert::detail::CopySevenBit(w, p, size, i);
        continue;
      }
      if (i + 3 > size) break;
      std::size_t length = 0;
      const std::uint16_t code = QuickCp932(p + i, length);
      if (code == 0) break;
      w = PutCode(w, code);
      i += length;
      // Kana and kanji come in runs of three-byte characters with pairs:
      // five at a time where the processor can, then one by one.
#if TAGLOOM_FIVE_PAIRS
      if (HasSsse3()) w = FivePairsAtATime(p, size, stop, i, w);
#endif
      while (i + 4 <= stop) {
        std::uint32_t v;  // the first byte lowest, and one byte more than needed
        if constexpr (std::endian::native == std::endian::little) {
          std::memcpy(&v, p + i, 4);
        } else {
          v = p[i] | p[i + 1] << 8 | p[i + 2] << 16;
        }
        if ((v & 0xC0C0F0) != 0x8080E0) break;
        const std::uint32_t cp = (v & 0x0F) << 12 | (v >> 2 & 0xFC0) | (v >> 16 & 0x3F);
        const std::uint16_t pair = cp < 0x800 ? 0 : detail::Cp932FromUnicode[cp];
        if (pair < 0x100) break;
        w[0] = static_cast<char>(pair >> 8);
        w[1] = static_cast<char>(pair & 0xFF);
        w += 2;
        i += 3;
      }
    }
    if (i >= stop) {
      stage.Advance(w);
      continue;
    }
    // No form, a four-byte character, or bytes that are not well-formed UTF-8.
    const TUtf8Unit unit = NextUtf8Unit(block.substr(i));
    if (unit.CutOff && !last) {
      stage.Advance(w);
      break;
    }
    std::uint16_t code = 0;
    if (unit.WellFormed && unit.Length <= 3) {  // CP932 has nothing beyond the BMP
      std::size_t at = i;
      code = detail::Cp932FromUnicode[DecodeUtf8At(block, at)];
    }
    if (code == 0) {
      std::memcpy(w, Cp932GetaMark.data(), 2);
      w += 2;
      ++unmapped;
    } else {
      w = PutCode(w, code);
    }
    stage.Advance(w);
    i += unit.Length;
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
