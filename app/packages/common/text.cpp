#include "packages/common/text.h"

#include <QTextBoundaryFinder>

namespace nestbay {
namespace {

char32_t codePointAt(const QString& text, qsizetype i) {
  if (i + 1 < text.size() && text[i].isHighSurrogate() && text[i + 1].isLowSurrogate()) {
    return QChar::surrogateToUcs4(text[i], text[i + 1]);
  }
  return text[i].unicode();
}

bool isRegionalIndicator(const QString& text, qsizetype i) {
  if (i < 0 || i + 1 >= text.size()) {
    return false;
  }
  const char32_t c = codePointAt(text, i);
  return c >= 0x1F1E6 && c <= 0x1F1FF;
}

// Where the user-perceived character that starts at pos ends. Qt 6.4's finder pairs the regional
// indicators of flags one off after an emoji (it splits the flag), so a run of indicators is paired
// here, from its start; marks after a flag stay with it.
qsizetype clusterEnd(QTextBoundaryFinder& finder, const QString& text, qsizetype pos) {
  finder.setPosition(pos);
  if (!isRegionalIndicator(text, pos)) {
    const qsizetype next = finder.toNextBoundary();
    return next < 0 ? text.size() : next;
  }
  qsizetype end = isRegionalIndicator(text, pos + 2) ? pos + 4 : pos + 2;
  finder.setPosition(end);
  if (end < text.size() && !isRegionalIndicator(text, end) && !finder.isAtBoundary()) {
    const qsizetype next = finder.toNextBoundary();
    end = next < 0 ? text.size() : next;
  }
  return end;
}

}  // namespace

QString NestbayText::truncateText(const QString& text, int maxLength, bool addEllipsis) {
  if (maxLength >= text.size()) {
    return text;
  }
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  qsizetype end = 0;
  for (int kept = 0; kept < maxLength && end < text.size(); ++kept) {
    end = clusterEnd(finder, text, end);
  }
  QString cut = text.left(end);
  if (addEllipsis) {
    cut += QStringLiteral("...");
  }
  return cut;
}

QString capitalize(const QString& text) {
  if (text.isEmpty()) {
    return text;
  }
  return QString(text.front()).toUpper() + text.mid(1);
}

}  // namespace nestbay
