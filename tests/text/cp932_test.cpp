// The CP932 reader and writer read their tables off iconv when the tree is
// built; here they meet iconv itself at run time: every byte pair, random
// texts, every BMP character, and the reader's rules for bad bytes on top
// of what iconv does.

#include <gtest/gtest.h>
#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <random>
#include <string>

#include "text/cp932.h"
#include "text/iconv_handle.h"
#include "text/utf8.h"

namespace {

constexpr std::string_view Replacement = "\xEF\xBF\xBD";

using tagloom::TIconv;

bool IsLeadByte(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
bool IsTrailByte(unsigned char b) { return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC); }

// The reading as iconv gives it, with the reader's rules where iconv stops:
// a bad pair (lead and trail byte) or a bad single byte becomes U+FFFD, and
// a lead byte at the very end is dropped or becomes U+FFFD.
std::string IconvReading(iconv_t cd, std::string_view bytes, tagloom::TCutCharacter cut) {
  std::string out;
  char* in = const_cast<char*>(bytes.data());
  std::size_t inLeft = bytes.size();
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  while (inLeft > 0) {
    char buffer[256];
    char* next = buffer;
    std::size_t outLeft = sizeof buffer;
    const std::size_t rc = iconv(cd, &in, &inLeft, &next, &outLeft);
    out.append(buffer, next);
    if (rc != static_cast<std::size_t>(-1)) break;
    if (errno == E2BIG) continue;
    if (errno == EINVAL) {
      if (cut == tagloom::TCutCharacter::Replace) out.append(Replacement);
      break;
    }
    const auto lead = static_cast<unsigned char>(in[0]);
    const std::size_t skip = inLeft >= 2 && IsLeadByte(lead) && IsTrailByte(static_cast<unsigned char>(in[1])) ? 2 : 1;
    out.append(Replacement);
    in += skip;
    inLeft -= skip;
  }
  return out;
}

TEST(Cp932Reader, ReadsEveryPairAsIconv) {
  TIconv cd("UTF-8", "CP932");
  for (int lead = 0; lead < 256; ++lead) {
    for (int trail = 0; trail < 256; ++trail) {
      for (const std::string& bytes : {std::string{static_cast<char>(lead), static_cast<char>(trail)},
                                       std::string{static_cast<char>(lead), static_cast<char>(trail), 'x'}}) {
        for (const auto cut : {tagloom::TCutCharacter::Drop, tagloom::TCutCharacter::Replace}) {
          ASSERT_EQ(tagloom::Cp932ToUtf8(bytes, cut), IconvReading(cd.Get(), bytes, cut))
              << std::hex << lead << " " << trail;
        }
      }
    }
  }
}

TEST(Cp932Reader, ReadsRandomTextsAsIconvAndCountsTheirBytes) {
  TIconv cd("UTF-8", "CP932");
  std::mt19937 random(3);
  std::uniform_int_distribution<int> byte(0, 255);
  for (int round = 0; round < 2000; ++round) {
    std::string bytes;
    const int length = byte(random) % 64;
    for (int i = 0; i < length; ++i) bytes += static_cast<char>(byte(random) < 96 ? 'a' + byte(random) % 26 : byte(random));
    const std::string reading = tagloom::Cp932ToUtf8(bytes);
    ASSERT_EQ(reading, IconvReading(cd.Get(), bytes, tagloom::TCutCharacter::Drop));
    // Every character boundary of the reading maps back to the bytes read
    // (which may end in a lead byte read as a bad byte of its own).
    for (std::size_t at = 0; at <= reading.size();) {
      const std::size_t read = tagloom::Cp932BytesRead(bytes, at);
      ASSERT_EQ(tagloom::Cp932ToUtf8(std::string_view(bytes).substr(0, read), tagloom::TCutCharacter::Replace),
                reading.substr(0, at));
      if (at == reading.size()) break;
      at += tagloom::NextUtf8Unit(std::string_view(reading).substr(at)).Length;
    }
  }
}

std::string Utf8Of(char32_t cp) {
  std::string out;
  tagloom::AppendUtf8(out, cp);
  return out;
}

// iconv's CP932 form of one character, or nothing when it has none.
std::optional<std::string> IconvWriting(const TIconv& cd, std::string utf8) {
  char out[8];
  char* in = utf8.data();
  std::size_t inLeft = utf8.size();
  char* next = out;
  std::size_t outLeft = sizeof out;
  iconv(cd.Get(), nullptr, nullptr, nullptr, nullptr);
  if (iconv(cd.Get(), &in, &inLeft, &next, &outLeft) == static_cast<std::size_t>(-1)) return std::nullopt;
  return std::string(out, next);
}

TEST(Cp932Writer, WritesEveryBmpCharacterAsIconv) {
  TIconv cd("CP932", "UTF-8");
  int written = 0;
  for (char32_t cp = 0; cp < 0x10000; ++cp) {
    if (cp >= 0xD800 && cp < 0xE000) continue;
    const std::string utf8 = Utf8Of(cp);
    const std::optional<std::string> theirs = IconvWriting(cd, utf8);
    std::size_t unmapped = 0;
    const std::string ours = tagloom::Utf8ToCp932(utf8, unmapped);
    if (theirs) {
      ++written;
      ASSERT_EQ(ours, *theirs) << std::hex << static_cast<unsigned>(cp);
      ASSERT_EQ(unmapped, 0u);
    } else {
      ASSERT_EQ(ours, tagloom::Cp932GetaMark) << std::hex << static_cast<unsigned>(cp);
      ASSERT_EQ(unmapped, 1u);
    }
  }
  EXPECT_GT(written, 9000);
}

// Kana and kanji are written several at a time: every character iconv
// writes, one after another as in a text, and a run of kana with one other
// piece at each place in it, against the pieces written one by one.
TEST(Cp932Writer, WritesRunsOfCharactersAsOneByOne) {
  TIconv cd("CP932", "UTF-8");
  std::string text, expected;
  for (char32_t cp = 0x80; cp < 0x10000; ++cp) {
    if (cp >= 0xD800 && cp < 0xE000) continue;
    const std::string utf8 = Utf8Of(cp);
    const std::optional<std::string> theirs = IconvWriting(cd, utf8);
    if (!theirs) continue;
    text += utf8;
    expected += *theirs;
  }
  std::size_t unmapped = 0;
  ASSERT_EQ(tagloom::Utf8ToCp932(text, unmapped), expected);
  EXPECT_EQ(unmapped, 0u);

  const std::string pieces[] = {"a",
                                "\xC2\xA7",          // two bytes, a pair
                                "\xEF\xBD\xB1",      // three bytes, one byte (half-width kana)
                                "\xE0\x8E\x91",      // overlong (U+0391, which has a pair)
                                "\xED\xA0\x80",      // a surrogate
                                "\xEE\x80\x80",      // the user-defined area
                                "\xE2\x82\xAC",      // no form
                                "\xF0\x9F\x98\x80",  // beyond the BMP
                                "\xE3\x81"};         // cut by the next character
  const std::string kana = "\xE3\x81\x82";
  for (const std::string& piece : pieces) {
    for (std::size_t at = 0; at <= 20; ++at) {
      std::string run, oneByOne;
      std::size_t counted = 0, countedOneByOne = 0;
      for (std::size_t k = 0; k <= 20; ++k) {
        const std::string& part = k == at ? piece : kana;
        run += part;
        oneByOne += tagloom::Utf8ToCp932(part, countedOneByOne);
      }
      EXPECT_EQ(tagloom::Utf8ToCp932(run, counted), oneByOne) << "piece " << at;
      EXPECT_EQ(counted, countedOneByOne) << "piece " << at;
    }
  }
}

struct TWriteCase {
  const char* Name;
  std::string Utf8;
  std::string Cp932;
  std::size_t Unmapped;
};

class Cp932WriterTable : public ::testing::TestWithParam<TWriteCase> {};

TEST_P(Cp932WriterTable, WritesTheGetaMarkForWhatHasNoForm) {
  std::size_t unmapped = 0;
  EXPECT_EQ(tagloom::Utf8ToCp932(GetParam().Utf8, unmapped), GetParam().Cp932);
  EXPECT_EQ(unmapped, GetParam().Unmapped);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, Cp932WriterTable,
    ::testing::Values(TWriteCase{"AsciiAndZero", std::string("a\0\\~", 4), std::string("a\0\\~", 4), 0},
                      TWriteCase{"BeyondTheBmp", "\xF0\x9F\x98\x80!", "\x81\xAC!", 1},
                      // Each maximal ill-formed subsequence is one U+FFFD.
                      TWriteCase{"IllFormed", "\xE3\x81" "a\xC0\xAF\xED\xA0\x80", "\x81\xAC" "a\x81\xAC\x81\xAC\x81\xAC\x81\xAC\x81\xAC", 6},
                      TWriteCase{"CutOffAtTheEnd", "\xE3\x81\x82\xE3\x81", "\x82\xA0\x81\xAC", 1},
                      TWriteCase{"EveryLength", "\xC2\xA7\xE3\x81\x82\xEF\xBD\xB1", "\x81\x98\x82\xA0\xB1", 0}),
    [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
