// GetVersionInfoValue on real files: the built Tagloom executable, copies of it
// with and without the version section, blocks of our own put into other ELF
// files, and files that are no ELF at all or are damaged.

#include <elf.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "sysinfo/elf_section.h"
#include "sysinfo/version_block.h"
#include "sysinfo/version_info.h"
#include "tests/support/file_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

using info::GetVersionInfoValue;
using testsupport::TTempDir;
namespace fs = std::filesystem;

// Checks the reading of version values from whole files. Several tests make a block with BlockWith
// and BuildVersionBlock, put it into a copy of a system program or a fresh ELF object, and compare
// what GetVersionInfoValue returns; others use the built executable or run the block generator as
// a process. FindVersionSection and Put serve the damage test, which changes single fields of a
// good file. An absent key, a broken file and an empty value all give the same empty text, so
// tests that expect it need a good read beside them to mean much.
const std::string TagloomExe = TAGLOOM_EXE;
const char Section[] = ".tagloom_version";

TEST(VersionInfoKeys, AreTheFourteenKeysInOrder) {
  const std::vector<std::string_view> expected = {
      "Comments",     "CompanyName",   "FileDescription", "FileVersion",  "InternalName",
      "LegalCopyright", "LegalTrademarks", "OriginalFilename", "PrivateBuild", "ProductName",
      "ProductVersion", "SpecialBuild", "DeveropEnvironment", "Thanks"};
  EXPECT_EQ(expected, std::vector<std::string_view>(info::VersionInfoKeys.begin(), info::VersionInfoKeys.end()));
}

TEST(GetVersionInfoValue, ReadsTheTagloomExecutable) {
  // Keys left out of this map are expected to give empty text, the same result as Thanks, which is
  // listed with an empty value.
  const std::map<std::string_view, std::string> present = {
      {"CompanyName", "Tagloom developers"},
      {"FileDescription", "WebアドレスからHTMLリンクタグを作るツール"},
      {"FileVersion", "0.9.9.7"},
      {"InternalName", "Tagloom"},
      {"LegalCopyright", "Copyright (C) Tagloom developers"},
      {"OriginalFilename", "Tagloom"},
      {"DeveropEnvironment", "C++20 / g++ / CMake / Qt 6 on Debian, Tagloom developers"},
      {"Thanks", ""}};
  for (std::string_view key : info::VersionInfoKeys) {
    const auto it = present.find(key);
    EXPECT_EQ(it == present.end() ? "" : it->second, GetVersionInfoValue(key, TagloomExe)) << key;
  }
  // The block's own key, not among the standard ones.
  EXPECT_EQ("Turns a list of web addresses into HTML link tags.", GetVersionInfoValue("Comment", TagloomExe));
}

TEST(GetVersionInfoValue, TheExecutableCarriesTheFixedVersion) {
  const auto block = info::ReadElfSection(TagloomExe, Section, 0xFFFF);
  ASSERT_TRUE(block);
  const auto fixed = info::QueryVersionValue(*block, "\\");
  ASSERT_TRUE(fixed);
  ASSERT_EQ(info::FixedFileInfoSize, fixed->Bytes.size());
  // memcpy needs no alignment but reads in the host's byte order, so the numbers below hold on a
  // little-endian machine. Offsets count from the fixed data, not from the block.
  auto dword = [&](size_t at) {
    uint32_t v;
    std::memcpy(&v, fixed->Bytes.data() + at, 4);
    return v;
  };
  EXPECT_EQ(info::FixedFileInfoSignature, dword(0));
  EXPECT_EQ(0x00000009u, dword(8));   // 0.9
  EXPECT_EQ(0x00090007u, dword(12));  // .9.7
  EXPECT_TRUE(info::QueryVersionValue(*block, "\\StringFileInfo\\040904E4\\FileVersion"));
}

TEST(GetVersionInfoValue, ReadsACopyAndNothingWithoutTheSection) {
  TTempDir dir;
  const std::string copy = dir / "Tagloom";
  const std::string stripped = dir / "Tagloom-stripped";
  fs::copy_file(TagloomExe, copy);
  version_test::Objcopy({"--remove-section", Section, TagloomExe, stripped});
  EXPECT_EQ("0.9.9.7", GetVersionInfoValue("FileVersion", copy));
  EXPECT_FALSE(info::ReadElfSection(stripped, Section, 0xFFFF));
  for (std::string_view key : info::VersionInfoKeys)
    EXPECT_EQ("", GetVersionInfoValue(key, stripped)) << key;
  EXPECT_EQ("", GetVersionInfoValue("FileVersion", "/bin/true"));
}

// The translation pair and the table key name the same table; changing one without the other makes
// the strings unreachable. Values are taken as stored units, so a caller who wants a terminating
// NUL adds it with Z.
info::TVersionBlockData BlockWith(std::vector<info::TVersionString> strings) {
  info::TVersionBlockData data;
  data.Fixed.FileVersion = {1, 2, 3, 4};
  data.StringTableKey = "040904E4";
  data.Translations = std::vector<info::TTranslation>{{0x0409, 0x04E4}};
  data.Strings = std::move(strings);
  return data;
}

std::u16string Z(std::u16string s) { return s + u'\0'; }

TEST(GetVersionInfoValue, ReadsTheFileAnewOnEveryCall) {
  TTempDir dir;
  const std::string file = dir / "changing";
  version_test::EmbedBlock("/bin/true", file, info::BuildVersionBlock(BlockWith({{"FileVersion", Z(u"1.0")}})),
                           dir / "a.bin");
  EXPECT_EQ("1.0", GetVersionInfoValue("FileVersion", file));
  version_test::WriteBytes(dir / "b.bin", info::BuildVersionBlock(BlockWith({{"FileVersion", Z(u"2.0")}})));
  // With no output name objcopy rewrites the file in place, so the second read meets new contents
  // under the same path, and a remembered answer would show as 1.0.
  version_test::Objcopy({"--update-section", std::string(Section) + "=" + (dir / "b.bin"), file});
  EXPECT_EQ("2.0", GetVersionInfoValue("FileVersion", file));
}

// The build's own generator, run on data files as the build runs it.
int RunGenerator(const std::string& data, const std::string& out) {
  const std::string cmd = version_test::Quote(TAGLOOM_MKVERSION) + " " + version_test::Quote(data) + " " +
                          version_test::Quote(out) + " 2>/dev/null";
  // system returns a wait status, not an exit code. A child that could not be created or was ended
  // by a signal gives -1, which matches neither the 0 nor the 1 the tests expect.
  const int status = std::system(cmd.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void WriteText(const std::string& path, const std::string& text) {
  version_test::WriteBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
}

TEST(VersionGenerator, ItsBlockReadsBackTrimmed) {
  TTempDir dir;
  WriteText(dir / "version.txt",
            "[Fixed]\nFileVersion=2.0.0.1\n[VarFileInfo]\nTranslation=0x0411 0x03A4\n"
            "[StringFileInfo]\nFileVersion=  2.0.0.1  \nBlanks=   \nThanks=\n");
  ASSERT_EQ(0, RunGenerator(dir / "version.txt", dir / "block.bin"));
  version_test::Objcopy({"--add-section", std::string(Section) + "=" + (dir / "block.bin"), "/bin/true",
                         dir / "program"});
  EXPECT_EQ("2.0.0.1", GetVersionInfoValue("FileVersion", dir / "program"));
  EXPECT_EQ("", GetVersionInfoValue("Blanks", dir / "program"));
  EXPECT_EQ("", GetVersionInfoValue("Thanks", dir / "program"));
}

TEST(VersionGenerator, RefusesBadDataAndMissingFiles) {
  TTempDir dir;
  WriteText(dir / "bad.txt", "[Fixed]\nFileVersion=1.2\n");
  EXPECT_EQ(1, RunGenerator(dir / "bad.txt", dir / "block.bin"));
  // The directory is new, so a file here could only have been left by the refused run.
  EXPECT_FALSE(fs::exists(dir / "block.bin"));
  EXPECT_EQ(1, RunGenerator(dir / "missing.txt", dir / "block.bin"));
}

struct TValueCase {
  const char* Key;
  std::u16string Stored;  // units as stored, with the NULs they have
  const char* Expected;
};

TEST(GetVersionInfoValue, TrimsAndEndsValuesAsStored) {
  // Units with NULs inside are given with a count, since a plain literal would stop at the first
  // one: 7 characters, 3 blanks and 3 NULs make 13. Blanks and control codes go from both ends, an
  // inner blank stays, and code 127 is not trimmed. A NUL ends the value even when more units
  // follow; without one, the stored length ends it.
  const std::vector<TValueCase> cases = {
      {"Plain", Z(u"0.9.9.7"), "0.9.9.7"},
      {"TrailingBlanksAndNuls", std::u16string(u"0.9.9.7   \0\0\0", 13), "0.9.9.7"},
      {"BlanksAndControlsBothSides", Z(u" \t\r\n0.9 9\x1F\x01 "), "0.9 9"},
      {"OnlyBlanks", Z(u"     "), ""},
      {"OnlyNuls", std::u16string(4, u'\0'), ""},
      {"Empty", u"", ""},
      {"EndsAtFirstNul", std::u16string(u"ab\0cd", 5), "ab"},
      {"NoNulStopsAtLength", u"abc", "abc"},
      {"Code127IsKept", Z(u"x\x7F"), "x\x7F"},
      {"Japanese", Z(u"  WebアドレスからHTMLリンクタグを作るツール  "), "WebアドレスからHTMLリンクタグを作るツール"},
      {"SurrogatePair", Z(u"\U0001F517"), "\xF0\x9F\x94\x97"},
      {"LoneSurrogate", Z(u"a\xD800"), "a\xEF\xBF\xBD"},
      {"Next", Z(u"zzz"), "zzz"},
  };
  std::vector<info::TVersionString> strings;
  // All cases share one table in this order, so a value without a NUL has a neighbour after it
  // that must not run into the result, and Next shows that the search gets past the odd ones.
  for (const auto& c : cases) strings.push_back({c.Key, c.Stored});
  TTempDir dir;
  const std::string file = dir / "values";
  version_test::EmbedBlock("/bin/true", file, info::BuildVersionBlock(BlockWith(strings)), dir / "block.bin");
  for (const auto& c : cases) EXPECT_EQ(c.Expected, GetVersionInfoValue(c.Key, file)) << c.Key;
}

struct TTranslationCase {
  const char* Name;
  std::optional<std::vector<info::TTranslation>> Translations;
  const char* TableKey;
  const char* Expected;
};

TEST(GetVersionInfoValue, LooksUnderTheFirstTranslation) {
  using T = info::TTranslation;
  // The first pair, as eight hex digits, names the table to search. In second_not_looked_at the
  // lookup asks for 041103A4, while the only table is 040904E4, and the second pair, which would
  // match, is not tried. The language alone is not enough either: 0409 04B0 does not reach
  // 040904E4.
  const std::vector<TTranslationCase> cases = {
      {"usual", std::vector<T>{{0x0409, 0x04E4}}, "040904E4", "1.0"},
      {"japanese", std::vector<T>{{0x0411, 0x03A4}}, "041103A4", "1.0"},
      {"first_of_two", std::vector<T>{{0x0411, 0x03A4}, {0x0409, 0x04E4}}, "041103A4", "1.0"},
      {"second_not_looked_at", std::vector<T>{{0x0411, 0x03A4}, {0x0409, 0x04E4}}, "040904E4", ""},
      {"table_of_another_translation", std::vector<T>{{0x0409, 0x04B0}}, "040904E4", ""},
      {"no_var_file_info", std::nullopt, "040904E4", ""},
      {"empty_translation", std::vector<T>{}, "040904E4", ""},
  };
  TTempDir dir;
  for (const auto& c : cases) {
    auto data = BlockWith({{"FileVersion", Z(u"1.0")}});
    data.Translations = c.Translations;
    data.StringTableKey = c.TableKey;
    const std::string file = dir / c.Name;
    version_test::EmbedBlock("/bin/true", file, info::BuildVersionBlock(data), dir / "block.bin");
    EXPECT_EQ(c.Expected, GetVersionInfoValue("FileVersion", file)) << c.Name;
    EXPECT_EQ("", GetVersionInfoValue("ProductName", file)) << c.Name;
  }
}

TEST(GetVersionInfoValue, ReadsEveryElfClassAndByteOrder) {
  TTempDir dir;
  version_test::WriteBytes(dir / "payload", {'x', 'y'});
  version_test::WriteBytes(dir / "block.bin", info::BuildVersionBlock(BlockWith({{"FileVersion", Z(u"4.3.2.1")}})));
  for (const char* format : {"elf32-little", "elf32-big", "elf64-little", "elf64-big"}) {
    const std::string file = dir / format;
    // objcopy wraps the raw payload in an object file of the named class and byte order. The
    // block's bytes are the same in all four, so the reader must follow the file's order for the
    // ELF fields but not for the block.
    version_test::Objcopy({"-I", "binary", "-O", format, "--add-section",
                           std::string(Section) + "=" + (dir / "block.bin"), dir / "payload", file});
    EXPECT_EQ("4.3.2.1", GetVersionInfoValue("FileVersion", file)) << format;
  }
}

// Where a field of the ELF header or of the version section's header lies.
struct TElfLayout {
  // File offset of the section's Elf64_Shdr, not of its contents; the damage cases add a field's
  // offsetof to it.
  size_t SectionHeader = 0;  // of the version section
};

// Only for the undamaged file: it takes a 64-bit ELF in the host's byte order with complete
// tables, and checks no offset.
TElfLayout FindVersionSection(const std::vector<uint8_t>& f) {
  Elf64_Ehdr eh;
  std::memcpy(&eh, f.data(), sizeof eh);
  Elf64_Shdr names;
  std::memcpy(&names, f.data() + eh.e_shoff + eh.e_shstrndx * sizeof(Elf64_Shdr), sizeof names);
  for (size_t i = 0; i < eh.e_shnum; ++i) {
    Elf64_Shdr sh;
    const size_t at = eh.e_shoff + i * sizeof(Elf64_Shdr);
    std::memcpy(&sh, f.data() + at, sizeof sh);
    if (std::strcmp(reinterpret_cast<const char*>(f.data() + names.sh_offset + sh.sh_name), Section) == 0)
      return {at};
  }
  throw std::runtime_error("no version section");
}

template <typename T>
void Put(std::vector<uint8_t>& f, size_t at, T value) {
  // Writes sizeof(T) bytes, so callers name T to match the field: a plain 0 would be a 4-byte int
  // and clear only half of the 8-byte e_shoff. The vector does not grow, so the whole field must
  // lie within it.
  std::memcpy(f.data() + at, &value, sizeof value);
}

struct TDamageCase {
  const char* Name;
  std::function<void(std::vector<uint8_t>&, const TElfLayout&)> damage;
};

TEST(GetVersionInfoValue, DamagedElfGivesEmptyText) {
  TTempDir dir;
  const std::string good = dir / "good";
  version_test::EmbedBlock("/bin/true", good, info::BuildVersionBlock(BlockWith({{"FileVersion", Z(u"1.0")}})),
                           dir / "block.bin");
  const auto bytes = version_test::ReadBytes(good);
  const TElfLayout layout = FindVersionSection(bytes);
  const size_t sh = layout.SectionHeader;
  // Without this the empty results below would prove nothing, since a file that never worked gives
  // them too.
  ASSERT_EQ("1.0", GetVersionInfoValue("FileVersion", good));

  using F = std::vector<uint8_t>;
  using L = TElfLayout;
  // Some numbers are chosen to wrap. shoff_wraps stores 2^64 - 9, and adding one 64-byte section
  // header to that gives 55, which looks like a place inside the file. A section size of 2^64 - 1
  // added to its offset likewise ends up one below the offset.
  const std::vector<TDamageCase> cases = {
      {"class_3", [](F& f, const L&) { f[EI_CLASS] = 3; }},
      {"byte_order_0", [](F& f, const L&) { f[EI_DATA] = 0; }},
      {"magic", [](F& f, const L&) { f[1] = 'e'; }},
      {"shoff_past_end", [](F& f, const L&) { Put<uint64_t>(f, offsetof(Elf64_Ehdr, e_shoff), f.size()); }},
      {"shoff_wraps", [](F& f, const L&) { Put<uint64_t>(f, offsetof(Elf64_Ehdr, e_shoff), ~uint64_t{0} - 8); }},
      {"shoff_zero", [](F& f, const L&) { Put<uint64_t>(f, offsetof(Elf64_Ehdr, e_shoff), 0); }},
      {"shnum_huge", [](F& f, const L&) { Put<uint16_t>(f, offsetof(Elf64_Ehdr, e_shnum), 0xFFFF); }},
      {"shnum_zero", [](F& f, const L&) { Put<uint16_t>(f, offsetof(Elf64_Ehdr, e_shnum), 0); }},
      {"shentsize_small", [](F& f, const L&) { Put<uint16_t>(f, offsetof(Elf64_Ehdr, e_shentsize), 8); }},
      {"shstrndx_xindex", [](F& f, const L&) { Put<uint16_t>(f, offsetof(Elf64_Ehdr, e_shstrndx), SHN_XINDEX); }},
      {"shstrndx_past_table", [](F& f, const L&) {
         // Valid indexes end at e_shnum - 1, so the count itself is the first one past the table.
         uint16_t n;
         std::memcpy(&n, f.data() + offsetof(Elf64_Ehdr, e_shnum), 2);
         Put<uint16_t>(f, offsetof(Elf64_Ehdr, e_shstrndx), n);
       }},
      {"section_offset_past_end",
       [sh](F& f, const L&) { Put<uint64_t>(f, sh + offsetof(Elf64_Shdr, sh_offset), f.size() + 1); }},
      {"section_size_wraps",
       [sh](F& f, const L&) { Put<uint64_t>(f, sh + offsetof(Elf64_Shdr, sh_size), ~uint64_t{0}); }},
      {"section_size_past_end",
       [sh](F& f, const L&) { Put<uint64_t>(f, sh + offsetof(Elf64_Shdr, sh_size), f.size()); }},
      {"section_size_zero", [sh](F& f, const L&) { Put<uint64_t>(f, sh + offsetof(Elf64_Shdr, sh_size), 0); }},
      {"section_nobits", [sh](F& f, const L&) { Put<uint32_t>(f, sh + offsetof(Elf64_Shdr, sh_type), SHT_NOBITS); }},
      {"section_name_past_table",
       [sh](F& f, const L&) { Put<uint32_t>(f, sh + offsetof(Elf64_Shdr, sh_name), 0xFFFFFFF0u); }},
      {"block_cut_in_half", [sh](F& f, const L&) {
         // The section stays well formed here; what no longer fits is the root length inside the
         // block, which still claims the whole.
         uint64_t size;
         std::memcpy(&size, f.data() + sh + offsetof(Elf64_Shdr, sh_size), 8);
         Put<uint64_t>(f, sh + offsetof(Elf64_Shdr, sh_size), size / 2);
       }},
      {"truncated_16", [](F& f, const L&) { f.resize(16); }},
      {"truncated_header", [](F& f, const L&) { f.resize(sizeof(Elf64_Ehdr) - 1); }},
      {"truncated_half", [](F& f, const L&) { f.resize(f.size() / 2); }},
      {"truncated_last_byte", [](F& f, const L&) { f.pop_back(); }},
  };
  for (const auto& c : cases) {
    auto damaged = bytes;
    c.damage(damaged, layout);
    const std::string file = dir / c.Name;
    version_test::WriteBytes(file, damaged);
    EXPECT_EQ("", GetVersionInfoValue("FileVersion", file)) << c.Name;
  }
}

TEST(GetVersionInfoValue, AnyOtherFileGivesEmptyText) {
  TTempDir dir;
  version_test::WriteBytes(dir / "empty", {});
  version_test::WriteBytes(dir / "text", {'h', 'e', 'l', 'l', 'o', '\n'});
  version_test::WriteBytes(dir / "magic_only", {0x7F, 'E', 'L', 'F'});
  std::vector<uint8_t> garbage(4096);
  uint32_t seed = 12345;
  // The fixed seed gives the same bytes on every run. The top 8 bits are taken because the low
  // bits of such a generator repeat after short cycles.
  for (auto& b : garbage) b = static_cast<uint8_t>((seed = seed * 1103515245u + 12345u) >> 24);
  version_test::WriteBytes(dir / "garbage", garbage);
  // Magic, 64-bit class, little-endian order and version 1, with random numbers left in the header
  // fields after them. The literal is split so that the E is not read as a hex digit.
  std::copy_n("\x7F" "ELF\x02\x01\x01", 7, garbage.begin());
  version_test::WriteBytes(dir / "garbage_with_elf_ident", garbage);
  // Nothing opens this pipe for writing, so an ordinary open for reading would block and the test
  // would hang.
  ASSERT_EQ(0, ::mkfifo((dir / "fifo").c_str(), 0600));
  // /dev/zero has no end, so reading it whole would never finish.
  for (const std::string& path : {dir / "empty", dir / "text", dir / "magic_only", dir / "garbage",
                                  dir / "garbage_with_elf_ident", dir / "fifo", dir / "missing",
                                  dir / "", std::string("/dev/null"), std::string("/dev/zero"),
                                  std::string("")})
    EXPECT_EQ("", GetVersionInfoValue("FileVersion", path)) << path;
}

}  // namespace
