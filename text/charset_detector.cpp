#include "text/charset_detector.h"

#include <uchardet/uchardet.h>

#include <array>
#include <memory>

#include "text/ascii.h"

namespace tagloom {

namespace {

using enum TEncoding;

struct TDetectorName {
  std::string_view Name;
  TDetectorAnswer Answer;
  std::optional<TEncoding> Encoding;
};

constexpr TDetectorName Japanese(std::string_view name, TEncoding encoding) {
  return {name, TDetectorAnswer::Japanese, encoding};
}
constexpr TDetectorName Web(std::string_view name, TEncoding encoding) {
  return {name, TDetectorAnswer::Encoding, encoding};
}

// Every name the detector gives that a browser decodes; the rest (ASCII,
// which needs no guess, UTF-16 and UTF-32 without a byte-order mark, EUC-TW,
// HZ-GB-2312, ISO-2022-CN, ISO-2022-KR, IBM852, IBM855, MAC-CENTRALEUROPE,
// VISCII, ...) are no answer. So is UTF-8: bytes reach the detector only when
// they are not well-formed UTF-8, and it says UTF-8 of a few such bytes.
constexpr std::array DetectorNames = {
    Japanese("ISO-2022-JP", Iso2022Jp), Japanese("EUC-JP", EucJp),
    Japanese("SHIFT_JIS", ShiftJis),    Japanese("CP932", ShiftJis),
    Web("GB18030", Gb18030),
    Web("GB2312", Gbk),               Web("GBK", Gbk),
    Web("BIG5", Big5),                Web("EUC-KR", EucKr),
    Web("UHC", EucKr),                Web("CP949", EucKr),
    Web("KOI8-R", Koi8R),             Web("KOI8-U", Koi8U),
    Web("MAC-CYRILLIC", XMacCyrillic), Web("IBM866", Ibm866),
    Web("ISO-8859-1", Windows1252),   Web("ISO-8859-2", Iso8859_2),
    Web("ISO-8859-3", Iso8859_3),     Web("ISO-8859-4", Iso8859_4),
    Web("ISO-8859-5", Iso8859_5),     Web("ISO-8859-6", Iso8859_6),
    Web("ISO-8859-7", Iso8859_7),     Web("ISO-8859-8", Iso8859_8),
    Web("ISO-8859-9", Windows1254),   Web("ISO-8859-10", Iso8859_10),
    Web("ISO-8859-11", Windows874),   Web("ISO-8859-13", Iso8859_13),
    Web("ISO-8859-15", Iso8859_15),   Web("ISO-8859-16", Iso8859_16),
    Web("TIS-620", Windows874),       Web("WINDOWS-874", Windows874),
    Web("WINDOWS-1250", Windows1250), Web("WINDOWS-1251", Windows1251),
    Web("WINDOWS-1252", Windows1252), Web("WINDOWS-1253", Windows1253),
    Web("WINDOWS-1254", Windows1254), Web("WINDOWS-1255", Windows1255),
    Web("WINDOWS-1256", Windows1256), Web("WINDOWS-1257", Windows1257),
    Web("WINDOWS-1258", Windows1258),
};

struct TDetectorDeleter {
  void operator()(uchardet_t detector) const { uchardet_delete(detector); }
};

}  // namespace

TDetectedCharset ReadDetectorName(std::string_view name) {
  for (const TDetectorName& entry : DetectorNames) {
    if (EqualsIgnoreCase(entry.Name, name)) return {entry.Answer, entry.Encoding};
  }
  return {};
}

TDetectedCharset DetectCharset(std::string_view bytes) {
  // A detector that cannot be made or fed (memory) gives no guess, and the
  // Japanese code detection decides as it did before there was one.
  const std::unique_ptr<struct uchardet, TDetectorDeleter> detector(uchardet_new());
  if (!detector) return {};
  if (uchardet_handle_data(detector.get(), bytes.data(), bytes.size()) != 0) return {};
  uchardet_data_end(detector.get());
  const char* name = uchardet_get_charset(detector.get());
  return name == nullptr ? TDetectedCharset{} : ReadDetectorName(name);
}

}  // namespace tagloom
