#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <stdexcept>
#include <string>

namespace nestbay::service {

// A value that is missing or of the wrong kind; its text says which key and what came instead,
// so it can go to the log or back to the operator as it is.
struct FieldError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Strict readers: each throws FieldError rather than converting.
std::string textField(const nlohmann::ordered_json& object, const char* key);
std::int64_t integerField(const nlohmann::ordered_json& object, const char* key);
const nlohmann::ordered_json& objectField(const nlohmann::ordered_json& object, const char* key);
const nlohmann::ordered_json& arrayField(const nlohmann::ordered_json& object, const char* key);

// The object held as a JSON text in `holder[key]` (the wire nests objects as texts).
nlohmann::ordered_json nestedObject(const nlohmann::ordered_json& holder, const char* key);

// A JSON object typed by the operator; throws FieldError naming `what` when it is not one.
nlohmann::ordered_json parseObject(const std::string& text, const std::string& what);

}  // namespace nestbay::service
