#pragma once
// The placeholders of a template, in one table that the template expansion,
// --json, tagloom-cli's --help and the window's legend all read.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "retrieval/page_info.h"

// Marks a text for translation without translating it, so the core stays free
// of Qt: the window hands the text and its context to
// QCoreApplication::translate, and lupdate finds it when told
// `-tr-function-alias QT_TRANSLATE_NOOP+=TAGLOOM_TRANSLATE_NOOP`.
#define TAGLOOM_TRANSLATE_NOOP(context, text) text

namespace tagloom {

// What a field holds, which decides how each output form writes it.
enum class TFieldKind {
  Text,         // text of the answer: status, media type, title, ...
  LineAddress,  // the line's own address (or where it was redirected): #URL#, #HOST#, #PAGE#
  PageAddress,  // an address the page supplied: #IMAGE#
};

struct TPlaceholderRow {
  std::string_view Name;          // "#URL#", matched without regard to letter case
  std::string_view JsonName;      // "url"
  std::string TPageInfo::*Field;  // the value it stands for
  TFieldKind Kind;
  const char* Legend;             // an example value, marked for translation
};

// The context the legend examples are translated in.
inline constexpr const char* PlaceholderContext = "Placeholders";

inline constexpr std::size_t PlaceholderCount = 10;

// In the order of the legend and of a --json line.
inline constexpr std::array<TPlaceholderRow, PlaceholderCount> Placeholders = {{
    {"#URL#", "url", &TPageInfo::Url, TFieldKind::LineAddress,
     TAGLOOM_TRANSLATE_NOOP("Placeholders", "http://www.example.com/")},
    {"#HOST#", "host", &TPageInfo::Host, TFieldKind::LineAddress,
     TAGLOOM_TRANSLATE_NOOP("Placeholders", "www.example.com")},
    {"#PAGE#", "page", &TPageInfo::Page, TFieldKind::LineAddress, TAGLOOM_TRANSLATE_NOOP("Placeholders", "/")},
    {"#STATUS#", "status", &TPageInfo::Status, TFieldKind::Text,
     TAGLOOM_TRANSLATE_NOOP("Placeholders", "HTTP/1.1 200 OK")},
    {"#CONTENTTYPE#", "contentType", &TPageInfo::ContentType, TFieldKind::Text,
     TAGLOOM_TRANSLATE_NOOP("Placeholders", "text/html")},
    {"#CHARSET#", "charset", &TPageInfo::Charset, TFieldKind::Text,
     TAGLOOM_TRANSLATE_NOOP("Placeholders", "EUC-JP")},
    {"#TITLE#", "title", &TPageInfo::Title, TFieldKind::Text,
     TAGLOOM_TRANSLATE_NOOP("Placeholders", "Example Site")},
    {"#DESCRIPTION#", "description", &TPageInfo::Description, TFieldKind::Text,
     TAGLOOM_TRANSLATE_NOOP("Placeholders", "Reserved for examples in documents.")},
    {"#IMAGE#", "image", &TPageInfo::Image, TFieldKind::PageAddress,
     TAGLOOM_TRANSLATE_NOOP("Placeholders", "http://www.example.com/card.png")},
    {"#SITENAME#", "siteName", &TPageInfo::SiteName, TFieldKind::Text,
     TAGLOOM_TRANSLATE_NOOP("Placeholders", "Example domains")},
}};

}  // namespace tagloom
