/*
 * Walks decoded page text once, from one "<" to the next, collects the content values of wanted
 * meta elements and turns them into page fields. ReadMetaContents drives the walk: it steps over
 * comments and script or style bodies and hands a meta tag to ReadAttributes, which returns where
 * to go on. TakeMetaValues asks for all its keys in a single walk and then picks among the results
 * by preference. The helpers work on views into the page text; what ReadMetaContents returns are
 * copies.
 */
#include "retrieval/page_meta.h"

#include <array>
#include <initializer_list>
#include <optional>

#include "http/url_resolve.h"
#include "text/ascii.h"

namespace tagloom {

namespace {

std::string_view TrimHtmlSpace(std::string_view text) {
  while (!text.empty() && IsAsciiWhitespace(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsAsciiWhitespace(text.back())) text.remove_suffix(1);
  return text;
}

// True when `text` holds the start tag `<name` at `pos`, that is followed by
// a blank, "/" or ">" (so "<metadata" is no meta element).
bool StartTagAt(std::string_view text, std::size_t pos, std::string_view name) {
  // The character at `pos` is skipped unchecked, so the caller must pass the position of a "<".
  if (!MatchesAtIgnoreCase(text, pos + 1, name)) return false;
  const std::size_t after = pos + 1 + name.size();
  return after < text.size() && (IsAsciiWhitespace(text[after]) || text[after] == '/' || text[after] == '>');
}

// Only positions of "<" are tried, so `word` must begin with one, as "</script" does.
std::size_t FindIgnoreCase(std::string_view text, std::size_t from, std::string_view word) {
  for (std::size_t pos = text.find('<', from); pos != std::string_view::npos; pos = text.find('<', pos + 1)) {
    if (MatchesAtIgnoreCase(text, pos, word)) return pos;
  }
  return std::string_view::npos;
}

// The attributes of a meta element that matter here.
struct TMetaAttributes {
  // Views into the page text. An unset value means the attribute is absent, while content="" is
  // set and empty: it still settles its key.
  std::optional<std::string_view> Name;
  std::optional<std::string_view> Property;
  std::optional<std::string_view> Content;
};

// Reads the attributes of the start tag whose name ends at `pos`; returns the
// position after its ">", or npos when the text ends inside the tag (a parser
// drops such a tag).
std::size_t ReadAttributes(std::string_view text, std::size_t pos, TMetaAttributes& attributes) {
  const std::size_t size = text.size();
  for (;;) {
    while (pos < size && (IsAsciiWhitespace(text[pos]) || text[pos] == '/')) ++pos;
    if (pos >= size) return std::string_view::npos;
    if (text[pos] == '>') return pos + 1;
    // The name: a "=" in first place belongs to it.
    const std::size_t nameStart = pos++;
    while (pos < size && !IsAsciiWhitespace(text[pos]) && text[pos] != '/' && text[pos] != '>' && text[pos] != '=') ++pos;
    const std::string_view name = text.substr(nameStart, pos - nameStart);
    while (pos < size && IsAsciiWhitespace(text[pos])) ++pos;
    // Stays empty for an attribute without "=", which still counts as present.
    std::string_view value;
    if (pos < size && text[pos] == '=') {
      ++pos;
      while (pos < size && IsAsciiWhitespace(text[pos])) ++pos;
      if (pos >= size) return std::string_view::npos;
      if (text[pos] == '"' || text[pos] == '\'') {
        // Only the same kind of quote closes the value, so content="it's > 3" keeps both the
        // apostrophe and the ">".
        const std::size_t close = text.find(text[pos], pos + 1);
        if (close == std::string_view::npos) return std::string_view::npos;
        value = text.substr(pos + 1, close - pos - 1);
        pos = close + 1;
      } else {
        // A "/" does not end an unquoted value: content=a/b/> gives "a/b/". The ">" is left for
        // the next round, which ends the tag there.
        const std::size_t valueStart = pos;
        while (pos < size && !IsAsciiWhitespace(text[pos]) && text[pos] != '>') ++pos;
        value = text.substr(valueStart, pos - valueStart);
      }
    }
    // A repeated attribute is dropped: the first one counts.
    std::optional<std::string_view>* slot = nullptr;
    if (EqualsIgnoreCase(name, "name")) slot = &attributes.Name;
    else if (EqualsIgnoreCase(name, "property")) slot = &attributes.Property;
    else if (EqualsIgnoreCase(name, "content")) slot = &attributes.Content;
    if (slot != nullptr && !*slot) *slot = value;
  }
}

// Where the markup goes on after the raw text of a script or style element
// that starts at `pos`; npos when it runs to the end of the text.
std::size_t SkipRawText(std::string_view text, std::size_t pos, std::string_view name) {
  const std::string closing = "</" + std::string(name);
  for (std::size_t end = FindIgnoreCase(text, pos, closing); end != std::string_view::npos;
       end = FindIgnoreCase(text, end + 1, closing)) {
    const std::size_t after = end + closing.size();
    if (after >= text.size()) return std::string_view::npos;
    // "</scripts" does not close a script, so the search goes on behind it. The position returned
    // is still inside the closing tag; the caller's search for the next "<" passes over the rest.
    if (IsAsciiWhitespace(text[after]) || text[after] == '/' || text[after] == '>') return after;
  }
  return std::string_view::npos;
}

}  // namespace

std::vector<std::string> ReadMetaContents(std::string_view text, std::span<const std::string_view> keys) {
  std::vector<std::string> contents(keys.size());
  std::vector<bool> found(keys.size(), false);
  std::size_t left = keys.size();
  auto take = [&](std::optional<std::string_view> key, std::string_view content) {
    if (!key) return;
    const std::string_view wanted = TrimHtmlSpace(*key);
    for (std::size_t i = 0; i < keys.size(); ++i) {
      // The first element with content settles a key, even with an empty text, and later ones
      // cannot replace it. There is no early exit, so a key listed twice is filled in both places.
      if (!found[i] && EqualsIgnoreCase(wanted, keys[i])) {
        contents[i] = std::string(content);
        found[i] = true;
        --left;
      }
    }
  };
  std::size_t pos = 0;
  // The walk stops as soon as every key is settled, leaving the rest of the page unread.
  while (left > 0 && (pos = text.find('<', pos)) != std::string_view::npos) {
    if (text.compare(pos, 4, "<!--") == 0) {
      const std::size_t end = text.find("-->", pos + 4);
      // An unclosed comment hides the rest of the page; values found before it are still returned.
      if (end == std::string_view::npos) break;
      pos = end + 3;
    } else if (StartTagAt(text, pos, "script") || StartTagAt(text, pos, "style")) {
      const std::string_view name = StartTagAt(text, pos, "script") ? "script" : "style";
      pos = SkipRawText(text, pos + 1 + name.size(), name);
      if (pos == std::string_view::npos) break;
    } else if (StartTagAt(text, pos, "meta")) {
      TMetaAttributes attributes;
      pos = ReadAttributes(text, pos + 5, attributes);
      if (pos == std::string_view::npos) break;
      // Without a content attribute the element settles nothing, and a later one may still fill
      // the key. With both name and property, one element can fill two keys.
      if (attributes.Content) {
        take(attributes.Name, *attributes.Content);
        take(attributes.Property, *attributes.Content);
      }
    } else {
      ++pos;
    }
  }
  return contents;
}

void TakeMetaValues(std::string_view text, const std::string& answerUrl, TPageInfo& info) {
  // The numbers index `values`, so names and Keys must stay in the same order; a new key goes into
  // both at the same place.
  enum : std::size_t {
    Description, OgDescription, TwitterDescription, OgTitle, TwitterTitle,
    OgImage, OgImageUrl, OgImageSecureUrl, TwitterImage, OgSiteName, KeyCount
  };
  static constexpr std::array<std::string_view, KeyCount> Keys = {
      "description", "og:description", "twitter:description", "og:title", "twitter:title",
      "og:image", "og:image:url", "og:image:secure_url", "twitter:image", "og:site_name"};
  const std::vector<std::string> values = ReadMetaContents(text, Keys);
  auto first = [&](std::initializer_list<std::size_t> order) {
    for (const std::size_t key : order) {
      // A value of blanks alone is passed over for the next in order, but the chosen one is
      // returned untrimmed.
      if (!TrimHtmlSpace(values[key]).empty()) return values[key];
    }
    return std::string();
  };
  info.Description = first({Description, OgDescription, TwitterDescription});
  if (info.Title.empty()) info.Title = first({OgTitle, TwitterTitle});
  const std::string image = first({OgImage, OgImageUrl, OgImageSecureUrl, TwitterImage});
  // An empty reference would resolve to the page's own address, so it is not resolved at all.
  info.Image = image.empty() ? std::string() : http::ResolveUrl(answerUrl, image).value_or("");
  info.SiteName = values[OgSiteName];
}

}  // namespace tagloom
