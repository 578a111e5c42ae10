#include "common/update_download.h"

#include "common/json.h"
#include "common/log.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QSaveFile>
#include <QSet>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace nestbay {

QNetworkRequest verifiedRequest(const QUrl& url, const QSslConfiguration& tls) {
  QNetworkRequest request(url);
  request.setSslConfiguration(tls);
  // Redirects only to where TLS still protects the answer.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
  return request;
}

struct UpdateDownloads::File {
  update_files::HashEntry entry;
  QString relative;  // "/" separated; empty when the listed path is not safe
  QFile part;
  QCryptographicHash hash{QCryptographicHash::Blake2b_512};
  qint64 received = 0;
  QPointer<QNetworkReply> reply;
  TimeSource::TimerId stall = 0;
  bool done = false;
};

UpdateDownloads::UpdateDownloads(QNetworkAccessManager* network, QSslConfiguration tls, QObject* parent)
    : QObject(parent), network_(network), tls_(std::move(tls)) {}

UpdateDownloads::~UpdateDownloads() {
  for (const auto& file : files_) {
    cancelTimer(file->stall);
  }
}

void UpdateDownloads::start(const QString& baseUrl, const QString& stagingDir, qint64 build,
                            const QList<update_files::HashEntry>& files) {
  base_ = QUrl(baseUrl);
  stagingDir_ = stagingDir;
  build_ = build;
  QSet<QString> seen;
  for (const update_files::HashEntry& entry : files) {
    auto file = std::make_unique<File>();
    file->entry = entry;
    file->relative = update_files::safeRelativePath(entry.path).value_or(QString());
    files_.push_back(std::move(file));
  }
  open_ = static_cast<int>(files_.size());
  if (open_ == 0) {
    Q_EMIT finished(true);
    return;
  }
  for (const auto& file : files_) {
    if (file->relative.isEmpty()) {
      fileDone(file.get(), QStringLiteral("the path could reach outside the program folder"));
    } else if (seen.contains(file->relative.toLower())) {
      fileDone(file.get(), QStringLiteral("the path is listed twice"));
    } else {
      seen.insert(file->relative.toLower());
      fetch(file.get());
    }
  }
}

void UpdateDownloads::fetch(File* file) {
  const QString target = QDir(stagingDir_).filePath(file->relative);
  if (!QDir().mkpath(QFileInfo(target).absolutePath())) {
    fileDone(file, QStringLiteral("cannot create its folder in ") + stagingDir_);
    return;
  }
  file->part.setFileName(target + QStringLiteral(".part"));
  if (!file->part.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    fileDone(file, QStringLiteral("cannot write ") + file->part.fileName());
    return;
  }
  QUrl url = base_;
  url.setPath(base_.path(QUrl::FullyDecoded) + QLatin1Char('/') + file->relative, QUrl::DecodedMode);
  // The reply stays the network manager's child: it must not outlive the manager.
  QNetworkReply* reply = network_->get(verifiedRequest(url, tls_));
  file->reply = reply;

  auto armStall = [this, file] {
    cancelTimer(file->stall);
    file->stall = after(kStallTimeout, this, [this, file] {
      fileDone(file, QStringLiteral("nothing arrived for %1 s").arg(kStallTimeout.count()));
    });
  };
  armStall();

  auto take = [this, file, reply, armStall] {
    if (file->done) {
      return false;
    }
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status != 200) {
      if (status != 0) {
        fileDone(file, QStringLiteral("the host answered status %1").arg(status));
        return false;
      }
      return true;  // no answer yet; finished tells why
    }
    const QByteArray piece = reply->readAll();
    if (piece.isEmpty()) {
      return true;
    }
    file->received += piece.size();
    if (file->received > file->entry.length) {
      fileDone(file, QStringLiteral("it is longer than the %1 bytes listed").arg(file->entry.length));
      return false;
    }
    if (file->part.write(piece) != piece.size()) {
      fileDone(file, QStringLiteral("cannot write ") + file->part.fileName());
      return false;
    }
    file->hash.addData(piece);
    armStall();
    Q_EMIT progress(file->entry.path);
    return true;
  };

  connect(reply, &QNetworkReply::readyRead, this, [take] { take(); });
  connect(reply, &QNetworkReply::finished, this, [this, file, reply, take] {
    if (!take()) {
      return;
    }
    if (reply->error() != QNetworkReply::NoError) {
      fileDone(file, reply->errorString());
      return;
    }
    if (file->received != file->entry.length) {
      fileDone(file, QStringLiteral("it is %1 bytes, listed %2").arg(file->received).arg(file->entry.length));
      return;
    }
    if (QString::fromLatin1(file->hash.result().toBase64()) != file->entry.calculatedHash) {
      fileDone(file, QStringLiteral("its digest differs from the hash list"));
      return;
    }
    bool written = file->part.flush();
#ifdef Q_OS_UNIX
    written = written && ::fsync(file->part.handle()) == 0;
#endif
    file->part.close();
    const QString target = QDir(stagingDir_).filePath(file->relative);
    QFile::remove(target);
    if (!written || !file->part.rename(target)) {
      fileDone(file, QStringLiteral("cannot put it in place in ") + stagingDir_);
      return;
    }
    Q_EMIT progress(file->entry.path);
    fileDone(file, QString());
  });
}

void UpdateDownloads::fileDone(File* file, const QString& error) {
  if (file->done) {
    return;
  }
  file->done = true;
  cancelTimer(file->stall);
  if (QNetworkReply* reply = file->reply) {
    reply->disconnect(this);
    // Not from inside the reply's own signal: Qt reports its error twice then.
    if (reply->isRunning()) {
      QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection);
    }
    reply->deleteLater();
  }
  if (!error.isEmpty()) {
    anyFailed_ = true;
    if (file->part.isOpen()) {
      file->part.close();
    }
    if (!file->part.fileName().isEmpty()) {
      file->part.remove();
    }
    log(QStringLiteral("Update: %1 failed: %2").arg(file->entry.path, error));
    Q_EMIT failed(file->entry.path, error);
  }
  if (--open_ > 0) {
    return;
  }
  if (!anyFailed_) {
    writeCompleteRecord();
  }
  Q_EMIT finished(!anyFailed_);
}

void UpdateDownloads::writeCompleteRecord() {
  Json record = Json::object();
  record["build"] = build_;
  Json list = Json::array();
  for (const auto& file : files_) {
    Json item = Json::object();
    item["path"] = file->relative.toStdString();
    item["calculatedHash"] = file->entry.calculatedHash.toStdString();
    item["length"] = file->entry.length;
    list.push_back(std::move(item));
  }
  record["files"] = std::move(list);
  QSaveFile out(QDir(stagingDir_).filePath(QLatin1String(update_files::kCompleteRecord)));
  const QByteArray text = QByteArray::fromStdString(record.dump());
  if (!out.open(QIODevice::WriteOnly) || out.write(text) != text.size() || !out.commit()) {
    anyFailed_ = true;
    log(QStringLiteral("Update: cannot record the complete set in %1: %2").arg(stagingDir_, out.errorString()));
    Q_EMIT failed(QString(), out.errorString());
  }
}

}  // namespace nestbay
