#include "ui/language.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include "settings/app_paths.h"
#include "sysinfo/shell_paths.h"

namespace tagloom {

namespace {
bool Japanese = false;
}  // namespace

bool IsJapaneseLanguage(const QStringList& uiLanguages) {
  if (uiLanguages.isEmpty()) return false;
  const QString first = uiLanguages.front();
  return first == QLatin1String("ja") || first.startsWith(QLatin1String("ja-")) ||
         first.startsWith(QLatin1String("ja_"));
}

QStringList TranslationFolders() {
  const QString exeDir = QString::fromStdString(info::DirectoryPart(info::ExecutablePath()));
  return {QDir(exeDir).filePath(QStringLiteral("translations")), QStringLiteral(TAGLOOM_TRANSLATIONS_DIR)};
}

bool InstallTranslations(QCoreApplication& app) {
  if (!IsJapaneseLanguage(QLocale::system().uiLanguages())) return true;
  // Owned by the application: translators must outlive every text shown.
  auto* own = new QTranslator(&app);
  bool loaded = false;
  for (const QString& folder : TranslationFolders()) {
    if (own->load(QStringLiteral("tagloom_ja"), folder)) {
      loaded = true;
      break;
    }
  }
  if (!loaded) {
    delete own;
    return false;
  }
  QCoreApplication::installTranslator(own);
  // Qt's buttons (Yes, No, OK) and the text boxes' menus. Missing, they stay
  // English, as everything of Qt's own does without it.
  auto* qt = new QTranslator(&app);
  if (qt->load(QStringLiteral("qtbase_ja"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    QCoreApplication::installTranslator(qt);
  else
    delete qt;
  Japanese = true;
  return true;
}

bool WindowIsJapanese() { return Japanese; }

}  // namespace tagloom
