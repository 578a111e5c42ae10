// The device identifier never reaches the log whole, in whatever form a frame carries it.

#include "app_test.h"
#include "common/log.h"

#include <gtest/gtest.h>

namespace nestbay {
namespace {

using testing::AppTest;
using testing::kTestGuid;


// Every character as a JSON "\u" escape.
QString escapedEvery(const QString& text, const QString& backslashes) {
  QString out;
  for (const QChar c : text) {
    out += backslashes + QStringLiteral("u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
  }
  return out;
}

class LogMasking : public AppTest {
 protected:
  LogMasking() { deviceGuid() = kTestGuid; }

  QString logged(const QString& line) {
    logs.clear();
    log(line);
    return logs.lines().value(0);
  }
};

TEST_F(LogMasking, TheIdentifierIsCutToItsFirstEightCharactersInEveryForm) {
  const QString bare = QString(kTestGuid).remove(QLatin1Char('-'));
  const QString hyphen = QStringLiteral("\\u002d");
  const struct {
    QString line;
    QString shown;
  } cases[] = {
      {kTestGuid, "0a1b2c3d..."},
      {"id " + kTestGuid.toUpper() + " and " + kTestGuid, "id 0A1B2C3D... and 0a1b2c3d..."},
      {"mixed 0A1b2C3d-4E5f-4a6B-8c7D-9E0f1A2b3C4d.", "mixed 0A1b2C3d...."},
      // Without its hyphens, or with some of them.
      {"{\"guid\":\"" + bare + "\"}", "{\"guid\":\"0a1b2c3d...\"}"},
      {bare.toUpper(), "0A1B2C3D..."},
      {"0a1b2c3d4e5f-4a6b8c7d-9e0f1a2b3c4d!", "0a1b2c3d...!"},
      // JSON escapes: a hyphen, a digit, every character; escaped once more inside a JSON text.
      {QString(kTestGuid).replace(QLatin1String("-"), hyphen), "0a1b2c3d..."},
      {"\"" + QString(kTestGuid).replace(QLatin1String("-"), QStringLiteral("\\u002D")) + "\"", "\"0a1b2c3d...\""},
      {"{\"data\":\"{\\\"guid\\\":\\\"" + QString(kTestGuid).replace(QLatin1String("-"), QStringLiteral("\\\\u002d")) +
           "\\\"}\"}",
       "{\"data\":\"{\\\"guid\\\":\\\"0a1b2c3d...\\\"}\"}"},
      {"x" + escapedEvery(kTestGuid, "\\") + "y", "x" + escapedEvery(kTestGuid.left(8), "\\") + "...y"},
      {escapedEvery(kTestGuid, "\\\\"), escapedEvery(kTestGuid.left(8), "\\\\") + "..."},
      // Percent-encoding: of the hyphens, of letters, and encoded twice.
      {"/ws?guid=" + QString(kTestGuid).replace(QLatin1String("-"), QStringLiteral("%2D")) + "&x=1",
       "/ws?guid=0a1b2c3d...&x=1"},
      {"%30a1b2c3d%2d4e5f%2D4a6b-8c7d%2D9e0f1a2b3c4%64", "%30a1b2c3d..."},
      {"q=" + QString(kTestGuid).replace(QLatin1String("-"), QStringLiteral("%252D")), "q=0a1b2c3d..."},
      // Near misses stay as they are: a piece, another identifier, a broken escape.
      {kTestGuid.left(20), kTestGuid.left(20)},
      {"0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4e", "0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4e"},
      {"0a1b2c3d\\u002x4e5f", "0a1b2c3d\\u002x4e5f"},
      {"100%", "100%"},
      {"ends with \\", "ends with \\"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(logged(c.line), c.shown) << c.line.toStdString();
  }
}

TEST_F(LogMasking, ErrorsAndLongLinesAreMaskedToo) {
  logs.clear();
  logError(std::runtime_error(QStringLiteral("Not a JSON text: %1").arg(QString(kTestGuid).remove('-')).toStdString()));
  ASSERT_EQ(logs.lines().size(), 2);
  EXPECT_EQ(logs.lines()[0], "Not a JSON text: 0a1b2c3d...");

  // A frame of several megabytes with the identifier near its end.
  const QString padding(4 * 1024 * 1024, QLatin1Char('%'));
  EXPECT_EQ(logged(padding + kTestGuid.toUpper()), padding + "0A1B2C3D...");

  deviceGuid().clear();
  EXPECT_EQ(logged(kTestGuid), kTestGuid) << "no identifier yet, nothing to hide";
}

}  // namespace
}  // namespace nestbay
