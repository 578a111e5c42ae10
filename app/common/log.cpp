#include "common/log.h"

#include "common/error.h"
#include "common/globals.h"

#include <cstdio>

namespace nestbay {
namespace {

void writeToStdout(const QString& line) {
  const QByteArray bytes = line.toUtf8();
  std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

LogSink& sink() {
  static LogSink current = writeToStdout;
  return current;
}

QString baseName(const char* path) {
  const QString p = QString::fromUtf8(path);
  return p.mid(p.lastIndexOf(QLatin1Char('/')) + 1);
}

}  // namespace

QString maskDeviceGuid(const QString& line) {
  const QString& guid = deviceGuid();
  if (guid.isEmpty()) {
    return line;
  }
  QString masked;
  qsizetype from = 0;
  for (qsizetype at = line.indexOf(guid, 0, Qt::CaseInsensitive); at >= 0;
       at = line.indexOf(guid, from, Qt::CaseInsensitive)) {
    masked += QStringView(line).mid(from, at - from);
    masked += QStringView(line).mid(at, std::min<qsizetype>(8, guid.size()));
    masked += QStringLiteral("...");
    from = at + guid.size();
  }
  if (from == 0) {
    return line;
  }
  masked += QStringView(line).mid(from);
  return masked;
}

void log(const QString& line) { sink()(maskDeviceGuid(line)); }

QString describeLocation(const std::source_location& where) {
  return QStringLiteral("#0      %1 (%2:%3)")
      .arg(QString::fromUtf8(where.function_name()), baseName(where.file_name()))
      .arg(where.line());
}

void logError(const std::exception& error, std::source_location caughtAt) {
  log(QString::fromUtf8(error.what()));
  if (const auto* own = dynamic_cast<const Error*>(&error)) {
    log(describeLocation(own->where()));
  } else {
    log(describeLocation(caughtAt));
  }
}

void logError(std::exception_ptr error, std::source_location caughtAt) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    logError(e, caughtAt);
  } catch (...) {
    log(QStringLiteral("Unknown error"));
    log(describeLocation(caughtAt));
  }
}

LogSink setLogSink(LogSink next) {
  LogSink previous = sink();
  sink() = next ? std::move(next) : LogSink(writeToStdout);
  return previous;
}

}  // namespace nestbay
