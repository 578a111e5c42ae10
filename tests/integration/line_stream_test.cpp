// LineStream waits on another process's output; later display tests read the display the same way.

#include "line_stream.h"

#include <QElapsedTimer>
#include <QProcess>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using nestbay::testing::LineStream;

namespace {

TEST(LineStream, FindsLinesAsTheyArriveAndFromAMark) {
  QProcess process;
  LineStream lines(process);
  // cat echoes what we write, so the test decides when each line arrives.
  process.start(QStringLiteral("cat"));
  ASSERT_TRUE(process.waitForStarted(5000));

  process.write("alpha 1\r\nbeta 2\n");
  EXPECT_EQ(lines.waitFor(QStringLiteral("beta"), 5s), QStringLiteral("beta 2"));
  EXPECT_EQ(lines.lines(), (QStringList{QStringLiteral("alpha 1"), QStringLiteral("beta 2")}));

  // From a mark only newer lines count, even when older ones match; lines that come in the
  // same read after the match do not hide it.
  const qsizetype mark = lines.mark();
  process.write("gamma 3\nalpha 4\ndelta 5\nepsilon 6\n");
  EXPECT_EQ(lines.waitFor([](const QString& l) { return l.startsWith(QStringLiteral("alpha")); }, 5s, mark),
            QStringLiteral("alpha 4"));

  // A count of matches from a mark: the two "alpha" lines before it do not count, and a count that
  // is one short waits until the next match arrives.
  const auto isAlpha = [](const QString& l) { return l.startsWith(QStringLiteral("alpha")); };
  const qsizetype counted = lines.mark();
  process.write("alpha 7\nzeta 8\n");
  EXPECT_TRUE(lines.waitForCount(isAlpha, 1, 5s, counted));
  EXPECT_FALSE(lines.waitForCount(isAlpha, 2, 300ms, counted));
  process.write("alpha 9\n");
  EXPECT_TRUE(lines.waitForCount(isAlpha, 2, 5s, counted));
  EXPECT_TRUE(lines.waitForCount(isAlpha, 4, 5s)) << "from the first line, every alpha";
  EXPECT_FALSE(lines.waitForCount(isAlpha, 5, 300ms));

  process.closeWriteChannel();
  ASSERT_TRUE(process.waitForFinished(5000));
}

TEST(LineStream, GivesUpAtTheDeadlineOrWhenTheProcessEnds) {
  QProcess waiting;
  LineStream silent(waiting);
  waiting.start(QStringLiteral("cat"));
  ASSERT_TRUE(waiting.waitForStarted(5000));
  QElapsedTimer clock;
  clock.start();
  EXPECT_FALSE(silent.waitFor(QStringLiteral("never"), 300ms).has_value());
  EXPECT_GE(clock.elapsed(), 298) << "never gives up before the time asked";
  waiting.closeWriteChannel();
  waiting.waitForFinished(5000);

  // A process that ends without the line ends the wait long before the deadline, and its
  // last line counts even without a newline.
  QProcess ending;
  LineStream last(ending);
  ending.start(QStringLiteral("printf"), {QStringLiteral("one\ntwo")});
  clock.restart();
  EXPECT_FALSE(last.waitFor(QStringLiteral("three"), 30s).has_value());
  EXPECT_LT(clock.elapsed(), 10000);
  EXPECT_EQ(last.lines(), (QStringList{QStringLiteral("one"), QStringLiteral("two")}));
}

}  // namespace
