// The real program's jokes and weather tiles against the reference service over TLS.

#include "display_session.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace nestbay::testing {
namespace {

// True when each part occurs somewhere in the line, in whatever order; an empty list gives true.
bool contains(const QString& line, std::initializer_list<const char*> parts) {
  return std::all_of(parts.begin(), parts.end(),
                     [&line](const char* part) { return line.contains(QLatin1String(part)); });
}

TEST(JokesAndWeatherEndToEnd, TheTilesAskWithTheirSettingsAndGetTheirAnswers) {
  DisplaySession session;
  ASSERT_TRUE(session.ready()) << session.errorString().toStdString();
  ReferenceService& service = session.service();
  DisplayProcess& display = session.display();
  ASSERT_TRUE(display.log().waitFor(QStringLiteral("Main screen: board"), 20s));

  // The sample jokes tile filters nsfw and explicit jokes; its settings travel as the filters.
  EXPECT_TRUE(service.waitForLogLine(
      [](const QString& line) {
        // The raw strings match JSON carried as text inside JSON. Quoted once, a quote is logged
        // as \" and quoted twice as \\\", so "action" sits one level deep and "nsfw" two. The
        // pattern for "nsfw" starts with the last backslash of its three.
        return line.startsWith("<- ") && contains(line, {R"(\"action\":\"get10\")", R"(\"nsfw\\\":true)"});
      },
      10s));
  EXPECT_TRUE(display.log().waitFor(
      [](const QString& line) {
        return contains(line, {"Data received", R"("setup":)"});
      },
      10s));
  // The wait above has already seen a joke answer arrive, so this mostly looks back over logged
  // lines and needs only 10 ms.
  EXPECT_FALSE(display.log().waitFor(
      [](const QString& line) {
        return contains(line, {"Data received", "houseplant"});
      },
      10ms))
      << "an explicit joke reached a tile that filters them";

  EXPECT_TRUE(service.waitForLogLine(
      [](const QString& line) {
        // The office and grid position sit one level deep, so their quotes carry a single
        // backslash.
        return line.startsWith("<- ") &&
               contains(line, {"get_weather_for_location", R"(\"office\":\"HBR\",\"x\":42,\"y\":17)"});
      },
      10s));
  EXPECT_TRUE(display.log().waitFor(
      [](const QString& line) {
        return contains(line, {"Data received", "Partly Sunny"});
      },
      10s));
}

TEST(JokesAndWeatherEndToEnd, MalformedAndMissingAnswersAreLoggedAndSurvived) {
  // Given with the session's options, not by sendOrder() once the board is up, since the tiles ask
  // early and their first answers should already be malformed.
  DisplaySession session({.orders = {QStringLiteral("jokes malformed"), QStringLiteral("weather malformed")}});
  ASSERT_TRUE(session.ready()) << session.errorString().toStdString();
  ReferenceService& service = session.service();
  DisplayProcess& display = session.display();
  ASSERT_TRUE(display.log().waitFor(QStringLiteral("Main screen: board"), 20s));

  // The message names the key, the type wanted, the type found and the value: here the text "12"
  // where an integer belongs, and below the number 3 where a text belongs.
  EXPECT_TRUE(display.log().waitFor(QStringLiteral(R"("id" must be an integer, not string ("12"))"), 10s));
  EXPECT_TRUE(display.log().waitFor(QStringLiteral(R"("shortDesc" must be a text, not number (3))"), 10s));

  // Unanswered joke requests time out after 4 s, each giving its two error lines twice.
  const qsizetype mark = display.log().mark();
  ASSERT_TRUE(service.sendOrder(QStringLiteral("jokes never")));
  EXPECT_TRUE(display.log().waitFor(QStringLiteral("Not a JSON text"), 30s, mark));
  ASSERT_TRUE(service.sendOrder(QStringLiteral("jokes normal")));
  // The mark predates both orders, so joke answers received before them cannot satisfy this wait:
  // the tile must have gone on asking after its timeouts.
  EXPECT_TRUE(display.log().waitFor(
      [](const QString& line) {
        return contains(line, {"Data received", R"("setup":)"});
      },
      30s, mark));
}

}  // namespace
}  // namespace nestbay::testing
