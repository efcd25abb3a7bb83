// The six conversions between JIS (ISO-2022-JP), EUC-JP and Shift_JIS, and
// the dispatcher ConvertJapaneseCode.
//
// Each conversion reserves its result once, for the most its input can
// become, and writes through a small staging buffer so that the loops keep
// their write cursor in a register. Runs of bytes that pass unchanged are
// found block-wise and copied in one piece. A text that ends in the middle
// of a character drops that character.

#include <algorithm>
#include <cstring>
#include <limits>

#include "jconvert/byte_scan.h"
#include "jconvert/pairs.h"

namespace jconvert {
namespace {

constexpr unsigned char kEsc = 0x1B;
constexpr unsigned char kEucKana = 0x8E;

// The growing result of one conversion. Bytes go to the staging buffer
// through a cursor the caller holds; Room() makes space for one step.
class Output {
 public:
  static constexpr std::size_t kMaxStep = 8;  // ESC ( J, ESC $ B and a pair at most

  explicit Output(std::size_t bound) { text_.reserve(std::min(bound, text_.max_size())); }

  char* Begin() { return stage_; }

  // Returns a cursor with room for kMaxStep bytes.
  char* Room(char* w) { return (stage_ + sizeof stage_ - w) < static_cast<std::ptrdiff_t>(kMaxStep) ? Flush(w) : w; }

  // Appends `n` bytes taken unchanged from the input.
  char* Copy(char* w, const unsigned char* p, std::size_t n) {
    Flush(w);
    text_.append(reinterpret_cast<const char*>(p), n);
    return stage_;
  }

  std::string Finish(char* w) {
    Flush(w);
    return std::move(text_);
  }

 private:
  char* Flush(char* w) {
    text_.append(stage_, static_cast<std::size_t>(w - stage_));
    return stage_;
  }

  std::string text_;
  char stage_[4096];
};

inline char* Put(char* w, unsigned char c) {
  *w = static_cast<char>(c);
  return w + 1;
}

inline char* PutPair(char* w, detail::Pair pair) {
  w[0] = static_cast<char>(pair.first);
  w[1] = static_cast<char>(pair.second);
  return w + 2;
}

inline char* PutEscape(char* w, unsigned char second, unsigned char third) {
  w[0] = static_cast<char>(kEsc);
  w[1] = static_cast<char>(second);
  w[2] = static_cast<char>(third);
  return w + 3;
}

inline char* EnterKanji(char* w) { return PutEscape(w, '$', 'B'); }
inline char* LeaveKanji(char* w) { return PutEscape(w, '(', 'J'); }

const unsigned char* Bytes(std::string_view text) { return reinterpret_cast<const unsigned char*>(text.data()); }

// Room for a text of `n` bytes that may grow by `factor` halves per byte,
// plus a closing escape sequence; saturates instead of wrapping.
std::size_t Bound(std::size_t n, std::size_t halves) {
  constexpr std::size_t kMax = std::numeric_limits<std::size_t>::max();
  if (n > (kMax - 4) / halves) return kMax;
  return (n * halves + 1) / 2 + 3;
}

// Reads a JIS text. Escape sequences produce nothing and may follow one
// another; outside kanji mode the bytes pass unchanged; in kanji mode
// `step(w, p, size, i)` writes the bytes at `i` and advances `i`, or leaves
// it when the text ends in the middle of a character, which is dropped.
template <typename KanjiStep>
std::string ReadJis(std::string_view text, KanjiStep step) {
  const unsigned char* p = Bytes(text);
  const std::size_t size = text.size();
  Output out(size);
  char* w = out.Begin();
  bool kanji = false;
  std::size_t i = 0;
  while (i < size) {
    if (p[i] == kEsc) {
      if (size - i < 3) break;  // a cut escape sequence ends the text
      if (p[i + 1] == '$') kanji = true;
      if (p[i + 1] == '(') kanji = false;
      i += 3;
      continue;
    }
    if (!kanji) {
      const void* esc = std::memchr(p + i, kEsc, size - i);
      const std::size_t end = esc ? static_cast<std::size_t>(static_cast<const unsigned char*>(esc) - p) : size;
      w = out.Copy(w, p + i, end - i);
      i = end;
      continue;
    }
    w = out.Room(w);
    const std::size_t at = i;
    w = step(w, p, size, i);
    if (i == at) break;
  }
  return out.Finish(w);
}

// The loop shared by EucToJis and SjisToJis. `widen(w, p, size, i)` writes
// the JIS form of the character from 0x80 on at `i` and returns the cursor;
// it advances `i`, or leaves it when the character is incomplete.
template <typename Widen>
std::string WriteJis(std::string_view text, std::size_t halves, Widen widen) {
  const unsigned char* p = Bytes(text);
  const std::size_t size = text.size();
  Output out(Bound(size, halves));
  char* w = out.Begin();
  bool kanji = false;
  std::size_t i = 0;
  while (i < size) {
    const std::size_t end = detail::FindHighByte(p, i, size);
    if (end > i) {
      w = out.Room(w);
      if (kanji) w = LeaveKanji(w);
      kanji = false;
      w = out.Copy(w, p + i, end - i);
      i = end;
      continue;
    }
    do {
      w = out.Room(w);
      char* before = w;
      if (!kanji) w = EnterKanji(w);
      const std::size_t at = i;
      w = widen(w, p, size, i);
      if (i == at) {  // incomplete final character: dropped, with its escape
        w = before;
        i = size;
        break;
      }
      kanji = true;
    } while (i < size && p[i] >= 0x80);
  }
  w = out.Room(w);
  if (kanji) w = LeaveKanji(w);
  return out.Finish(w);
}

}  // namespace

std::string JisToSjis(std::string_view text) {
  return ReadJis(text, [](char* w, const unsigned char* p, std::size_t size, std::size_t& i) {
    if (i + 1 >= size) return w;
    w = PutPair(w, detail::JisToSjisPair(p[i], p[i + 1]));
    i += 2;
    return w;
  });
}

std::string JisToEuc(std::string_view text) {
  // Bytes are not paired: each byte of the set gets its top bit, others pass.
  return ReadJis(text, [](char* w, const unsigned char* p, std::size_t, std::size_t& i) {
    const unsigned char c = p[i++];
    return Put(w, c >= 0x21 && c <= 0x7E ? static_cast<unsigned char>(c | 0x80) : c);
  });
}

std::string EucToSjis(std::string_view text) {
  const unsigned char* p = Bytes(text);
  const std::size_t size = text.size();
  Output out(size);
  char* w = out.Begin();
  std::size_t i = 0;
  while (i < size) {
    const std::size_t end = detail::FindHighByte(p, i, size);
    if (end > i) {
      w = out.Copy(w, p + i, end - i);
      i = end;
      continue;
    }
    do {
      w = out.Room(w);
      const unsigned char c = p[i];
      if (c == 0x80 || c == 0xFF) {
        w = Put(w, c);
        ++i;
        continue;
      }
      if (i + 1 >= size) {  // a lead byte or 0x8E at the end is dropped
        i = size;
        break;
      }
      if (c == kEucKana) {
        w = Put(w, p[i + 1]);
      } else {
        w = PutPair(w, detail::JisToSjisPair(c & 0x7F, p[i + 1] & 0x7F));
      }
      i += 2;
    } while (i < size && p[i] >= 0x80);
  }
  return out.Finish(w);
}

std::string SjisToEuc(std::string_view text) {
  const unsigned char* p = Bytes(text);
  const std::size_t size = text.size();
  Output out(Bound(size, 4));
  char* w = out.Begin();
  std::size_t i = 0;
  while (i < size) {
    const std::size_t end = detail::FindHighByte(p, i, size);
    if (end > i) {
      w = out.Copy(w, p + i, end - i);
      i = end;
      continue;
    }
    do {
      w = out.Room(w);
      const unsigned char c = p[i];
      if (c >= 0xA1 && c <= 0xDF) {
        w = PutPair(w, {kEucKana, c});
        ++i;
        continue;
      }
      if (i + 1 >= size) {  // a lead byte at the end is dropped
        i = size;
        break;
      }
      const detail::Pair jis = detail::SjisToJisPair(c, p[i + 1]);
      w = PutPair(w, {static_cast<std::uint8_t>(jis.first | 0x80), static_cast<std::uint8_t>(jis.second | 0x80)});
      i += 2;
    } while (i < size && p[i] >= 0x80);
  }
  return out.Finish(w);
}

std::string EucToJis(std::string_view text) {
  // At most 3 bytes out per byte in: an ASCII byte after a pair costs 4.
  return WriteJis(text, 6, [](char* w, const unsigned char* p, std::size_t size, std::size_t& i) {
    if (i + 1 >= size) return w;
    if (p[i] == kEucKana) {
      const std::uint8_t mark = (i + 3 < size && p[i + 2] == kEucKana) ? p[i + 3] : 0;
      const detail::WideKana wide = detail::WidenKana(p[i + 1], mark);
      i += wide.mergedMark ? 4 : 2;
      return PutPair(w, wide.jis);
    }
    w = PutPair(w, {static_cast<std::uint8_t>(p[i] & 0x7F), static_cast<std::uint8_t>(p[i + 1] & 0x7F)});
    i += 2;
    return w;
  });
}

std::string SjisToJis(std::string_view text) {
  // At most 4.5 bytes out per byte in: an ASCII byte and a kana cost 9.
  return WriteJis(text, 9, [](char* w, const unsigned char* p, std::size_t size, std::size_t& i) {
    const unsigned char c = p[i];
    if (c >= 0xA1 && c <= 0xDF) {
      const std::uint8_t mark = i + 1 < size ? p[i + 1] : 0;
      const detail::WideKana wide = detail::WidenKana(c, mark);
      i += wide.mergedMark ? 2 : 1;
      return PutPair(w, wide.jis);
    }
    if (i + 1 >= size) return w;
    w = PutPair(w, detail::SjisToJisPair(c, p[i + 1]));
    i += 2;
    return w;
  });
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
