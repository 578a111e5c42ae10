#pragma once

#include "control_orders.h"
#include "display_service.h"

#include <QDate>
#include <QString>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <string>

namespace nestbay::service {

// The sample household's bills, dated around the service's today, and the people whose lists
// they are on. Displays fetch them with "get_bills_for_board"; the operator changes them with
// orders that push the matching commands.
class Bills {
public:
  explicit Bills(const QDate& today);

  // {"bills": [the bills due on that date and the two days after, on the lists asked for],
  //  "lists": [one entry per list asked for that the household has]}. Throws FieldError for a
  // request of the wrong shape.
  nlohmann::ordered_json answer(const nlohmann::ordered_json& request) const;

  // Each change returns the bill as the pushed command carries it; throws FieldError, changing
  // nothing, for a bill it cannot take. A "date_due" of "+N" is today plus N days.
  nlohmann::ordered_json add(nlohmann::ordered_json bill);
  nlohmann::ordered_json update(const nlohmann::ordered_json& changes);
  void remove(std::int64_t id);
  void removeSeries(std::int64_t recurId, bool includePayments);
  void renameUser(std::int64_t userId, const std::string& name);
  void changePicture(std::int64_t userId, const std::string& file);
  void endShare(std::int64_t listId);

  const nlohmann::ordered_json& all() const { return m_bills; }

private:
  std::string dateText(int daysFromToday) const;
  void normalise(nlohmann::ordered_json& bill) const;
  nlohmann::ordered_json* find(std::int64_t id);

  QDate m_today;
  nlohmann::ordered_json m_bills = nlohmann::ordered_json::array();
  nlohmann::ordered_json m_lists = nlohmann::ordered_json::array();
};

// "get_bills_for_board" on "bill".
void addBillRequests(DisplayService& displays, Bills& bills);

// bill-add, bill-update, bill-delete, bill-delete-series, user-name, user-picture, bill-share-end.
// `sendToAll` pushes a frame to every display and says how many got it.
void addBillOrders(ControlOrders& orders, Bills& bills, std::function<int(const QString&)> sendToAll);

}  // namespace nestbay::service
