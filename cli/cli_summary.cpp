/*
 * Counts how lines ended and words the totals as one closing line. Add files a line under its
 * failure reason or, only when the fetch succeeded, under a status of 400 and above, so the two
 * totals never overlap and Failed can sum them. Cached lines are counted besides either.
 */
#include "cli/cli_summary.h"

#include <algorithm>
#include <vector>

namespace tagloom {

void TFailureTally::Add(http::TFailure reason, std::int32_t statusCode, bool cached) {
  if (cached) ++FCached;
  if (reason != http::TFailure::None) {
    ++FFailed;
    ++FReasons[reason];
  } else if (statusCode >= 400) {
    ++FAnsweredBadly;
    ++FStatuses[statusCode];
  }
}

std::string TFailureTally::Summary(std::size_t lines, bool strict) const {
  // Cached lines alone give no text.
  if (FFailed == 0 && FAnsweredBadly == 0) return {};
  std::vector<std::pair<std::string, std::size_t>> reasons;
  for (const auto& [reason, count] : FReasons) reasons.emplace_back(http::FailureReason(reason), count);
  // Most frequent first; a tie in the order of the words, as the line reads.
  std::sort(reasons.begin(), reasons.end(), [](const auto& a, const auto& b) {
    return a.second != b.second ? a.second > b.second : a.first < b.first;
  });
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
  const std::string cached = FCached > 0 ? std::to_string(FCached) + " cached" : std::string();
  if (failed == 0) return "tagloom-cli: " + ofLines + ", " + (cached.empty() ? "" : cached + ", ") + answers;
  std::string text = "tagloom-cli: " + std::to_string(failed) + " of " + ofLines + " failed: " + counts;
  // With strict the answers are failures too and follow a comma, as in "3 of 5 lines failed: 1
  // timed out, 2 answered 404"; without it the count is 1 and "; " sets them apart. Empty counts
  // need no separator after the colon.
  if (!answers.empty()) text += (counts.empty() ? "" : strict ? ", " : "; ") + answers;
  if (!cached.empty()) text += "; " + cached;
  return text;
}

}  // namespace tagloom
