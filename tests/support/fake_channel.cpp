/*
 * A channel's life runs on two flags: open() hands the channel to the factory's onOpen hook, whose
 * accept() or refuse() settles it, and close(), drop() or destruction ends it. Texts and close
 * codes also go to the factory under the channel's index, so they can be read after the channel is
 * gone. The factory pointer is used unchecked and must be set first, as create() does.
 */
#include "fake_channel.h"

#include "common/time_source.h"

namespace nestbay::testing {

FakeChannel::~FakeChannel() {
  if (isOpen) {
    isOpen = false;
    Q_EMIT done();
  }
}

void FakeChannel::open(const QUrl& u, const Headers& h) {
  url = u;
  headers = h;
  opening = true;
  factory->onOpen(*this);
}

void FakeChannel::sendText(const QString& text) {
  if (!isOpen) {
    lostWhileOpening.append(text);
    factory->lost[index].append(text);
    return;
  }
  sent.append(text);
  factory->sent[index].append(text);
  if (factory->onSend) {
    factory->onSend(*this, text);
  }
}

void FakeChannel::sendPing() {
  ++pings;
  if (factory->answerPings) {
    Q_EMIT pongReceived();
  }
}

void FakeChannel::accept() {
  opening = false;
  isOpen = true;
  Q_EMIT opened();
}

void FakeChannel::refuse(ChannelFailure::Kind kind, const QString& text) {
  opening = false;
  Q_EMIT openFailed(ChannelFailure{kind, text});
}

void FakeChannel::close(int code) {
  factory->closes[index] = code;
  if (isOpen) {
    isOpen = false;
    Q_EMIT done();
  } else if (opening) {
    // Cleared before the timer is set, so a second close() in the same turn queues no second
    // openFailed.
    opening = false;
    after(milliseconds(0), this, [this] {
      Q_EMIT openFailed(ChannelFailure{ChannelFailure::Kind::Other, QStringLiteral("closed while opening")});
    });
  }
}

void FakeChannel::drop() {
  isOpen = false;
  Q_EMIT done();
}

std::unique_ptr<Channel> FakeChannelFactory::create() {
  auto channel = std::make_unique<FakeChannel>();
  channel->factory = this;
  channel->index = static_cast<int>(created.size());
  created.emplace_back(channel.get());
  return channel;
}

FakeChannel* FakeChannelFactory::last() const { return created.empty() ? nullptr : created.back().data(); }

}  // namespace nestbay::testing
