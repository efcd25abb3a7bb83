#pragma once
// Stands in for the desktop's handlers in the About tests: installed with
// QDesktopServices::setUrlHandler, it keeps every address handed to it.

#include <QObject>
#include <QUrl>
#include <vector>

class UrlRecorder : public QObject {
  Q_OBJECT
 public:
  std::vector<QUrl> urls;
 public slots:
  void handle(const QUrl& url) { urls.push_back(url); }
};
