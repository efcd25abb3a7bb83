#include "text/euc_jp.h"

#include <array>
#include <cstdint>
#include <cstring>

#include "jconvert/jconvert.h"
#include "text/cp932.h"
#include "text/iconv_reader.h"
#include "text/utf8.h"

namespace tagloom {

namespace {

bool InRow(unsigned char c) { return c >= 0xA1 && c <= 0xFE; }
bool IsKana(unsigned char c) { return c >= 0xA1 && c <= 0xDF; }

constexpr std::size_t Cells = 94 * 94;

// The UTF-8 text of each JIS X 0212 cell; Length 0 where the set has no
// character (every one of them is in the BMP: at most three bytes).
struct TCellText {
  char Bytes[3];
  std::uint8_t Length;
};
using TJisX0212Table = std::array<TCellText, Cells>;

TJisX0212Table MakeJisX0212Table() {
  // Every cell as a line of its own, read in one go: a cell iconv does not
  // map reads as U+FFFD up to its line break.
  std::string cells;
  cells.reserve(Cells * 4);
  for (std::size_t cell = 0; cell < Cells; ++cell) {
    cells += '\x8F';
    cells += static_cast<char>(0xA1 + cell / 94);
    cells += static_cast<char>(0xA1 + cell % 94);
    cells += '\n';
  }
  std::string text;
  ReadWithIconv(cells, "EUC-JP", [](std::string_view rest) { return rest.find('\n'); }, TCutCharacter::Replace, text);
  TJisX0212Table table{};
  std::size_t cell = 0;
  for (std::size_t start = 0; cell < Cells && start < text.size(); ++cell) {
    const std::size_t end = text.find('\n', start);
    const std::string_view line = std::string_view(text).substr(start, end - start);
    if (line != Utf8Replacement && !line.empty() && line.size() <= 3) {
      std::memcpy(table[cell].Bytes, line.data(), line.size());
      table[cell].Length = static_cast<std::uint8_t>(line.size());
    }
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return table;
}

const TJisX0212Table& JisX0212Table() {
  static const TJisX0212Table table = MakeJisX0212Table();
  return table;
}

}  // namespace

std::size_t ReadEucJpX0212(std::string_view bytes, std::string& out) {
  if (bytes.size() < 2) return 0;
  const auto second = static_cast<unsigned char>(bytes[1]);
  std::size_t length = second < 0x80 ? 1 : 2;  // bytes that start no character
  if (InRow(second)) {
    if (bytes.size() < 3) return 0;
    const auto third = static_cast<unsigned char>(bytes[2]);
    if (InRow(third)) {
      const TCellText& cell = JisX0212Table()[(second - 0xA1) * 94 + (third - 0xA1)];
      out.append(cell.Length ? std::string_view(cell.Bytes, cell.Length) : Utf8Replacement);
      return 3;
    }
    length = third < 0x80 ? 2 : 3;
  }
  out.append(Utf8Replacement);
  return length;
}

void ReadEucJp(std::string_view bytes, std::string& out) {
  // Runs of well-formed bytes go to the converter whole; only what stops a
  // run is read here.
  std::size_t run = 0;
  auto flushRun = [&](std::size_t end) {
    if (end > run) out += Cp932ToUtf8(jconvert::EucToSjis(bytes.substr(run, end - run)));
  };
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t size = bytes.size();
  std::size_t pos = 0;
  while (pos < size) {
    const unsigned char c = p[pos];
    if (c < 0x80) {
      ++pos;
      continue;
    }
    if (c == 0x8F) {
      flushRun(pos);
      const std::size_t taken = ReadEucJpX0212(bytes.substr(pos), out);
      if (taken == 0) {
        run = pos = size;  // cut off at the end
        break;
      }
      run = pos += taken;
      continue;
    }
    const bool lead = c == 0x8E || InRow(c);
    if (lead && pos + 1 == size) break;  // a character that the end cuts off
    const unsigned char second = lead ? p[pos + 1] : 0;
    if ((c == 0x8E && IsKana(second)) || (InRow(c) && InRow(second))) {
      pos += 2;
      continue;
    }
    flushRun(pos);
    const std::size_t length = lead && second >= 0x80 ? 2 : 1;  // a byte that starts no character
    out.append(Utf8Replacement);
    run = pos += length;
  }
  flushRun(pos);
}

}  // namespace tagloom
