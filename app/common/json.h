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

// Every text from outside (frames, answers, records' "data", the store) is decoded here. Input
// that nests deeper than this is refused: no real record comes near it, and copying or writing a
// value nested tens of thousands of levels deep runs off the stack.
inline constexpr int kMaxDepth = 128;

// Decodes a text; raises an error when it is not JSON or nests too deep.
Json parse(const QString& text);
// Decodes a text that must hold a JSON object.
Json parseObject(const QString& text);
// Decodes without raising: a text that is not JSON or nests too deep gives a discarded value
// (is_discarded()) and, when asked, the reason.
Json tryParse(std::string_view utf8, std::string* problem = nullptr);
// Decodes a text that must hold a JSON array, keeping what can be kept: when an element cannot be
// decoded, the elements before it come back and `problem` says what was wrong. A text that is no
// array at all gives an empty array.
Json parseArrayPrefix(const QString& text, QString* problem);

QString dump(const Json& value);
inline QString toQString(const Json& stringValue) { return QString::fromStdString(stringValue.get<std::string>()); }

}  // namespace json
}  // namespace nestbay
