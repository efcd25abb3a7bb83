#pragma once
// Detection and conversion of the three 8-bit Japanese encodings: ISO-2022-JP
// ("JIS"), EUC-JP and Shift_JIS. Texts are byte strings that may hold zero
// bytes. Nothing here keeps state between calls but what a caller hands in,
// nothing knows anything of Unicode, and nothing throws but std::bad_alloc
// when there is no memory for a result.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace jconvert {

// Code identifiers. The values and their order are part of the interface.
enum TJapaneseCode : int {
  jcAscii = 0,
  jcBinary = 1,
  jcJis83 = 2,
  jcJis78 = 3,
  jcEuc = 4,
  jcSjis = 5,
  jcEucOrSjis = 6,
};

// Leading bytes examined by the binary pre-scan of DetectJapaneseCode.
inline constexpr std::size_t BinaryScanLimit = 512;

// Cell bytes of the full-width JIS X 0208 characters for the half-width kana
// 0xA1..0xDF, indexed by the kana byte with its top bit cleared minus 0x21.
extern const std::uint8_t HalfKanaCells[63];

int DetectJapaneseCode(std::string_view text);

// TPair transforms; any two bytes give two bytes.
std::string JisPairToSjis(std::uint8_t j1, std::uint8_t j2);
std::string SjisPairToJis(std::uint8_t s1, std::uint8_t s2);

// Half-width kana widening. `pos` is a 0-based index: on entry the 0x8E (EUC)
// or the kana byte (Shift_JIS), on return the first byte not consumed. A
// voicing mark after the kana merges with it where the full-width set has
// the voiced kana. A kana byte without an entry in HalfKanaCells gives the
// geta mark 0x22 0x2E; a final 0x8E gives nothing and is consumed; a `pos`
// at or past the end gives nothing and stays.
std::string EucKanaToJis(std::string_view text, std::size_t& pos);
std::string SjisKanaToJis(std::string_view text, std::size_t& pos);

// The conversions. Each returns a new text and keeps zero bytes. A text that
// ends in the middle of a character drops that character. Reading JIS, an
// escape sequence is ESC and the two bytes after it; "$" enters kanji mode,
// "(" leaves it, and escape sequences may follow one another. Writing JIS,
// every run of two-byte characters stands between ESC $ B and ESC ( J, and
// half-width kana are widened.
std::string JisToEuc(std::string_view text);
std::string EucToJis(std::string_view text);
std::string JisToSjis(std::string_view text);
std::string EucToSjis(std::string_view text);
std::string SjisToJis(std::string_view text);
std::string SjisToEuc(std::string_view text);

// Writing EUC-JP or JIS from Shift_JIS, a pair keeps the bytes the pair
// arithmetic gives it wherever they are a pair of the two-byte set (JIS X
// 0208, the NEC special characters, the NEC-selected IBM extensions and the
// other rows up to 0x7E). An IBM extension (lead bytes 0xFA..0xFC) is
// written as the same character in those rows, as Windows reads them; any
// other pair (user-defined area, bad bytes) becomes the geta mark, and
// these overloads add one to `unmapped` for each.
std::string SjisToJis(std::string_view text, std::size_t& unmapped);
std::string SjisToEuc(std::string_view text, std::size_t& unmapped);

// The same six conversions block by block, for texts that do not fit in
// memory at once. The enumerators follow the order of the functions above.
enum class TConversion { JisToEuc, EucToJis, JisToSjis, EucToSjis, SjisToJis, SjisToEuc };

// What a text converted block by block carries from one block to the next
// besides the bytes left over: the JIS kanji mode of the text read or
// written, and the count of characters written as the geta mark so far. A
// new text starts with a new state.
struct TBlockState {
  bool Kanji = false;
  std::size_t Unmapped = 0;
};

// Appends to `out` the conversion of `block`, the piece of a text that
// follows the pieces converted before with `state`, and returns the count of
// its bytes converted. Unless `last` is set, the bytes of a character that
// the block cuts, or whose form the next bytes decide (a voicing mark after
// a half-width kana written as JIS), are left: at most three, which the
// caller puts before the next block. The last block is converted whole (a
// cut character dropped, a JIS text closed). The pieces appended are
// together byte for byte the conversion of the whole text at once.
std::size_t ConvertBlock(TConversion conversion, std::string_view block, bool last, TBlockState& state,
                         std::string& out);

// Detects the code of `text` and converts it to `target` (jcJis83, jcEuc or
// jcSjis); any other case returns the text itself.
std::string ConvertJapaneseCode(std::string_view text, int target);

}  // namespace jconvert
