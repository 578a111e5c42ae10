/*
 * Turns JSON into whiteboard records and drawing entries. WhiteboardData::loadData hands the
 * drawing's text to appendEntriesFromText, which parses it and has appendEntries build one entry
 * per array element through WhiteboardPointData::loadData. Errors pass up to the caller with
 * nothing rolled back, whereas getListsFromVN answers a parse error with an empty array.
 */
#include "packages/whiteboards/whiteboard_data.h"

#include "common/error.h"

namespace nestbay {
namespace {

const QString& pointText() {
  static const QString text = QStringLiteral("point");
  return text;
}

const QString& dataText() {
  static const QString text = QStringLiteral("data");
  return text;
}

// A decimal text, or a number written with a fraction or an exponent; anything else keeps `field`.
void readReal(const Json& value, std::string_view key, double& field) {
  if (value.is_string()) {
    field = json::requireNumberText(value, key);
  } else if (value.is_number_float()) {
    field = value.get<double>();
  }
}

}  // namespace

// Sets the text and its kind together. Assigning the public `type` directly would leave kind()
// answering for the old text.
void WhiteboardPointData::setType(const QString& text) {
  // Drawings hold many thousands of entries: share the two usual texts.
  if (text == pointText()) {
    // Copying the static QString shares its buffer by reference count, so the entry does not keep
    // a separate buffer for the same few letters.
    type = pointText();
    kind_ = Kind::Point;
  } else if (text == dataText()) {
    type = dataText();
    kind_ = Kind::Data;
  } else {
    type = text;
    kind_ = Kind::Other;
  }
}

void WhiteboardPointData::loadData(const Json& object) {
  if (!object.is_object()) {
    fail(QStringLiteral("A drawing entry must be a JSON object or null, not %1")
             .arg(QString::fromLatin1(object.type_name())));
  }
  for (const auto& [key, value] : object.items()) {
    if (key == "type") {
      setType(json::requireText(value, key));
    } else if (key == "strokeWidth") {
      readReal(value, key, strokeWidth);
    } else if (key == "color") {
      // Signed or unsigned, the low 32 bits are the colour.
      color = static_cast<QRgb>(static_cast<quint64>(json::requireInteger(value, key)) & 0xFFFFFFFFu);
    } else if (key == "x") {
      readReal(value, key, x);
    } else if (key == "y") {
      readReal(value, key, y);
    }
  }
}

void appendEntries(WhiteboardDrawing& drawing, const Json& array) {
  if (!array.is_array()) {
    fail(QStringLiteral("A drawing must be a JSON array, not %1").arg(QString::fromLatin1(array.type_name())));
  }
  // Makes room for the whole array up front, so the loop below does not reallocate as it appends.
  drawing.reserve(drawing.size() + array.size());
  for (const Json& element : array) {
    if (element.is_null()) {
      drawing.emplace_back(std::nullopt);
    } else {
      // Filled in aside and moved in only once loaded, so an entry that raises an error is not
      // left half read in the drawing.
      WhiteboardPointData entry;
      entry.loadData(element);
      drawing.emplace_back(std::move(entry));
    }
  }
}

void appendEntriesFromText(WhiteboardDrawing& drawing, const Json& text, std::string_view key) {
  appendEntries(drawing, json::parse(json::requireText(text, key)));
}

void WhiteboardData::loadData(const Json& object) {
  if (!object.is_object()) {
    fail(QStringLiteral("A whiteboard must be a JSON object, not %1").arg(QString::fromLatin1(object.type_name())));
  }
  for (const auto& [key, value] : object.items()) {
    if (key == "id") {
      id = json::requireInteger(value, key);
    } else if (key == "list_id") {
      listId = json::requireInteger(value, key);
    } else if (key == "user_id") {
      userId = json::requireInteger(value, key);
    } else if (key == "user") {
      // The owner is JSON text inside the JSON, so it needs a parse of its own.
      const Json user = json::parseObject(json::requireText(value, key));
      for (const auto& [userKey, userValue] : user.items()) {
        // A null leaves the field as it stands: an owner with a null "profile_image" keeps the
        // default picture.
        if (userValue.is_null()) {
          continue;
        }
        if (userKey == "id") {
          // The same field that "user_id" fills, so the key that comes later wins.
          userId = json::requireInteger(userValue, userKey);
        } else if (userKey == "name") {
          name = json::requireText(userValue, userKey);
        } else if (userKey == "profile_image") {
          picture = json::requireText(userValue, userKey);
        }
      }
    } else if (key == "data") {
      // Adds to the points already held: loading twice into one object puts the second drawing
      // after the first.
      appendEntriesFromText(points, value, key);
    }
  }
}

Json getListsFromVN(const QString& widgetData) {
  Json lists = Json::array();
  if (widgetData.isEmpty()) {
    return lists;
  }
  Json settings;
  try {
    settings = json::parse(widgetData);
  } catch (const Error&) {
    return lists;
  }
  if (settings.is_object()) {
    const auto it = settings.find("lists");
    // A missing "lists" or one that is not an array leaves the empty array in place. The elements
    // are copied without a check of their types.
    if (it != settings.end() && it->is_array()) {
      lists = *it;
    }
  }
  return lists;
}

}  // namespace nestbay
