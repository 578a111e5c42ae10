#include "common/server/web_socket.h"

#include "common/globals.h"
#include "common/log.h"
#include "common/main_widget/get_initial_data.h"
#include "common/package_info.h"
#include "common/server/inbound_commands/process.h"
#include "common/settings.h"

#include <QUuid>

#include <algorithm>

namespace nestbay {

const QString NestbayWebSocket::kSeparator = QString(126, QLatin1Char('#'));

// One opened channel and its keep-alive timers (owned by the channel, so they die with it).
struct NestbayWebSocket::Link {
  std::unique_ptr<Channel> channel;
  bool open = false;
  bool superseded = false;
  TimeSource::TimerId pongDeadline = 0;
};

QString redactDeviceGuid(const QString& text) {
  const QString& guid = deviceGuid();
  if (guid.isEmpty()) {
    return text;
  }
  QString shown = text;
  return shown.replace(guid, guid.left(8) + QStringLiteral("..."));
}

StatusIcon::StatusIcon(qreal radius, int status, QObject* parent)
    : QObject(parent), radius_(radius), color_(colorFor(status)) {}

void StatusIcon::setStatus(int status) {
  const QColor next = colorFor(status);
  if (next != color_) {
    color_ = next;
    Q_EMIT colorChanged();
  }
}

QColor StatusIcon::colorFor(int status) {
  switch (status) {
    case NestbayWebSocket::Failed:
      return QColor(0xF4, 0x43, 0x36);
    case NestbayWebSocket::Reconnecting:
      return QColor(0xFF, 0xEB, 0x3B);
    case NestbayWebSocket::Connected:
      return QColor(0x4C, 0xAF, 0x50);
    default:
      return QColor(Qt::transparent);
  }
}

NestbayWebSocket::NestbayWebSocket(ChannelFactory& channels, QObject* parent) : QObject(parent), channels_(channels) {
  log(QStringLiteral("NestbayWebSocket created"));
}

NestbayWebSocket::~NestbayWebSocket() = default;

Task<bool> NestbayWebSocket::connect() {
  const Attempt result = co_await attempt();
  co_return result == Attempt::Connected;
}

Task<NestbayWebSocket::Attempt> NestbayWebSocket::attempt() {
  log(QStringLiteral("Starting websocket connection"));
  const QUrl url = settings().serviceUrl();
  const QString guid = deviceGuid();
  log(QStringLiteral("WebSocket connect to ") + url.toString());
  log(QStringLiteral("{Nestbay-Device: display, Nestbay-Guid: %1}").arg(redactDeviceGuid(guid)));

  auto owned = std::make_unique<Link>();
  owned->channel = channels_.create();
  Link* link = owned.get();
  Channel* channel = link->channel.get();
  links_.push_back(std::move(owned));
  current_ = channel;

  QObject::connect(channel, &Channel::textReceived, this, [this](const QString& text) { messageReceived(text); });
  QObject::connect(channel, &Channel::done, this, [this, channel] { onDone(find(channel)); });
  QObject::connect(channel, &Channel::streamError, this,
                   [this, channel](const QString& text) { onError(find(channel), text); });
  QObject::connect(channel, &Channel::pongReceived, this, [this, channel] { onPong(find(channel)); });

  const Channel::Headers headers{{"Nestbay-Device", "display"}, {"Nestbay-Guid", guid.toUtf8()}};
  // A named awaitable: g++ 12 destroys temporaries inside a co_await expression twice.
  untilCalled<std::optional<ChannelFailure>> opening([channel, url, headers](auto done) {
    QObject::connect(channel, &Channel::opened, channel, [done] { done(std::nullopt); });
    QObject::connect(channel, &Channel::openFailed, channel, [done](const ChannelFailure& f) { done(f); });
    channel->open(url, headers);
  });
  const std::optional<ChannelFailure> failure = co_await opening;

  if (link->superseded) {
    // A newer connection came up while this one was still opening; it was closed to keep one link.
    forget(link);
    co_return Attempt::Superseded;
  }
  if (failure) {
    switch (failure->kind) {
      case ChannelFailure::Kind::Socket:
        log(QStringLiteral("Error connecting, going to try to refresh token"));
        log(QStringLiteral("SocketException during WebSocket connection: ") + failure->text);
        break;
      case ChannelFailure::Kind::Protocol:
        log(QStringLiteral("WebSocketException during connection: ") + failure->text);
        break;
      case ChannelFailure::Kind::Channel:
        log(QStringLiteral("WebSocketChannelException during connection: ") + failure->text);
        break;
      case ChannelFailure::Kind::Other:
        log(failure->text);
        break;
    }
    forget(link);
    setStatus(Failed);
    co_return Attempt::Failed;
  }

  link->open = true;
  closeReplacedLinks(link);
  ready_ = true;
  log(QStringLiteral("WebSocket Connected"));
  schedulePing(link);
  setStatus(Connected);
  co_await wait(milliseconds(500));
  getInitialData(deviceGuid());
  co_return Attempt::Connected;
}

Task<void> NestbayWebSocket::reconnect() {
  for (int attemptNumber = 1; attemptNumber <= 4; ++attemptNumber) {
    if (attemptNumber > 1) {
      log(QStringLiteral("Could not connect with attempt %1").arg(attemptNumber - 1));
    }
    co_await wait(milliseconds(3000));
    log(QStringLiteral("Reconnecting%1").arg(attemptNumber));
    const Attempt result = co_await attempt();
    if (result != Attempt::Failed) {
      co_return;
    }
  }
  log(QStringLiteral("Could not connect with attempt 4"));
  while (true) {
    co_await wait(milliseconds(60000));
    const Attempt result = co_await attempt();
    if (result != Attempt::Failed) {
      co_return;
    }
  }
}

void NestbayWebSocket::closeReplacedLinks(Link* winner) {
  for (auto it = links_.begin(); it != links_.end() && it->get() != winner;) {
    Link& link = **it;
    // Unsubscribed first: closing a replaced channel must not start a reconnection, and nothing
    // that still arrives on it is handled twice.
    QObject::disconnect(link.channel.get(), nullptr, this, nullptr);
    link.superseded = true;
    if (!link.open) {
      // Still opening: its own attempt finds it superseded and lets it go.
      link.channel->close(1000);
      ++it;
      continue;
    }
    Channel* channel = link.channel.release();
    QObject::connect(channel, &Channel::done, channel, &QObject::deleteLater);
    QObject::connect(channel, &Channel::streamError, channel, &QObject::deleteLater);
    after(kPingInterval, channel, [channel] { channel->deleteLater(); });  // a peer that never answers the close
    channel->close(1000);
    it = links_.erase(it);
  }
}

void NestbayWebSocket::forget(Link* link) {
  auto it = std::find_if(links_.begin(), links_.end(), [link](const auto& l) { return l.get() == link; });
  if (it != links_.end()) {
    QObject::disconnect((*it)->channel.get(), nullptr, this, nullptr);
    (*it)->channel.release()->deleteLater();
    links_.erase(it);
  }
}

NestbayWebSocket::Link* NestbayWebSocket::find(Channel* channel) const {
  for (const auto& link : links_) {
    if (link->channel.get() == channel) {
      return link.get();
    }
  }
  return nullptr;
}

void NestbayWebSocket::schedulePing(Link* link) {
  Channel* channel = link->channel.get();
  after(kPingInterval, channel, [this, channel] {
    Link* live = find(channel);
    if (live == nullptr) {
      return;
    }
    // The deadline first: a pong may come back before sendPing returns.
    live->pongDeadline = after(kPingInterval, channel, [channel] { channel->close(1001); });
    channel->sendPing();
  });
}

void NestbayWebSocket::onPong(Link* link) {
  if (link == nullptr || link->pongDeadline == 0) {
    return;
  }
  cancelTimer(std::exchange(link->pongDeadline, 0));
  schedulePing(link);
}

void NestbayWebSocket::onError(Link* link, const QString& text) {
  log(QStringLiteral("WebSocket error: ") + text);
  setStatus(Failed);
  if (link != nullptr) {
    forget(link);
  }
}

void NestbayWebSocket::onDone(Link* link) {
  log(QStringLiteral("WebSocket channel closed."));
  setStatus(Reconnecting);
  if (link != nullptr) {
    forget(link);
  }
  reconnect().detach();
}

void NestbayWebSocket::sendMessage(const QString& text) {
  if (!ready_) {
    log(QStringLiteral("****Tried to send message to web socket, but it was not ready: ") + redactDeviceGuid(text));
    return;
  }
  if (text.isEmpty()) {
    return;
  }
  if (current_) {
    current_->sendText(text);
  }
  logFrame(QStringLiteral("Data sent to web socket: "), text);
}

void NestbayWebSocket::logFrame(const QString& heading, const QString& text) {
  log(kSeparator);
  log(heading + redactDeviceGuid(text));
  log(kSeparator + QLatin1Char('\n'));
}

void NestbayWebSocket::messageReceived(const QString& text) {
  if (text != QLatin1String(".")) {
    logFrame(QStringLiteral("Data received from web socket: "), text);
  }
  if (text == QLatin1String("You cant connect to this server")) {
    log(QStringLiteral("Couldn't connect, refreshing token"));
    return;
  }
  if (text == QLatin1String("Connected")) {
    ready_ = true;
    return;
  }
  if (text.isEmpty() || text == QLatin1String(".")) {
    return;
  }
  try {
    Json message = json::parseObject(text);
    const auto guid = message.find("requestGUID");
    if (guid != message.end() && !guid->is_null()) {
      onResponse(message);
      return;
    }
    const auto type = message.find("type");
    if (type != message.end() && *type == "command") {
      processInboundCommand(std::move(message)).detach();
    }
  } catch (const std::exception& e) {
    logError(e);
  }
}

void NestbayWebSocket::request(const QString& object, const Json& inner, AnswerHandler callback, int timeoutSeconds) {
  log(QStringLiteral("Requesting data from server"));
  const QString version = versionText();
  const QString guid = QUuid::createUuid().toString(QUuid::WithoutBraces);

  Json envelope = Json::object();
  envelope["object"] = object.toStdString();
  envelope["data"] = inner.dump();
  envelope["requestGUID"] = guid.toStdString();
  envelope["type"] = "request";
  envelope["returnPath"] = "displayWS";
  envelope["version"] = version.toStdString();

  const auto timer = after(seconds(timeoutSeconds), this, [this, guid] { onTimeout(guid); });
  pending_.push_back(Pending{guid, std::move(callback), timer});
  sendMessage(json::dump(envelope));
}

void NestbayWebSocket::onResponse(const Json& response) {
  const Json& id = response["requestGUID"];
  auto it = std::find_if(pending_.begin(), pending_.end(),
                         [&id](const Pending& p) { return id.is_string() && id == p.guid.toStdString(); });
  if (it == pending_.end()) {
    return;
  }
  Pending entry = std::move(*it);
  pending_.erase(it);
  cancelTimer(entry.timer);
  const auto data = response.find("data");
  entry.callback(data == response.end() ? QStringLiteral("null") : json::dump(*data));
}

void NestbayWebSocket::onTimeout(const QString& guid) {
  auto it = std::find_if(pending_.begin(), pending_.end(), [&guid](const Pending& p) { return p.guid == guid; });
  if (it == pending_.end()) {
    return;
  }
  AnswerHandler callback = it->callback;
  callback(QStringLiteral("TIMEOUT"));
  removeFromCallbacks(guid);
}

void NestbayWebSocket::removeFromCallbacks(const QString& guid) {
  auto it = std::find_if(pending_.begin(), pending_.end(), [&guid](const Pending& p) { return p.guid == guid; });
  if (it == pending_.end()) {
    return;
  }
  Pending entry = std::move(*it);
  pending_.erase(it);
  cancelTimer(entry.timer);
  entry.callback(QString());
}

StatusIcon* NestbayWebSocket::getStatusIconWidget(qreal size) {
  statusIcon_ = new StatusIcon(size, status_, this);
  return statusIcon_;
}

void NestbayWebSocket::setStatus(int status) {
  if (status_ == status) {
    return;
  }
  status_ = status;
  if (statusIcon_) {
    statusIcon_->setStatus(status);
  }
  Q_EMIT statusChanged();
}

}  // namespace nestbay
