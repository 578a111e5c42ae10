/*
 * Keeps a weather tile in step with its settings and the weather service. The settings text fills
 * location_, whose office, x and y go into the request; the answer replaces weather_, and the
 * change signals make the view read its properties again. A timer repeats the request, and a new
 * record runs the whole path again after a fade. The static helpers turn the service's raw texts
 * into what is shown, with a fallback for missing values.
 */
#include "packages/weather/content_weather.h"

#include "common/date_time.h"
#include "common/error.h"
#include "common/globals.h"
#include "common/log.h"
#include "common/offline_board.h"
#include "common/server/web_socket.h"
#include "packages/common/text.h"

#include <QPointer>
#include <QRegularExpression>

namespace nestbay {

ContentWeather::ContentWeather(RecordHolder* holder, QObject* parent) : ContentView(holder, parent) {}

void ContentWeather::start() {
  every(kRefresh, [this] { getWeatherForLocation(); });
  // The place is read first, because the request copies office, x and y from location_ when it is
  // built.
  loadLocationFromJSON(holder()->record()->data);
  getWeatherForLocation();
}

void ContentWeather::updateWidgetData(const DataWidget& record) {
  setVisible(false);
  // Stored at once, while the delayed step reads the record back from the holder. Two updates
  // within the 750 ms thus both load the newest settings.
  holder()->setRecord(std::make_shared<DataWidget>(record));
  after(milliseconds(kFadeMs), [this] {
    // Emptied once faded out: emptied at once, the tile showed "Please Enter A City" as it faded.
    location_ = DataLocation();
    setWeather(DataWeather());
    loadLocationFromJSON(holder()->record()->data);
    getWeatherForLocation();
    // The empty weather shows until the answer comes.
    setVisible(true);
  });
}

// Keys are read in the order listed, and an absent or null key keeps the value location_ already
// has. With a good address and city but a latitude given as text, the first two are stored, the
// latitude fails, and office, x and y stay as they were.
bool ContentWeather::loadLocationFromJSON(const QString& text) {
  try {
    const Json place = json::parseObject(text);
    auto present = [&place](const char* key) -> const Json* {
      const auto it = place.find(key);
      return it == place.end() || it->is_null() ? nullptr : &*it;
    };
    for (const char* key : {"address", "adminDistrict", "adminDistrictCode", "city", "displayName", "latitude",
                            "longitude", "type", "office", "x", "y"}) {
      const Json* value = present(key);
      if (value == nullptr) {
        continue;
      }
      const std::string_view name(key);
      if (name == "latitude" || name == "longitude") {
        // Only checked, not stored. The same goes for the texts that have no branch below, such as
        // "displayName": a wrong type still ends the reading.
        if (!value->is_number()) {
          fail(QStringLiteral("\"%1\" must be a number").arg(QLatin1String(key)));
        }
      } else if (name == "x") {
        location_.x = json::requireInteger(*value, name);
      } else if (name == "y") {
        location_.y = json::requireInteger(*value, name);
      } else {
        const QString textValue = json::requireText(*value, name);
        if (name == "address") {
          location_.address = textValue;
        } else if (name == "city") {
          location_.city = textValue;
        } else if (name == "office") {
          location_.office = textValue;
        }
      }
    }
  } catch (const std::exception&) {
    // Signalled on failure too, since values read before the bad one have already changed
    // location_.
    Q_EMIT locationChanged();
    return false;
  }
  Q_EMIT locationChanged();
  return true;
}

void ContentWeather::getWeatherForLocation() {
  Json inner = Json::object();
  inner["action"] = "get_weather_for_location";
  inner["returnObject"] = "displayWS";
  inner["object"] = "weather";
  inner["current"] = (DTime::getDbDateTimeString(utcNow()) + QStringLiteral("Z")).toStdString();
  inner["office"] = location_.office.toStdString();
  inner["x"] = location_.x;
  inner["y"] = location_.y;
  // An answer that arrives after the tile went is dropped.
  QPointer<ContentWeather> self(this);
  // Kept without the clock reading sent along: the same place is the same answer.
  requestKept(QStringLiteral("weather"), inner,
              [self](const QString& answer, AnswerFrom) {
                if (!self) {
                  return false;
                }
                try {
                  const Json value = json::parse(answer);
                  // Null passes and empties the tile's weather. Any other non-object, such as an
                  // array, fails before setWeather, so the weather shown so far stays.
                  if (!value.is_object() && !value.is_null()) {
                    fail(QStringLiteral("The weather answer must be a JSON object or null, not %1")
                             .arg(QString::fromLatin1(value.type_name())));
                  }
                  self->setWeather(DataWeather(value));
          // No weather is nothing worth drawing while the service is away.
                  return value.is_object();
                } catch (const std::exception& e) {
                  logError(e);
                  return false;
                }
              },
              kTimeoutSeconds, {"current"});
}

void ContentWeather::fetchAgain() {
  // Before the start there is nothing to repeat: start() loads the place and sends the first
  // request itself.
  if (started()) {
    getWeatherForLocation();
  }
}

QString ContentWeather::timeOfDay(const QString& dateTime) {
  QString text = dateTime.trimmed();
  if (text.isEmpty() || text == DataWeather::kNoTime) {
    return QString();
  }
  // A date like "2024-05-01" fills places 0 to 9, so place 10 is the separator, which the ISO form
  // wants as "T".
  if (text.size() > 10 && text[10] == QLatin1Char(' ')) {
    text[10] = QLatin1Char('T');
  }
  // The "T" has to come first, or the "-01" that ends a bare date would pass for a zone offset.
  static const QRegularExpression zoneMark(QStringLiteral("T.*(Z|[+-]\\d\\d(:?\\d\\d)?)$"));
  const bool zoned = zoneMark.match(text).hasMatch();
  // Without a zone mark the time is shown as written: read it as UTC and write it in UTC. A zoned
  // time is shown in the display's own time, as the calendar shows its events.
  const QDateTime parsed = QDateTime::fromString(zoned ? text : text + QLatin1Char('Z'), Qt::ISODateWithMs);
  if (!parsed.isValid()) {
    return QString();
  }
  return DTime::getTimeString(zoned ? parsed.toLocalTime() : parsed.toUTC(), QStringLiteral("h:m a"));
}

QString ContentWeather::currentTemperature(const QString& value) {
  const QString text = value.trimmed();
  // Trimmed only for the test; a present value is returned with its spaces.
  return text.isEmpty() || text == QLatin1String("null") ? QStringLiteral("--") : value;
}

// Compared as a number, so "-1000" and "-1000.0" both count as missing. Text that is no number
// does not, and tempLine shows it as it stands.
bool ContentWeather::isMissingTemp(const QString& value) {
  bool number = false;
  const double temperature = value.trimmed().toDouble(&number);
  return number && temperature == -1000;
}

QUrl ContentWeather::iconUrl() const {
  const QUrl url(weather_.icon, QUrl::StrictMode);
  // A relative path has no scheme and fails here like plain HTTP does; the empty URL stands for no
  // icon.
  return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty() ? url : QUrl();
}

QString ContentWeather::longDesc() const { return NestbayText::truncateText(weather_.longDesc, kLongDescMax, true); }

QString ContentWeather::tempLine(const QString& label, const QString& value) {
  // "41" gives "Low: 41", while "-1000" leaves just "Low:".
  return isMissingTemp(value) ? label : label + QLatin1Char(' ') + value;
}

void ContentWeather::setVisible(bool visible) {
  if (visible_ != visible) {
    visible_ = visible;
    Q_EMIT visibleChanged();
  }
}

void ContentWeather::setWeather(const DataWeather& weather) {
  weather_ = weather;
  // Signalled even when nothing differs, as one signal serves all the weather properties.
  Q_EMIT weatherChanged();
}

}  // namespace nestbay
