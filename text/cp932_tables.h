#pragma once
// Internal to the CP932 reader and writer: the tables, read off iconv's CP932
// by the build (text/make_cp932_tables.cpp).

#include <cstddef>
#include <cstdint>

namespace tagloom::detail {

// A single byte: its scalar value, Cp932Lead for a byte that starts a pair,
// or Cp932None for a byte that is no character.
inline constexpr std::uint16_t Cp932None = 0xFFFF;
inline constexpr std::uint16_t Cp932Lead = 0xFFFE;
extern const std::uint16_t Cp932Single[256];

// The row of a lead byte in Cp932Pairs (0xFF for other bytes), and for each
// lead byte the scalar values of it and every second byte, 0 where the pair
// is no character: Cp932Pairs[row * 256 + second].
extern const std::size_t Cp932LeadCount;
extern const std::uint8_t Cp932LeadRow[256];
extern const std::uint16_t Cp932Pairs[];

// The CP932 form of every BMP scalar value from U+0080 on: 0x00XX for one
// byte, 0xLLTT for a pair, 0 where CP932 has none. ASCII stays as it is.
extern const std::uint16_t Cp932FromUnicode[0x10000];

}  // namespace tagloom::detail
