#pragma once
// Stands in for the desktop's handlers in the About tests: installed with
// QDesktopServices::setUrlHandler, it keeps every address handed to it.

#include <QObject>
#include <QUrl>
#include <vector>

class TUrlRecorder : public QObject {
  Q_OBJECT
 public:
  std::vector<QUrl> FUrls;
 public slots:
  void Handle(const QUrl& url) { FUrls.push_back(url); }
};
