// Long texts go through the conversions' sixteen-byte paths; a character
// alone, or a short text, goes one byte at a time. Built from random
// characters (a fixed seed), a long text must convert to what its
// characters give one by one, with the JIS framing rules applied between
// them.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "jconvert/jconvert.h"
#include "tests/jconvert/test_bytes.h"

namespace {

using namespace jconvert;
using jconvert_test::Bytes;
using jconvert_test::Hex;

constexpr unsigned char ESC = 0x1B;

class TCharacters {
 public:
  explicit TCharacters(unsigned seed) : FRandom(seed) {}

  unsigned char In(int lo, int hi) { return static_cast<unsigned char>(std::uniform_int_distribution<int>(lo, hi)(FRandom)); }
  bool Chance(int percent) { return In(0, 99) < percent; }

  // Seven-bit characters, mostly letters, sometimes a line break or a zero.
  std::string SevenBit() {
    if (Chance(5)) return std::string(1, '\n');
    if (Chance(2)) return std::string(1, '\0');
    return std::string(1, static_cast<char>(In(0x20, 0x7E)));
  }

  // One EUC-JP character. Writing JIS, a voicing mark as a kana of its own
  // would merge with a kana before it, and 0x80 and 0xFF are first bytes.
  std::string Euc(bool toJis) {
    const bool marks = !toJis;
    const int kind = In(0, 99);
    if (kind < 45) return SevenBit();
    if (kind < 85) return Bytes({In(0xA1, 0xFE), In(0xA1, 0xFE)});
    if (kind < 90) return Bytes({0x8E, In(0xA1, marks ? 0xDF : 0xDD)});
    if (kind < 93) return Bytes({0x8E, 0xB6, 0x8E, 0xDE});  // merges
    if (kind < 95) return Bytes({0x8F, In(0xA1, 0xFE)});
    if (kind < 97) {
      const unsigned char c = Chance(50) ? 0x80 : 0xFF;
      return toJis ? Bytes({c, In(0xA1, 0xFE)}) : Bytes({c});
    }
    return Bytes({In(0xA1, 0xFE), In(0x21, 0x7E)});  // a stray second byte
  }

  // One Shift_JIS character; writing JIS, no voicing mark of its own.
  std::string Sjis(bool toJis) {
    const bool marks = !toJis;
    const int kind = In(0, 99);
    if (kind < 45) return SevenBit();
    if (kind < 85) {
      const unsigned char lead = Chance(70) ? In(0x81, 0x9F) : In(0xE0, 0xFC);
      const unsigned char trail = Chance(30) ? In(0x40, 0x7E) : In(0x80, 0xFC);
      return Bytes({lead, trail});
    }
    if (kind < 93) return Bytes({In(0xA1, marks ? 0xDF : 0xDD)});
    if (kind < 96) return Bytes({0xCA, 0xDF});  // merges
    const unsigned char lead = Chance(50) ? 0x80 : 0xA0;
    return Bytes({lead, In(0x40, 0xFC)});
  }

 private:
  std::mt19937 FRandom;
};

// The JIS bytes of a character that EucToJis or SjisToJis framed alone.
std::string Unframed(const std::string& jis) {
  if (jis.size() >= 6 && jis.compare(0, 3, "\x1B$B") == 0) return jis.substr(3, jis.size() - 6);
  return jis;
}

using TConvert = std::string (*)(std::string_view);

// Joins characters as EucToJis and SjisToJis frame them: every run of
// characters from 0x80 on between ESC $ B and ESC ( J.
std::string JoinWithFraming(const std::vector<std::string>& characters, TConvert convert) {
  std::string out;
  bool kanji = false;
  for (const std::string& c : characters) {
    const bool wide = static_cast<unsigned char>(c[0]) >= 0x80;
    if (wide && !kanji) out += "\x1B$B";
    if (!wide && kanji) out += "\x1B(J";
    kanji = wide;
    out += Unframed(convert(c));
  }
  if (kanji) out += "\x1B(J";
  return out;
}

struct TDirection {
  const char* Name;
  TConvert Convert;
  bool EucInput;
  bool WritesJis;
};

TEST(LongText, ConvertsCharacterByCharacter) {
  const TDirection directions[] = {
      {"EucToSjis", EucToSjis, true, false},
      {"SjisToEuc", SjisToEuc, false, false},
      {"EucToJis", EucToJis, true, true},
      {"SjisToJis", SjisToJis, false, true},
  };
  for (const TDirection& d : directions) {
    for (unsigned seed = 1; seed <= 20; ++seed) {
      TCharacters make(seed);
      // Runs of one kind, so that both kinds fill whole blocks.
      std::vector<std::string> characters;
      while (characters.size() < 3000) {
        const bool wideRun = make.Chance(50);
        const int length = make.In(1, 40);
        for (int k = 0; k < length; ++k) {
          std::string c = d.EucInput ? make.Euc(d.WritesJis) : make.Sjis(d.WritesJis);
          if ((static_cast<unsigned char>(c[0]) >= 0x80) == wideRun || make.Chance(10)) characters.push_back(c);
        }
      }
      std::string text, expected;
      for (const std::string& c : characters) {
        text += c;
        if (!d.WritesJis) expected += d.Convert(c);
      }
      if (d.WritesJis) expected = JoinWithFraming(characters, d.Convert);
      const std::string actual = d.Convert(text);
      ASSERT_EQ(actual.size(), expected.size()) << d.Name << " seed " << seed;
      EXPECT_EQ(actual, expected) << d.Name << " seed " << seed;
    }
  }
}

// JIS text: seven-bit stretches and kanji-mode stretches of pairs, with the
// escape sequences iconv writes, in a row now and then.
TEST(LongText, ReadsJisPairByPair) {
  for (unsigned seed = 1; seed <= 20; ++seed) {
    TCharacters make(seed);
    std::string text, sjis, euc;
    while (text.size() < 20000) {
      const int ascii = make.In(0, 40);
      for (int k = 0; k < ascii; ++k) {
        unsigned char c = make.In(0x00, 0xFF);
        if (c == ESC || make.Chance(80)) c = make.In(0x20, 0x7E);
        text += static_cast<char>(c);
        sjis += static_cast<char>(c);
        euc += static_cast<char>(c);
      }
      text += make.Chance(50) ? "\x1B$B" : "\x1B$@";
      if (make.Chance(10)) text += "\x1B(B\x1B$B";
      const int pairs = make.In(1, 40);
      for (int k = 0; k < pairs; ++k) {
        unsigned char a = make.In(0x21, 0x7E), b = make.In(0x21, 0x7E);
        if (make.Chance(3)) b = make.In(0x00, 0xFF);  // any second byte pairs
        if (b == ESC) b = 0x0A;
        text += static_cast<char>(a);
        text += static_cast<char>(b);
        sjis += JisPairToSjis(a, b);
        for (unsigned char c : {a, b}) euc += static_cast<char>(c >= 0x21 && c <= 0x7E ? c | 0x80 : c);
      }
      text += make.Chance(50) ? "\x1B(B" : "\x1B(J";
    }
    EXPECT_EQ(Hex(JisToSjis(text)), Hex(sjis)) << "seed " << seed;
    EXPECT_EQ(Hex(JisToEuc(text)), Hex(euc)) << "seed " << seed;
  }
}

// The last character cut short after a long text: dropped whatever path the
// text before it took.
TEST(LongText, DropsACutLastCharacter) {
  const std::string euc_run(200, '\xB0');  // 100 two-byte characters
  const std::string sjisRun = [] {
    std::string run;
    for (int k = 0; k < 100; ++k) run += "\x88\x9F";
    return run;
  }();
  EXPECT_EQ(EucToSjis(euc_run + "\xB0"), EucToSjis(euc_run));
  EXPECT_EQ(EucToSjis(euc_run + "\x8E"), EucToSjis(euc_run));
  EXPECT_EQ(EucToJis(euc_run + "\xB0"), EucToJis(euc_run));
  EXPECT_EQ(SjisToEuc(sjisRun + "\x88"), SjisToEuc(sjisRun));
  EXPECT_EQ(SjisToJis(sjisRun + "\x88"), SjisToJis(sjisRun));
  const std::string jis = "\x1B$B" + std::string(200, '\x30');
  EXPECT_EQ(JisToSjis(jis + "\x30"), JisToSjis(jis));
  EXPECT_EQ(EucToSjis(euc_run).size(), 200u);
}

}  // namespace
