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

// Fetches the changed files of a build into the new build's folder, a few at a time: a file is
// opened only while it downloads, so a build of thousands of changed files stays far below the
// open-file limit. A file counts only when its answer is status 200 and its length and digest
// match the hash list; then it replaces, by rename, what the folder held under its name.
class UpdateDownloads : public QObject {
  Q_OBJECT

 public:
  // A download that receives nothing for this long fails.
  static constexpr std::chrono::seconds kStallTimeout{60};
  // A file's whole download must end within its listed length at the floor rate, and never has
  // less than the minimum.
  static constexpr std::chrono::seconds kMinFileDeadline{120};
  static constexpr qint64 kFloorBytesPerSecond = 32 * 1024;
  static constexpr int kParallel = 8;
  // What a reply may hold unread; the rest waits in the socket.
  static constexpr qint64 kReadBuffer = 256 * 1024;

  static std::chrono::milliseconds deadlineFor(qint64 length);

  UpdateDownloads(QNetworkAccessManager* network, QSslConfiguration tls, QObject* parent = nullptr);
  ~UpdateDownloads() override;

  // baseUrl: the build's "url"; buildDir: the new build's folder.
  void start(const QString& baseUrl, const QString& buildDir, const QList<update_files::HashEntry>& files);

 Q_SIGNALS:
  // A piece of the file arrived, or the file finished and verified.
  void progress(const QString& path);
  void failed(const QString& path, const QString& why);
  // Every file finished or failed; ok when all verified.
  void finished(bool ok);

 private:
  struct File;
  void fetchNext();
  void fetch(File* file);
  void fileDone(File* file, const QString& error);

  QNetworkAccessManager* network_;
  QSslConfiguration tls_;
  QUrl base_;
  QString buildDir_;
  std::vector<std::unique_ptr<File>> files_;
  std::size_t next_ = 0;  // the next file to fetch
  int open_ = 0;          // files not yet finished or failed
  bool anyFailed_ = false;
};

// A GET over HTTPS with certificate verification and our extra authorities.
QNetworkRequest verifiedRequest(const QUrl& url, const QSslConfiguration& tls);

}  // namespace nestbay
