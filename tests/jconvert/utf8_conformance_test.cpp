// The UTF-8 directions of tagloom-jconv against glibc iconv on every JIS
// X 0208 character: Shift_JIS against iconv's CP932, EUC-JP against its
// EUC-JP-MS, JIS against its ISO-2022-JP. Our JIS and EUC-JP go through
// CP932, so they read and write a few characters as CP932 does where the
// JIS mapping of iconv's ISO-2022-JP gives another one; those pairs, and
// nothing else, may differ.

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "jconvert/jconvert.h"
#include "tests/jconvert/test_bytes.h"
#include "tests/jconvert/test_iconv.h"
#include "tools/jconv_stream.h"

namespace {

using jconvert_test::Hex;
using jconvert_test::TIconv;
using tagloom::TTextCode;

std::string Ours(TTextCode from, TTextCode to, const std::string& text, std::size_t& unmapped) {
  tagloom::TStreamConversion conversion(from, to);
  std::string out;
  conversion.Convert(text, true, out);
  unmapped = conversion.Unmapped();
  return out;
}

// iconv returns to ASCII with ESC ( B; our JIS ends its runs with ESC ( J.
std::string AsOurFraming(std::string jis) {
  for (std::size_t i = jis.find("\x1B(B"); i != std::string::npos; i = jis.find("\x1B(B", i + 3)) jis[i + 2] = 'J';
  return jis;
}

std::string JisForm(int row, int cell) {
  return std::string("\x1B$B") + static_cast<char>(row) + static_cast<char>(cell) + "\x1B(B";
}

std::string Form(TTextCode code, int row, int cell) {
  switch (code) {
    case TTextCode::Jis:
      return JisForm(row, cell);
    case TTextCode::Euc:
      return {static_cast<char>(row | 0x80), static_cast<char>(cell | 0x80)};
    default:
      return jconvert::JisPairToSjis(static_cast<std::uint8_t>(row), static_cast<std::uint8_t>(cell));
  }
}

struct TPeer {
  TTextCode Code;
  const char* IconvName;
};

constexpr TPeer Peers[] = {{TTextCode::Sjis, "CP932"}, {TTextCode::Euc, "EUC-JP-MS"}, {TTextCode::Jis, "ISO-2022-JP"}};

// The JIS X 0208 characters (row and cell as one number) that ISO-2022-JP
// in iconv reads by the JIS mapping and CP932 by its own: our JIS and EUC-JP
// read them as CP932 does.
//   0x2141 ～ U+FF5E (CP932) / 〜 U+301C     0x2142 ∥ U+2225 / ‖ U+2016
//   0x215D － U+FF0D / − U+2212              0x2171 ￠ U+FFE0 / ¢ U+00A2
//   0x2172 ￡ U+FFE1 / £ U+00A3              0x224C ￢ U+FFE2 / ¬ U+00AC
// Written, both forms of each give the same bytes. EUC-JP-MS maps as CP932.
const std::map<TTextCode, std::vector<int>> ReadDifferently = {
    {TTextCode::Sjis, {}},
    {TTextCode::Euc, {}},
    {TTextCode::Jis, {0x2141, 0x2142, 0x215D, 0x2171, 0x2172, 0x224C}},
};

TEST(Utf8Conformance, EveryJisX0208CharacterAsIconvReadsAndWritesIt) {
  TIconv jisReader("UTF-8", "ISO-2022-JP");
  ASSERT_TRUE(jisReader.Usable());
  int characters = 0;
  for (const TPeer& peer : Peers) {
    TIconv reader("UTF-8", peer.IconvName);
    TIconv writer(peer.IconvName, "UTF-8");
    ASSERT_TRUE(reader.Usable() && writer.Usable()) << peer.IconvName;
    std::vector<int> readDifferently;
    for (int row = 0x21; row <= 0x74; ++row) {
      for (int cell = 0x21; cell <= 0x7E; ++cell) {
        if (!jisReader.Convert(JisForm(row, cell))) continue;  // no JIS X 0208 character
        if (peer.Code == TTextCode::Sjis) ++characters;
        const std::string bytes = Form(peer.Code, row, cell);
        const std::optional<std::string> theirs = reader.Convert(bytes);
        ASSERT_TRUE(theirs) << peer.IconvName << " rejects " << Hex(bytes);
        std::size_t unmapped = 0;
        const std::string ours = Ours(peer.Code, TTextCode::Utf8, bytes, unmapped);
        if (ours != *theirs) readDifferently.push_back(row << 8 | cell);

        // Written back from what iconv reads, every character has its form.
        const std::string written = Ours(TTextCode::Utf8, peer.Code, *theirs, unmapped);
        EXPECT_EQ(unmapped, 0u) << peer.IconvName << " " << Hex(*theirs);
        const std::optional<std::string> iconvWritten = writer.Convert(*theirs);
        ASSERT_TRUE(iconvWritten);
        const std::string expected = peer.Code == TTextCode::Jis ? AsOurFraming(*iconvWritten) : *iconvWritten;
        EXPECT_EQ(Hex(written), Hex(expected)) << peer.IconvName << " writes " << Hex(*theirs);
      }
    }
    std::vector<std::string> shown;
    for (int code : readDifferently) shown.push_back(Hex({static_cast<char>(code >> 8), static_cast<char>(code)}));
    EXPECT_EQ(readDifferently, ReadDifferently.at(peer.Code)) << peer.IconvName << ": " << testing::PrintToString(shown);
  }
  EXPECT_EQ(characters, 6879);  // the whole of JIS X 0208
}

}  // namespace

// The characters of CP932's IBM extensions (lead bytes 0xFA..0xFC) have no
// form of their own in EUC-JP and JIS: written there from UTF-8 they take
// their NEC-selected, NEC row 13 or JIS X 0208 form and read back as the
// same character, with nothing counted.
TEST(Utf8Conformance, IbmExtensionsGoThroughEucAndJisAndBack) {
  TIconv reader("UTF-8", "CP932");
  ASSERT_TRUE(reader.Usable());
  int characters = 0;
  for (int lead = 0xFA; lead <= 0xFC; ++lead) {
    for (int trail = 0x40; trail <= 0xFC; ++trail) {
      const std::optional<std::string> utf8 = reader.Convert({static_cast<char>(lead), static_cast<char>(trail)});
      if (!utf8) continue;
      ++characters;
      for (TTextCode code : {TTextCode::Euc, TTextCode::Jis}) {
        std::size_t unmapped = 0;
        const std::string written = Ours(TTextCode::Utf8, code, *utf8, unmapped);
        EXPECT_EQ(unmapped, 0u) << *utf8;
        if (code == TTextCode::Euc) {
          ASSERT_EQ(written.size(), 2u) << *utf8;
          for (unsigned char b : written) EXPECT_TRUE(b >= 0xA1 && b <= 0xFE) << *utf8 << " " << Hex(written);
        }
        EXPECT_EQ(Ours(code, TTextCode::Utf8, written, unmapped), *utf8) << Hex(written);
      }
    }
  }
  EXPECT_EQ(characters, 388);
}

TEST(Utf8Conformance, CharactersWithoutAnEucOrJisPlaceAreGetaMarksAndCounted) {
  // U+E000 is CP932's first user-defined code 0xF040, which EUC-JP and JIS
  // have no place for; U+1F600 has no CP932 form at all.
  std::size_t unmapped = 0;
  EXPECT_EQ(Hex(Ours(TTextCode::Utf8, TTextCode::Euc, "a\xEE\x80\x80" "b\xF0\x9F\x98\x80", unmapped)),
            Hex("a\xA2\xAE" "b\xA2\xAE"));
  EXPECT_EQ(unmapped, 2u);
  EXPECT_EQ(Hex(Ours(TTextCode::Utf8, TTextCode::Jis, "\xEE\x80\x80", unmapped)), Hex("\x1B$B\x22\x2E\x1B(J"));
  EXPECT_EQ(unmapped, 1u);
  EXPECT_EQ(Hex(Ours(TTextCode::Sjis, TTextCode::Euc, "\xF0\x40\xFA\x5C", unmapped)), Hex("\xA2\xAE\xF9\xA1"));
  EXPECT_EQ(unmapped, 1u);
}
