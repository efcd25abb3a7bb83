#include "markup/document_fields.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "markup/tokenizer.h"
#include "text/ascii.h"

namespace tagloom {

namespace {

// The start tags that end svg and math content (the tree builder's rules
// for foreign content): what follows them is HTML again.
bool BreaksOutOfForeignContent(const TMarkupTag& tag) {
  static constexpr auto Names = std::to_array<std::string_view>({
      "b", "big", "blockquote", "body", "br", "center", "code", "dd", "div", "dl", "dt", "em",
      "embed", "h1", "h2", "h3", "h4", "h5", "h6", "head", "hr", "i", "img", "li", "listing", "menu",
      "meta", "nobr", "ol", "p", "pre", "ruby", "s", "small", "span", "strong", "strike", "sub", "sup",
      "table", "tt", "u", "ul", "var"});
  if (tag.End) return tag.Name == "br" || tag.Name == "p";
  if (tag.Name == "font") {
    return tag.Find("color") != nullptr || tag.Find("face") != nullptr || tag.Find("size") != nullptr;
  }
  return std::find(Names.begin(), Names.end(), tag.Name) != Names.end();
}

// The svg and math elements inside which markup is HTML again (the
// standard's integration points; the svg title is one too, but its text is
// RCDATA here and holds no tags). `tag` is a start tag in foreign content.
bool IsIntegrationPoint(const TMarkupTag& tag) {
  static constexpr auto Names = std::to_array<std::string_view>({"foreignobject", "desc", "mi", "mo", "mn", "ms",
                                                                  "mtext"});
  if (tag.Name == "annotation-xml") {
    const TMarkupAttribute* encoding = tag.Find("encoding");
    return encoding != nullptr && (EqualsIgnoreCase(encoding->Value, "text/html") ||
                                   EqualsIgnoreCase(encoding->Value, "application/xhtml+xml"));
  }
  return std::find(Names.begin(), Names.end(), tag.Name) != Names.end();
}

class TFieldReader : public TMarkupSink {
 public:
  explicit TFieldReader(std::span<const std::string_view> keys) : FKeys(keys), FLeft(keys.size()) {
    FFields.MetaContents.resize(keys.size());
  }

  bool OnTag(const TMarkupTag& tag) override {
    if (tag.Name == "template") {
      if (!tag.End) ++FTemplateDepth;
      else if (FTemplateDepth > 0) --FTemplateDepth;
      return true;
    }
    if (FTemplateDepth > 0) return true;
    TrackForeignContent(tag);
    if (tag.Name == "title") {
      // An svg or math title (an icon's) is not the document's.
      if (InForeignContent()) return true;
      if (!tag.End && !FFields.Title) {
        FFields.Title.emplace();
        FInTitle = true;
      } else if (tag.End) {
        FInTitle = false;
      }
    } else if (tag.Name == "meta" && !tag.End) {
      TakeMeta(tag);
    }
    return FLeft > 0 || !FFields.Title || FInTitle;
  }

  void OnText(std::string_view text) override {
    if (FInTitle) *FFields.Title += text;
  }

  // Only the title's text is read; the rest of the page is not decoded.
  bool WantsText() const override { return FInTitle; }

  TDocumentFields Done() {
    // What arrived of an answer may end inside the title: its text is not
    // known to be whole, and does not count.
    if (FInTitle) FFields.Title.reset();
    if (FFields.Title) *FFields.Title = StripAndCollapseAsciiWhitespace(*FFields.Title);
    return std::move(FFields);
  }

 private:
  // Whether tags are read as svg or math elements here, not as HTML.
  bool InForeignContent() const { return !FForeign.empty() && !FForeign.back().IntegrationPoint; }

  // Keeps the open svg and math elements and their integration points, as
  // the tree builder opens and closes them.
  void TrackForeignContent(const TMarkupTag& tag) {
    if (InForeignContent() && BreaksOutOfForeignContent(tag)) {
      while (!FForeign.empty() && !FForeign.back().IntegrationPoint) FForeign.pop_back();
    }
    if (!tag.End) {
      if (tag.SelfClosing) return;
      if (tag.Name == "svg" || tag.Name == "math") FForeign.push_back({tag.Name, false});
      else if (InForeignContent() && IsIntegrationPoint(tag)) FForeign.push_back({tag.Name, true});
      return;
    }
    for (std::size_t i = FForeign.size(); i-- > 0;) {
      if (FForeign[i].Name == tag.Name) {
        FForeign.resize(i);
        return;
      }
    }
  }

  void TakeMeta(const TMarkupTag& tag) {
    const TMarkupAttribute* content = tag.Find("content");
    if (content == nullptr) return;
    for (const char* keyName : {"name", "property"}) {
      const TMarkupAttribute* key = tag.Find(keyName);
      if (key == nullptr) continue;
      const std::string_view wanted = TrimAsciiWhitespace(key->Value);
      for (std::size_t i = 0; i < FKeys.size(); ++i) {
        if (!FFields.MetaContents[i] && EqualsIgnoreCase(wanted, FKeys[i])) {
          FFields.MetaContents[i] = content->Value;
          --FLeft;
        }
      }
    }
  }

  std::span<const std::string_view> FKeys;
  std::size_t FLeft;
  TDocumentFields FFields;
  int FTemplateDepth = 0;
  struct TForeignElement {
    std::string Name;
    bool IntegrationPoint;
  };
  std::vector<TForeignElement> FForeign;  // innermost last
  bool FInTitle = false;
};

}  // namespace

TDocumentFields ReadDocumentFields(std::string_view text, std::span<const std::string_view> metaKeys) {
  TFieldReader reader(metaKeys);
  TMarkupTokenizer tokenizer(reader);
  if (tokenizer.Feed(text)) tokenizer.Finish();
  return reader.Done();
}

}  // namespace tagloom
