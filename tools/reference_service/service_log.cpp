/*
 * Masks UUID-shaped text in each message, escapes its line breaks and writes it to standard
 * output. Qt's own messages take the same path once the handler is installed, so they get the same
 * masking.
 */
#include "service_log.h"

#include <QRegularExpression>

#include <cstdio>

namespace nestbay::service {

namespace {

// Group 1 matches only when the requestGUID key stands right before the UUID; group 2 holds the
// eight hex digits that survive masking.
const QRegularExpression& uuidPattern() {
  static const QRegularExpression pattern(
      QStringLiteral("(\"requestGUID\"\\s*:\\s*\")?"
                     "\\b([0-9A-Fa-f]{8})-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}\\b"));
  return pattern;
}

void qtMessageHandler(QtMsgType, const QMessageLogContext&, const QString& message) {
  logLine(QStringLiteral("qt: ") + message);
}

}  // namespace

QString maskId(std::string_view id) {
  return QString::fromUtf8(id.substr(0, 8).data(), qsizetype(std::min<size_t>(id.size(), 8))) + QStringLiteral("...");
}

QString maskId(const QString& id) { return id.left(8) + QStringLiteral("..."); }

QString scrubIdentifiers(const QString& line) {
  QString out;
  qsizetype copied = 0;
  auto matches = uuidPattern().globalMatch(line);
  while (matches.hasNext()) {
    const auto match = matches.next();
    // `copied` stays put here, so the skipped id is carried over with the next stretch of plain
    // text.
    if (match.capturedLength(1) > 0)
      continue;  // a request id stays whole
    out += QStringView(line).mid(copied, match.capturedStart(0) - copied);
    out += match.captured(2) + QStringLiteral("...");
    copied = match.capturedEnd(0);
  }
  // A masked match ends at least 36 characters in, so zero means nothing was replaced.
  if (copied == 0)
    return line;
  out += QStringView(line).mid(copied);
  return out;
}

void logLine(const QString& line) {
  // Keep each line one line, whatever a peer sent us.
  QString text = scrubIdentifiers(line);
  text.replace(QLatin1Char('\n'), QStringLiteral("\\n")).replace(QLatin1Char('\r'), QStringLiteral("\\r"));
  const QByteArray bytes = text.toUtf8() + '\n';
  std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
  std::fflush(stdout);
}

void installQtMessageHandler() { qInstallMessageHandler(qtMessageHandler); }

}  // namespace nestbay::service
