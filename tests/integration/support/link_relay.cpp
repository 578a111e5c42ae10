/*
 * Listens on a free loopback port and pairs each accepted connection with a new one to the target
 * port. Socket signals lead to pump(), which copies bytes both ways, or to close(), which ends
 * both sides; the fault methods act on the same list of pipes. A pipe stays in that list, marked
 * closed, until the relay goes, so the plain Pipe pointers held by handlers and timers remain
 * valid. Everything runs on the event loop, which the test must keep turning.
 */
#include "link_relay.h"

#include <QTcpSocket>
#include <QTimer>

#include <sys/socket.h>

namespace nestbay::testing {

// Kept behind a unique_ptr in m_pipes, so its address does not change when the vector grows.
struct LinkRelay::Pipe {
  std::unique_ptr<QTcpSocket> display;
  std::unique_ptr<QTcpSocket> service;
  bool held = false;
  bool serviceUp = false;
  bool closed = false;
};

namespace {

void reset(QTcpSocket& socket) {
  // A zero linger makes the close a reset: the peer learns at once that the line is gone.
  if (socket.socketDescriptor() != -1) {
    const linger hard{1, 0};
    ::setsockopt(int(socket.socketDescriptor()), SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
  }
  socket.abort();
}

}  // namespace

LinkRelay::LinkRelay(quint16 targetPort, QObject* parent) : QObject(parent), m_targetPort(targetPort) {
  connect(&m_server, &QTcpServer::newConnection, this, &LinkRelay::accept);
  m_server.listen(QHostAddress::LocalHost, 0);
}

LinkRelay::~LinkRelay() {
  // Destroying a connected socket can emit disconnected, which would call close() on a Pipe that
  // is already being torn down. Cutting the handlers first prevents that.
  for (auto& pipe : m_pipes) {
    pipe->display->disconnect(this);
    pipe->service->disconnect(this);
  }
}

QString LinkRelay::hostAndPort() const { return QStringLiteral("localhost:%1").arg(port()); }

// Replaces what is left of an earlier call; accept() takes one off the count for each connection
// it holds.
void LinkRelay::holdNextConnections(int count, std::chrono::milliseconds hold) {
  m_holdCount = count;
  m_hold = hold;
}

void LinkRelay::accept() {
  while (QTcpSocket* display = m_server.nextPendingConnection()) {
    ++m_accepted;
    auto owned = std::make_unique<Pipe>();
    Pipe* pipe = owned.get();
    // The socket comes as a child of m_server; without a parent, the unique_ptr is its single
    // owner.
    display->setParent(nullptr);
    pipe->display.reset(display);
    pipe->service = std::make_unique<QTcpSocket>();
    m_pipes.push_back(std::move(owned));
    if (m_holdCount > 0) {
      --m_holdCount;
      pipe->held = true;
      // Bytes that came during the hold have already had their readyRead, so the timer has to pump
      // them itself or they would wait for the next signal.
      QTimer::singleShot(m_hold, this, [this, pipe] {
        pipe->held = false;
        pump(*pipe);
      });
    }
    connect(display, &QTcpSocket::readyRead, this, [this, pipe] { pump(*pipe); });
    connect(display, &QTcpSocket::disconnected, this, [this, pipe] { close(*pipe); });
    connect(pipe->service.get(), &QTcpSocket::connected, this, [this, pipe] {
      pipe->serviceUp = true;
      pump(*pipe);
    });
    connect(pipe->service.get(), &QTcpSocket::readyRead, this, [this, pipe] { pump(*pipe); });
    connect(pipe->service.get(), &QTcpSocket::disconnected, this, [this, pipe] { close(*pipe); });
    pipe->service->connectToHost(QHostAddress::LocalHost, m_targetPort);
  }
}

void LinkRelay::pump(Pipe& pipe) {
  if (pipe.closed) {
    return;
  }
  if (pipe.service->bytesAvailable() > 0) {
    pipe.display->write(pipe.service->readAll());
  }
  // Until the service side is connected and the hold is over, the display's bytes stay in its
  // socket's read buffer. The other direction is not held.
  if (!pipe.held && pipe.serviceUp && pipe.display->bytesAvailable() > 0) {
    pipe.service->write(pipe.display->readAll());
  }
}

void LinkRelay::close(Pipe& pipe) {
  if (pipe.closed) {
    return;
  }
  // Set before the sockets are touched: disconnecting them emits disconnected, which calls close()
  // again, and that second call must return at once.
  pipe.closed = true;
  pipe.display->flush();
  pipe.service->flush();
  pipe.display->disconnectFromHost();
  pipe.service->disconnectFromHost();
}

bool LinkRelay::dropOldest() {
  for (auto& pipe : m_pipes) {
    if (!pipe->closed) {
      // The list is in order of acceptance, so the first open pipe is the oldest. Marking it
      // closed first keeps the resets from running close() on it.
      pipe->closed = true;
      reset(*pipe->display);
      reset(*pipe->service);
      return true;
    }
  }
  return false;
}

// The size 5 is passed because the header contains a zero byte, where a plain C string would end
// after three bytes. Its last two bytes, 0x00 0x20, give the length 32 and must agree with the
// filler appended, or the peer would wait for more or read past the record.
int LinkRelay::corruptAll() {
  // Content type 23 (application data), TLS 1.2 on the wire, 32 bytes that decrypt to nothing.
  QByteArray record("\x17\x03\x03\x00\x20", 5);
  record.append(QByteArray(32, '\x5a'));
  int count = 0;
  for (auto& pipe : m_pipes) {
    if (!pipe->closed && pipe->display->state() == QAbstractSocket::ConnectedState) {
      pipe->display->write(record);
      pipe->display->flush();
      ++count;
    }
  }
  return count;
}

int LinkRelay::openConnections() const {
  int count = 0;
  for (const auto& pipe : m_pipes) {
    count += pipe->closed ? 0 : 1;
  }
  return count;
}

}  // namespace nestbay::testing
