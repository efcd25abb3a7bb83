#pragma once
// Internal to jconvert: the IBM extensions of Windows' Shift_JIS (lead bytes
// 0xFA..0xFC), which the pair arithmetic puts outside JIS X 0208, and for
// each the code of the same character in a row that EUC-JP and JIS have a
// place for: JIS X 0208 itself, the NEC special characters (row 13, lead
// byte 0x87) or the NEC-selected IBM extensions (lead bytes 0xED, 0xEE).
// Windows reads both codes of such a pair as one character and writes the
// IBM one (the JIS X 0208 one where there is one), so EUC-JP and JIS take
// the other, as Windows' own conversions to them do.

#include <cstddef>
#include <cstdint>

namespace jconvert::detail {

inline constexpr std::uint8_t IbmFirstLead = 0xFA;
inline constexpr std::uint8_t IbmLastLead = 0xFC;
// 0xFA40..0xFC4B: two full rows of trail bytes and twelve of the third.
inline constexpr std::size_t IbmCodeCount = 388;

// The Shift_JIS code (lead byte << 8 | trail byte) of the same character for
// each IBM extension code, in the order of the codes (trail bytes 0x40..0x7E,
// then 0x80..0xFC). Read off iconv's CP932; a test reads it again and
// compares.
extern const std::uint16_t IbmEquivalents[IbmCodeCount];

// The index of the IBM extension code s1 s2 in IbmEquivalents, or
// IbmCodeCount when the pair is none.
constexpr std::size_t IbmCodeIndex(std::uint8_t s1, std::uint8_t s2) {
  if (s1 < IbmFirstLead || s1 > IbmLastLead || s2 < 0x40 || s2 == 0x7F || s2 > 0xFC) return IbmCodeCount;
  const std::size_t index = static_cast<std::size_t>(s1 - IbmFirstLead) * 188 + (s2 - 0x40) - (s2 > 0x7F ? 1 : 0);
  return index < IbmCodeCount ? index : IbmCodeCount;
}

}  // namespace jconvert::detail
