#include "http/curl_failure.h"

#include <openssl/x509_vfy.h>

namespace http::detail {

namespace {

// A refused peer certificate, by what OpenSSL's verification said. libcurl
// checks the host name itself, after a verification that passed, and leaves
// the result OK or, when its own check fails, X509_V_ERR_UNSPECIFIED: then it
// is the name.
TFailure CertificateFailure(CURL* easy) {
  long verifyResult = X509_V_OK;
  if (curl_easy_getinfo(easy, CURLINFO_SSL_VERIFYRESULT, &verifyResult) != CURLE_OK) return TFailure::Certificate;
  switch (verifyResult) {
    case X509_V_OK:
    case X509_V_ERR_UNSPECIFIED:
    case X509_V_ERR_HOSTNAME_MISMATCH:
    case X509_V_ERR_IP_ADDRESS_MISMATCH:
      return TFailure::CertificateNameMismatch;
    case X509_V_ERR_CERT_HAS_EXPIRED:
      return TFailure::CertificateExpired;
    case X509_V_ERR_CERT_NOT_YET_VALID:
      return TFailure::CertificateNotYetValid;
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
    case X509_V_ERR_CERT_UNTRUSTED:
      return TFailure::CertificateUntrusted;
    default:
      return TFailure::Certificate;
  }
}

// Whether the request went out: libcurl counts the bytes it sent.
bool RequestSent(CURL* easy) {
  long requestSize = 0;
  return curl_easy_getinfo(easy, CURLINFO_REQUEST_SIZE, &requestSize) == CURLE_OK && requestSize > 0;
}

}  // namespace

TFailure FailureOfTransfer(CURLcode code, CURL* easy) {
  switch (code) {
    case CURLE_OK:
      return TFailure::None;
    case CURLE_UNSUPPORTED_PROTOCOL:
      // libcurl also says so of a status line it cannot read ("HTTP/1.1 000",
      // a code of twenty digits), once the request is out.
      return RequestSent(easy) ? TFailure::BadAnswer : TFailure::BadAddress;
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
      return CertificateFailure(easy);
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
      if (curl_easy_getinfo(easy, CURLINFO_HTTP_CONNECTCODE, &connectCode) != CURLE_OK) connectCode = 0;
      return connectCode >= 300 ? TFailure::Proxy : TFailure::Broken;
    }
    default:
      return TFailure::Other;
  }
}

}  // namespace http::detail
