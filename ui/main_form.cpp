#include "ui/main_form.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QCursor>
#include <QDialog>
#include <QDialogButtonBox>
#include <QMouseEvent>
#include <QFont>
#include <QFrame>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QMimeData>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QSplitterHandle>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QTabBar>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QToolTip>
#include <QVBoxLayout>
#include <algorithm>
#include <chrono>
#include <iterator>
#include <cstdio>
#include <utility>

#include "text/general_error.h"
#include "settings/app_paths.h"
#include "ui/failure_words.h"
#include "ui/fonts.h"
#include "ui/form_state.h"
#include "ui/info_form.h"
#include "ui/language.h"
#include "ui/message_box.h"
#include "ui/quit_signals.h"
#include "ui/shell.h"
#include "ui/template_edit.h"
#include "settings/ini_store.h"
#include "pagecache/page_cache.h"
#include "settings/settings_path.h"
#include "ui/version_caption.h"
#include "buildrun/build_run.h"
#include "buildrun/placeholders.h"
#include "buildrun/tag_builder.h"
#include "retrieval/address_line.h"

// The icons are compiled into this static library; a static initialiser alone
// would be dropped by the linker.
static void InitWindowResources() { Q_INIT_RESOURCE(resources); }

namespace tagloom {

QString BuildConfirmText() {
  return TMainForm::tr(
      "Web addresses are taken from the clipboard (if there are any) and converted,\r\n"
      "and the clipboard is overwritten.\r\n\r\n"
      "This connects to the Internet.\r\nIs that all right?");
}

QString SettingsUnwritableText(const std::string& fileName) {
  return TMainForm::tr("Cannot write to %1").arg(QString::fromStdString(fileName));
}

std::size_t ChosenFormat(const std::array<bool, 4>& checked) {
  for (std::size_t format : {1u, 2u, 3u}) {
    if (checked[format]) return format;
  }
  return 0;
}

namespace {
int ShutDownFailure = 0;
}  // namespace

int ShutDownStatus() { return ShutDownFailure; }

QString ApplicationTitle() {
  return QString::fromStdString(info::ApplicationTitle(info::ExecutablePath()));
}

void PrepareApplication(QApplication& app) {
  InitWindowResources();
  if (!InstallTranslations(app))
    std::fputs("Tagloom: the window's translation was not found; the window is in English.\n", stderr);
  app.setApplicationName(ApplicationTitle());
  app.setWindowIcon(QIcon(QString::fromLatin1(info::AppIconResource)));
}

TImageList::TImageList(QObject* owner) : QObject(owner) {}

int TImageList::Add(const QIcon& image) {
  FImages.append(image);
  return static_cast<int>(FImages.size()) - 1;
}

QIcon TImageList::Image(int index) const { return FImages.value(index); }

int TImageList::Count() const { return static_cast<int>(FImages.size()); }

namespace {

constexpr int TabWidth = 80;
constexpr int TabHeight = 25;
constexpr int BorderWidth = 3;

// Tabs of one fixed size whatever their text, drawn as flat buttons: the
// current one pressed in, the others flat until the pointer is over them.
class TFlatTabBar : public QTabBar {
 public:
  using QTabBar::QTabBar;

 protected:
  QSize tabSizeHint(int) const override { return {TabWidth, TabHeight}; }
  QSize minimumTabSizeHint(int index) const override { return tabSizeHint(index); }

  void paintEvent(QPaintEvent*) override {
    QStylePainter painter(this);
    const QPoint pointer = mapFromGlobal(QCursor::pos());
    for (int index = 0; index < count(); ++index) {
      QStyleOptionButton option;
      option.initFrom(this);
      option.rect = tabRect(index);
      option.text = tabText(index);
      option.icon = tabIcon(index);
      option.iconSize = iconSize();
      option.features = QStyleOptionButton::Flat;
      option.state &= ~(QStyle::State_MouseOver | QStyle::State_HasFocus);
      if (index == currentIndex()) option.state |= QStyle::State_Sunken | QStyle::State_On;
      if (underMouse() && option.rect.contains(pointer)) option.state |= QStyle::State_MouseOver;
      painter.drawControl(QStyle::CE_PushButton, option);
    }
  }
};

class TPageControl : public QTabWidget {
 public:
  explicit TPageControl(QWidget* parent) : QTabWidget(parent) {
    auto* tabs = new TFlatTabBar(this);
    tabs->setDrawBase(false);
    tabs->setElideMode(Qt::ElideNone);
    tabs->setAttribute(Qt::WA_Hover);
    setTabBar(tabs);
  }
};

// A splitter handle that can take no room at all: the run panel and the
// address panel sit in one splitter, but only the handle below the address
// panel is meant to move.
class TSplitterHandle : public QSplitterHandle {
 public:
  using QSplitterHandle::QSplitterHandle;
  void SetNoRoom() {
    FNoRoom = true;
    setEnabled(false);
    updateGeometry();
  }
  QSize sizeHint() const override { return FNoRoom ? QSize(0, 0) : QSplitterHandle::sizeHint(); }

 private:
  bool FNoRoom = false;
};

class TSplitter : public QSplitter {
 public:
  using QSplitter::QSplitter;

 protected:
  QSplitterHandle* createHandle() override { return new TSplitterHandle(orientation(), this); }
};

// A control of the window definition: its name and its general-purpose
// number, which the form state file keeps.
template <typename T>
T* Make(const char* name, QWidget* parent) {
  auto* control = new T(parent);
  control->setObjectName(QString::fromLatin1(name));
  control->setProperty("Tag", 0);
  return control;
}

QLabel* MakeLabel(const char* name, QWidget* parent, int left, int top, const QString& text) {
  auto* label = Make<QLabel>(name, parent);
  label->setText(text);
  label->setTextFormat(Qt::PlainText);
  label->move(left, top);
  label->adjustSize();
  return label;
}

// A multi-line text box. What it copies, cuts or drags is its plain text
// only: the rich-text formats Qt adds (HTML, and markdown, which wraps long
// lines and drops characters at the wraps) would be pasted in its place by
// programs that prefer them.
class TMemo : public QPlainTextEdit {
 public:
  using QPlainTextEdit::QPlainTextEdit;

 protected:
  QMimeData* createMimeDataFromSelection() const override {
    auto* data = new QMimeData;
    // Blocks come separated by U+2029; the user's text has line breaks.
    data->setText(textCursor().selectedText().replace(QChar::ParagraphSeparator, QLatin1Char('\n')));
    return data;
  }
};

void SetUpTextBox(QPlainTextEdit* memo) {
  memo->setFont(TextBoxFont(13));
  // Tab moves the focus on, as in the one-line fields; Ctrl+Tab still
  // switches pages.
  memo->setTabChangesFocus(true);
  memo->setLineWrapMode(QPlainTextEdit::NoWrap);
  memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // The selection keeps its colours when the box loses the focus.
  QPalette palette = memo->palette();
  for (QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText}) {
    palette.setColor(QPalette::Inactive, role, palette.color(QPalette::Active, role));
  }
  memo->setPalette(palette);
}

QPushButton* MakeButton(const char* name, QWidget* parent, QRect place, const QString& caption,
                        const QString& hint = {}, const QString& picture = {}) {
  auto* button = Make<QPushButton>(name, parent);
  button->setGeometry(place);
  // Return and Enter press the focused button, as Space does; Qt does so by
  // itself only inside dialogs.
  button->setAutoDefault(true);
  button->setText(caption);
  if (!hint.isEmpty()) button->setToolTip(hint);
  if (!picture.isEmpty()) button->setIcon(QIcon(picture));
  return button;
}

template <typename TEdit = QLineEdit>
TEdit* MakeEdit(const char* name, QWidget* parent, QRect place, bool latinInput) {
  auto* edit = Make<TEdit>(name, parent);
  edit->setGeometry(place);
  // The input method starts closed; it can still be opened for Japanese text.
  if (latinInput) edit->setInputMethodHints(Qt::ImhPreferLatin);
  return edit;
}

// The run button's caption, which a run turns into "Stop".
QString BuildCaption() { return QStringLiteral(" Build <a href='http://...'> TAG"); }

const char* const SampleAddresses =
    "http://www.example.com/\n"
    "http://www.example.net/\n"
    "http://www.example.org/\n"
    "http://example.com/index.html\n"
    "http://example.net/index.html\n"
    "http://example.org/index.html\n";

// One line of the legend: the placeholder and its example in the window's
// language, in one column (the page's font has a fixed pitch).
QString LegendLine(const TPlaceholderRow& row) {
  const QString name = QString::fromLatin1(row.Name.data(), static_cast<qsizetype>(row.Name.size()));
  return name.leftJustified(15, QLatin1Char(' ')) + QCoreApplication::translate(PlaceholderContext, row.Legend);
}

}  // namespace

TMainForm::TMainForm(QWidget* parent) : QWidget(parent) {
  InitWindowResources();
  CreateControls();
  DescribeControls();
  ConnectHandlers();
  FormCreate();
}

TMainForm::~TMainForm() { FormDestroy(); }

bool TMainForm::Running() const { return FWorker.joinable(); }

// The window definition. The order of creation is the order in which the
// form state file walks the components: keep it.
void TMainForm::CreateControls() {
  setObjectName(QStringLiteral("MainForm"));
  setWindowTitle(ApplicationTitle());
  move(300, 195);
  resize(447, 358);
  setFont(ArialFont(12));

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(BorderWidth, BorderWidth, BorderWidth, BorderWidth);
  PageControl = Make<TPageControl>("PageControl", this);
  layout->addWidget(PageControl);
  CreateBuildPage();
  CreateConfigPage();

  // Over the right end of the tab row, outside the pages.
  BtnVersion = MakeButton("BtnVersion", this, {272, 0, 73, 25}, QStringLiteral("Version"),
                          tr("Show version information"), QStringLiteral(":/icons/version.svg"));
  BtnClose = MakeButton("BtnClose", this, {352, 0, 73, 25}, QStringLiteral("Quit"),
                        tr("End the program"), QStringLiteral(":/icons/close.svg"));

  ImageList1 = new TImageList(this);
  ImageList1->setObjectName(QStringLiteral("ImageList1"));
  ImageList1->setProperty("Tag", 0);
  ImageList1->Add(QIcon(QStringLiteral(":/icons/tab_build.svg")));
  ImageList1->Add(QIcon(QStringLiteral(":/icons/tab_config.svg")));
  for (int page = 0; page < PageControl->count(); ++page) {
    PageControl->setTabIcon(page, ImageList1->Image(page));
  }
}

// Page "BUILD": the run panel on top, the address panel below it, the handle
// and the result box under both. All three sit in Splitter1; the result box
// comes first among its children, as in the design order.
void TMainForm::CreateBuildPage() {
  TabSheet1 = Make<QWidget>("TabSheet1", nullptr);
  PageControl->addTab(TabSheet1, QStringLiteral("BUILD"));
  auto* layout = new QVBoxLayout(TabSheet1);
  layout->setContentsMargins(0, 0, 0, 0);

  Splitter1 = Make<TSplitter>("Splitter1", TabSheet1);
  Splitter1->setOrientation(Qt::Vertical);
  Splitter1->setHandleWidth(5);
  Splitter1->setChildrenCollapsible(false);
  layout->addWidget(Splitter1);

  MemoResult = Make<TMemo>("MemoResult", Splitter1);
  SetUpTextBox(MemoResult);
  CreateRunPanel(Splitter1);
  CreateSourcePanel(Splitter1);

  Splitter1->insertWidget(0, Panel1);
  Splitter1->insertWidget(1, Panel2);
  static_cast<TSplitterHandle*>(Splitter1->handle(1))->SetNoRoom();
  Splitter1->setStretchFactor(0, 0);
  Splitter1->setStretchFactor(1, 0);
  Splitter1->setStretchFactor(2, 1);
  Splitter1->setSizes({57, 104, 1000});
}

void TMainForm::CreateRunPanel(QWidget* parent) {
  Panel1 = Make<QFrame>("Panel1", parent);
  Panel1->setFixedHeight(57);
  Label17 = MakeLabel("Label17", Panel1, 0, 32, QStringLiteral("Format"));
  Label18 = MakeLabel("Label18", Panel1, 224, 40, QStringLiteral("Progress"));
  LblProgress = MakeLabel("LblProgress", Panel1, 288, 40, QStringLiteral("-/-"));
  BtnBuild = MakeButton("BtnBuild", Panel1, {0, 0, 201, 25},
                        BuildCaption(), tr("Make link tags"), QStringLiteral(":/icons/build.svg"));
  static const char* const names[] = {"RbtnFormat1", "RbtnFormat2", "RbtnFormat3", "RbtnFormat4"};
  for (int i = 0; i < 4; ++i) {
    RbtnFormat[i] = Make<QRadioButton>(names[i], Panel1);
    RbtnFormat[i]->setGeometry(48 + 32 * i, 32, 30, 17);
    RbtnFormat[i]->setText(QString::number(i + 1));
    RbtnFormat[i]->installEventFilter(this);  // templates show as plain text
  }
  RbtnFormat[0]->setChecked(true);
  ChkNotask = Make<QCheckBox>("ChkNotask", Panel1);
  ChkNotask->setGeometry(224, 3, 201, 14);
  ChkNotask->setText(QStringLiteral("Don't ask before Clear Clipboard"));
  ChkNotFromClipboard = Make<QCheckBox>("ChkNotFromClipboard", Panel1);
  ChkNotFromClipboard->setGeometry(224, 19, 201, 14);
  ChkNotFromClipboard->setText(QStringLiteral("Don't Paste from Clipboard"));
  ChkNotFromClipboard->setChecked(true);
}

void TMainForm::CreateSourcePanel(QWidget* parent) {
  Panel2 = Make<QFrame>("Panel2", parent);
  Panel2->setMinimumHeight(30);
  auto* layout = new QHBoxLayout(Panel2);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  Panel3 = Make<QFrame>("Panel3", Panel2);
  Panel3->setFixedWidth(81);
  BtnSelAll = MakeButton("BtnSelAll", Panel3, {8, 0, 73, 25}, QStringLiteral("SelectAll"));
  BtnClear = MakeButton("BtnClear", Panel3, {8, 32, 73, 25}, QStringLiteral("ClearAll"));

  MemoSource = Make<TMemo>("MemoSource", Panel2);
  SetUpTextBox(MemoSource);
  MemoSource->setPlainText(QString::fromLatin1(SampleAddresses));
  layout->addWidget(MemoSource, 1);
  layout->addWidget(Panel3);
}

// Page "CONFIG": the templates, the date row and the legend of the
// placeholders, all in the text boxes' font.
void TMainForm::CreateConfigPage() {
  TabSheet2 = Make<QWidget>("TabSheet2", nullptr);
  PageControl->addTab(TabSheet2, QStringLiteral("CONFIG"));
  TabSheet2->setFont(TextBoxFont(13));

  Label1 = MakeLabel("Label1", TabSheet2, 8, 8, tr("Output formats (placeholders below)"));
  static const char* const legendNames[] = {"Label2", "Label3", "Label4", "Label5", "Label6",
                                            "Label7", "Label8", "Label9", "Label19", "Label20"};
  static_assert(std::size(legendNames) == PlaceholderCount);
  // One line a placeholder, in the order of the core's table.
  for (std::size_t i = 0; i < LegendLabels.size(); ++i) {
    LegendLabels[i] =
        MakeLabel(legendNames[i], TabSheet2, 16, static_cast<int>(160 + 16 * i), LegendLine(Placeholders[i]));
  }
  static const char* const numberNames[] = {"Label12", "Label13", "Label14", "Label15"};
  for (int i = 0; i < 4; ++i) {
    FormatNumberLabels[i] = MakeLabel(numberNames[i], TabSheet2, 16, 36 + 24 * i,
                                      QString::number(i + 1) + QLatin1Char('.'));
  }
  Label16 = MakeLabel("Label16", TabSheet2, 240, 256, tr("※ #URL# if none"));
  Label10 = MakeLabel("Label10", TabSheet2, 16, 132, tr("Date at the end"));

  static const char* const formatNames[] = {"EditFormat1", "EditFormat2", "EditFormat3",
                                            "EditFormat4"};
  for (int i = 0; i < 4; ++i) {
    EditFormat[i] = MakeEdit<TTemplateEdit>(formatNames[i], TabSheet2, {40, 32 + 24 * i, 377, 21}, false);
  }
  EditDateFormat = MakeEdit("EditDateFormat", TabSheet2, {304, 128, 81, 21}, true);
  EditDateFormat->setText(QStringLiteral("YYYY/MM/DD"));
  ChkNotDate = Make<QCheckBox>("ChkNotDate", TabSheet2);
  ChkNotDate->setGeometry(200, 128, 65, 21);
  ChkNotDate->setText(tr("Omit"));
  EditLeftPar = MakeEdit("EditLeftPar", TabSheet2, {272, 128, 25, 21}, true);
  EditLeftPar->setText(QStringLiteral(":["));
  EditRightPar = MakeEdit("EditRightPar", TabSheet2, {392, 128, 25, 21}, true);
  EditRightPar->setText(QStringLiteral("]"));
  ChkRefresh = Make<QCheckBox>("ChkRefresh", TabSheet2);
  ChkRefresh->setGeometry(200, 192, 220, 16);
  ChkRefresh->setText(tr("Fetch every page again"));
}

// What a screen reader says of each control: its name and what it is for,
// in the window's language.
void TMainForm::DescribeControls() {
  struct TRow {
    QWidget* Control;
    QString Name, Description;
  };
  const TRow rows[] = {
      {PageControl, tr("Pages"), tr("The BUILD and CONFIG pages")},
      {TabSheet1, tr("BUILD page"), tr("Addresses, the run and its result")},
      {Splitter1, tr("Address and result boxes"), tr("Drag the bar to share the room between the two boxes")},
      {MemoResult, tr("Result"), tr("One output line for every address")},
      {Panel1, tr("Run controls"), tr("The Build button, the format and the options of the run")},
      {Label17, tr("Format"), tr("The template a run uses")},
      {Label18, tr("Progress"), tr("Progress of the run")},
      {LblProgress, tr("Progress"), tr("Lines done of lines given; after a run, how many failed")},
      {BtnBuild, tr("Build"), tr("Makes a link tag for every address; during a run, stops it")},
      {RbtnFormat[0], tr("Format 1"), tr("Use template 1")},
      {RbtnFormat[1], tr("Format 2"), tr("Use template 2")},
      {RbtnFormat[2], tr("Format 3"), tr("Use template 3")},
      {RbtnFormat[3], tr("Format 4"), tr("Use template 4")},
      {ChkNotask, tr("Don't ask"), tr("Start the run without the confirmation box")},
      {ChkNotFromClipboard, tr("Don't paste"), tr("Keep the address box instead of taking the clipboard's text")},
      {Panel2, tr("Addresses"), tr("The address box and its buttons")},
      {Panel3, tr("Address buttons"), tr("Select or clear the address box")},
      {BtnSelAll, tr("Select all"), tr("Select every address")},
      {BtnClear, tr("Clear all"), tr("Empty the address box")},
      {MemoSource, tr("Addresses"), tr("Web addresses, one a line")},
      {TabSheet2, tr("CONFIG page"), tr("The templates, the date and the placeholders")},
      {Label1, tr("Output formats"), tr("Heading of the templates")},
      {Label16, tr("Title stand-in"), tr("Without a title, the address stands in")},
      {Label10, tr("Date"), tr("Heading of the date options")},
      {EditDateFormat, tr("Date format"), tr("How the date is written, such as YYYY/MM/DD")},
      {ChkNotDate, tr("No date"), tr("Append no date")},
      {EditLeftPar, tr("Before the date"), tr("Text written before the date")},
      {EditRightPar, tr("After the date"), tr("Text written after the date")},
      {ChkRefresh, tr("Fetch every page again"), tr("Ask every server again, also for pages kept from earlier runs")},
      {BtnVersion, tr("Version"), tr("Show version information")},
      {BtnClose, tr("Quit"), tr("End the program")},
  };
  for (const TRow& row : rows) {
    row.Control->setAccessibleName(row.Name);
    row.Control->setAccessibleDescription(row.Description);
  }
  for (std::size_t i = 0; i < EditFormat.size(); ++i) {
    EditFormat[i]->setAccessibleName(tr("Template %1").arg(i + 1));
    EditFormat[i]->setAccessibleDescription(tr("The template of format %1, with placeholders").arg(i + 1));
    FormatNumberLabels[i]->setAccessibleName(tr("Template %1").arg(i + 1));
    FormatNumberLabels[i]->setAccessibleDescription(tr("Number of the template field"));
  }
  for (QLabel* legend : LegendLabels) {
    legend->setAccessibleName(legend->text().simplified());
    legend->setAccessibleDescription(tr("A placeholder and an example of its value"));
  }
}

void TMainForm::ConnectHandlers() {
  connect(BtnBuild, &QPushButton::clicked, this, &TMainForm::BtnBuildClick);
  connect(BtnSelAll, &QPushButton::clicked, this, &TMainForm::BtnSelAllClick);
  connect(BtnClear, &QPushButton::clicked, this, &TMainForm::BtnClearClick);
  connect(BtnVersion, &QPushButton::clicked, this, &TMainForm::BtnVersionClick);
  connect(BtnClose, &QPushButton::clicked, this, &TMainForm::BtnCloseClick);
  for (TTemplateEdit* edit : EditFormat) {
    connect(edit, &TTemplateEdit::ValueChanged, this, &TMainForm::EditFormat1Change);
  }
  LblProgress->installEventFilter(this);  // a click lists the failed lines
  // The start templates go through the coupling like any other change.
  for (std::size_t i = 0; i < EditFormat.size(); ++i) {
    EditFormat[i]->SetValue(QString::fromStdString(DefaultTemplates[i]));
    EditFormat[i]->setCursorPosition(0);  // shows the template's start
  }
}

void TMainForm::FormCreate() {
  // 1. The caption with the version.
  info::SetVersionCaption(this);

  // 2. No regular-expression object here: each fetch of a build run has its
  //    own TPageRetriever, and each retriever its own object.

  // 3. The first page.
  PageControl->setCurrentWidget(TabSheet1);

  // 4. The saved state, as the last step. Its setText calls emit
  //    textChanged, so EditFormat1Change carries restored templates into the
  //    hints of the format buttons.
  info::RestoreFormState(QString::fromStdString(info::SettingsFile()), this);

  // A place saved on another screen, at another scale, or the design's own
  // place on a small screen: the window comes up wholly on a screen there is.
  info::KeepOnScreen(this);
  info::PlaceWhenShown(this, [this] { info::KeepOnScreen(this); });
}

void TMainForm::FormDestroy() {
  // A run still going ends first, so that BtnBuild is enabled again before
  // its state is saved.
  StopRun();

  // 1. The saved state. This runs inside the destructor, so a file that
  //    cannot be written is reported here, as the standard error box would.
  //    After a close by a quit signal (a logout, a service manager) nobody
  //    may be there to answer a box: the message goes to standard error and
  //    the program ends with a failure status. So it does when such a signal
  //    closes the box.
  const auto report = [this](const QString& message) {
    if (!ClosedByQuitSignal(this))
      info::ShowMessageBox(message, ApplicationTitle(), QMessageBox::Ok, QMessageBox::Critical);
    if (ClosedByQuitSignal(this)) {
      std::fprintf(stderr, "%s: %s\n", ApplicationTitle().toUtf8().constData(), message.toUtf8().constData());
      ShutDownFailure = 1;
    }
  };
  try {
    info::SaveFormState(QString::fromStdString(info::SettingsFile()), this);
  } catch (const info::ESettingsUnwritable& error) {
    report(SettingsUnwritableText(error.FileName()));  // in the window's language
  } catch (const tagloom::EGeneralError& error) {
    report(QString::fromUtf8(error.what()));
  }

  // 2. Nothing else to free: the controls go with the window.
}

void TMainForm::closeEvent(QCloseEvent* event) {
  FClosing = true;
  StopRun();
  event->accept();
}

// A template begins with "<li>" or "<br>", which a tool tip would lay out as
// rich text; the format buttons show theirs as written.
// A very long template shows cut in its tool tip; the hint itself stays whole.
// The progress label lists the failed lines of the last run (and the cache's
// warnings) when clicked.
bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == LblProgress && event->type() == QEvent::MouseButtonRelease &&
      (!FFailures.empty() || !FCacheWarnings.empty()) &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
    ShowFailureList();
    return true;
  }
  auto* widget = qobject_cast<QWidget*>(watched);
  if (event->type() != QEvent::ToolTip || !widget || watched == LblProgress)
    return QWidget::eventFilter(watched, event);
  constexpr int ShownHint = 500;
  QString hint = widget->toolTip();
  if (hint.size() > ShownHint) hint = hint.left(ShownHint) + QChar(0x2026);
  if (hint.isEmpty()) {
    QToolTip::hideText();
  } else {
    QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(),
                       QStringLiteral("<p style='white-space:pre'>") + hint.toHtmlEscaped() +
                           QStringLiteral("</p>"),
                       widget);
  }
  return true;
}

// One handler for the four template fields: the field's whole text becomes
// the hint of the format button of the same number.
void TMainForm::EditFormat1Change() {
  auto* edit = qobject_cast<TTemplateEdit*>(sender());
  for (std::size_t i = 0; i < EditFormat.size(); ++i) {
    if (EditFormat[i] == edit) RbtnFormat[i]->setToolTip(edit->Value());
  }
}

void TMainForm::BtnSelAllClick() {
  MemoSource->selectAll();
  MemoSource->setFocus();
}

void TMainForm::BtnClearClick() { MemoSource->clear(); }

void TMainForm::BtnVersionClick() {
  // The About window, shown modally; returns when it is closed.
  info::ShowInfoForm();
}

void TMainForm::BtnCloseClick() { close(); }

void TMainForm::BtnBuildClick() {
  if (Running()) {
    StopClick();
    return;
  }
  if (FClosing) return;
  if (!ChkNotask->isChecked() &&
      info::ShowMessageBox(BuildConfirmText(), ApplicationTitle(),
                           QMessageBox::Yes | QMessageBox::No,
                           QMessageBox::Question) == QMessageBox::No) {
    return;
  }
  if (FClosing) return;  // closed while the box was up

  if (!ChkNotFromClipboard->isChecked()) PasteAddresses();
  TBuildOptions options = RunOptions();
  MemoResult->clear();
  std::vector<std::string> lines = SplitLines(MemoSource->toPlainText().toStdString());
  FGiven = lines.size();
  FDone = 0;
  ClearFailures();
  // Where each address stands, so that failures, which end in any order,
  // are listed in the order of the list.
  for (std::size_t i = lines.size(); i-- > 0;) FLinePlaces[QString::fromStdString(lines[i])].push_back(i);
  ShowProgress();
  StartRun(std::move(options), std::move(lines));
}

// The clipboard's text replaces the address list; without text on the
// clipboard the list stays.
void TMainForm::PasteAddresses() {
  if (QGuiApplication::clipboard()->text().isEmpty()) return;
  MemoSource->clear();
  MemoSource->paste();
}

std::string TMainForm::ChosenTemplate() const {
  std::array<bool, 4> checked{};
  for (std::size_t i = 0; i < RbtnFormat.size(); ++i) checked[i] = RbtnFormat[i]->isChecked();
  return RbtnFormat[ChosenFormat(checked)]->toolTip().toStdString();
}

TBuildOptions TMainForm::RunOptions() const {
  TBuildOptions options;
  options.Template = ChosenTemplate();
  options.Output.NotDate = ChkNotDate->isChecked();
  options.Output.LeftPar = EditLeftPar->text().toStdString();
  options.Output.DateFormat = EditDateFormat->text().toStdString();
  options.Output.RightPar = EditRightPar->text().toStdString();
  options.Transport = FTransport;
  options.Refresh = ChkRefresh->isChecked();
  return options;
}

void TMainForm::StartRun(TBuildOptions options, std::vector<std::string> lines) {
  // The reason of the line just built, on the run's thread, until the
  // progress event of that line names its address.
  auto failure = std::make_shared<http::TFailure>(http::TFailure::None);
  options.LineBuilder = [failure, templ = options.Template, output = options.Output](
                            const TPageInfo& info, const TDateTime& now, const TLocaleInfo& locale) {
    *failure = info.Failure;
    return BuildOutputLine(templ, info, output, now, locale);
  };
  FRun = std::make_unique<TBuildRun>(std::move(options));
  const std::uint64_t serial = ++FRunSerial;
  BtnBuild->setText(tr("Stop"));

  TBuildRun* run = FRun.get();
  FWorker = std::thread([this, run, serial, failure, lines = std::move(lines)] {
    // Lines come back to the window's thread through its event queue, in the
    // order Run hands them out.
    try {
      run->SetCache(WindowCache());
      run->Run(
          lines,
          [this, serial, &lines](std::size_t index, const std::string& line) {
            // A blank address line takes no line of the box (tagloom-cli
            // keeps its empty line, so that its output lines match its input).
            const bool blank = ClassifyAddressLine(lines[index]).Kind == TAddressKind::Blank;
            QMetaObject::invokeMethod(
                this,
                [this, serial, blank, text = QString::fromStdString(line)] { AppendResultLine(serial, text, blank); },
                Qt::QueuedConnection);
          },
          [this, serial, failure](std::size_t, std::size_t, const std::string& address) {
            if (*failure == http::TFailure::None) return;
            QMetaObject::invokeMethod(
                this,
                [this, serial, reason = *failure, text = QString::fromStdString(address)] {
                  AddFailure(serial, text, reason);
                },
                Qt::QueuedConnection);
            *failure = http::TFailure::None;
          });
    } catch (...) {
      // Only a failure to start the fetching threads gets here; the lines
      // handed out so far stay and the run ends as usual.
    }
    QMetaObject::invokeMethod(
        this, [this, serial, warnings = NewCacheWarnings()] { TakeCacheWarnings(serial, warnings); },
        Qt::QueuedConnection);
    QMetaObject::invokeMethod(this, [this, serial] { FinishRun(serial); }, Qt::QueuedConnection);
  });
}

std::shared_ptr<TPageCache> TMainForm::WindowCache() {
  std::lock_guard lock(FCacheMutex);
  if (!FCacheOpened) {
    FCacheOpened = true;
    TCacheOpening opening = TPageCache::Open(info::PageCacheFile());
    // Said once, on standard error and at the end of the run: the runs go
    // on without a cache.
    for (const TCacheWarning& warning : opening.Warnings) {
      std::fprintf(stderr, "Tagloom: %s\n", DescribeCacheWarning(warning).c_str());
    }
    FOpeningWarnings = std::move(opening.Warnings);
    FCache = std::move(opening.Cache);
  }
  return FCache;
}

std::vector<TCacheWarning> TMainForm::NewCacheWarnings() {
  std::lock_guard lock(FCacheMutex);
  std::vector<TCacheWarning> warnings = std::move(FOpeningWarnings);
  FOpeningWarnings.clear();
  if (FCache) {
    const std::vector<TCacheWarning> all = FCache->Warnings();
    warnings.insert(warnings.end(), all.begin() + static_cast<std::ptrdiff_t>(std::min(FCacheWarningsShown, all.size())),
                    all.end());
    FCacheWarningsShown = all.size();
  }
  return warnings;
}

void TMainForm::TakeCacheWarnings(std::uint64_t run, const std::vector<TCacheWarning>& warnings) {
  if (run != FRunSerial) return;
  for (const TCacheWarning& warning : warnings) FCacheWarnings.append(CacheWarningText(warning));
}

void TMainForm::AppendResultLine(std::uint64_t run, const QString& line, bool blank) {
  if (run != FRunSerial) return;
  if (!blank) InsertResultLine(line);
  ++FDone;
  ShowProgress();
}

void TMainForm::InsertResultLine(const QString& line) {
  // A page's title may bring its own line breaks; each becomes one break of
  // the box.
  QString text = line;
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  QTextCursor cursor(MemoResult->document());
  cursor.movePosition(QTextCursor::End);
  // Typed into meanwhile: the new line still starts on a line of its own.
  if (!MemoResult->document()->lastBlock().text().isEmpty()) cursor.insertText(QStringLiteral("\n"));
  cursor.insertText(text + QLatin1Char('\n'));
}

void TMainForm::FinishRun(std::uint64_t run) {
  if (run != FRunSerial || !FWorker.joinable()) return;
  FWorker.join();  // it has nothing left to do but return
  FRun.reset();
  MemoResult->selectAll();
  ShowRunEnd();
  FLinePlaces.clear();
  MemoResult->copy();
  BtnBuild->setText(BuildCaption());
  BtnBuild->setEnabled(true);
}

void TMainForm::StopClick() {
  // The run ends as soon as its fetches see the cancel; the lines done so
  // far come in and the run finishes as usual.
  BtnBuild->setEnabled(false);
  FRun->Cancel();
}

void TMainForm::AddFailure(std::uint64_t run, const QString& address, http::TFailure failure) {
  if (run != FRunSerial) return;
  // Each progress event names one line: of equal addresses, each takes the
  // first place not yet taken.
  std::size_t place = FGiven;
  const auto it = FLinePlaces.find(address);
  if (it != FLinePlaces.end() && !it->empty()) {
    place = it->back();
    it->pop_back();
  }
  const auto at = std::upper_bound(FFailures.begin(), FFailures.end(), place,
                                   [](std::size_t p, const TLineFailure& f) { return p < f.Place; });
  FFailures.insert(at, {address, failure, place});
}

void TMainForm::ClearFailures() {
  FFailures.clear();
  FCacheWarnings.clear();
  FLinePlaces.clear();
  LblProgress->setToolTip({});
  LblProgress->unsetCursor();
}

QStringList TMainForm::FailureLines() const {
  // The cache's warnings first: they concern the whole run.
  QStringList lines = FCacheWarnings;
  for (const TLineFailure& failure : FFailures)
    lines.append(failure.Address + QStringLiteral("  ") + FailureText(failure.Failure));
  return lines;
}

void TMainForm::ShowRunEnd() {
  const int count = static_cast<int>(FFailures.size());
  SetProgressText(count == 0 ? QStringLiteral("-/-") : tr("%n failed", nullptr, count));
  if (count == 0 && FCacheWarnings.empty()) return;
  // Every cache warning, then the first failed lines.
  constexpr int ListedInHint = 10;
  QStringList hint = FailureLines().mid(0, FCacheWarnings.size() + ListedInHint);
  if (count > ListedInHint) hint.append(tr("and %n more", nullptr, count - ListedInHint));
  LblProgress->setToolTip(hint.join(QLatin1Char('\n')));
  LblProgress->setCursor(Qt::PointingHandCursor);
}

void TMainForm::ShowFailureList() {
  QDialog list(this);
  list.setObjectName(QStringLiteral("FailureList"));
  list.setWindowTitle(tr("Failed lines"));
  auto* layout = new QVBoxLayout(&list);
  auto* text = new QPlainTextEdit(&list);
  text->setObjectName(QStringLiteral("FailureText"));
  text->setReadOnly(true);
  text->setLineWrapMode(QPlainTextEdit::NoWrap);
  text->setFont(TextBoxFont(13));
  text->setPlainText(FailureLines().join(QLatin1Char('\n')));
  text->setAccessibleName(tr("Failed lines"));
  text->setAccessibleDescription(tr("Each failed address with the reason"));
  layout->addWidget(text);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, &list);
  QPushButton* copy = buttons->addButton(tr("Copy"), QDialogButtonBox::ActionRole);
  copy->setObjectName(QStringLiteral("BtnCopyFailures"));
  copy->setAccessibleDescription(tr("Copy the list to the clipboard"));
  connect(copy, &QPushButton::clicked, text, [text] {
    QGuiApplication::clipboard()->setText(text->toPlainText());
  });
  connect(buttons, &QDialogButtonBox::rejected, &list, &QDialog::reject);
  layout->addWidget(buttons);
  list.resize(520, 300);
  list.exec();
}

void TMainForm::StopRun() {
  if (!FWorker.joinable()) return;
  ++FRunSerial;  // what the run still has queued is dropped
  FRun->Cancel();  // holds even when the worker has not reached Run yet
  FWorker.join();
  FRun.reset();
  BtnBuild->setText(BuildCaption());
  BtnBuild->setEnabled(true);
  SetProgressText(QStringLiteral("-/-"));
}

void TMainForm::ShowProgress() {
  // Addresses done, not lines of the box: a title may bring line breaks.
  SetProgressText(QStringLiteral("%1/%2").arg(FDone).arg(FGiven));
}

void TMainForm::SetProgressText(const QString& text) {
  LblProgress->setText(text);
  LblProgress->adjustSize();
}

}  // namespace tagloom
