#pragma once

#include <QString>

#include <nlohmann/json.hpp>

#include <string_view>

namespace nestbay {

// Ordered: keys keep their order on the wire and in the store, and integers stay apart from reals.
using Json = nlohmann::ordered_json;

// Strict readers shared by every record's loadData: a value of the wrong JSON type (null included)
// raises an error naming the key.
namespace json {

qint64 requireInteger(const Json& value, std::string_view key);
QString requireText(const Json& value, std::string_view key);
// A decimal number written as a text, e.g. "1.5".
double requireNumberText(const Json& value, std::string_view key);
// The service's booleans: true only for the number 1 or the text "1".
bool isOne(const Json& value);

// Decodes a text; raises an error when it is not JSON.
Json parse(const QString& text);
// Decodes a text that must hold a JSON object.
Json parseObject(const QString& text);

QString dump(const Json& value);
inline QString toQString(const Json& stringValue) { return QString::fromStdString(stringValue.get<std::string>()); }

}  // namespace json
}  // namespace nestbay
