#include "cli/cli_summary.h"

#include <algorithm>
#include <vector>

namespace tagloom {

void TFailureTally::Add(const std::string& reason, std::int32_t statusCode) {
  if (!reason.empty()) {
    ++FFailed;
    ++FReasons[reason];
  } else if (statusCode >= 400) {
    ++FAnsweredBadly;
    ++FStatuses[statusCode];
  }
}

std::string TFailureTally::Summary(std::size_t lines, bool strict) const {
  if (FFailed == 0 && FAnsweredBadly == 0) return {};
  std::vector<std::pair<std::string, std::size_t>> reasons(FReasons.begin(), FReasons.end());
  std::stable_sort(reasons.begin(), reasons.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
  std::string counts;
  for (const auto& [reason, count] : reasons) {
    counts += (counts.empty() ? "" : ", ") + std::to_string(count) + " " + reason;
  }
  std::string answers;
  for (const auto& [status, count] : FStatuses) {
    answers += (answers.empty() ? "" : ", ") + std::to_string(count) + " answered " + std::to_string(status);
  }
  const std::string ofLines = std::to_string(lines) + (lines == 1 ? " line" : " lines");
  const std::size_t failed = Failed(strict);
  if (failed == 0) return "tagloom-cli: " + ofLines + ", " + answers;
  std::string text = "tagloom-cli: " + std::to_string(failed) + " of " + ofLines + " failed: " + counts;
  if (!answers.empty()) text += (counts.empty() ? "" : strict ? ", " : "; ") + answers;
  return text;
}

}  // namespace tagloom
