// The markup tokenizer over arbitrary text: it never throws; fed in two
// blocks cut where the first byte says, it hands over exactly what it hands
// over for the text at once; and the document's title holds no line break
// nor white space at either end or twice in a row.
#include <cstdlib>
#include <string>
#include <string_view>

#include "markup/document_fields.h"
#include "markup/tokenizer.h"
#include "text/ascii.h"

namespace {

// Tags and text in one line; pieces of text in a row are joined.
class TTrace : public tagloom::TMarkupSink {
 public:
  bool OnTag(const tagloom::TMarkupTag& tag) override {
    Line += tag.End ? "</" : "<";
    Line += tag.Name;
    for (const auto& attribute : tag.Attributes) Line += '\0' + attribute.Name + '=' + attribute.Value;
    Line += tag.SelfClosing ? "/>" : ">";
    FInText = false;
    return true;
  }
  void OnText(std::string_view text) override {
    if (!FInText) Line += '\1';
    FInText = true;
    Line += text;
  }
  std::string Line;

 private:
  bool FInText = false;
};

std::string Trace(std::string_view text, std::size_t cut) {
  TTrace trace;
  tagloom::TMarkupTokenizer tokenizer(trace);
  tokenizer.Feed(text.substr(0, cut));
  tokenizer.Feed(text.substr(cut));
  tokenizer.Finish();
  return trace.Line;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::size_t cut = size == 0 ? 0 : data[0] % size;
  if (Trace(text, size) != Trace(text, cut)) std::abort();
  static constexpr std::string_view Keys[] = {"description"};
  const tagloom::TDocumentFields fields = tagloom::ReadDocumentFields(text, Keys);
  if (fields.Title) {
    const std::string& title = *fields.Title;
    if (tagloom::TrimAsciiWhitespace(title).size() != title.size()) std::abort();
    if (title.find_first_of("\t\n\f\r") != std::string::npos || title.find("  ") != std::string::npos) std::abort();
  }
  return 0;
}
