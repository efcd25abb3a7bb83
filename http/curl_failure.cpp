#include "http/curl_failure.h"

namespace http::detail {

TFailure FailureOfTransfer(CURLcode code, CURL* easy) {
  switch (code) {
    case CURLE_OK:
      return TFailure::None;
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
      return TFailure::BadAddress;
    case CURLE_COULDNT_RESOLVE_HOST:
      return TFailure::Lookup;
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_PROXY:
      return TFailure::Proxy;
    case CURLE_COULDNT_CONNECT:
      return TFailure::Connect;
    case CURLE_OPERATION_TIMEDOUT:
      return TFailure::TimedOut;
    case CURLE_PEER_FAILED_VERIFICATION:
      return TFailure::Certificate;
    case CURLE_SSL_CACERT_BADFILE:
      return TFailure::CaFile;
    case CURLE_SSL_CONNECT_ERROR:
      return TFailure::Tls;
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_PARTIAL_FILE:
    case CURLE_GOT_NOTHING:
    case CURLE_WEIRD_SERVER_REPLY: {
      // A tunnel the proxy refused ends as a receive error.
      long connectCode = 0;
      curl_easy_getinfo(easy, CURLINFO_HTTP_CONNECTCODE, &connectCode);
      return connectCode >= 300 ? TFailure::Proxy : TFailure::Broken;
    }
    default:
      return TFailure::Other;
  }
}

}  // namespace http::detail
