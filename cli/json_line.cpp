/*
 * Turns the info of one page into a single JSON object on one line. The input and the placeholder
 * values come first, then the date, the failure and the cache details, each only where it applies.
 * The ordered type keeps the keys in the order they are assigned here.
 */
#include "cli/json_line.h"

#include <array>
#include <chrono>
#include <cstddef>
#include <ctime>
#include <nlohmann/json.hpp>

namespace tagloom {

namespace {

// "2027-01-02T18:48:23Z".
std::string IsoTime(std::chrono::sys_seconds time) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
  std::tm parts{};
  char text[32] = "";
  // A year that does not fit std::tm gives empty text.
  if (gmtime_r(&seconds, &parts) == nullptr || std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts) == 0) {
    return {};
  }
  return text;
}

}  // namespace

std::string JsonLine(const TPageInfo& info, const TOutputOptions& output, const TDateTime& now,
                     const TLocaleInfo& locale) {
  if (IsBlankLine(info)) return {};
  const std::array<TPlaceholder, PlaceholderCount> values = PlaceholderValues(info, TFieldForm::Json, output.OneLine);
  nlohmann::ordered_json line;
  line["input"] = info.Input;
  for (std::size_t i = 0; i < PlaceholderCount; ++i) {
    line[std::string(Placeholders[i].JsonName)] = values[i].Value;
    // Comparing member pointers finds the status entry whatever its JSON name, so the numeric code
    // lands right after it.
    if (Placeholders[i].Field == &TPageInfo::Status) line["statusCode"] = info.StatusCode;
  }
  if (!output.NotDate) line["date"] = FormatDateTime(output.DateFormat, now, locale);
  if (info.Failed()) {
    line["error"] = http::FailureReason(info.Failure);
    line["errorCode"] = http::FailureCode(info.Failure);
  }
  // Whether the line came from the page cache, and when its values were
  // fetched (absent when no answer came).
  if (!info.Url.empty()) line["cached"] = info.Cached;
  if (info.Fetched != std::chrono::sys_seconds{}) line["fetched"] = IsoTime(info.Fetched);
  // Indent -1 adds no line breaks, and invalid UTF-8 becomes U+FFFD instead of making dump throw.
  return line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace tagloom
