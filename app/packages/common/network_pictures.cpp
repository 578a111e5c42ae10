/*
 * Loads pictures over HTTPS for the views and hands each caller a small decoded square. A request
 * goes from fetch through download and decode to finish, which settles the address's entry and
 * runs everyone waiting on it. The entries are touched on the cache's own thread only; the decoder
 * thread gets bytes and sends an image back through the event loop. When a load fails, the offline
 * board's kept picture stands in if there is one.
 */
#include "packages/common/network_pictures.h"

#include "common/log.h"
#include "common/offline_board.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImageReader>
#include <QNetworkReply>
#include <QQmlEngine>

#include <algorithm>

namespace nestbay {

VerifiedNetworkAccess::VerifiedNetworkAccess(const QSslConfiguration& tls, QObject* parent)
    : QNetworkAccessManager(parent), tls_(tls) {}

QNetworkReply* VerifiedNetworkAccess::createRequest(Operation op, const QNetworkRequest& request, QIODevice* data) {
  QNetworkRequest verified(request);
  // Replaces whatever TLS configuration the caller's request had, so no request made through this
  // manager can bring its own.
  verified.setSslConfiguration(tls_);
  return QNetworkAccessManager::createRequest(op, verified, data);
}

PictureCache::PictureCache(QNetworkAccessManager* network, QObject* parent) : QObject(parent), network_(network) {
  decoder_.setMaxThreadCount(1);
}

// Decodes not begun are dropped; the pool waits for one under way, whose result then finds the
// cache gone.
PictureCache::~PictureCache() { decoder_.clear(); }

// One entry per address carries the state. A second caller during a load joins the waiters instead
// of starting another download. A failure at 10:00 still answers with the null picture at 10:29;
// from 10:30 the switch falls through and the same entry is loaded again.
void PictureCache::fetch(const QUrl& url, QObject* receiver, Done done) {
  auto found = entries_.find(url);
  if (found != entries_.end()) {
    Entry& entry = *found;
    entry.lastUsed = ++uses_;
    switch (entry.state) {
      case State::Ready:
        done(entry.image);
        return;
      case State::Loading:
        entry.waiters.push_back({receiver, std::move(done)});
        return;
      case State::Failed:
        if (utcNow() < entry.failedAt.addMSecs(kFailureHold.count())) {
          done(QImage());
          return;
        }
        break;
    }
  }
  Entry& entry = entries_[url];
  entry.state = State::Loading;
  entry.lastUsed = ++uses_;
  // Queued before the address check, because finish answers through the waiters on the refusal
  // path too.
  entry.waiters.push_back({receiver, std::move(done)});
  if (url.scheme() != QLatin1String("https") || url.host().isEmpty()) {
    // The address comes from outside; nothing but a picture host over verified TLS is asked.
    finish(url, QImage(), QStringLiteral("only HTTPS addresses are loaded"));
    return;
  }
  download(url);
}

void PictureCache::download(const QUrl& url) {
  ++downloads_;
  QNetworkRequest request(url);
  // Follows no redirect from HTTPS down to plain HTTP, so the scheme check made in fetch holds for
  // the whole chain.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
  request.setMaximumRedirectsAllowed(3);
  QNetworkReply* reply = network_->get(request);
  // Shared by the handlers below. The reason must be written before abort, since abort emits
  // finished and that handler reads it.
  auto failure = std::make_shared<QString>();
  connect(reply, &QNetworkReply::downloadProgress, reply, [reply, failure](qint64 received, qint64 total) {
    // The total is -1 when the server does not announce a length, so the bytes received so far are
    // checked as well.
    if (received > kMaxBytes || total > kMaxBytes) {
      *failure = QStringLiteral("larger than %1 bytes").arg(kMaxBytes);
      reply->abort();
    }
  });
  // The wait is on the program's clock; the timer goes with the reply.
  after(kTimeout, reply, [reply, failure] {
    *failure = QStringLiteral("no answer within %1 s").arg(kTimeout.count() / 1000);
    reply->abort();
  });
  connect(reply, &QNetworkReply::finished, this, [this, reply, url, failure] {
    reply->deleteLater();
    // Our own reason goes first; otherwise a timeout or an oversized picture would be logged as a
    // mere cancelled operation.
    QString why = *failure;
    QImage image;
    if (why.isEmpty() && reply->error() != QNetworkReply::NoError) {
      why = reply->errorString();
    }
    if (!why.isEmpty()) {
      finish(url, QImage(), why);
      return;
    }
    decode(url, reply->readAll());
  });
}

void PictureCache::decode(const QUrl& url, const QByteArray& bytes) {
  // Only carried through the worker and tested on the UI thread, so a result arriving after the
  // cache is destroyed is dropped.
  const QPointer<PictureCache> cache(this);
  decoder_.start([cache, url, bytes] {
    QString why;
    const QImage image = decodePicture(bytes, &why);
    // Back on the UI thread, where the cache lives (or has gone).
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [cache, url, image, why] {
          if (cache) {
            cache->finish(url, image, why);
          }
        },
        Qt::QueuedConnection);
  });
}

// Every load ends here, whether refused, failed or decoded. The entry is looked up again by
// address, as time may have passed since fetch.
void PictureCache::finish(const QUrl& url, const QImage& image, const QString& failure) {
  auto found = entries_.find(url);
  if (found == entries_.end()) {
    return;
  }
  Entry& entry = *found;
  QImage shown = image;
  if (image.isNull()) {
    log(QStringLiteral("A picture could not be loaded from %1: %2").arg(url.toDisplayString(), failure));
    shown = keptPicture(url);
  } else {
    keepPicture(url, image);
  }
  // A kept picture counts as Ready, so the address is not asked again while its entry lasts; the
  // failure hold starts only when there is nothing to show.
  if (shown.isNull()) {
    entry.state = State::Failed;
    entry.failedAt = utcNow();
  } else {
    entry.state = State::Ready;
    entry.image = shown;
  }
  // Moved out first: forgetOldest may erase this entry, and a callback may call fetch and change
  // the table. After this point only the local image and waiters are used.
  std::vector<Waiter> waiters = std::move(entry.waiters);
  entry.waiters.clear();
  forgetOldest();
  for (Waiter& waiter : waiters) {
    if (waiter.receiver) {
      waiter.done(shown);
    }
  }
}

void PictureCache::keepPicture(const QUrl& url, const QImage& image) {
  OfflineBoard* board = offlineBoard();
  if (board == nullptr || !board->pictures().enabled()) {
    return;
  }
  // Kept as decoded (a small square): the same picture gives the same bytes, so it is written once.
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  if (image.save(&buffer, "PNG")) {
    board->pictures().put(url.toString(QUrl::FullyEncoded), bytes);
  }
}

// Uses the same key text as keepPicture and decodes under the same limits as a download. A null
// result makes finish record a failure.
QImage PictureCache::keptPicture(const QUrl& url) {
  OfflineBoard* board = offlineBoard();
  if (board == nullptr) {
    return {};
  }
  const auto kept = board->pictures().get(url.toString(QUrl::FullyEncoded));
  if (!kept) {
    return {};
  }
  QString why;
  const QImage image = decodePicture(*kept, &why);
  if (image.isNull()) {
    log(QStringLiteral("The kept picture of %1 could not be read: %2").arg(url.toDisplayString(), why));
  } else {
    log(QStringLiteral("The picture of %1 is drawn from the kept one").arg(url.toDisplayString()));
  }
  return image;
}

void PictureCache::forgetOldest() {
  // A picture on screen keeps its own copy, so forgetting one costs at most a download later.
  while (true) {
    int settled = 0;
    auto oldest = entries_.end();
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
      // Entries still loading hold waiters, so they are neither counted nor erased: 64 settled and
      // 10 loading stay as they are, while a 65th settled one pushes out the least recently used.
      if (it->state == State::Loading) {
        continue;
      }
      ++settled;
      if (oldest == entries_.end() || it->lastUsed < oldest->lastUsed) {
        oldest = it;
      }
    }
    if (settled <= kMaxKept) {
      return;
    }
    entries_.erase(oldest);
  }
}

QImage decodePicture(const QByteArray& bytes, QString* failure) {
  QByteArray data = bytes;
  QBuffer buffer(&data);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  // Asked before the pixels are read, so an oversized picture is turned away without being decoded
  // in full. 4096 x 4096 just passes both limits.
  const QSize size = reader.size();
  if (!size.isValid() || size.isEmpty()) {
    *failure = QStringLiteral("not a picture (%1)").arg(reader.errorString());
    return {};
  }
  if (size.width() > PictureCache::kMaxPixels || size.height() > PictureCache::kMaxPixels ||
      qint64(size.width()) * size.height() > PictureCache::kMaxArea) {
    *failure = QStringLiteral("a picture of %1 x %2 pixels is too large").arg(size.width()).arg(size.height());
    return {};
  }
  // A circle shows the middle square; nothing is stretched.
  const int side = std::min(size.width(), size.height());
  // The clip applies before the scaling: 300 x 200 gives side 200, cut from x = 50, then scaled to
  // 128 x 128. A 100 x 80 picture becomes 80 x 80 and is not enlarged.
  reader.setClipRect(QRect((size.width() - side) / 2, (size.height() - side) / 2, side, side));
  if (side > PictureCache::kMaxSide) {
    reader.setScaledSize(QSize(PictureCache::kMaxSide, PictureCache::kMaxSide));
  }
  const QImage image = reader.read();
  // A readable size does not prove the rest is intact; damaged data can still fail here.
  if (image.isNull()) {
    *failure = QStringLiteral("not a picture (%1)").arg(reader.errorString());
    return {};
  }
  return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// The cache keeps a pointer to network_, so network_ must stay declared before cache_: it is then
// built first and destroyed last.
NetworkPictures::NetworkPictures(const QSslConfiguration& tls) : tls_(tls), network_(tls, nullptr), cache_(&network_) {}

NetworkPictures::~NetworkPictures() = default;

// Makes a new manager per call, since one may be used only in its own thread; the shared tls_ is
// constant.
QNetworkAccessManager* NetworkPictures::create(QObject* parent) { return new VerifiedNetworkAccess(tls_, parent); }

NetworkPictures* NetworkPictures::of(const QQmlEngine* engine) {
  // The cast gives null for another kind of factory, and also when the engine has none.
  return engine != nullptr ? dynamic_cast<NetworkPictures*>(engine->networkAccessManagerFactory()) : nullptr;
}

}  // namespace nestbay
