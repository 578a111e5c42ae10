/*
 * Turns lines of text into operator orders and their replies. Standard input and local socket
 * clients each fill a byte buffer, takeLines() cuts the complete lines out of it, and run() looks
 * the order up by name, calls its handler and logs both the line and the reply. Socket clients
 * also get the reply lines written back, while standard input has only the log.
 */
#include "control_orders.h"

#include "service_log.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QSocketNotifier>

#include <cerrno>
#include <exception>

#include <unistd.h>

namespace nestbay::service {

Reply Reply::ok(const QString& summary, QStringList details) {
  details << QStringLiteral("ok: ") + summary;
  return {details};
}

Reply Reply::error(const QString& why) { return {{QStringLiteral("error: ") + why}}; }

Reply Reply::refused(const QString& why) { return error(why + QStringLiteral("; nothing sent")); }

QString pushedTo(int count) { return QStringLiteral("pushed to %1 display(s)").arg(count); }

ControlOrders::ControlOrders(QObject* parent) : QObject(parent) {
  // The handler reads m_orders when "help" is run, so orders added later are listed too, sorted by
  // name as the map keeps them.
  add(QStringLiteral("help"), QStringLiteral("help"), [this](const QString&) {
    QStringList lines;
    for (const auto& [name, order] : m_orders)
      lines << QStringLiteral("  ") + order.usage;
    return Reply::ok(QStringLiteral("%1 orders").arg(m_orders.size()), lines);
  });
}

// Adding a name a second time replaces the earlier order.
void ControlOrders::add(const QString& name, const QString& usage, Handler handler) {
  m_orders[name] = Order{usage, std::move(handler)};
}

Reply ControlOrders::run(const QString& rawLine) {
  QString line = rawLine;
  if (line.endsWith(QLatin1Char('\r')))
    line.chop(1);
  // Only the name is trimmed: "push-raw" must be able to send spaces as they are.
  const QString start = line.trimmed();
  // A blank line is not an order: it is not logged, and its reply has no lines at all, not even a
  // status line.
  if (start.isEmpty())
    return {};
  // For "  push-raw  x" the name starts at 2 and the next space is at 10, so the name is
  // "push-raw" and the argument is " x": just one separating space is dropped.
  const qsizetype firstNonSpace = line.indexOf(start.at(0));
  const qsizetype space = line.indexOf(QLatin1Char(' '), firstNonSpace);
  const QString name = space < 0 ? line.mid(firstNonSpace).trimmed() : line.mid(firstNonSpace, space - firstNonSpace);
  const QString argument = space < 0 ? QString() : line.mid(space + 1);

  logLine(QStringLiteral("control< ") + line);
  Reply reply;
  const auto it = m_orders.find(name);
  if (it == m_orders.end()) {
    logLine(QStringLiteral("unknown order: ") + line);
    reply = Reply::error(QStringLiteral("unknown order \"%1\"; \"help\" lists them").arg(name));
  } else {
    try {
      reply = it->second.handler(argument);
    } catch (const std::exception& error) {
      reply = Reply::error(QStringLiteral("%1 failed: %2").arg(name, QString::fromUtf8(error.what())));
    }
  }
  for (const QString& replyLine : reply.lines)
    logLine(QStringLiteral("control> ") + replyLine);
  return reply;
}

QStringList ControlOrders::takeLines(QByteArray& buffer) {
  QStringList lines;
  qsizetype newline;
  // An unfinished line stays in the buffer for the next read: "help\npu" yields "help" and keeps
  // "pu". Decoding whole lines only also keeps a UTF-8 character split between two reads intact.
  while ((newline = buffer.indexOf('\n')) >= 0) {
    lines << QString::fromUtf8(buffer.left(newline));
    buffer.remove(0, newline + 1);
  }
  return lines;
}

void ControlOrders::readStandardInput() {
  m_stdinNotifier = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this);
  connect(m_stdinNotifier, &QSocketNotifier::activated, this, &ControlOrders::readStdinChunk);
}

void ControlOrders::readStdinChunk() {
  char chunk[4096];
  const ssize_t got = ::read(STDIN_FILENO, chunk, sizeof chunk);
  if (got < 0 && (errno == EINTR || errno == EAGAIN))
    return;
  // At end of input the descriptor stays readable, so a notifier left enabled would fire over and
  // over.
  if (got <= 0) {
    // Started with no input (a demo in the background, CI): orders can still come by socket.
    m_stdinNotifier->setEnabled(false);
    // A last line without a newline still counts as an order.
    if (!m_stdinBuffer.isEmpty()) {
      run(QString::fromUtf8(m_stdinBuffer));
      m_stdinBuffer.clear();
    }
    return;
  }
  m_stdinBuffer.append(chunk, got);
  for (const QString& line : takeLines(m_stdinBuffer))
    run(line);
}

bool ControlOrders::listenOn(const QString& name, QString* error) {
  m_localServer = new QLocalServer(this);
  QLocalServer::removeServer(name);  // a socket file left by a run that was killed
  if (!m_localServer->listen(name)) {
    *error = m_localServer->errorString();
    return false;
  }
  connect(m_localServer, &QLocalServer::newConnection, this, [this] {
    while (QLocalSocket* client = m_localServer->nextPendingConnection()) {
      connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
      // Each client has its own buffer, kept alive by the lambda that captures it, so
      // half-received lines of two clients cannot mix.
      auto buffer = std::make_shared<QByteArray>();
      connect(client, &QLocalSocket::readyRead, this, [this, client, buffer] {
        buffer->append(client->readAll());
        for (const QString& line : takeLines(*buffer)) {
          const Reply reply = run(line);
          for (const QString& replyLine : reply.lines)
            client->write(replyLine.toUtf8() + '\n');
        }
        client->flush();
      });
    }
  });
  return true;
}

}  // namespace nestbay::service
