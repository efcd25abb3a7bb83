/*
 * Counts failed lines by reason as they finish and turns the counts into one closing text; the
 * caller supplies the total, since successes are not counted here.
 */
#include "cli/cli_summary.h"

#include <algorithm>
#include <vector>

namespace tagloom {

void TFailureTally::Add(const std::string& reason) {
  if (reason.empty()) return;
  ++FFailed;
  ++FReasons[reason];
}

std::string TFailureTally::Summary(std::size_t lines) const {
  if (FFailed == 0) return {};
  std::vector<std::pair<std::string, std::size_t>> reasons(FReasons.begin(), FReasons.end());
  // The map yields reasons in sorted order and a stable sort keeps it among equal counts, so ties
  // never depend on which line finished first.
  std::stable_sort(reasons.begin(), reasons.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
  std::string text = "tagloom-cli: " + std::to_string(FFailed) + " of " + std::to_string(lines) +
                     (lines == 1 ? " line" : " lines") + " failed:";
  for (std::size_t i = 0; i < reasons.size(); ++i) {
    text += (i == 0 ? " " : ", ") + std::to_string(reasons[i].second) + " " + reasons[i].first;
  }
  return text;
}

}  // namespace tagloom
