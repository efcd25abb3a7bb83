/*
 * Turns a TFailure into one of two texts: words for people from FailureReason, and a fixed name
 * for programs from FailureCode. Both are plain switches without shared state, so either can be
 * called at any time and from any thread. The two lists run in parallel, and a reason added to the
 * enum needs a line in both.
 */
#include "http/failure.h"

namespace http {

// None gives an empty text. The switch has no default, so a compiler that warns about switches can
// point out an enumerator without a case.
std::string FailureReason(TFailure failure) {
  switch (failure) {
    case TFailure::None: return "";
    case TFailure::BadAddress: return "bad address";
    case TFailure::Lookup: return "look-up failed";
    case TFailure::Connect: return "connection failed";
    case TFailure::Tls: return "TLS handshake failed";
    case TFailure::Certificate: return "certificate refused";
    case TFailure::CertificateExpired: return "certificate expired";
    case TFailure::CertificateNotYetValid: return "certificate not yet valid";
    case TFailure::CertificateUntrusted: return "certificate not trusted";
    case TFailure::CertificateNameMismatch: return "certificate for another name";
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
  // Reached only by a value outside the enumerators, which then reads the same as Other.
  return "exchange failed";
}

// The words of FailureReason may be reworded, but these strings may not, since programs compare
// them.
std::string FailureCode(TFailure failure) {
  switch (failure) {
    case TFailure::None: return "";
    case TFailure::BadAddress: return "bad-address";
    case TFailure::Lookup: return "lookup";
    case TFailure::Connect: return "connect";
    // Handshake and certificate reasons share the start "tls", so a reader can group them by
    // prefix; the CA file has a name outside that group.
    case TFailure::Tls: return "tls";
    case TFailure::Certificate: return "tls-certificate";
    case TFailure::CertificateExpired: return "tls-expired";
    case TFailure::CertificateNotYetValid: return "tls-not-yet-valid";
    case TFailure::CertificateUntrusted: return "tls-untrusted";
    case TFailure::CertificateNameMismatch: return "tls-name-mismatch";
    case TFailure::CaFile: return "ca-file";
    case TFailure::Proxy: return "proxy";
    case TFailure::TimedOut: return "timeout";
    case TFailure::Broken: return "cut-short";
    case TFailure::Cancelled: return "cancelled";
    case TFailure::Other: return "other";
    case TFailure::NotHttp: return "not-http";
    case TFailure::BadAnswer: return "bad-answer";
    case TFailure::RedirectionNotFollowed: return "redirection-not-followed";
    case TFailure::TooManyRedirections: return "too-many-redirections";
  }
  return "other";
}

}  // namespace http
