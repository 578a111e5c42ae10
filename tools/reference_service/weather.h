#pragma once

#include "answer_style.h"
#include "control_orders.h"
#include "display_service.h"

#include <QString>

#include <nlohmann/json.hpp>

namespace nestbay::service {

// The weather desk: answers "weather"/"get_weather_for_location" for the sample place (office
// "HBR", grid 42,17) with today's sunrise and sunset and an icon address on the service's picture
// host; any other place gets the missing-value marks. The order "weather" sets how the answers
// come, "weather-desc" the long description.
class WeatherDesk {
 public:
  static constexpr const char* sampleOffice = "HBR";
  static constexpr int sampleX = 42;
  static constexpr int sampleY = 17;
  static constexpr const char* iconPath = "images/weather_partly_sunny.png";

  void install(DisplayService& displays, ControlOrders& orders);
  // Where the icon is served: the picture host, e.g. "https://localhost:8444/".
  void setBaseUrl(const QString& base) { m_baseUrl = base; }

  // The answer for a place; `current` is the request's "current" date-time text.
  nlohmann::ordered_json forecast(const std::string& office, std::int64_t x, std::int64_t y,
                                  const std::string& current) const;

 private:
  AnswerStyle m_style;
  QString m_baseUrl;
  std::string m_longDesc =
      "Partly sunny, with a high near 75. West wind 5 to 10 mph, gusting to 20 in the afternoon. "
      "Clear overnight with a low around 48.";
};

}  // namespace nestbay::service
