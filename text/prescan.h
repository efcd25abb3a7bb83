#pragma once
// A page's own declaration of its encoding, read from its bytes as browsers
// read it: the <meta> prescan of the HTML standard, and an XML document's
// declaration.

#include <optional>
#include <string_view>

#include "text/encoding_labels.h"

namespace tagloom {

struct TPrescan {
  // The encoding declared; nothing when no declaration was read.
  std::optional<TEncoding> Encoding;
  // The charset attribute of the <meta> that declared it, as written (a
  // view into the bytes); empty when the declaration was another form.
  std::string_view CharsetAttribute;
};

// The HTML standard's prescan over all of `bytes` (not only the first 1024:
// a browser that meets such a <meta> later in the head changes to it).
// `<meta charset=...>`, or `<meta http-equiv="content-type"
// content="...charset=...">` with the attributes in any order and quoting,
// comments and other tags skipped; labels are read by ReadCharsetLabel, and a
// <meta> whose label reads as nothing is passed over. A <meta> cut off by the
// end of the bytes declares nothing. UTF-16 declared by a <meta> means UTF-8
// (the bytes were read as ASCII), x-user-defined means windows-1252.
TPrescan PrescanEncoding(std::string_view bytes);

struct TXmlDeclaration {
  // The encoding declared; nothing when none was read.
  std::optional<TEncoding> Encoding;
  // Its label as written (a view into the bytes); empty when none was read.
  std::string_view Label;
};

// The encoding named by the XML declaration that begins `bytes`
// (`<?xml version="1.0" encoding="EUC-JP"?>`), read like a <meta> label;
// nothing without such a declaration or without an encoding in it.
TXmlDeclaration XmlDeclarationEncoding(std::string_view bytes);

}  // namespace tagloom
