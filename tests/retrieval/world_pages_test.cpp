// Real pages in twenty encodings other than the Japanese ones, when the shared
// corpus is beside the repository (its folder names are the charsets to send).
// Every page is served by nginx twice: with its folder's name as the header
// charset, and as plain "text/html". With the header every title must come
// out as glibc iconv reads it in that encoding; without it, so must the title
// of every page that is UTF-8 or UTF-16 or declares its folder's encoding in
// a <meta> or its XML declaration (a page that declares another encoding is
// read as a browser reads it, which the corpus does not say). A page in a
// legacy encoding that declares nothing, or is served with its declarations
// taken out, must come out right through the charset detector.

#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>

#include "retrieval/page_info.h"
#include "tests/retrieval/page_corpus.h"
#include "text/encoding_labels.h"

namespace {

namespace fs = std::filesystem;
using namespace pagecorpus;
using testsupport::ReadFile;

struct TPage {
  std::string Path;     // relative to the corpus folder
  std::string Charset;  // the folder's name
  std::string Title;    // as iconv reads it
  bool Declared;        // UTF-8, UTF-16, or declares its folder's encoding
};

fs::path Corpus() { return TAGLOOM_WORLD_DIR; }

// The name iconv knows a folder's charset by.
std::string IconvNameOf(const std::string& charset) {
  return charset == "x-mac-cyrillic" ? "MAC-CYRILLIC" : charset;
}

// The label a page declares for itself, read plainly: the encoding of an XML
// declaration at its start, else the charset of its first <meta> that has
// one (a charset attribute, or "charset=" in the content of one whose
// http-equiv is Content-Type).
std::string DeclaredLabel(std::string_view bytes) {
  if (bytes.starts_with("<?xml")) {
    const std::string_view declaration = bytes.substr(0, bytes.find("?>"));
    const std::size_t at = declaration.find("encoding");
    if (at != std::string_view::npos) {
      const std::size_t open = declaration.find_first_of("\"'", at);
      const std::size_t close = declaration.find_first_of("\"'", open + 1);
      if (close != std::string_view::npos) return std::string(declaration.substr(open + 1, close - open - 1));
    }
  }
  for (std::size_t tag = FindStartTag(bytes, "meta"); tag != std::string_view::npos;
       tag = FindStartTag(bytes, "meta", tag + 1)) {
    const auto attributes = AttributesOf(bytes, tag);
    if (const auto charset = attributes.find("charset"); charset != attributes.end()) {
      return std::string(charset->second);
    }
    const auto equiv = attributes.find("http-equiv");
    const auto content = attributes.find("content");
    if (equiv == attributes.end() || content == attributes.end() || FindNoCase(equiv->second, "content-type") != 0) {
      continue;
    }
    const std::size_t at = FindNoCase(content->second, "charset=");
    if (at != std::string_view::npos) return std::string(content->second.substr(at + 8));
  }
  return {};
}

// Whether two labels are read by the same decoder.
bool SameDecoder(const std::string& a, const std::string& b) {
  const auto x = tagloom::EncodingForLabel(a), y = tagloom::EncodingForLabel(b);
  return x && y && (x == y || (!tagloom::IconvName(*x).empty() && tagloom::IconvName(*x) == tagloom::IconvName(*y)));
}

std::vector<TPage> Pages() {
  std::vector<TPage> pages;
  for (const auto& folder : fs::directory_iterator(Corpus())) {
    if (!folder.is_directory()) continue;
    const std::string charset = folder.path().filename().string();
    const bool utf16 = charset.starts_with("UTF-16");
    for (const auto& file : fs::directory_iterator(folder.path())) {
      const std::string path = charset + "/" + file.path().filename().string();
      const std::string bytes = ReadFile(file.path());
      std::optional<std::string> title;
      if (utf16) {
        // The title's "<" and ">" are not single bytes here: read it all.
        if (const auto text = Iconv(bytes, charset.c_str())) title = std::string(TitleOf(*text).value_or(""));
      } else {
        title = Iconv(TitleOf(bytes).value_or(""), IconvNameOf(charset).c_str());
      }
      if (!title) {
        ADD_FAILURE() << path << ": iconv cannot read its title as " << charset;
        continue;
      }
      title = AsField(*title, false);
      const bool declared = utf16 || charset == "UTF-8" || SameDecoder(DeclaredLabel(bytes), charset);
      pages.push_back({path, charset, *title, declared});
    }
  }
  std::sort(pages.begin(), pages.end(), [](const TPage& a, const TPage& b) { return a.Path < b.Path; });
  return pages;
}

class WorldPages : public TCorpusPages {
 protected:
  void SetUp() override {
    if (!HaveCorpus(Corpus(), "world-page")) return;
    Rows = Pages();
    ASSERT_FALSE(Rows.empty()) << "no pages in " << Corpus();
    std::vector<std::string> paths;
    for (const TPage& page : Rows) paths.push_back(page.Path);
    Serve(Corpus(), paths);
  }

  std::vector<TPage> Rows;
};

TEST_F(WorldPages, HeaderCharsetGivesEveryTitle) {
  int matching = 0;
  for (const TPage& page : Rows) {
    SCOPED_TRACE(page.Path);
    const tagloom::TPageInfo info = Fetch("/header/" + page.Path);
    EXPECT_EQ(info.StatusCode, 200);
    EXPECT_EQ(info.Charset, page.Charset);
    EXPECT_EQ(info.Title, page.Title);
    matching += info.Title == page.Title;
  }
  std::cout << "[ pages    ] header charset: " << matching << " of " << Rows.size() << " titles\n";
}

TEST_F(WorldPages, WithoutHeaderCharsetEveryDeclaredPageGivesItsTitle) {
  int declared = 0, matching = 0;
  for (const TPage& page : Rows) {
    if (!page.Declared) continue;
    SCOPED_TRACE(page.Path);
    ++declared;
    const tagloom::TPageInfo info = Fetch("/plain/" + page.Path);
    EXPECT_EQ(info.StatusCode, 200);
    EXPECT_EQ(info.Title, page.Title);
    matching += info.Title == page.Title;
  }
  std::cout << "[ pages    ] no header charset: " << matching << " of " << declared
            << " titles of the pages that are UTF-8 or declare themselves (" << Rows.size() - declared
            << " declare nothing they are in)\n";
}

// A page that declares nothing and is not UTF-8 is read in the encoding the
// charset detector names (the Japanese code detection read such pages as
// Japanese before): the pages that declare nothing, and every other page in
// a legacy encoding with its declarations taken out.
TEST_F(WorldPages, WithoutAnyDeclarationTheDetectorReadsThePage) {
  int checked = 0, matching = 0;
  for (const TPage& page : Rows) {
    if (page.Charset.starts_with("UTF-")) continue;
    SCOPED_TRACE(page.Path);
    ++checked;
    const tagloom::TPageInfo info = Fetch((page.Declared ? "/bare/" : "/plain/") + page.Path);
    EXPECT_EQ(info.StatusCode, 200);
    EXPECT_EQ(info.Title, page.Title);
    matching += info.Title == page.Title;
  }
  std::cout << "[ pages    ] no declaration at all: " << matching << " of " << checked
            << " titles of the pages in legacy encodings\n";
}

}  // namespace
