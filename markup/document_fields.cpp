#include "markup/document_fields.h"

#include <initializer_list>
#include <utility>

#include "markup/tokenizer.h"
#include "text/ascii.h"

namespace tagloom {

namespace {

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
    if (tag.Name == "title") {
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

  TDocumentFields Done() {
    // What arrived of an answer may end inside the title: its text is not
    // known to be whole, and does not count.
    if (FInTitle) FFields.Title.reset();
    if (FFields.Title) *FFields.Title = StripAndCollapseAsciiWhitespace(*FFields.Title);
    return std::move(FFields);
  }

 private:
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
