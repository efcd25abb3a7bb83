#pragma once
// Internal to jconvert: block-wise skipping over runs of bytes that need no
// attention, sixteen bytes per compare. Uses the compiler's generic vector
// types, so it builds to SSE2 on x86-64 and NEON on ARM without intrinsics.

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

// True when no lane of `mask` is set.
inline bool NoneSet(Bytes16 mask) {
  std::uint64_t lo, hi;
  std::memcpy(&lo, &mask, 8);
  std::memcpy(&hi, reinterpret_cast<const char*>(&mask) + 8, 8);
  return (lo | hi) == 0;
}

// Lanes that are 0x00..0x07, 0x1B (ESC) or 0x80..0xFF: the bytes of the
// detection scan that are not plain seven-bit text. As signed values the
// first and the last group are exactly the lanes below 8.
inline Bytes16 NotPlainSevenBit(Bytes16 v) { return (v < 8) | (v == 0x1B); }

// True when the 64 bytes at `p` are all plain seven-bit text for detection.
inline bool AllPlainSevenBit64(const unsigned char* p) {
  return NoneSet(NotPlainSevenBit(Load16(p)) | NotPlainSevenBit(Load16(p + 16)) |
                 NotPlainSevenBit(Load16(p + 32)) | NotPlainSevenBit(Load16(p + 48)));
}

// Index of the first byte from 0x80 on in [from, size), or size.
inline std::size_t FindHighByte(const unsigned char* p, std::size_t from, std::size_t size) {
  std::size_t i = from;
  while (i + 64 <= size &&
         NoneSet((Load16(p + i) | Load16(p + i + 16) | Load16(p + i + 32) | Load16(p + i + 48)) < 0)) {
    i += 64;
  }
  while (i + 16 <= size && NoneSet(Load16(p + i) < 0)) i += 16;
  while (i < size && p[i] < 0x80) ++i;
  return i;
}

}  // namespace jconvert::detail
