#pragma once

#include "common/data_classes/data_location.h"
#include "common/data_classes/data_weather.h"
#include "common/main_widget/board_widget/content_view.h"
#include "common/time_source.h"

#include <QtQml/qqmlregistration.h>

namespace nestbay {

// A weather tile: the service's current conditions, low, high, sunrise and sunset for the place
// in the widget's settings, asked for again every five minutes.
class ContentWeather : public nestbay::ContentView {
  Q_OBJECT
  QML_NAMED_ELEMENT(ContentWeatherModel)
  QML_UNCREATABLE("made by the tile")
  Q_PROPERTY(bool visible READ isVisible NOTIFY visibleChanged)
  Q_PROPERTY(int fadeDuration READ fadeDuration CONSTANT)
  Q_PROPERTY(bool hasCity READ hasCity NOTIFY locationChanged)
  Q_PROPERTY(QString address READ address NOTIFY locationChanged)
  Q_PROPERTY(QString temperature READ temperature NOTIFY weatherChanged)
  Q_PROPERTY(QString shortDesc READ shortDesc NOTIFY weatherChanged)
  Q_PROPERTY(QString longDesc READ longDesc NOTIFY weatherChanged)
  Q_PROPERTY(QString icon READ icon NOTIFY weatherChanged)
  Q_PROPERTY(QUrl iconUrl READ iconUrl NOTIFY weatherChanged)
  Q_PROPERTY(QString sunriseTime READ sunriseTime NOTIFY weatherChanged)
  Q_PROPERTY(QString sunsetTime READ sunsetTime NOTIFY weatherChanged)
  Q_PROPERTY(QString lowLine READ lowLine NOTIFY weatherChanged)
  Q_PROPERTY(QString highLine READ highLine NOTIFY weatherChanged)

 public:
  static constexpr int kFadeMs = 750;
  static constexpr milliseconds kRefresh{300000};
  static constexpr int kTimeoutSeconds = 20;
  // The scrolling line is one text layer; a longer description is cut so its layer stays small.
  static constexpr int kLongDescMax = 1000;

  explicit ContentWeather(RecordHolder* holder, QObject* parent = nullptr);

  QUrl viewSource() const override { return viewUrl(QStringLiteral("packages/weather/ContentWeather.qml")); }
  // A weather tile takes no pushed commands: the base ignores them.

  // Every update fades out, then forgets place and weather (what is on screen stays while it
  // fades) and asks again.
  void updateWidgetData(const DataWidget& record);
  // Reads the place from the widget's settings; false at the first unreadable value, the values
  // read before it kept.
  bool loadLocationFromJSON(const QString& text);
  void getWeatherForLocation();
  void fetchAgain() override;

  // "h:m a" of a date-time text: as written without a zone mark, in the display's own time with
  // one; "" when unreadable or missing (the record's default).
  static QString timeOfDay(const QString& dateTime);
  // "--" for a current temperature that is missing (null, absent or empty), else the value.
  static QString currentTemperature(const QString& value);
  // The service marks a missing low or high with -1000, as a number or a text.
  static bool isMissingTemp(const QString& value);

  const DataLocation& location() const { return location_; }
  const DataWeather& weather() const { return weather_; }
  bool isVisible() const { return visible_; }
  int fadeDuration() const { return kFadeMs; }
  bool hasCity() const { return !location_.city.isEmpty(); }
  QString address() const { return location_.address; }
  QString temperature() const { return currentTemperature(weather_.currentTemp) + QStringLiteral("℉"); }
  QString shortDesc() const { return weather_.shortDesc; }
  QString longDesc() const;
  QString icon() const { return weather_.icon; }
  // The icon's address when it is one over HTTPS; the picture is not loaded from anywhere else.
  QUrl iconUrl() const;
  QString sunriseTime() const { return timeOfDay(weather_.sunrise); }
  QString sunsetTime() const { return timeOfDay(weather_.sunset); }
  QString lowLine() const { return tempLine(QStringLiteral("Low:"), weather_.minTemp); }
  QString highLine() const { return tempLine(QStringLiteral("High:"), weather_.maxTemp); }

 Q_SIGNALS:
  void visibleChanged();
  void locationChanged();
  void weatherChanged();

 protected:
  // The refresh every 300 s, then the place and the first request at once.
  void start() override;
  void takeRecord(const DataWidget& record) override { updateWidgetData(record); }

 private:
  static QString tempLine(const QString& label, const QString& value);
  void setVisible(bool visible);
  void setWeather(const DataWeather& weather);

  DataLocation location_;
  DataWeather weather_;
  bool visible_ = true;
};

}  // namespace nestbay
