#pragma once
// An iconv conversion descriptor that closes itself; the one handle every
// iconv caller here holds.

#include <iconv.h>

#include <string>

#include "text/general_error.h"

namespace tagloom {

class TIconv {
 public:
  // Raises the general error when iconv cannot convert from `from` to `to`.
  TIconv(const char* to, const char* from) : FHandle(iconv_open(to, from)) {
    if (FHandle == reinterpret_cast<iconv_t>(-1)) {
      throw EGeneralError(std::string("no converter from ") + from);
    }
  }
  ~TIconv() { iconv_close(FHandle); }
  TIconv(const TIconv&) = delete;
  TIconv& operator=(const TIconv&) = delete;
  iconv_t Get() const { return FHandle; }

 private:
  iconv_t FHandle;
};

}  // namespace tagloom
