// DetectJapaneseCode: one forward scan over the bytes that stops at the first
// decisive sign. Positions here are 0-based; the last byte of the text is
// never a first byte c1, only a byte read after one.

#include <algorithm>

#include "jconvert/byte_scan.h"
#include "jconvert/jconvert.h"

namespace jconvert {
namespace {

constexpr unsigned char Esc = 0x1B;

bool IsBinaryByte(unsigned char c) { return c < 0x08 || c == 0xFF; }

// Step 1: the first bytes, never the last one, must hold no binary byte.
bool PreScanFindsBinary(const unsigned char* p, std::size_t size) {
  const std::size_t limit = std::min(BinaryScanLimit, size - 1);
  for (std::size_t i = 0; i < limit; ++i) {
    if (IsBinaryByte(p[i])) return true;
  }
  return false;
}

// The run scan after c1 0xA1..0xDF and c2 0xE0..0xEF. `i` is the byte after
// c2; on return it is the first byte not consumed.
int ScanRun(const unsigned char* p, std::size_t size, std::size_t& i) {
  while (i < size) {
    const unsigned char c = p[i++];
    if (c < 0x40) break;
    if ((c >= 0x81 && c <= 0x8D) || (c >= 0x8F && c <= 0x9C)) return jcSjis;
    if (c == 0xFD || c == 0xFE) return jcEuc;
  }
  return jcEucOrSjis;
}

// One rule of the main scan for c1 at `i` (i < size - 1, so c2 exists).
// Returns the new result; `i` moves past the bytes consumed.
int ScanOne(const unsigned char* p, std::size_t size, std::size_t& i, int result) {
  const unsigned char c1 = p[i];
  if (c1 == Esc) {
    const unsigned char c2 = p[i + 1];
    i += 2;
    if (c2 != '$' || i >= size) return result;
    const unsigned char c3 = p[i++];
    if (c3 == 'B') return jcJis83;
    if (c3 == '@') return jcJis78;
    return result;
  }
  if (c1 < 0x80) {
    ++i;
    return IsBinaryByte(c1) ? jcBinary : result;
  }
  if (c1 == 0x80 || c1 == 0xA0) {
    ++i;
    return result;
  }
  if (c1 == 0xFF) {
    ++i;
    return jcBinary;
  }
  if (c1 <= 0x9F && c1 != 0x8E) {
    ++i;
    return jcSjis;
  }
  if (c1 >= 0xF0) {
    ++i;
    return jcEuc;
  }
  const unsigned char c2 = p[i + 1];
  i += 2;
  if (c1 == 0x8E) {
    if ((c2 >= 0x40 && c2 <= 0x7E) || (c2 >= 0x80 && c2 <= 0xA0) || (c2 >= 0xE0 && c2 <= 0xFC)) return jcSjis;
    if (c2 >= 0xA1 && c2 <= 0xDF) return jcEucOrSjis;
    return result;
  }
  if (c1 <= 0xDF) {  // 0xA1..0xDF
    if (c2 >= 0xF0 && c2 <= 0xFE) return jcEuc;
    if (c2 >= 0xA1 && c2 <= 0xDF) return jcEucOrSjis;
    if (c2 >= 0xE0 && c2 <= 0xEF) return ScanRun(p, size, i);
    if (c2 <= 0x9F) return jcSjis;
    return result;  // 0xA0, 0xFF
  }
  // 0xE0..0xEF
  if ((c2 >= 0x40 && c2 <= 0x7E) || (c2 >= 0x80 && c2 <= 0xA0)) return jcSjis;
  if (c2 == 0xFD || c2 == 0xFE) return jcEuc;
  if (c2 >= 0xA1 && c2 <= 0xFC) return jcEucOrSjis;
  return result;
}

bool Undecided(int result) { return result == jcAscii || result == jcEucOrSjis; }

}  // namespace

int DetectJapaneseCode(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t size = text.size();
  if (size < 2) return jcAscii;
  if (PreScanFindsBinary(p, size)) return jcBinary;

  constexpr std::size_t Block = 64;
  const std::size_t last = size - 1;  // c1 stays below this index
  int result = jcAscii;
  std::size_t i = 0;
  while (i < last) {
    // Plain seven-bit bytes change nothing and are consumed one by one, so a
    // whole block of them can be passed over at once.
    if (i + Block <= last && detail::AllPlainSevenBit64(p + i)) {
      i += Block;
      continue;
    }
    const std::size_t stop = std::min(i + Block, last);
    while (i < stop) {
      result = ScanOne(p, size, i, result);
      if (!Undecided(result)) return result;
    }
  }
  return result;
}

}  // namespace jconvert
