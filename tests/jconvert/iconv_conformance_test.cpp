// The conversions against glibc iconv on every JIS X 0208 character that
// iconv defines in both EUC-JP and Shift_JIS, and detection of a Japanese
// paragraph that iconv puts into the three codes.

#include <gtest/gtest.h>
#include <iconv.h>

#include <optional>
#include <string>
#include <vector>

#include "jconvert/jconvert.h"
#include "tests/jconvert/test_bytes.h"

namespace {

using namespace jconvert;
using jconvert_test::Hex;

// One whole text through iconv, reset sequence included; nothing when iconv
// cannot convert it.
std::optional<std::string> Iconv(const char* to, const char* from, const std::string& text) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  std::string out(text.size() * 4 + 16, '\0');
  char* inPtr = const_cast<char*>(text.data());
  std::size_t inLeft = text.size();
  char* outPtr = out.data();
  std::size_t outLeft = out.size();
  const bool ok = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) != static_cast<std::size_t>(-1) &&
                  iconv(cd, nullptr, nullptr, &outPtr, &outLeft) != static_cast<std::size_t>(-1);
  iconv_close(cd);
  if (!ok) return std::nullopt;
  out.resize(out.size() - outLeft);
  return out;
}

std::string Checked(const std::optional<std::string>& text) {
  EXPECT_TRUE(text.has_value()) << "iconv failed";
  return text.value_or("");
}

// iconv returns to ASCII with ESC ( B; our JIS ends its runs with ESC ( J.
std::string AsOurFraming(std::string jis) {
  for (std::size_t i = jis.find("\x1B(B"); i != std::string::npos; i = jis.find("\x1B(B", i + 3)) jis[i + 2] = 'J';
  return jis;
}

// EUC-JP text of every JIS X 0208 character, rows 0x21..0x74 and cells
// 0x21..0x7E, that iconv takes from EUC-JP to Shift_JIS and back to the same
// bytes; 32 characters a line, with a seven-bit line after each. The ASCII
// lines hold no backslash or tilde, which iconv's Shift_JIS reads as yen
// sign and overline.
std::string AllJisX0208AsEuc(std::size_t& count) {
  iconv_t toSjis = iconv_open("SHIFT_JIS", "EUC-JP");
  iconv_t toEuc = iconv_open("EUC-JP", "SHIFT_JIS");
  std::string text, line;
  count = 0;
  for (int row = 0x21; row <= 0x74; ++row) {
    for (int cell = 0x21; cell <= 0x7E; ++cell) {
      char euc[2] = {static_cast<char>(row | 0x80), static_cast<char>(cell | 0x80)};
      char sjis[4], back[4];
      char* in = euc;
      std::size_t inLeft = 2, outLeft = sizeof sjis;
      char* out = sjis;
      iconv(toSjis, nullptr, nullptr, nullptr, nullptr);
      if (iconv(toSjis, &in, &inLeft, &out, &outLeft) == static_cast<std::size_t>(-1)) continue;
      std::size_t sjisLen = sizeof sjis - outLeft;
      in = sjis;
      inLeft = sjisLen;
      out = back;
      outLeft = sizeof back;
      iconv(toEuc, nullptr, nullptr, nullptr, nullptr);
      if (iconv(toEuc, &in, &inLeft, &out, &outLeft) == static_cast<std::size_t>(-1)) continue;
      if (sizeof back - outLeft != 2 || back[0] != euc[0] || back[1] != euc[1]) continue;
      line.append(euc, 2);
      if (++count % 32 == 0) {
        text += line + "\nline " + std::to_string(count) + ": ASCII text, (punctuation) & digits 0123456789.\n";
        line.clear();
      }
    }
  }
  text += line + "\n";
  iconv_close(toSjis);
  iconv_close(toEuc);
  return text;
}

class IconvConformance : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    FEuc = new std::string(AllJisX0208AsEuc(FCount));
    FSjis = new std::string(Checked(Iconv("SHIFT_JIS", "EUC-JP", *FEuc)));
    FJis = new std::string(Checked(Iconv("ISO-2022-JP", "EUC-JP", *FEuc)));
  }
  static void TearDownTestSuite() {
    delete FEuc;
    delete FSjis;
    delete FJis;
  }

  static void ExpectSame(const std::string& ours, const std::string& theirs) {
    ASSERT_EQ(ours.size(), theirs.size());
    // Report the first difference only, not a dump of the whole text.
    for (std::size_t i = 0; i < ours.size(); ++i) {
      if (ours[i] != theirs[i]) {
        const std::size_t from = i < 8 ? 0 : i - 8;
        FAIL() << "first difference at byte " << i << ": ours " << Hex(ours.substr(from, 16)) << " iconv "
               << Hex(theirs.substr(from, 16));
      }
    }
  }

  static std::size_t FCount;
  static std::string* FEuc;
  static std::string* FSjis;
  static std::string* FJis;
};

std::size_t IconvConformance::FCount = 0;
std::string* IconvConformance::FEuc = nullptr;
std::string* IconvConformance::FSjis = nullptr;
std::string* IconvConformance::FJis = nullptr;

TEST_F(IconvConformance, CoversJisX0208) {
  // 6879 characters are defined in JIS X 0208; a missing iconv converter or
  // a broken selection would leave far fewer.
  EXPECT_GE(FCount, 6800u);
}

TEST_F(IconvConformance, EucToSjis) { ExpectSame(EucToSjis(*FEuc), *FSjis); }

TEST_F(IconvConformance, SjisToEuc) { ExpectSame(SjisToEuc(*FSjis), Checked(Iconv("EUC-JP", "SHIFT_JIS", *FSjis))); }

TEST_F(IconvConformance, JisToSjis) {
  ExpectSame(JisToSjis(*FJis), Checked(Iconv("SHIFT_JIS", "ISO-2022-JP", *FJis)));
  // Our own framing reads the same.
  ExpectSame(JisToSjis(AsOurFraming(*FJis)), Checked(Iconv("SHIFT_JIS", "ISO-2022-JP", AsOurFraming(*FJis))));
}

TEST_F(IconvConformance, JisToEuc) {
  ExpectSame(JisToEuc(*FJis), Checked(Iconv("EUC-JP", "ISO-2022-JP", *FJis)));
  ExpectSame(JisToEuc(AsOurFraming(*FJis)), Checked(Iconv("EUC-JP", "ISO-2022-JP", AsOurFraming(*FJis))));
}

TEST_F(IconvConformance, EucToJis) { ExpectSame(EucToJis(*FEuc), AsOurFraming(*FJis)); }

TEST_F(IconvConformance, SjisToJis) {
  ExpectSame(SjisToJis(*FSjis), AsOurFraming(Checked(Iconv("ISO-2022-JP", "SHIFT_JIS", *FSjis))));
}

// A paragraph of ordinary Japanese prose, in UTF-8.
constexpr const char* Paragraph =
    "今日は朝から雨が降っていたので、駅まで歩くのをやめてバスに乗った。"
    "窓の外を流れる町並みを眺めながら、週末に読む本のことを考えていた。\n";

TEST(DetectParagraph, KnowsEachCodeIconvMakes) {
  const std::string jis = Checked(Iconv("ISO-2022-JP", "UTF-8", Paragraph));
  const std::string sjis = Checked(Iconv("SHIFT_JIS", "UTF-8", Paragraph));
  const std::string euc = Checked(Iconv("EUC-JP", "UTF-8", Paragraph));
  EXPECT_EQ(DetectJapaneseCode(jis), jcJis83);
  EXPECT_EQ(DetectJapaneseCode(sjis), jcSjis);
  // The second character is 0xC6 0xFC in EUC-JP: a first byte in 0xA1..0xDF
  // with a second byte from 0xF0 on decides for EUC-JP.
  EXPECT_EQ(DetectJapaneseCode(euc), jcEuc);
  // And the dispatcher brings each to the others.
  EXPECT_EQ(Hex(ConvertJapaneseCode(jis, jcSjis)), Hex(sjis));
  EXPECT_EQ(Hex(ConvertJapaneseCode(euc, jcSjis)), Hex(sjis));
  EXPECT_EQ(Hex(ConvertJapaneseCode(sjis, jcEuc)), Hex(euc));
  EXPECT_EQ(Hex(ConvertJapaneseCode(sjis, jcJis83)), Hex(AsOurFraming(jis)));
}

}  // namespace
