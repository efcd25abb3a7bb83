#include "text/utf8.h"

#include <cstdint>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#endif

namespace tagloom {

namespace {

constexpr char32_t Replacement = 0xFFFD;

}  // namespace

TUtf8Unit NextUtf8Unit(std::string_view bytes) {
  const auto b0 = static_cast<std::uint8_t>(bytes[0]);
  if (b0 < 0x80) return {1, true, false};
  std::size_t length = 0;
  std::uint8_t low = 0x80, high = 0xBF;  // range of the second byte
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    length = 2;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    length = 3;
    if (b0 == 0xE0) low = 0xA0;   // no overlong forms
    if (b0 == 0xED) high = 0x9F;  // no surrogates
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    length = 4;
    if (b0 == 0xF0) low = 0x90;
    if (b0 == 0xF4) high = 0x8F;  // nothing above U+10FFFF
  } else {
    return {1, false, false};
  }
  for (std::size_t i = 1; i < length; ++i) {
    if (i >= bytes.size()) return {i, false, true};
    const auto b = static_cast<std::uint8_t>(bytes[i]);
    const bool fits = i == 1 ? b >= low && b <= high : b >= 0x80 && b <= 0xBF;
    if (!fits) return {i, false, false};
  }
  return {length, true, false};
}

namespace {

// The scalar check: every unit of the bytes well-formed.
bool IsWellFormedScalar(std::string_view bytes) {
  for (std::size_t pos = 0; pos < bytes.size();) {
    // Runs of ASCII are the common case in pages and settings files.
    if (static_cast<std::uint8_t>(bytes[pos]) < 0x80) {
      ++pos;
      continue;
    }
    const TUtf8Unit unit = NextUtf8Unit(bytes.substr(pos));
    if (!unit.WellFormed) return false;
    pos += unit.Length;
  }
  return true;
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define TAGLOOM_UTF8_VECTOR 1

// A check of 32 bytes at a time for the processors that have AVX2. Each byte
// is looked at with the one before it through three 16-entry tables, indexed
// by the high half of the byte before, its low half and the high half of the
// byte itself; each entry holds a bit for every kind of fault that pair can
// show (a lead without its continuation, a continuation too many, overlong
// forms, surrogates, values above U+10FFFF). The AND of the three entries is
// zero where the pair is sound. Whether a byte must be the third or fourth
// of a character comes from the bytes two and three before it. Gives false
// on a fault; `checked` is then unset. On true, `checked` is the count of
// leading bytes (a multiple of 32, less the start of a character that runs
// past them) that are well-formed.
constexpr std::uint8_t TooShort = 1 << 0, TooLong = 1 << 1, Overlong3 = 1 << 2, TooLarge = 1 << 3,
                       Surrogate = 1 << 4, Overlong2 = 1 << 5, TooLarge1000 = 1 << 6,
                       Overlong4 = 1 << 6, TwoConts = 1 << 7;
constexpr std::uint8_t Carry = TooShort | TooLong | TwoConts;

__attribute__((target("avx2"))) __m256i Table(std::uint8_t e0, std::uint8_t e1, std::uint8_t e2,
                                              std::uint8_t e3, std::uint8_t e4, std::uint8_t e5,
                                              std::uint8_t e6, std::uint8_t e7, std::uint8_t e8,
                                              std::uint8_t e9, std::uint8_t e10, std::uint8_t e11,
                                              std::uint8_t e12, std::uint8_t e13, std::uint8_t e14,
                                              std::uint8_t e15) {
  return _mm256_setr_epi8(e0, e1, e2, e3, e4, e5, e6, e7, e8, e9, e10, e11, e12, e13, e14, e15, e0, e1,
                          e2, e3, e4, e5, e6, e7, e8, e9, e10, e11, e12, e13, e14, e15);
}

__attribute__((target("avx2"))) __m256i HighNibbles(__m256i v) {
  return _mm256_and_si256(_mm256_srli_epi16(v, 4), _mm256_set1_epi8(0x0F));
}

__attribute__((target("avx2"))) bool IsWellFormedAvx2(std::string_view bytes, std::size_t& checked) {
  const __m256i byte1High = Table(TooLong, TooLong, TooLong, TooLong, TooLong, TooLong, TooLong, TooLong,
                                  TwoConts, TwoConts, TwoConts, TwoConts, TooShort | Overlong2, TooShort,
                                  TooShort | Overlong3 | Surrogate,
                                  TooShort | TooLarge | TooLarge1000 | Overlong4);
  constexpr std::uint8_t Large = Carry | TooLarge | TooLarge1000;
  const __m256i byte1Low = Table(Carry | Overlong3 | Overlong2 | Overlong4, Carry | Overlong2, Carry, Carry,
                                 Carry | TooLarge, Large, Large, Large, Large, Large, Large, Large, Large,
                                 Large | Surrogate, Large, Large);
  const __m256i byte2High =
      Table(TooShort, TooShort, TooShort, TooShort, TooShort, TooShort, TooShort, TooShort,
            TooLong | Overlong2 | TwoConts | Overlong3 | TooLarge1000 | Overlong4,
            TooLong | Overlong2 | TwoConts | Overlong3 | TooLarge, TooLong | Overlong2 | TwoConts | Surrogate | TooLarge,
            TooLong | Overlong2 | TwoConts | Surrogate | TooLarge, TooShort, TooShort, TooShort, TooShort);
  const __m256i lowNibble = _mm256_set1_epi8(0x0F);
  // A lead in the last three places whose character runs past the block.
  const __m256i incompleteAbove = _mm256_setr_epi8(
      -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
      -1, -1, -1, static_cast<char>(0xEF), static_cast<char>(0xDF), static_cast<char>(0xBF));
  const std::size_t blocks = bytes.size() / 32 * 32;
  __m256i error = _mm256_setzero_si256(), previous = _mm256_setzero_si256(),
          previousIncomplete = _mm256_setzero_si256();
  for (std::size_t pos = 0; pos < blocks; pos += 32) {
    const __m256i input = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes.data() + pos));
    if (_mm256_movemask_epi8(input) == 0) {
      // All ASCII: only a character cut off at the end of the block before is a fault.
      error = _mm256_or_si256(error, previousIncomplete);
      previousIncomplete = _mm256_setzero_si256();
    } else {
      // The bytes one, two and three places before each byte.
      const __m256i joined = _mm256_permute2x128_si256(previous, input, 0x21);
      const __m256i prev1 = _mm256_alignr_epi8(input, joined, 15);
      const __m256i prev2 = _mm256_alignr_epi8(input, joined, 14);
      const __m256i prev3 = _mm256_alignr_epi8(input, joined, 13);
      const __m256i pairs = _mm256_and_si256(
          _mm256_and_si256(_mm256_shuffle_epi8(byte1High, HighNibbles(prev1)),
                           _mm256_shuffle_epi8(byte1Low, _mm256_and_si256(prev1, lowNibble))),
          _mm256_shuffle_epi8(byte2High, HighNibbles(input)));
      const __m256i thirdOrFourth = _mm256_or_si256(_mm256_subs_epu8(prev2, _mm256_set1_epi8(0x60)),
                                                    _mm256_subs_epu8(prev3, _mm256_set1_epi8(0x70)));
      const __m256i mustContinue = _mm256_and_si256(thirdOrFourth, _mm256_set1_epi8(static_cast<char>(0x80)));
      error = _mm256_or_si256(error, _mm256_xor_si256(mustContinue, pairs));
      previousIncomplete = _mm256_subs_epu8(input, incompleteAbove);
    }
    previous = input;
  }
  if (!_mm256_testz_si256(error, error)) return false;
  // The last character of the blocks may run on past them: leave it to the
  // scalar check, from its lead.
  checked = blocks;
  for (std::size_t back = 1; back <= 3 && back <= blocks; ++back) {
    const auto b = static_cast<std::uint8_t>(bytes[blocks - back]);
    if ((b & 0xC0) == 0x80) continue;  // a continuation
    if (b >= 0xC0) checked = blocks - back;
    break;
  }
  return true;
}

const bool HasAvx2 = __builtin_cpu_supports("avx2");
#endif

}  // namespace

bool IsWellFormedUtf8(std::string_view bytes) {
#ifdef TAGLOOM_UTF8_VECTOR
  if (HasAvx2 && bytes.size() >= 64) {
    std::size_t checked = 0;
    return IsWellFormedAvx2(bytes, checked) && IsWellFormedScalar(bytes.substr(checked));
  }
#endif
  return IsWellFormedScalar(bytes);
}

std::size_t CutCharacterLength(std::string_view bytes) {
  for (std::size_t back = 1; back <= 3 && back <= bytes.size(); ++back) {
    const auto b = static_cast<std::uint8_t>(bytes[bytes.size() - back]);
    if ((b & 0xC0) == 0x80) continue;  // a continuation: the lead is further back
    return NextUtf8Unit(bytes.substr(bytes.size() - back)).CutOff ? back : 0;
  }
  return 0;
}

std::string RepairUtf8(std::string_view bytes) {
  // Mostly there is nothing to repair.
  const std::size_t whole = bytes.size() - CutCharacterLength(bytes);
  if (IsWellFormedUtf8(bytes.substr(0, whole))) return std::string(bytes.substr(0, whole));
  std::string out;
  out.reserve(bytes.size());
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    const TUtf8Unit unit = NextUtf8Unit(bytes.substr(pos));
    if (unit.CutOff) break;  // receiving stopped inside this character
    if (unit.WellFormed) {
      out.append(bytes.substr(pos, unit.Length));
    } else {
      out.append(Utf8Replacement);
    }
    pos += unit.Length;
  }
  return out;
}

char32_t DecodeUtf8At(std::string_view bytes, std::size_t& pos) {
  const TUtf8Unit unit = NextUtf8Unit(bytes.substr(pos));
  if (!unit.WellFormed) {
    ++pos;
    return Replacement;
  }
  const auto b0 = static_cast<std::uint8_t>(bytes[pos]);
  static constexpr std::uint8_t LeadMask[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
  char32_t cp = b0 & LeadMask[unit.Length];
  for (std::size_t i = 1; i < unit.Length; ++i)
    cp = (cp << 6) | (static_cast<std::uint8_t>(bytes[pos + i]) & 0x3F);
  pos += unit.Length;
  return cp;
}

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace tagloom
