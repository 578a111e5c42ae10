#pragma once

#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>

namespace nestbay::testing {

using LinePredicate = std::function<bool(const QString& line)>;

// Collects the lines a process writes to its standard output (set QProcess::MergedChannels
// to have its standard error among them) and waits for lines without sleeping: the event
// loop keeps running while it waits, so the test's own sockets and timers stay alive.
// Make it before starting the process.
class LineStream : public QObject {
  Q_OBJECT
 public:
  // Lines are also echoed to standard error with `echoPrefix` (when not empty), so a failing
  // test's output shows what the process said.
  explicit LineStream(QProcess& process, QString echoPrefix = {});

  const QStringList& lines() const { return m_lines; }

  // How many lines have arrived so far: pass it as `from` to wait only for what comes next.
  qsizetype mark() const { return m_lines.size(); }

  // The first line at index `from` or later that matches, as soon as it arrives; nothing
  // after `timeout`, or once the process has ended without printing one.
  std::optional<QString> waitFor(const LinePredicate& matches, std::chrono::milliseconds timeout, qsizetype from = 0);
  std::optional<QString> waitFor(const QString& substring, std::chrono::milliseconds timeout, qsizetype from = 0);

  // Whether `count` lines at `from` or later match by the time the last of them arrives.
  bool waitForCount(const LinePredicate& matches, int count, std::chrono::milliseconds timeout, qsizetype from = 0);

  // Index of the first matching line at `from` or later, or -1.
  qsizetype indexOf(const LinePredicate& matches, qsizetype from = 0) const;

 Q_SIGNALS:
  void lineAdded(const QString& line);

 private:
  void readAvailable();
  void addLine(QByteArray bytes);

  QProcess& m_process;
  QString m_echoPrefix;
  QByteArray m_partial;
  QStringList m_lines;
  bool m_ended = false;
};

}  // namespace nestbay::testing
