/*
 * Forwards bytes both ways between clients accepted on the loopback address and a service on a
 * local port, and can imitate a bad network on the way. Each forwarded connection is a Pipe of two
 * sockets, driven by their signals and kept in m_pipes until closePipe() or dropAll() removes it.
 * Stalling holds back client bytes, holding leaves new clients unanswered, and down resets clients
 * old and new.
 */
#include "tcp_relay.h"

#include "service_log.h"

#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstring>

#ifdef Q_OS_UNIX
#include <sys/socket.h>
#endif

namespace nestbay::service {

// Signal handlers capture a raw pointer to this, so both sockets must be disconnected from the
// relay before a Pipe is freed. The sockets may outlive it while they flush.
struct TcpRelay::Pipe {
  QTcpSocket* display = nullptr;  // owned by the relay's server, deleted with the pipe
  QTcpSocket* service = nullptr;
  QString peer;
  bool serviceUp = false;
  bool closing = false;
};

namespace {

void resetConnection(QTcpSocket* socket) {
#ifdef Q_OS_UNIX
  // A zero linger turns the close into a reset: the peer learns at once that the line is gone.
  if (socket->socketDescriptor() != -1) {
    const linger hard{1, 0};
    ::setsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
  }
#endif
  socket->abort();
}

// Deleting a socket aborts it and loses what it has not written yet (a close frame, say),
// so a closing socket lives until it is done, or until a peer that never reads gives up.
void closeWhenFlushed(QTcpSocket* socket) {
  QObject::connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
  // The socket is also the timer's context, so the timer dies with it if the close finishes
  // earlier.
  QTimer::singleShot(std::chrono::seconds(5), socket, [socket] {
    socket->abort();
    socket->deleteLater();
  });
  socket->disconnectFromHost();
  // A socket that was already unconnected emits no disconnected signal, so its deletion is
  // scheduled here.
  if (socket->state() == QAbstractSocket::UnconnectedState)
    socket->deleteLater();
}

}  // namespace

TcpRelay::TcpRelay(quint16 targetPort, QObject* parent) : QObject(parent), m_targetPort(targetPort) {
  connect(&m_server, &QTcpServer::newConnection, this, &TcpRelay::accept);
}

// Handlers are cut off before abort(), whose disconnected signal would otherwise call closePipe()
// during this loop.
TcpRelay::~TcpRelay() {
  for (auto& pipe : m_pipes) {
    pipe->closing = true;
    pipe->display->disconnect(this);
    pipe->service->disconnect(this);
    pipe->display->abort();
    pipe->service->abort();
    delete pipe->display;
    delete pipe->service;
  }
}

bool TcpRelay::listen(quint16 port) { return m_server.listen(QHostAddress::LocalHost, port); }

bool TcpRelay::listenOn(int boundSocket) {
#ifdef Q_OS_UNIX
  // The inherited socket is bound but may not be listening yet, which QTcpServer needs before it
  // adopts the descriptor.
  if (::listen(boundSocket, SOMAXCONN) != 0) {
    m_listenError = QString::fromLocal8Bit(std::strerror(errno));
    return false;
  }
  return m_server.setSocketDescriptor(boundSocket);
#else
  Q_UNUSED(boundSocket);
  m_listenError = QStringLiteral("an inherited socket is taken on Unix only");
  return false;
#endif
}

quint16 TcpRelay::port() const { return m_server.serverPort(); }

// m_listenError is set only by failures that QTcpServer never saw; otherwise the server's own text
// applies.
QString TcpRelay::errorString() const { return m_listenError.isEmpty() ? m_server.errorString() : m_listenError; }

void TcpRelay::accept() {
  while (QTcpSocket* display = m_server.nextPendingConnection()) {
    // Down is tested before holding, so it wins when both are set.
    if (m_down) {
      logLine(QStringLiteral("tcp connection from %1:%2 reset (down)")
                  .arg(display->peerAddress().toString())
                  .arg(display->peerPort()));
      display->setParent(nullptr);
      resetConnection(display);
      display->deleteLater();
      continue;
    }
    if (m_holdingNew) {
      // Owned by the server until the display closes it; never read, never answered.
      logLine(QStringLiteral("tcp connection from %1:%2 held")
                  .arg(display->peerAddress().toString())
                  .arg(display->peerPort()));
      connect(display, &QTcpSocket::disconnected, display, &QObject::deleteLater);
      continue;
    }
    auto pipe = std::make_unique<Pipe>();
    Pipe* p = pipe.get();
    p->display = display;
    // Taken from the server so that the socket's lifetime follows the pipe and closeWhenFlushed().
    display->setParent(nullptr);
    p->service = new QTcpSocket;
    p->peer = display->peerAddress().toString() + QLatin1Char(':') + QString::number(display->peerPort());
    m_pipes.push_back(std::move(pipe));
    logLine(
        QStringLiteral("tcp connection from %1%2").arg(p->peer, m_stalled ? QStringLiteral(" (stalled)") : QString()));

    connect(display, &QTcpSocket::readyRead, this, [this, p] { pumpFromDisplay(*p); });
    connect(display, &QTcpSocket::disconnected, this, [this, p] { closePipe(p, "display closed"); });
    // An orderly close by the peer is also reported through disconnected, which ends the pipe with
    // the fitting reason.
    connect(display, &QTcpSocket::errorOccurred, this, [this, p](QAbstractSocket::SocketError error) {
      if (error != QAbstractSocket::RemoteHostClosedError)
        closePipe(p, "display side failed");
    });
    // Bytes the client sent before this moment wait in its socket, and readyRead won't repeat for
    // them, so they are pumped now.
    connect(p->service, &QTcpSocket::connected, this, [this, p] {
      p->serviceUp = true;
      pumpFromDisplay(*p);
    });
    connect(p->service, &QTcpSocket::readyRead, this, [this, p] { pumpToDisplay(*p); });
    connect(p->service, &QTcpSocket::disconnected, this, [this, p] { closePipe(p, "service closed"); });
    connect(p->service, &QTcpSocket::errorOccurred, this, [this, p](QAbstractSocket::SocketError error) {
      if (error != QAbstractSocket::RemoteHostClosedError)
        closePipe(p, "service side failed");
    });
    p->service->connectToHost(QHostAddress::LocalHost, m_targetPort);
  }
}

// Stalling affects this direction only: unread bytes stay buffered in the display socket, while
// replies from the service still pass.
void TcpRelay::pumpFromDisplay(Pipe& pipe) {
  if (m_stalled || !pipe.serviceUp || pipe.closing)
    return;
  if (pipe.display->bytesAvailable() > 0)
    pipe.service->write(pipe.display->readAll());
}

void TcpRelay::pumpToDisplay(Pipe& pipe) {
  if (pipe.closing)
    return;
  if (pipe.service->bytesAvailable() > 0)
    pipe.display->write(pipe.service->readAll());
}

void TcpRelay::closePipe(Pipe* pipe, const char* why) {
  if (pipe->closing)
    return;
  // Set before anything else, so that a signal raised by the writes below can't enter again. The
  // pump methods also stop here, which is why the remaining bytes are moved by hand.
  pipe->closing = true;
  logLine(QStringLiteral("tcp connection from %1 ended: %2").arg(pipe->peer, QLatin1String(why)));
  // Hand over what is still in flight, then close each side in its own time.
  if (pipe->service->bytesAvailable() > 0 && pipe->display->state() == QAbstractSocket::ConnectedState)
    pipe->display->write(pipe->service->readAll());
  // While stalled, the client's held bytes are dropped with the connection instead of reaching the
  // service late.
  if (!m_stalled && pipe->display->bytesAvailable() > 0 && pipe->service->state() == QAbstractSocket::ConnectedState)
    pipe->service->write(pipe->display->readAll());
  pipe->display->disconnect(this);
  pipe->service->disconnect(this);
  closeWhenFlushed(pipe->display);
  closeWhenFlushed(pipe->service);

  const auto it = std::find_if(m_pipes.begin(), m_pipes.end(), [pipe](const auto& p) { return p.get() == pipe; });
  // Frees the Pipe, so `pipe` must not be used after this.
  if (it != m_pipes.end())
    m_pipes.erase(it);
}

void TcpRelay::setStalled(bool stalled) {
  m_stalled = stalled;
  if (!stalled) {
    // Held bytes raise no new readyRead, so each pipe is pumped once by hand.
    for (auto& pipe : m_pipes)
      pumpFromDisplay(*pipe);
  }
}

// Resets each pipe without flushing and returns how many there were. The list is moved out first,
// so m_pipes is already empty while sockets are torn down, and the local copy keeps the Pipes
// alive until the end. Held connections have no Pipe, so they are neither reset nor counted.
int TcpRelay::dropAll() {
  auto pipes = std::move(m_pipes);
  m_pipes.clear();
  for (auto& pipe : pipes) {
    pipe->closing = true;
    pipe->display->disconnect(this);
    pipe->service->disconnect(this);
    logLine(QStringLiteral("tcp connection from %1 reset").arg(pipe->peer));
    resetConnection(pipe->display);
    resetConnection(pipe->service);
    pipe->display->deleteLater();
    pipe->service->deleteLater();
  }
  return int(pipes.size());
}

// Going down resets the current pipes, and accept() then resets newcomers until the flag is
// cleared; coming back up restores no connection.
void TcpRelay::setDown(bool down) {
  m_down = down;
  if (down)
    dropAll();
}

}  // namespace nestbay::service
