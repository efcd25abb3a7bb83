/*
 * Parses the page once, settles one base address, then resolves the hrefs against it, dropping
 * those that yield no address.
 */
#include "retrieval/page_links.h"

#include <optional>
#include <utility>

#include "http/url_resolve.h"
#include "markup/document_links.h"

namespace tagloom {

std::vector<std::string> ReadLinks(std::string_view text, const std::string& answerUrl) {
  const TDocumentLinks links = ReadDocumentLinks(text);
  std::string base = answerUrl;
  if (links.Base) {
    // A relative base such as "/docs/" must be made absolute before the hrefs can resolve against
    // it.
    if (std::optional<std::string> resolved = http::ResolveUrl(answerUrl, *links.Base)) base = std::move(*resolved);
  }
  std::vector<std::string> addresses;
  for (const std::string& href : links.Hrefs) {
    if (std::optional<std::string> resolved = http::ResolveUrl(base, href)) addresses.push_back(std::move(*resolved));
  }
  return addresses;
}

}  // namespace tagloom
