#pragma once

#include "common/log.h"

#include <QStringList>

namespace nestbay::testing {

// Captures every debug line while it lives.
class LogCapture {
 public:
  LogCapture() {
    previous_ = setLogSink([this](const QString& line) { lines_.append(line); });
  }
  ~LogCapture() { setLogSink(previous_); }

  const QStringList& lines() const { return lines_; }
  void clear() { lines_.clear(); }
  bool has(const QString& line) const { return lines_.contains(line); }
  int count(const QString& line) const { return static_cast<int>(lines_.count(line)); }
  // Lines that start with a prefix.
  QStringList starting(const QString& prefix) const {
    QStringList found;
    for (const QString& line : lines_) {
      if (line.startsWith(prefix)) {
        found.append(line);
      }
    }
    return found;
  }
  // Lines without the link's own about frames and requests.
  QStringList contentLines() const {
    QStringList own;
    for (const QString& line : lines_) {
      if (!line.startsWith(QLatin1String("##")) && !line.startsWith(QLatin1String("Data sent")) &&
          !line.startsWith(QLatin1String("Data received")) && line != QLatin1String("Requesting data from server")) {
        own << line;
      }
    }
    return own;
  }

 private:
  QStringList lines_;
  LogSink previous_;
};

}  // namespace nestbay::testing
