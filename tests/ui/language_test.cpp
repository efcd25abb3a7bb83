// The window in the language of the locale, run once under a Japanese and
// once under an English locale (see CMakeLists.txt; TAGLOOM_TEST_LANGUAGE
// says which): every text of both windows and of the messages against the
// list of that language, the accessible names and descriptions, the failure
// words, and the text boxes' fonts.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <map>
#include <string>

#include "http/failure.h"
#include "settings/settings_path.h"
#include "sysinfo/version_info.h"
#include "settings/app_paths.h"
#include "tests/support/scripted_server.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_certs.h"
#include "ui/failure_words.h"
#include "ui/fonts.h"
#include "ui/info_form.h"
#include "ui/language.h"
#include "ui/main_form.h"

namespace {

bool Japanese() {
  const char* language = std::getenv("TAGLOOM_TEST_LANGUAGE");
  return language && std::string(language) == "ja";
}

// Hiragana, katakana or kanji: a text in Japanese words.
bool HasJapanese(const QString& text) {
  for (const QChar c : text) {
    const char16_t u = c.unicode();
    if ((u >= 0x3040 && u <= 0x30FF) || (u >= 0x4E00 && u <= 0x9FFF)) return true;
  }
  return false;
}

QString Expected(const char* english, const char* japanese) {
  return QString::fromUtf8(Japanese() ? japanese : english);
}

class LanguageTest : public ::testing::Test {
 protected:
  void SetUp() override { info::SetSettingsFile(FDir / "Tagloom.ini"); }
  void TearDown() override { info::SetSettingsFile(""); }
  testsupport::TTempDir FDir;
};

TEST(Language, JapaneseIsChosenWhenItIsTheFirstLanguage) {
  struct TRow {
    QStringList Languages;
    bool Japanese;
  };
  for (const TRow& row : {TRow{{"ja-JP", "ja"}, true}, TRow{{"ja"}, true}, TRow{{"ja_JP"}, true},
                          TRow{{"en-GB", "ja-JP"}, false}, TRow{{"de-DE"}, false}, TRow{{"jv-ID"}, false},
                          TRow{{}, false}}) {
    SCOPED_TRACE(row.Languages.join(QLatin1Char(',')).toStdString());
    EXPECT_EQ(tagloom::IsJapaneseLanguage(row.Languages), row.Japanese);
  }
}

// The locale this run was started under gives the window its language, with
// the translation loaded from the build's folder.
TEST(Language, TheLocaleGivesTheWindowItsLanguage) {
  EXPECT_EQ(tagloom::IsJapaneseLanguage(QLocale::system().uiLanguages()), Japanese())
      << QLocale::system().uiLanguages().join(QLatin1Char(',')).toStdString();
  EXPECT_EQ(tagloom::WindowIsJapanese(), Japanese());
}

// Each text of the main window a user sees, by control: caption and hint.
struct TTexts {
  QString Text, Hint;
};

std::map<QString, TTexts> ExpectedMainTexts() {
  const auto both = [](const char* en, const char* ja) { return Expected(en, ja); };
  const QString same;
  return {
      {"Label17", {"Format", same}},
      {"Label18", {"Progress", same}},
      {"LblProgress", {"-/-", same}},
      {"BtnBuild", {" Build <a href='http://...'> TAG", both("Make link tags", "リングタグ作成")}},
      {"ChkNotask", {"Don't ask before Clear Clipboard", same}},
      {"ChkNotFromClipboard", {"Don't Paste from Clipboard", same}},
      {"BtnSelAll", {"SelectAll", same}},
      {"BtnClear", {"ClearAll", same}},
      {"Label1", {both("Output formats (placeholders below)", "取得データの出力フォーマット(タグは下)"), same}},
      {"Label2", {"#URL#          http://www.example.com/", same}},
      {"Label3", {"#HOST#         www.example.com", same}},
      {"Label4", {"#PAGE#         /", same}},
      {"Label5", {"#STATUS#       HTTP/1.1 200 OK", same}},
      {"Label6", {"#CONTENTTYPE#  text/html", same}},
      {"Label7", {"#CHARSET#      EUC-JP", same}},
      {"Label8", {both("#TITLE#        Example Site", "#TITLE#        例示用のサイト"), same}},
      {"Label9",
       {both("#DESCRIPTION#  Reserved for examples in documents.",
             "#DESCRIPTION#  例示用に予約された、誰でも使えるドメインです。"),
        same}},
      {"Label19", {"#IMAGE#        http://www.example.com/card.png", same}},
      {"Label20", {both("#SITENAME#     Example domains", "#SITENAME#     例示用ドメイン"), same}},
      {"Label12", {"1.", same}},
      {"Label13", {"2.", same}},
      {"Label14", {"3.", same}},
      {"Label15", {"4.", same}},
      {"Label16", {both("※ #URL# if none", "※なければ #URL# で代用"), same}},
      {"Label10", {both("Date at the end", "タグ作成日付(後ろに付加)"), same}},
      {"ChkNotDate", {both("Omit", "しない"), same}},
      {"ChkRefresh", {both("Fetch every page again", "すべて取得し直す"), same}},
      {"BtnVersion", {"Version", both("Show version information", "バージョン情報表示")}},
      {"BtnClose", {"Quit", both("End the program", "プログラム終了")}},
  };
}

QString CaptionOf(const QWidget* w) {
  if (const auto* button = qobject_cast<const QAbstractButton*>(w)) return button->text();
  if (const auto* label = qobject_cast<const QLabel*>(w)) return label->text();
  return {};
}

// Every named widget: a name and a description for a screen reader, in the
// window's language (names may be a caption such as "#URL# ...").
void ExpectAccessibleTexts(const QWidget& window) {
  int described = 0;
  for (const QWidget* w : window.findChildren<QWidget*>()) {
    // Qt's own parts (the tab bar's scroll buttons) are Qt's to describe.
    if (w->objectName().isEmpty() || w->objectName().startsWith(QLatin1String("qt_")) ||
        qobject_cast<const QTabBar*>(w->parentWidget()))
      continue;
    SCOPED_TRACE(w->objectName().toStdString());
    EXPECT_FALSE(w->accessibleName().isEmpty());
    EXPECT_FALSE(w->accessibleDescription().isEmpty());
    EXPECT_EQ(HasJapanese(w->accessibleDescription()), Japanese()) << w->accessibleDescription().toStdString();
    if (!Japanese()) {
      EXPECT_FALSE(HasJapanese(w->accessibleName())) << w->accessibleName().toStdString();
    }
    ++described;
  }
  EXPECT_GT(described, 20);
}

TEST_F(LanguageTest, EveryTextOfTheMainWindowIsThatOfItsLanguage) {
  tagloom::TMainForm form;
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  const std::map<QString, TTexts> expected = ExpectedMainTexts();
  for (const QWidget* w : form.findChildren<QWidget*>()) {
    const QString caption = CaptionOf(w);
    if (caption.isEmpty() || w->objectName().startsWith(QLatin1String("RbtnFormat"))) continue;
    SCOPED_TRACE(w->objectName().toStdString());
    const auto it = expected.find(w->objectName());
    ASSERT_NE(it, expected.end()) << "a text not in the list: " << caption.toStdString();
    EXPECT_EQ(caption, it->second.Text);
    EXPECT_EQ(w->toolTip(), it->second.Hint);
  }
  auto* pages = form.findChild<QTabWidget*>(QStringLiteral("PageControl"));
  EXPECT_EQ(pages->tabText(0), QStringLiteral("BUILD"));
  EXPECT_EQ(pages->tabText(1), QStringLiteral("CONFIG"));
  ExpectAccessibleTexts(form);
}

// The confirmation box: its text and Qt's own buttons in the window's
// language.
TEST_F(LanguageTest, TheConfirmationBoxSpeaksTheWindowsLanguage) {
  tagloom::TMainForm form;
  form.show();
  QString text, yes, no;
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) return;
    text = box->text();
    yes = box->button(QMessageBox::Yes)->text();
    no = box->button(QMessageBox::No)->text();
    box->done(QMessageBox::No);
  });
  QTest::mouseClick(form.findChild<QPushButton*>(QStringLiteral("BtnBuild")), Qt::LeftButton);
  EXPECT_EQ(text, Expected("Web addresses are taken from the clipboard (if there are any) and converted,\r\n"
                           "and the clipboard is overwritten.\r\n\r\nThis connects to the Internet.\r\n"
                           "Is that all right?",
                           "(もしあれば)クリップボードから URL を取得して、変換して\r\n"
                           "クリップボードを上書きします。\r\n\r\nこのとき、インターネットに接続します。\r\n"
                           "問題ありませんか？"));
  EXPECT_EQ(HasJapanese(yes), Japanese()) << yes.toStdString();
  EXPECT_EQ(HasJapanese(no), Japanese()) << no.toStdString();
  EXPECT_EQ(tagloom::SettingsUnwritableText("/x/Tagloom.ini"),
            Expected("Cannot write to /x/Tagloom.ini", "/x/Tagloom.ini に書き込めません"));
}

TEST_F(LanguageTest, EveryFailureReasonHasItsWords) {
  std::map<QString, std::string> reasonOfWords;  // no two reasons read alike
  for (int value = static_cast<int>(http::TFailure::BadAddress);
       value <= static_cast<int>(http::TFailure::TooManyRedirections); ++value) {
    const auto failure = static_cast<http::TFailure>(value);
    const QString words = tagloom::FailureText(failure);
    SCOPED_TRACE(http::FailureReason(failure));
    const auto [it, added] = reasonOfWords.emplace(words, http::FailureReason(failure));
    EXPECT_TRUE(added) << "the words of " << it->second;
    // English: the core's own words, as tagloom-cli prints them.
    if (Japanese()) {
      EXPECT_TRUE(HasJapanese(words)) << words.toStdString();
    } else {
      EXPECT_EQ(words.toStdString(), http::FailureReason(failure));
    }
  }
  EXPECT_TRUE(tagloom::FailureText(http::TFailure::None).isEmpty());
}

TEST_F(LanguageTest, EveryPageCacheWarningHasItsWords) {
  using tagloom::TCacheProblem;
  struct TRow {
    TCacheProblem Problem;
    const char* Japanese;
  };
  // A file whose name holds a place marker keeps it: the values are filled
  // in one pass.
  const std::string file = "/x/%2/pages.sqlite";
  const TRow rows[] = {
      {TCacheProblem::FolderUnusable, "ページキャッシュ /x/%2/pages.sqlite をそこに作れません (no room)。キャッシュなしで実行します"},
      {TCacheProblem::FileUnusable,
       "ページキャッシュ /x/%2/pages.sqlite を書き込み用に開けません (no room)。キャッシュなしで実行します"},
      {TCacheProblem::SetAside,
       "ページキャッシュ /x/%2/pages.sqlite は壊れているか SQLite のファイルではありません (no room)。"
       "/x/%2/pages.sqlite.bad-1 に退避し、新しく作りました"},
      {TCacheProblem::SetAsideFailed,
       "ページキャッシュ /x/%2/pages.sqlite は壊れているか SQLite のファイルではなく、置き換えられません (no room)。"
       "キャッシュなしで実行します"},
      {TCacheProblem::NotACache,
       "ページキャッシュ /x/%2/pages.sqlite は別のプログラムのデータベースです (no room)。"
       "そのままにして、キャッシュなしで実行します"},
      {TCacheProblem::ReadFailed, "ページキャッシュ /x/%2/pages.sqlite を読めませんでした (no room)。ページを取得し直します"},
      {TCacheProblem::WriteFailed,
       "ページキャッシュ /x/%2/pages.sqlite に書き込めませんでした (no room)。一部のページは保存されません"},
  };
  for (const TRow& row : rows) {
    const tagloom::TCacheWarning warning{row.Problem, file, file + ".bad-1", "no room"};
    const std::string english = tagloom::DescribeCacheWarning(warning);
    SCOPED_TRACE(english);
    // English: tagloom-cli's own words.
    EXPECT_EQ(tagloom::CacheWarningText(warning), Expected(english.c_str(), row.Japanese));
  }
  // Without the system's words there are no brackets.
  const tagloom::TCacheWarning bare{TCacheProblem::FileUnusable, "/x/pages.sqlite", "", ""};
  EXPECT_EQ(tagloom::CacheWarningText(bare),
            Expected("page cache /x/pages.sqlite cannot be opened for writing; running without cache",
                     "ページキャッシュ /x/pages.sqlite を書き込み用に開けません。キャッシュなしで実行します"));
}

// Refused connections, and a server whose certificate is signed by itself
// (a reason the exchange tells apart from other certificate faults): the
// label counts them in the window's language, and the hint gives each line's
// reason in it.
TEST_F(LanguageTest, TheFailedCountAndReasonsAreInTheWindowsLanguage) {
  const testsupport::TCertPair& selfSigned = testsupport::TTestCerts::Shared().SelfSigned();
  testsupport::TScriptedServer untrusted({testsupport::TScript().Send("HTTP/1.1 200 OK\r\n\r\n")},
                                         {.CertFile = selfSigned.CertFile, .KeyFile = selfSigned.KeyFile});
  tagloom::TMainForm form;
  form.show();
  const testsupport::TRefusedPort closed;
  const std::string refused = "http://127.0.0.1:" + std::to_string(closed.Port()) + "/";
  form.findChild<QAbstractButton*>(QStringLiteral("ChkNotask"))->setChecked(true);
  form.findChild<QPlainTextEdit*>(QStringLiteral("MemoSource"))
      ->setPlainText(QString::fromStdString(untrusted.Url() + "\n" + refused + "1\n" + refused + "2\n" + refused +
                                            "3\n"));
  QTest::mouseClick(form.findChild<QPushButton*>(QStringLiteral("BtnBuild")), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !form.Running(); }, 60000));
  auto* label = form.findChild<QLabel*>(QStringLiteral("LblProgress"));
  EXPECT_EQ(label->text(), Expected("4 failed", "4 件失敗"));
  const QString connect = Expected("connection failed", "接続に失敗");
  const QString certificate = Expected("certificate not trusted", "証明書を信頼できない");
  const QStringList hint = label->toolTip().split(QLatin1Char('\n'));
  EXPECT_EQ(hint, (QStringList{QString::fromStdString(untrusted.Url()) + QStringLiteral("  ") + certificate,
                               QString::fromStdString(refused) + QStringLiteral("1  ") + connect,
                               QString::fromStdString(refused) + QStringLiteral("2  ") + connect,
                               QString::fromStdString(refused) + QStringLiteral("3  ") + connect}))
      << label->toolTip().toStdString();
}

TEST_F(LanguageTest, TheAboutWindowsTextsAreThoseOfItsLanguage) {
  info::TInfoForm form;
  const auto text = [&](const char* name) { return form.findChild<QLabel*>(QString::fromLatin1(name))->text(); };
  // The description of the version block: Japanese as the block has it, or
  // in English words. The other texts are English in both.
  EXPECT_EQ(text("LblFileDescription"),
            Expected("A tool that makes HTML link tags from web addresses", info::VersionBlockDescription));
  EXPECT_EQ(text("LblOpenFolderIn"), QStringLiteral("Open Folder This Program Installed"));
  EXPECT_EQ(text("LblLaunchOnDesktop"), QStringLiteral("Create Shortcut on \"Desktop\""));
  EXPECT_EQ(text("Label2"), QStringLiteral("System Information"));
  EXPECT_EQ(text("Label3"), QStringLiteral("Process Information"));
  EXPECT_TRUE(text("LblPhys").startsWith(QStringLiteral("Free Physical Memory:")));
  ExpectAccessibleTexts(form);
}

// In a Japanese window the Japanese face comes first, as designed (and draws
// Latin letters half the width of a Japanese one); in any other a Latin face
// comes first, so Cyrillic is drawn at its own width, not full-width.
TEST_F(LanguageTest, TheTextBoxesFontSuitsTheLanguage) {
  tagloom::TMainForm form;
  const QString cyrillic = QStringLiteral("Антропология");
  const QString japanese = QStringLiteral("人類学人類学人類学人類学");  // as many characters
  ASSERT_EQ(cyrillic.size(), japanese.size());
  for (const char* name : {"MemoSource", "MemoResult", "TabSheet2", "EditFormat1", "Label9"}) {
    SCOPED_TRACE(name);
    const QFont font = form.findChild<QWidget*>(QString::fromLatin1(name))->font();
    EXPECT_EQ(font.pixelSize(), 13);
    EXPECT_EQ(font.families(), tagloom::FixedFontFamilies(Japanese()));
    const QFontMetricsF metrics(font);
    EXPECT_EQ(metrics.horizontalAdvance(QLatin1Char('i')), metrics.horizontalAdvance(QLatin1Char('W')));
    if (Japanese()) {
      const bool msGothic = QFontDatabase::families().contains(QStringLiteral("ＭＳ ゴシック"));
      // fontconfig names IPAGothic in Japanese under a Japanese locale.
      const QStringList faces = msGothic ? QStringList{QStringLiteral("ＭＳ ゴシック")}
                                         : QStringList{QStringLiteral("IPAGothic"), QStringLiteral("IPAゴシック")};
      EXPECT_TRUE(faces.contains(QFontInfo(font).family())) << QFontInfo(font).family().toStdString();
      EXPECT_NEAR(metrics.horizontalAdvance(QStringLiteral("あ")), 2 * metrics.horizontalAdvance(QLatin1Char('W')),
                  1);
    } else {
      EXPECT_EQ(QFontInfo(font).family(), QStringLiteral("Liberation Mono")) << "fonts-liberation2 missing?";
      EXPECT_LT(metrics.horizontalAdvance(cyrillic), 0.75 * metrics.horizontalAdvance(japanese));
    }
  }
  EXPECT_EQ(tagloom::FixedFontFamilies(true).value(0), QStringLiteral("ＭＳ ゴシック"));
  EXPECT_EQ(tagloom::FixedFontFamilies(false).value(0), QStringLiteral("Liberation Mono"));
}

}  // namespace
