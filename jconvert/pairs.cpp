// The pair transforms, the half-width kana table and the two kana widening
// routines of the public interface.

#include "jconvert/pairs.h"

#include "jconvert/ibm_rows.h"

namespace jconvert {

// Holds only the cell byte, at index kana minus 0xA1; WidenKana picks the row. A value can
// therefore occur twice: 0x2B is in row 0x25 for 0xB6 and in row 0x21 for the mark 0xDE.
const std::uint8_t HalfKanaCells[63] = {
    0x23, 0x56, 0x57, 0x22, 0x26, 0x72, 0x21, 0x23, 0x25, 0x27, 0x29, 0x63, 0x65, 0x67, 0x43,        // A1..AF
    0x3C, 0x22, 0x24, 0x26, 0x28, 0x2A, 0x2B, 0x2D, 0x2F, 0x31, 0x33, 0x35, 0x37, 0x39, 0x3B, 0x3D,  // B0..BF
    0x3F, 0x41, 0x44, 0x46, 0x48, 0x4A, 0x4B, 0x4C, 0x4D, 0x4E, 0x4F, 0x52, 0x55, 0x58, 0x5B, 0x5E,  // C0..CF
    0x5F, 0x60, 0x61, 0x62, 0x64, 0x66, 0x68, 0x69, 0x6A, 0x6B, 0x6C, 0x6D, 0x6F, 0x73, 0x2B, 0x2C,  // D0..DF
};

namespace {

std::string PairText(detail::TPair pair) {
  return std::string{static_cast<char>(pair.First), static_cast<char>(pair.Second)};
}

std::uint8_t ByteAt(std::string_view text, std::size_t pos) { return static_cast<std::uint8_t>(text[pos]); }

}  // namespace

namespace detail {

TPair UnplacedSjisToJis(std::uint8_t s1, std::uint8_t s2, std::size_t& unmapped) {
  const std::size_t index = IbmCodeIndex(s1, s2);
  // The range check comes first because it guards the array read. A zero entry means no
  // equivalent, so the pair is counted and becomes the geta mark.
  if (index < IbmCodeCount && IbmEquivalents[index] != 0) {
    const std::uint16_t code = IbmEquivalents[index];
    return SjisToJisPair(static_cast<std::uint8_t>(code >> 8), static_cast<std::uint8_t>(code));
  }
  ++unmapped;
  return GetaMark;
}

}  // namespace detail

std::string JisPairToSjis(std::uint8_t j1, std::uint8_t j2) { return PairText(detail::JisToSjisPair(j1, j2)); }

std::string SjisPairToJis(std::uint8_t s1, std::uint8_t s2) { return PairText(detail::SjisToJisPair(s1, s2)); }

std::string EucKanaToJis(std::string_view text, std::size_t& pos) {
  if (pos >= text.size()) return {};
  if (pos + 1 >= text.size()) {  // a final 0x8E: the incomplete character is dropped
    pos = text.size();
    return {};
  }
  std::uint8_t mark = 0;
  // The mark needs its own 0x8E and its byte inside the text: 8E B6 8E DE gives 25 2C and moves
  // pos by 4.
  if (pos + 3 < text.size() && ByteAt(text, pos + 2) == 0x8E) mark = ByteAt(text, pos + 3);
  const detail::TWideKana wide = detail::WidenKana(ByteAt(text, pos + 1), mark);
  pos += wide.MergedMark ? 4 : 2;
  return PairText(wide.Jis);
}

// The next byte is passed whatever it is, as WidenKana merges only 0xDE and 0xDF. B6 DE gives 25
// 2C and moves pos by 2; B1 DE gives 25 22 and moves it by 1, leaving DE for the next call.
std::string SjisKanaToJis(std::string_view text, std::size_t& pos) {
  if (pos >= text.size()) return {};
  const std::uint8_t mark = pos + 1 < text.size() ? ByteAt(text, pos + 1) : 0;
  const detail::TWideKana wide = detail::WidenKana(ByteAt(text, pos), mark);
  pos += wide.MergedMark ? 2 : 1;
  return PairText(wide.Jis);
}

}  // namespace jconvert
