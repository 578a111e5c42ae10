#include "common/server/web_socket.h"

#include "common/globals.h"
#include "common/log.h"
#include "common/main_widget/get_initial_data.h"
#include "common/offline_board.h"
#include "common/package_info.h"
#include "common/server/inbound_commands/process.h"
#include "common/settings.h"

#include <QUuid>

#include <algorithm>

namespace nestbay {

const QString NestbayWebSocket::kSeparator = QString(126, QLatin1Char('#'));

// One channel from its opening to its end, its timers (owned by the channel, so they die with
// it), the frames written to it before its handshake completed and who waits for its opening. A
// link is forgotten the moment it ends, so whatever its channel reports after that reaches no one.
struct NestbayWebSocket::Link {
  std::unique_ptr<Channel> channel;
  bool open = false;
  TimeSource::TimerId openDeadline = 0;
  TimeSource::TimerId pingTimer = 0;
  TimeSource::TimerId pongDeadline = 0;
  QStringList held;
  std::vector<std::function<void(bool)>> waiters;
};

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

NestbayWebSocket::~NestbayWebSocket() {
  // A channel reports its closing while it is destroyed; none of that may reach a link that is
  // going away (it would forget links from the very list being destroyed).
  for (const auto& link : links_) {
    QObject::disconnect(link->channel.get(), nullptr, this, nullptr);
  }
  links_.clear();
}

Task<bool> NestbayWebSocket::connect() {
  // A named awaitable: g++ 12 destroys temporaries inside a co_await expression twice.
  untilCalled<bool> opening([this](auto done) { openLink(false, std::move(done)); });
  const bool opened = co_await opening;
  if (!opened) {
    co_return false;
  }
  // The link asks for the display record now; the start-up sequence goes on after it.
  co_await wait(milliseconds(500));
  co_return true;
}

NestbayWebSocket::Link* NestbayWebSocket::openLink(bool forReconnection, std::function<void(bool)> waiter) {
  log(QStringLiteral("Starting websocket connection"));
  const QUrl url = settings().serviceUrl();
  const QString guid = deviceGuid();
  log(QStringLiteral("WebSocket connect to ") + url.toString());
  log(QStringLiteral("{Nestbay-Device: display, Nestbay-Guid: %1}").arg(guid));

  auto owned = std::make_unique<Link>();
  owned->channel = channels_.create();
  Link* link = owned.get();
  Channel* channel = link->channel.get();
  links_.push_back(std::move(owned));
  if (waiter) {
    link->waiters.push_back(std::move(waiter));
  }
  if (forReconnection) {
    reconnectionLink_ = link;
  }

  // Every report is looked up by its channel: one from a channel already let go finds no link.
  QObject::connect(channel, &Channel::textReceived, this, [this](const QString& text) { messageReceived(text); });
  QObject::connect(channel, &Channel::opened, this, [this, channel] { onOpened(find(channel)); });
  QObject::connect(channel, &Channel::openFailed, this,
                   [this, channel](const ChannelFailure& failure) { onOpeningFailed(find(channel), failure); });
  QObject::connect(channel, &Channel::done, this, [this, channel] { onEnded(find(channel), false, {}); });
  QObject::connect(channel, &Channel::streamError, this,
                   [this, channel](const QString& text) { onEnded(find(channel), true, text); });
  QObject::connect(channel, &Channel::pongReceived, this, [this, channel] { onPong(find(channel)); });

  link->openDeadline = after(kOpenTimeout, channel, [this, channel] {
    Link* late = find(channel);
    if (late == nullptr || late->open) {
      return;
    }
    late->openDeadline = 0;
    // Unsubscribed first: what the abandoned channel still says about its opening is not heard.
    QObject::disconnect(channel, nullptr, this, nullptr);
    channel->close(1000);
    onOpeningFailed(
        late, {ChannelFailure::Kind::Socket, QStringLiteral("No answer within %1 s").arg(kOpenTimeout.count() / 1000)});
  });

  const Channel::Headers headers{{"Nestbay-Device", "display"}, {"Nestbay-Guid", guid.toUtf8()}};
  channel->open(url, headers);
  return link;
}

void NestbayWebSocket::onOpened(Link* link) {
  if (link == nullptr || link->open) {
    return;
  }
  Channel* channel = link->channel.get();
  cancelTimer(std::exchange(link->openDeadline, 0));
  link->open = true;
  closeReplacedLinks(link);
  // What was written while the handshake ran goes out first, in the order it was written.
  for (const QString& text : std::exchange(link->held, {})) {
    channel->sendText(text);
  }
  ready_ = true;
  log(QStringLiteral("WebSocket Connected"));
  schedulePing(link);
  setStatus(Connected);
  stopReconnecting();
  // Asked only while this link is still up: one that closed at once has already started the way
  // back, whose own connection asks again.
  after(milliseconds(500), channel, [this, channel] {
    Link* live = find(channel);
    if (live != nullptr && live->open) {
      getInitialData(deviceGuid());
    }
  });
  endOpening(link, true);
}

void NestbayWebSocket::onOpeningFailed(Link* link, const ChannelFailure& failure) {
  if (link == nullptr) {
    return;
  }
  if (link->open) {
    // Not a channel's way of reporting, but whatever ends an open link is its end.
    onEnded(link, true, failure.text);
    return;
  }
  switch (failure.kind) {
    case ChannelFailure::Kind::Socket:
      log(QStringLiteral("Error connecting, going to try to refresh token"));
      log(QStringLiteral("SocketException during WebSocket connection: ") + failure.text);
      break;
    case ChannelFailure::Kind::Protocol:
      log(QStringLiteral("WebSocketException during connection: ") + failure.text);
      break;
    case ChannelFailure::Kind::Channel:
      log(QStringLiteral("WebSocketChannelException during connection: ") + failure.text);
      break;
    case ChannelFailure::Kind::Other:
      log(failure.text);
      break;
  }
  if (!link->held.isEmpty()) {
    log(QStringLiteral("%1 message(s) written during the failed connection's handshake were not sent")
            .arg(link->held.size()));
  }
  const bool wayBack = link == reconnectionLink_;
  if (wayBack) {
    reconnectionLink_ = nullptr;
  }
  auto waiters = std::exchange(link->waiters, {});
  forget(link);
  if (!hasOpenLink()) {
    setStatus(Failed);
  }
  for (auto& waiter : waiters) {
    waiter(false);
  }
  if (wayBack && reconnecting_) {
    if (reconnectionNumber_ <= 4) {
      log(QStringLiteral("Could not connect with attempt %1").arg(reconnectionNumber_));
    }
    ++reconnectionNumber_;
    scheduleReconnection();
  }
}

void NestbayWebSocket::onEnded(Link* link, bool broken, const QString& text) {
  if (link == nullptr) {
    return;
  }
  if (!link->open) {
    // A channel that ends before it opened has failed to open, however it says so.
    onOpeningFailed(link, {ChannelFailure::Kind::Socket,
                           broken ? text : QStringLiteral("The connection closed during its handshake")});
    return;
  }
  log(broken ? QStringLiteral("WebSocket error: ") + text : QStringLiteral("WebSocket channel closed."));
  forget(link);
  if (hasOpenLink()) {
    return;
  }
  setStatus(broken ? Failed : Reconnecting);
  // A link that opened, however briefly, starts the way back from its beginning.
  startReconnecting();
}

void NestbayWebSocket::endOpening(Link* link, bool opened) {
  for (auto& waiter : std::exchange(link->waiters, {})) {
    waiter(opened);
  }
}

void NestbayWebSocket::startReconnecting() {
  if (reconnecting_) {
    return;
  }
  reconnecting_ = true;
  reconnectionNumber_ = 1;
  scheduleReconnection();
}

void NestbayWebSocket::scheduleReconnection() {
  const milliseconds delay = reconnectionNumber_ <= 4 ? milliseconds(3000) : milliseconds(60000);
  cancelTimer(reconnectionTimer_);
  reconnectionTimer_ = after(delay, this, [this] {
    reconnectionTimer_ = 0;
    runReconnection();
  });
}

void NestbayWebSocket::runReconnection() {
  if (hasOpenLink()) {
    stopReconnecting();
    return;
  }
  if (reconnectionNumber_ <= 4) {
    log(QStringLiteral("Reconnecting%1").arg(reconnectionNumber_));
  }
  openLink(true, {});
}

void NestbayWebSocket::stopReconnecting() {
  reconnecting_ = false;
  reconnectionLink_ = nullptr;
  cancelTimer(std::exchange(reconnectionTimer_, 0));
}

void NestbayWebSocket::closeReplacedLinks(Link* winner) {
  std::vector<Link*> replaced;
  for (const auto& link : links_) {
    if (link.get() == winner) {
      break;
    }
    replaced.push_back(link.get());
  }
  QStringList handedOver;
  for (Link* link : replaced) {
    // Unsubscribed first: closing a replaced channel must not start a reconnection, and nothing
    // that still arrives on it is handled twice.
    QObject::disconnect(link->channel.get(), nullptr, this, nullptr);
    // Frames held by an older channel still opening were written before the winner's own.
    handedOver += std::exchange(link->held, {});
    if (!link->open) {
      // Overtaken, not failed: the link is up.
      auto waiters = std::exchange(link->waiters, {});
      link->channel->close(1000);
      forget(link);
      for (auto& waiter : waiters) {
        waiter(true);
      }
      continue;
    }
    Channel* channel = link->channel.release();
    forget(link);
    QObject::connect(channel, &Channel::done, channel, &QObject::deleteLater);
    QObject::connect(channel, &Channel::streamError, channel, &QObject::deleteLater);
    after(kPingInterval, channel, [channel] { channel->deleteLater(); });  // a peer that never answers the close
    channel->close(1000);
  }
  winner->held = handedOver + winner->held;
}

void NestbayWebSocket::forget(Link* link) {
  if (link == reconnectionLink_) {
    reconnectionLink_ = nullptr;
  }
  auto it = std::find_if(links_.begin(), links_.end(), [link](const auto& l) { return l.get() == link; });
  if (it != links_.end()) {
    if (Channel* channel = (*it)->channel.release()) {
      QObject::disconnect(channel, nullptr, this, nullptr);
      channel->deleteLater();
    }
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

bool NestbayWebSocket::hasOpenLink() const {
  return std::any_of(links_.begin(), links_.end(), [](const auto& link) { return link->open; });
}

void NestbayWebSocket::schedulePing(Link* link) {
  Channel* channel = link->channel.get();
  cancelTimer(std::exchange(link->pingTimer, 0));
  link->pingTimer = after(kPingInterval, channel, [this, channel] {
    Link* live = find(channel);
    if (live == nullptr) {
      return;
    }
    live->pingTimer = 0;
    // The deadline first: a pong may come back before sendPing returns.
    live->pongDeadline = after(kPingInterval, channel, [channel] { channel->close(1001); });
    channel->sendPing();
  });
}

void NestbayWebSocket::onPong(Link* link) {
  if (link == nullptr || !link->open) {
    return;
  }
  // Any pong, asked for or not, shows the peer alive: the next ping is due 15 s after it.
  cancelTimer(std::exchange(link->pongDeadline, 0));
  schedulePing(link);
}

void NestbayWebSocket::sendMessage(const QString& text) {
  if (!ready_) {
    log(QStringLiteral("****Tried to send message to web socket, but it was not ready: ") + text);
    return;
  }
  if (text.isEmpty()) {
    return;
  }
  if (links_.empty()) {
    // Closed, and no attempt under way: there is nothing to write to.
    log(QStringLiteral("****Tried to send message to web socket, but it was not ready: ") + text);
    return;
  }
  Link& current = *links_.back();
  if (current.open) {
    current.channel->sendText(text);
  } else {
    // QWebSocket drops what it is given during the handshake; it goes out when the channel opens.
    current.held.append(text);
  }
  logFrame(QStringLiteral("Data sent to web socket: "), text);
}

void NestbayWebSocket::logFrame(const QString& heading, const QString& text) {
  log(kSeparator);
  log(heading + text);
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
  if (OfflineBoard* board = offlineBoard()) {
    board->linkChanged(status);
  }
  Q_EMIT statusChanged();
}

}  // namespace nestbay
