#pragma once

#include "common/server/channel.h"

#include <QPointer>
#include <QStringList>

#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace nestbay::testing {

class FakeChannelFactory;

// An in-memory channel: records what the link sends and lets the test play the service. It keeps
// the habits of the real channel that the link must cope with: a frame written before the
// handshake completed is lost (QWebSocket drops it), and a channel closed while opening reports
// the end of its opening on a later turn, never from inside close().
class FakeChannel : public Channel {
  Q_OBJECT

 public:
  // Like QWebSocket, an open channel reports its closing while it is destroyed.
  ~FakeChannel() override;

  void open(const QUrl& url, const Headers& headers) override;
  void sendText(const QString& text) override;
  void sendPing() override;
  void close(int code) override;

  // The service's side.
  void accept();
  void refuse(ChannelFailure::Kind kind, const QString& text);
  void push(const QString& text) { Q_EMIT textReceived(text); }
  void answerPing() { Q_EMIT pongReceived(); }
  void drop();
  void failStream(const QString& text) { Q_EMIT streamError(text); }

  QUrl url;
  Headers headers;
  QStringList sent;
  QStringList lostWhileOpening;
  int pings = 0;
  bool isOpen = false;
  bool opening = false;
  int index = 0;
  FakeChannelFactory* factory = nullptr;
};

// Hands out fake channels; by default each accepts its connection at once.
class FakeChannelFactory : public ChannelFactory {
 public:
  std::unique_ptr<Channel> create() override;

  // Like a live service, channels answer pings at once unless a test turns it off.
  bool answerPings = true;
  // Decides what a channel does when opened; the default accepts.
  std::function<void(FakeChannel&)> onOpen = [](FakeChannel& c) { c.accept(); };
  // Sees every text a channel sends, after it is recorded (the request-level service fake).
  std::function<void(FakeChannel&, const QString&)> onSend;

  FakeChannel* last() const;
  int count() const { return static_cast<int>(created.size()); }

  // The close code the link gave each channel, by the channel's number (0 for the first).
  std::optional<int> closedWith(int index) const {
    const auto it = closes.find(index);
    return it == closes.end() ? std::nullopt : std::optional<int>(it->second);
  }

  // What each channel sent and lost, by its number; kept after the link released the channel.
  QStringList sentBy(int index) const { return valueOr(sent, index); }
  QStringList lostBy(int index) const { return valueOr(lost, index); }

  std::vector<QPointer<FakeChannel>> created;
  std::map<int, int> closes;
  std::map<int, QStringList> sent;
  std::map<int, QStringList> lost;

 private:
  static QStringList valueOr(const std::map<int, QStringList>& texts, int index) {
    const auto it = texts.find(index);
    return it == texts.end() ? QStringList() : it->second;
  }
};

}  // namespace nestbay::testing
