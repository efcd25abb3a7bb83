// The encoding decision and DecodePageText for every kind of header charset:
// the first byte picks the Content-Type, the rest is the body (with the
// byte-order marks, <meta> forms and labels of the seeds to mutate). Whatever
// the bytes, the decision holds a decoder it can run, the result is UTF-8,
// and the head before the body comes out as it went in.
#include <cstdlib>
#include <string>

#include "text/page_decode.h"
#include "text/utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  static const char* const ContentTypes[] = {
      "", "text/html", "text/html; charset=Shift_JIS", "text/html; charset=x-sjis",
      "text/html; charset=xsjis", "text/html; charset=UTF-8", "text/html; charset=\"utf8\"",
      "text/html; charset=EUC-JP", "text/html; charset=x-euc-tw", "text/html; charset=ISO-2022-JP",
      "text/html; charset=windows-31j", "text/html; charset=iso-8859-1", "text/html; charset=euc-kr",
      "text/html; charset=gbk", "text/html; charset=big5", "text/html; charset=koi8-r",
      "text/html; charset=utf-16", "text/html; charset=utf-16be", "text/html; charset=x-user-defined",
      "text/html; charset=iso-2022-kr", "text/html; charset=bogus", "application/rss+xml",
      "text/html; charset=Shift_JIS UTF-8"};
  if (size == 0) return 0;
  const std::string contentType = ContentTypes[data[0] % (sizeof ContentTypes / sizeof ContentTypes[0])];
  const std::string body(reinterpret_cast<const char*>(data) + 1, size - 1);
  const tagloom::TPageEncoding decision = tagloom::DecidePageEncoding(contentType, body);
  if (decision.BomLength > body.size()) std::abort();
  const std::string head = "HTTP/1.1 200 OK\r\n\r\n";
  std::string text = head + body;
  tagloom::DecodePageText(text, head.size(), decision);
  if (!tagloom::IsWellFormedUtf8(text) || !text.starts_with(head)) std::abort();
  return 0;
}
