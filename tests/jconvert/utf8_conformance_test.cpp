// The UTF-8 directions of tagloom-jconv against glibc iconv on every JIS
// X 0208 character: Shift_JIS against iconv's CP932, EUC-JP against its
// EUC-JP-MS, JIS against its ISO-2022-JP. Our JIS and EUC-JP go through
// CP932, so they read and write a few characters as CP932 does where the
// JIS mapping of iconv's ISO-2022-JP gives another one; those pairs, and
// nothing else, may differ.

#include <gtest/gtest.h>
#include <iconv.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "jconvert/jconvert.h"
#include "tests/jconvert/test_bytes.h"
#include "tools/jconv_stream.h"

namespace {

using jconvert_test::Hex;
using tagloom::TTextCode;

class TIconv {
 public:
  TIconv(const char* to, const char* from) : FHandle(iconv_open(to, from)) {}
  ~TIconv() {
    if (Usable()) iconv_close(FHandle);
  }
  TIconv(const TIconv&) = delete;
  TIconv& operator=(const TIconv&) = delete;

  bool Usable() const { return FHandle != reinterpret_cast<iconv_t>(-1); }

  // One whole text, reset sequence included; nothing when iconv rejects it.
  std::optional<std::string> Convert(const std::string& text) {
    iconv(FHandle, nullptr, nullptr, nullptr, nullptr);
    char out[64];
    char* inPtr = const_cast<char*>(text.data());
    std::size_t inLeft = text.size();
    char* outPtr = out;
    std::size_t outLeft = sizeof out;
    if (iconv(FHandle, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1) ||
        iconv(FHandle, nullptr, nullptr, &outPtr, &outLeft) == static_cast<std::size_t>(-1)) {
      return std::nullopt;
    }
    return std::string(out, outPtr);
  }

 private:
  iconv_t FHandle;
};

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
