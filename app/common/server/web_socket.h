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
  enum class Attempt { Connected, Failed, Superseded };
  struct Link;
  struct Pending {
    QString guid;
    AnswerHandler callback;
    TimeSource::TimerId timer = 0;
  };

  Task<Attempt> attempt();
  Task<void> reconnect();
  void startReconnecting();
  void onError(Link* link, const QString& text);
  void onDone(Link* link);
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
  std::vector<Pending> pending_;
  QPointer<StatusIcon> statusIcon_;
};

}  // namespace nestbay
