#pragma once
// Internal to jconvert: the byte arithmetic of the pair transforms and the
// half-width kana widening, inline for the conversion loops. All arithmetic
// is on bytes, modulo 256; nothing is validated.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "jconvert/jconvert.h"

namespace jconvert::detail {

struct TPair {
  std::uint8_t First;
  std::uint8_t Second;
};

constexpr TPair JisToSjisPair(std::uint8_t j1, std::uint8_t j2) {
  const std::uint8_t base = static_cast<std::uint8_t>(static_cast<std::uint8_t>(j1 + 1) >> 1);
  const std::uint8_t s1 = static_cast<std::uint8_t>(base + (j1 < 0x5F ? 0x70 : 0xB0));
  const std::uint8_t add = (j1 & 1) == 0 ? 0x7E : (j2 <= 0x5F ? 0x1F : 0x20);
  return {s1, static_cast<std::uint8_t>(j2 + add)};
}

constexpr TPair SjisToJisPair(std::uint8_t s1, std::uint8_t s2) {
  std::uint8_t j1 = static_cast<std::uint8_t>(2 * (s1 - (s1 < 0xA0 ? 0x70 : 0xB0)));
  if (s2 < 0x9F) --j1;
  const std::uint8_t sub = s2 >= 0x9F ? 0x7E : (s2 >= 0x80 ? 0x20 : 0x1F);
  return {j1, static_cast<std::uint8_t>(s2 - sub)};
}

// The geta mark, written for a character that has no place in the target
// code (a kana byte without a full-width counterpart, a Shift_JIS pair
// outside JIS X 0208 and the NEC rows).
inline constexpr TPair GetaMark = {0x22, 0x2E};

// Whether both bytes of a JIS pair lie in 0x21..0x7E, the rows and cells of
// the two-byte set (EUC-JP: the same with the top bits set).
constexpr bool IsJisPair(TPair pair) {
  return static_cast<std::uint8_t>(pair.First - 0x21) < 0x5E && static_cast<std::uint8_t>(pair.Second - 0x21) < 0x5E;
}

// The JIS pair, for EUC-JP or JIS output, of a Shift_JIS pair that the
// arithmetic puts outside the two-byte set: that of the IBM extension's
// equivalent, else the geta mark, which `unmapped` counts.
TPair UnplacedSjisToJis(std::uint8_t s1, std::uint8_t s2, std::size_t& unmapped);

// SjisToJisPair for EUC-JP or JIS output: every pair that the arithmetic
// places keeps its bytes, the others go through UnplacedSjisToJis.
inline TPair SjisToPlacedJis(std::uint8_t s1, std::uint8_t s2, std::size_t& unmapped) {
  const TPair jis = SjisToJisPair(s1, s2);
  if (IsJisPair(jis)) [[likely]] return jis;
  return UnplacedSjisToJis(s1, s2, unmapped);
}

inline constexpr std::uint8_t VoicedMark = 0xDE;
inline constexpr std::uint8_t SemiVoicedMark = 0xDF;

struct TWideKana {
  TPair Jis;
  bool MergedMark;  // the mark after the kana became part of it
};

// Widens the kana byte `kana` (its top bit is ignored). `mark` is the kana
// byte of a voicing mark that follows it wholly inside the text, or 0.
inline TWideKana WidenKana(std::uint8_t kana, std::uint8_t mark) {
  const std::uint8_t k = kana | 0x80;
  if (k < 0xA1 || k > 0xDF) return {GetaMark, false};
  const std::uint8_t cell = HalfKanaCells[k - 0xA1];
  const bool symbol = k <= 0xA5 || k == 0xB0 || k >= 0xDE;
  if (symbol) return {{0x21, cell}, false};
  if (mark == VoicedMark) {
    if (k == 0xB3) return {{0x25, 0x74}, true};
    if ((k >= 0xB6 && k <= 0xC4) || (k >= 0xCA && k <= 0xCE)) {
      return {{0x25, static_cast<std::uint8_t>(cell + 1)}, true};
    }
  } else if (mark == SemiVoicedMark && k >= 0xCA && k <= 0xCE) {
    return {{0x25, static_cast<std::uint8_t>(cell + 2)}, true};
  }
  return {{0x25, cell}, false};
}

}  // namespace jconvert::detail

namespace jconvert::detail {

using Words8 = std::uint16_t __attribute__((vector_size(16)));

// JisToSjisPair on eight pairs at once: `in` holds 16 bytes, each in
// 0x21..0x7E once its top bit is cleared (JIS, or EUC-JP two-byte
// characters), and 16 Shift_JIS bytes go to `out`. In that range the byte
// arithmetic never wraps, so 16-bit lanes give the same bytes.
inline void JisBlockToSjis(const unsigned char* in, char* out) {
  if constexpr (std::endian::native != std::endian::little) {
    for (int k = 0; k < 16; k += 2) {
      const TPair pair = JisToSjisPair(in[k] & 0x7F, in[k + 1] & 0x7F);
      out[k] = static_cast<char>(pair.First);
      out[k + 1] = static_cast<char>(pair.Second);
    }
  } else {
    Words8 v;
    std::memcpy(&v, in, sizeof v);
    const Words8 j1 = v & 0x7F;  // the first byte of a pair is the low one
    const Words8 j2 = (v >> 8) & 0x7F;
    const Words8 high_row = reinterpret_cast<Words8>(j1 >= 0x5F);  // all ones where true
    const Words8 odd_row = reinterpret_cast<Words8>((j1 & 1) != 0);
    const Words8 high_cell = reinterpret_cast<Words8>(j2 > 0x5F);
    const Words8 s1 = ((j1 + 1) >> 1) + 0x70 + (high_row & 0x40);
    const Words8 add = (odd_row & (0x1F + (high_cell & 1))) | (~odd_row & 0x7E);
    const Words8 s = s1 | ((j2 + add) << 8);
    std::memcpy(out, &s, sizeof s);
  }
}

}  // namespace jconvert::detail
