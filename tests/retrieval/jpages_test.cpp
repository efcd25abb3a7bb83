// Real Japanese pages, when the shared corpus is beside the repository. Every
// page is served by nginx twice: once with its folder's name as the header
// charset, once as plain "text/html", where the page's own declaration, or
// else its bytes, decide. The title and description each page should give come
// from the corpus's expected.tsv when it is there; otherwise they are read
// from the page itself here, with glibc iconv, the way that list was made:
// the text between the first <title ...> start tag and the next "</title",
// the content of the first <meta> named "description" (any attribute order);
// EUC-JP, ISO-2022-JP and UTF-8 pages decoded whole, Shift_JIS values as
// SHIFT_JIS, or CP932 where that fails. Skipped when the corpus is absent,
// but failed when the environment variable CI is set.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <tuple>
#include <variant>

#include "retrieval/page_info.h"
#include "tests/support/scripted_server.h"
#include "tests/retrieval/page_corpus.h"

namespace {

namespace fs = std::filesystem;
using namespace pagecorpus;
using testsupport::ReadFile;

const char* const Encodings[] = {"EUC-JP", "SHIFT_JIS", "ISO-2022-JP", "UTF-8"};

struct TRow {
  std::string Path;  // relative to the corpus folder
  std::string Encoding;
  std::string Title;
  std::string Description;
};

std::string FromHex(const std::string& hex) {
  std::string bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  }
  return bytes;
}

std::vector<TRow> ReadExpected(const fs::path& file) {
  std::ifstream in(file);
  std::vector<TRow> rows;
  std::string line;
  std::getline(in, line);  // header
  while (std::getline(in, line)) {
    std::vector<std::string> fields;
    std::stringstream split(line);
    for (std::string field; std::getline(split, field, '\t');) fields.push_back(field);
    fields.resize(4);
    rows.push_back({fields[0], fields[1], FromHex(fields[2]), FromHex(fields[3])});
  }
  return rows;
}

// glibc's SHIFT_JIS reads 0x5C and 0x7E as the yen sign and the overline;
// the page's reader reads them as ASCII, as every browser does.
std::string AsciiFromJisRoman(std::string text) {
  for (const auto& [from, to] : {std::pair<std::string, std::string>{"\u00A5", "\\"}, {"\u203E", "~"}}) {
    for (std::size_t pos = 0; (pos = text.find(from, pos)) != std::string::npos; pos += to.size()) {
      text.replace(pos, from.size(), to);
    }
  }
  return text;
}

// One Shift_JIS value: SHIFT_JIS, or CP932 where that cannot read it.
std::optional<std::string> SjisValue(std::string_view bytes) {
  std::optional<std::string> text = Iconv(bytes, "SHIFT_JIS");
  if (!text) text = Iconv(bytes, "CP932");
  if (text) text = AsciiFromJisRoman(*text);
  return text;
}

// The expected row of one page, or the reason it cannot be made.
std::variant<TRow, std::string> DeriveRow(const std::string& path, const std::string& encoding,
                                         const std::string& bytes) {
  TRow row{path, encoding, {}, {}};
  if (encoding == "SHIFT_JIS") {
    // ASCII delimiters cannot be a Shift_JIS trail byte, so the values are
    // found in the bytes and decoded alone.
    for (auto [value, out, attribute] : {std::tuple{TitleOf(bytes), &row.Title, false},
                                         std::tuple{DescriptionOf(bytes), &row.Description, true}}) {
      if (!value) continue;
      std::optional<std::string> text = SjisValue(*value);
      if (!text) return "iconv cannot read a value as SHIFT_JIS or CP932";
      *out = AsField(*text, attribute);
    }
    return row;
  }
  const std::optional<std::string> text = Iconv(bytes, encoding.c_str());
  if (!text) return "iconv cannot read the page as " + encoding;
  row.Title = AsField(TitleOf(*text).value_or(""), false);
  row.Description = AsField(DescriptionOf(*text).value_or(""), true);
  return row;
}

// Every page of the corpus with its expected values: from expected.tsv, or
// read from the pages. A page whose values cannot be read fails the test.
std::vector<TRow> ExpectedRows(const fs::path& corpus) {
  if (fs::exists(corpus / "expected.tsv")) return ReadExpected(corpus / "expected.tsv");
  std::vector<TRow> rows;
  for (const char* encoding : Encodings) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(corpus / encoding)) {
      if (entry.is_regular_file()) files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) {
      const std::string path = std::string(encoding) + "/" + file.filename().string();
      auto derived = DeriveRow(path, encoding, ReadFile(file));
      if (auto* reason = std::get_if<std::string>(&derived)) {
        ADD_FAILURE() << path << ": " << *reason;
        continue;
      }
      rows.push_back(std::get<TRow>(derived));
    }
  }
  return rows;
}

// The characters whose Unicode value depends on the JIS or the Microsoft
// table, each pair brought to one of its two.
std::string FoldTables(std::string text) {
  static const std::pair<std::string, std::string> Pairs[] = {
      {"\uFF0D", "\u2212"}, {"\uFF5E", "\u301C"}, {"\u2225", "\u2016"}, {"\u2015", "\u2014"},
      {"\uFFE0", "\u00A2"}, {"\uFFE1", "\u00A3"}, {"\uFFE2", "\u00AC"}};
  for (const auto& [from, to] : Pairs) {
    for (std::size_t pos = 0; (pos = text.find(from, pos)) != std::string::npos; pos += to.size()) {
      text.replace(pos, from.size(), to);
    }
  }
  return text;
}

// --- The checks ----------------------------------------------------------------

fs::path Corpus() { return TAGLOOM_JPAGES_DIR; }

class RealPages : public TCorpusPages {
 protected:
  void SetUp() override {
    if (!HaveCorpus(Corpus(), "real-page")) return;
    Rows = ExpectedRows(Corpus());
    ASSERT_FALSE(Rows.empty()) << "no pages in " << Corpus();
    std::vector<std::string> paths;
    for (const TRow& row : Rows) paths.push_back(row.Path);
    Serve(Corpus(), paths);
  }

  std::vector<TRow> Rows;
};

bool Matches(const tagloom::TPageInfo& info, const TRow& row) {
  return FoldTables(info.Title) == FoldTables(row.Title) &&
         FoldTables(info.Description) == FoldTables(row.Description);
}

// Checks the page's title and description; true when both are the row's.
bool ExpectValuesOf(const tagloom::TPageInfo& info, const TRow& row) {
  EXPECT_EQ(FoldTables(info.Title), FoldTables(row.Title)) << "charset \"" << info.Charset << '"';
  EXPECT_EQ(FoldTables(info.Description), FoldTables(row.Description));
  return Matches(info, row);
}

TEST_F(RealPages, HeaderCharsetGivesEveryTitleAndDescription) {
  int matching = 0;
  for (const TRow& row : Rows) {
    SCOPED_TRACE(row.Path);
    const tagloom::TPageInfo info = Fetch("/header/" + row.Path);
    EXPECT_EQ(info.StatusCode, 200);
    EXPECT_EQ(info.Charset, row.Encoding);
    matching += ExpectValuesOf(info, row);
  }
  const auto described = std::count_if(Rows.begin(), Rows.end(),
                                       [](const TRow& row) { return !row.Description.empty(); });
  std::cout << "[ pages    ] header charset: " << matching << " of " << Rows.size()
            << " pages give their title and description (" << described
            << " have a description)\n";
}

// Without a header charset the page's own declaration (its meta or XML
// declaration) decides, else its bytes: well-formed UTF-8 is UTF-8, anything
// else goes to the charset detector, and where that names a Japanese code
// or nothing usable, to the Japanese code detection.
TEST_F(RealPages, WithoutHeaderCharsetPageOrDetectionDecides) {
  int matching = 0;
  for (const TRow& row : Rows) {
    SCOPED_TRACE(row.Path);
    const tagloom::TPageInfo info = Fetch("/plain/" + row.Path);
    EXPECT_EQ(info.StatusCode, 200);
    matching += ExpectValuesOf(info, row);
  }
  std::cout << "[ pages    ] no header charset: " << matching << " of " << Rows.size()
            << " pages give their title and description\n";
}

// With every declaration of the page taken out as well, the bytes alone
// decide: the charset detector must not take a Japanese page for another
// encoding.
TEST_F(RealPages, WithoutAnyDeclarationBytesDecide) {
  int matching = 0;
  for (const TRow& row : Rows) {
    SCOPED_TRACE(row.Path);
    const tagloom::TPageInfo info = Fetch("/bare/" + row.Path);
    EXPECT_EQ(info.StatusCode, 200);
    matching += ExpectValuesOf(info, row);
  }
  std::cout << "[ pages    ] no declaration at all: " << matching << " of " << Rows.size()
            << " pages give their title and description\n";
}

// The same pages sent chunked in pieces of 7 bytes, written in sends of 5,
// so that chunk boundaries and reads fall inside characters, tags and titles:
// the chunk framing must not show in any value.
TEST_F(RealPages, ChunkedInSmallPiecesGivesTheSame) {
  std::map<std::string, std::string> answers;
  for (const TRow& row : Rows) {
    const std::string page = ReadFile(Corpus() / row.Path);
    std::string answer = "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=" + row.Encoding +
                         "\r\nTransfer-Encoding: chunked\r\n\r\n";
    for (std::size_t pos = 0; pos < page.size(); pos += 7) {
      const std::string piece = page.substr(pos, 7);
      answer += std::to_string(piece.size()) + "\r\n" + piece + "\r\n";  // 7 or less: hex as written
    }
    answers["/" + std::to_string(answers.size())] = answer + "0\r\n\r\n";
  }
  testsupport::TScriptedServer server([&answers](const std::string& request) {
    const std::string path = request.substr(4, request.find(' ', 4) - 4);
    return testsupport::TScript().SendBlocks(answers.at(path), 5).KeepOpen();
  });
  std::size_t index = 0;
  for (const TRow& row : Rows) {
    SCOPED_TRACE(row.Path);
    tagloom::TPageInfo info;
    Retriever.GetPageInfo(server.Url("/" + std::to_string(index++)), info);
    EXPECT_EQ(info.StatusCode, 200);
    ExpectValuesOf(info, row);
  }
}

}  // namespace
