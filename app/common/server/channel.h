#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QUrl>

#include <memory>

namespace nestbay {

// Why an opening handshake failed; the link words its log line by the kind.
struct ChannelFailure {
  enum class Kind { Socket, Protocol, Channel, Other };
  Kind kind = Kind::Other;
  QString text;
};

// One WebSocket connection as the link needs it. Production wraps QWebSocket; unit tests use an
// in-memory fake that records frames and lets the test push frames and closes.
class Channel : public QObject {
  Q_OBJECT

 public:
  using Headers = QList<QPair<QByteArray, QByteArray>>;

  virtual void open(const QUrl& url, const Headers& headers) = 0;
  virtual void sendText(const QString& text) = 0;
  virtual void sendPing() = 0;
  // Starts the closing handshake; `done` follows.
  virtual void close(int code) = 0;

 Q_SIGNALS:
  void opened();
  void openFailed(const nestbay::ChannelFailure& failure);
  void textReceived(const QString& text);
  void pongReceived();
  // The connection ended after it was open.
  void done();
  // The stream failed after it was open; no `done` follows.
  void streamError(const QString& text);
};

class ChannelFactory {
 public:
  virtual ~ChannelFactory() = default;
  virtual std::unique_ptr<Channel> create() = 0;
};

}  // namespace nestbay
