// CP932's IBM extensions written as EUC-JP and JIS: the table of their
// equivalents read again off iconv's CP932, every code through both codes
// and back, the bytes against iconv's EUC-JP-MS and ISO-2022-JP where those
// have the character in the same place, and the pairs without a place.

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "jconvert/ibm_rows.h"
#include "jconvert/jconvert.h"
#include "tests/jconvert/test_bytes.h"
#include "tests/jconvert/test_iconv.h"

namespace {

using namespace jconvert;
using jconvert_test::Bytes;
using jconvert_test::Hex;
using jconvert_test::TIconv;

std::string Pair(std::uint16_t code) { return {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)}; }

std::string Framed(const std::string& jis) { return "\x1B$B" + jis + "\x1B(J"; }

// The IBM extension codes in the order of the table.
std::vector<std::uint16_t> IbmCodes() {
  std::vector<std::uint16_t> codes;
  for (int lead = detail::IbmFirstLead; lead <= detail::IbmLastLead; ++lead) {
    for (int trail = 0x40; trail <= 0xFC && codes.size() < detail::IbmCodeCount; ++trail) {
      if (trail != 0x7F) codes.push_back(static_cast<std::uint16_t>(lead << 8 | trail));
    }
  }
  return codes;
}

// The table as iconv's CP932 gives it: for each IBM code, the code iconv
// writes its character as when that is none of the IBM rows (JIS X 0208 or
// row 13), else the one code of the same character outside them (lead bytes
// 0x81..0xEF); 0 where there is none, or more than one.
std::vector<std::uint16_t> EquivalentsFromIconv() {
  TIconv reader("UTF-8", "CP932");
  TIconv writer("CP932", "UTF-8");
  EXPECT_TRUE(reader.Usable() && writer.Usable());
  std::map<std::string, std::vector<std::uint16_t>> codesOf;
  for (int lead = 0x81; lead <= 0xEF; ++lead) {
    if (lead >= 0xA0 && lead < 0xE0) continue;
    for (int trail = 0x40; trail <= 0xFC; ++trail) {
      const auto code = static_cast<std::uint16_t>(lead << 8 | trail);
      if (const std::optional<std::string> character = reader.Convert(Pair(code))) codesOf[*character].push_back(code);
    }
  }
  std::vector<std::uint16_t> equivalents;
  for (std::uint16_t code : IbmCodes()) {
    std::uint16_t equivalent = 0;
    const std::optional<std::string> character = reader.Convert(Pair(code));
    EXPECT_TRUE(character) << "iconv's CP932 has no " << Hex(Pair(code));
    const std::optional<std::string> written = character ? writer.Convert(*character) : std::nullopt;
    if (written && written->size() == 2 && static_cast<std::uint8_t>((*written)[0]) < detail::IbmFirstLead) {
      equivalent = static_cast<std::uint16_t>(static_cast<std::uint8_t>((*written)[0]) << 8 |
                                              static_cast<std::uint8_t>((*written)[1]));
    } else if (character && codesOf[*character].size() == 1) {
      equivalent = codesOf[*character][0];
    }
    equivalents.push_back(equivalent);
  }
  return equivalents;
}

// The table as the source of jconvert/ibm_rows.cpp holds it.
std::string TableSource(const std::vector<std::uint16_t>& table) {
  std::string text;
  for (std::size_t i = 0; i < table.size(); ++i) {
    char cell[16];
    std::snprintf(cell, sizeof cell, "%s0x%04X,", i % 12 == 0 ? "    " : " ", table[i]);
    text += cell;
    if (i % 12 == 11 || i + 1 == table.size()) text += "\n";
  }
  return text;
}

TEST(IbmRows, TableIsWhatIconvsCp932Reads) {
  const std::vector<std::uint16_t> expected = EquivalentsFromIconv();
  ASSERT_EQ(expected.size(), detail::IbmCodeCount);
  const std::vector<std::uint16_t> ours(detail::IbmEquivalents, detail::IbmEquivalents + detail::IbmCodeCount);
  EXPECT_TRUE(ours == expected) << "jconvert/ibm_rows.cpp should hold:\n" << TableSource(expected);
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_NE(expected[i], 0) << "no equivalent for " << Hex(Pair(IbmCodes()[i]));
  }
}

TEST(IbmRows, IndexCoversExactlyTheIbmCodes) {
  const std::vector<std::uint16_t> codes = IbmCodes();
  for (std::size_t i = 0; i < codes.size(); ++i) {
    ASSERT_EQ(detail::IbmCodeIndex(codes[i] >> 8, codes[i] & 0xFF), i) << Hex(Pair(codes[i]));
  }
  for (std::uint16_t none : {0xF9FC, 0xFA3F, 0xFA7F, 0xFAFD, 0xFC4C, 0xFD40}) {
    EXPECT_EQ(detail::IbmCodeIndex(none >> 8, none & 0xFF), detail::IbmCodeCount) << Hex(Pair(none));
  }
}

struct TPlaceCase {
  const char* Name;
  std::string Sjis;
  std::string Euc;
  std::string Jis;  // the pairs between ESC $ B and ESC ( J
  std::size_t Unmapped;
};

const TPlaceCase PlaceCases[] = {
    {"kanji of the IBM rows as its NEC-selected code 0xED40", Bytes({0xFA, 0x5C}), Bytes({0xF9, 0xA1}),
     Bytes({0x79, 0x21}), 0},
    {"small roman numeral as its NEC-selected code 0xEEEF", Bytes({0xFA, 0x40}), Bytes({0xFC, 0xF1}),
     Bytes({0x7C, 0x71}), 0},
    {"not sign as the JIS X 0208 one 0x81CA", Bytes({0xFA, 0x54}), Bytes({0xA2, 0xCC}), Bytes({0x22, 0x4C}), 0},
    {"because as the JIS X 0208 one 0x81E6", Bytes({0xFA, 0x5B}), Bytes({0xA2, 0xE8}), Bytes({0x22, 0x68}), 0},
    {"roman numeral as the NEC row 13 one 0x8754", Bytes({0xFA, 0x4A}), Bytes({0xAD, 0xB5}), Bytes({0x2D, 0x35}), 0},
    {"NEC-selected code keeps its bytes", Bytes({0xED, 0x40}), Bytes({0xF9, 0xA1}), Bytes({0x79, 0x21}), 0},
    {"NEC row 13 keeps its bytes", Bytes({0x87, 0x40}), Bytes({0xAD, 0xA1}), Bytes({0x2D, 0x21}), 0},
    {"JIS X 0208 keeps its bytes", Bytes({0x82, 0xA0}), Bytes({0xA4, 0xA2}), Bytes({0x24, 0x22}), 0},
    {"a row up to 0x7E keeps the arithmetic", Bytes({0xEB, 0x40}), Bytes({0xF5, 0xA1}), Bytes({0x75, 0x21}), 0},
    {"user-defined area", Bytes({0xF0, 0x40}), Bytes({0xA2, 0xAE}), Bytes({0x22, 0x2E}), 1},
    {"the code after the IBM rows", Bytes({0xFC, 0x4C}), Bytes({0xA2, 0xAE}), Bytes({0x22, 0x2E}), 1},
    {"lead byte 0x80", Bytes({0x80, 0x41}), Bytes({0xA2, 0xAE}), Bytes({0x22, 0x2E}), 1},
    {"lead byte 0xA0", Bytes({0xA0, 0xA0}), Bytes({0xA2, 0xAE}), Bytes({0x22, 0x2E}), 1},
    {"lead byte 0xFD", Bytes({0xFD, 0x40}), Bytes({0xA2, 0xAE}), Bytes({0x22, 0x2E}), 1},
    {"trail byte below 0x40", Bytes({0x82, 0x20}), Bytes({0xA2, 0xAE}), Bytes({0x22, 0x2E}), 1},
    {"trail byte above 0xFC", Bytes({0x81, 0xFD}), Bytes({0xA2, 0xAE}), Bytes({0x22, 0x2E}), 1},
    {"a text of both", Bytes({'a', 0xFA, 0x5C, 0xF0, 0x40, 0x88, 0x9F, 0xFA, 0x54, 'b'}),
     Bytes({'a', 0xF9, 0xA1, 0xA2, 0xAE, 0xB0, 0xA1, 0xA2, 0xCC, 'b'}), "", 1},
};

TEST(IbmRows, PairsWithoutAPlaceInEucAndJis) {
  for (const TPlaceCase& c : PlaceCases) {
    std::size_t unmapped = 0;
    EXPECT_EQ(Hex(SjisToEuc(c.Sjis, unmapped)), Hex(c.Euc)) << c.Name;
    EXPECT_EQ(unmapped, c.Unmapped) << c.Name;
    EXPECT_EQ(Hex(SjisToEuc(c.Sjis)), Hex(c.Euc)) << c.Name;
    if (c.Jis.empty()) continue;
    unmapped = 0;
    EXPECT_EQ(Hex(SjisToJis(c.Sjis, unmapped)), Hex(Framed(c.Jis))) << c.Name;
    EXPECT_EQ(unmapped, c.Unmapped) << c.Name;
  }
}

TEST(IbmRows, CountsAddUpOverBlocks) {
  // The state carries the count from block to block.
  TBlockState state;
  std::string out;
  ConvertBlock(TConversion::SjisToJis, Bytes({0xF0, 0x40, 'x'}), false, state, out);
  ConvertBlock(TConversion::SjisToJis, Bytes({0xFD, 0x40, 0xFA, 0x5C}), true, state, out);
  EXPECT_EQ(Hex(out), Hex(Framed(Bytes({0x22, 0x2E})) + "x" + Framed(Bytes({0x22, 0x2E, 0x79, 0x21}))));
  EXPECT_EQ(state.Unmapped, 2u);
}

// Every IBM extension code to EUC-JP and to JIS: a pair of the code, the
// same character when read back, and nothing counted.
TEST(IbmRows, EveryCodeGoesThroughEucAndJisAndBack) {
  TIconv reader("UTF-8", "CP932");
  ASSERT_TRUE(reader.Usable());
  for (std::uint16_t code : IbmCodes()) {
    const std::string sjis = Pair(code);
    const std::optional<std::string> character = reader.Convert(sjis);
    ASSERT_TRUE(character);
    std::size_t unmapped = 0;
    const std::string euc = SjisToEuc(sjis, unmapped);
    ASSERT_EQ(euc.size(), 2u) << Hex(sjis);
    for (unsigned char b : euc) EXPECT_TRUE(b >= 0xA1 && b <= 0xFE) << Hex(sjis) << " -> " << Hex(euc);
    EXPECT_EQ(reader.Convert(EucToSjis(euc)), character) << Hex(sjis) << " -> " << Hex(euc);

    const std::string jis = SjisToJis(sjis, unmapped);
    ASSERT_EQ(jis.size(), 8u) << Hex(sjis);
    EXPECT_EQ(jis.substr(0, 3), "\x1B$B");
    EXPECT_EQ(jis.substr(5), "\x1B(J");
    for (unsigned char b : jis.substr(3, 2)) EXPECT_TRUE(b >= 0x21 && b <= 0x7E) << Hex(sjis) << " -> " << Hex(jis);
    EXPECT_EQ(reader.Convert(JisToSjis(jis)), character) << Hex(sjis) << " -> " << Hex(jis);
    EXPECT_EQ(unmapped, 0u) << Hex(sjis);
  }
}

// iconv's EUC-JP-MS has the IBM extensions' kanji in JIS X 0212 (three
// bytes after 0x8F) and reads the rows 0xF5..0xFE, where the NEC-selected
// codes land, as user-defined characters: there it differs by design. The
// fifteen characters with a JIS X 0208 or NEC row 13 equivalent (Ⅰ..Ⅹ, ￢,
// ∵, №, ℡, ㈱) it reads as CP932 does; ISO-2022-JP has JIS X 0208 only and
// reads its 0x224C as U+00AC where CP932 has U+FFE2.
TEST(IbmRows, EucAndJisAsIconvReadsThemWhereItHasThem) {
  TIconv cp932("UTF-8", "CP932");
  TIconv eucMs("UTF-8", "EUC-JP-MS");
  TIconv iso2022("UTF-8", "ISO-2022-JP");
  ASSERT_TRUE(cp932.Usable() && eucMs.Usable() && iso2022.Usable());
  int eucAgreed = 0;
  std::vector<std::string> jisAgreed, jisDiffered;
  for (std::uint16_t code : IbmCodes()) {
    const std::string sjis = Pair(code);
    const std::optional<std::string> character = cp932.Convert(sjis);
    const std::string euc = SjisToEuc(sjis);
    if (static_cast<std::uint8_t>(euc[0]) < 0xF5) {
      EXPECT_EQ(eucMs.Convert(euc), character) << Hex(sjis) << " -> " << Hex(euc);
      ++eucAgreed;
    } else {
      EXPECT_TRUE(static_cast<std::uint8_t>(euc[0]) >= 0xF9 && static_cast<std::uint8_t>(euc[0]) <= 0xFC)
          << Hex(sjis) << " -> " << Hex(euc) << ": not the NEC-selected rows";
    }
    const std::string jis = SjisToJis(sjis);
    if (const std::optional<std::string> theirs = iso2022.Convert(jis)) {
      (*theirs == character ? jisAgreed : jisDiffered).push_back(Hex(jis.substr(3, 2)));
    }
  }
  EXPECT_EQ(eucAgreed, 15);
  EXPECT_EQ(jisAgreed, std::vector<std::string>{"22 68 "});     // ∵
  EXPECT_EQ(jisDiffered, std::vector<std::string>{"22 4C "});  // ￢
}

}  // namespace
