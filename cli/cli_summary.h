#pragma once
// The closing line of a run: how many lines failed and why, and how many
// were answered with a status of 400 and above (dead links), by status.

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "http/failure.h"

namespace tagloom {

class TFailureTally {
 public:
  // One finished line: the reason its fetch failed (None: it did not) and
  // the status code of its answer.
  void Add(http::TFailure reason, std::int32_t statusCode = 0, bool cached = false);
  // Lines whose fetch failed; with `strict`, lines answered 400 and above too.
  std::size_t Failed(bool strict = false) const { return FFailed + (strict ? FAnsweredBadly : 0); }
  // "tagloom-cli: 2 of 5 lines failed: 1 look-up failed, 1 timed out; 2
  // answered 404" (reasons most frequent first, a tie in the order of the
  // words; statuses in order);
  // "tagloom-cli: 5 lines, 2 answered 404" when no fetch failed; with
  // `strict` the answers count among the failed lines. Lines built from the
  // page cache are counted last ("; 60 cached", or "5 lines, 3 cached, ...").
  // Empty when there is nothing to say.
  std::string Summary(std::size_t lines, bool strict = false) const;

 private:
  std::map<http::TFailure, std::size_t> FReasons;
  std::map<std::int32_t, std::size_t> FStatuses;  // answers of 400 and above
  std::size_t FFailed = 0;
  std::size_t FAnsweredBadly = 0;
  std::size_t FCached = 0;
};

}  // namespace tagloom
