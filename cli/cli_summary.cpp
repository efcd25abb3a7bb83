#include "cli/cli_summary.h"

#include <algorithm>
#include <vector>

namespace tagloom {

void TFailureTally::Add(http::TFailure reason) {
  if (reason == http::TFailure::None) return;
  ++FFailed;
  ++FReasons[reason];
}

std::string TFailureTally::Summary(std::size_t lines) const {
  if (FFailed == 0) return {};
  std::vector<std::pair<http::TFailure, std::size_t>> reasons(FReasons.begin(), FReasons.end());
  // Most frequent first; a tie in the order of the words, as the line reads.
  std::sort(reasons.begin(), reasons.end(), [](const auto& a, const auto& b) {
    if (a.second != b.second) return a.second > b.second;
    return http::FailureReason(a.first) < http::FailureReason(b.first);
  });
  std::string text = "tagloom-cli: " + std::to_string(FFailed) + " of " + std::to_string(lines) +
                     (lines == 1 ? " line" : " lines") + " failed:";
  for (std::size_t i = 0; i < reasons.size(); ++i) {
    text += (i == 0 ? " " : ", ") + std::to_string(reasons[i].second) + " " + http::FailureReason(reasons[i].first);
  }
  return text;
}

}  // namespace tagloom
