// Label shortening and first-letter capitals.

#include "packages/common/text.h"

#include <gtest/gtest.h>

namespace nestbay {
namespace {

struct TruncateCase {
  QString text;
  int maxLength;
  bool addEllipsis;
  QString expected;
  const char* what;
};

TEST(NestbayTextTest, TruncateText) {
  const QString tenLetters = QStringLiteral("Dishwasher");
  // Three emoji outside the basic plane: six UTF-16 code units, three characters.
  const QString threeEmoji = QStringLiteral("\U0001F600\U0001F389\U0001F382");
  // "e" and a combining acute accent, then "xample": eight code units, seven characters.
  const QString combining = QStringLiteral("e\u0301xample");
  // Family: man, ZWJ, woman, ZWJ, girl; one character of eight code units. Then a flag, two
  // regional indicators, one character of four code units.
  const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467");
  const QString flag = QStringLiteral("\U0001F1FA\U0001F1F8");

  const TruncateCase cases[] = {
      {tenLetters, 10, true, tenLetters, "fits exactly: no ellipsis"},
      {tenLetters, 17, true, tenLetters, "fits: no ellipsis"},
      {tenLetters, 7, true, QStringLiteral("Dishwas..."), "first seven and ..."},
      {tenLetters, 7, false, QStringLiteral("Dishwas"), "first seven only"},
      {tenLetters, 9, true, QStringLiteral("Dishwashe..."), "one over"},
      {tenLetters, 0, true, QStringLiteral("..."), "nothing kept"},
      {tenLetters, 0, false, QString(), "nothing kept, no ellipsis"},
      {tenLetters, -3, true, QStringLiteral("..."), "negative counts as nothing"},
      {QString(), 0, true, QString(), "empty fits"},
      {threeEmoji, 6, true, threeEmoji, "six code units fit six"},
      {threeEmoji, 4, true, threeEmoji + QStringLiteral("..."), "longer in code units, not in characters"},
      {threeEmoji, 2, true, threeEmoji.left(4) + QStringLiteral("..."), "two whole emoji"},
      {threeEmoji, 1, false, threeEmoji.left(2), "never half a surrogate pair"},
      {combining, 1, true, QStringLiteral("e\u0301..."), "the mark stays with its letter"},
      {combining, 7, true, combining + QStringLiteral("..."), "seven characters are all of them"},
      {family + flag + QStringLiteral("ab"), 3, true, family + flag + QStringLiteral("a..."),
       "a joined emoji and a flag are one character each"},
      {threeEmoji + flag + flag, 4, false, threeEmoji + flag, "a flag after an emoji stays whole"},
      {threeEmoji.left(2) + flag + QStringLiteral("\u0301b"), 2, false,
       threeEmoji.left(2) + flag + QStringLiteral("\u0301"), "a mark after a flag stays with it"},
      {flag + flag + flag.left(2) + QStringLiteral("x"), 3, false, flag + flag + flag.left(2),
       "flags pair up from the start of their run"},
  };
  for (const TruncateCase& c : cases) {
    EXPECT_EQ(NestbayText::truncateText(c.text, c.maxLength, c.addEllipsis).toStdString(), c.expected.toStdString())
        << c.what;
  }
}

TEST(CapitalizeTest, FirstCodeUnitOnly) {
  const std::pair<QString, QString> cases[] = {
      {QStringLiteral("bill"), QStringLiteral("Bill")},
      {QString(), QString()},
      {QStringLiteral("b"), QStringLiteral("B")},
      {QStringLiteral("already Upper"), QStringLiteral("Already Upper")},
      {QStringLiteral("mEALS"), QStringLiteral("MEALS")},  // the rest stays as it is
      {QStringLiteral(" bills"), QStringLiteral(" bills")},
      {QStringLiteral("\u00DFtrasse"), QStringLiteral("SStrasse")},  // one letter, two capitals
      {QStringLiteral("\u00E9t\u00E9"), QStringLiteral("\u00C9t\u00E9")},
      // A letter outside the basic plane starts with a surrogate, which has no capital.
      {QStringLiteral("\U00010428x"), QStringLiteral("\U00010428x")},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(capitalize(text).toStdString(), expected.toStdString());
  }
}

}  // namespace
}  // namespace nestbay
