// The charset detector's names: what each means for the page decision.

#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "text/charset_detector.h"

namespace {

using tagloom::TDetectorAnswer;
using tagloom::TEncoding;

// Checks how a charset name reported by the detector is turned into a decision. Each row gives a
// name with the answer and encoding expected from ReadDetectorName, and one parameterized test
// compares both. A separate test passes empty input to DetectCharset itself.
struct TNameCase {
  const char* Name;
  TDetectorAnswer Answer;
  // Set in the Japanese rows too, where it names the code to fall back on; std::nullopt goes with
  // the answer None.
  std::optional<TEncoding> Encoding;
};

class DetectorNameTable : public ::testing::TestWithParam<TNameCase> {};

TEST_P(DetectorNameTable, ReadsTheName) {
  const TNameCase& c = GetParam();
  const tagloom::TDetectedCharset read = tagloom::ReadDetectorName(c.Name);
  EXPECT_EQ(read.Answer, c.Answer);
  // The answer alone cannot tell "CP932" from "EUC-JP", both Japanese. An empty optional equals
  // only another empty one, so a None row also fails if an encoding is left set.
  EXPECT_EQ(read.Encoding, c.Encoding);
}

INSTANTIATE_TEST_SUITE_P(
    Names, DetectorNameTable,
    ::testing::Values(
        // Names that are not the web's labels.
        TNameCase{"UHC", TDetectorAnswer::Encoding, TEncoding::EucKr},
        TNameCase{"MAC-CYRILLIC", TDetectorAnswer::Encoding, TEncoding::XMacCyrillic},
        TNameCase{"ISO-8859-1", TDetectorAnswer::Encoding, TEncoding::Windows1252},
        TNameCase{"TIS-620", TDetectorAnswer::Encoding, TEncoding::Windows874},
        TNameCase{"GB18030", TDetectorAnswer::Encoding, TEncoding::Gb18030},
        TNameCase{"big5", TDetectorAnswer::Encoding, TEncoding::Big5},
        TNameCase{"KOI8-R", TDetectorAnswer::Encoding, TEncoding::Koi8R},
        TNameCase{"WINDOWS-1252", TDetectorAnswer::Encoding, TEncoding::Windows1252},
        // The Japanese codes are left to the Japanese code detection, which
        // asks for the code only where it cannot tell.
        TNameCase{"SHIFT_JIS", TDetectorAnswer::Japanese, TEncoding::ShiftJis},
        TNameCase{"CP932", TDetectorAnswer::Japanese, TEncoding::ShiftJis},
        TNameCase{"EUC-JP", TDetectorAnswer::Japanese, TEncoding::EucJp},
        TNameCase{"ISO-2022-JP", TDetectorAnswer::Japanese, TEncoding::Iso2022Jp},
        // Encodings no browser decodes, and no guess.
        TNameCase{"x-euc-tw", TDetectorAnswer::None, std::nullopt},
        TNameCase{"EUC-TW", TDetectorAnswer::None, std::nullopt},
        TNameCase{"IBM855", TDetectorAnswer::None, std::nullopt},
        TNameCase{"ISO-2022-KR", TDetectorAnswer::None, std::nullopt},
        TNameCase{"HZ-GB-2312", TDetectorAnswer::None, std::nullopt},
        TNameCase{"MAC-CENTRALEUROPE", TDetectorAnswer::None, std::nullopt},
        TNameCase{"UTF-16", TDetectorAnswer::None, std::nullopt},
        TNameCase{"ASCII", TDetectorAnswer::None, std::nullopt},
        TNameCase{"UTF-8", TDetectorAnswer::None, std::nullopt},
        TNameCase{"", TDetectorAnswer::None, std::nullopt}),
    [](const auto& info) {
      std::string name = *info.param.Name ? info.param.Name : "Empty";
      for (char& c : name) {
        // GoogleTest takes only letters, digits and underscores here, so "x-euc-tw" becomes
        // "x_euc_tw". The cast matters because std::isalnum is undefined for negative char values.
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      }
      // The row's index keeps names unique, which GoogleTest requires, even if two become equal
      // after the replacement; the empty name gives "Empty_21".
      return name + "_" + std::to_string(info.index);
    });

// Only the answer is checked here, not the encoding.
TEST(DetectCharset, NoGuessForNothing) {
  EXPECT_EQ(tagloom::DetectCharset("").Answer, TDetectorAnswer::None);
}

}  // namespace
