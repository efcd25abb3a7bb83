#include "markup/tokenizer.h"

#include <algorithm>
#include <cstring>

#include "markup/character_references.h"
#include "text/ascii.h"

namespace tagloom {

namespace {

constexpr bool IsLetter(char c) { return IsAsciiLetter(c); }

// U+FFFD, which a NUL becomes in names, values and RCDATA.
constexpr std::string_view Replacement = "\xEF\xBF\xBD";

// An end tag name longer than this is no appropriate end tag of any
// element that switches the tokenizer ("plaintext" has no end).
constexpr std::size_t LongestRawName = 8;

}  // namespace

// The states of the standard's tokenizer that these fields need; the
// character reference states are left out since a reference never ends a
// run of text or a value: the run is decoded as a whole (AppendDecodedReferences).
enum class TMarkupTokenizer::TState : unsigned char {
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

const TMarkupAttribute* TMarkupTag::Find(std::string_view name) const {
  for (const TMarkupAttribute& attribute : Attributes) {
    if (attribute.Name == name) return &attribute;
  }
  return nullptr;
}

TMarkupTokenizer::TMarkupTokenizer(TMarkupSink& sink, TTokenizerOptions options)
    : FSink(sink), FOptions(options), FState(TState::Data), FRawState(TState::Data) {}

bool TMarkupTokenizer::KeepsText() const {
  return FOptions.Text &&
         (FRawState == TState::Data || FRawState == TState::RcData || FRawState == TState::PlainText);
}

void TMarkupTokenizer::KeepText(const char* begin, const char* end) {
  if (!KeepsText()) return;
  if (FRawState != TState::Data) {
    for (const char* p = begin; p < end; ++p) {
      if (*p == '\0') FText += Replacement;
      else FText += *p;
    }
  } else {
    FText.append(begin, end);
  }
}

void TMarkupTokenizer::FlushText() {
  if (FText.empty()) return;
  // PLAINTEXT reads no references.
  if (FRawState == TState::PlainText) {
    FSink.OnText(FText);
    FText.clear();
    return;
  }
  FDecoded.clear();
  AppendDecodedReferences(FText, TReferenceContext::Text, FDecoded);
  FText.clear();
  FSink.OnText(FDecoded);
}

void TMarkupTokenizer::StartTag(bool end) {
  FTag.Name.clear();
  FTag.End = end;
  FTag.SelfClosing = false;
  FTag.Attributes.clear();
}

void TMarkupTokenizer::StartAttribute() {
  FDropAttribute = false;
  FValue.clear();
  if (FOptions.Attributes) FTag.Attributes.emplace_back();
}

// The standard drops an attribute whose name an earlier one of the tag has.
void TMarkupTokenizer::EndAttributeName() {
  if (!FOptions.Attributes || FTag.Attributes.empty()) return;
  const std::string& name = FTag.Attributes.back().Name;
  for (std::size_t i = 0; i + 1 < FTag.Attributes.size(); ++i) {
    if (FTag.Attributes[i].Name == name) {
      FTag.Attributes.pop_back();
      FDropAttribute = true;
      return;
    }
  }
}

void TMarkupTokenizer::EndAttributeValue() {
  if (!FOptions.Attributes || FDropAttribute || FTag.Attributes.empty()) return;
  AppendDecodedReferences(FValue, TReferenceContext::AttributeValue, FTag.Attributes.back().Value);
  FValue.clear();
}

void TMarkupTokenizer::EmitTag() {
  FlushText();
  TState next = TState::Data;
  if (!FTag.End) {
    FLastStartTag = FTag.Name;
    const std::string_view name = FTag.Name;
    if (name == "title" || name == "textarea") {
      next = TState::RcData;
    } else if (name == "style" || name == "xmp" || name == "iframe" || name == "noembed" ||
               name == "noframes" || name == "noscript") {
      next = TState::RawText;
    } else if (name == "script") {
      next = TState::ScriptData;
    } else if (name == "plaintext") {
      next = TState::PlainText;
    }
  }
  FState = FRawState = next;
  if (!FSink.OnTag(FTag)) FStopped = true;
}

bool TMarkupTokenizer::Feed(std::string_view bytes) {
  using enum TState;
  const char* p = bytes.data();
  const char* const end = p + bytes.size();
  // The tag name in lower case; a NUL in it is U+FFFD.
  auto appendName = [](std::string& name, char c) {
    if (c == '\0') name += Replacement;
    else name += AsciiLower(c);
  };
  // Leaves an end tag of RCDATA, raw text or script data that was not the
  // appropriate one: what was read of it is text of the state it came from.
  auto notAnEndTag = [this]() {
    KeepText("</");
    KeepText(FTemp);
    FState = FRawState;
  };
  auto appropriate = [this]() { return FTag.Name == FLastStartTag; };
  while (p < end && !FStopped) {
    const char c = *p;
    switch (FState) {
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
          FState = FState == Data ? TagOpen : FState == ScriptData ? ScriptLessThan : RawLessThan;
        }
        break;
      }
      case PlainText:
        KeepText(p, end);
        p = end;
        break;
      case TagOpen:
        if (c == '!') {
          FState = MarkupDeclarationOpen;
          ++p;
        } else if (c == '/') {
          FState = EndTagOpen;
          ++p;
        } else if (IsLetter(c)) {
          StartTag(false);
          FState = TagName;
        } else if (c == '?') {
          FState = BogusComment;
        } else {
          KeepText("<");
          FState = Data;
        }
        break;
      case EndTagOpen:
        if (IsLetter(c)) {
          StartTag(true);
          FState = TagName;
        } else if (c == '>') {
          FState = Data;
          ++p;
        } else {
          FState = BogusComment;
        }
        break;
      case TagName:
        for (; p < end; ++p) {
          const char n = *p;
          if (IsAsciiWhitespace(n)) {
            FState = BeforeAttributeName;
          } else if (n == '/') {
            FState = SelfClosingStartTag;
          } else if (n == '>') {
            EmitTag();
          } else {
            appendName(FTag.Name, n);
            continue;
          }
          ++p;
          break;
        }
        break;
      case RawLessThan:
        if (c == '/') {
          FTemp.clear();
          FState = RawEndTagOpen;
          ++p;
        } else {
          KeepText("<");
          FState = FRawState;
        }
        break;
      case RawEndTagOpen:
        if (IsLetter(c)) {
          StartTag(true);
          FState = RawEndTagName;
        } else {
          notAnEndTag();
        }
        break;
      case RawEndTagName:
        if (IsLetter(c) && FTemp.size() <= LongestRawName) {
          FTag.Name += AsciiLower(c);
          FTemp += c;
          ++p;
        } else if (IsAsciiWhitespace(c) && appropriate()) {
          FState = BeforeAttributeName;
          ++p;
        } else if (c == '/' && appropriate()) {
          FState = SelfClosingStartTag;
          ++p;
        } else if (c == '>' && appropriate()) {
          ++p;
          EmitTag();
        } else {
          notAnEndTag();
        }
        break;
      case ScriptLessThan:
        if (c == '/') {
          FTemp.clear();
          FState = RawEndTagOpen;
          ++p;
        } else if (c == '!') {
          FState = ScriptEscapeStart;
          ++p;
        } else {
          FState = ScriptData;
        }
        break;
      case ScriptEscapeStart:
        if (c == '-') {
          FState = ScriptEscapeStartDash;
          ++p;
        } else {
          FState = ScriptData;
        }
        break;
      case ScriptEscapeStartDash:
        if (c == '-') {
          FState = ScriptEscapedDashDash;
          FRawState = ScriptEscaped;
          ++p;
        } else {
          FState = ScriptData;
        }
        break;
      case ScriptEscaped: {
        const char* stop = std::find_if(p, end, [](char n) { return n == '-' || n == '<'; });
        p = stop;
        if (stop == end) break;
        FState = *stop == '-' ? ScriptEscapedDash : ScriptEscapedLessThan;
        ++p;
        break;
      }
      case ScriptEscapedDash:
      case ScriptEscapedDashDash:
        if (c == '-') {
          FState = ScriptEscapedDashDash;
        } else if (c == '<') {
          FState = ScriptEscapedLessThan;
        } else if (c == '>' && FState == ScriptEscapedDashDash) {
          FState = FRawState = ScriptData;
        } else {
          FState = ScriptEscaped;
        }
        ++p;
        break;
      case ScriptEscapedLessThan:
        if (c == '/') {
          FTemp.clear();
          FState = RawEndTagOpen;
          ++p;
        } else if (IsLetter(c)) {
          FTemp.clear();
          FState = ScriptDoubleEscapeStart;
        } else {
          FState = ScriptEscaped;
        }
        break;
      case ScriptDoubleEscapeStart:
      case ScriptDoubleEscapeEnd: {
        const bool starting = FState == ScriptDoubleEscapeStart;
        if (IsAsciiWhitespace(c) || c == '/' || c == '>') {
          const bool script = FTemp == "script";
          FState = starting ? (script ? ScriptDoubleEscaped : ScriptEscaped)
                            : (script ? ScriptEscaped : ScriptDoubleEscaped);
          ++p;
        } else if (IsLetter(c)) {
          if (FTemp.size() <= LongestRawName) FTemp += AsciiLower(c);
          ++p;
        } else {
          FState = starting ? ScriptEscaped : ScriptDoubleEscaped;
        }
        break;
      }
      case ScriptDoubleEscaped: {
        const char* stop = std::find_if(p, end, [](char n) { return n == '-' || n == '<'; });
        p = stop;
        if (stop == end) break;
        FState = *stop == '-' ? ScriptDoubleEscapedDash : ScriptDoubleEscapedLessThan;
        ++p;
        break;
      }
      case ScriptDoubleEscapedDash:
      case ScriptDoubleEscapedDashDash:
        if (c == '-') {
          FState = ScriptDoubleEscapedDashDash;
        } else if (c == '<') {
          FState = ScriptDoubleEscapedLessThan;
        } else if (c == '>' && FState == ScriptDoubleEscapedDashDash) {
          FState = FRawState = ScriptData;
        } else {
          FState = ScriptDoubleEscaped;
        }
        ++p;
        break;
      case ScriptDoubleEscapedLessThan:
        if (c == '/') {
          FTemp.clear();
          FState = ScriptDoubleEscapeEnd;
          ++p;
        } else {
          FState = ScriptDoubleEscaped;
        }
        break;
      case BeforeAttributeName:
        if (IsAsciiWhitespace(c)) {
          ++p;
        } else if (c == '/' || c == '>') {
          FState = AfterAttributeName;
        } else {
          StartAttribute();
          if (c == '=') {
            if (FOptions.Attributes) FTag.Attributes.back().Name += c;
            ++p;
          }
          FState = AttributeName;
        }
        break;
      case AttributeName:
        for (; p < end; ++p) {
          const char n = *p;
          if (IsAsciiWhitespace(n) || n == '/' || n == '>') {
            EndAttributeName();
            FState = AfterAttributeName;
          } else if (n == '=') {
            EndAttributeName();
            FState = BeforeAttributeValue;
            ++p;
          } else {
            if (FOptions.Attributes) appendName(FTag.Attributes.back().Name, n);
            continue;
          }
          break;
        }
        break;
      case AfterAttributeName:
        if (IsAsciiWhitespace(c)) {
          ++p;
        } else if (c == '/') {
          FState = SelfClosingStartTag;
          ++p;
        } else if (c == '=') {
          FState = BeforeAttributeValue;
          ++p;
        } else if (c == '>') {
          ++p;
          EmitTag();
        } else {
          StartAttribute();
          FState = AttributeName;
        }
        break;
      case BeforeAttributeValue:
        if (IsAsciiWhitespace(c)) {
          ++p;
        } else if (c == '"') {
          FState = AttributeValueDouble;
          ++p;
        } else if (c == '\'') {
          FState = AttributeValueSingle;
          ++p;
        } else if (c == '>') {
          ++p;
          EmitTag();
        } else {
          FState = AttributeValueUnquoted;
        }
        break;
      case AttributeValueDouble:
      case AttributeValueSingle: {
        const char quote = FState == AttributeValueDouble ? '"' : '\'';
        const void* close = std::memchr(p, quote, end - p);
        const char* stop = close == nullptr ? end : static_cast<const char*>(close);
        if (FOptions.Attributes && !FDropAttribute) FValue.append(p, stop);
        p = stop;
        if (close != nullptr) {
          EndAttributeValue();
          FState = AfterAttributeValueQuoted;
          ++p;
        }
        break;
      }
      case AttributeValueUnquoted:
        for (; p < end; ++p) {
          const char n = *p;
          if (IsAsciiWhitespace(n)) {
            EndAttributeValue();
            FState = BeforeAttributeName;
            ++p;
          } else if (n == '>') {
            EndAttributeValue();
            ++p;
            EmitTag();
          } else {
            if (FOptions.Attributes && !FDropAttribute) FValue += n;
            continue;
          }
          break;
        }
        break;
      case AfterAttributeValueQuoted:
        if (IsAsciiWhitespace(c)) {
          FState = BeforeAttributeName;
          ++p;
        } else if (c == '/') {
          FState = SelfClosingStartTag;
          ++p;
        } else if (c == '>') {
          ++p;
          EmitTag();
        } else {
          FState = BeforeAttributeName;
        }
        break;
      case SelfClosingStartTag:
        if (c == '>') {
          FTag.SelfClosing = true;
          ++p;
          EmitTag();
        } else {
          FState = BeforeAttributeName;
        }
        break;
      // Of "<!" only "<!--" opens a comment that ends other than at the next
      // ">": a DOCTYPE ends at its ">" in every one of its states, and a
      // CDATA section outside foreign content is a bogus comment.
      case MarkupDeclarationOpen:
        if (c == '-') {
          FState = MarkupDeclarationDash;
          ++p;
        } else {
          FState = BogusComment;
        }
        break;
      case MarkupDeclarationDash:
        if (c == '-') {
          FState = CommentStart;
          ++p;
        } else {
          FState = BogusComment;
        }
        break;
      case BogusComment: {
        const void* gt = std::memchr(p, '>', end - p);
        if (gt == nullptr) {
          p = end;
        } else {
          p = static_cast<const char*>(gt) + 1;
          FState = Data;
        }
        break;
      }
      case CommentStart:
      case CommentStartDash:
        if (c == '-') {
          FState = FState == CommentStart ? CommentStartDash : CommentEnd;
          ++p;
        } else if (c == '>') {
          FState = Data;
          ++p;
        } else {
          FState = Comment;
        }
        break;
      case Comment: {
        const void* dash = std::memchr(p, '-', end - p);
        if (dash == nullptr) {
          p = end;
        } else {
          p = static_cast<const char*>(dash) + 1;
          FState = CommentEndDash;
        }
        break;
      }
      case CommentEndDash:
        if (c == '-') {
          FState = CommentEnd;
          ++p;
        } else {
          FState = Comment;
        }
        break;
      case CommentEnd:
        if (c == '>') {
          FState = Data;
        } else if (c == '!') {
          FState = CommentEndBang;
        } else if (c != '-') {
          FState = Comment;
          break;
        }
        ++p;
        break;
      case CommentEndBang:
        if (c == '-') {
          FState = CommentEndDash;
          ++p;
        } else if (c == '>') {
          FState = Data;
          ++p;
        } else {
          FState = Comment;
        }
        break;
    }
  }
  return !FStopped;
}

void TMarkupTokenizer::Finish() {
  using enum TState;
  if (FStopped) return;
  switch (FState) {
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
      KeepText("</");
      KeepText(FTemp);
      break;
    default:
      break;
  }
  FlushText();
}

}  // namespace tagloom
