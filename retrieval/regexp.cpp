/*
 * Runs PCRE2 searches and copies the first group out of the result. Search does the work: it gets
 * the compiled pattern from a map, compiling it on first use, and matches into one result block
 * reused by later searches; FirstGroup and FirstSubMatch only narrow its answer. Map and block are
 * shared without a lock, so one object must not serve two threads at once.
 */
#include "retrieval/regexp.h"

// Must come before the include: it maps the unsuffixed pcre2 names to the 8-bit library.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <unordered_map>

#include "text/general_error.h"

namespace tagloom {

namespace {

// A search may create this many backtracking points from one start position
// and hold this much heap; the patterns of a retrieval need a tiny fraction.
constexpr std::uint32_t MatchLimit = 1'000'000;
// PCRE2 takes this limit in KiB, so the value is 16 MiB.
constexpr std::uint32_t HeapLimitKiB = 16 * 1024;
constexpr std::uint32_t OvectorPairs = 16;

std::string ErrorText(int code) {
  PCRE2_UCHAR buffer[256];
  if (pcre2_get_error_message(code, buffer, sizeof buffer) < 0) return "regular expression error";
  return reinterpret_cast<const char*>(buffer);
}

struct TCodeDeleter {
  void operator()(pcre2_code* code) const { pcre2_code_free(code); }
};
using TCode = std::unique_ptr<pcre2_code, TCodeDeleter>;

}  // namespace

struct TRegExp::TImpl {
  std::unordered_map<std::string, TCode> Compiled;
  pcre2_match_data* MatchData = nullptr;
  pcre2_match_context* Context = nullptr;

  TImpl() {
    MatchData = pcre2_match_data_create(OvectorPairs, nullptr);
    Context = pcre2_match_context_create(nullptr);
    if (!MatchData || !Context) {
      // The destructor does not run when a constructor throws, so whichever block was made is
      // freed here; PCRE2's free functions accept null.
      Release();
      throw EGeneralError("regular expression object cannot be made");
    }
    pcre2_set_match_limit(Context, MatchLimit);
    pcre2_set_heap_limit(Context, HeapLimitKiB);
  }
  ~TImpl() { Release(); }

  void Release() {
    pcre2_match_data_free(MatchData);
    pcre2_match_context_free(Context);
  }

  // The pointer stays valid as long as the object: entries are never removed, and a rehash does
  // not move the compiled code.
  const pcre2_code* Compile(const std::string& pattern) {
    auto found = Compiled.find(pattern);
    if (found != Compiled.end()) return found->second.get();
    int error = 0;
    PCRE2_SIZE offset = 0;
    TCode code(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                             PCRE2_UTF | PCRE2_CASELESS, &error, &offset, nullptr));
    if (!code) throw EGeneralError(ErrorText(error));
    return Compiled.emplace(pattern, std::move(code)).first->second.get();
  }
};

TRegExp::TRegExp() : FImpl(std::make_unique<TImpl>()) {}
TRegExp::~TRegExp() = default;

std::string TRegExp::FirstGroup(std::string_view text, const std::string& pattern, TText kind) {
  return Search(text, pattern, 0, false, kind).Group;
}

TRegExp::TMatch TRegExp::Search(std::string_view text, const std::string& pattern,
                                std::size_t from, bool anchored, TText kind) {
  const pcre2_code* code = FImpl->Compile(pattern);
  // With the check off, PCRE2's behaviour on malformed UTF-8 is undefined, so ValidUtf8 is a
  // promise the caller must keep.
  const std::uint32_t options =
      (kind == TText::ValidUtf8 ? PCRE2_NO_UTF_CHECK : 0) | (anchored ? PCRE2_ANCHORED : 0);
  const int rc = pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), from,
                             options, FImpl->MatchData, FImpl->Context);
  if (rc == PCRE2_ERROR_NOMATCH) return {};
  if (rc < 0) throw EGeneralError(ErrorText(rc));
  const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(FImpl->MatchData);
  TMatch match{true, ovector[0], {}, ovector[0]};
  // rc == 0: more groups than the block holds; group 1 is still there.
  if (rc != 1 && ovector[2] != PCRE2_UNSET) {
    // Offsets are bytes from the start of `text`, not from `from`: "(b+)" in "abbc" gives 1 and 3,
    // hence "bb".
    match.Group = std::string(text.substr(ovector[2], ovector[3] - ovector[2]));
    match.GroupStart = ovector[2];
  }
  return match;
}

void FirstSubMatch(TRegExp& regexp, std::string_view text, const std::string& pattern,
                   std::string& value) {
  // `text` must not be a view of `value`, which is emptied before the search reads it.
  value.clear();
  value = regexp.FirstGroup(text, pattern);
}

}  // namespace tagloom
