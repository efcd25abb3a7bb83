// The watch for the body start tag over arbitrary answers: it stops in the
// block where a tokenizer reading every byte of the body meets the body
// start tag (for answers without ISO-2022-JP escapes, which it passes
// over), and in every block size where it stops when fed all at once.
#include <cstdlib>
#include <string>
#include <string_view>

#include "markup/tokenizer.h"
#include "retrieval/answer_head.h"
#include "retrieval/page_values.h"

namespace {

class TBodyFinder : public tagloom::TMarkupSink {
 public:
  bool OnTag(const tagloom::TMarkupTag& tag) override { return tag.End || tag.Name != "body"; }
};

// The byte at which the body start tag is complete; npos when it never is.
std::size_t EagerStop(std::string_view answer) {
  const std::size_t body = tagloom::BodyStart(answer);
  if (body >= answer.size()) return std::string_view::npos;
  TBodyFinder finder;
  tagloom::TMarkupTokenizer tokenizer(finder, {.Attributes = false, .Text = false});
  for (std::size_t i = body; i < answer.size(); ++i) {
    if (!tokenizer.Feed(answer.substr(i, 1))) return i;
  }
  return std::string_view::npos;
}

// The end of the block in which the watch stops; npos when it never does.
std::size_t WatchStop(std::string_view answer, std::size_t block) {
  tagloom::TBodyStartWatch watch;
  for (std::size_t end = 0; end < answer.size();) {
    end = std::min(end + block, answer.size());
    if (watch.Feed(answer.substr(0, end))) return end;
  }
  return std::string_view::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t block = 1 + data[0] % 16;
  const std::string_view answer(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::size_t stopped = WatchStop(answer, block);
  const bool whole = WatchStop(answer, answer.size() + 1) != std::string_view::npos;
  if (whole != (stopped != std::string_view::npos)) std::abort();
  if (answer.find('\x1B') != std::string_view::npos) return 0;
  const std::size_t stop = EagerStop(answer);
  if ((stop == std::string_view::npos) != (stopped == std::string_view::npos)) std::abort();
  if (stop != std::string_view::npos && (stop >= stopped || stop + block < stopped)) std::abort();
  return 0;
}
