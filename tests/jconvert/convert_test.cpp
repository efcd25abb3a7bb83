// The pair transforms, the kana widening, the six conversions and the
// dispatcher: one row a case, bytes in and bytes out.

#include <gtest/gtest.h>

#include <functional>

#include "jconvert/jconvert.h"
#include "tests/jconvert/test_bytes.h"

namespace {

using jconvert_test::Bytes;
using jconvert_test::Hex;
using namespace jconvert;

// Escape sequences are spelled byte by byte through Bytes, because a literal such as "\x1B" "B"
// depends on the split: written as one literal, a hex escape goes on over any hex digits that
// follow it.
constexpr unsigned char ESC = 0x1B;
// The tables further down are built from these strings at program start. Within one source file
// such initialization runs from top to bottom, so the three sequences must stay defined above the
// tables that use them.
const std::string ToKanji = Bytes({ESC, '$', 'B'});
// The expected JIS output returns from kanji mode with ESC ( J, while the JIS inputs mostly close
// with ESC ( B. A row that mixes the two up fails although its pairs are right.
const std::string ToRoman = Bytes({ESC, '(', 'J'});
const std::string ToAscii = Bytes({ESC, '(', 'B'});

// A JIS run as our conversions frame it.
std::string Framed(const std::string& pairs) { return ToKanji + pairs + ToRoman; }

// One character in both codes. A row is checked in both directions, so it may hold only pairs that
// survive the way there and back; bytes outside the valid ranges belong in
// AnyTwoBytesGiveTwoBytes.
struct TPairCase {
  unsigned char A, B;  // JIS
  unsigned char S1, S2;  // Shift_JIS
};

// On valid characters the transforms are each other's inverse; the rows
// cover the boundaries of their arithmetic.
const TPairCase Pairs[] = {
    {0x30, 0x21, 0x88, 0x9F},  // even row
    {0x24, 0x22, 0x82, 0xA0},
    {0x21, 0x21, 0x81, 0x40},  // odd row, low cell
    {0x21, 0x5F, 0x81, 0x7E},  // odd row, last cell below 0x80
    {0x21, 0x60, 0x81, 0x80},  // odd row, first cell from 0x80
    {0x21, 0x7E, 0x81, 0x9E},
    {0x22, 0x7E, 0x81, 0xFC},
    {0x5E, 0x7E, 0x9F, 0xFC},  // last row below 0x5F
    {0x5F, 0x21, 0xE0, 0x40},  // first row from 0x5F
    {0x74, 0x26, 0xEA, 0xA4},
};

// Traced for the second byte: in an even row the cell gains 0x7E, so 0x21 becomes 0x9F. In an odd
// row it gains 0x1F, so 0x21 becomes 0x40 and 0x5F becomes 0x7E, but from 0x60 on it gains 0x20,
// which leaps over 0x7F to 0x80. Two JIS rows share one first byte, as 0x21 and 0x22 share 0x81,
// and the second byte tells them apart.
TEST(PairTransforms, MapJisAndShiftJisBothWays) {
  for (const TPairCase& c : Pairs) {
    // Each message shows the input of its own direction, since the expected and actual values show
    // only the output.
    EXPECT_EQ(Hex(JisPairToSjis(c.A, c.B)), Hex(Bytes({c.S1, c.S2}))) << Hex(Bytes({c.A, c.B}));
    EXPECT_EQ(Hex(SjisPairToJis(c.S1, c.S2)), Hex(Bytes({c.A, c.B}))) << Hex(Bytes({c.S1, c.S2}));
  }
}

// Pairs outside the code ranges are not rejected: the arithmetic runs on them and keeps the low
// eight bits. These rows fix those results, so a rewrite with range checks or wider integers shows
// up here.
TEST(PairTransforms, AnyTwoBytesGiveTwoBytes) {
  EXPECT_EQ(Hex(JisPairToSjis(0x00, 0x00)), Hex(Bytes({0x70, 0x7E})));
  // The second byte is in an odd row and above 0x5F, so it gains 0x20: 0xFF + 0x20 is 0x11F, of
  // which 0x1F remains.
  EXPECT_EQ(Hex(JisPairToSjis(0xFF, 0xFF)), Hex(Bytes({0xB0, 0x1F})));
  // Here the subtraction wraps below zero: 0x00 - 0x1F leaves 0xE1.
  EXPECT_EQ(Hex(SjisPairToJis(0x00, 0x00)), Hex(Bytes({0x1F, 0xE1})));
  EXPECT_EQ(Hex(SjisPairToJis(0xFF, 0xFF)), Hex(Bytes({0x9E, 0x81})));
}

// This covers the whole 94 by 94 grid, 8836 pairs, and so also the cells between the boundary rows
// of Pairs. It proves only that the two transforms undo each other; a shift made in both alike
// would pass here, and the fixed bytes in Pairs are what catches it.
TEST(PairTransforms, ShiftJisRoundTripsEveryJisPair) {
  for (int a = 0x21; a <= 0x7E; ++a) {
    for (int b = 0x21; b <= 0x7E; ++b) {
      const std::string sjis = JisPairToSjis(static_cast<std::uint8_t>(a), static_cast<std::uint8_t>(b));
      // An ASSERT, because the next statement indexes both bytes; a shorter result must end the
      // test before that.
      ASSERT_EQ(sjis.size(), 2u);
      EXPECT_EQ(Hex(SjisPairToJis(static_cast<std::uint8_t>(sjis[0]), static_cast<std::uint8_t>(sjis[1]))),
                Hex(Bytes({static_cast<unsigned char>(a), static_cast<unsigned char>(b)})));
    }
  }
}

using KanaFn = std::function<std::string(std::string_view, std::size_t&)>;

// One call of a widening function: it reads a kana at a position and moves that position past what
// it used. Both the returned pair and the new position are checked, since a caller walking a text
// relies on the two together.
struct TKanaCase {
  const char* Name;
  KanaFn Widen;
  std::string Text;
  // A byte offset into Text. The rows that start at 1 put a byte in front, so that a function
  // reading from the start of the text instead of from the position fails.
  std::size_t Pos;  // in
  std::string Jis;
  // Tells whether a following mark was merged. For Shift_JIS kana the position moves by 1 without
  // a mark and by 2 with one; for EUC-JP, where 0x8E precedes both kana and mark, by 2 or 4.
  std::size_t Next;  // out
};

// 0xB6 alone widens to 0x25 0x2B; with 0xDE behind it the result is 0x25 0x2C and the position
// goes from 0 to 2. After 0xB1 the same mark does not fit, so the position stops at 1 and the mark
// is left for the next call. In EUC-JP the byte after 0x8E is read as if its top bit were set:
// 0x31 counts as 0xB1. A byte without an entry, such as 0x20 or 0xE0, gives 0x22 0x2E and still
// uses two bytes, so a caller always moves on.
const TKanaCase Kana[] = {
    {"ka + voiced", SjisKanaToJis, Bytes({0xB6, 0xDE}), 0, Bytes({0x25, 0x2C}), 2},
    {"to + voiced", SjisKanaToJis, Bytes({0xC4, 0xDE}), 0, Bytes({0x25, 0x49}), 2},
    {"ha + semi-voiced", SjisKanaToJis, Bytes({0xCA, 0xDF}), 0, Bytes({0x25, 0x51}), 2},
    {"ho + voiced", SjisKanaToJis, Bytes({0xCE, 0xDE}), 0, Bytes({0x25, 0x5C}), 2},
    {"u + voiced is vu", SjisKanaToJis, Bytes({0xB3, 0xDE}), 0, Bytes({0x25, 0x74}), 2},
    {"a takes no mark", SjisKanaToJis, Bytes({0xB1, 0xDE}), 0, Bytes({0x25, 0x22}), 1},
    {"na takes no voiced mark", SjisKanaToJis, Bytes({0xC5, 0xDE}), 0, Bytes({0x25, 0x4A}), 1},
    {"ka takes no semi-voiced mark", SjisKanaToJis, Bytes({0xB6, 0xDF}), 0, Bytes({0x25, 0x2B}), 1},
    {"symbol takes no mark", SjisKanaToJis, Bytes({0xA4, 0xDE}), 0, Bytes({0x21, 0x22}), 1},
    {"long-vowel mark is row 1", SjisKanaToJis, Bytes({0xB0}), 0, Bytes({0x21, 0x3C}), 1},
    {"voiced mark alone", SjisKanaToJis, Bytes({0xDE}), 0, Bytes({0x21, 0x2B}), 1},
    {"semi-voiced mark alone", SjisKanaToJis, Bytes({0xDF}), 0, Bytes({0x21, 0x2C}), 1},
    {"first kana", SjisKanaToJis, Bytes({0xA1}), 0, Bytes({0x21, 0x23}), 1},
    {"wo", SjisKanaToJis, Bytes({0xA6}), 0, Bytes({0x25, 0x72}), 1},
    {"n", SjisKanaToJis, Bytes({0xDD}), 0, Bytes({0x25, 0x73}), 1},
    {"kana inside a text", SjisKanaToJis, Bytes({'x', 0xCB, 0xDF, 'y'}), 1, Bytes({0x25, 0x54}), 3},
    {"EUC u + voiced", EucKanaToJis, Bytes({0x8E, 0xB3, 0x8E, 0xDE}), 0, Bytes({0x25, 0x74}), 4},
    {"EUC ha + semi-voiced", EucKanaToJis, Bytes({'x', 0x8E, 0xCA, 0x8E, 0xDF}), 1, Bytes({0x25, 0x51}), 5},
    {"EUC symbol", EucKanaToJis, Bytes({0x8E, 0xA4}), 0, Bytes({0x21, 0x22}), 2},
    {"EUC mark cut by the end", EucKanaToJis, Bytes({0x8E, 0xB6, 0x8E}), 0, Bytes({0x25, 0x2B}), 2},
    {"EUC mark needs its 0x8E", EucKanaToJis, Bytes({0x8E, 0xB6, 0xDE}), 0, Bytes({0x25, 0x2B}), 2},
    {"EUC kana byte without top bit", EucKanaToJis, Bytes({0x8E, 0x31}), 0, Bytes({0x25, 0x22}), 2},
    {"EUC no entry below the table", EucKanaToJis, Bytes({0x8E, 0x20, 'x'}), 0, Bytes({0x22, 0x2E}), 2},
    {"EUC no entry above the table", EucKanaToJis, Bytes({0x8E, 0xE0}), 0, Bytes({0x22, 0x2E}), 2},
    {"EUC no entry for 0xFF", EucKanaToJis, Bytes({0x8E, 0xFF, 0x8E, 0xDE}), 0, Bytes({0x22, 0x2E}), 2},
    {"EUC final 0x8E is dropped", EucKanaToJis, Bytes({'x', 0x8E}), 1, "", 2},
};

TEST(KanaWidening, WidensAndMergesMarks) {
  for (const TKanaCase& c : Kana) {
    // A copy, because the function writes to its argument and the table is constant.
    std::size_t pos = c.Pos;
    EXPECT_EQ(Hex(c.Widen(c.Text, pos)), Hex(c.Jis)) << c.Name;
    // Checked apart from the bytes: a right pair with a wrong position would make a caller repeat
    // or skip a byte.
    EXPECT_EQ(pos, c.Next) << c.Name;
  }
}

using TConvert = std::string (*)(std::string_view);

// One whole text through one conversion. Unlike the kana rows, these also show state carried
// between characters, such as the kanji mode of JIS.
struct TConvertCase {
  const char* Name;
  TConvert Convert;
  // In and Out carry their length, so texts with zero bytes are compared to their end. Such texts
  // are built with Bytes or by adding '\0', as a plain literal would stop at the first zero.
  std::string In;
  std::string Out;
};

// The JIS readers differ. JisToSjis takes two bytes at a time in kanji mode, whatever they are: CR
// LF becomes 0x0D + 1 halved + 0x70 = 0x77 and 0x0A + 0x1F = 0x29. JisToEuc goes byte by byte and
// sets the top bit only on 0x24-like bytes, so CR LF, 0x20 and 0x7F pass. In ESC $ ( D the escape
// ends at the parenthesis, and D with 0x21 forms the pair 0x92 0x9F. The writers open a JIS run
// only when there is a pair to put in it, so a lone final lead byte leaves no empty frame.
const TConvertCase ConversionCases[] = {
    // Reading JIS.
    {"JisToSjis pair; closing escape adds nothing", JisToSjis, ToKanji + Bytes({0x30, 0x21}) + ToAscii,
     Bytes({0x88, 0x9F})},
    {"JisToSjis ESC $ @ enters kanji mode", JisToSjis, Bytes({ESC, '$', '@', 0x30, 0x21}), Bytes({0x88, 0x9F})},
    {"JisToSjis escapes in a row", JisToSjis, ToAscii + ToKanji + Bytes({0x24, 0x22}) + ToAscii + "A",
     Bytes({0x82, 0xA0, 'A'})},
    {"JisToSjis ESC ( I leaves kanji mode", JisToSjis, ToKanji + Bytes({0x30, 0x21, ESC, '(', 'I', 'A'}),
     Bytes({0x88, 0x9F, 'A'})},
    {"JisToSjis other escape keeps the mode", JisToSjis, ToKanji + Bytes({ESC, 'x', 'y', 0x30, 0x21}),
     Bytes({0x88, 0x9F})},
    {"JisToSjis ESC $ ( D is ESC $ ( and D", JisToSjis, Bytes({ESC, '$', '(', 'D', 0x21}), Bytes({0x92, 0x9F})},
    {"JisToSjis pairs CR LF in kanji mode", JisToSjis, ToKanji + Bytes({0x0D, 0x0A}), Bytes({0x77, 0x29})},
    {"JisToSjis second byte of a pair may be ESC", JisToSjis, ToKanji + Bytes({0x30, ESC, 0x30, 0x21}),
     Bytes({0x88, 0x99, 0x88, 0x9F})},
    {"JisToSjis keeps zero bytes", JisToSjis, Bytes({'A', 0x00, 'B'}), Bytes({'A', 0x00, 'B'})},
    {"JisToSjis high bytes outside kanji mode", JisToSjis, Bytes({0xB1, 0x82}), Bytes({0xB1, 0x82})},
    {"JisToSjis lone final byte is dropped", JisToSjis, ToKanji + Bytes({0x30, 0x21, 0x30}), Bytes({0x88, 0x9F})},
    {"JisToSjis cut escape ends the text", JisToSjis, Bytes({'A', ESC, '$'}), "A"},
    {"JisToSjis ESC last", JisToSjis, Bytes({'A', ESC}), "A"},
    {"JisToEuc pair", JisToEuc, ToKanji + Bytes({0x24, 0x22}) + ToAscii, Bytes({0xA4, 0xA2})},
    {"JisToEuc escapes in a row", JisToEuc, ToKanji + ToAscii + "A", "A"},
    {"JisToEuc bytes are not paired", JisToEuc, ToKanji + Bytes({0x24, 0x22, 0x0D, 0x0A, 0x24}),
     Bytes({0xA4, 0xA2, 0x0D, 0x0A, 0xA4})},
    {"JisToEuc high bytes pass in kanji mode", JisToEuc, ToKanji + Bytes({0xA4, 0x7F, 0x20}),
     Bytes({0xA4, 0x7F, 0x20})},
    {"JisToEuc ESC ( J", JisToEuc, ToKanji + Bytes({0x30, 0x21}) + ToRoman + "A", Bytes({0xB0, 0xA1, 'A'})},
    {"JisToEuc cut escape ends the text", JisToEuc, Bytes({'A', ESC, '$'}), "A"},
    {"JisToEuc keeps zero bytes", JisToEuc, Bytes({'A', 0x00, 'B'}), Bytes({'A', 0x00, 'B'})},
    // EUC-JP and Shift_JIS to each other.
    {"EucToSjis pair", EucToSjis, Bytes({0xB0, 0xA1}), Bytes({0x88, 0x9F})},
    {"EucToSjis kana stays half-width", EucToSjis, Bytes({0x8E, 0xB1}), Bytes({0xB1})},
    {"EucToSjis 0x80 and 0xFF pass", EucToSjis, Bytes({0x80, 0xFF}), Bytes({0x80, 0xFF})},
    {"EucToSjis 0x8F is a lead byte", EucToSjis, Bytes({0x8F, 0xB0, 0xA1, 0xA2}), Bytes({0x78, 0x4F, 0x81, 0x41})},
    {"EucToSjis keeps zero bytes", EucToSjis, Bytes({0x00, 'A', 0xB0, 0xA1, 0x00}),
     Bytes({0x00, 'A', 0x88, 0x9F, 0x00})},
    {"EucToSjis final lead byte is dropped", EucToSjis, Bytes({'A', 0xB0, 0xA1, 0xB0}), Bytes({'A', 0x88, 0x9F})},
    {"EucToSjis final 0x8E is dropped", EucToSjis, Bytes({'A', 0x8E}), "A"},
    {"SjisToEuc kana", SjisToEuc, Bytes({0xB1}), Bytes({0x8E, 0xB1})},
    {"SjisToEuc pair", SjisToEuc, Bytes({0x82, 0xA0}), Bytes({0xA4, 0xA2})},
    // Read as lead bytes, they take the next byte into a pair that has no
    // place in EUC-JP: the geta mark.
    {"SjisToEuc 0x80 is a lead byte", SjisToEuc, Bytes({0x80, 0x41, 'A'}), Bytes({0xA2, 0xAE, 'A'})},
    {"SjisToEuc 0xA0 is a lead byte", SjisToEuc, Bytes({0xA0, 0xA0, 'A'}), Bytes({0xA2, 0xAE, 'A'})},
    {"SjisToEuc kana and pairs mixed", SjisToEuc, Bytes({0xB1, 0x88, 0x9F, 'x', 0xDF}),
     Bytes({0x8E, 0xB1, 0xB0, 0xA1, 'x', 0x8E, 0xDF})},
    {"SjisToEuc final lead byte is dropped", SjisToEuc, Bytes({'A', 0x82}), "A"},
    // Writing JIS.
    {"SjisToJis ka + voiced", SjisToJis, Bytes({0xB6, 0xDE}), Framed(Bytes({0x25, 0x2C}))},
    {"SjisToJis ha + semi-voiced", SjisToJis, Bytes({0xCA, 0xDF}), Framed(Bytes({0x25, 0x51}))},
    {"SjisToJis a + voiced mark", SjisToJis, Bytes({0xB1, 0xDE}), Framed(Bytes({0x25, 0x22, 0x21, 0x2B}))},
    {"SjisToJis line break stands outside", SjisToJis, Bytes({0x82, 0xA0, '\r', '\n', 0x82, 0xA0}),
     Framed(Bytes({0x24, 0x22})) + "\r\n" + Framed(Bytes({0x24, 0x22}))},
    {"SjisToJis seven-bit stays unframed", SjisToJis, "abc", "abc"},
    {"SjisToJis final lead byte is dropped", SjisToJis, Bytes({0x82, 0xA0, 0x82}), Framed(Bytes({0x24, 0x22}))},
    {"SjisToJis lone final lead byte adds no escape", SjisToJis, Bytes({'A', 0x82}), "A"},
    {"EucToJis u + voiced", EucToJis, Bytes({0x8E, 0xB3, 0x8E, 0xDE}), Framed(Bytes({0x25, 0x74}))},
    {"EucToJis kana symbol", EucToJis, Bytes({0x8E, 0xA4}), Framed(Bytes({0x21, 0x22}))},
    {"EucToJis pair then seven-bit", EucToJis, Bytes({0xB0, 0xA1, 'A'}), Framed(Bytes({0x30, 0x21})) + "A"},
    {"EucToJis kana without entry gives the geta mark", EucToJis, Bytes({0x8E, 0x20, 0xB0, 0xA1}),
     Framed(Bytes({0x22, 0x2E, 0x30, 0x21}))},
    {"EucToJis mark cut by the end", EucToJis, Bytes({0x8E, 0xB6, 0x8E}), Framed(Bytes({0x25, 0x2B}))},
    {"EucToJis final lead byte is dropped", EucToJis, Bytes({0xB0, 0xA1, 0xB0}), Framed(Bytes({0x30, 0x21}))},
    {"EucToJis lone final 0x8E adds no escape", EucToJis, Bytes({'A', 0x8E}), "A"},
    {"EucToJis keeps zero bytes", EucToJis, Bytes({0xB0, 0xA1, 0x00}), Framed(Bytes({0x30, 0x21})) + '\0'},
    {"empty text", EucToJis, "", ""},
};

TEST(Conversions, ConvertEachText) {
  for (const TConvertCase& c : ConversionCases) {
    // EXPECT lets the remaining rows run after a failure; the name in the message is what
    // identifies the row.
    EXPECT_EQ(Hex(c.Convert(c.In)), Hex(c.Out)) << c.Name;
  }
}

// Seven-bit runs of every length around the blocks that the conversions
// copy at once, before and after a character.
TEST(Conversions, SevenBitRunsOfEveryLength) {
  // Character is one character in the source code and Converted is what it becomes, with the
  // escapes that belong to it on either side.
  struct TRun {
    TConvert Convert;
    std::string Character;
    std::string Converted;
  };
  // The JIS inputs must carry the closing escape: without it the letters behind the character
  // would be read in kanji mode and changed.
  const TRun runs[] = {
      {EucToSjis, Bytes({0xB0, 0xA1}), Bytes({0x88, 0x9F})},
      {SjisToEuc, Bytes({0x88, 0x9F}), Bytes({0xB0, 0xA1})},
      {EucToJis, Bytes({0xB0, 0xA1}), Framed(Bytes({0x30, 0x21}))},
      {SjisToJis, Bytes({0x88, 0x9F}), Framed(Bytes({0x30, 0x21}))},
      {JisToSjis, ToKanji + Bytes({0x30, 0x21}) + ToAscii, Bytes({0x88, 0x9F})},
      {JisToEuc, ToKanji + Bytes({0x30, 0x21}) + ToAscii, Bytes({0xB0, 0xA1})},
  };
  for (const TRun& run : runs) {
    // The character starts at each offset from 0 to 149, so the run before it ends at each
    // position within a block and the run after it starts there.
    for (std::size_t n = 0; n < 150; ++n) {
      // The two runs always add up to 150 bytes. At n = 0 nothing stands before the character, and
      // at n = 149 one byte still follows it. Different letters make a swap of the two runs
      // visible.
      const std::string before(n, 'a'), after(150 - n, 'b');
      EXPECT_EQ(Hex(run.Convert(before + run.Character + after)), Hex(before + run.Converted + after)) << n;
    }
  }
}

// The caller names only the target; the source code is found from the text. Where Out equals Text,
// the row states that the text must come back untouched.
struct TDispatchCase {
  const char* Name;
  std::string Text;
  // A plain int, which lets a row pass a number that is none of the named codes.
  int Target;
  std::string Out;
};

// 0xB0 alone could belong to either code, and the 0xF0 after it settles the matter. Without such a
// byte the text would count as undecided and the EUC-JP rows would test nothing but the unchanged
// return.
const std::string EucText = Bytes({0xB0, 0xF0, 0xA4, 0xA2});  // jcEuc: second byte 0xF0
const std::string SjisText = Bytes({0x82, 0xA0});
const std::string JisText = ToKanji + Bytes({0x24, 0x22}) + ToAscii;
// Differs from JisText in the opening escape alone, which is enough for a different detected code.
// It converts to Shift_JIS alike, but with a JIS target the old escape stays as it is.
const std::string Jis78Text = Bytes({ESC, '$', '@', 0x24, 0x22}) + ToAscii;
// Each byte here is valid in both codes, so the text stays undecided and must not be converted on
// a guess.
const std::string EucOrSjisText = Bytes({0xA4, 0xA2, 0xA4, 0xA4});
// The zero comes before a pair that would otherwise decide for EUC-JP, so the row shows that
// binary data wins.
const std::string BinaryText = Bytes({0x00, 0xB0, 0xF0});

// In these rows a change happens only for the targets jcSjis, jcEuc and jcJis83, and only when the
// detected code is decided and differs from the target. For EucText to Shift_JIS, 0xB0 0xF0 is the
// JIS pair 0x30 0x70, which gives 0x88 and 0x70 + 0x7E = 0xEE.
const TDispatchCase Dispatch[] = {
    {"JIS to Shift_JIS", JisText, jcSjis, Bytes({0x82, 0xA0})},
    {"ESC $ @ text to Shift_JIS", Jis78Text, jcSjis, Bytes({0x82, 0xA0})},
    {"JIS to EUC-JP", JisText, jcEuc, Bytes({0xA4, 0xA2})},
    {"JIS to JIS", JisText, jcJis83, JisText},
    {"ESC $ @ text to JIS stays", Jis78Text, jcJis83, Jis78Text},
    {"EUC-JP to Shift_JIS", EucText, jcSjis, Bytes({0x88, 0xEE, 0x82, 0xA0})},
    {"EUC-JP to JIS", EucText, jcJis83, Framed(Bytes({0x30, 0x70, 0x24, 0x22}))},
    {"EUC-JP to EUC-JP", EucText, jcEuc, EucText},
    {"Shift_JIS to EUC-JP", SjisText, jcEuc, Bytes({0xA4, 0xA2})},
    {"Shift_JIS to JIS", SjisText, jcJis83, Framed(Bytes({0x24, 0x22}))},
    {"Shift_JIS to Shift_JIS", SjisText, jcSjis, SjisText},
    {"undecided stays", EucOrSjisText, jcSjis, EucOrSjisText},
    {"undecided stays for JIS too", EucOrSjisText, jcJis83, EucOrSjisText},
    {"seven-bit stays", "plain", jcEuc, "plain"},
    {"binary stays", BinaryText, jcSjis, BinaryText},
    {"target jcJis78 leaves JIS", JisText, jcJis78, JisText},
    {"target jcJis78 leaves EUC-JP", EucText, jcJis78, EucText},
    {"target jcJis78 leaves Shift_JIS", SjisText, jcJis78, SjisText},
    {"target jcAscii leaves EUC-JP", EucText, jcAscii, EucText},
    {"unknown target leaves Shift_JIS", SjisText, 99, SjisText},
};

// Detection and conversion run together here, so a failing row may come from either; the detection
// tests tell which.
TEST(ConvertJapaneseCode, ConvertsByDetectedCodeAndTarget) {
  for (const TDispatchCase& c : Dispatch) {
    EXPECT_EQ(Hex(ConvertJapaneseCode(c.Text, c.Target)), Hex(c.Out)) << c.Name;
  }
}

}  // namespace
