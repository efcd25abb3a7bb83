// The six conversions between JIS (ISO-2022-JP), EUC-JP and Shift_JIS, whole
// or block by block, and the dispatcher ConvertJapaneseCode.
//
// Each conversion reserves room once, for the most its input can become, and
// writes through a small staging buffer so that the loops keep their write
// cursor in a register. A whole text is one last block. The loops go sixteen
// bytes at a time where they can: a block's seven-bit (or, in JIS, non-ESC) prefix is stored
// whole and the cursor moves by the prefix's length, and a block of eight
// two-byte characters is converted at once. A text that ends in the middle
// of a character drops that character.

#include <algorithm>
#include <cstring>
#include <limits>

#include "jconvert/byte_scan.h"
#include "jconvert/pairs.h"
#include "jconvert/staged_output.h"

namespace jconvert {
namespace {

using detail::Bytes16;

constexpr unsigned char Esc = 0x1B;
constexpr unsigned char EucKana = 0x8E;
constexpr std::size_t Block = 16;

// One step writes at most an escape sequence and a whole block.
using TOutput = detail::TStagedOutput<32>;

// What a block loop is given besides its bytes.
struct TBlock {
  std::string_view Text;
  bool Last;                // the block ends the text
  TBlockState& State;
  std::string& Out;
};

inline char* Put(char* w, unsigned char c) {
  *w = static_cast<char>(c);
  return w + 1;
}

inline char* PutPair(char* w, detail::TPair pair) {
  w[0] = static_cast<char>(pair.First);
  w[1] = static_cast<char>(pair.Second);
  return w + 2;
}

inline char* PutEscape(char* w, unsigned char second, unsigned char third) {
  w[0] = static_cast<char>(Esc);
  w[1] = static_cast<char>(second);
  w[2] = static_cast<char>(third);
  return w + 3;
}

inline char* EnterKanji(char* w) { return PutEscape(w, '$', 'B'); }
inline char* LeaveKanji(char* w) { return PutEscape(w, '(', 'J'); }

const unsigned char* Bytes(std::string_view text) { return reinterpret_cast<const unsigned char*>(text.data()); }

// Room for a text of `n` bytes that grows to at most `halves` / 2 bytes per
// byte, plus a closing escape sequence; saturates instead of wrapping.
std::size_t Bound(std::size_t n, std::size_t halves) {
  constexpr std::size_t Max = std::numeric_limits<std::size_t>::max();
  if (n > (Max - 4) / halves) return Max;
  return (n * halves + 1) / 2 + 3;
}

// Reads a JIS text. Escape sequences produce nothing and may follow one
// another; outside kanji mode the bytes pass unchanged; in kanji mode
// `step(w, p, size, i)` writes the bytes at `i` and advances `i`, or leaves
// it when the block ends in the middle of a character. Returns the count of
// bytes converted (the whole block when it is the last one: a character or
// escape sequence cut by the end of the text is dropped).
template <typename KanjiStep>
std::size_t ReadJis(const TBlock& block, KanjiStep step) {
  const unsigned char* p = Bytes(block.Text);
  const std::size_t size = block.Text.size();
  TOutput out(block.Out, size);
  char* w = out.Begin();
  bool kanji = block.State.Kanji;
  std::size_t i = 0;
  while (i < size) {
    w = out.Room(w);
    if (p[i] == Esc) {
      if (size - i < 3) break;  // a cut escape sequence ends the text
      if (p[i + 1] == '$') kanji = true;
      if (p[i + 1] == '(') kanji = false;
      i += 3;
    } else if (!kanji) {
      if (i + Block <= size) {
        const Bytes16 v = detail::Load16(p + i);
        const std::size_t n = detail::FirstEsc(v);  // at least 1: p[i] is no ESC
        detail::Store16(w, v);
        w += n;
        i += n;
      } else {
        w = Put(w, p[i++]);
      }
    } else {
      const std::size_t at = i;
      w = step(w, p, size, i);
      if (i == at) break;
    }
  }
  out.Finish(w);
  block.State.Kanji = kanji;
  return block.Last ? size : i;
}

// Writes a JIS text from EUC-JP or Shift_JIS. Seven-bit bytes stand outside
// kanji mode; `widen(w, p, size, i)` writes the JIS form of the character
// from 0x80 on at `i` and advances `i`, or leaves it when the block ends in
// the middle of the character (or before what decides its form), which a
// last block drops with its escape sequence. The last block closes kanji
// mode. Returns the count of bytes converted.
template <typename Widen>
std::size_t WriteJis(const TBlock& block, std::size_t halves, Widen widen) {
  const unsigned char* p = Bytes(block.Text);
  const std::size_t size = block.Text.size();
  TOutput out(block.Out, Bound(size, halves));
  char* w = out.Begin();
  bool kanji = block.State.Kanji;
  std::size_t i = 0;
  while (i < size) {
    w = out.Room(w);
    if (p[i] < 0x80) {
      if (kanji) w = LeaveKanji(w);
      kanji = false;
      w = detail::CopySevenBit(w, p, size, i);
      continue;
    }
    char* const before = w;
    if (!kanji) w = EnterKanji(w);
    const std::size_t at = i;
    w = widen(w, p, size, i);
    if (i == at) {
      w = before;
      break;
    }
    kanji = true;
  }
  if (block.Last) {
    w = out.Room(w);
    if (kanji) w = LeaveKanji(w);
    kanji = false;
  }
  out.Finish(w);
  block.State.Kanji = kanji;
  return block.Last ? size : i;
}

// Writes Shift_JIS or EUC-JP from the other: seven-bit bytes pass, and
// `convert(w, p, size, i)` writes the character from 0x80 on at `i` and
// advances `i`, or leaves it when the block ends in the middle of it.
// Returns the count of bytes converted.
template <typename Convert>
std::size_t CrossConvert(const TBlock& block, std::size_t halves, Convert convert) {
  const unsigned char* p = Bytes(block.Text);
  const std::size_t size = block.Text.size();
  TOutput out(block.Out, Bound(size, halves));
  char* w = out.Begin();
  std::size_t i = 0;
  while (i < size) {
    w = out.Room(w);
    if (p[i] < 0x80) {
      w = detail::CopySevenBit(w, p, size, i);
      continue;
    }
    const std::size_t at = i;
    w = convert(w, p, size, i);
    if (i == at) break;
  }
  out.Finish(w);
  return block.Last ? size : i;
}

std::size_t JisToSjisBlock(const TBlock& block) {
  return ReadJis(block, [](char* w, const unsigned char* p, std::size_t size, std::size_t& i) {
    if (i + Block <= size && detail::AllJisPairBytes(detail::Load16(p + i))) {
      detail::JisBlockToSjis(p + i, w);
      i += Block;
      return w + Block;
    }
    if (i + 1 >= size) return w;
    w = PutPair(w, detail::JisToSjisPair(p[i], p[i + 1]));
    i += 2;
    return w;
  });
}

std::size_t JisToEucBlock(const TBlock& block) {
  // Bytes are not paired: each byte of the set gets its top bit, others pass.
  return ReadJis(block, [](char* w, const unsigned char* p, std::size_t size, std::size_t& i) {
    if (i + Block <= size) {
      const Bytes16 v = detail::Load16(p + i);
      if (detail::AllJisPairBytes(v)) {
        detail::Store16(w, detail::SetTopBits(v));
        i += Block;
        return w + Block;
      }
    }
    const unsigned char c = p[i++];
    return Put(w, c >= 0x21 && c <= 0x7E ? static_cast<unsigned char>(c | 0x80) : c);
  });
}

std::size_t EucToSjisBlock(const TBlock& block) {
  return CrossConvert(block, 2, [](char* w, const unsigned char* p, std::size_t size, std::size_t& i) {
    if (i + Block <= size && detail::AllEucPairBytes(detail::Load16(p + i))) {
      detail::JisBlockToSjis(p + i, w);
      i += Block;
      return w + Block;
    }
    const unsigned char c = p[i];
    if (c == 0x80 || c == 0xFF) {
      ++i;
      return Put(w, c);
    }
    if (i + 1 >= size) return w;  // a final first byte or 0x8E
    const unsigned char next = p[i + 1];
    i += 2;
    if (c == EucKana) return Put(w, next);  // half-width kana stay half-width
    return PutPair(w, detail::JisToSjisPair(c & 0x7F, next & 0x7F));
  });
}

std::size_t SjisToEucBlock(const TBlock& block) {
  // At most 2 bytes out per byte in: a kana byte gets its 0x8E.
  std::size_t& unmapped = block.State.Unmapped;
  return CrossConvert(block, 4, [&unmapped](char* w, const unsigned char* p, std::size_t size, std::size_t& i) {
    const unsigned char c = p[i];
    if (c >= 0xA1 && c <= 0xDF) {
      ++i;
      return PutPair(w, {EucKana, c});
    }
    if (i + 1 >= size) return w;  // a final first byte
    const detail::TPair jis = detail::SjisToPlacedJis(c, p[i + 1], unmapped);
    i += 2;
    return PutPair(w, {static_cast<std::uint8_t>(jis.First | 0x80), static_cast<std::uint8_t>(jis.Second | 0x80)});
  });
}

std::size_t EucToJisBlock(const TBlock& block) {
  // At most 3 bytes out per byte in: a seven-bit byte after a pair costs 4.
  return WriteJis(block, 6, [last = block.Last](char* w, const unsigned char* p, std::size_t size, std::size_t& i) {
    if (i + Block <= size) {
      const Bytes16 v = detail::Load16(p + i);
      if (detail::AllEucPairBytes(v)) {
        detail::Store16(w, detail::ClearTopBits(v));
        i += Block;
        return w + Block;
      }
    }
    if (i + 1 >= size) return w;  // a final first byte or 0x8E
    if (p[i] == EucKana) {
      // A voicing mark may follow in the next block.
      if (!last && (i + 2 >= size || (i + 3 >= size && p[i + 2] == EucKana))) return w;
      const std::uint8_t mark = (i + 3 < size && p[i + 2] == EucKana) ? p[i + 3] : 0;
      const detail::TWideKana wide = detail::WidenKana(p[i + 1], mark);
      i += wide.MergedMark ? 4 : 2;
      return PutPair(w, wide.Jis);
    }
    w = PutPair(w, {static_cast<std::uint8_t>(p[i] & 0x7F), static_cast<std::uint8_t>(p[i + 1] & 0x7F)});
    i += 2;
    return w;
  });
}

std::size_t SjisToJisBlock(const TBlock& block) {
  // At most 4.5 bytes out per byte in: a seven-bit byte and a kana cost 9.
  std::size_t& unmapped = block.State.Unmapped;
  return WriteJis(block, 9, [last = block.Last, &unmapped](char* w, const unsigned char* p, std::size_t size,
                                                          std::size_t& i) {
    const unsigned char c = p[i];
    if (c >= 0xA1 && c <= 0xDF) {
      if (!last && i + 1 >= size) return w;  // a voicing mark may follow in the next block
      const std::uint8_t mark = i + 1 < size ? p[i + 1] : 0;
      const detail::TWideKana wide = detail::WidenKana(c, mark);
      i += wide.MergedMark ? 2 : 1;
      return PutPair(w, wide.Jis);
    }
    if (i + 1 >= size) return w;  // a final first byte
    w = PutPair(w, detail::SjisToPlacedJis(c, p[i + 1], unmapped));
    i += 2;
    return w;
  });
}

using TBlockLoop = std::size_t (*)(const TBlock&);

constexpr TBlockLoop Loops[] = {JisToEucBlock, EucToJisBlock, JisToSjisBlock,
                                EucToSjisBlock, SjisToJisBlock, SjisToEucBlock};

std::string ConvertWhole(TConversion conversion, std::string_view text, std::size_t& unmapped) {
  std::string out;
  TBlockState state;
  ConvertBlock(conversion, text, true, state, out);
  unmapped += state.Unmapped;
  return out;
}

std::string ConvertWhole(TConversion conversion, std::string_view text) {
  std::size_t unmapped = 0;
  return ConvertWhole(conversion, text, unmapped);
}

}  // namespace

std::size_t ConvertBlock(TConversion conversion, std::string_view block, bool last, TBlockState& state,
                         std::string& out) {
  return Loops[static_cast<int>(conversion)]({block, last, state, out});
}

std::string JisToEuc(std::string_view text) { return ConvertWhole(TConversion::JisToEuc, text); }
std::string EucToJis(std::string_view text) { return ConvertWhole(TConversion::EucToJis, text); }
std::string JisToSjis(std::string_view text) { return ConvertWhole(TConversion::JisToSjis, text); }
std::string EucToSjis(std::string_view text) { return ConvertWhole(TConversion::EucToSjis, text); }
std::string SjisToJis(std::string_view text) { return ConvertWhole(TConversion::SjisToJis, text); }
std::string SjisToEuc(std::string_view text) { return ConvertWhole(TConversion::SjisToEuc, text); }
std::string SjisToJis(std::string_view text, std::size_t& unmapped) {
  return ConvertWhole(TConversion::SjisToJis, text, unmapped);
}
std::string SjisToEuc(std::string_view text, std::size_t& unmapped) {
  return ConvertWhole(TConversion::SjisToEuc, text, unmapped);
}

std::string ConvertJapaneseCode(std::string_view text, int target) {
  const int detected = DetectJapaneseCode(text);
  if (detected == jcAscii || detected == jcBinary || detected == jcEucOrSjis || detected == target) {
    return std::string(text);
  }
  const bool jis = detected == jcJis83 || detected == jcJis78;
  switch (target) {
    case jcJis83:
      if (detected == jcEuc) return EucToJis(text);
      if (detected == jcSjis) return SjisToJis(text);
      break;
    case jcEuc:
      if (jis) return JisToEuc(text);
      if (detected == jcSjis) return SjisToEuc(text);
      break;
    case jcSjis:
      if (jis) return JisToSjis(text);
      if (detected == jcEuc) return EucToSjis(text);
      break;
    default:
      break;
  }
  return std::string(text);
}

}  // namespace jconvert
