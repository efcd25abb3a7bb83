#pragma once
// The main window: the address box, the four templates, the date options and
// the build run. The run itself goes through TBuildRun on a worker thread, so
// the window keeps answering while pages are fetched; its lines come back to
// this thread in input order.

#include <QHash>
#include <QIcon>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "buildrun/placeholders.h"
#include "http/failure.h"
#include "http/http.h"

class QApplication;
class QCheckBox;
class QCloseEvent;
class QEvent;
class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSplitter;
class QTabWidget;

namespace tagloom {

class TBuildRun;
struct TCacheWarning;
class TPageCache;
class TTemplateEdit;
struct TBuildOptions;

// The confirmation text shown before a run, in the window's language.
QString BuildConfirmText();

// What the window says when its settings file cannot be written, in its
// language (in a box, or on standard error after a quit signal).
QString SettingsUnwritableText(const std::string& fileName);

// The format a run uses, 0..3, from the checked flags of the four format
// buttons: 2, else 3, else 4, else 1 whether it is checked or not.
std::size_t ChosenFormat(const std::array<bool, 4>& checked);

// Application-wide set-up shared by the executable and its helpers: the
// window's language (InstallTranslations), the application title from the
// executable's name, and the application icon.
void PrepareApplication(QApplication& app);

// The status the program ends with once its main window is gone: 0, or 1 when
// a window that a quit signal closed could not save its settings (see
// FormDestroy).
int ShutDownStatus();

// The application title of the running executable (info::ApplicationTitle).
QString ApplicationTitle();

// An ordered list of pictures owned by a window; the page tabs take theirs
// from it by index.
class TImageList : public QObject {
  Q_OBJECT
 public:
  explicit TImageList(QObject* owner);
  int Add(const QIcon& image);
  QIcon Image(int index) const;
  int Count() const;

 private:
  QList<QIcon> FImages;
};

class TMainForm : public QWidget {
  Q_OBJECT
 public:
  explicit TMainForm(QWidget* parent = nullptr);
  ~TMainForm() override;

  // True from a run's start until its end (or its cancel).
  bool Running() const;

  // Time-outs and trusted CAs of the next runs' fetches (the defaults unless set).
  void SetTransportOptions(const http::TTransportOptions& options) { FTransport = options; }

 public slots:
  void BtnBuildClick();
  void BtnSelAllClick();
  void BtnClearClick();
  void BtnVersionClick();
  void BtnCloseClick();
  void EditFormat1Change();

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The window definition: every control in design order.
  void CreateControls();
  void CreateBuildPage();
  void CreateRunPanel(QWidget* parent);
  void CreateSourcePanel(QWidget* parent);
  void CreateConfigPage();
  void DescribeControls();
  void ConnectHandlers();

  void FormCreate();
  void FormDestroy();

  // Steps of the build run.
  void PasteAddresses();
  std::string ChosenTemplate() const;
  TBuildOptions RunOptions() const;
  void StartRun(TBuildOptions options, std::vector<std::string> lines);
  // One output line of the run into the result box; a blank address line
  // (`blank`) is counted but takes no line.
  void AppendResultLine(std::uint64_t run, const QString& line, bool blank);
  void InsertResultLine(const QString& line);
  void FinishRun(std::uint64_t run);
  // The page cache's warnings met by the run: shown with its failed lines.
  void TakeCacheWarnings(std::uint64_t run, const std::vector<TCacheWarning>& warnings);
  // Cancels a run still going and waits for its worker (close, destruction).
  void StopRun();
  // BtnBuild during a run: cancels it, keeping the lines done.
  void StopClick();
  void AddFailure(std::uint64_t run, const QString& address, http::TFailure failure);
  void ClearFailures();
  // One line a failed address: the address and the reason.
  QStringList FailureLines() const;
  // The progress label after a run: "-/-", or how many lines failed.
  void ShowRunEnd();
  void ShowFailureList();
  void ShowProgress();
  void SetProgressText(const QString& text);

  QTabWidget* PageControl = nullptr;
  QWidget* TabSheet1 = nullptr;
  QSplitter* Splitter1 = nullptr;
  QPlainTextEdit* MemoResult = nullptr;
  QFrame* Panel1 = nullptr;
  QLabel* Label17 = nullptr;
  QLabel* Label18 = nullptr;
  QLabel* LblProgress = nullptr;
  QPushButton* BtnBuild = nullptr;
  std::array<QRadioButton*, 4> RbtnFormat{};
  QCheckBox* ChkNotask = nullptr;
  QCheckBox* ChkNotFromClipboard = nullptr;
  QFrame* Panel2 = nullptr;
  QFrame* Panel3 = nullptr;
  QPushButton* BtnSelAll = nullptr;
  QPushButton* BtnClear = nullptr;
  QPlainTextEdit* MemoSource = nullptr;
  QWidget* TabSheet2 = nullptr;
  QLabel* Label1 = nullptr;
  std::array<QLabel*, PlaceholderCount> LegendLabels{};  // Label2 .. Label9, Label19, Label20
  std::array<QLabel*, 4> FormatNumberLabels{};  // Label12 .. Label15
  QLabel* Label16 = nullptr;
  QLabel* Label10 = nullptr;
  std::array<TTemplateEdit*, 4> EditFormat{};
  QLineEdit* EditDateFormat = nullptr;
  QCheckBox* ChkNotDate = nullptr;
  QCheckBox* ChkRefresh = nullptr;
  QLineEdit* EditLeftPar = nullptr;
  QLineEdit* EditRightPar = nullptr;
  QPushButton* BtnVersion = nullptr;
  QPushButton* BtnClose = nullptr;
  TImageList* ImageList1 = nullptr;

  // The run in progress. FRunSerial tells the lines of the current run from
  // those a stopped run left queued.
  std::unique_ptr<TBuildRun> FRun;
  // The page cache, opened by the first run's thread (it may wait for the
  // file's lock), then shared by every run of the window.
  std::shared_ptr<TPageCache> WindowCache();
  std::mutex FCacheMutex;
  bool FCacheOpened = false;
  std::shared_ptr<TPageCache> FCache;
  // The cache's warnings not yet shown, and how many of FCache->Warnings()
  // have been (the cache keeps each problem it met since it was opened).
  std::vector<TCacheWarning> NewCacheWarnings();
  std::vector<TCacheWarning> FOpeningWarnings;
  std::size_t FCacheWarningsShown = 0;
  std::thread FWorker;
  std::uint64_t FRunSerial = 0;
  std::size_t FGiven = 0;  // address lines of the run
  std::size_t FDone = 0;   // of them, those whose output is in the result box
  bool FClosing = false;   // a closed window starts no run
  struct TLineFailure {
    QString Address;
    http::TFailure Failure;
    std::size_t Place;  // of the address line in the run's list
  };
  std::vector<TLineFailure> FFailures;  // of the last run, in the order of the list
  QStringList FCacheWarnings;           // of the last run, in the window's language
  // The run's places of each address line not yet failed, the first last.
  QHash<QString, std::vector<std::size_t>> FLinePlaces;
  http::TTransportOptions FTransport;
};

}  // namespace tagloom
