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

int hexValue(QChar c) {
  const char16_t u = c.unicode();
  if (u >= u'0' && u <= u'9') {
    return u - u'0';
  }
  if (u >= u'a' && u <= u'f') {
    return u - u'a' + 10;
  }
  if (u >= u'A' && u <= u'F') {
    return u - u'A' + 10;
  }
  return -1;
}

int hexAt(QStringView text, qsizetype at, int digits) {
  if (at + digits > text.size()) {
    return -1;
  }
  int value = 0;
  for (int i = 0; i < digits; ++i) {
    const int digit = hexValue(text[at + i]);
    if (digit < 0) {
      return -1;
    }
    value = value * 16 + digit;
  }
  return value;
}

// One character of the line as a frame can carry it: itself, a JSON escape "\uXXXX" (escaped
// again for each JSON text it sits in, so with any number of backslashes) or percent-encoding
// (again encoded as "%25" any number of times). Sets `length` to the characters it took.
char16_t decodedAt(QStringView line, qsizetype at, qsizetype* length) {
  const QChar c = line[at];
  if (c == QLatin1Char('\\')) {
    qsizetype u = at;
    while (u < line.size() && line[u] == QLatin1Char('\\')) {
      ++u;
    }
    if (u < line.size() && line[u] == QLatin1Char('u')) {
      const int value = hexAt(line, u + 1, 4);
      if (value >= 0) {
        *length = u + 5 - at;
        return static_cast<char16_t>(value);
      }
    }
  } else if (c == QLatin1Char('%')) {
    qsizetype p = at + 1;
    while (hexAt(line, p, 2) == 0x25 && hexAt(line, p + 2, 2) >= 0) {
      p += 2;
    }
    const int value = hexAt(line, p, 2);
    if (value >= 0) {
      *length = p + 2 - at;
      return static_cast<char16_t>(value);
    }
  }
  *length = 1;
  return c.unicode();
}

char16_t lowerAscii(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }

// The length of the identifier's appearance at `at` (0 when there is none), in any letter case and
// with or without its hyphens; `shown` gets where its first 8 characters end.
qsizetype guidAt(QStringView line, qsizetype at, QStringView guid, qsizetype* shown) {
  qsizetype pos = at;
  qsizetype matched = 0;
  for (qsizetype g = 0; g < guid.size(); ++g) {
    const char16_t want = lowerAscii(guid[g].unicode());
    if (pos >= line.size()) {
      return 0;
    }
    qsizetype length = 0;
    const char16_t got = lowerAscii(decodedAt(line, pos, &length));
    if (got != want) {
      if (want == u'-') {
        continue;  // written without its hyphens
      }
      return 0;
    }
    pos += length;
    if (++matched == 8) {
      *shown = pos;
    }
  }
  if (matched < 8) {
    *shown = pos;
  }
  return pos - at;
}

}  // namespace

QString maskDeviceGuid(const QString& line) {
  const QString& guid = deviceGuid();
  if (guid.isEmpty()) {
    return line;
  }
  const QStringView text(line);
  // Whatever form it takes, the identifier starts with its first character or an escape.
  const char16_t first = lowerAscii(guid[0].unicode());
  QString masked;
  qsizetype from = 0;
  for (qsizetype at = 0; at < text.size(); ++at) {
    const char16_t c = lowerAscii(text[at].unicode());
    if (c != first && c != u'\\' && c != u'%') {
      continue;
    }
    qsizetype shown = 0;
    const qsizetype length = guidAt(text, at, guid, &shown);
    if (length == 0) {
      continue;
    }
    masked += text.mid(from, shown - from);
    masked += QStringLiteral("...");
    from = at + length;
    at = from - 1;
  }
  if (from == 0) {
    return line;
  }
  masked += text.mid(from);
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
