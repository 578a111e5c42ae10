#pragma once

#include "line_stream.h"

#include <QProcess>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>
#include <optional>

namespace nestbay::testing {

using namespace std::chrono_literals;

// The built reference display service, run as a child process for one test: generated test
// certificates, a free loopback port, the household's known devices. It stops when this goes.
//
//   ReferenceService service({.knownDevices = {guid}});
//   ASSERT_TRUE(service.isRunning()) << service.errorString();
//   env.insert("NESTBAY_SERVICE_HOST", service.hostAndPort());
//   env.insert("NESTBAY_CA_FILE", ReferenceService::caFile());
//   const auto mark = service.log().mark();
//   ... start the display ...
//   ASSERT_TRUE(service.log().waitFor("<- " + guid.left(8), 10s, mark));
struct ReferenceServiceOptions {
  QStringList knownDevices = {};
  QString controlSocket = {};  // a QLocalServer name, when a test wants to talk to it that way
  quint16 port = 0;       // 0: any free port
  // A bound socket to listen on in place of `port` (a ClosedLoopbackPort's): the service is handed
  // it, so a port a display was given before the service started cannot be taken in between.
  int listenSocket = -1;
  QStringList extraArguments = {};  // further options, e.g. "--no-board-push"
};

class ReferenceService {
 public:
  using Options = ReferenceServiceOptions;

  // Starts the service and waits for it to listen.
  explicit ReferenceService(Options options = {}, std::chrono::milliseconds startTimeout = 10s);
  ~ReferenceService();

  ReferenceService(const ReferenceService&) = delete;
  ReferenceService& operator=(const ReferenceService&) = delete;

  bool isRunning() const;
  QString errorString() const { return m_error; }

  quint16 port() const { return m_port; }
  // "localhost:N", the form NESTBAY_SERVICE_HOST takes.
  QString hostAndPort() const;
  // "https://localhost:N/", the picture host, the form NESTBAY_CLIENT_BASE_URL takes.
  QString pictureBaseUrl() const { return QStringLiteral("https://localhost:%1/").arg(m_picturePort); }

  // The generated certificates; ca.pem is the authority the display must trust.
  static QString certDir();
  static QString caFile();

  // Gives an order on standard input and waits for its reply: the reply's lines (the last
  // one "ok: ..." or "error: ..."), or nothing if none came in time.
  std::optional<QStringList> sendOrder(const QString& order, std::chrono::milliseconds timeout = 5s);

  // Everything the service logged, one entry a line; device ids show as "1a2b3c4d...".
  LineStream& log() { return *m_log; }
  const QStringList& logLines() const { return m_log->lines(); }
  std::optional<QString> waitForLogLine(const LinePredicate& matches, std::chrono::milliseconds timeout,
                                        qsizetype from = 0) {
    return m_log->waitFor(matches, timeout, from);
  }
  std::optional<QString> waitForLogLine(const QString& substring, std::chrono::milliseconds timeout,
                                        qsizetype from = 0) {
    return m_log->waitFor(substring, timeout, from);
  }

  // Stops the service ("quit", then harder); its exit code, or nothing if it had to be killed.
  std::optional<int> stop(std::chrono::milliseconds timeout = 5s);

  QProcess& process() { return m_process; }

 private:
  QProcess m_process;
  std::unique_ptr<LineStream> m_log;
  quint16 m_port = 0;
  quint16 m_picturePort = 0;
  QString m_error;
};

}  // namespace nestbay::testing
