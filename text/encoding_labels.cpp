/*
 * Turns a character set label into a TEncoding and a TEncoding into its names. Two constant tables
 * carry the data: Labels, searched by text, and Names, indexed by the enumerator's value.
 * EncodingForLabel trims and lower-cases a label and looks for an exact entry; ReadCharsetLabel
 * asks it first and falls back on looking for known words inside the label. The encoding found
 * then serves as the index for EncodingName and IconvName. Nothing here changes after compilation,
 * and two static_asserts check the order of the first table and the size of the second.
 */
#include "text/encoding_labels.h"

#include <algorithm>
#include <array>
#include <string>

#include "text/ascii.h"

namespace tagloom {

namespace {

using enum TEncoding;

// One row of Labels. Several rows may give the same encoding, so a label cannot be recovered from
// its TEncoding.
struct TLabel {
  // The search key. It has to be lower case, because EncodingForLabel lower-cases what it looks
  // up; an entry with a capital letter would not be found, and the check on the order would not
  // notice it.
  std::string_view Label;
  // What the label stands for, which need not be the encoding it seems to name: "ascii", "latin1"
  // and "iso-8859-1" all give Windows1252.
  TEncoding Encoding;
};

// Every label of the table, in lower case and in byte order, so that a
// label is found by binary search.
constexpr auto Labels = std::to_array<TLabel>({
    {"866", Ibm866},
    {"ansi_x3.4-1968", Windows1252},
    {"arabic", Iso8859_6},
    {"ascii", Windows1252},
    {"asmo-708", Iso8859_6},
    {"big5", Big5},
    {"big5-hkscs", Big5},
    {"chinese", Gbk},
    {"cn-big5", Big5},
    {"cp1250", Windows1250},
    {"cp1251", Windows1251},
    {"cp1252", Windows1252},
    {"cp1253", Windows1253},
    {"cp1254", Windows1254},
    {"cp1255", Windows1255},
    {"cp1256", Windows1256},
    {"cp1257", Windows1257},
    {"cp1258", Windows1258},
    {"cp819", Windows1252},
    {"cp866", Ibm866},
    {"csbig5", Big5},
    {"cseuckr", EucKr},
    {"cseucpkdfmtjapanese", EucJp},
    {"csgb2312", Gbk},
    {"csibm866", Ibm866},
    {"csiso2022jp", Iso2022Jp},
    {"csiso2022kr", Replacement},
    {"csiso58gb231280", Gbk},
    {"csiso88596e", Iso8859_6},
    {"csiso88596i", Iso8859_6},
    {"csiso88598e", Iso8859_8},
    {"csiso88598i", Iso8859_8I},
    {"csisolatin1", Windows1252},
    {"csisolatin2", Iso8859_2},
    {"csisolatin3", Iso8859_3},
    {"csisolatin4", Iso8859_4},
    {"csisolatin5", Windows1254},
    {"csisolatin6", Iso8859_10},
    {"csisolatin9", Iso8859_15},
    {"csisolatinarabic", Iso8859_6},
    {"csisolatincyrillic", Iso8859_5},
    {"csisolatingreek", Iso8859_7},
    {"csisolatinhebrew", Iso8859_8},
    {"cskoi8r", Koi8R},
    {"csksc56011987", EucKr},
    {"csmacintosh", Macintosh},
    {"csshiftjis", ShiftJis},
    {"csunicode", Utf16Le},
    {"cyrillic", Iso8859_5},
    {"dos-874", Windows874},
    {"ecma-114", Iso8859_6},
    {"ecma-118", Iso8859_7},
    {"elot_928", Iso8859_7},
    {"euc-jp", EucJp},
    {"euc-kr", EucKr},
    {"gb18030", Gb18030},
    {"gb2312", Gbk},
    {"gb_2312", Gbk},
    {"gb_2312-80", Gbk},
    {"gbk", Gbk},
    {"greek", Iso8859_7},
    {"greek8", Iso8859_7},
    {"hebrew", Iso8859_8},
    {"hz-gb-2312", Replacement},
    {"ibm819", Windows1252},
    {"ibm866", Ibm866},
    {"iso-10646-ucs-2", Utf16Le},
    {"iso-2022-cn", Replacement},
    {"iso-2022-cn-ext", Replacement},
    {"iso-2022-jp", Iso2022Jp},
    {"iso-2022-kr", Replacement},
    {"iso-8859-1", Windows1252},
    {"iso-8859-10", Iso8859_10},
    {"iso-8859-11", Windows874},
    {"iso-8859-13", Iso8859_13},
    {"iso-8859-14", Iso8859_14},
    {"iso-8859-15", Iso8859_15},
    {"iso-8859-16", Iso8859_16},
    {"iso-8859-2", Iso8859_2},
    {"iso-8859-3", Iso8859_3},
    {"iso-8859-4", Iso8859_4},
    {"iso-8859-5", Iso8859_5},
    {"iso-8859-6", Iso8859_6},
    {"iso-8859-6-e", Iso8859_6},
    {"iso-8859-6-i", Iso8859_6},
    {"iso-8859-7", Iso8859_7},
    {"iso-8859-8", Iso8859_8},
    {"iso-8859-8-e", Iso8859_8},
    {"iso-8859-8-i", Iso8859_8I},
    {"iso-8859-9", Windows1254},
    {"iso-ir-100", Windows1252},
    {"iso-ir-101", Iso8859_2},
    {"iso-ir-109", Iso8859_3},
    {"iso-ir-110", Iso8859_4},
    {"iso-ir-126", Iso8859_7},
    {"iso-ir-127", Iso8859_6},
    {"iso-ir-138", Iso8859_8},
    {"iso-ir-144", Iso8859_5},
    {"iso-ir-148", Windows1254},
    {"iso-ir-149", EucKr},
    {"iso-ir-157", Iso8859_10},
    {"iso-ir-58", Gbk},
    {"iso8859-1", Windows1252},
    {"iso8859-10", Iso8859_10},
    {"iso8859-11", Windows874},
    {"iso8859-13", Iso8859_13},
    {"iso8859-14", Iso8859_14},
    {"iso8859-15", Iso8859_15},
    {"iso8859-2", Iso8859_2},
    {"iso8859-3", Iso8859_3},
    {"iso8859-4", Iso8859_4},
    {"iso8859-5", Iso8859_5},
    {"iso8859-6", Iso8859_6},
    {"iso8859-7", Iso8859_7},
    {"iso8859-8", Iso8859_8},
    {"iso8859-9", Windows1254},
    {"iso88591", Windows1252},
    {"iso885910", Iso8859_10},
    {"iso885911", Windows874},
    {"iso885913", Iso8859_13},
    {"iso885914", Iso8859_14},
    {"iso885915", Iso8859_15},
    {"iso88592", Iso8859_2},
    {"iso88593", Iso8859_3},
    {"iso88594", Iso8859_4},
    {"iso88595", Iso8859_5},
    {"iso88596", Iso8859_6},
    {"iso88597", Iso8859_7},
    {"iso88598", Iso8859_8},
    {"iso88599", Windows1254},
    {"iso_8859-1", Windows1252},
    {"iso_8859-15", Iso8859_15},
    {"iso_8859-1:1987", Windows1252},
    {"iso_8859-2", Iso8859_2},
    {"iso_8859-2:1987", Iso8859_2},
    {"iso_8859-3", Iso8859_3},
    {"iso_8859-3:1988", Iso8859_3},
    {"iso_8859-4", Iso8859_4},
    {"iso_8859-4:1988", Iso8859_4},
    {"iso_8859-5", Iso8859_5},
    {"iso_8859-5:1988", Iso8859_5},
    {"iso_8859-6", Iso8859_6},
    {"iso_8859-6:1987", Iso8859_6},
    {"iso_8859-7", Iso8859_7},
    {"iso_8859-7:1987", Iso8859_7},
    {"iso_8859-8", Iso8859_8},
    {"iso_8859-8:1988", Iso8859_8},
    {"iso_8859-9", Windows1254},
    {"iso_8859-9:1989", Windows1254},
    {"koi", Koi8R},
    {"koi8", Koi8R},
    {"koi8-r", Koi8R},
    {"koi8-ru", Koi8U},
    {"koi8-u", Koi8U},
    {"koi8_r", Koi8R},
    {"korean", EucKr},
    {"ks_c_5601-1987", EucKr},
    {"ks_c_5601-1989", EucKr},
    {"ksc5601", EucKr},
    {"ksc_5601", EucKr},
    {"l1", Windows1252},
    {"l2", Iso8859_2},
    {"l3", Iso8859_3},
    {"l4", Iso8859_4},
    {"l5", Windows1254},
    {"l6", Iso8859_10},
    {"l9", Iso8859_15},
    {"latin1", Windows1252},
    {"latin2", Iso8859_2},
    {"latin3", Iso8859_3},
    {"latin4", Iso8859_4},
    {"latin5", Windows1254},
    {"latin6", Iso8859_10},
    {"logical", Iso8859_8I},
    {"mac", Macintosh},
    {"macintosh", Macintosh},
    {"ms932", ShiftJis},
    {"ms_kanji", ShiftJis},
    {"replacement", Replacement},
    {"shift-jis", ShiftJis},
    {"shift_jis", ShiftJis},
    {"sjis", ShiftJis},
    {"sun_eu_greek", Iso8859_7},
    {"tis-620", Windows874},
    {"ucs-2", Utf16Le},
    {"unicode", Utf16Le},
    {"unicode-1-1-utf-8", Utf8},
    {"unicode11utf8", Utf8},
    {"unicode20utf8", Utf8},
    {"unicodefeff", Utf16Le},
    {"unicodefffe", Utf16Be},
    {"us-ascii", Windows1252},
    {"utf-16", Utf16Le},
    {"utf-16be", Utf16Be},
    {"utf-16le", Utf16Le},
    {"utf-8", Utf8},
    {"utf8", Utf8},
    {"visual", Iso8859_8},
    {"windows-1250", Windows1250},
    {"windows-1251", Windows1251},
    {"windows-1252", Windows1252},
    {"windows-1253", Windows1253},
    {"windows-1254", Windows1254},
    {"windows-1255", Windows1255},
    {"windows-1256", Windows1256},
    {"windows-1257", Windows1257},
    {"windows-1258", Windows1258},
    {"windows-31j", ShiftJis},
    {"windows-874", Windows874},
    {"windows-949", EucKr},
    {"x-cp1250", Windows1250},
    {"x-cp1251", Windows1251},
    {"x-cp1252", Windows1252},
    {"x-cp1253", Windows1253},
    {"x-cp1254", Windows1254},
    {"x-cp1255", Windows1255},
    {"x-cp1256", Windows1256},
    {"x-cp1257", Windows1257},
    {"x-cp1258", Windows1258},
    {"x-euc-jp", EucJp},
    {"x-gbk", Gbk},
    {"x-mac-cyrillic", XMacCyrillic},
    {"x-mac-roman", Macintosh},
    {"x-mac-ukrainian", XMacCyrillic},
    {"x-sjis", ShiftJis},
    {"x-unicode20utf8", Utf8},
    {"x-user-defined", XUserDefined},
    {"x-x-big5", Big5},
});

// std::lower_bound needs this order, so a new label in the wrong place stops the build. Bytes
// decide, not numbers: "iso-8859-10" to "iso-8859-16" stand before "iso-8859-2", and '-' sorts
// before digits, which sort before '_'. Two equal labels side by side would pass; the search would
// then find the first.
static_assert(std::is_sorted(Labels.begin(), Labels.end(),
                             [](const TLabel& a, const TLabel& b) { return a.Label < b.Label; }));

// One row of Names. It holds no TEncoding of its own: its position alone ties it to the
// enumerator, so rows must be added and moved together with the enumeration.
struct TNames {
  std::string_view Name;
  // Left empty for UTF-8, EUC-JP, ISO-2022-JP, Shift_JIS, replacement and x-user-defined. Rows can
  // share a value, as GBK and gb18030 do, so it does not lead back to a single TEncoding.
  std::string_view Iconv;
};

// Indexed by TEncoding. The iconv decoders are the ones whose mapping the
// table's follows: windows-874 for TIS-620, the UHC superset for EUC-KR,
// gb18030 for GBK (the table decodes both alike), Big5 with HKSCS.
constexpr TNames Names[] = {
    {"UTF-8", ""},
    {"IBM866", "IBM866"},
    {"ISO-8859-2", "ISO-8859-2"},
    {"ISO-8859-3", "ISO-8859-3"},
    {"ISO-8859-4", "ISO-8859-4"},
    {"ISO-8859-5", "ISO-8859-5"},
    {"ISO-8859-6", "ISO-8859-6"},
    {"ISO-8859-7", "ISO-8859-7"},
    {"ISO-8859-8", "ISO-8859-8"},
    {"ISO-8859-8-I", "ISO-8859-8"},
    {"ISO-8859-10", "ISO-8859-10"},
    {"ISO-8859-13", "ISO-8859-13"},
    {"ISO-8859-14", "ISO-8859-14"},
    {"ISO-8859-15", "ISO-8859-15"},
    {"ISO-8859-16", "ISO-8859-16"},
    {"KOI8-R", "KOI8-R"},
    {"KOI8-U", "KOI8-U"},
    {"macintosh", "MACINTOSH"},
    {"windows-874", "CP874"},
    {"windows-1250", "CP1250"},
    {"windows-1251", "CP1251"},
    {"windows-1252", "CP1252"},
    {"windows-1253", "CP1253"},
    {"windows-1254", "CP1254"},
    {"windows-1255", "CP1255"},
    {"windows-1256", "CP1256"},
    {"windows-1257", "CP1257"},
    {"windows-1258", "CP1258"},
    {"x-mac-cyrillic", "MAC-CYRILLIC"},
    {"GBK", "GB18030"},
    {"gb18030", "GB18030"},
    {"Big5", "BIG5-HKSCS"},
    {"EUC-JP", ""},
    {"ISO-2022-JP", ""},
    {"Shift_JIS", ""},
    {"EUC-KR", "CP949"},
    {"replacement", ""},
    {"UTF-16BE", "UTF-16BE"},
    {"UTF-16LE", "UTF-16LE"},
    {"x-user-defined", ""},
};

// Catches a row missing or left over, provided XUserDefined stays the last enumerator. It compares
// counts only: two rows swapped would still compile and give wrong names.
static_assert(std::size(Names) == static_cast<std::size_t>(XUserDefined) + 1);

// Unlike std::isspace, this does not depend on the locale. A vertical tab is not in the set, so it
// stays in the label and prevents a match.
bool IsLabelBlank(char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }

}  // namespace

// Only the ends are trimmed: " Latin1\n" becomes "latin1" and gives Windows1252, while "utf 8"
// keeps its inner space and is not found. An empty or blank label ends up as the empty key, for
// which the search stops at the first entry, "866", and the comparison then gives nullopt.
std::optional<TEncoding> EncodingForLabel(std::string_view label) {
  while (!label.empty() && IsLabelBlank(label.front())) label.remove_prefix(1);
  while (!label.empty() && IsLabelBlank(label.back())) label.remove_suffix(1);
  // An upper bound for the table's labels, the longest of which is "cseucpkdfmtjapanese" with 19
  // characters. A longer label added to the table needs a higher bound, or it could not be
  // reached.
  constexpr std::size_t LongestLabel = 20;
  // Tested after trimming, so that blanks around a label do not count, and before the copy, so
  // that an overlong text is not copied.
  if (label.size() > LongestLabel) return std::nullopt;
  // A copy, since the view gives no right to change the caller's characters.
  std::string lower(label);
  for (char& c : lower) c = AsciiLower(c);
  // Gives the first entry not less than the key, which is not yet a match: "latin7" lands on
  // "logical".
  const auto found = std::lower_bound(Labels.begin(), Labels.end(), lower,
                                      [](const TLabel& entry, const std::string& key) { return entry.Label < key; });
  // The test for the end has to come first: a key after "x-x-big5", such as "zzz", leaves no entry
  // to read.
  if (found == Labels.end() || found->Label != lower) return std::nullopt;
  return found->Encoding;
}

// More lenient than EncodingForLabel. The fallbacks search the label as it came, untrimmed and of
// whatever length, so "text/html; charset=shift_jis" gives ShiftJis although it is over the limit
// for an exact match.
std::optional<TEncoding> ReadCharsetLabel(std::string_view label) {
  // The exact match must go first: "euc-kr" is EucKr in the table, but the search for "EUC" below
  // would make it EucJp.
  if (const std::optional<TEncoding> known = EncodingForLabel(label)) return known;
  // The order of these tests decides for a label that holds more than one of the words: with both
  // "shift_jis" and "euc" in it, the result is ShiftJis.
  if (ContainsIgnoreCase(label, "SHIFT_JIS") || ContainsIgnoreCase(label, "XSJIS")) return ShiftJis;
  // The hyphen is part of the word, so "utf8mb4" matches neither here nor in the table and gives
  // nullopt.
  if (ContainsIgnoreCase(label, "UTF-8")) return Utf8;
  // Whatever else contains these three letters is read as EUC-JP, "x-euc-tw" for example.
  if (ContainsIgnoreCase(label, "EUC")) return EucJp;
  return std::nullopt;
}

// The index is not checked, so `encoding` must be a real enumerator. The view refers to a string
// literal: it stays valid for the whole run, and its data() ends in a null character.
std::string_view EncodingName(TEncoding encoding) { return Names[static_cast<std::size_t>(encoding)].Name; }

// The same look-up and precondition as EncodingName, but the result may be empty and may differ
// from the name: Gbk gives "GB18030", and Iso8859_8I gives "ISO-8859-8".
std::string_view IconvName(TEncoding encoding) { return Names[static_cast<std::size_t>(encoding)].Iconv; }

}  // namespace tagloom
