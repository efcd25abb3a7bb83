// The version block: its layout against the standard one, its queries, the text
// form of the data, and blocks that are cut short or corrupted.

#include <gtest/gtest.h>

#include <stdexcept>

#include "sysinfo/utf16.h"
#include "sysinfo/version_block.h"
#include "sysinfo/version_data.h"

namespace {

using info::QueryVersionValue;

// Builds version blocks from structured or text data, then reads them back through path queries
// and by raw offset. SampleData runs text through ParseVersionData, and BuildVersionBlock turns
// the result into the bytes the query tests search; Word and Dword check the little-endian fields
// directly. The damage tests shorten or overwrite a good block and use ExpectInside to check that
// a result does not point outside the bytes given. The last tests take the text parser and the
// UTF-8 and UTF-16 conversions by themselves.
uint16_t Word(const std::vector<uint8_t>& b, size_t at) { return static_cast<uint16_t>(b[at] | b[at + 1] << 8); }

// Each byte is widened before its shift, since a byte of 0x80 or more moved up 24 places would not
// fit in an int. The caller must leave four bytes from at on.
uint32_t Dword(std::span<const uint8_t> b, size_t at) {
  return uint32_t{b[at]} | uint32_t{b[at + 1]} << 8 | uint32_t{b[at + 2]} << 16 | uint32_t{b[at + 3]} << 24;
}

std::vector<uint8_t> Utf16Bytes(std::u16string_view s) {
  std::vector<uint8_t> out;
  for (char16_t u : s) {
    out.push_back(static_cast<uint8_t>(u));
    out.push_back(static_cast<uint8_t>(u >> 8));
  }
  return out;
}

// The Translation line decides the table key, 040904E4, which the paths in the query tests spell
// out. The order of the strings matters too: the tests that patch bytes count on CompanyName being
// first and Thanks last.
info::TVersionBlockData SampleData() {
  return info::ParseVersionData(
      "[Fixed]\nFileVersion=0.9.9.7\nProductVersion=1.2.3.4\n"
      "[VarFileInfo]\nTranslation=0x0409 0x04E4\n"
      "[StringFileInfo]\nCompanyName=Tagloom developers\nFileVersion=0.9.9.7\nThanks=\n");
}

// Header words at each node of the smallest block, offsets and lengths worked
// out by hand from the standard layout.
TEST(VersionBlockLayout, MatchesTheStandardLayout) {
  info::TVersionBlockData data;
  data.Fixed.FileVersion = {0, 9, 9, 7};
  data.StringTableKey = "040904E4";
  data.Translations = std::vector<info::TTranslation>{{0x0409, 0x04E4}};
  const auto b = info::BuildVersionBlock(data);
  ASSERT_EQ(220u, b.size());
  struct THeader { size_t At; uint16_t Length, ValueLength, Type; std::u16string_view Key; };
  // A header is three 16-bit words and the key with its NUL, padded to a multiple of 4. The root
  // needs 6 + 32 = 38 bytes, so its value starts at 40, and 52 bytes of fixed data put the first
  // child at 92. StringFileInfo takes 6 + 30 = 36, so the table is at 128 and its 6 + 18 = 24
  // bytes end at 152. VarFileInfo takes 30, padded to 32, so Translation is at 184, its value at
  // 216, and the end at 220.
  for (const THeader& h : {THeader{0, 220, 52, 0, u"VS_VERSION_INFO"},
                          THeader{92, 60, 0, 1, u"StringFileInfo"},
                          THeader{128, 24, 0, 1, u"040904E4"},
                          THeader{152, 68, 0, 1, u"VarFileInfo"},
                          THeader{184, 36, 4, 0, u"Translation"}}) {
    SCOPED_TRACE(h.At);
    EXPECT_EQ(h.Length, Word(b, h.At));
    EXPECT_EQ(h.ValueLength, Word(b, h.At + 2));
    EXPECT_EQ(h.Type, Word(b, h.At + 4));
    const auto key = Utf16Bytes(std::u16string(h.Key) + u'\0');
    EXPECT_TRUE(std::equal(key.begin(), key.end(), b.begin() + static_cast<long>(h.At) + 6));
  }
  EXPECT_EQ(0xFEEF04BDu, Dword(b, 40));  // VS_FIXEDFILEINFO right after the padded key
  EXPECT_EQ(0x00010000u, Dword(b, 44));
  // A version fills two 32-bit words, the earlier part in the upper half: 0.9 gives 0x00000009 and
  // 9.7 gives 0x00090007.
  EXPECT_EQ(0x00000009u, Dword(b, 48));
  EXPECT_EQ(0x00090007u, Dword(b, 52));
  EXPECT_EQ(0x04E40409u, Dword(b, 216));
}

TEST(VersionBlockLayout, StringsAreNulTerminatedUtf16AndAligned) {
  const auto block = info::BuildVersionBlock(SampleData());
  for (const char* key : {"CompanyName", "FileVersion", "Thanks"}) {
    const auto v = QueryVersionValue(block, std::string("\\StringFileInfo\\040904E4\\") + key);
    ASSERT_TRUE(v) << key;
    EXPECT_TRUE(v->IsText);
    EXPECT_EQ(0u, static_cast<size_t>(v->Bytes.data() - block.data()) % 4) << key;
  }
  const auto v = QueryVersionValue(block, "\\StringFileInfo\\040904E4\\FileVersion");
  // Text lengths count UTF-16 units with the NUL: seven characters and one NUL make 8, held in 16
  // bytes.
  EXPECT_EQ(8u, v->Length);
  EXPECT_EQ(Utf16Bytes(std::u16string(u"0.9.9.7") + u'\0'), std::vector<uint8_t>(v->Bytes.begin(), v->Bytes.end()));
  EXPECT_EQ(1u, QueryVersionValue(block, "\\StringFileInfo\\040904E4\\Thanks")->Length);
}

TEST(VersionBlockQuery, FindsRootTranslationAndStrings) {
  const auto block = info::BuildVersionBlock(SampleData());
  const auto root = QueryVersionValue(block, "\\");
  ASSERT_TRUE(root);
  ASSERT_EQ(info::FixedFileInfoSize, root->Bytes.size());
  EXPECT_EQ(info::FixedFileInfoSignature, Dword(root->Bytes, 0));
  EXPECT_EQ(0x00010002u, Dword(root->Bytes, 16));  // product version 1.2.3.4
  EXPECT_EQ(0x00030004u, Dword(root->Bytes, 20));

  const auto t = QueryVersionValue(block, "\\VarFileInfo\\Translation");
  ASSERT_TRUE(t);
  EXPECT_FALSE(t->IsText);
  // Binary lengths count bytes instead: one translation is two 16-bit words.
  EXPECT_EQ(4u, t->Length);
  EXPECT_EQ(0x04E40409u, Dword(t->Bytes, 0));

  // Keys compare without regard to case, as the platform's query does.
  EXPECT_TRUE(QueryVersionValue(block, "\\stringfileinfo\\040904e4\\companyname"));
  // The last two are a path that goes on below a string and a key short of one letter, so a prefix
  // is no match.
  for (const char* missing : {"\\StringFileInfo\\040904E4\\Comments", "\\StringFileInfo\\041103A4\\FileVersion",
                              "\\Nothing", "\\StringFileInfo\\040904E4\\FileVersion\\More",
                              "\\StringFileInfo\\040904E4\\FileVersio"})
    EXPECT_FALSE(QueryVersionValue(block, missing)) << missing;
}

TEST(VersionBlockQuery, NeedsTheVersionInfoRoot) {
  auto block = info::BuildVersionBlock(SampleData());
  block[6] = 'W';  // "WS_VERSION_INFO"
  EXPECT_FALSE(QueryVersionValue(block, "\\"));
  EXPECT_FALSE(QueryVersionValue({}, "\\"));
}

TEST(VersionBlockBuild, RefusesMoreThanSixteenBitLengths) {
  info::TVersionBlockData data = SampleData();
  // 40000 units would fit a 16-bit value length, but they take 80000 bytes, and the node's own
  // length counts bytes and ends at 65535.
  data.Strings.push_back({"Big", std::u16string(40000, u'x')});
  EXPECT_THROW(info::BuildVersionBlock(data), std::length_error);
}

// A found value always lies inside the bytes the query was given.
void ExpectInside(std::span<const uint8_t> block, const std::optional<info::TVersionValue>& v) {
  if (!v) return;
  EXPECT_GE(v->Bytes.data(), block.data());
  EXPECT_LE(v->Bytes.data() + v->Bytes.size(), block.data() + block.size());
}

const char* const Paths[] = {"\\", "\\VarFileInfo\\Translation", "\\StringFileInfo\\040904E4\\Thanks",
                              "\\StringFileInfo\\040904E4\\FileVersion"};

TEST(VersionBlockQuery, EveryCutShortBlockStaysInside) {
  const auto block = info::BuildVersionBlock(SampleData());
  for (size_t n = 0; n < block.size(); ++n) {
    // A separate copy, so that the lost bytes no longer follow the cut in memory.
    const std::vector<uint8_t> cut(block.begin(), block.begin() + static_cast<long>(n));
    for (const char* path : Paths) ExpectInside(cut, QueryVersionValue(cut, path));
    // The root's length still claims the whole block, so nothing is found.
    EXPECT_FALSE(QueryVersionValue(cut, "\\")) << n;
  }
}

TEST(VersionBlockQuery, EveryCorruptedWordStaysInside) {
  const auto good = info::BuildVersionBlock(SampleData());
  for (size_t at = 0; at + 1 < good.size(); at += 2) {
    // As lengths, 0 and 1 are less than the 6 bytes of header words, 6 leaves no room for a key,
    // and the two large ones reach far past the block.
    for (uint16_t bad : {uint16_t{0}, uint16_t{1}, uint16_t{6}, uint16_t{0x7FFF}, uint16_t{0xFFFF}}) {
      auto block = good;
      block[at] = static_cast<uint8_t>(bad);
      block[at + 1] = static_cast<uint8_t>(bad >> 8);
      // A changed word may be harmless or may hide the value, so neither outcome is demanded, only
      // that a value found stays within the block.
      for (const char* path : Paths) ExpectInside(block, QueryVersionValue(block, path));
    }
  }
}

TEST(VersionBlockQuery, ZeroLengthChildEndsTheSearch) {
  auto block = info::BuildVersionBlock(SampleData());
  // The first String node follows the "040904E4" table header at 128 + 24.
  ASSERT_EQ(u'C', Word(block, 152 + 6));
  // Clears the length of CompanyName. The next sibling is reached by adding that length, so the
  // search cannot get on to Thanks, the third string. VarFileInfo is still found, because the step
  // to it uses the length of StringFileInfo.
  block[152] = 0;
  block[153] = 0;
  EXPECT_FALSE(QueryVersionValue(block, "\\StringFileInfo\\040904E4\\Thanks"));
  EXPECT_TRUE(QueryVersionValue(block, "\\VarFileInfo\\Translation"));
}

TEST(VersionBlockQuery, ValueLengthBeyondItsNodeIsCut) {
  auto block = info::BuildVersionBlock(SampleData());
  const auto v = QueryVersionValue(block, "\\StringFileInfo\\040904E4\\Thanks");
  ASSERT_TRUE(v);
  const size_t valueAt = static_cast<size_t>(v->Bytes.data() - block.data());
  // Thanks is the last string: its node ends right after its one NUL.
  const size_t node = valueAt - 20;  // header 6 + "Thanks\0" 14
  ASSERT_EQ(u'T', Word(block, node + 6));
  // Bytes 2 and 3 are the value length, low byte first, so it now claims 0x7FFF units, or 65534
  // bytes, while the node's own length stays right.
  block[node + 2] = 0xFF;
  block[node + 3] = 0x7F;
  const auto big = QueryVersionValue(block, "\\StringFileInfo\\040904E4\\Thanks");
  ASSERT_TRUE(big);
  // Length reports the stored number as it is; only Bytes is cut to the node, so the extent to
  // read is that of Bytes.
  EXPECT_EQ(0x7FFFu, big->Length);
  EXPECT_EQ(2u, big->Bytes.size());
}

TEST(VersionData, ReadsTheTextForm) {
  const auto data = info::ParseVersionData(
      "# comment\r\n[Fixed]\r\nFileVersion=65535.0.1.2\r\n[VarFileInfo]\r\nTranslation=0x0411 0x03a4\r\n"
      "[StringFileInfo]\r\nB=  two = blanks  \r\nA=ウェブ\r\nEmpty=\r\n");
  EXPECT_EQ((std::array<uint16_t, 4>{65535, 0, 1, 2}), data.Fixed.FileVersion);
  EXPECT_EQ((std::array<uint16_t, 4>{0, 0, 0, 0}), data.Fixed.ProductVersion);
  EXPECT_EQ("041103A4", data.StringTableKey);
  ASSERT_EQ(3u, data.Strings.size());
  EXPECT_EQ("B", data.Strings[0].Key);
  // The line is split at its first equals sign; later ones and the blanks on both sides belong to
  // the value.
  EXPECT_EQ(std::u16string(u"  two = blanks  ") + u'\0', data.Strings[0].Value);
  EXPECT_EQ(std::u16string(u"ウェブ") + u'\0', data.Strings[1].Value);
  EXPECT_EQ(std::u16string(1, u'\0'), data.Strings[2].Value);
}

TEST(VersionData, RefusesWhatItCannotTake) {
  const std::string fixed = "[Fixed]\nFileVersion=0.9.9.7\n";
  const std::string translation = "[VarFileInfo]\nTranslation=0x0409 0x04E4\n";
  // 65535 is accepted in the test above, so 65536 is the first number refused. A duplicate counts
  // even when its section is opened a second time.
  for (const std::string& text : {
           translation,                                              // no file version
           fixed,                                                    // no translation
           "[Fixed]\nFileVersion=0.9.9\n" + translation,             // three parts
           "[Fixed]\nFileVersion=0.9.9.7.1\n" + translation,         // five parts
           "[Fixed]\nFileVersion=0.9.9.65536\n" + translation,       // over 16 bits
           "[Fixed]\nFileVersion=0..9.7\n" + translation,            // empty part
           "[Fixed]\nFileVersion=0.9.9.7x\n" + translation,          // trailing junk
           fixed + "[VarFileInfo]\nTranslation=0x0409\n",            // no code page
           fixed + "[VarFileInfo]\nTranslation=0x0409 0x4E4G\n",     // not hex
           fixed + "[VarFileInfo]\nTranslation=0x10409 0x04E4\n",    // over 16 bits
           fixed + translation + "[Strings]\n",                      // unknown section
           fixed + translation + "[StringFileInfo]\nno equals sign\n",
           fixed + translation + "[StringFileInfo]\n=value\n",
           fixed + translation + "[StringFileInfo]\nA=1\nA=2\n",     // duplicate
           fixed + translation + "[Fixed]\nFileVersion=1.1.1.1\n",   // duplicate
           "FileVersion=0.9.9.7\n" + translation,                    // outside a section
           fixed + "Other=1\n" + translation})                       // unknown fixed key
    EXPECT_THROW(info::ParseVersionData(text), std::invalid_argument) << text;
}

struct TUtf16Case {
  std::string Utf8;
  std::u16string Utf16;
};

TEST(Utf16, ConvertsBothWays) {
  // The last character, U+1F517, is beyond the BMP: four bytes of UTF-8 against the two units D83D
  // DD17.
  for (const TUtf16Case& c : {TUtf16Case{"", u""}, TUtf16Case{"abc", u"abc"},
                             TUtf16Case{"WebアドレスからHTML", u"WebアドレスからHTML"},
                             TUtf16Case{"\xC3\xA9\xE2\x82\xAC", u"\u00E9\u20AC"},
                             TUtf16Case{"\xF0\x9F\x94\x97", u"\U0001F517"}}) {
    EXPECT_EQ(c.Utf16, info::Utf8ToUtf16(c.Utf8)) << c.Utf8;
    EXPECT_EQ(c.Utf8, info::Utf16ToUtf8(c.Utf16)) << c.Utf8;
  }
}

TEST(Utf16, ReplacesWhatIsNotWellFormed) {
  EXPECT_EQ(u"a\uFFFDb", info::Utf8ToUtf16("a\xFF" "b"));
  EXPECT_EQ(u"\uFFFD\uFFFD", info::Utf8ToUtf16("\xC0\xAF"));          // overlong
  // ED A0 80 would encode U+D800, which UTF-8 does not allow, and each of its three bytes is
  // replaced on its own.
  EXPECT_EQ(u"\uFFFD\uFFFD\uFFFD", info::Utf8ToUtf16("\xED\xA0\x80"));  // surrogate
  EXPECT_EQ(u"x\uFFFD\uFFFD", info::Utf8ToUtf16("x\xE3\x81"));        // cut short: one each
  EXPECT_EQ("\xEF\xBF\xBD" "a", info::Utf16ToUtf8(u"\xD83D" "a"));    // lone high
  EXPECT_EQ("a\xEF\xBF\xBD", info::Utf16ToUtf8(u"a\xDC00"));          // lone low
}

}  // namespace
