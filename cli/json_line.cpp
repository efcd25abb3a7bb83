#include "cli/json_line.h"

#include <algorithm>
#include <array>
#include <nlohmann/json.hpp>
#include <string_view>

namespace tagloom {

std::string JsonLine(const TPageInfo& info, const TOutputOptions& output, const TDateTime& now,
                     const TLocaleInfo& locale) {
  const std::array<TPlaceholder, PlaceholderCount> values = PlaceholderValues(info);
  auto value = [&values](std::string_view placeholder) -> const std::string& {
    return std::find_if(values.begin(), values.end(),
                        [&](const TPlaceholder& p) { return p.Name == placeholder; })->Value;
  };
  nlohmann::ordered_json line;
  line["url"] = value("#URL#");
  line["host"] = value("#HOST#");
  line["page"] = value("#PAGE#");
  line["status"] = value("#STATUS#");
  line["statusCode"] = info.StatusCode;
  line["contentType"] = value("#CONTENTTYPE#");
  line["charset"] = value("#CHARSET#");
  line["title"] = value("#TITLE#");
  line["description"] = value("#DESCRIPTION#");
  line["image"] = value("#IMAGE#");
  line["siteName"] = value("#SITENAME#");
  if (!output.NotDate) line["date"] = FormatDateTime(output.DateFormat, now, locale);
  if (info.Failed()) line["error"] = http::FailureReason(info.Failure);
  return line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace tagloom
