// tagloom_mkcp932 OUT: writes the CP932 tables of text/cp932_tables.h as a
// C++ source, read off the C library's iconv. Run by the build, so the
// readers that use the tables map exactly as iconv's CP932 does, without
// the cost of iconv (slowest where a byte has no mapping) at run time.

#include <iconv.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "text/iconv_handle.h"
#include "text/utf8.h"

namespace {

constexpr std::uint16_t SingleNone = 0xFFFF;
constexpr std::uint16_t SingleLead = 0xFFFE;

class TConverter {
 public:
  TConverter(const char* to, const char* from) : FIconv(to, from) {}

  // Converts `in` whole; nothing when iconv rejects it (`error` says why).
  std::optional<std::string> Convert(const std::string& in, int& error) {
    iconv(FIconv.Get(), nullptr, nullptr, nullptr, nullptr);
    char buffer[16];
    char* source = const_cast<char*>(in.data());  // iconv's interface; only read
    std::size_t sourceLeft = in.size();
    char* target = buffer;
    std::size_t targetLeft = sizeof buffer;
    error = 0;
    if (iconv(FIconv.Get(), &source, &sourceLeft, &target, &targetLeft) == static_cast<std::size_t>(-1)) {
      error = errno;
      return std::nullopt;
    }
    if (sourceLeft != 0) return std::nullopt;
    return std::string(buffer, target);
  }

 private:
  tagloom::TIconv FIconv;
};

// The one scalar value of a UTF-8 text, or nothing when it holds another count.
std::optional<char32_t> OneScalar(const std::string& utf8) {
  if (utf8.empty()) return std::nullopt;
  std::size_t pos = 0;
  const char32_t cp = tagloom::DecodeUtf8At(utf8, pos);
  if (pos != utf8.size()) return std::nullopt;
  return cp;
}

std::string Utf8Of(char32_t cp) {
  std::string out;
  tagloom::AppendUtf8(out, cp);
  return out;
}

void WriteArray(std::ostream& out, const char* declaration, const std::vector<std::uint16_t>& values) {
  out << declaration << " = {\n";
  for (std::size_t i = 0; i < values.size(); ++i) {
    char cell[8];
    std::snprintf(cell, sizeof cell, "0x%04X,", values[i]);
    out << cell << ((i % 16 == 15) ? "\n" : "");
  }
  out << "};\n\n";
}

std::string Tables() {
  TConverter reader("UTF-8", "CP932");
  TConverter writer("CP932", "UTF-8");
  int error = 0;

  // Single bytes: a scalar value, a lead byte (iconv waits for more), or none.
  std::vector<std::uint16_t> single(256, SingleNone);
  std::vector<std::uint16_t> leadRow(256, 0xFF);
  std::vector<std::uint8_t> leads;
  for (int b = 0; b < 256; ++b) {
    const std::optional<std::string> utf8 = reader.Convert(std::string(1, static_cast<char>(b)), error);
    if (utf8) {
      const std::optional<char32_t> cp = OneScalar(*utf8);
      if (!cp || *cp >= SingleLead) throw std::runtime_error("a single byte that is not one BMP character");
      if (b < 0x80 && *cp != static_cast<char32_t>(b)) throw std::runtime_error("ASCII that does not stay ASCII");
      single[b] = static_cast<std::uint16_t>(*cp);
    } else if (error == EINVAL) {
      single[b] = SingleLead;
      leadRow[b] = static_cast<std::uint16_t>(leads.size());
      leads.push_back(static_cast<std::uint8_t>(b));
    }
  }

  // Pairs of a lead byte and any byte: a scalar value, or 0 for none.
  std::vector<std::uint16_t> pairs(leads.size() * 256, 0);
  for (std::size_t row = 0; row < leads.size(); ++row) {
    for (int trail = 0; trail < 256; ++trail) {
      const std::string bytes{static_cast<char>(leads[row]), static_cast<char>(trail)};
      const std::optional<std::string> utf8 = reader.Convert(bytes, error);
      if (!utf8) continue;
      const std::optional<char32_t> cp = OneScalar(*utf8);
      if (!cp || *cp == 0 || *cp > 0xFFFF) throw std::runtime_error("a pair that is not one BMP character");
      pairs[row * 256 + trail] = static_cast<std::uint16_t>(*cp);
    }
  }

  // Every BMP scalar value the writer knows: its CP932 bytes, one byte as
  // 0x00XX and two as 0xLLTT, or 0 for none.
  std::vector<std::uint16_t> unicode(0x10000, 0);
  for (char32_t cp = 0x80; cp < 0x10000; ++cp) {
    if (cp >= 0xD800 && cp < 0xE000) continue;
    const std::optional<std::string> bytes = writer.Convert(Utf8Of(cp), error);
    if (!bytes) continue;
    if (bytes->size() == 1) {
      unicode[cp] = static_cast<std::uint8_t>((*bytes)[0]);
    } else if (bytes->size() == 2) {
      unicode[cp] = static_cast<std::uint16_t>(static_cast<std::uint8_t>((*bytes)[0]) << 8 |
                                               static_cast<std::uint8_t>((*bytes)[1]));
    } else {
      throw std::runtime_error("a character written as more than two bytes");
    }
  }

  std::ostringstream out;
  out << "// Written by tagloom_mkcp932 from iconv's CP932; do not edit.\n"
      << "#include \"text/cp932_tables.h\"\n\nnamespace tagloom::detail {\n\n"
      << "const std::size_t Cp932LeadCount = " << leads.size() << ";\n\n";
  WriteArray(out, "const std::uint16_t Cp932Single[256]", single);
  std::vector<std::uint16_t> rows(leadRow.begin(), leadRow.end());
  out << "const std::uint8_t Cp932LeadRow[256] = {\n";
  for (std::size_t i = 0; i < rows.size(); ++i) out << rows[i] << ((i % 16 == 15) ? ",\n" : ",");
  out << "};\n\n";
  WriteArray(out, "const std::uint16_t Cp932Pairs[]", pairs);
  WriteArray(out, "const std::uint16_t Cp932FromUnicode[0x10000]", unicode);
  out << "}  // namespace tagloom::detail\n";
  return out.str();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: tagloom_mkcp932 OUT\n";
    return 2;
  }
  try {
    const std::string text = Tables();
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out) throw std::runtime_error(std::string("cannot write ") + argv[1]);
  } catch (const std::exception& e) {
    std::cerr << "tagloom_mkcp932: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
