/*
 * Reads typed values out of JSON and turns every mismatch into a FieldError whose text names the
 * key or input at fault. The field readers share one lookup and one wrong-kind error, so a missing
 * key and a wrong type read differently. The two parsing functions go on to turn a text into an
 * object and return it by value.
 */
#include "json_fields.h"

#include "common/json.h"

namespace nestbay::service {

using nlohmann::ordered_json;

namespace {

// Returns a reference into `object`, which must outlive it; objectField and arrayField pass the
// same reference on. A value that is not an object has no keys, so it also ends in the missing-key
// error.
const ordered_json& field(const ordered_json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end())
    throw FieldError(std::string("no \"") + key + "\"");
  return *it;
}

[[noreturn]] void wrongKind(const char* key, const char* wanted, const ordered_json& value) {
  throw FieldError(std::string("\"") + key + "\" must be " + wanted + ", got " + value.type_name());
}

}  // namespace

std::string textField(const ordered_json& object, const char* key) {
  const ordered_json& value = field(object, key);
  if (!value.is_string())
    wrongKind(key, "a text", value);
  return value.get<std::string>();
}

// Fractions and booleans are refused, not rounded or converted.
std::int64_t integerField(const ordered_json& object, const char* key) {
  const ordered_json& value = field(object, key);
  if (!value.is_number_integer())
    wrongKind(key, "an integer", value);
  // Numbers above the signed range are held as unsigned and would turn negative in the conversion
  // below: 9223372036854775808 is refused, one less is accepted.
  if (value.is_number_unsigned() && value.get<std::uint64_t>() > std::uint64_t(INT64_MAX))
    throw FieldError(std::string("\"") + key + "\" is too large");
  return value.get<std::int64_t>();
}

const ordered_json& objectField(const ordered_json& object, const char* key) {
  const ordered_json& value = field(object, key);
  if (!value.is_object())
    wrongKind(key, "an object", value);
  return value;
}

const ordered_json& arrayField(const ordered_json& object, const char* key) {
  const ordered_json& value = field(object, key);
  if (!value.is_array())
    wrongKind(key, "an array", value);
  return value;
}

// For a "lists" key holding the text {"lists":[4]}, the result is the object with that array. A
// plain nested object is refused, since only a text is accepted.
ordered_json nestedObject(const ordered_json& holder, const char* key) {
  const ordered_json& value = field(holder, key);
  if (!value.is_string())
    wrongKind(key, "a JSON text", value);
  ordered_json parsed = nestbay::json::tryParse(value.get<std::string>());
  // Tested before the type check, so a syntax error is reported as such and not as a value of the
  // wrong type.
  if (parsed.is_discarded())
    throw FieldError(std::string("\"") + key + "\" is not valid JSON");
  if (!parsed.is_object())
    throw FieldError(std::string("\"") + key + "\" must hold a JSON object, got " + parsed.type_name());
  return parsed;
}

// Works like nestedObject on a text that has no key around it, which is why the caller supplies
// the wording for the error.
ordered_json parseObject(const std::string& text, const std::string& what) {
  ordered_json parsed = nestbay::json::tryParse(text);
  if (parsed.is_discarded())
    throw FieldError(what + " is not valid JSON");
  if (!parsed.is_object())
    throw FieldError(what + " must be a JSON object, got " + parsed.type_name());
  return parsed;
}

}  // namespace nestbay::service
