#pragma once

#include "common/json.h"
#include "common/server/channel.h"
#include "common/task.h"
#include "common/time_source.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <vector>

namespace nestbay {

// The link's state as a filled circle: red when down, yellow while reconnecting, green when up.
class StatusIcon : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(StatusIconModel)
  QML_UNCREATABLE("made by the app")
  Q_PROPERTY(qreal radius READ radius CONSTANT)
  Q_PROPERTY(QColor color READ color NOTIFY colorChanged)

 public:
  StatusIcon(qreal radius, int status, QObject* parent);
  qreal radius() const { return radius_; }
  QColor color() const { return color_; }
  void setStatus(int status);

  static QColor colorFor(int status);

 Q_SIGNALS:
  void colorChanged();

 private:
  qreal radius_;
  QColor color_;
};

// The display's one link to the display service: sends envelopes, logs every frame, correlates
// answers with requests, hands commands to the dispatcher and reconnects after a close.
class NestbayWebSocket : public QObject {
  Q_OBJECT
  Q_PROPERTY(int status READ status NOTIFY statusChanged)

 public:
  enum Status { Failed = 0, Reconnecting = 1, Connected = 2 };
  using AnswerHandler = std::function<void(const QString& answer)>;

  static constexpr milliseconds kPingInterval{15000};
  // An opening that has not completed by then (a port that takes the connection and never
  // answers) is given up and counts as failed.
  static constexpr milliseconds kOpenTimeout{20000};
  static const QString kSeparator;

  explicit NestbayWebSocket(ChannelFactory& channels, QObject* parent = nullptr);
  ~NestbayWebSocket() override;

  // True when the link is up: by this attempt, or by a newer one that overtook it while it was
  // still opening.
  Task<bool> connect();
  void sendMessage(const QString& text);
  void messageReceived(const QString& text);

  // Sends a correlated request; `callback` gets the answer's "data" as JSON text, or "TIMEOUT" and
  // then "" when no answer came within `timeoutSeconds`.
  void request(const QString& object, const Json& inner, AnswerHandler callback, int timeoutSeconds = 5);

  StatusIcon* getStatusIconWidget(qreal size);
  StatusIcon* statusIcon() const { return statusIcon_; }

  int status() const { return status_; }
  bool isReady() const { return ready_; }
  int pendingRequestCount() const { return static_cast<int>(pending_.size()); }

 Q_SIGNALS:
  void statusChanged();

 private:
  struct Link;
  struct Pending {
    QString guid;
    AnswerHandler callback;
    TimeSource::TimerId timer = 0;
  };

  // Opens a new channel as the current one. `waiter` (if any) learns whether it opened, or was
  // overtaken by a newer one that did.
  Link* openLink(bool forReconnection, std::function<void(bool)> waiter);
  void onOpened(Link* link);
  void onOpeningFailed(Link* link, const ChannelFailure& failure);
  void onEnded(Link* link, bool broken, const QString& text);
  void endOpening(Link* link, bool opened);

  // The way back after a close: one attempt at a time, 3 s apart four times, then a minute apart.
  void startReconnecting();
  void scheduleReconnection();
  void runReconnection();
  void stopReconnecting();

  void onPong(Link* link);
  void schedulePing(Link* link);
  void closeReplacedLinks(Link* winner);
  void forget(Link* link);
  Link* find(Channel* channel) const;
  bool hasOpenLink() const;

  void onResponse(const Json& response);
  void onTimeout(const QString& guid);
  void removeFromCallbacks(const QString& guid);

  void setStatus(int status);
  void logFrame(const QString& heading, const QString& text);

  ChannelFactory& channels_;
  bool ready_ = false;
  int status_ = Failed;
  // Every channel still subscribed, oldest first; the last one is the current channel.
  std::vector<std::unique_ptr<Link>> links_;
  bool reconnecting_ = false;
  int reconnectionNumber_ = 0;  // the attempt the way back makes next, from 1
  TimeSource::TimerId reconnectionTimer_ = 0;
  Link* reconnectionLink_ = nullptr;  // the way back's attempt still opening
  std::vector<Pending> pending_;
  QPointer<StatusIcon> statusIcon_;
};

}  // namespace nestbay
