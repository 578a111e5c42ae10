#include "packages/common/text.h"

#include <QTextBoundaryFinder>

namespace nestbay {

QString NestbayText::truncateText(const QString& text, int maxLength, bool addEllipsis) {
  if (maxLength >= text.size()) {
    return text;
  }
  QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, text);
  qsizetype end = 0;
  for (int kept = 0; kept < maxLength; ++kept) {
    const qsizetype next = clusters.toNextBoundary();
    if (next < 0) {
      break;
    }
    end = next;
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
