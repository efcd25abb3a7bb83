/*
 * Cuts a page into tags and text for a sink with one state machine that can pause after any byte.
 * Feed skims plain runs with memchr or find_if and goes byte by byte where the syntax needs it;
 * what is half read stays in members, so a name, value or reference may be split between calls.
 * Text gathers in FText and reaches the sink before the tag that follows it. FState is the exact
 * place in the syntax, FRawState the kind of content around it, which decides how text is treated
 * and where a failed end tag returns to. Finish belongs after the last Feed and hands over what is
 * still pending.
 */
#include "markup/tokenizer.h"

#include <algorithm>
#include <cstring>

#include "markup/character_references.h"
#include "text/ascii.h"
#include "text/utf8.h"

namespace tagloom {

namespace {

// Whether `name` is `word`: short names compared without a library call.
template <std::size_t N>
constexpr bool Is(std::string_view name, const char (&word)[N]) {
  // N counts the literal's closing NUL: for "xmp" N is 4, and only names of 3 characters go on to
  // the loop.
  if (name.size() != N - 1) return false;
  for (std::size_t i = 0; i + 1 < N; ++i) {
    if (name[i] != word[i]) return false;
  }
  return true;
}

// What ends a tag's or an attribute's name.
constexpr bool EndsName(char c) { return IsAsciiWhitespace(c) || c == '/' || c == '>'; }

// An end tag name longer than this is no appropriate end tag of any
// element that switches the tokenizer ("plaintext" has no end).
constexpr std::size_t LongestRawName = 8;

// Appends [begin, end) with every NUL made U+FFFD, a run at a time.
void AppendReplacingNul(std::string& out, const char* begin, const char* end) {
  while (begin != end) {
    // A run without NUL is appended whole in one pass. "a", NUL, "b" takes two: "a" and U+FFFD
    // first, then "b".
    const void* nul = std::memchr(begin, '\0', end - begin);
    const char* stop = nul == nullptr ? end : static_cast<const char*>(nul);
    out.append(begin, stop);
    if (stop == end) return;
    out += Utf8Replacement;
    begin = stop + 1;
  }
}

// Appends the name characters [begin, end) in lower case; a NUL among them
// is U+FFFD. One append a run: names are read a run at a time.
void AppendName(std::string& name, const char* begin, const char* end) {
  // `name` may already hold the start of the name from an earlier run or Feed, so only what is
  // added now is put in lower case.
  const std::size_t from = name.size();
  AppendReplacingNul(name, begin, end);
  for (auto c = name.begin() + static_cast<std::ptrdiff_t>(from); c != name.end(); ++c) *c = AsciiLower(*c);
}

}  // namespace

// The states of the standard's tokenizer that these fields need; the
// character reference states are left out since a reference never ends a
// run of text or a value: the run is decoded as a whole (AppendDecodedReferences).
enum class TMarkupTokenizer::TState : unsigned char {
  // FRawState takes only the five content states here and ScriptEscaped; the others are steps on
  // the way through a tag, a comment or a script's escapes.
  Data, RcData, RawText, ScriptData, PlainText,
  TagOpen, EndTagOpen, TagName,
  RawLessThan, RawEndTagOpen, RawEndTagName,
  ScriptLessThan, ScriptEscapeStart, ScriptEscapeStartDash,
  ScriptEscaped, ScriptEscapedDash, ScriptEscapedDashDash, ScriptEscapedLessThan,
  ScriptDoubleEscapeStart, ScriptDoubleEscaped, ScriptDoubleEscapedDash, ScriptDoubleEscapedDashDash,
  ScriptDoubleEscapedLessThan, ScriptDoubleEscapeEnd,
  BeforeAttributeName, AttributeName, AfterAttributeName, BeforeAttributeValue,
  AttributeValueDouble, AttributeValueSingle, AttributeValueUnquoted, AfterAttributeValueQuoted,
  SelfClosingStartTag,
  MarkupDeclarationOpen, MarkupDeclarationDash, BogusComment,
  CommentStart, CommentStartDash, Comment, CommentEndDash, CommentEnd, CommentEndBang,
};

// The state the tokenizer reads on in after a start tag named `name`.
TMarkupTokenizer::TState TMarkupTokenizer::ContentAfter(std::string_view name) {
  using enum TState;
  // The length rules out most names before a character is compared. The name must already be in
  // lower case, as AppendName leaves it. A noscript element is raw text, as in a browser that runs
  // scripts.
  switch (name.size()) {
    case 3:
      return Is(name, "xmp") ? RawText : Data;
    case 5:
      return Is(name, "title") ? RcData : Is(name, "style") ? RawText : Data;
    case 6:
      return Is(name, "script") ? ScriptData : Is(name, "iframe") ? RawText : Data;
    case 7:
      return Is(name, "noembed") ? RawText : Data;
    case 8:
      return Is(name, "textarea") ? RcData : (Is(name, "noframes") || Is(name, "noscript")) ? RawText : Data;
    case 9:
      return Is(name, "plaintext") ? PlainText : Data;
    default:
      return Data;
  }
}

const TMarkupAttribute* TMarkupTag::Find(std::string_view name) const {
  // Names are stored in lower case, so `name` has to be given that way. The pointer leads into the
  // tag's own list and does not outlive it; with attributes switched off the list is empty and the
  // result null.
  for (const TMarkupAttribute& attribute : Attributes) {
    if (attribute.Name == name) return &attribute;
  }
  return nullptr;
}

TMarkupTokenizer::TMarkupTokenizer(TMarkupSink& sink, TTokenizerOptions options)
    : FSink(sink), FOptions(options), FState(TState::Data), FRawState(TState::Data) {}

bool TMarkupTokenizer::KeepsText() const {
  // Raw text and scripts are never kept, whatever the sink wants. The sink is asked again for each
  // run, since its answer may change with a tag, as when a title opens.
  return FOptions.Text &&
         (FRawState == TState::Data || FRawState == TState::RcData || FRawState == TState::PlainText) &&
         FSink.WantsText();
}

void TMarkupTokenizer::KeepText(const char* begin, const char* end) {
  if (!KeepsText()) return;
  // Only RCDATA and PLAINTEXT get their NULs replaced; those in ordinary text pass through as they
  // are.
  if (FRawState != TState::Data) {
    AppendReplacingNul(FText, begin, end);
  } else {
    FText.append(begin, end);
  }
}

void TMarkupTokenizer::FlushText() {
  // Tags that follow each other directly cause no empty OnText call between them.
  if (FText.empty()) return;
  // PLAINTEXT reads no references.
  if (FRawState == TState::PlainText) {
    FSink.OnText(FText);
    FText.clear();
    return;
  }
  // Decoding waits until the text is complete, so "&am" from one Feed and "p;" from the next still
  // make one "&". The sink gets a view of a buffer that the next flush overwrites, and must copy
  // what it keeps.
  FDecoded.clear();
  AppendDecodedReferences(FText, TReferenceContext::Text, FDecoded);
  FText.clear();
  FSink.OnText(FDecoded);
}

void TMarkupTokenizer::StartTag(bool end) {
  // The same FTag serves one tag after another: a sink that needs a name or value after OnTag has
  // returned must copy it.
  FTag.Name.clear();
  FTag.End = end;
  FTag.SelfClosing = false;
  FTag.Attributes.clear();
}

void TMarkupTokenizer::StartAttribute() {
  // The flag belongs to one attribute; left set by a dropped duplicate, it would swallow the
  // values of those after it.
  FDropAttribute = false;
  FValue.clear();
  if (FOptions.Attributes) FTag.Attributes.emplace_back();
}

// The standard drops an attribute whose name an earlier one of the tag has.
void TMarkupTokenizer::EndAttributeName() {
  // Runs once the whole name is read, since "hre" cannot yet be told from a duplicate of "href".
  if (!FOptions.Attributes || FTag.Attributes.empty()) return;
  const std::string& name = FTag.Attributes.back().Name;
  for (std::size_t i = 0; i + 1 < FTag.Attributes.size(); ++i) {
    if (FTag.Attributes[i].Name == name) {
      // `name` refers into the element removed here, so nothing may read it afterwards.
      FTag.Attributes.pop_back();
      FDropAttribute = true;
      return;
    }
  }
}

void TMarkupTokenizer::EndAttributeValue() {
  // After a drop, back() is an earlier attribute: in <a href=x href=y> the "y" would be appended
  // to the first href, making "xy".
  if (!FOptions.Attributes || FDropAttribute || FTag.Attributes.empty()) return;
  AppendDecodedReferences(FValue, TReferenceContext::AttributeValue, FTag.Attributes.back().Value);
  FValue.clear();
}

void TMarkupTokenizer::EmitTag() {
  // Must come before FRawState changes, because FlushText decides by it whether references are
  // decoded. It also gives the sink the text ahead of the tag.
  FlushText();
  // SelfClosing plays no part: "<title/>" switches to RCDATA just as "<title>" does.
  const TState next = FTag.End ? TState::Data : ContentAfter(FTag.Name);
  // Only RCDATA, raw text and script data end at an end tag of their own.
  if (next != TState::Data) FLastStartTag = FTag.Name;
  FState = FRawState = next;
  // The states are already set for what follows the tag when the sink is called. A false answer
  // ends the loop in Feed, and Finish then delivers nothing more.
  if (!FSink.OnTag(FTag)) FStopped = true;
}

bool TMarkupTokenizer::Feed(std::string_view bytes) {
  using enum TState;
  const char* p = bytes.data();
  const char* const end = p + bytes.size();
  // The state lives in a local while the bytes are read, so that it stays
  // in a register; EmitTag sets the member, which is read back after it.
  TState state = FState;
  // Leaves an end tag of RCDATA, raw text or script data that was not the
  // appropriate one: what was read of it is text of the state it came from.
  auto notAnEndTag = [this, &state]() {
    // FTemp has the letters as written, where FTag.Name has them in lower case: "</B>" in a title
    // comes back as "</B", and its ">" is then read as ordinary text.
    KeepText("</");
    KeepText(FTemp);
    state = FRawState;
  };
  auto appropriate = [this]() { return FTag.Name == FLastStartTag; };
  // The states of the two script escapes that read alike.
  struct TEscapedStates {
    TState Run, Dash, DashDash, LessThan;
  };
  static constexpr TEscapedStates Escaped{ScriptEscaped, ScriptEscapedDash, ScriptEscapedDashDash,
                                          ScriptEscapedLessThan};
  static constexpr TEscapedStates DoubleEscaped{ScriptDoubleEscaped, ScriptDoubleEscapedDash,
                                                ScriptDoubleEscapedDashDash, ScriptDoubleEscapedLessThan};
  // The ">" that ends a tag: the tag goes to the sink, which may stop the
  // tokenizer, and its name picks the state to read on in.
  auto emitTag = [this, &p, &state]() {
    // Steps past the ">" first, so that reading resumes with the first byte of the content.
    ++p;
    EmitTag();
    state = FState;
  };
  // A case that leaves p where it is has changed the state, and the same byte is read again under
  // the new one. That is what keeps the loop moving.
  while (p < end && !FStopped) {
    const char c = *p;
    switch (state) {
      case Data:
      case RcData:
      case RawText:
      case ScriptData: {
        const void* lt = std::memchr(p, '<', end - p);
        const char* stop = lt == nullptr ? end : static_cast<const char*>(lt);
        KeepText(p, stop);
        p = stop;
        if (lt != nullptr) {
          ++p;
          // The "<" is not stored yet. If no tag comes of it, TagOpen or RawLessThan puts it back
          // as text; the script states need not, as script text is not kept.
          state = state == Data ? TagOpen : state == ScriptData ? ScriptLessThan : RawLessThan;
        }
        break;
      }
      case PlainText:
        KeepText(p, end);
        p = end;
        break;
      case TagOpen:
        if (c == '!') {
          state = MarkupDeclarationOpen;
          ++p;
        } else if (c == '/') {
          state = EndTagOpen;
          ++p;
        } else if (IsAsciiLetter(c)) {
          StartTag(false);
          state = TagName;
        } else if (c == '?') {
          state = BogusComment;
        } else {
          // The byte after "<" is not consumed: in "a < b" the blank is read again as text, and in
          // "<<b>" the second "<" can still open a tag.
          KeepText("<");
          state = Data;
        }
        break;
      case EndTagOpen:
        if (IsAsciiLetter(c)) {
          StartTag(true);
          state = TagName;
        } else if (c == '>') {
          // "</>" disappears entirely: it yields neither a tag nor text.
          state = Data;
          ++p;
        } else {
          state = BogusComment;
        }
        break;
      case TagName: {
        const char* stop = std::find_if(p, end, [](char n) { return EndsName(n); });
        AppendName(FTag.Name, p, stop);
        p = stop;
        // The name may go on in the next Feed; the state stays TagName and further letters are
        // appended.
        if (p == end) break;
        if (*p == '>') {
          emitTag();
        } else {
          state = *p == '/' ? SelfClosingStartTag : BeforeAttributeName;
          ++p;
        }
        break;
      }
      case RawLessThan:
        if (c == '/') {
          // FTemp collects the name as written in case it has to be given back; it must start
          // empty, since RawEndTagOpen may return it before a letter is read.
          FTemp.clear();
          state = RawEndTagOpen;
          ++p;
        } else {
          KeepText("<");
          state = FRawState;
        }
        break;
      case RawEndTagOpen:
        if (IsAsciiLetter(c)) {
          StartTag(true);
          state = RawEndTagName;
        } else {
          notAnEndTag();
        }
        break;
      case RawEndTagName: {
        // The letters of the name, as far as an appropriate one can go.
        const char* limit = p + std::min<std::size_t>(end - p, LongestRawName + 1 - std::min(FTemp.size(), LongestRawName + 1));
        // At most 9 letters are taken in all: with 5 in FTemp the limit is 4 more, with 9 it is p
        // itself. A ninth letter already proves a mismatch, so a long run of letters is not
        // collected as a name.
        const char* stop = std::find_if(p, limit, [](char n) { return !IsAsciiLetter(n); });
        if (stop != p) {
          FTemp.append(p, stop);
          AppendName(FTag.Name, p, stop);
          p = stop;
          break;
        }
        // Reached with the byte after the letters. The name counts only if it equals the start
        // tag's, so "</b>" does not close a title.
        if (IsAsciiWhitespace(c) && appropriate()) {
          state = BeforeAttributeName;
          ++p;
        } else if (c == '/' && appropriate()) {
          state = SelfClosingStartTag;
          ++p;
        } else if (c == '>' && appropriate()) {
          emitTag();
        } else {
          notAnEndTag();
        }
        break;
      }
      case ScriptLessThan:
        if (c == '/') {
          FTemp.clear();
          state = RawEndTagOpen;
          ++p;
        } else if (c == '!') {
          state = ScriptEscapeStart;
          ++p;
        } else {
          state = ScriptData;
        }
        break;
      case ScriptEscapeStart:
        if (c == '-') {
          state = ScriptEscapeStartDash;
          ++p;
        } else {
          state = ScriptData;
        }
        break;
      case ScriptEscapeStartDash:
        if (c == '-') {
          // The two dashes of "<!--" count as closing ones as well, so "<!-->" leaves the escape
          // at once.
          state = ScriptEscapedDashDash;
          // An end tag that fails inside the escape must return to the escaped state, not to plain
          // script data.
          FRawState = ScriptEscaped;
          ++p;
        } else {
          state = ScriptData;
        }
        break;
      // The escaped and double escaped script states read alike up to their
      // "<": a run to the next "-" or "<", and dashes, "-->" ending both.
      case ScriptEscaped:
      case ScriptDoubleEscaped: {
        const TEscapedStates& states = state == ScriptEscaped ? Escaped : DoubleEscaped;
        const char* stop = std::find_if(p, end, [](char n) { return n == '-' || n == '<'; });
        p = stop;
        if (stop == end) break;
        state = *stop == '-' ? states.Dash : states.LessThan;
        ++p;
        break;
      }
      case ScriptEscapedDash:
      case ScriptEscapedDashDash:
      case ScriptDoubleEscapedDash:
      case ScriptDoubleEscapedDashDash: {
        const TEscapedStates& states =
            state == ScriptEscapedDash || state == ScriptEscapedDashDash ? Escaped : DoubleEscaped;
        // Further dashes stay in DashDash, so "--->" ends the escape just as "-->" does.
        if (c == '-') {
          state = states.DashDash;
        } else if (c == '<') {
          state = states.LessThan;
        } else if (c == '>' && state == states.DashDash) {
          state = FRawState = ScriptData;
        } else {
          state = states.Run;
        }
        ++p;
        break;
      }
      case ScriptEscapedLessThan:
        if (c == '/') {
          FTemp.clear();
          state = RawEndTagOpen;
          ++p;
        } else if (IsAsciiLetter(c)) {
          // Gathers the name to see whether it is "script". In "<!-- <script> </script> -->
          // </script>" the inner start tag enters the double escape, the first end tag only leaves
          // it, and the last one closes the element.
          FTemp.clear();
          state = ScriptDoubleEscapeStart;
        } else {
          state = ScriptEscaped;
        }
        break;
      case ScriptDoubleEscapeStart:
      case ScriptDoubleEscapeEnd: {
        const bool starting = state == ScriptDoubleEscapeStart;
        if (IsAsciiWhitespace(c) || c == '/' || c == '>') {
          const bool script = FTemp == "script";
          state = starting ? (script ? ScriptDoubleEscaped : ScriptEscaped)
                            : (script ? ScriptEscaped : ScriptDoubleEscaped);
          ++p;
        } else if (IsAsciiLetter(c)) {
          // Stops growing at 9 letters, enough to differ from "script" without storing a long
          // name.
          if (FTemp.size() <= LongestRawName) FTemp += AsciiLower(c);
          ++p;
        } else {
          state = starting ? ScriptEscaped : ScriptDoubleEscaped;
        }
        break;
      }
      case ScriptDoubleEscapedLessThan:
        if (c == '/') {
          FTemp.clear();
          state = ScriptDoubleEscapeEnd;
          ++p;
        } else {
          state = ScriptDoubleEscaped;
        }
        break;
      case BeforeAttributeName:
        if (IsAsciiWhitespace(c)) {
          ++p;
        } else if (c == '/' || c == '>') {
          state = AfterAttributeName;
        } else {
          StartAttribute();
          // A "=" where a name should start belongs to the name: <a =b=c> has the attribute "=b"
          // with value "c". It is taken here because AttributeName would stop at it.
          if (c == '=') {
            if (FOptions.Attributes) FTag.Attributes.back().Name += c;
            ++p;
          }
          state = AttributeName;
        }
        break;
      case AttributeName: {
        const char* stop = std::find_if(p, end, [](char n) { return EndsName(n) || n == '='; });
        if (FOptions.Attributes) AppendName(FTag.Attributes.back().Name, p, stop);
        p = stop;
        // Without this the start of a name split between two Feeds would be checked for duplicates
        // as if it were whole.
        if (p == end) break;
        EndAttributeName();
        if (*p == '=') {
          state = BeforeAttributeValue;
          ++p;
        } else {
          state = AfterAttributeName;
        }
        break;
      }
      case AfterAttributeName:
        if (IsAsciiWhitespace(c)) {
          ++p;
        } else if (c == '/') {
          state = SelfClosingStartTag;
          ++p;
        } else if (c == '=') {
          // Blanks before the "=" do not part it from its name: "href = x" still gives href the
          // value "x".
          state = BeforeAttributeValue;
          ++p;
        } else if (c == '>') {
          emitTag();
        } else {
          StartAttribute();
          state = AttributeName;
        }
        break;
      case BeforeAttributeValue:
        if (IsAsciiWhitespace(c)) {
          ++p;
        } else if (c == '"') {
          state = AttributeValueDouble;
          ++p;
        } else if (c == '\'') {
          state = AttributeValueSingle;
          ++p;
        } else if (c == '>') {
          // In "<a href=>" the attribute stays, with an empty value.
          emitTag();
        } else {
          state = AttributeValueUnquoted;
        }
        break;
      case AttributeValueDouble:
      case AttributeValueSingle: {
        const char quote = state == AttributeValueDouble ? '"' : '\'';
        const void* close = std::memchr(p, quote, end - p);
        const char* stop = close == nullptr ? end : static_cast<const char*>(close);
        // A ">" inside quotes is part of the value and does not end the tag.
        if (FOptions.Attributes && !FDropAttribute) AppendReplacingNul(FValue, p, stop);
        p = stop;
        if (close != nullptr) {
          EndAttributeValue();
          state = AfterAttributeValueQuoted;
          ++p;
        }
        break;
      }
      case AttributeValueUnquoted: {
        // A "/" does not end an unquoted value: <a href=/x/> has the value "/x/" and is not
        // self-closing.
        const char* stop = std::find_if(p, end, [](char n) { return IsAsciiWhitespace(n) || n == '>'; });
        if (FOptions.Attributes && !FDropAttribute) AppendReplacingNul(FValue, p, stop);
        p = stop;
        if (p == end) break;
        EndAttributeValue();
        if (*p == '>') {
          emitTag();
        } else {
          state = BeforeAttributeName;
          ++p;
        }
        break;
      }
      case AfterAttributeValueQuoted:
        if (IsAsciiWhitespace(c)) {
          state = BeforeAttributeName;
          ++p;
        } else if (c == '/') {
          state = SelfClosingStartTag;
          ++p;
        } else if (c == '>') {
          emitTag();
        } else {
          // A missing blank is tolerated: in a="1"b="2" the "b" is read again as the start of a
          // new attribute.
          state = BeforeAttributeName;
        }
        break;
      case SelfClosingStartTag:
        if (c == '>') {
          FTag.SelfClosing = true;
          emitTag();
        } else {
          // A "/" not followed by ">" only separates: "<a/b>" is the tag "a" with an attribute
          // "b".
          state = BeforeAttributeName;
        }
        break;
      // Of "<!" only "<!--" opens a comment that ends other than at the next
      // ">": a DOCTYPE ends at its ">" in every one of its states, and a
      // CDATA section outside foreign content is a bogus comment.
      case MarkupDeclarationOpen:
        if (c == '-') {
          state = MarkupDeclarationDash;
          ++p;
        } else {
          state = BogusComment;
        }
        break;
      case MarkupDeclarationDash:
        if (c == '-') {
          state = CommentStart;
          ++p;
        } else {
          state = BogusComment;
        }
        break;
      case BogusComment: {
        const void* gt = std::memchr(p, '>', end - p);
        if (gt == nullptr) {
          p = end;
        } else {
          p = static_cast<const char*>(gt) + 1;
          state = Data;
        }
        break;
      }
      case CommentStart:
      case CommentStartDash:
        if (c == '-') {
          // The second dash leads to CommentEnd, so "<!---->" is an empty comment; "<!-->" and
          // "<!--->" are closed by the branch below.
          state = state == CommentStart ? CommentStartDash : CommentEnd;
          ++p;
        } else if (c == '>') {
          state = Data;
          ++p;
        } else {
          state = Comment;
        }
        break;
      case Comment: {
        const void* dash = std::memchr(p, '-', end - p);
        if (dash == nullptr) {
          p = end;
        } else {
          p = static_cast<const char*>(dash) + 1;
          state = CommentEndDash;
        }
        break;
      }
      case CommentEndDash:
        if (c == '-') {
          state = CommentEnd;
          ++p;
        } else {
          state = Comment;
        }
        break;
      case CommentEnd:
        if (c == '>') {
          state = Data;
        } else if (c == '!') {
          state = CommentEndBang;
        } else if (c != '-') {
          // Leaves without the step below, so Comment reads this byte again. A further "-" keeps
          // the state, which lets "--->" close the comment.
          state = Comment;
          break;
        }
        ++p;
        break;
      case CommentEndBang:
        if (c == '-') {
          state = CommentEndDash;
          ++p;
        } else if (c == '>') {
          // "--!>" closes a comment as well.
          state = Data;
          ++p;
        } else {
          state = Comment;
        }
        break;
    }
  }
  // Carries the place over to the next Feed; InTag and Finish go by it too.
  FState = state;
  return !FStopped;
}

bool TMarkupTokenizer::InTag() const {
  using enum TState;
  switch (FState) {
    // RawEndTagName counts although its letters may yet turn out to be text. Asked from within
    // OnTag the answer is false, as EmitTag has by then moved FState on to the content.
    case TagOpen: case EndTagOpen: case TagName: case RawEndTagName:
    case BeforeAttributeName: case AttributeName: case AfterAttributeName: case BeforeAttributeValue:
    case AttributeValueDouble: case AttributeValueSingle: case AttributeValueUnquoted:
    case AfterAttributeValueQuoted: case SelfClosingStartTag:
      return true;
    default:
      return false;
  }
}

void TMarkupTokenizer::Finish() {
  using enum TState;
  if (FStopped) return;
  switch (FState) {
    // An opening without a name yet is text at the end of input. A tag cut off later, as in "<a
    // hre", falls to the default and is dropped.
    case TagOpen:
      KeepText("<");
      break;
    case EndTagOpen:
      KeepText("</");
      break;
    case RawLessThan:
      KeepText("<");
      break;
    case RawEndTagOpen:
    case RawEndTagName:
      // With no letter read FTemp is empty and only "</" returns; a title cut off at "</tit" gets
      // those letters back too.
      KeepText("</");
      KeepText(FTemp);
      break;
    default:
      break;
  }
  // Runs for the dropped cases as well: the text before a cut-off tag or comment still reaches the
  // sink.
  FlushText();
}

}  // namespace tagloom
