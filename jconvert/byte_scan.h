#pragma once
// Sixteen bytes at a time, for jconvert's scan and conversions and for the
// stream conversions of tagloom-jconv. Uses the compiler's generic vector
// types, so it builds to SSE2 on x86-64 and NEON on ARM without intrinsics. A
// comparison gives all ones in the lanes where it holds.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace jconvert::detail {

using Bytes16 = signed char __attribute__((vector_size(16)));

inline Bytes16 Load16(const unsigned char* p) {
  Bytes16 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

inline void Store16(char* w, Bytes16 v) { std::memcpy(w, &v, sizeof v); }

// True when no lane of `mask` is set.
inline bool NoneSet(Bytes16 mask) {
  std::uint64_t lo, hi;
  std::memcpy(&lo, &mask, 8);
  std::memcpy(&hi, reinterpret_cast<const char*>(&mask) + 8, 8);
  return (lo | hi) == 0;
}

// Index of the first set lane of `mask`, or 16 when none is set.
inline std::size_t FirstSet(Bytes16 mask) {
  std::uint64_t lo, hi;
  std::memcpy(&lo, &mask, 8);
  std::memcpy(&hi, reinterpret_cast<const char*>(&mask) + 8, 8);
  if constexpr (std::endian::native == std::endian::little) {
    if (lo != 0) return static_cast<std::size_t>(std::countr_zero(lo)) / 8;
    if (hi != 0) return 8 + static_cast<std::size_t>(std::countr_zero(hi)) / 8;
  } else {
    if (lo != 0) return static_cast<std::size_t>(std::countl_zero(lo)) / 8;
    if (hi != 0) return 8 + static_cast<std::size_t>(std::countl_zero(hi)) / 8;
  }
  return 16;
}

// Index of the first byte from 0x80 on, or 16.
inline std::size_t FirstHighByte(Bytes16 v) { return FirstSet(v < 0); }

// Index of the first ESC, or 16.
inline std::size_t FirstEsc(Bytes16 v) { return FirstSet(v == 0x1B); }

// Copies the seven-bit bytes from `i` on, the one at `i` at least (with
// StopAtEsc, none from an ESC on either): the run of them in the sixteen
// bytes there, or that one byte where fewer are left. Stores sixteen bytes
// at `w`; moves `i` past the bytes copied and returns the cursor after them.
template <bool StopAtEsc = false>
inline char* CopySevenBit(char* w, const unsigned char* p, std::size_t size, std::size_t& i) {
  if (i + 16 > size) {
    *w = static_cast<char>(p[i++]);
    return w + 1;
  }
  const Bytes16 v = Load16(p + i);
  const std::size_t n = StopAtEsc ? FirstSet((v < 0) | (v == 0x1B)) : FirstHighByte(v);
  Store16(w, v);
  i += n;
  return w + n;
}

// True when all bytes are 0xA1..0xFE: eight EUC-JP two-byte characters when
// the first byte starts one.
inline bool AllEucPairBytes(Bytes16 v) { return NoneSet(~((v > -96) & (v < -1))); }  // 0xA1 is -95, 0xFE -2

// True when all bytes are 0x21..0x7E: eight JIS pairs in kanji mode when the
// first byte starts one.
inline bool AllJisPairBytes(Bytes16 v) { return NoneSet(~((v > 0x20) & (v < 0x7F))); }

inline Bytes16 ClearTopBits(Bytes16 v) { return v & 0x7F; }
inline Bytes16 SetTopBits(Bytes16 v) { return v | static_cast<signed char>(0x80); }

// Lanes that are 0x00..0x07, 0x1B (ESC) or 0x80..0xFF: the bytes of the
// detection scan that are not plain seven-bit text. As signed values the
// first and the last group are exactly the lanes below 8.
inline Bytes16 NotPlainSevenBit(Bytes16 v) { return (v < 8) | (v == 0x1B); }

// True when the 64 bytes at `p` are all plain seven-bit text for detection.
inline bool AllPlainSevenBit64(const unsigned char* p) {
  return NoneSet(NotPlainSevenBit(Load16(p)) | NotPlainSevenBit(Load16(p + 16)) |
                 NotPlainSevenBit(Load16(p + 32)) | NotPlainSevenBit(Load16(p + 48)));
}

}  // namespace jconvert::detail
