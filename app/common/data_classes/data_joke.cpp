/*
 * Fills a joke from a JSON object, key by key, over whatever the fields hold already; keys without
 * a branch are ignored.
 */
#include "common/data_classes/data_joke.h"

#include "common/error.h"

namespace nestbay {

DataJoke::DataJoke(const Json& object) {
  if (!object.is_null()) {
    loadData(object);
  }
}

void DataJoke::loadData(const Json& object) {
  // Null fails here as well: the constructor filters it out before calling, so a direct caller has
  // to do the same.
  if (!object.is_object()) {
    fail(QStringLiteral("A joke must be a JSON object or null, not %1").arg(QString::fromLatin1(object.type_name())));
  }
  for (const auto& [key, value] : object.items()) {
    if (key == "category") {
      category = json::requireText(value, key);
    } else if (key == "type") {
      type = json::requireText(value, key);
    } else if (key == "setup") {
      setup = json::requireText(value, key);
    } else if (key == "delivery") {
      delivery = json::requireText(value, key);
    } else if (key == "id" || key == "apiId") {
      json::requireInteger(value, key);
    } else if (key == "lang") {
      json::requireText(value, key);
    } else if (key == "flags") {
      // An object, or a text that holds one.
      if (!value.is_object()) {
        // The parsed result is dropped, as the call only checks that the text can be read.
        json::parseObject(json::requireText(value, key));
      }
    }
  }
}

}  // namespace nestbay
