/*
 * Answers weather requests from fixed sample data and lets the operator change how and with what
 * text. install() registers one request handler and two orders, all of which share this object's
 * m_style and m_longDesc, so an order affects the requests that follow it. The handlers keep a
 * pointer to this object, which must outlive their use.
 */
#include "weather.h"

#include "json_fields.h"

namespace nestbay::service {

using nlohmann::ordered_json;

void WeatherDesk::install(DisplayService& displays, ControlOrders& orders) {
  // The fields are read before m_style is consulted, so if reading one throws, no answer of any
  // style is made. The callbacks passed to m_style hold these locals by reference and are valid
  // only while this handler runs.
  displays.addRequestHandler("weather", "get_weather_for_location", [this, &displays](const Request& request) {
    const std::string office = textField(request.inner, "office");
    const std::int64_t x = integerField(request.inner, "x");
    const std::int64_t y = integerField(request.inner, "y");
    const std::string current = textField(request.inner, "current");
    // A description that is a number: the display must keep the weather it has.
    auto malformed = [this, &office, x, y, &current] {
      // Starts from the regular forecast, so that shortDesc is the only field with a wrong type.
      ordered_json answer = forecast(office, x, y, current);
      answer["shortDesc"] = 3;
      return answer;
    };
    return m_style.answer(
        displays, request, [&] { return forecast(office, x, y, current); }, nullptr, malformed);
  });
  orders.add(QStringLiteral("weather"),
             QStringLiteral("weather STYLE        answer weather requests normal, late [SECONDS] (default 25), empty, "
                            "malformed or never"),
             [this](const QString& argument) { return m_style.set(argument, std::chrono::seconds(25)); });
  orders.add(QStringLiteral("weather-desc"),
             QStringLiteral("weather-desc TEXT    the long description of the next answers (\"-\" for none)"),
             [this](const QString& argument) {
               // Only answers for the sample place carry this text; other places keep an empty
               // description.
               m_longDesc = argument == QLatin1String("-") ? std::string() : argument.toStdString();
               return Reply::ok(QStringLiteral("long description of %1 characters").arg(m_longDesc.size()));
             });
}

// Office, x and y must all match the sample place. The day is the first 10 characters of
// `current`, without any check that they form a date: "2026-12-17 08:15:00" gives "2026-12-17",
// and a shorter text gives 1970-01-01.
ordered_json WeatherDesk::forecast(const std::string& office, std::int64_t x, std::int64_t y,
                                   const std::string& current) const {
  // The day of the request's own "current" (UTC), "YYYY-MM-DD ...".
  const std::string day = current.size() >= 10 ? current.substr(0, 10) : "1970-01-01";
  ordered_json answer;
  if (office == sampleOffice && x == sampleX && y == sampleY) {
    // The two parts are joined as they are, so the base must end in a slash.
    answer["icon"] = (m_baseUrl + QString::fromLatin1(iconPath)).toStdString();
    answer["maxTemp"] = 75;
    answer["minTemp"] = 48;
    answer["currentTemp"] = 61;
    answer["shortDesc"] = "Partly Sunny";
    answer["longDesc"] = m_longDesc;
    answer["sunrise"] = day + " 07:41:00";
    answer["sunset"] = day + " 16:29:00";
  } else {
    // An unknown place gets the same set of fields, so a reader finds each key; note that
    // currentTemp is a text here and a number above.
    answer["icon"] = "";
    answer["maxTemp"] = -1000;
    answer["minTemp"] = -1000;
    answer["currentTemp"] = "--";
    answer["shortDesc"] = "Unknown place";
    answer["longDesc"] = "";
    answer["sunrise"] = day + " 00:00:00";
    answer["sunset"] = day + " 00:00:00";
  }
  return answer;
}

}  // namespace nestbay::service
