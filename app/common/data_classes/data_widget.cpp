/*
 * Carries a board tile between its JSON form and its fields. loadData writes the keys it finds
 * over the current fields, and getMap writes the fields out under the same key names. clone sends
 * a tile through both, so a field added to only one of them would come back from a clone with its
 * default value.
 */
#include "common/data_classes/data_widget.h"

#include "common/data_classes/font_scale.h"
#include "common/error.h"

#include <string_view>

namespace nestbay {
namespace {

// Accepts a JSON real or a text holding a number, but not a JSON integer: 1.5 gives 1.5, while a
// bare 1 raises an error. Both accepted forms pass through the same bounds, so 12.0 gives 8 and
// 0.0 gives 1.
double readFontSize(const Json& value, std::string_view key) {
  if (value.is_number_float()) {
    return boundFontScale(value.get<double>());
  }
  if (value.is_string()) {
    return boundFontScale(json::requireNumberText(value, key));
  }
  // The key is a view that need not end in a zero byte, so its length goes along with its pointer.
  // fail does not return, which is why no value follows it.
  fail(QStringLiteral("\"%1\" must be a real number or a text holding one, not %2")
           .arg(QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size())),
                QString::fromLatin1(value.type_name())));
}

}  // namespace

DataWidget::DataWidget(const Json& object) {
  if (!object.is_null()) {
    loadData(object);
  }
}

void DataWidget::loadData(const Json& object) {
  if (!object.is_object()) {
    fail(QStringLiteral("A widget record must be a JSON object, not %1").arg(QString::fromLatin1(object.type_name())));
  }
  for (const auto& [key, value] : object.items()) {
    if (key == "id") {
      id = json::requireInteger(value, key);
    } else if (key == "guid") {
      guid = json::requireText(value, key);
    } else if (key == "width") {
      width = json::requireInteger(value, key);
    } else if (key == "height") {
      height = json::requireInteger(value, key);
    } else if (key == "pos_top") {
      posTop = json::requireInteger(value, key);
    } else if (key == "pos_left") {
      posLeft = json::requireInteger(value, key);
    } else if (key == "type") {
      type = json::requireText(value, key);
    } else if (key == "sub_type") {
      subType = json::requireText(value, key);
    } else if (key == "data") {
      // Kept as JSON text; this method does not look at the settings inside it.
      data = json::requireText(value, key);
    } else if (key == "font_size_title") {
      fontSizeTitle = readFontSize(value, key);
    } else if (key == "font_size_body") {
      fontSizeBody = readFontSize(value, key);
    } else if (key == "color") {
      color = json::requireText(value, key);
    } else if (key == "min_width") {
      // The limits are stored as sent and not applied to the size here: a width of 20 with a
      // max_width of 12 leaves both numbers as they are.
      minWidth = json::requireInteger(value, key);
    } else if (key == "min_height") {
      minHeight = json::requireInteger(value, key);
    } else if (key == "max_width") {
      maxWidth = json::requireInteger(value, key);
    } else if (key == "max_height") {
      maxHeight = json::requireInteger(value, key);
    } else if (key == "last_updated") {
      lastUpdated = json::requireText(value, key);
    } else if (key == "last_updated_user_id") {
      lastUpdatedUserId = json::requireInteger(value, key);
    } else if (key == "is_deleted") {
      isDeleted = json::isOne(value);
    } else if (key == "created_on") {
      createdOn = json::requireText(value, key);
    }
  }
}

Json DataWidget::getMap() const {
  Json map = Json::object();
  map["id"] = id;
  // Json strings hold UTF-8, which is what toStdString produces from a QString.
  map["guid"] = guid.toStdString();
  map["width"] = width;
  map["height"] = height;
  map["pos_top"] = posTop;
  map["pos_left"] = posLeft;
  map["type"] = type.toStdString();
  map["sub_type"] = subType.toStdString();
  map["data"] = data.toStdString();
  // Has to be written from a double, since a whole 1.0 then stays a JSON real, the kind
  // readFontSize takes. Written as an integer it would make clone raise an error.
  map["font_size_title"] = fontSizeTitle;
  map["font_size_body"] = fontSizeBody;
  map["color"] = color.toStdString();
  map["min_width"] = minWidth;
  map["min_height"] = minHeight;
  map["max_width"] = maxWidth;
  map["max_height"] = maxHeight;
  map["last_updated"] = lastUpdated.toStdString();
  map["last_updated_user_id"] = lastUpdatedUserId;
  map["is_deleted"] = isDeleted;
  map["created_on"] = createdOn.toStdString();
  return map;
}

}  // namespace nestbay
