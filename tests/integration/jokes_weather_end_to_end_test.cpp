// The real program's jokes and weather tiles against the reference service over TLS.

#include "line_stream.h"
#include "reference_service.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

namespace nestbay::testing {
namespace {

// One run of nestbay_display from the program folder, with its own data folder and a stored
// identity the service knows, so it goes straight to the household's board.
class BoardDisplay {
 public:
  explicit BoardDisplay(const ReferenceService& service) {
    QFile prefs(QDir(data_.path()).filePath(QStringLiteral("prefs.json")));
    EXPECT_TRUE(prefs.open(QIODevice::WriteOnly));
    prefs.write(QStringLiteral("{\"guid\":\"%1\"}").arg(guid).toUtf8());
    prefs.close();
    env_ = QProcessEnvironment::systemEnvironment();
    env_.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env_.insert(QStringLiteral("NESTBAY_SERVICE_HOST"), service.hostAndPort());
    env_.insert(QStringLiteral("NESTBAY_CA_FILE"), ReferenceService::caFile());
    env_.insert(QStringLiteral("NESTBAY_CLIENT_BASE_URL"), service.pictureBaseUrl());
    env_.insert(QStringLiteral("NESTBAY_DATA_DIR"), data_.path());
  }
  ~BoardDisplay() {
    process_.kill();
    process_.waitForFinished(5000);
  }

  void start() {
    process_.setProcessEnvironment(env_);
    process_.setProcessChannelMode(QProcess::MergedChannels);
    log_ = std::make_unique<LineStream>(process_);
    process_.start(QStringLiteral(NESTBAY_DISPLAY_BINARY), {});
  }

  LineStream& log() { return *log_; }

  const QString guid = QUuid::createUuid().toString(QUuid::WithoutBraces);

 private:
  QTemporaryDir data_;
  QProcessEnvironment env_;
  QProcess process_;
  std::unique_ptr<LineStream> log_;
};

bool contains(const QString& line, std::initializer_list<const char*> parts) {
  return std::all_of(parts.begin(), parts.end(), [&line](const char* part) { return line.contains(QLatin1String(part)); });
}

TEST(JokesAndWeatherEndToEnd, TheTilesAskWithTheirSettingsAndGetTheirAnswers) {
  ReferenceService service;
  ASSERT_TRUE(service.isRunning()) << service.errorString().toStdString();
  BoardDisplay display(service);
  ASSERT_TRUE(service.sendOrder(QStringLiteral("know ") + display.guid));
  display.start();
  ASSERT_TRUE(display.log().waitFor(QStringLiteral("Main screen: board"), 20s));

  // The sample jokes tile filters nsfw and explicit jokes; its settings travel as the filters.
  EXPECT_TRUE(service.waitForLogLine(
      [](const QString& line) { return line.startsWith("<- ") && contains(line, {R"(\"action\":\"get10\")", R"(\"nsfw\\\":true)"}); },
      10s));
  EXPECT_TRUE(display.log().waitFor([](const QString& line) { return contains(line, {"Data received", R"("setup":)"}); }, 10s));
  EXPECT_FALSE(display.log().waitFor([](const QString& line) { return contains(line, {"Data received", "houseplant"}); }, 10ms))
      << "an explicit joke reached a tile that filters them";

  EXPECT_TRUE(service.waitForLogLine(
      [](const QString& line) {
        return line.startsWith("<- ") && contains(line, {"get_weather_for_location", R"(\"office\":\"HBR\",\"x\":42,\"y\":17)"});
      },
      10s));
  EXPECT_TRUE(display.log().waitFor([](const QString& line) { return contains(line, {"Data received", "Partly Sunny"}); }, 10s));
}

TEST(JokesAndWeatherEndToEnd, MalformedAndMissingAnswersAreLoggedAndSurvived) {
  ReferenceService service;
  ASSERT_TRUE(service.isRunning()) << service.errorString().toStdString();
  BoardDisplay display(service);
  ASSERT_TRUE(service.sendOrder(QStringLiteral("know ") + display.guid));
  ASSERT_TRUE(service.sendOrder(QStringLiteral("jokes malformed")));
  ASSERT_TRUE(service.sendOrder(QStringLiteral("weather malformed")));
  display.start();
  ASSERT_TRUE(display.log().waitFor(QStringLiteral("Main screen: board"), 20s));

  EXPECT_TRUE(display.log().waitFor(QStringLiteral(R"("id" must be an integer, not string ("12"))"), 10s));
  EXPECT_TRUE(display.log().waitFor(QStringLiteral(R"("shortDesc" must be a text, not number (3))"), 10s));

  // Unanswered joke requests time out after 4 s, each giving its two error lines twice.
  const qsizetype mark = display.log().mark();
  ASSERT_TRUE(service.sendOrder(QStringLiteral("jokes never")));
  EXPECT_TRUE(display.log().waitFor(QStringLiteral("Not a JSON text"), 30s, mark));
  ASSERT_TRUE(service.sendOrder(QStringLiteral("jokes normal")));
  EXPECT_TRUE(display.log().waitFor([](const QString& line) { return contains(line, {"Data received", R"("setup":)"}); }, 30s, mark));
}

}  // namespace
}  // namespace nestbay::testing
