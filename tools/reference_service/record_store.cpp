/*
 * Holds the records of one kind and applies the operator's changes to them, leaving what is
 * specific to the kind to the functions in RecordKind. A change is built on a copy, normalised,
 * and only then written back, so an error at any point leaves the stored records as they were.
 */
#include "record_store.h"

#include "json_fields.h"

#include <algorithm>
#include <utility>

namespace nestbay::service {

using nlohmann::ordered_json;

std::string dateText(const QDate& today, int daysFromToday) {
  return today.addDays(daysFromToday).toString(QStringLiteral("yyyy-MM-dd")).toStdString();
}

QDate requestedDay(const ordered_json& request) {
  const QDate from(int(integerField(request, "year")), int(integerField(request, "month")),
                   int(integerField(request, "day")));
  if (!from.isValid())
    throw FieldError("\"year\", \"month\" and \"day\" name no date");
  return from;
}

// Compares JSON values, so a text "12" does not name list 12.
bool names(const ordered_json& asked, std::int64_t list) {
  return std::find(asked.begin(), asked.end(), ordered_json(list)) != asked.end();
}

// Relies on the member order: m_kind is filled before its records are moved out into m_records,
// leaving an empty array behind. The parentheses matter, as braces could wrap the array in another
// one.
RecordStore::RecordStore(const QDate& today, RecordKind (*kindFor)(const QDate&))
    : m_today(today), m_kind(kindFor(today)), m_records(std::exchange(m_kind.records, ordered_json::array())) {}

std::string RecordStore::dateText(int daysFromToday) const { return service::dateText(m_today, daysFromToday); }

void RecordStore::normalise(ordered_json& record) const {
  if (!record.is_object())
    throw FieldError(m_kind.aNoun + " is a JSON object");
  m_kind.normalise(*this, record);
}

ordered_json* RecordStore::find(std::int64_t id) {
  for (auto& record : m_records)
    if (record.at("id") == ordered_json(id))
      return &record;
  return nullptr;
}

ordered_json RecordStore::add(ordered_json record) {
  if (!record.is_object())
    throw FieldError(m_kind.aNoun + " is a JSON object");
  if (!record.contains("id")) {
    std::int64_t next = 1;
    // One above the highest id, or 1 for an empty store; gaps are not filled.
    for (const auto& r : m_records)
      next = std::max(next, r.at("id").get<std::int64_t>() + 1);
    record["id"] = next;
  }
  // Starting from the defaults fixes the key order; keys the defaults lack are appended.
  ordered_json full = m_kind.defaults;
  for (const auto& [key, value] : record.items())
    full[key] = value;
  // Comes before the duplicate test, which needs an id already known to be an integer.
  normalise(full);
  if (find(full.at("id").get<std::int64_t>()))
    throw FieldError(m_kind.noun + " " + full.at("id").dump() + " exists; use " + m_kind.noun + "-update");
  m_records.push_back(full);
  return full;
}

ordered_json RecordStore::update(const ordered_json& changes) {
  if (!changes.is_object())
    throw FieldError(m_kind.aNoun + " is a JSON object");
  ordered_json* stored = find(integerField(changes, "id"));
  if (!stored)
    throw FieldError("no " + m_kind.noun + " " + changes.at("id").dump());
  // The id in the changes is the one just looked up, so merging can't renumber the record.
  ordered_json changed = *stored;
  for (const auto& [key, value] : changes.items())
    changed[key] = value;
  normalise(changed);
  *stored = changed;
  return changed;
}

ordered_json RecordStore::remove(std::int64_t id) {
  const ordered_json* stored = find(id);
  if (!stored)
    throw FieldError("no " + m_kind.noun + " " + std::to_string(id));
  // Copied before the removal, because erasing shifts the array and the pointer would no longer
  // mean this record.
  const ordered_json removed = *stored;
  removeIf([id](const ordered_json& r) { return r.at("id") == ordered_json(id); });
  return removed;
}

void RecordStore::removeIf(const std::function<bool(const ordered_json&)>& drop) {
  // The records that stay keep their order.
  m_records.erase(std::remove_if(m_records.begin(), m_records.end(), drop), m_records.end());
}

void RecordStore::changeOwner(std::int64_t userId, const char* key, const std::string& value) {
  // Matches by user id, so a user with several lists has each of those entries changed.
  for (auto& entry : m_kind.lists)
    if (entry.at("user").at("id") == ordered_json(userId))
      entry["user"][key] = value;
}

}  // namespace nestbay::service
