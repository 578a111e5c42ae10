/*
 * Keeps track of which devices belong to the household and composes the record each display reads.
 * A record is built afresh on every request from fixed defaults, the device's number and name, and
 * the operator's changes laid on top. Numbers go to any device met, known or not, whereas names
 * and the household's user id go only to known ones. The default record also serves as the pattern
 * that changed settings are checked against.
 */
#include "household.h"

#include "json_fields.h"

#include <algorithm>
#include <array>
#include <regex>

namespace nestbay::service {

namespace {

constexpr std::array roomNames{"Kitchen", "Hallway", "Living Room", "Study"};
constexpr const char* street = "Harbour Lane";

}  // namespace

Household::Household(const std::vector<std::string>& knownDevices) {
  for (const auto& guid : knownDevices)
    know(guid);
}

// The set decides whether the device is new, and only then does the vector grow, so a repeated id
// cannot shift the names of later devices.
bool Household::know(const std::string& guid) {
  if (!m_knownSet.insert(guid).second)
    return false;
  m_known.push_back(guid);
  displayNumber(guid);
  return true;
}

bool Household::isKnown(const std::string& guid) const { return m_knownSet.contains(guid); }

// The counter moves only when an entry is added: the first device gets 101, the next 102, and
// asking again for the first still gives 101.
int Household::displayNumber(const std::string& guid) {
  const auto [it, added] = m_numbers.try_emplace(guid, m_nextNumber);
  if (added)
    ++m_nextNumber;
  return it->second;
}

// Expects a known device. The first four get room names such as "Harbour Lane Kitchen"; the fifth
// becomes "Harbour Lane Display 5".
std::string Household::nameFor(const std::string& guid) const {
  const auto index = size_t(std::find(m_known.begin(), m_known.end(), guid) - m_known.begin());
  if (index < roomNames.size())
    return std::string(street) + " " + roomNames[index];
  return std::string(street) + " Display " + std::to_string(index + 1);
}

// The type of each value matters beyond the record itself: checkSettings accepts a change only in
// the same type, so background_color has to be given as a text.
nlohmann::ordered_json Household::baseRecord(int number, const std::string& guid, const std::string& name, int owner) {
  nlohmann::ordered_json record;
  record["id"] = number;
  record["guid"] = guid;
  record["name"] = name;
  record["show_title"] = 1;
  record["font_size_title"] = "1.0";
  record["show_time_date"] = 1;
  record["is_doing_random_bg_color"] = 0;
  record["background_color"] = "4280361249";  // 0xFF212121, an opaque dark grey
  record["night_mode_enabled"] = 0;
  record["night_mode_start"] = "22:00:00";
  record["night_mode_stop"] = "06:30:00";
  record["user_id"] = owner;
  record["text_color"] = "White";
  record["time_date_format"] = "EEEE, MMMM d, y h:mm:ss a";
  record["last_updated"] = "2026-12-01 09:00:00";
  record["last_updated_user_id"] = owner;
  record["is_deleted"] = 0;
  record["created_on"] = "2026-01-05 18:30:00";
  return record;
}

nlohmann::ordered_json Household::displayRecord(const std::string& guid) {
  const bool known = isKnown(guid);
  const int owner = known ? userId : unknownUserId;
  nlohmann::ordered_json record = baseRecord(displayNumber(guid), guid, known ? nameFor(guid) : std::string(), owner);
  if (const auto changed = m_settings.find(guid); changed != m_settings.end())
    record.update(changed->second);  // keeps the record's key order
  return record;
}

void Household::checkSettings(const nlohmann::ordered_json& settings) {
  if (!settings.is_object() || settings.empty())
    throw FieldError("settings must be a JSON object with at least one key");
  // The arguments are placeholders; only the keys and value types of this record are used.
  const nlohmann::ordered_json shape = baseRecord(0, "", "", 0);
  for (const auto& [key, value] : settings.items()) {
    if (key == "id" || key == "guid" || key == "user_id")
      throw FieldError("\"" + key + "\" says whose display it is; pairing and \"know\" change that");
    const auto it = shape.find(key);
    if (it == shape.end())
      throw FieldError("\"" + key + "\" is not a key of the display record");
    // The pattern holds only texts and integers, so these two comparisons also refuse booleans,
    // fractions, null and nested values: show_title takes 1 but not true.
    if (it->is_string() != value.is_string() || it->is_number_integer() != value.is_number_integer())
      throw FieldError("\"" + key + "\" must be " + (it->is_string() ? "a text" : "an integer") +
                       " like the record's, got " + value.type_name());
  }
}

// The whole object is checked before anything is stored, so one bad key leaves earlier settings as
// they were. Later changes merge with earlier ones, key by key.
void Household::changeSettings(const std::string& guid, const nlohmann::ordered_json& settings) {
  checkSettings(settings);
  m_settings[guid].update(settings);
}

// The whole text must match, in lower case; the fixed 4 is the UUID version and [89ab] its
// variant.
bool Household::isDeviceId(const std::string& text) {
  static const std::regex pattern("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  return std::regex_match(text, pattern);
}

}  // namespace nestbay::service
