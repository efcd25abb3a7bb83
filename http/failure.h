#pragma once
// Why fetching an address failed: one typed reason, from the exchange or the
// retrieval to whatever prints it.

#include <string>

namespace http {

// Why an exchange did not run to its end.
enum class TFailure {
  None,
  BadAddress,   // libcurl refused the address
  Lookup,       // the host name did not resolve
  Connect,      // no address accepted the connection
  Tls,          // the TLS handshake failed
  Certificate,  // the certificate was refused for another reason (revoked, bad use)
  CertificateExpired,
  CertificateNotYetValid,
  CertificateUntrusted,     // an unknown issuer, or signed by itself
  CertificateNameMismatch,  // valid, but for another host name
  CaFile,       // the CA file cannot be read
  Proxy,        // the proxy could not be reached or refused the tunnel
  TimedOut,     // connect time-out, receive time-out or deadline
  Broken,       // the connection failed in the middle (reset, bad framing)
  Cancelled,
  Other,
  // Reasons of the retrieval, after or without an exchange.
  NotHttp,                 // the line is no http or https address
  BadAnswer,               // no status line that can be read
  RedirectionNotFollowed,  // the location is no http or https address
  TooManyRedirections,     // the last request allowed was redirected again
};

// The short reason in English words a record and a summary show
// ("look-up failed", ...); empty for None.
std::string FailureReason(TFailure failure);

// A stable name of the reason for programs that read the output ("lookup",
// "tls-expired", ...); empty for None. Never changes once given out.
std::string FailureCode(TFailure failure);

}  // namespace http
