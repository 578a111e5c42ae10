/*
 * Copies the keys it knows from a JSON object onto the display record in place, so a key that is
 * absent leaves its field as it was. A key that matches no branch is skipped without a check.
 */
#include "common/data_classes/data_display.h"

#include "common/data_classes/font_scale.h"
#include "common/error.h"

namespace nestbay {

void DataDisplay::loadData(const Json& object) {
  if (!object.is_object()) {
    fail(QStringLiteral("A display record must be a JSON object"));
  }
  for (const auto& [key, value] : object.items()) {
    if (key == "id") {
      id = json::requireInteger(value, key);
    } else if (key == "user_id") {
      userId = json::requireInteger(value, key);
    } else if (key == "last_updated_user_id") {
      // Run for its type check alone: a wrong type still stops the load, but the number is dropped
      // because the record has no field for it.
      json::requireInteger(value, key);
    } else if (key == "name") {
      name = json::requireText(value, key);
    } else if (key == "background_color") {
      backgroundColor = json::requireText(value, key);
    } else if (key == "night_mode_start") {
      nightModeStart = json::requireText(value, key);
    } else if (key == "night_mode_stop") {
      nightModeStop = json::requireText(value, key);
    } else if (key == "guid" || key == "text_color" || key == "time_date_format" || key == "last_updated" ||
               key == "created_on") {
      json::requireText(value, key);
    } else if (key == "show_title") {
      showTitle = json::isOne(value);
    } else if (key == "show_time_date") {
      showTimeDate = json::isOne(value);
    } else if (key == "is_doing_random_bg_color") {
      isDoingRandomBgColor = json::isOne(value);
    } else if (key == "night_mode_enabled") {
      nightModeEnabled = json::isOne(value);
    } else if (key == "font_size_title") {
      // Bounded before it is stored: 20 becomes 8, 0.1 becomes 0.25, and 0 or a negative becomes
      // 1.
      fontSizeTitle = boundFontScale(json::requireNumberText(value, key));
    }
  }
}

}  // namespace nestbay
