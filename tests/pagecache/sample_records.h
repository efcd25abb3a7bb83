#pragma once
// Records whose every field follows from their key, so a reader can tell a
// whole record from a damaged or mixed one.

#include <string>

#include "pagecache/page_cache.h"

namespace pagecache_test {

inline tagloom::TPageRecord SampleRecord(const std::string& key, tagloom::TCacheTime fetched) {
  tagloom::TPageRecord record;
  tagloom::TPageInfo& info = record.Info;
  info.Url = key;
  info.Host = "host.test";
  info.Page = "/" + key;
  info.Status = "HTTP/1.1 200 OK";
  info.StatusCode = 200;
  info.ContentType = "text/html";
  info.Charset = "UTF-8";
  info.Title = "タイトル " + key;
  // An ordinary description: a few hundred bytes.
  for (int i = 0; i < 6; ++i) info.Description += "A page about " + key + " and what it holds. ";
  info.Image = "https://img.test/" + key + ".png";
  info.SiteName = "Site of " + key;
  record.FinalUrl = "https://host.test/" + key;
  record.Validators = {"\"" + key + "-etag\"", "Sat, 02 Jan 2027 10:00:00 GMT"};
  record.Fetched = fetched;
  return record;
}

}  // namespace pagecache_test
