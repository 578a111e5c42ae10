/*
 * Runs the service binary as a child process and drives it through its text streams. The
 * constructor starts it and blocks until a log line reports the listening port; if none comes,
 * m_port stays 0, m_error says why and isRunning() is false. Orders and "quit" go to its standard
 * input, and replies come back among the log lines, marked by a prefix. Waiting for lines is left
 * to the LineStream in m_log, so the event loop turns meanwhile.
 */
#include "reference_service.h"

#include <QDir>
#include <QRegularExpression>
#include <QSignalSpy>

#include <fcntl.h>

namespace nestbay::testing {

namespace {

const QString replyPrefix = QStringLiteral("control> ");

}  // namespace

QString ReferenceService::certDir() { return QStringLiteral(NESTBAY_TEST_CERT_DIR); }

QString ReferenceService::caFile() { return QDir(certDir()).filePath(QStringLiteral("ca.pem")); }

ReferenceService::ReferenceService(Options options, std::chrono::milliseconds startTimeout) {
  // Attached before start(), so that neither the first output nor a failed start can pass unseen.
  m_log = std::make_unique<LineStream>(m_process, QStringLiteral("[service] "));
  m_process.setProcessChannelMode(QProcess::MergedChannels);

  const QDir certs(certDir());
  QStringList arguments{QStringLiteral("--port"), QString::number(options.port),
                        QStringLiteral("--cert"), certs.filePath(QStringLiteral("server.pem")),
                        QStringLiteral("--key"),  certs.filePath(QStringLiteral("server.key"))};
  for (const QString& guid : options.knownDevices)
    arguments << QStringLiteral("--known-device") << guid;
  if (!options.controlSocket.isEmpty())
    arguments << QStringLiteral("--control-socket") << options.controlSocket;

  if (options.listenSocket >= 0) {
    arguments << QStringLiteral("--listen-fd") << QString::number(options.listenSocket);
    // Open in the service too: only the child's copy of the descriptor loses its close-on-exec.
    m_process.setChildProcessModifier([fd = options.listenSocket] { ::fcntl(fd, F_SETFD, 0); });
  }
  arguments << options.extraArguments;
  m_process.start(QStringLiteral(NESTBAY_REFERENCE_SERVICE_BINARY), arguments);
  static const QRegularExpression listening(QStringLiteral("^listening on port (\\d+)$"));
  // The search begins at index 0, so it does not matter how many other lines come first.
  // "listening on port 40123" gives m_port 40123 below.
  const auto line = m_log->waitFor([](const QString& l) { return listening.match(l).hasMatch(); }, startTimeout);
  if (!line) {
    m_error = m_process.error() == QProcess::FailedToStart
                  ? QStringLiteral("cannot start %1: %2").arg(m_process.program(), m_process.errorString())
                  : QStringLiteral("the service did not report listening; its log:\n") +
                        m_log->lines().join(QLatin1Char('\n'));
    return;
  }
  m_port = quint16(listening.match(*line).captured(1).toUInt());
  static const QRegularExpression pictures(QStringLiteral("^picture host on port (\\d+)$"));
  // Searches only the lines collected so far, so the service has to log its picture port before it
  // reports listening; otherwise m_picturePort stays 0.
  for (const QString& l : m_log->lines()) {
    if (const auto match = pictures.match(l); match.hasMatch())
      m_picturePort = quint16(match.captured(1).toUInt());
  }
}

// m_log still exists while stop() waits, so the service's last lines are read and echoed. This can
// block for the default timeout twice, once for "quit" and once after a kill.
ReferenceService::~ReferenceService() { stop(); }

// The port check matters because a process may be running without ever having reported that it
// listens.
bool ReferenceService::isRunning() const { return m_port != 0 && m_process.state() == QProcess::Running; }

QString ReferenceService::hostAndPort() const { return QStringLiteral("localhost:%1").arg(m_port); }

std::optional<QStringList> ReferenceService::sendOrder(const QString& order, std::chrono::milliseconds timeout) {
  if (m_process.state() != QProcess::Running)
    return std::nullopt;
  // Taken before the order is written, so replies already in the log are not mistaken for this
  // one.
  const qsizetype mark = m_log->mark();
  m_process.write(order.toUtf8() + '\n');
  // Orders on standard input are taken one at a time, so the first reply to end after the
  // mark is ours.
  auto ends = [](const QString& line) {
    return line.startsWith(replyPrefix + QStringLiteral("ok")) ||
           line.startsWith(replyPrefix + QStringLiteral("error"));
  };
  if (!m_log->waitFor(ends, timeout, mark))
    return std::nullopt;
  QStringList reply;
  // Ordinary log lines may fall between the reply's lines and are skipped. "control> a", a log
  // line and "control> ok: done" give {"a", "ok: done"}, and nothing after the ending line is
  // taken.
  for (qsizetype i = mark; i < m_log->lines().size(); ++i) {
    const QString& line = m_log->lines().at(i);
    if (!line.startsWith(replyPrefix))
      continue;
    reply << line.mid(replyPrefix.size());
    if (ends(line))
      break;
  }
  return reply;
}

std::optional<int> ReferenceService::stop(std::chrono::milliseconds timeout) {
  if (m_process.state() == QProcess::NotRunning)
    return m_process.exitStatus() == QProcess::NormalExit ? std::optional(m_process.exitCode()) : std::nullopt;
  // Made before "quit" is written, so that the exit cannot go unnoticed. The state is checked as
  // well, in case the process has ended although the wait reports nothing.
  QSignalSpy finished(&m_process, &QProcess::finished);
  m_process.write("quit\n");
  if (finished.wait(int(timeout.count())) || m_process.state() == QProcess::NotRunning)
    return m_process.exitStatus() == QProcess::NormalExit ? std::optional(m_process.exitCode()) : std::nullopt;
  m_process.kill();
  // Waits for the killed process to be gone, so that m_process is not destroyed while it still
  // runs.
  m_process.waitForFinished(int(timeout.count()));
  return std::nullopt;
}

}  // namespace nestbay::testing
