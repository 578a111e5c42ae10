#pragma once

#include "common/time_source.h"

#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QQmlNetworkAccessManagerFactory>
#include <QSslConfiguration>
#include <QThreadPool>
#include <QUrl>

#include <functional>
#include <vector>

class QQmlEngine;

namespace nestbay {

// Network access with the display's trust: every request carries the verified TLS configuration.
class VerifiedNetworkAccess : public QNetworkAccessManager {
 public:
  VerifiedNetworkAccess(const QSslConfiguration& tls, QObject* parent);

 protected:
  QNetworkReply* createRequest(Operation op, const QNetworkRequest& request, QIODevice* data) override;

 private:
  const QSslConfiguration tls_;
};

// The pictures the views show from the network (profile pictures, weather icons). The day lists
// rebuild every item at each redraw, so a picture is downloaded once per run and kept decoded;
// an address that failed (refused, not found, untrusted, undecodable, too slow) is not asked again
// for half an hour, so a redraw never starts a storm of requests. Only HTTPS addresses are loaded.
// Pictures are decoded on a thread of the cache's own, one at a time: a large one takes the best
// part of a second, in which the UI thread answers pings and draws. Pictures that loaded are kept in
// the offline board's picture store; one that cannot be loaded is drawn from there when it was kept.
class PictureCache : public QObject {
  Q_OBJECT

 public:
  // The picture, or the null picture when it could not be loaded.
  using Done = std::function<void(const QImage&)>;

  static constexpr milliseconds kTimeout{30000};
  static constexpr milliseconds kFailureHold{30 * 60 * 1000};
  static constexpr qint64 kMaxBytes = 2 << 20;
  static constexpr int kMaxPixels = 4096;                     // per side, of what arrives
  static constexpr qint64 kMaxArea = qint64(16) * 1024 * 1024;  // in all, of what arrives
  static constexpr int kMaxSide = 128;     // per side, of what is kept: the middle square, scaled down
  static constexpr int kMaxKept = 64;      // addresses remembered (pictures and failures)

  PictureCache(QNetworkAccessManager* network, QObject* parent = nullptr);
  ~PictureCache() override;

  // Runs `done` once with the picture: at once when it is known (or known to fail), else when its
  // download ends. Nothing runs when `receiver` has gone by then.
  void fetch(const QUrl& url, QObject* receiver, Done done);

  // Downloads started since the cache was made.
  int downloads() const { return downloads_; }

 private:
  enum class State { Loading, Ready, Failed };
  struct Waiter {
    QPointer<QObject> receiver;
    Done done;
  };
  struct Entry {
    State state = State::Loading;
    QImage image;
    QDateTime failedAt;
    quint64 lastUsed = 0;
    std::vector<Waiter> waiters;
  };

  void download(const QUrl& url);
  void decode(const QUrl& url, const QByteArray& bytes);
  void finish(const QUrl& url, const QImage& image, const QString& failure);
  void forgetOldest();
  // A picture that loaded is kept for a run without the network; one that did not is taken from
  // there (the null picture when none was kept).
  static void keepPicture(const QUrl& url, const QImage& image);
  static QImage keptPicture(const QUrl& url);

  QNetworkAccessManager* network_;
  QHash<QUrl, Entry> entries_;
  quint64 uses_ = 0;
  int downloads_ = 0;
  QThreadPool decoder_;
};

// Decodes a downloaded picture into the middle square, at most kMaxSide pixels a side; the null
// picture and the reason when it cannot (also when it has more pixels than kMaxPixels a side or
// kMaxArea in all). Safe on any thread.
QImage decodePicture(const QByteArray& bytes, QString* failure);

// Installed on the display's QML engine: whatever QML loads from the network gets verified TLS,
// and the round pictures share one cache.
class NetworkPictures : public QQmlNetworkAccessManagerFactory {
 public:
  explicit NetworkPictures(const QSslConfiguration& tls);
  ~NetworkPictures() override;

  // Called by the engine from any of its threads.
  QNetworkAccessManager* create(QObject* parent) override;

  // The UI thread's cache.
  PictureCache& cache() { return cache_; }

  // The factory installed on an engine, if it is ours.
  static NetworkPictures* of(const QQmlEngine* engine);

 private:
  const QSslConfiguration tls_;
  VerifiedNetworkAccess network_;
  PictureCache cache_;
};

}  // namespace nestbay
