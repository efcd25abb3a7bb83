#pragma once
// The values a page gives once its answer is in: media type, charset, title,
// description and the card fields; and the sign, while it arrives, that
// enough of it is there.

#include <cstddef>
#include <string>
#include <string_view>

#include "markup/tokenizer.h"
#include "retrieval/page_info.h"

namespace tagloom {

class TRegExp;

// Watches an answer as it arrives, block by block, for the start tag of
// the page's body as the markup tokenizer reads it (so "<body" in a
// comment, a script or a title does not count). It reads the raw bytes,
// before any decoding, as an ASCII-compatible text: after the head of the
// answer (up to its first empty line), ISO-2022-JP's runs of JIS characters
// (after "ESC $" or "ESC ( I", up to "ESC (") are passed over, since their bytes are no markup. A
// UTF-16 page without ASCII bytes never shows the tag, and is read to the
// end or the size limit. Each byte is read once.
class TBodyStartWatch {
 public:
  TBodyStartWatch();
  TBodyStartWatch(const TBodyStartWatch&) = delete;
  TBodyStartWatch& operator=(const TBodyStartWatch&) = delete;

  // Reads the next bytes of the answer; true once the body start tag has
  // come (in these bytes or before).
  bool Feed(std::string_view bytes);

 private:
  class TSink : public TMarkupSink {
   public:
    bool OnTag(const TMarkupTag& tag) override { return tag.End || tag.Name != "body"; }
  };

  void FeedBody(std::string_view bytes);

  TSink FSink;
  TMarkupTokenizer FTokenizer;
  bool FFound = false;
  // The head: lines read, and the length of the line so far (up to 2) and
  // whether it began with a carriage return.
  bool FInHead = true;
  std::size_t FHeadLines = 0;
  std::size_t FLineLength = 0;
  bool FLineStartsWithCr = false;
  // ISO-2022-JP: an escape sequence being read, and whether its bytes are
  // JIS characters (two-byte text or half-width katakana) now.
  std::string FEscape;
  bool FJisText = false;
};

// Media type, charset, title and description of a 200 answer from
// `answerUrl`, whose body starts at `bodyStart`.
void TakePageValues(TRegExp& regexp, std::string answer, std::size_t bodyStart, const std::string& answerUrl,
                    TPageInfo& info);

}  // namespace tagloom
