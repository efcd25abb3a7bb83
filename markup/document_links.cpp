/*
 * Runs the tokenizer over the whole page with text switched off, so that its sink sees tags alone,
 * and moves the gathered href values out once Finish has returned.
 */
#include "markup/document_links.h"

#include <utility>

#include "markup/tokenizer.h"

namespace tagloom {

namespace {

class TLinkReader : public TMarkupSink {
 public:
  bool OnTag(const TMarkupTag& tag) override {
    if (tag.Name == "template") {
      if (!tag.End) ++FTemplateDepth;
      else if (FTemplateDepth > 0) --FTemplateDepth;
      return true;
    }
    // An end tag can carry attributes too: without this test the href of "</a href=x>" would count
    // as a link.
    if (FTemplateDepth > 0 || tag.End) return true;
    if (tag.Name == "a") {
      if (const TMarkupAttribute* href = tag.Find("href")) FLinks.Hrefs.push_back(href->Value);
    } else if (tag.Name == "base" && !FLinks.Base) {
      if (const TMarkupAttribute* href = tag.Find("href")) FLinks.Base = href->Value;
    }
    return true;
  }

  TDocumentLinks Done() { return std::move(FLinks); }

 private:
  TDocumentLinks FLinks;
  int FTemplateDepth = 0;
};

}  // namespace

TDocumentLinks ReadDocumentLinks(std::string_view text) {
  TLinkReader reader;
  TMarkupTokenizer tokenizer(reader, {.Attributes = true, .Text = false});
  tokenizer.Feed(text);
  tokenizer.Finish();
  return reader.Done();
}

}  // namespace tagloom
