#include "ui/failure_words.h"

#include <QCoreApplication>

namespace tagloom {

QString FailureText(http::TFailure failure) {
  using http::TFailure;
  // Each text is marked for the translation tools where it stands.
  const auto words = [](const char* text) { return QCoreApplication::translate("FailureReason", text); };
  // No default: a new reason fails the build until it has its words here.
  switch (failure) {
    case TFailure::None: return {};
    case TFailure::BadAddress: return words(QT_TRANSLATE_NOOP("FailureReason", "bad address"));
    case TFailure::Lookup: return words(QT_TRANSLATE_NOOP("FailureReason", "look-up failed"));
    case TFailure::Connect: return words(QT_TRANSLATE_NOOP("FailureReason", "connection failed"));
    case TFailure::Tls: return words(QT_TRANSLATE_NOOP("FailureReason", "TLS handshake failed"));
    case TFailure::Certificate: return words(QT_TRANSLATE_NOOP("FailureReason", "certificate refused"));
    case TFailure::CertificateExpired: return words(QT_TRANSLATE_NOOP("FailureReason", "certificate expired"));
    case TFailure::CertificateNotYetValid:
      return words(QT_TRANSLATE_NOOP("FailureReason", "certificate not yet valid"));
    case TFailure::CertificateUntrusted: return words(QT_TRANSLATE_NOOP("FailureReason", "certificate not trusted"));
    case TFailure::CertificateNameMismatch:
      return words(QT_TRANSLATE_NOOP("FailureReason", "certificate for another name"));
    case TFailure::CaFile: return words(QT_TRANSLATE_NOOP("FailureReason", "CA file unreadable"));
    case TFailure::Proxy: return words(QT_TRANSLATE_NOOP("FailureReason", "proxy failed"));
    case TFailure::TimedOut: return words(QT_TRANSLATE_NOOP("FailureReason", "timed out"));
    case TFailure::Broken: return words(QT_TRANSLATE_NOOP("FailureReason", "answer cut short"));
    case TFailure::Cancelled: return words(QT_TRANSLATE_NOOP("FailureReason", "cancelled"));
    case TFailure::Other: return words(QT_TRANSLATE_NOOP("FailureReason", "exchange failed"));
    case TFailure::NotHttp: return words(QT_TRANSLATE_NOOP("FailureReason", "not an http or https address"));
    case TFailure::BadAnswer: return words(QT_TRANSLATE_NOOP("FailureReason", "bad answer"));
    case TFailure::RedirectionNotFollowed: return words(QT_TRANSLATE_NOOP("FailureReason", "redirection not followed"));
    case TFailure::TooManyRedirections: return words(QT_TRANSLATE_NOOP("FailureReason", "too many redirections"));
  }
  return words(QT_TRANSLATE_NOOP("FailureReason", "exchange failed"));
}

}  // namespace tagloom
