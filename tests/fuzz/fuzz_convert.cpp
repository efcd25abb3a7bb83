// One conversion of jconvert over arbitrary bytes, chosen at build time by
// TAGLOOM_FUZZ_CONVERSION. Besides crashes and sanitizer reports, it checks
// the bounds every conversion keeps whatever its input.
#include <cstdlib>
#include <string>
#include <string_view>

#include "jconvert/jconvert.h"

namespace {

void Check(bool holds) {
  if (!holds) std::abort();
}

bool SevenBit(const std::string& s) {
  for (unsigned char c : s)
    if (c >= 0x80) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  using namespace jconvert;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::string_view name = TAGLOOM_FUZZ_CONVERSION;
  if (name == "JisToSjis") {
    Check(JisToSjis(text).size() <= text.size());
  } else if (name == "JisToEuc") {
    Check(JisToEuc(text).size() <= text.size());
  } else if (name == "EucToSjis") {
    Check(EucToSjis(text).size() <= text.size());
  } else if (name == "SjisToEuc") {
    Check(SjisToEuc(text).size() <= 2 * text.size());
  } else if (name == "EucToJis") {
    const std::string out = EucToJis(text);
    Check(SevenBit(out));
  } else if (name == "SjisToJis") {
    SjisToJis(text);
  } else if (name == "ConvertJapaneseCode") {
    // The first byte picks the target; the rest is the text.
    if (size == 0) return 0;
    const int target = data[0] % 8;
    const std::string_view rest = text.substr(1);
    const std::string out = ConvertJapaneseCode(rest, target);
    const int detected = DetectJapaneseCode(rest);
    if (target != jcJis83 && target != jcEuc && target != jcSjis) Check(out == rest);
    if (detected == jcAscii || detected == jcBinary || detected == jcEucOrSjis ||
        detected == target)
      Check(out == rest);
  } else {
    std::abort();
  }
  return 0;
}
