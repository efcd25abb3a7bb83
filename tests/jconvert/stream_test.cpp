// The conversions of tagloom-jconv block by block: wherever the blocks
// break a text, the pieces together must be byte for byte the conversion of
// the whole text at once by the whole-text functions (jconvert's six, the
// CP932 reader and writer, and for EUC-JP's JIS X 0212 sequences the page
// reader's), in all twelve directions.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "jconvert/jconvert.h"
#include "tests/jconvert/test_bytes.h"
#include "text/cp932.h"
#include "text/euc_jp.h"
#include "tools/jconv_stream.h"

namespace {

using jconvert_test::Bytes;
using jconvert_test::Hex;
using tagloom::TTextCode;

constexpr TTextCode AllCodes[] = {TTextCode::Jis, TTextCode::Euc, TTextCode::Sjis, TTextCode::Utf8};

const char* Name(TTextCode code) {
  switch (code) {
    case TTextCode::Jis:
      return "jis";
    case TTextCode::Euc:
      return "euc";
    case TTextCode::Sjis:
      return "sjis";
    case TTextCode::Utf8:
      break;
  }
  return "utf8";
}

// The whole-text function from JIS or EUC-JP.
std::string (*LegacyFunction(TTextCode from, TTextCode to))(std::string_view) {
  if (from == TTextCode::Jis) return to == TTextCode::Euc ? jconvert::JisToEuc : jconvert::JisToSjis;
  return to == TTextCode::Jis ? jconvert::EucToJis : jconvert::EucToSjis;
}

// Shift_JIS to EUC-JP or JIS, counting the pairs written as the geta mark.
std::string FromSjis(TTextCode to, std::string_view sjis, std::size_t& unmapped) {
  return to == TTextCode::Jis ? jconvert::SjisToJis(sjis, unmapped) : jconvert::SjisToEuc(sjis, unmapped);
}

std::string Whole(TTextCode from, TTextCode to, std::string_view text, std::size_t& unmapped);

// EUC-JP at once: the text between JIS X 0212 sequences by jconvert, each
// sequence as the page reader reads it, or as the geta mark counted where
// the target has no place for it; one cut by the end is dropped.
std::string WholeEuc(TTextCode to, std::string_view text, std::size_t& unmapped) {
  std::string out, legacy;
  for (;;) {
    const std::size_t lead = tagloom::NextJisX0212(text, to);
    if (to == TTextCode::Utf8) {
      out += Whole(TTextCode::Sjis, to, jconvert::EucToSjis(text.substr(0, lead)), unmapped);
    } else {
      legacy += text.substr(0, lead);
    }
    if (lead == text.size()) break;
    std::string character;
    const std::size_t taken = tagloom::ReadEucJpX0212(text.substr(lead), character);
    if (taken == 0) break;
    if (to == TTextCode::Utf8) {
      out += character;
    } else {
      legacy += "\xA2\xAE";
      ++unmapped;
    }
    text.remove_prefix(lead + taken);
  }
  return to == TTextCode::Utf8 ? out : LegacyFunction(TTextCode::Euc, to)(legacy);
}

// The whole text at once, from the whole-text functions.
std::string Whole(TTextCode from, TTextCode to, std::string_view text, std::size_t& unmapped) {
  if (from == TTextCode::Euc) return WholeEuc(to, text, unmapped);
  if (from == TTextCode::Utf8) {
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    const std::string sjis = tagloom::Utf8ToCp932(text, unmapped);
    return to == TTextCode::Sjis ? sjis : FromSjis(to, sjis, unmapped);
  }
  if (from == TTextCode::Sjis && to != TTextCode::Utf8) return FromSjis(to, text, unmapped);
  if (to == TTextCode::Utf8) {
    const std::string sjis = from == TTextCode::Sjis ? std::string(text) : LegacyFunction(from, TTextCode::Sjis)(text);
    return tagloom::Cp932ToUtf8(sjis, tagloom::TCutCharacter::Replace);
  }
  return LegacyFunction(from, to)(text);
}

// Feeds the text in the blocks that `cuts` (rising offsets) mark, each time
// putting the bytes the last call left before the next block, as a reader
// of a file does.
std::string InBlocks(TTextCode from, TTextCode to, std::string_view text, const std::vector<std::size_t>& cuts,
                     std::size_t& unmapped) {
  tagloom::TStreamConversion conversion(from, to);
  std::string out, held;
  std::size_t at = 0;
  for (std::size_t k = 0; k <= cuts.size(); ++k) {
    const std::size_t end = k < cuts.size() ? cuts[k] : text.size();
    held.append(text.substr(at, end - at));
    at = end;
    const std::size_t converted = conversion.Convert(held, k == cuts.size(), out);
    held.erase(0, converted);
    if (k < cuts.size()) {
      EXPECT_LE(held.size(), 3u) << "a block left more than a character";
    }
  }
  EXPECT_EQ(held, "") << "the last block left bytes";
  unmapped = conversion.Unmapped();
  return out;
}

// Random texts made of every kind of character and escape of one code.
class TPieces {
 public:
  explicit TPieces(unsigned seed) : FRandom(seed) {}

  std::string Text(TTextCode code, std::size_t pieces) {
    std::string text;
    for (std::size_t i = 0; i < pieces; ++i) text += Piece(code);
    return text;
  }

 private:
  unsigned char In(int lo, int hi) {
    return static_cast<unsigned char>(std::uniform_int_distribution<int>(lo, hi)(FRandom));
  }

  template <std::size_t N>
  std::string OneOf(const std::string (&choices)[N]) {
    return choices[std::uniform_int_distribution<std::size_t>(0, N - 1)(FRandom)];
  }

  std::string Piece(TTextCode code) {
    static const std::string Jis[] = {
        "ab\n", std::string(1, '\0'), Bytes({0x1B, '$', 'B'}), Bytes({0x1B, '$', '@'}), Bytes({0x1B, '(', 'B'}),
        Bytes({0x1B, '(', 'J'}), Bytes({0x1B, '(', 'I'}), Bytes({0x1B, 'x', 'y'}), Bytes({0x1B, '$', 'B', 0x1B, '(', 'B'}),
        Bytes({0x24, 0x22}), Bytes({0x30, 0x21, 0x46, 0x7C}), Bytes({0x21, 0x41}), "\n", Bytes({0xB1}), Bytes({0x7F})};
    static const std::string Euc[] = {
        "ab\n", std::string(1, '\0'), Bytes({0xA4, 0xA2}), Bytes({0xB0, 0xA1, 0xC6, 0xFC}), Bytes({0x8E, 0xB1}),
        Bytes({0x8E, 0xB6, 0x8E, 0xDE}), Bytes({0x8E, 0xCA, 0x8E, 0xDF}), Bytes({0x8E, 0xB3, 0x8E, 0xDE}),
        Bytes({0x8E, 0xDE}), Bytes({0x8E}), Bytes({0x8F, 0xB0, 0xA1}), Bytes({0x80}), Bytes({0xFF}), Bytes({0xA1}),
        Bytes({0xA1, 0xC1}), Bytes({0xAD, 0xA1}), Bytes({0xF5, 0xA1}), Bytes({0x8F}), Bytes({0x8F, 0xA2, 0xB7}),
        Bytes({0x8F, 0xFE, 0xFE}), Bytes({0x8F, 0xB0})};
    static const std::string Sjis[] = {
        "ab\n", std::string(1, '\0'), Bytes({0x82, 0xA0}), Bytes({0x88, 0x9F, 0x93, 0xFA}), Bytes({0xB1}),
        Bytes({0xB6, 0xDE}), Bytes({0xCA, 0xDF}), Bytes({0xB3, 0xDE}), Bytes({0xDE}), Bytes({0x81}),
        Bytes({0x83, 0x5C}), Bytes({0x81, 0x60}), Bytes({0x87, 0x40}), Bytes({0xFA, 0x40}), Bytes({0xED, 0x40}),
        Bytes({0xF0, 0x40}), Bytes({0x85, 0x40}), Bytes({0x81, 0x20}), Bytes({0x80}), Bytes({0xA0}), Bytes({0xFD}),
        Bytes({0xFF})};
    static const std::string Utf8[] = {
        "ab\n", std::string(1, '\0'), "\xE3\x81\x82", "\xE4\xBA\x9C\xE6\x97\xA5", "\xEF\xBD\xB1", "\xEF\xBD\xB6\xEF\xBE\x9E",
        "\xE3\x80\x9C", "\xEF\xBD\x9E", "\xC2\xA2", "\xC2\xAC", "\xC3\xA9", "\xF0\x9F\x98\x80", "\xEF\xBB\xBF",
        "\xE2\x91\xA0", "\xEE\x80\x80", Bytes({0xC0}), Bytes({0xFF}), Bytes({0x80}), Bytes({0xE3, 0x81}),
        Bytes({0xED, 0xA0, 0x80}), Bytes({0xE0, 0x80, 0x80}), Bytes({0xF4, 0x90, 0x80, 0x80})};
    switch (code) {
      case TTextCode::Jis:
        return OneOf(Jis);
      case TTextCode::Euc:
        return OneOf(Euc);
      case TTextCode::Sjis:
        return OneOf(Sjis);
      case TTextCode::Utf8:
        break;
    }
    return OneOf(Utf8);
  }

  std::mt19937 FRandom;
};

struct TDirection {
  TTextCode From;
  TTextCode To;
};

std::vector<TDirection> AllDirections() {
  std::vector<TDirection> all;
  for (TTextCode from : AllCodes) {
    for (TTextCode to : AllCodes) {
      if (from != to) all.push_back({from, to});
    }
  }
  return all;
}

std::string Label(const TDirection& d) { return std::string(Name(d.From)) + "->" + Name(d.To); }

class StreamConversion : public ::testing::TestWithParam<TDirection> {};

TEST_P(StreamConversion, TwoBlocksCutAtEveryOffsetGiveTheWholeText) {
  const TDirection d = GetParam();
  TPieces pieces(7);
  for (int round = 0; round < 12; ++round) {
    std::string text = pieces.Text(d.From, 60);
    if (d.From == TTextCode::Utf8 && round % 3 == 0) text = "\xEF\xBB\xBF" + text;
    std::size_t wholeUnmapped = 0;
    const std::string whole = Whole(d.From, d.To, text, wholeUnmapped);
    for (std::size_t cut = 0; cut <= text.size(); ++cut) {
      std::size_t unmapped = 0;
      const std::string blocks = InBlocks(d.From, d.To, text, {cut}, unmapped);
      ASSERT_EQ(Hex(blocks), Hex(whole)) << Label(d) << " cut at " << cut << " of " << Hex(text);
      ASSERT_EQ(unmapped, wholeUnmapped) << Label(d) << " cut at " << cut;
    }
  }
}

TEST_P(StreamConversion, BlocksOfAFewBytesGiveTheWholeText) {
  // Blocks shorter than what one of them leaves for the next: the carry
  // grows over several blocks before a character is whole.
  const TDirection d = GetParam();
  TPieces pieces(11);
  for (int round = 0; round < 20; ++round) {
    const std::string text = pieces.Text(d.From, 80);
    std::size_t wholeUnmapped = 0;
    const std::string whole = Whole(d.From, d.To, text, wholeUnmapped);
    for (std::size_t step : {1, 2, 3, 5}) {
      std::vector<std::size_t> cuts;
      for (std::size_t at = step; at < text.size(); at += step) cuts.push_back(at);
      std::size_t unmapped = 0;
      EXPECT_EQ(Hex(InBlocks(d.From, d.To, text, cuts, unmapped)), Hex(whole)) << Label(d) << " step " << step;
      EXPECT_EQ(unmapped, wholeUnmapped);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(TwelveDirections, StreamConversion, ::testing::ValuesIn(AllDirections()),
                         [](const auto& info) { return std::string(Name(info.param.From)) + "To" + Name(info.param.To); });

// The real pages of the shared corpus, in every direction from their code,
// a byte at a time and in blocks of odd sizes.
TEST(StreamConversionOfRealPages, BlocksGiveTheWholePage) {
  const std::filesystem::path root = TAGLOOM_JPAGES_DIR;
  if (!std::filesystem::is_directory(root)) GTEST_SKIP() << "no page corpus at " << root;
  const std::pair<const char*, TTextCode> folders[] = {
      {"ISO-2022-JP", TTextCode::Jis}, {"EUC-JP", TTextCode::Euc}, {"SHIFT_JIS", TTextCode::Sjis}, {"UTF-8", TTextCode::Utf8}};
  int pages = 0;
  for (const auto& [folder, code] : folders) {
    for (const auto& entry : std::filesystem::directory_iterator(root / folder)) {
      std::ifstream in(entry.path(), std::ios::binary);
      std::ostringstream bytes;
      bytes << in.rdbuf();
      const std::string text = bytes.str();
      ++pages;
      for (TTextCode to : AllCodes) {
        if (to == code) continue;
        std::size_t wholeUnmapped = 0;
        const std::string whole = Whole(code, to, text, wholeUnmapped);
        for (std::size_t step : {1, 7, 4093}) {
          std::vector<std::size_t> cuts;
          for (std::size_t at = step; at < text.size(); at += step) cuts.push_back(at);
          std::size_t unmapped = 0;
          const std::string blocks = InBlocks(code, to, text, cuts, unmapped);
          EXPECT_TRUE(blocks == whole) << entry.path() << " to " << Name(to) << " in blocks of " << step;
          EXPECT_EQ(unmapped, wholeUnmapped) << entry.path();
        }
      }
    }
  }
  EXPECT_GT(pages, 0);
}

// EUC-JP's JIS X 0212 sequences (0x8F and two bytes): the character in
// UTF-8, the geta mark counted in Shift_JIS and JIS, and bad bytes after a
// 0x8F that never take the seven-bit byte after them; wherever one block
// or blocks of a byte cut them.
TEST(StreamConversion, JisX0212SequencesOfEucJp) {
  const std::string Esc = "\x1B";
  const std::string Geta = "\x81\xAC", JisGeta = Esc + "$B\x22\x2E" + Esc + "(J";
  const std::string Fffd = "\xEF\xBF\xBD";
  struct TCase {
    const char* Name;
    std::string Euc, Utf8, Sjis, Jis;
    std::size_t Unmapped;  // in Shift_JIS and JIS
  };
  const TCase cases[] = {
      {"character", "A\x8F\xB0\xA1" "B\n", "A\xE4\xB8\x82" "B\n", "A" + Geta + "B\n", "A" + JisGeta + "B\n", 1},
      {"two", "\x8F\xA2\xB7\x8F\xB0\xA1", "\xEF\xBD\x9E\xE4\xB8\x82", Geta + Geta,
       Esc + "$B\x22\x2E\x22\x2E" + Esc + "(J", 2},
      {"between pairs and kana", "\xA4\xA2\x8F\xB0\xA1\xA4\xA2\x8E\xB6\x8F\xB0\xA1",
       "\xE3\x81\x82\xE4\xB8\x82\xE3\x81\x82\xEF\xBD\xB6\xE4\xB8\x82",
       "\x82\xA0" + Geta + "\x82\xA0\xB6" + Geta, Esc + "$B\x24\x22\x22\x2E\x24\x22\x25\x2B\x22\x2E" + Esc + "(J",
       2},
      // A half-width kana before a sequence is written, not held for a
      // voicing mark, when a block cuts the sequence.
      {"after a kana", "\x8E\xB6\x8F\xB0\xA1", "\xEF\xBD\xB6\xE4\xB8\x82", "\xB6" + Geta,
       Esc + "$B\x25\x2B\x22\x2E" + Esc + "(J", 1},
      {"after a kana and a byte", "\x8E\xB6" "A\x8F\xB0\xA1", "\xEF\xBD\xB6" "A\xE4\xB8\x82", "\xB6" "A" + Geta,
       Esc + "$B\x25\x2B" + Esc + "(JA" + JisGeta, 1},
      {"cell without a character", "\x8F\xA1\xA1" "B", Fffd + "B", Geta + "B", JisGeta + "B", 1},
      {"seven-bit second byte", "\x8F" "AB", Fffd + "AB", Geta + "AB", JisGeta + "AB", 1},
      {"seven-bit third byte", "\x8F\xB0" "AB", Fffd + "AB", Geta + "AB", JisGeta + "AB", 1},
      {"bad third byte taken", "\x8F\xB0\x80" "A", Fffd + "A", Geta + "A", JisGeta + "A", 1},
      {"bad second byte taken", "\x8F\x8E\xA4\xA2", Fffd + "\xE3\x81\x82", Geta + "\x82\xA0",
       Esc + "$B\x22\x2E\x24\x22" + Esc + "(J", 1},
      {"cut by the end", "a\x8F\xB0", "a", "a", "a", 0},
      {"0x8F at the end", "a\x8F", "a", "a", "a", 0},
  };
  for (const TCase& c : cases) {
    const std::pair<TTextCode, const std::string*> targets[] = {
        {TTextCode::Utf8, &c.Utf8}, {TTextCode::Sjis, &c.Sjis}, {TTextCode::Jis, &c.Jis}};
    for (const auto& [to, expected] : targets) {
      const std::size_t unmapped = to == TTextCode::Utf8 ? 0 : c.Unmapped;
      std::vector<std::size_t> bytes;
      for (std::size_t at = 1; at < c.Euc.size(); ++at) bytes.push_back(at);
      std::size_t counted = 0;
      EXPECT_EQ(Hex(InBlocks(TTextCode::Euc, to, c.Euc, bytes, counted)), Hex(*expected)) << c.Name << " to " << Name(to);
      EXPECT_EQ(counted, unmapped) << c.Name << " to " << Name(to);
      for (std::size_t cut = 0; cut <= c.Euc.size(); ++cut) {
        EXPECT_EQ(Hex(InBlocks(TTextCode::Euc, to, c.Euc, {cut}, counted)), Hex(*expected))
            << c.Name << " to " << Name(to) << " cut at " << cut;
        EXPECT_EQ(counted, unmapped) << c.Name << " to " << Name(to) << " cut at " << cut;
      }
    }
  }
}

// JIS and EUC-JP to UTF-8 take runs of pairs eight bytes at a time: a byte
// that ends the run (the edges of the pair bytes, a seven-bit byte, ESC) at
// any place of the run, with the run cut by a block anywhere.
TEST(StreamConversion, RunsOfPairsEndWhereverTheirBytesDo) {
  const std::string Esc = "\x1B";
  const unsigned char jisEnds[] = {0x20, 0x21, 0x7E, 0x7F, 0x80, 0xA1, 0x0A, 0x1B};
  const unsigned char eucEnds[] = {0xA0, 0xA1, 0xFE, 0xFF, 0x8E, 0x8F, 0x7E, 0x0A};
  for (const TTextCode from : {TTextCode::Jis, TTextCode::Euc}) {
    const bool jis = from == TTextCode::Jis;
    for (const unsigned char end : jis ? std::vector<unsigned char>(std::begin(jisEnds), std::end(jisEnds))
                                       : std::vector<unsigned char>(std::begin(eucEnds), std::end(eucEnds))) {
      for (std::size_t at = 0; at < 18; ++at) {
        std::string run = jis ? "0!F|$\"8!0!F|$\"8!0!" : "\xB0\xA1\xC6\xFC\xA4\xA2\xB8\xA1\xB0\xA1\xC6\xFC\xA4\xA2\xB8\xA1\xB0\xA1";
        run[at] = static_cast<char>(end);
        const std::string text = jis ? Esc + "$B" + run + Esc + "(Bz" : run + "z";
        std::size_t unmapped = 0;
        const std::string expected = Whole(from, TTextCode::Utf8, text, unmapped);
        for (std::size_t cut = 0; cut <= text.size(); ++cut) {
          EXPECT_EQ(Hex(InBlocks(from, TTextCode::Utf8, text, {cut}, unmapped)), Hex(expected))
              << Name(from) << " byte " << static_cast<int>(end) << " at " << at << " cut at " << cut;
        }
      }
    }
  }
}

TEST(StreamConversion, ByteOrderMarkIsDroppedOnlyAtTheStart) {
  std::size_t unmapped = 0;
  // Cut inside the mark, and a mark later in the text, which is a character
  // Shift_JIS has no form for.
  EXPECT_EQ(Hex(InBlocks(TTextCode::Utf8, TTextCode::Sjis, "\xEF\xBB\xBF" "a\xEF\xBB\xBF", {1, 2}, unmapped)),
            Hex("a\x81\xAC"));
  EXPECT_EQ(unmapped, 1u);
}

}  // namespace
