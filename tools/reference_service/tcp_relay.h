#pragma once

#include <QHostAddress>
#include <QObject>
#include <QTcpServer>

#include <memory>
#include <vector>

class QTcpSocket;

namespace nestbay::service {

// Stands in front of the WebSocket server and copies raw (encrypted) bytes both ways.
// It exists because QWebSocket answers pings by itself: holding back what the display sends
// is the only way to make the service look hung to it, and cutting the TCP connection here
// is the only way to end a connection without a WebSocket close.
class TcpRelay : public QObject {
  Q_OBJECT
 public:
  TcpRelay(quint16 targetPort, QObject* parent = nullptr);
  ~TcpRelay() override;

  bool listen(quint16 port);
  // Listens on a socket already bound (handed down by whoever started the service).
  bool listenOn(int boundSocket);
  quint16 port() const;
  QString errorString() const;

  // While stalled, bytes from displays stay unread (so nothing, a ping included, reaches the
  // service) and are passed on in order when the relay flows again. Bytes to displays flow on.
  void setStalled(bool stalled);
  bool isStalled() const { return m_stalled; }

  // Resets every display's TCP connection (and the matching inner one); returns how many.
  int dropAll();

  // While holding, a new connection is taken and then nothing is done with it: no byte is read,
  // none is written, the service never hears of it (a half-up router). It stays so until the
  // display gives up on it, also after holding ends.
  void setHoldingNew(bool holding) { m_holdingNew = holding; }
  // While down, every connection is reset at once, new ones as they come (a service that is away).
  void setDown(bool down);

  int connectionCount() const { return int(m_pipes.size()); }

 private:
  struct Pipe;

  void accept();
  void pumpFromDisplay(Pipe& pipe);
  void pumpToDisplay(Pipe& pipe);
  void closePipe(Pipe* pipe, const char* why);

  QTcpServer m_server;
  quint16 m_targetPort;
  bool m_stalled = false;
  bool m_holdingNew = false;
  bool m_down = false;
  QString m_listenError;
  std::vector<std::unique_ptr<Pipe>> m_pipes;
};

}  // namespace nestbay::service
