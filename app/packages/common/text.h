#pragma once

#include <QString>

namespace nestbay {

class NestbayText {
 public:
  // A text no longer than maxLength UTF-16 code units comes back as it is. A longer one keeps its
  // first maxLength user-perceived characters (an emoji or a letter with its marks is one), with
  // "..." after them when addEllipsis is set. Because the test counts code units and the cut counts
  // characters, a cut text may keep everything and only gain the "...".
  static QString truncateText(const QString& text, int maxLength, bool addEllipsis);
};

// The first UTF-16 code unit upper-cased (which may give more than one character, "ß" gives "SS"),
// the rest unchanged.
QString capitalize(const QString& text);

}  // namespace nestbay
