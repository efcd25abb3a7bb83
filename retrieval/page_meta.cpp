/*
 * Parses the document once for its title and a fixed set of meta keys, then fills four fields of
 * the record, falling back by precedence where several keys serve.
 */
#include "retrieval/page_meta.h"

#include <array>
#include <initializer_list>
#include <optional>
#include <vector>

#include "http/url_resolve.h"
#include "markup/document_fields.h"
#include "text/ascii.h"

namespace tagloom {

void TakeDocumentValues(std::string_view text, const std::string& answerUrl, TPageInfo& info) {
  // These index both Keys and the contents read for it, so the two lists must keep one order, with
  // KeyCount last.
  enum : std::size_t {
    Description, OgDescription, TwitterDescription, OgTitle, TwitterTitle,
    OgImage, OgImageUrl, OgImageSecureUrl, TwitterImage, OgSiteName, KeyCount
  };
  static constexpr std::array<std::string_view, KeyCount> Keys = {
      "description", "og:description", "twitter:description", "og:title", "twitter:title",
      "og:image", "og:image:url", "og:image:secure_url", "twitter:image", "og:site_name"};
  const TDocumentFields fields = ReadDocumentFields(text, Keys);
  const auto& values = fields.MetaContents;
  // The first of `order` that is not blank.
  auto first = [&](std::initializer_list<std::size_t> order, bool collapse) {
    for (const std::size_t key : order) {
      if (!values[key]) continue;
      std::string value = collapse ? StripAndCollapseAsciiWhitespace(*values[key]) : *values[key];
      if (!TrimAsciiWhitespace(value).empty()) return value;
    }
    return std::string();
  };
  info.Title = fields.Title.value_or("");
  if (info.Title.empty()) info.Title = first({OgTitle, TwitterTitle}, true);
  info.Description = first({Description, OgDescription, TwitterDescription}, true);
  // Left uncollapsed because it is an address; a blank og:image still falls through to
  // og:image:url.
  const std::string image = first({OgImage, OgImageUrl, OgImageSecureUrl, TwitterImage}, false);
  // An empty reference would resolve to the page's own address, so a missing picture skips
  // ResolveUrl.
  info.Image = image.empty() ? std::string() : http::ResolveUrl(answerUrl, image).value_or("");
  info.SiteName = StripAndCollapseAsciiWhitespace(values[OgSiteName].value_or(""));
}

}  // namespace tagloom
