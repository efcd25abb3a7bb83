/*
 * Builds a cache key by resolving the line, then cutting user information and fragment; the first
 * cut also works alone on unresolved text.
 */
#include "pagecache/cache_key.h"

#include <algorithm>

#include "http/url_resolve.h"

namespace tagloom {

std::optional<std::string> CacheKey(std::string_view line) {
  std::optional<std::string> url = http::ResolveUrl("", line);
  if (!url) return std::nullopt;
  std::string key = WithoutUserInfo(*url);
  // The resolver percent-encodes every "#" but the fragment's own.
  if (const std::size_t hash = key.find('#'); hash != std::string::npos) key.erase(hash);
  return key;
}

std::string WithoutUserInfo(std::string_view address) {
  const std::size_t scheme = address.find("://");
  if (scheme == std::string_view::npos) return std::string(address);
  const std::size_t start = scheme + 3;
  const std::size_t end = std::min(address.find_first_of("/?#\\", start), address.size());
  const std::size_t at = address.substr(start, end - start).rfind('@');
  if (at == std::string_view::npos) return std::string(address);
  std::string cleared(address.substr(0, start));
  cleared += address.substr(start + at + 1);
  return cleared;
}

}  // namespace tagloom
