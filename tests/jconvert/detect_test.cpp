// DetectJapaneseCode: one row a text and the code it must give.

#include <gtest/gtest.h>

#include "jconvert/jconvert.h"
#include "tests/jconvert/test_bytes.h"

namespace {

using jconvert::DetectJapaneseCode;
using jconvert_test::Bytes;
using jconvert_test::Hex;
using namespace jconvert;

constexpr unsigned char ESC = 0x1B;

// Seven-bit filler of `n` bytes, so that what follows lies beyond the
// binary pre-scan.
std::string Filler(std::size_t n) { return std::string(n, 'a'); }

// `n` bytes of seven-bit text with `byte` at the 1-based `position`.
std::string WithByteAt(std::size_t n, std::size_t position, unsigned char byte) {
  // The position must lie from 1 to n. Position 300 writes index 299, and 0 would wrap around to
  // an index far outside the string.
  std::string text = Filler(n);
  text[position - 1] = static_cast<char>(byte);
  return text;
}

// The case names speak of c1 and c2: the scan takes a byte as c1 and looks at the one behind it as
// c2. The last byte of a text has nothing behind it, so it is never c1.
struct TDetectCase {
  const char* Name;
  // Keeps its length, so zero bytes count as part of the text.
  std::string Text;
  int Code;
};

// The order of the stages decides many rows. The pre-scan covers the first 512 bytes without the
// last byte of the text, and its binary verdict beats an earlier escape. After that the first
// decisive sign wins. Thus a zero behind ESC is found at position 512, but at 514 it is only the
// c2 of that ESC. 0xB0 0xE0 opens a run scan that looks at single bytes: 0x41 passes and 0x85
// decides for Shift_JIS. The byte ending a run is used up, so after 0xB0 0xE0 an ESC no longer
// starts an escape.
const TDetectCase Cases[] = {
    {"empty", "", jcAscii},
    {"seven-bit", "plain text\r\n", jcAscii},
    {"0xFF last is outside the pre-scan and never c1", "abc" + Bytes({0xFF}), jcAscii},
    {"high byte last is never c1", "A" + Bytes({0x82}), jcAscii},
    {"0x00 at 600 found by the main scan", WithByteAt(700, 600, 0x00), jcBinary},
    {"0x00 at 300 found by the pre-scan", WithByteAt(700, 300, 0x00), jcBinary},
    {"pre-scan runs before an earlier ESC $ B", Bytes({ESC, '$', 'B'}) + WithByteAt(100, 50, 0x07), jcBinary},
    {"pre-scan reaches position 512", Filler(510) + Bytes({ESC, 0x00}) + Filler(10), jcBinary},
    {"beyond 512 a zero read as c2 is no sign", Filler(512) + Bytes({ESC, 0x00}) + Filler(10), jcAscii},
    {"0xFF as c1 beyond the pre-scan", Filler(600) + Bytes({0xFF}) + "A", jcBinary},
    {"0x08 is text", Bytes({0x08, 0x08, 0x08}), jcAscii},
    {"0x07 is binary", Bytes({'A', 0x07, 'A'}), jcBinary},
    {"ESC $ B then Shift_JIS", Bytes({ESC, '$', 'B', 0x82, 0xA0}), jcJis83},
    {"ESC $ @", Bytes({ESC, '$', '@', 0x30, 0x21}), jcJis78},
    {"ESC ( B alone", Bytes({ESC, '(', 'B', 'x', 'y'}), jcAscii},
    {"ESC $ with another third byte", Bytes({ESC, '$', 'A', 'x'}), jcAscii},
    {"ESC $ at the end", Bytes({'x', ESC, '$'}), jcAscii},
    {"ESC $ at the end keeps an undecided result", Bytes({0xA4, 0xA2, ESC, '$'}), jcEucOrSjis},
    {"ESC consumes the byte after it", Bytes({ESC, ESC, '$', 'B'}), jcAscii},
    {"first sign wins over a later ESC $ B", Bytes({0x82, 0xA0, ESC, '$', 'B'}), jcSjis},
    {"0x82 decides alone", Bytes({0x82, 0xA0}), jcSjis},
    {"0x9F decides alone", Bytes({0x9F, 0x41}), jcSjis},
    {"0x80 and 0xA0 change nothing", Bytes({0x80, 0xA0, 'x'}), jcAscii},
    {"two EUC-JP hiragana", Bytes({0xA4, 0xA2, 0xA4, 0xA4}), jcEucOrSjis},
    {"second byte from 0xF0", Bytes({0xB0, 0xF0}), jcEuc},
    {"first byte from 0xF0", Bytes({0xF0, 0x41}), jcEuc},
    {"0xA1..0xDF then below 0xA0", Bytes({0xB0, 0x41}), jcSjis},
    {"0xA1..0xDF then 0xA0", Bytes({0xB0, 0xA0, 'x'}), jcAscii},
    {"undecided, then Shift_JIS", Bytes({0xA4, 0xA2, 0x82, 0xA0}), jcSjis},
    {"undecided, then EUC-JP", Bytes({0xA4, 0xA2, 0xF0, 0x41}), jcEuc},
    {"run scan finds 0x85", Bytes({0xB0, 0xE0, 0x41, 0x85, 0x20}), jcSjis},
    {"run scan finds 0xFD", Bytes({0xB0, 0xE0, 0x41, 0xFD, 0x20}), jcEuc},
    {"run ends at 0x20, main scan finds 0x82", Bytes({0xB0, 0xE0, 0x20, 0x82, 0xA0}), jcSjis},
    {"run goes on over letters", Bytes({0xB0, 0xE0, 'a', 'b', 0xA4, 0x9C, 'x'}), jcSjis},
    {"run stays undecided to the end", Bytes({0xB0, 0xE0, 0x41, 0xE0}), jcEucOrSjis},
    {"run consumes the ESC that ends it", Bytes({0xB0, 0xE0, ESC, '$', 'B', 'x'}), jcEucOrSjis},
    {"run consumes the zero that ends it", Filler(600) + Bytes({0xB0, 0xE0, 0x00, 'x'}), jcEucOrSjis},
    {"0x8E with a kana byte", Bytes({0x8E, 0xB1, 0x41}), jcEucOrSjis},
    {"0x8E with 0x41", Bytes({0x8E, 0x41, 0x41}), jcSjis},
    {"0x8E with 0xE0", Bytes({0x8E, 0xE0}), jcSjis},
    {"0x8E with 0xFD", Bytes({0x8E, 0xFD, 'x'}), jcAscii},
    {"0xE0..0xEF with 0x40", Bytes({0xE0, 0x40}), jcSjis},
    {"0xE0..0xEF with 0xA0", Bytes({0xEF, 0xA0}), jcSjis},
    {"0xE0..0xEF with 0xFE", Bytes({0xE0, 0xFE}), jcEuc},
    {"0xE0..0xEF with 0xA1", Bytes({0xE0, 0xA1}), jcEucOrSjis},
    {"0xE0..0xEF with 0x3F", Bytes({0xE0, 0x3F, 'x'}), jcAscii},
    {"Japanese after a long seven-bit run", Filler(1000) + Bytes({0x82, 0xA0}), jcSjis},
    {"ESC $ B after a long seven-bit run", Filler(777) + Bytes({ESC, '$', 'B'}), jcJis83},
};

TEST(DetectJapaneseCode, GivesTheCodeOfEachText) {
  for (const TDetectCase& c : Cases) {
    // Some texts are hundreds of bytes long, so the message shows the first 40; the name must
    // identify the rest.
    EXPECT_EQ(DetectJapaneseCode(c.Text), c.Code) << c.Name << ": " << Hex(c.Text.substr(0, 40));
  }
}

// A single byte is also the last one, so neither the pre-scan nor the main scan judges it. Even
// 0x00 and 0xFF, which mean binary elsewhere, give jcAscii.
TEST(DetectJapaneseCode, EveryOneByteTextIsAscii) {
  // An int, since an unsigned char could never reach 256 and the loop would not end.
  for (int b = 0; b < 256; ++b) {
    // The count of 1 keeps 0x00 as a byte of the text instead of giving an empty string.
    EXPECT_EQ(DetectJapaneseCode(std::string(1, static_cast<char>(b))), jcAscii) << "byte " << b;
  }
}

// A decisive byte at every offset around the 64-byte blocks that the scan
// passes over at once, and the same byte as the last byte, where it is not c1.
TEST(DetectJapaneseCode, FindsASignAtEveryOffsetOfALongText) {
  // 200 offsets pass over three whole blocks of 64 and into a fourth, so the sign falls on the
  // first and last byte of a block as well as between them.
  for (std::size_t offset = 0; offset < 200; ++offset) {
    // The filler behind 0xF0 makes it a c1; as the final byte it would not count, which the second
    // check shows.
    const std::string text = Filler(offset) + Bytes({0xF0}) + Filler(3);
    EXPECT_EQ(DetectJapaneseCode(text), jcEuc) << "offset " << offset;
    EXPECT_EQ(DetectJapaneseCode(Filler(offset + 1) + Bytes({0xF0})), jcAscii) << "last at " << offset;
    // From offset 600 the escape lies beyond the pre-scan, so only the main scan can find it. The
    // three bytes of the escape also fall across block borders here, for instance around 640.
    EXPECT_EQ(DetectJapaneseCode(Filler(600 + offset) + Bytes({ESC, '$', '@', 'x'})), jcJis78) << offset;
  }
}

}  // namespace
