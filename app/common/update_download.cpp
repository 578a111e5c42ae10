/*
 * Downloads a list of files with at most kParallel replies at work, each into a .part file beside
 * its target that takes the target's name once length and digest match. start refuses bad paths
 * and fills the places; when a file that held a place ends, the next one is fetched. Success and
 * failure both leave through fileDone, which counts open_ down to the finished signal. The list,
 * next_ and open_ are not reset, so an object serves one start call.
 */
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
  // The reply belongs to the network manager and can go before this record does; the pointer then
  // turns null.
  QPointer<QNetworkReply> reply;
  TimeSource::TimerId stall = 0;
  TimeSource::TimerId deadline = 0;
  bool started = false;  // holds one of the kParallel places
  bool done = false;
};

UpdateDownloads::UpdateDownloads(QNetworkAccessManager* network, QSslConfiguration tls, QObject* parent)
    : QObject(parent), network_(network), tls_(std::move(tls)) {}

UpdateDownloads::~UpdateDownloads() {
  // The timers' functions hold raw File pointers, so they are cancelled before the records are
  // freed.
  for (const auto& file : files_) {
    cancelTimer(file->stall);
    cancelTimer(file->deadline);
  }
}

std::chrono::milliseconds UpdateDownloads::deadlineFor(qint64 length) {
  // In milliseconds: 10 MiB is 10485760 * 1000 / 32768 = 320000, so 320 s. 1 MiB gives 32 s and is
  // raised to the 120 s minimum.
  const std::chrono::milliseconds scaled{length * 1000 / kFloorBytesPerSecond};
  return std::max<std::chrono::milliseconds>(kMinFileDeadline, scaled);
}

void UpdateDownloads::start(const QString& baseUrl, const QString& buildDir,
                            const QList<update_files::HashEntry>& files) {
  base_ = QUrl(baseUrl);
  buildDir_ = buildDir;
  QSet<QString> seen;
  for (const update_files::HashEntry& entry : files) {
    auto file = std::make_unique<File>();
    file->entry = entry;
    file->relative = update_files::safeRelativePath(entry.path).value_or(QString());
    files_.push_back(std::move(file));
  }
  // Set to the full count before any file can fail, because each fileDone takes one off. If every
  // path is refused, the last refusal emits finished(false) from within start.
  open_ = static_cast<int>(files_.size());
  if (open_ == 0) {
    Q_EMIT finished(true);
    return;
  }
  // Paths that cannot be fetched fail at once, before any download starts.
  for (const auto& file : files_) {
    if (file->relative.isEmpty()) {
      fileDone(file.get(), QStringLiteral("the path could reach outside the program folder"));
    } else if (seen.contains(file->relative.toLower())) {
      // Letter case is ignored, since such names are one file on some file systems. The first of
      // them is still fetched.
      fileDone(file.get(), QStringLiteral("the path is listed twice"));
    } else {
      seen.insert(file->relative.toLower());
    }
  }
  for (int i = 0; i < kParallel; ++i) {
    fetchNext();
  }
}

void UpdateDownloads::fetchNext() {
  while (next_ < files_.size()) {
    File* file = files_[next_++].get();
    // Files refused in start are passed over and use up no place.
    if (!file->done) {
      fetch(file);
      return;
    }
  }
}

void UpdateDownloads::fetch(File* file) {
  // Set before the first step that can fail, so that even a file whose folder cannot be made
  // passes its place on.
  file->started = true;
  const QString target = QDir(buildDir_).filePath(file->relative);
  if (!QDir().mkpath(QFileInfo(target).absolutePath())) {
    fileDone(file, QStringLiteral("cannot create its folder in ") + buildDir_);
    return;
  }
  file->part.setFileName(target + QStringLiteral(".part"));
  if (!file->part.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    fileDone(file, QStringLiteral("cannot write ") + file->part.fileName());
    return;
  }
  QUrl url = base_;
  // Decoded mode takes the name literally: a "#" or "%" in it is encoded as part of the path
  // instead of being read as URL syntax.
  url.setPath(base_.path(QUrl::FullyDecoded) + QLatin1Char('/') + file->relative, QUrl::DecodedMode);
  // The reply stays the network manager's child: it must not outlive the manager.
  QNetworkReply* reply = network_->get(verifiedRequest(url, tls_));
  reply->setReadBufferSize(kReadBuffer);
  file->reply = reply;
  const std::chrono::milliseconds deadline = deadlineFor(file->entry.length);
  file->deadline = after(deadline, this, [this, file, deadline] {
    fileDone(file, QStringLiteral("it did not arrive within %1 s").arg(deadline.count() / 1000));
  });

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
      // The status is 0 until the answer's headers are in.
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
    // Checked before writing, so the .part file never grows past the listed length.
    if (file->received > file->entry.length) {
      fileDone(file, QStringLiteral("it is longer than the %1 bytes listed").arg(file->entry.length));
      return false;
    }
    if (file->part.write(piece) != piece.size()) {
      fileDone(file, QStringLiteral("cannot write ") + file->part.fileName());
      return false;
    }
    file->hash.addData(piece);
    // Each piece restarts the stall wait but not the deadline, so a steady trickle still ends in
    // time.
    armStall();
    Q_EMIT progress(file->entry.path);
    return true;
  };

  connect(reply, &QNetworkReply::readyRead, this, [take] { take(); });
  connect(reply, &QNetworkReply::finished, this, [this, file, reply, take] {
    // Bytes may still be buffered when the reply finishes; they are taken before length and digest
    // are judged.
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
    // The bytes are forced to disk before the rename, so that the final name does not come to
    // stand for unwritten data.
    bool written = file->part.flush();
#ifdef Q_OS_UNIX
    written = written && ::fsync(file->part.handle()) == 0;
#endif
    file->part.close();
    const QString target = QDir(buildDir_).filePath(file->relative);
    // A replaced program keeps its mode (the runner stays executable). The name is a link to the
    // running build's file: removing the name leaves that file as it is.
    if (QFileInfo::exists(target)) {
      file->part.setPermissions(QFile::permissions(target));
      // QFile::rename does not overwrite, so the old name must go first, after its permissions
      // were read.
      QFile::remove(target);
    } else if (file->relative == QLatin1String("nestbay_display")) {
      file->part.setPermissions(file->part.permissions() | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther);
    }
    if (!written || !file->part.rename(target)) {
      fileDone(file, QStringLiteral("cannot put it in place in ") + buildDir_);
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
  cancelTimer(file->deadline);
  if (QNetworkReply* reply = file->reply) {
    // Aborting makes the reply emit finished; without the disconnect its handler would run again
    // for this file.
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
  // Only a file that held a place starts another. If refused files did so too, more than kParallel
  // would download at once.
  if (--open_ > 0) {
    // Not from inside the reply's signal: the next download starts on a later turn.
    if (file->started) {
      QMetaObject::invokeMethod(
          this, [this] { fetchNext(); }, Qt::QueuedConnection);
    }
    return;
  }
  Q_EMIT finished(!anyFailed_);
}

}  // namespace nestbay
