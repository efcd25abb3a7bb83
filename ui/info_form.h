#pragma once
// The About window: who the executable is, links to the maker and to the
// desktop, and the machine's and the process's figures, refreshed every
// 500 milliseconds.

#include <QDialog>
#include <QLabel>
#include <QString>
#include <string>

class QFrame;
class QTimer;

namespace info {

// A label that reports a click of the left button released over it.
class TLinkLabel : public QLabel {
  Q_OBJECT
 public:
  using QLabel::QLabel;
 signals:
  void clicked();

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
};

class TInfoForm : public QDialog {
  Q_OBJECT
 public:
  explicit TInfoForm(QWidget* parent = nullptr);

  // Refreshes the nine figure lines.
  void UpdateStatus();

  // Click handlers; the shared ones tell their senders apart by identity and
  // do nothing for any other sender.
  void LblExeNameClick(QObject* Sender);
  void lblURLClick(QObject* Sender);
  void Label1Click(QObject* Sender);
  void lblMailClick(QObject* Sender);
  void LblLaunchOnStartupClick(QObject* Sender);
  void LblOpenStartupClick(QObject* Sender);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void FormCreate();
  void DescribeControls();
  void FormKeyDown();
  void FormPaint();
  void FormShow();
  void Timer1Timer();

  // Sizes the panel to its visible labels with its border, and the window to the panel.
  void FitToContents();
  // Binds a link's click to a handler; an error out of the handler is shown
  // in an error box and the window stays open.
  void BindClick(TLinkLabel* label, void (TInfoForm::*handler)(QObject*));

  QFrame* PnlBack;
  QLabel* AppIcon;
  TLinkLabel* LblExeName;
  QLabel* LblEnvironment;
  QLabel* LblOsVersion;
  QLabel* LblPhys;
  QLabel* LblExeVersion;
  TLinkLabel* lblURL;
  TLinkLabel* lblMail;
  TLinkLabel* LblLaunchOnStartup;
  TLinkLabel* LblOpenStartup;
  TLinkLabel* LblLaunchOnDesktop;
  TLinkLabel* LblOpenFolderIn;
  TLinkLabel* LblLaunchOnSendTo;
  TLinkLabel* LblOpenSendTo;
  TLinkLabel* Label1;
  QLabel* LblFileDescription;
  QLabel* Label2;
  QLabel* Label3;
  QLabel* LblPageFile;
  QLabel* LblVirtual;
  QLabel* LblWorkingSetSize;
  QLabel* LblPageFaultCount;
  QLabel* LblPagefileUsage;
  QLabel* LblPagedPoolUsage;
  QLabel* LblNonPagedPoolUsage;
  QTimer* Timer1;
  QLabel* LblProcessTime;
  QLabel* LblThanks;
};

// The description the version block gives (resources/version.txt), in
// Japanese. A Japanese window shows it as it stands; any other words it in
// English. Any other value shows as it stands in both.
inline constexpr char VersionBlockDescription[] = "WebアドレスからHTMLリンクタグを作るツール";
QString DescriptionText(const std::string& value);

// Shows a new About window modally and destroys it when it is closed, also
// when showing it raises.
void ShowInfoForm();

}  // namespace info
