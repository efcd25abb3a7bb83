// Real Japanese pages, when the shared corpus is beside the repository: each
// page served by nginx with its folder's name as the header charset must give
// the title and description listed in the corpus's expected.tsv. Skipped when
// the corpus or its list is absent.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "main/page_info.h"
#include "tests/support/nginx_fixture.h"

namespace {

namespace fs = std::filesystem;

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

std::string ReadFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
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

TEST(RealPages, TitlesAndDescriptions) {
  const fs::path corpus = TAGLOOM_JPAGES_DIR;
  if (!fs::is_directory(corpus) || !fs::exists(corpus / "expected.tsv")) {
    GTEST_SKIP() << "no corpus list at " << (corpus / "expected.tsv");
  }
  const std::vector<TRow> rows = ReadExpected(corpus / "expected.tsv");
  ASSERT_FALSE(rows.empty());
  std::vector<testsupport::TNginxLocation> locations;
  for (const char* encoding : {"EUC-JP", "SHIFT_JIS", "ISO-2022-JP", "UTF-8"}) {
    locations.push_back({.Match = std::string("^~ /") + encoding + "/",
                         .ContentType = std::string("text/html; charset=") + encoding});
  }
  testsupport::NginxFixture server(locations);
  tagloom::TPageRetriever retriever;
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.Path);
    server.WriteFile(row.Path, ReadFile(corpus / row.Path));
    tagloom::TPageInfo info;
    retriever.GetPageInfo(server.HttpUrl("/" + row.Path), info);
    EXPECT_EQ(info.StatusCode, 200);
    EXPECT_EQ(info.Charset, row.Encoding);
    EXPECT_EQ(FoldTables(info.Title), FoldTables(row.Title));
    EXPECT_EQ(FoldTables(info.Description), FoldTables(row.Description));
  }
}

}  // namespace
