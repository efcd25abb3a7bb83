#include "http/failure.h"

namespace http {

std::string FailureReason(TFailure failure) {
  switch (failure) {
    case TFailure::None: return "";
    case TFailure::BadAddress: return "bad address";
    case TFailure::Lookup: return "look-up failed";
    case TFailure::Connect: return "connection failed";
    case TFailure::Tls: return "TLS handshake failed";
    case TFailure::Certificate: return "certificate not trusted";
    case TFailure::CaFile: return "CA file unreadable";
    case TFailure::Proxy: return "proxy failed";
    case TFailure::TimedOut: return "timed out";
    case TFailure::Broken: return "answer cut short";
    case TFailure::Cancelled: return "cancelled";
    case TFailure::Other: return "exchange failed";
    case TFailure::NotHttp: return "not an http or https address";
    case TFailure::BadAnswer: return "bad answer";
    case TFailure::RedirectionNotFollowed: return "redirection not followed";
    case TFailure::TooManyRedirections: return "too many redirections";
  }
  return "exchange failed";
}

}  // namespace http
