#pragma once
// The HTML standard's tokenizer, as far as reading a page's fields and
// links needs it: tags with their attributes, text, comments, the RCDATA of
// <title> and <textarea>, the raw text of <style>, <noscript> and the other
// raw text elements, and script data with its escaped states, so markup in
// a script or a comment is never taken for the page's. It reads bytes of an
// ASCII-compatible text (UTF-8 once decoded, or raw bytes where only the
// markup matters) and may be fed block by block: its state is kept between
// blocks, and it reads each byte once.
//
// The tree builder's part that the tokenizer needs is here as well: after
// a start tag of title or textarea it reads RCDATA, after style, xmp,
// iframe, noembed, noframes and noscript (scripting is on) raw text, after
// script script data, after plaintext the rest. Foreign content (svg, math)
// is read as HTML; its CDATA sections as bogus comments.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tagloom {

struct TMarkupAttribute {
  std::string Name;   // ASCII letters in lower case
  std::string Value;  // character references decoded
};

struct TMarkupTag {
  std::string Name;  // ASCII letters in lower case
  bool End = false;
  bool SelfClosing = false;
  // As written; of a repeated name only the first (the standard drops the others).
  std::vector<TMarkupAttribute> Attributes;

  // The attribute named `name` (in lower case); null when there is none.
  const TMarkupAttribute* Find(std::string_view name) const;
};

// What the tokenizer hands over.
class TMarkupSink {
 public:
  virtual ~TMarkupSink() = default;
  // A start or end tag; false stops the tokenizer.
  virtual bool OnTag(const TMarkupTag& tag) = 0;
  // Text of the data, RCDATA and PLAINTEXT states, character references
  // decoded but in PLAINTEXT (a NUL of RCDATA and PLAINTEXT made U+FFFD), in
  // pieces: all text between two tags comes before the later tag.
  virtual void OnText(std::string_view text) { static_cast<void>(text); }
  // Whether the text from here to the next tag is wanted; asked as it is
  // read, and what is not wanted is neither kept nor decoded.
  virtual bool WantsText() const { return true; }
};

struct TTokenizerOptions {
  bool Attributes = true;  // read attributes (else every tag comes without)
  bool Text = true;        // hand text to OnText
};

class TMarkupTokenizer {
 public:
  explicit TMarkupTokenizer(TMarkupSink& sink, TTokenizerOptions options = {});
  TMarkupTokenizer(const TMarkupTokenizer&) = delete;
  TMarkupTokenizer& operator=(const TMarkupTokenizer&) = delete;

  // Reads the next bytes; false once the sink has stopped the tokenizer
  // (then and at every later call, which reads nothing).
  bool Feed(std::string_view bytes);
  // Whether the bytes so far end inside a tag (its name or attributes, or
  // right after its "<").
  bool InTag() const;
  // The end of the input: text still held goes to the sink, a tag cut off
  // is dropped (as the standard drops it).
  void Finish();

 private:
  enum class TState : unsigned char;

  static TState ContentAfter(std::string_view name);
  void StartTag(bool end);
  void StartAttribute();
  void EndAttributeName();
  void EndAttributeValue();
  void EmitTag();
  void FlushText();
  void KeepText(const char* begin, const char* end);
  void KeepText(std::string_view text) { KeepText(text.data(), text.data() + text.size()); }
  bool KeepsText() const;

  TMarkupSink& FSink;
  TTokenizerOptions FOptions;
  TState FState;
  TState FRawState;  // the state an end tag that is not the appropriate one returns to
  bool FStopped = false;
  TMarkupTag FTag;
  bool FDropAttribute = false;  // the attribute being read repeats a name
  std::string FValue;           // the attribute value as written
  std::string FLastStartTag;    // for the appropriate end tag
  std::string FTemp;            // the temporary buffer of the end tag and script states
  std::string FText;            // text as written, not yet handed over
  std::string FDecoded;
};

}  // namespace tagloom
