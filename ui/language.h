#pragma once
// The window's language: Japanese under a Japanese user interface language,
// English under any other. The texts are English in the sources; the Japanese
// ones come from ui/translations/tagloom_ja.ts, built into tagloom_ja.qm.

#include <QString>
#include <QStringList>

class QCoreApplication;

namespace tagloom {

// True when the first of `uiLanguages` (QLocale::uiLanguages(), "ja-JP",
// "en-GB", ...) is Japanese.
bool IsJapaneseLanguage(const QStringList& uiLanguages);

// The folders searched for tagloom_ja.qm, in order: "translations" beside the
// executable (a build or unpacked folder), then the folder the build puts
// them in: the installed data folder for a build made for installing, else
// the build tree's own (the tests run from other folders).
QStringList TranslationFolders();

// Chooses the language from the system's user interface languages and, for
// Japanese, installs the window's translation and Qt's own (its buttons and
// menus). Returns false when a Japanese translation was wanted but its file
// could not be loaded; the window is then English.
bool InstallTranslations(QCoreApplication& app);

// True once InstallTranslations has put the window into Japanese.
bool WindowIsJapanese();

}  // namespace tagloom
