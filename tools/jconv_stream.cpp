#include "tools/jconv_stream.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

#include "jconvert/byte_scan.h"
#include "jconvert/staged_output.h"
#include "text/cp932.h"
#include "text/euc_jp.h"
#include "text/utf8.h"

namespace tagloom {

namespace {

constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";

jconvert::TConversion Legacy(TTextCode from, TTextCode to) {
  using jconvert::TConversion;
  switch (from) {
    case TTextCode::Jis:
      return to == TTextCode::Euc ? TConversion::JisToEuc : TConversion::JisToSjis;
    case TTextCode::Euc:
      return to == TTextCode::Jis ? TConversion::EucToJis : TConversion::EucToSjis;
    default:
      return to == TTextCode::Jis ? TConversion::SjisToJis : TConversion::SjisToEuc;
  }
}

// The UTF-8 bytes of one character, with their count.
struct TUtf8Form {
  char Bytes[3];
  std::uint8_t Length;  // 0: no character
};

// The UTF-8 form of every EUC-JP pair (both bytes 0xA1..0xFE) as the CP932
// reader reads the Shift_JIS pair EucToSjis makes of it, indexed by the two
// bytes as one number, first byte high (the characters of a row are next to
// one another); Length 0 for any other two bytes.
// Each such Shift_JIS pair is a lead and a trail byte, which the reader
// takes as one character, so one reading gives all forms in order.
const TUtf8Form* EucPairForms() {
  static const std::vector<TUtf8Form> forms = [] {
    std::string euc;
    for (int c1 = 0xA1; c1 <= 0xFE; ++c1) {
      for (int c2 = 0xA1; c2 <= 0xFE; ++c2) euc += {static_cast<char>(c1), static_cast<char>(c2)};
    }
    const std::string utf8 = Cp932ToUtf8(jconvert::EucToSjis(euc));
    std::vector<TUtf8Form> f(0x10000);
    std::size_t at = 0;
    for (int c1 = 0xA1; c1 <= 0xFE; ++c1) {
      for (int c2 = 0xA1; c2 <= 0xFE; ++c2) {
        TUtf8Form& form = f[c1 << 8 | c2];
        form.Length = static_cast<std::uint8_t>(NextUtf8Unit(std::string_view(utf8).substr(at)).Length);
        std::memcpy(form.Bytes, utf8.data() + at, std::min<std::size_t>(form.Length, 3));  // CP932 is in the BMP
        at += form.Length;
      }
    }
    return f;
  }();
  return forms.data();
}

// One run of the loops below: at most 64 + 15 bytes in, 3 out each, and a
// store of sixteen bytes.
using TRunOutput = jconvert::detail::TStagedOutput<256>;

constexpr std::uint64_t Tops = 0x8080808080808080ULL;

// The eight bytes at `p` as one number, the first byte highest.
inline std::uint64_t Load8(const unsigned char* p) {
  std::uint64_t word = 0;
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(&word, p, 8);
    return __builtin_bswap64(word);
  }
  for (int k = 0; k < 8; ++k) word = word << 8 | p[k];
  return word;
}

// Writes the forms of the four EUC-JP pairs in `word` (as Load8 gives them),
// a run that needs no check of each pair; returns the cursor after them.
inline char* PutFourPairs(char* w, const TUtf8Form* forms, std::uint64_t word) {
  for (int k = 0; k < 4; ++k) {
    const TUtf8Form form = forms[word >> (48 - 16 * k) & 0xFFFF];
    std::memcpy(w, &form, 4);  // the count after the bytes is overwritten by what follows
    w += form.Length;
  }
  return w;
}

}  // namespace

std::size_t NextJisX0212(std::string_view euc, TTextCode to) {
  const auto* p = reinterpret_cast<const unsigned char*>(euc.data());
  const std::size_t size = euc.size();
  std::size_t i = 0;
  while (i < size) {
    // Most texts have none; the characters before a 0x8F say whether it
    // starts one or ends a pair.
    const void* found = std::memchr(p + i, 0x8F, size - i);
    if (found == nullptr) break;
    const auto at = static_cast<std::size_t>(static_cast<const unsigned char*>(found) - p);
    const bool edgesAlone = to != TTextCode::Jis;
    while (i < at) i += p[i] < 0x80 || (edgesAlone && (p[i] == 0x80 || p[i] == 0xFF)) ? 1 : 2;
    if (i == at) return at;
  }
  return size;
}

std::optional<TTextCode> ParseTextCode(std::string_view name) {
  if (name == "jis") return TTextCode::Jis;
  if (name == "euc") return TTextCode::Euc;
  if (name == "sjis") return TTextCode::Sjis;
  if (name == "utf8") return TTextCode::Utf8;
  return std::nullopt;
}

TStreamConversion::TStreamConversion(TTextCode from, TTextCode to)
    : FFrom(from), FTo(to) {
  using TKind = TStage::TKind;
  if (from == TTextCode::Utf8) {
    FFirst.Kind = TKind::ToCp932;
    if (to != TTextCode::Sjis) FSecond = {TKind::Japanese, Legacy(TTextCode::Sjis, to), {}};
  } else if (to == TTextCode::Utf8) {
    if (from == TTextCode::Sjis) {
      FFirst.Kind = TKind::FromCp932;
    } else {
      FFirst = {TKind::Japanese, Legacy(from, TTextCode::Sjis), {}};
      FSecond.Kind = TKind::FromCp932;
    }
  } else {
    FFirst = {TKind::Japanese, Legacy(from, to), {}};
  }
}

std::size_t TStreamConversion::Run(TStage& stage, std::string_view block, bool last, std::string& out) {
  switch (stage.Kind) {
    case TStage::TKind::Japanese:
      return jconvert::ConvertBlock(stage.Conversion, block, last, stage.State, out);
    case TStage::TKind::FromCp932:
      // A file is a whole text: a lead byte at its very end is a bad byte.
      return Cp932ToUtf8Block(block, last, TCutCharacter::Replace, out);
    case TStage::TKind::ToCp932:
      return Utf8ToCp932Block(block, last, out, FUnmapped);
    case TStage::TKind::None:
      break;
  }
  out.append(block);
  return block.size();
}

std::size_t TStreamConversion::EucToUtf8(std::string_view block, std::string& out) {
  const auto* p = reinterpret_cast<const unsigned char*>(block.data());
  const std::size_t size = block.size();
  const TUtf8Form* forms = EucPairForms();
  TRunOutput staged(out);
  char* w = staged.Begin();
  std::size_t i = 0;
  while (i < size) {
    w = staged.Room(w);
    const std::size_t stop = std::min(size, i + 64);
    while (i < stop) {
      if (p[i] < 0x80) {  // seven-bit bytes pass both stages unchanged
        w = jconvert::detail::CopySevenBit(w, p, size, i);
        continue;
      }
      while (i + 2 <= size) {
        const TUtf8Form form = forms[p[i] << 8 | p[i + 1]];
        if (form.Length == 0) break;
        std::memcpy(w, &form, 4);  // the count after the bytes is overwritten by what follows
        w += form.Length;
        i += 2;
        if (i >= stop) break;
      }
      if (i < stop && p[i] >= 0x80) {  // no pair: the stages read on from here
        staged.Finish(w);
        return i;
      }
    }
  }
  staged.Finish(w);
  return i;
}

std::size_t TStreamConversion::JisToUtf8(std::string_view block, std::string& out) {
  const auto* p = reinterpret_cast<const unsigned char*>(block.data());
  const std::size_t size = block.size();
  const TUtf8Form* forms = EucPairForms();
  bool kanji = FFirst.State.Kanji;
  TRunOutput staged(out);
  char* w = staged.Begin();
  std::size_t i = 0;
  // A JIS pair is the EUC-JP pair without the top bits.
  const auto pairAt = [p, size](std::size_t at) {
    return at + 2 <= size && p[at] - 0x21u < 0x5Eu && p[at + 1] - 0x21u < 0x5Eu;
  };
  while (i < size) {
    w = staged.Room(w);
    const std::size_t stop = std::min(size, i + 64);
    while (i < stop) {
      if (p[i] == 0x1B) {  // as the stage reads it: any escape sequence is three bytes
        if (i + 3 > size) break;
        if (p[i + 1] == '$') kanji = true;
        if (p[i + 1] == '(') kanji = false;
        i += 3;
      } else if (!kanji) {
        if (p[i] >= 0x80) break;  // it passes to Shift_JIS as it stands, for the reader to read
        w = jconvert::detail::CopySevenBit<true>(w, p, size, i);
      } else {
        // Eight pairs at a time where sixteen bytes are pair bytes, else one.
        if (i + 16 <= size && jconvert::detail::AllJisPairBytes(jconvert::detail::Load16(p + i))) {
          w = PutFourPairs(w, forms, Load8(p + i) | Tops);
          w = PutFourPairs(w, forms, Load8(p + i + 8) | Tops);
          i += 16;
        } else if (pairAt(i)) {
          const TUtf8Form form = forms[(p[i] | 0x80) << 8 | (p[i + 1] | 0x80)];
          std::memcpy(w, &form, 4);
          w += form.Length;
          i += 2;
        } else {
          break;  // the stages read on from here
        }
      }
    }
    if (i < stop) break;
  }
  staged.Finish(w);
  FFirst.State.Kanji = kanji;
  return i;
}

std::size_t TStreamConversion::Convert(std::string_view block, bool last, std::string& out) {
  std::size_t skipped = 0;
  if (FAtStart && FFrom == TTextCode::Utf8) {
    // The mark says which code the text is in; it is no character of it.
    if (!last && block.size() < ByteOrderMark.size() && ByteOrderMark.starts_with(block)) return 0;
    if (block.starts_with(ByteOrderMark)) skipped = ByteOrderMark.size();
    block.remove_prefix(skipped);
  }
  FAtStart = false;
  if (FFrom == TTextCode::Euc) return ConvertEuc(block, last, out);
  return skipped + ConvertStages(block, last, out);
}

std::size_t TStreamConversion::ConvertStages(std::string_view block, bool last, std::string& out) {
  if (FSecond.Kind == TStage::TKind::None) return Run(FFirst, block, last, out);
  std::size_t skipped = 0;
  // EUC-JP and JIS to UTF-8 (Shift_JIS between): the common characters
  // without the stages.
  if (FBetween.empty() && FTo == TTextCode::Utf8) {
    skipped = FFrom == TTextCode::Euc ? EucToUtf8(block, out) : JisToUtf8(block, out);
    block.remove_prefix(skipped);
    if (block.empty()) return skipped;  // nothing is left for the stages, nor held by them
  }
  const std::size_t converted = Run(FFirst, block, last, FBetween);
  FBetween.erase(0, Run(FSecond, FBetween, last, out));
  return skipped + converted;
}

std::size_t TStreamConversion::ConvertEuc(std::string_view block, bool last, std::string& out) {
  if (FTo == TTextCode::Utf8 && FBetween.empty()) {
    // The common characters first, without the scan for 0x8F: they end
    // where a character starts, at the first sequence at the latest. What
    // is left starts with a byte they do not take (and they take none of it
    // the second time).
    const std::size_t taken = EucToUtf8(block, out);
    if (taken > 0) return taken + ConvertEuc(block.substr(taken), last, out);
  }
  std::size_t lead = NextJisX0212(block, FTo);
  if (lead == block.size()) return ConvertStages(block, last, out);
  if (FTo != TTextCode::Utf8) {
    // Neither Shift_JIS nor JIS has a place for JIS X 0212: each sequence
    // goes to the stage as the EUC-JP geta mark, so that it is written in
    // the stage's own form (in JIS, within kanji mode).
    std::string text;
    std::string ignored;
    std::size_t at = 0;
    std::size_t kept = block.size();  // the end of the bytes that `text` stands for
    for (; lead < block.size(); lead = at + NextJisX0212(block.substr(at), FTo)) {
      text.append(block.substr(at, lead - at));
      const std::size_t taken = ReadEucJpX0212(block.substr(lead), ignored);
      if (taken == 0) {
        // Cut by the block: the next one has the rest, the end drops it. Its
        // 0x8F goes to the stage, which leaves it, so that a half-width kana
        // before it is written now, not held for a voicing mark.
        if (!last) text.push_back('\x8F');
        at = kept = last ? lead : lead + 1;
        break;
      }
      text.append("\xA2\xAE");
      ++FUnmapped;
      at = lead + taken;
    }
    if (at < kept) text.append(block.substr(at, kept - at));
    // What the stage leaves are bytes of the block: a cut character or a
    // kana before its voicing mark, never the mark put in.
    const std::size_t left = text.size() - ConvertStages(text, last, out);
    return last ? block.size() : kept - left;
  }
  std::size_t done = 0;
  for (;;) {
    // The text before a sequence ends where a character starts: all of it
    // is converted, and the second stage is finished before it.
    done += ConvertStages(block.substr(done, lead), false, out);
    Run(FSecond, FBetween, true, out);
    FBetween.clear();
    const std::size_t taken = ReadEucJpX0212(block.substr(done), out);
    if (taken == 0) return last ? block.size() : done;  // cut: the next block has the rest
    done += taken;
    lead = NextJisX0212(block.substr(done), FTo);
    if (lead == block.size() - done) return done + ConvertStages(block.substr(done), last, out);
  }
}

}  // namespace tagloom
