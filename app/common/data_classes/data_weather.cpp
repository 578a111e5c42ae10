#include "common/data_classes/data_weather.h"

#include "common/error.h"

namespace nestbay {
namespace {

// A value as text: a text as it is, anything else as its JSON form (72 gives "72", null "null").
QString textForm(const Json& value) { return value.is_string() ? json::toQString(value) : json::dump(value); }

// A low or high: a boolean means no value.
QString temperature(const Json& value) { return value.is_boolean() ? QString() : textForm(value); }

}  // namespace

DataWeather::DataWeather(const Json& object) {
  if (!object.is_null()) {
    loadData(object);
  }
}

void DataWeather::loadData(const Json& object) {
  if (!object.is_object()) {
    fail(QStringLiteral("The weather must be a JSON object or null, not %1")
             .arg(QString::fromLatin1(object.type_name())));
  }
  for (const auto& [key, value] : object.items()) {
    if (key == "icon") {
      icon = json::requireText(value, key);
    } else if (key == "maxTemp") {
      maxTemp = temperature(value);
    } else if (key == "minTemp") {
      minTemp = temperature(value);
    } else if (key == "currentTemp") {
      currentTemp = textForm(value);
    } else if (key == "shortDesc") {
      shortDesc = json::requireText(value, key);
    } else if (key == "longDesc") {
      longDesc = json::requireText(value, key);
    } else if (key == "sunrise") {
      sunrise = json::requireText(value, key);
    } else if (key == "sunset") {
      sunset = json::requireText(value, key);
    }
  }
}

}  // namespace nestbay
