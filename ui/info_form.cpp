/*
 * Builds a modal dialog of labels placed at fixed coordinates on one panel, fills it from the
 * executable's version block and refreshes the memory, paging and time figures by timer. The
 * constructor creates, colours and binds the controls, describes them and starts the timer;
 * FormCreate comes last because it writes into controls that must already exist. Label texts go
 * through SetText, which resizes the label, and FitToContents then measures the visible labels to
 * size the panel and the window. A click travels from TLinkLabel::clicked through the lambda of
 * BindClick, which hands the label to the handler as its Sender. ShowInfoForm owns the form while
 * exec() runs.
 */
#include "ui/info_form.h"

#include <QApplication>
#include <QFrame>
#include <QKeyEvent>
#include <QPainter>
#include <QStyle>
#include <QTimer>
#include <exception>
#include <memory>

#include "sysinfo/about_texts.h"
#include "settings/app_paths.h"
#include "sysinfo/os_version.h"
#include "ui/fonts.h"
#include "ui/language.h"
#include "ui/message_box.h"
#include "ui/shell.h"
#include "sysinfo/sys_status.h"
#include "ui/version_caption.h"
#include "sysinfo/version_info.h"

namespace info {

namespace {

// The maker's places: data of this window.
constexpr char HomePage[] = "https://tagloom.example.org/";
constexpr char Handle[] = "(tagloom)";
// Serves as both the tool tip of Label1 and the target of its click: Label1Click opens whatever
// the tool tip holds.
constexpr char HandleSearch[] = "https://search.example.org/?q=tagloom";
constexpr char MailAddress[] = "tagloom@example.org";

// Pixels kept free on each side of the labels, so FitToContents adds it twice to the width and
// twice to the height.
constexpr int PanelBorder = 10;
constexpr int RefreshMs = 500;

// The colours group the lines: Navy for the maker's links, Maroon for the folder and shortcut
// links, Teal for the system's figures, Green for the process's own.
const QColor Navy(0, 0, 128);
const QColor Maroon(128, 0, 0);
const QColor Teal(0, 128, 128);
const QColor Green(0, 128, 0);

// The size is in pixels, not points, because the labels stand at pixel coordinates: a point size
// would grow with the screen's resolution setting and run into the next line.
QFont PixelFont(const char* family, int pixels) {
  QFont font{QString::fromLatin1(family)};
  font.setPixelSize(pixels);
  return font;
}

// No layout manages these labels, so each must be resized to its new text; otherwise a longer text
// would be cut off and FitToContents would measure the old size. Set the font first, since the
// size is taken from it.
void SetText(QLabel* label, const QString& text) {
  label->setText(text);
  label->adjustSize();
}

// Takes the string as UTF-8, which is how QString::fromStdString reads it.
void SetText(QLabel* label, const std::string& text) { SetText(label, QString::fromStdString(text)); }

// Changes a copy of the widget's palette, so that the other roles, such as the white background,
// stay as they were.
void SetColor(QWidget* widget, const QColor& color) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::WindowText, color);
  widget->setPalette(palette);
}

void SetBold(QWidget* widget) {
  QFont font = widget->font();
  font.setBold(true);
  widget->setFont(font);
}

// A clickable label: the hand cursor, and underlined unless told otherwise.
void SetLinkLook(QWidget* widget, bool underline = true) {
  widget->setCursor(Qt::PointingHandCursor);
  if (underline) {
    QFont font = widget->font();
    font.setUnderline(true);
    widget->setFont(font);
  }
}

// Label may be QLabel or TLinkLabel. The parent owns the result, and the label has no useful size
// until SetText or a fixed size gives it one.
template <class Label>
Label* MakeLabel(QWidget* parent, const char* name, int left, int top) {
  auto* label = new Label(parent);
  label->setObjectName(QString::fromLatin1(name));
  label->setTextFormat(Qt::PlainText);  // texts from files and figures are never markup
  label->move(left, top);
  return label;
}

// The file name alone, without its folder. It follows the file on disk, so a renamed executable
// changes the mail subject and the shortcut's name too.
std::string ExecutableName() { return ExtractFileName(ExecutablePath()); }

}  // namespace

// The comparison is exact: if the description in the version block and VersionBlockDescription
// differ by a single character, an English window shows the Japanese text.
QString DescriptionText(const std::string& value) {
  // The version block's description is written in Japanese; the English
  // window words it in English, keyed by that text. Any other value shows
  // as it stands.
  if (value == VersionBlockDescription && !tagloom::WindowIsJapanese())
    return TInfoForm::tr("A tool that makes HTML link tags from web addresses");
  return QString::fromStdString(value);
}

// Qt keeps sending mouse events to the widget that was pressed, even when the pointer has left it.
// The rect() test therefore lets the user cancel a click by dragging off the label before
// releasing the button.
void TLinkLabel::mouseReleaseEvent(QMouseEvent* event) {
  QLabel::mouseReleaseEvent(event);
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) emit clicked();
}

// With CustomizeWindowHint the window gets just the listed decorations: a title, a system menu and
// a close button, but no minimise or maximise button.
TInfoForm::TInfoForm(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint) {
  setObjectName(QStringLiteral("InfoForm"));
  // A starting size only; FitToContents replaces it with a fixed size before the window is first
  // shown.
  resize(357, 443);
  // The controls created below inherit this font and the white palette set next, except where they
  // are given their own.
  setFont(tagloom::ArialFont(13));
  QPalette white = palette();
  white.setColor(QPalette::Window, Qt::white);
  setPalette(white);
  // The window's own background is never erased; FormPaint paints it.
  setAttribute(Qt::WA_NoSystemBackground);

  PnlBack = new QFrame(this);
  PnlBack->setObjectName(QStringLiteral("PnlBack"));
  PnlBack->setFrameShape(QFrame::NoFrame);
  PnlBack->setGeometry(8, 8, 329, 417);
  PnlBack->setAutoFillBackground(true);  // white, like the window

  AppIcon = MakeLabel<QLabel>(PnlBack, "AppIcon", 8, 8);
  // Fixed, so that the icon takes its full room in the fitted panel whatever size the pixmap turns
  // out to have.
  AppIcon->setFixedSize(32, 32);

  LblFileDescription = MakeLabel<QLabel>(PnlBack, "LblFileDescription", 56, 6);
  LblFileDescription->setFont(PixelFont("Tahoma", 12));

  LblExeName = MakeLabel<TLinkLabel>(PnlBack, "LblExeName", 56, 16);
  LblExeName->setFont(tagloom::ArialFont(27));
  SetLinkLook(LblExeName, false);

  LblExeVersion = MakeLabel<QLabel>(PnlBack, "LblExeVersion", 56, 48);
  LblEnvironment = MakeLabel<QLabel>(PnlBack, "LblEnvironment", 56, 64);
  LblThanks = MakeLabel<QLabel>(PnlBack, "LblThanks", 56, 80);

  lblURL = MakeLabel<TLinkLabel>(PnlBack, "lblURL", 56, 104);
  Label1 = MakeLabel<TLinkLabel>(PnlBack, "Label1", 224, 104);
  lblMail = MakeLabel<TLinkLabel>(PnlBack, "lblMail", 56, 120);
  // The underline is set before the texts below, so that SetText measures the label with its final
  // font.
  for (TLinkLabel* link : {lblURL, Label1, lblMail}) {
    SetColor(link, Navy);
    SetLinkLook(link);
  }
  SetText(lblURL, QString::fromLatin1(HomePage));
  SetText(Label1, QString::fromLatin1(Handle));
  Label1->setToolTip(QString::fromLatin1(HandleSearch));
  SetText(lblMail, QString::fromLatin1(MailAddress));

  // The last four of these links share the rows at 240 and 256 with the paging file and virtual
  // memory lines. They are hidden below, and FitToContents leaves hidden labels out of its
  // measure.
  LblOpenFolderIn = MakeLabel<TLinkLabel>(PnlBack, "LblOpenFolderIn", 56, 144);
  LblLaunchOnDesktop = MakeLabel<TLinkLabel>(PnlBack, "LblLaunchOnDesktop", 56, 160);
  LblLaunchOnStartup = MakeLabel<TLinkLabel>(PnlBack, "LblLaunchOnStartup", 104, 240);
  LblOpenStartup = MakeLabel<TLinkLabel>(PnlBack, "LblOpenStartup", 288, 240);
  LblLaunchOnSendTo = MakeLabel<TLinkLabel>(PnlBack, "LblLaunchOnSendTo", 104, 256);
  LblOpenSendTo = MakeLabel<TLinkLabel>(PnlBack, "LblOpenSendTo", 288, 256);
  for (TLinkLabel* link :
       {LblOpenFolderIn, LblLaunchOnDesktop, LblLaunchOnStartup, LblOpenStartup, LblLaunchOnSendTo, LblOpenSendTo}) {
    SetColor(link, Maroon);
    SetLinkLook(link);
  }
  SetText(LblOpenFolderIn, QStringLiteral("Open Folder This Program Installed"));
  SetText(LblLaunchOnDesktop, QStringLiteral("Create Shortcut on \"Desktop\""));
  SetText(LblLaunchOnStartup, QStringLiteral("Create Shortcut into \"Startup\""));
  SetText(LblOpenStartup, QStringLiteral("(Open)"));
  SetText(LblLaunchOnSendTo, QStringLiteral("Create Shortcut into \"SendTo\""));
  SetText(LblOpenSendTo, QStringLiteral("(Open)"));
  // Never shown; their actions are there all the same.
  for (QWidget* hidden : {LblLaunchOnStartup, LblOpenStartup, LblLaunchOnSendTo, LblOpenSendTo}) hidden->hide();

  Label2 = MakeLabel<QLabel>(PnlBack, "Label2", 8, 192);
  SetColor(Label2, Teal);
  SetBold(Label2);
  Label2->setAutoFillBackground(true);
  SetText(Label2, QStringLiteral("System Information"));
  LblOsVersion = MakeLabel<QLabel>(PnlBack, "LblOsVersion", 16, 208);
  LblPhys = MakeLabel<QLabel>(PnlBack, "LblPhys", 16, 224);
  LblPageFile = MakeLabel<QLabel>(PnlBack, "LblPageFile", 16, 240);
  LblVirtual = MakeLabel<QLabel>(PnlBack, "LblVirtual", 16, 256);
  for (QLabel* line : {LblOsVersion, LblPhys, LblPageFile, LblVirtual}) SetColor(line, Teal);

  Label3 = MakeLabel<QLabel>(PnlBack, "Label3", 8, 272);
  SetColor(Label3, Green);
  SetBold(Label3);
  SetText(Label3, QStringLiteral("Process Information"));
  LblWorkingSetSize = MakeLabel<QLabel>(PnlBack, "LblWorkingSetSize", 16, 288);
  LblPageFaultCount = MakeLabel<QLabel>(PnlBack, "LblPageFaultCount", 16, 304);
  LblPagefileUsage = MakeLabel<QLabel>(PnlBack, "LblPagefileUsage", 16, 320);
  LblPagedPoolUsage = MakeLabel<QLabel>(PnlBack, "LblPagedPoolUsage", 16, 336);
  LblNonPagedPoolUsage = MakeLabel<QLabel>(PnlBack, "LblNonPagedPoolUsage", 16, 352);
  LblProcessTime = MakeLabel<QLabel>(PnlBack, "LblProcessTime", 16, 368);
  for (QLabel* line : {LblWorkingSetSize, LblPageFaultCount, LblPagefileUsage, LblPagedPoolUsage,
                       LblNonPagedPoolUsage, LblProcessTime})
    SetColor(line, Green);

  BindClick(LblExeName, &TInfoForm::LblExeNameClick);
  BindClick(lblURL, &TInfoForm::lblURLClick);
  BindClick(Label1, &TInfoForm::Label1Click);
  BindClick(lblMail, &TInfoForm::lblMailClick);
  // These links share one handler, which picks the folder by label. A link added here needs a
  // branch there as well, or its click does nothing.
  for (TLinkLabel* link : {LblLaunchOnDesktop, LblLaunchOnStartup, LblLaunchOnSendTo})
    BindClick(link, &TInfoForm::LblLaunchOnStartupClick);
  for (TLinkLabel* link : {LblOpenFolderIn, LblOpenStartup, LblOpenSendTo})
    BindClick(link, &TInfoForm::LblOpenStartupClick);

  DescribeControls();

  // Starting it before FormCreate is harmless to the order: ticks are delivered by the event loop,
  // which exec() runs after the constructor has returned.
  Timer1 = new QTimer(this);
  Timer1->setObjectName(QStringLiteral("Timer1"));
  Timer1->setInterval(RefreshMs);
  connect(Timer1, &QTimer::timeout, this, &TInfoForm::Timer1Timer);
  Timer1->start();

  FormCreate();
}

// What a screen reader says of each control, in the window's language.
void TInfoForm::DescribeControls() {
  struct TRow {
    QWidget* Control;
    QString Name, Description;
  };
  // The tr() calls run when this table is built, so the translator must be installed before the
  // form is created. Each Control must exist by then too, as the loop below uses it unchecked.
  const TRow rows[] = {
      {PnlBack, tr("About Tagloom"), tr("The program, its links and the figures of the system")},
      {AppIcon, tr("Icon"), tr("The program's icon")},
      {LblFileDescription, tr("Description"), tr("What the program does")},
      {LblExeName, tr("Program file"), tr("Click to show the program file's properties")},
      {LblExeVersion, tr("Version"), tr("The program's version")},
      {LblEnvironment, tr("Build environment"), tr("What the program was built with")},
      {LblThanks, tr("Thanks"), tr("Thanks of the maker")},
      {lblURL, tr("Home page"), tr("Click to open the maker's home page")},
      {Label1, tr("Handle"), tr("Click to search the web for the maker's handle")},
      {lblMail, tr("Mail"), tr("Click to write to the maker")},
      {LblOpenFolderIn, tr("Open folder"), tr("Open the folder the program is in")},
      {LblLaunchOnDesktop, tr("Desktop shortcut"), tr("Create a shortcut to the program on the desktop")},
      {LblLaunchOnStartup, tr("Startup shortcut"), tr("Create a shortcut that starts the program at log-in")},
      {LblOpenStartup, tr("Open startup folder"), tr("Open the folder of the programs started at log-in")},
      {LblLaunchOnSendTo, tr("Send-to shortcut"), tr("Create a shortcut in the send-to folder")},
      {LblOpenSendTo, tr("Open send-to folder"), tr("Open the send-to folder")},
      {Label2, tr("System information"), tr("Heading of the system's figures")},
      {LblOsVersion, tr("Operating system"), tr("The operating system and its version")},
      {LblPhys, tr("Physical memory"), tr("Free and total physical memory")},
      {LblPageFile, tr("Paging file"), tr("Free and total paging file")},
      {LblVirtual, tr("Virtual memory"), tr("Free and total virtual memory")},
      {Label3, tr("Process information"), tr("Heading of the program's own figures")},
      {LblWorkingSetSize, tr("Memory usage"), tr("Memory the program uses now and at most")},
      {LblPageFaultCount, tr("Page faults"), tr("Page faults of the program")},
      {LblPagefileUsage, tr("Paging file usage"), tr("Paging file the program uses now and at most")},
      {LblPagedPoolUsage, tr("Paged pool usage"), tr("Paged pool the program uses now and at most")},
      {LblNonPagedPoolUsage, tr("Non-paged pool usage"), tr("Non-paged pool the program uses now and at most")},
      {LblProcessTime, tr("Process time"), tr("Kernel, user and elapsed time of the program")},
  };
  for (const TRow& row : rows) {
    row.Control->setAccessibleName(row.Name);
    row.Control->setAccessibleDescription(row.Description);
  }
}

// Fills in what stays the same while the window is open, then sizes and centres it. Centring comes
// after fitting because the position depends on the final size.
void TInfoForm::FormCreate() {
  const std::string exe = ExecutablePath();
  SetVersionCaption(this);
  SetText(LblFileDescription, DescriptionText(GetVersionInfoValue("FileDescription", exe)));
  SetText(LblExeName, ExtractFileName(exe));
  QIcon icon = QApplication::windowIcon();
  // Without an application icon the style's computer icon stands in, so the icon's place is not
  // left blank.
  if (icon.isNull()) icon = style()->standardIcon(QStyle::SP_ComputerIcon);
  AppIcon->setPixmap(icon.pixmap(32, 32));
  // This already fits the panel once, but the version texts set below can widen it, hence the
  // second FitToContents before centring.
  UpdateStatus();
  SetText(LblOsVersion, OsVersionLabelText(OSVersionText()));
  SetText(LblExeVersion, "Ver." + GetVersionInfoValue("FileVersion", exe));
  SetText(LblEnvironment, GetVersionInfoValue("DeveropEnvironment", exe));
  SetText(LblThanks, GetVersionInfoValue("Thanks", exe));
  FitToContents();
  CenterInWorkArea(this);
  // Once more when the frame is known: the place is that of the outer frame.
  PlaceWhenShown(this, [this] {
    FitToContents();
    CenterInWorkArea(this);
  });
}

// Takes all three readings first and then writes the lines, so one refresh shows figures read at
// nearly the same moment. Both FormCreate and the timer come through here.
void TInfoForm::UpdateStatus() {
  const TStatusLines lines =
      FormatStatusLines(ReadMemoryStatus(), ReadProcessMemoryCounters(), ReadProcessTimes());
  SetText(LblPhys, lines.Phys);
  SetText(LblPageFile, lines.PageFile);
  SetText(LblVirtual, lines.Virtual);
  SetText(LblWorkingSetSize, lines.WorkingSetSize);
  SetText(LblPageFaultCount, lines.PageFaultCount);
  SetText(LblPagefileUsage, lines.PagefileUsage);
  SetText(LblPagedPoolUsage, lines.PagedPoolUsage);
  SetText(LblNonPagedPoolUsage, lines.NonPagedPoolUsage);
  SetText(LblProcessTime, lines.ProcessTime);
  // The panel stays fitted to its lines as they grow and shrink.
  FitToContents();
}

// Can be repeated at will: the labels are moved only by what the border lacks. With the topmost
// label at 6 and the leftmost at 8, the first call shifts everything by (2, 4); the next finds the
// corner at (10, 10) and shifts by (0, 0).
void TInfoForm::FitToContents() {
  QRect box;
  const auto children = PnlBack->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
  // Asks isHidden() rather than isVisible(), because before the window is shown no child counts as
  // visible and the box would stay empty.
  for (const QWidget* child : children)
    if (!child->isHidden()) box |= child->geometry();
  const QPoint shift = QPoint(PanelBorder, PanelBorder) - box.topLeft();
  // Hidden labels move along too, so they keep their place relative to the visible ones.
  for (QWidget* child : children) child->move(child->pos() + shift);
  // A box of 300 by 380 gives a panel of 320 by 400.
  PnlBack->setGeometry(0, 0, box.width() + 2 * PanelBorder, box.height() + 2 * PanelBorder);
  // No larger than the screen's available area: a smaller screen (or a large
  // scale) shows the top of the panel, title bar and close box on the screen.
  setFixedSize(PnlBack->size().boundedTo(LargestClientSize(this)));
}

// The label is captured and passed on as Sender, since the shared handlers compare it with the
// form's members. Exceptions are caught here because Qt does not support letting them pass through
// its event loop.
void TInfoForm::BindClick(TLinkLabel* label, void (TInfoForm::*handler)(QObject*)) {
  connect(label, &TLinkLabel::clicked, this, [this, label, handler] {
    try {
      (this->*handler)(label);
    } catch (const std::exception& e) {
      ShowErrorBox(this, QString::fromStdString(e.what()));
    }
  });
}

// Stopping and restarting makes the interval count from the end of a refresh, so a slow reading
// delays the next tick instead of crowding it.
void TInfoForm::Timer1Timer() {
  Timer1->stop();
  UpdateStatus();
  Timer1->start();
}

void TInfoForm::LblExeNameClick(QObject* /*Sender*/) { ShowProperties(ExecutablePath()); }

void TInfoForm::lblURLClick(QObject* /*Sender*/) { ShellOpen(lblURL->text().toStdString()); }

// The cast gives null for a null sender or one that is not a widget, and then nothing is opened.
void TInfoForm::Label1Click(QObject* Sender) {
  if (auto* widget = qobject_cast<QWidget*>(Sender)) ShellOpen(widget->toolTip().toStdString());
}

void TInfoForm::lblMailClick(QObject* /*Sender*/) {
  // Nothing of the address or the subject is escaped here.
  ShellOpen("MailTo:" + lblMail->text().toStdString() + "?subject=from [" + ExecutableName() + "] user");
}

// The folder depends on which label was clicked. An unknown sender returns before the icon is
// provided, so nothing is written for it.
void TInfoForm::LblLaunchOnStartupClick(QObject* Sender) {
  std::string folder;
  if (Sender == LblLaunchOnDesktop)
    folder = GetDesktopFolder();
  else if (Sender == LblLaunchOnStartup)
    folder = GetStartupFolder();
  else if (Sender == LblLaunchOnSendTo)
    folder = GetSendToFolder();
  else
    return;
  // Comes before CreateShortcut, so that the icon is provided by the time the shortcut refers to
  // it.
  ProvideAppIcon();  // the icon the shortcut names
  CreateShortcut(ExecutablePath(), folder, RemoveExtension(ExecutableName()));
}

void TInfoForm::LblOpenStartupClick(QObject* Sender) {
  if (Sender == LblOpenFolderIn)
    ShellOpen(DirectoryPart(ExecutablePath()));
  else if (Sender == LblOpenStartup)
    ShellOpen(GetStartupFolder());
  else if (Sender == LblOpenSendTo)
    ShellOpen(GetSendToFolder());
}

// The event is not passed on to QDialog, so its own handling of Escape and Enter does not run;
// both close the window like any other key.
void TInfoForm::keyPressEvent(QKeyEvent* /*event*/) { FormKeyDown(); }

// Any key closes the window, whatever it is and whatever the shift state.
void TInfoForm::FormKeyDown() { close(); }

void TInfoForm::paintEvent(QPaintEvent* /*event*/) { FormPaint(); }

// Fills the whole window, since Qt does not erase it first. PnlBack starts at (0, 0) and
// FitToContents makes the window no larger than the panel, so the panel covers the black.
void TInfoForm::FormPaint() {
  QPainter painter(this);
  painter.fillRect(rect(), Qt::black);
}

// The base class goes first, so that QDialog finishes its own work on showing before FormShow
// runs.
void TInfoForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  FormShow();
}

void TInfoForm::FormShow() {
  // Here the task-bar entry is the main window's own, not that of a hidden
  // application window, and the desktops offer no call that hides a window's
  // entry while the window stays; so nothing is hidden. The About window is a
  // dialog of the active window and brings no entry of its own.
}

// With no active window the dialog simply has no parent. With one, deleting the form through the
// unique_ptr also takes it off the parent's list of children, so it is not deleted a second time.
void ShowInfoForm() {
  const auto form = std::make_unique<TInfoForm>(QApplication::activeWindow());
  form->exec();
}

}  // namespace info
