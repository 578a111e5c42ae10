/*
 * Turns the raw output of a child process into a growing list of lines and lets a test wait for
 * one by predicate or substring. Bytes go through readAvailable(), which cuts them at newlines, to
 * addLine(), which stores and echoes each line and emits lineAdded, the signal a running waitFor()
 * listens to. Lines are only ever appended, so an index into the list stays good as a starting
 * point for a later search.
 */
#include "line_stream.h"

#include <QEventLoop>
#include <QTimer>

#include <cstdio>

namespace nestbay::testing {

LineStream::LineStream(QProcess& process, QString echoPrefix)
    : m_process(process), m_echoPrefix(std::move(echoPrefix)) {
  connect(&process, &QProcess::readyReadStandardOutput, this, &LineStream::readAvailable);
  // What is left in the pipe is read first, then a last line without a newline is stored as it is.
  // Only after that does m_ended tell waiters to give up, so a match in the final output is still
  // found.
  connect(&process, &QProcess::finished, this, [this] {
    readAvailable();
    if (!m_partial.isEmpty())
      addLine(std::exchange(m_partial, {}));
    m_ended = true;
    Q_EMIT lineAdded(QString());  // wakes waiters; an ended stream has nothing more to give
  });
  // QProcess does not emit finished when the program cannot be started, so this case has to end
  // the stream itself or a waiter would sit out its whole timeout.
  connect(&process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
    if (error == QProcess::FailedToStart) {
      m_ended = true;
      Q_EMIT lineAdded(QString());
    }
  });
}

void LineStream::readAvailable() {
  m_partial += m_process.readAllStandardOutput();
  qsizetype newline;
  // One read may hold several lines or part of one: "ab\ncd" adds "ab" and keeps "cd" in m_partial
  // until its newline comes.
  while ((newline = m_partial.indexOf('\n')) >= 0) {
    QByteArray line = m_partial.left(newline);
    m_partial.remove(0, newline + 1);
    addLine(std::move(line));
  }
}

void LineStream::addLine(QByteArray bytes) {
  if (bytes.endsWith('\r'))
    bytes.chop(1);
  const QString line = QString::fromUtf8(bytes);
  if (!m_echoPrefix.isEmpty())
    std::fprintf(stderr, "%s%s\n", qPrintable(m_echoPrefix), qPrintable(line));
  m_lines << line;
  Q_EMIT lineAdded(line);
}

qsizetype LineStream::indexOf(const LinePredicate& matches, qsizetype from) const {
  for (qsizetype i = std::max<qsizetype>(from, 0); i < m_lines.size(); ++i) {
    if (matches(m_lines.at(i)))
      return i;
  }
  return -1;
}

std::optional<QString> LineStream::waitFor(const LinePredicate& matches, std::chrono::milliseconds timeout,
                                           qsizetype from) {
  // Whatever is already in the pipe counts as arrived.
  readAvailable();
  qsizetype found = indexOf(matches, from);
  if (found < 0 && !m_ended) {
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    deadline.setTimerType(Qt::PreciseTimer);  // a coarse timer may give up 5 % before the time asked
    connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    qsizetype checked = std::max<qsizetype>(from, m_lines.size());
    connect(this, &LineStream::lineAdded, &loop, [&] {
      if (found >= 0)
        return;  // one read can bring more lines after the match
      found = indexOf(matches, checked);
      checked = std::max<qsizetype>(checked, m_lines.size());
      if (found >= 0 || m_ended)
        loop.quit();
    });
    deadline.start(timeout);
    loop.exec();
  }
  if (found < 0)
    return std::nullopt;
  return m_lines.at(found);
}

bool LineStream::waitForCount(const LinePredicate& matches, int count, std::chrono::milliseconds timeout,
                              qsizetype from) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  // All rounds share one deadline, each getting the time that is left.
  for (int seen = 0; seen < count; ++seen) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0 || !waitFor(matches, left, from))
      return false;
    // waitFor() gives the text but not its place, so the search is repeated for the index. With
    // matches at 3 and 6, `from` goes from 0 to 4 and then 7, and no line counts twice.
    from = indexOf(matches, from) + 1;
  }
  return true;
}

std::optional<QString> LineStream::waitFor(const QString& substring, std::chrono::milliseconds timeout,
                                           qsizetype from) {
  return waitFor([substring](const QString& line) { return line.contains(substring); }, timeout, from);
}

}  // namespace nestbay::testing
