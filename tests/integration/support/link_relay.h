#pragma once

#include <QObject>
#include <QTcpServer>

#include <chrono>
#include <memory>
#include <vector>

class QTcpSocket;

namespace nestbay::testing {

// A TCP relay on 127.0.0.1 in front of a service, for faults between the display and the
// service that the service itself cannot make: a held opening handshake, one connection cut, a
// corrupted TLS record.
class LinkRelay : public QObject {
 public:
  explicit LinkRelay(quint16 targetPort, QObject* parent = nullptr);
  ~LinkRelay() override;

  quint16 port() const { return m_server.serverPort(); }
  // "localhost:N", the form NESTBAY_SERVICE_HOST takes (the test certificate names localhost).
  QString hostAndPort() const;

  // The next `count` connections pass nothing from the display on for `hold` (their TLS and
  // WebSocket handshakes wait), then flow as usual.
  void holdNextConnections(int count, std::chrono::milliseconds hold);
  // Resets the oldest connection still up, on both sides; false when there is none.
  bool dropOldest();
  // Writes one TLS application-data record of garbage to every display, between the records
  // the service sends; returns how many got it.
  int corruptAll();

  int openConnections() const;
  int acceptedConnections() const { return m_accepted; }

 private:
  struct Pipe;
  void accept();
  void pump(Pipe& pipe);
  void close(Pipe& pipe);

  QTcpServer m_server;
  quint16 m_targetPort;
  int m_holdCount = 0;
  std::chrono::milliseconds m_hold{0};
  int m_accepted = 0;
  std::vector<std::unique_ptr<Pipe>> m_pipes;
};

}  // namespace nestbay::testing
