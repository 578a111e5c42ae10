#pragma once

#include <QDate>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <string>

namespace nestbay::service {

class RecordStore;

// What sets one kind of dated record (bills, events, meals) apart: its name in the operator's
// messages, the sample household's records and lists, the keys an added record starts from, the
// checks a record must pass and the answer to a display's request.
struct RecordKind {
  std::string noun;     // "bill": "no bill 3", "bill 3 exists; use bill-update"
  std::string aNoun;    // "a bill": "a bill is a JSON object"
  nlohmann::ordered_json records = nlohmann::ordered_json::array();
  // {"list": {...}, "user": {...}} per list of the household.
  nlohmann::ordered_json lists = nlohmann::ordered_json::array();
  // The keys an added record starts from, in the order its command carries them.
  nlohmann::ordered_json defaults = nlohmann::ordered_json::object();
  // Checks a whole record (an object) and completes what follows from its keys, such as a relative
  // date made absolute; throws FieldError.
  std::function<void(const RecordStore&, nlohmann::ordered_json& record)> normalise;
  // The answer to a display's request; throws FieldError for a request of the wrong shape.
  std::function<nlohmann::ordered_json(const RecordStore&, const nlohmann::ordered_json& request)> answer;
};

// One kind of the sample household's records, dated around the service's today, and the lists they
// are on. The operator changes them with orders that push the matching commands; each change
// throws FieldError, changing nothing, for a record it cannot take.
class RecordStore {
 public:
  // `kindFor` describes the kind of record as of `today`.
  RecordStore(const QDate& today, RecordKind (*kindFor)(const QDate& today));

  nlohmann::ordered_json answer(const nlohmann::ordered_json& request) const { return m_kind.answer(*this, request); }

  // Returns the record as the pushed command carries it; one without an "id" gets the next free.
  nlohmann::ordered_json add(nlohmann::ordered_json record);
  // Changes the keys given of the record named by "id"; returns it whole.
  nlohmann::ordered_json update(const nlohmann::ordered_json& changes);
  // Returns the removed record.
  nlohmann::ordered_json remove(std::int64_t id);
  void removeIf(const std::function<bool(const nlohmann::ordered_json&)>& drop);
  // Sets `key` of the owner entry of every list that user owns.
  void changeOwner(std::int64_t userId, const char* key, const std::string& value);

  const QDate& today() const { return m_today; }
  // Today plus `daysFromToday` as YYYY-MM-DD.
  std::string dateText(int daysFromToday) const;
  const nlohmann::ordered_json& all() const { return m_records; }
  const nlohmann::ordered_json& lists() const { return m_kind.lists; }

 private:
  nlohmann::ordered_json* find(std::int64_t id);
  void normalise(nlohmann::ordered_json& record) const;

  QDate m_today;
  RecordKind m_kind;
  nlohmann::ordered_json m_records;
};

// Today plus `daysFromToday` as YYYY-MM-DD.
std::string dateText(const QDate& today, int daysFromToday);

// The first of the days a request asks for, from its "year", "month" and "day".
QDate requestedDay(const nlohmann::ordered_json& request);

// Whether the list ids `asked` name `list`.
bool names(const nlohmann::ordered_json& asked, std::int64_t list);

}  // namespace nestbay::service
