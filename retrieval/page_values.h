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
// (after "ESC $" or "ESC ( I", up to "ESC (") are passed over, since their
// bytes are no markup. A UTF-16 page without ASCII bytes never shows the
// tag, and is read to the end or the size limit.
//
// The tokenizer reads the bytes in order, each once, but only when a body
// start tag may be among them: where "<" and a "b" stand together, or while
// a tag is open. Until then a plain search looks ahead.
class TBodyStartWatch {
 public:
  TBodyStartWatch();
  TBodyStartWatch(const TBodyStartWatch&) = delete;
  TBodyStartWatch& operator=(const TBodyStartWatch&) = delete;

  // Reads `answer`, the answer as far as it has arrived: at every call the
  // answer of the call before, with the new bytes after it. True once the
  // body start tag has come.
  bool Feed(std::string_view answer);

 private:
  class TSink : public TMarkupSink {
   public:
    bool OnTag(const TMarkupTag& tag) override { return tag.End || std::string_view(tag.Name) != "body"; }
  };

  void ReadHead(std::string_view bytes);
  static std::size_t FindPossibleBodyTag(std::string_view text, std::size_t from);
  void CatchUp(std::string_view answer);
  void FeedBody(std::string_view bytes);

  TSink FSink;
  TMarkupTokenizer FTokenizer;
  bool FFound = false;
  // The head: bytes of it read, lines read, and the length of the line so
  // far (up to 2) and whether it began with a carriage return.
  bool FInHead = true;
  std::size_t FRead = 0;
  std::size_t FHeadLines = 0;
  std::size_t FLineLength = 0;
  bool FLineStartsWithCr = false;
  // The body: where it starts, how far the tokenizer has read it, and
  // where the search for a possible body start tag goes on.
  std::size_t FBodyStart = 0;
  std::size_t FTokenized = 0;
  std::size_t FSearched = 0;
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
