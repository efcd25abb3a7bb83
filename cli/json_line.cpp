#include "cli/json_line.h"

#include <array>
#include <cstddef>
#include <nlohmann/json.hpp>

namespace tagloom {

std::string JsonLine(const TPageInfo& info, const TOutputOptions& output, const TDateTime& now,
                     const TLocaleInfo& locale) {
  if (IsBlankLine(info)) return {};
  const std::array<TPlaceholder, PlaceholderCount> values = PlaceholderValues(info, TFieldForm::Json, output.OneLine);
  nlohmann::ordered_json line;
  line["input"] = info.Input;
  for (std::size_t i = 0; i < PlaceholderCount; ++i) {
    line[std::string(Placeholders[i].JsonName)] = values[i].Value;
    if (Placeholders[i].Field == &TPageInfo::Status) line["statusCode"] = info.StatusCode;
  }
  if (!output.NotDate) line["date"] = FormatDateTime(output.DateFormat, now, locale);
  if (info.Failed()) {
    line["error"] = http::FailureReason(info.Failure);
    line["errorCode"] = http::FailureCode(info.Failure);
  }
  return line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace tagloom
