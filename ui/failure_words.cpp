/*
 * Turns the reason a fetch failed, and a page cache warning, into sentences for the window. Both
 * functions follow one path: a switch picks an English text marked for the translation tools, and
 * a small lambda looks it up through QCoreApplication::translate, which gives the English back
 * when no translation is installed. The cache texts also have numbered places, filled only after
 * translation, so a translator may move them about in the sentence. Neither function keeps state
 * between calls.
 */
#include "ui/failure_words.h"

#include <QCoreApplication>

namespace tagloom {

// The look-up runs anew at each call, so the text follows the translators installed at that
// moment; a string kept by the caller does not change with the language.
QString FailureText(http::TFailure failure) {
  using http::TFailure;
  // Each text is marked for the translation tools where it stands.
  const auto words = [](const char* text) { return QCoreApplication::translate("FailureReason", text); };
  // No default: a new reason fails the build until it has its words here.
  switch (failure) {
    case TFailure::None: return {};
    // The macro yields just the literal, and its context must equal the one in the lambda: with a
    // different one the look-up finds no entry and the English text appears.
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
  // Reached only by a value that matches no case, such as a number cast to the enum; it gets the
  // same words as Other.
  return words(QT_TRANSLATE_NOOP("FailureReason", "exchange failed"));
}

QString CacheWarningText(const TCacheWarning& warning) {
  // %1 the file, %2 the system's words in brackets, %3 where a bad file went;
  // filled in one pass, so that no value is read as a place of another.
  const QString file = QString::fromStdString(warning.Path);
  // The space and brackets belong to the value, not to the sentence: "disk full" gives "there
  // (disk full); running", while an empty detail gives "there; running" with no stray space or
  // empty brackets.
  const QString detail =
      warning.Detail.empty() ? QString() : QStringLiteral(" (%1)").arg(QString::fromStdString(warning.Detail));
  // Only the SetAside text has a %3, so only there is a third value passed; QString::arg warns at
  // run time about a value with no place to go. A new text with %3 needs this test widened.
  const auto words = [&](const char* text) {
    const QString translated = QCoreApplication::translate("CacheWarning", text);
    if (warning.Problem != TCacheProblem::SetAside) return translated.arg(file, detail);
    return translated.arg(file, detail, QString::fromStdString(warning.SetAsideAs));
  };
  switch (warning.Problem) {
    case TCacheProblem::FolderUnusable:
      return words(QT_TRANSLATE_NOOP("CacheWarning", "page cache %1 cannot be made there%2; running without cache"));
    case TCacheProblem::FileUnusable:
      return words(
          QT_TRANSLATE_NOOP("CacheWarning", "page cache %1 cannot be opened for writing%2; running without cache"));
    case TCacheProblem::SetAside:
      return words(QT_TRANSLATE_NOOP("CacheWarning",
                                     "page cache %1 is damaged or no SQLite file%2; set aside as %3, a new one made"));
    case TCacheProblem::NotACache:
      return words(QT_TRANSLATE_NOOP(
          "CacheWarning", "page cache %1 is another program's database%2; left as it is, running without cache"));
    case TCacheProblem::SetAsideFailed:
      return words(QT_TRANSLATE_NOOP(
          "CacheWarning", "page cache %1 is damaged or no SQLite file and cannot be replaced%2; running without cache"));
    case TCacheProblem::ReadFailed:
      return words(QT_TRANSLATE_NOOP("CacheWarning", "page cache %1 could not be read%2; pages fetched instead"));
    case TCacheProblem::WriteFailed:
      return words(QT_TRANSLATE_NOOP("CacheWarning", "page cache %1 could not be written%2; some pages not kept"));
  }
  // For a value outside the cases above, the core's own description is shown, without going
  // through the translation here.
  return QString::fromStdString(DescribeCacheWarning(warning));
}

}  // namespace tagloom
