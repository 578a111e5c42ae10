#pragma once

#include "common/time_source.h"
#include "common/update_files.h"

#include <QNetworkRequest>
#include <QObject>
#include <QSslConfiguration>
#include <QUrl>

#include <chrono>

class QNetworkAccessManager;
class QNetworkReply;

namespace nestbay {

// Fetches the changed files of a build into the staging folder, all at once. A file counts only
// when its answer is status 200 and its length and digest match the hash list; then it takes its
// place in the staging folder. When every file has verified, the record that the set is complete
// is written last, so an install never sees a partial set.
class UpdateDownloads : public QObject {
  Q_OBJECT

 public:
  // A download that receives nothing for this long fails.
  static constexpr std::chrono::seconds kStallTimeout{60};

  UpdateDownloads(QNetworkAccessManager* network, QSslConfiguration tls, QObject* parent = nullptr);
  ~UpdateDownloads() override;

  // baseUrl: the build's "url"; stagingDir: the program folder's "update" folder.
  void start(const QString& baseUrl, const QString& stagingDir, qint64 build, const QList<update_files::HashEntry>& files);

 Q_SIGNALS:
  // A piece of the file arrived, or the file finished and verified.
  void progress(const QString& path);
  void failed(const QString& path, const QString& why);
  // Every file finished or failed; ok when all verified and the complete record is written.
  void finished(bool ok);

 private:
  struct File;
  void fetch(File* file);
  void fileDone(File* file, const QString& error);
  void writeCompleteRecord();

  QNetworkAccessManager* network_;
  QSslConfiguration tls_;
  QUrl base_;
  QString stagingDir_;
  qint64 build_ = 0;
  std::vector<std::unique_ptr<File>> files_;
  int open_ = 0;
  bool anyFailed_ = false;
};

// A GET over HTTPS with certificate verification, our extra authorities and the stall time-out.
QNetworkRequest verifiedRequest(const QUrl& url, const QSslConfiguration& tls);

}  // namespace nestbay
