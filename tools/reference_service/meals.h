#pragma once

#include "control_orders.h"
#include "display_service.h"

#include <QDate>
#include <QString>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <string>

namespace nestbay::service {

// The sample household's meal plan, dated around the service's today: two meal lists (type 2)
// and a list of another kind (type 1), each with its owner. Displays fetch it with
// "get_meals_for_board"; the operator changes it with orders that push the matching commands.
class Meals {
public:
  explicit Meals(const QDate& today);

  // One entry per list asked for that the household has, in the order asked:
  // {"list": {...}, "user": {...}, "meals": [its meals dated on that date and the two days
  // after]}. Throws FieldError for a request of the wrong shape.
  nlohmann::ordered_json answer(const nlohmann::ordered_json& request) const;

  // Each change returns the meal as the pushed command carries it; throws FieldError, changing
  // nothing, for a meal it cannot take. A "date" of "+N" is today plus N days.
  nlohmann::ordered_json add(nlohmann::ordered_json meal);
  nlohmann::ordered_json update(const nlohmann::ordered_json& changes);
  // Returns what the delete command carries: the meal's id and category.
  nlohmann::ordered_json remove(std::int64_t id);

  const nlohmann::ordered_json& all() const { return m_meals; }

private:
  std::string dateText(int daysFromToday) const;
  void normalise(nlohmann::ordered_json& meal) const;
  nlohmann::ordered_json* find(std::int64_t id);

  QDate m_today;
  nlohmann::ordered_json m_meals = nlohmann::ordered_json::array();
  nlohmann::ordered_json m_lists = nlohmann::ordered_json::array();
};

// "get_meals_for_board" on "meal".
void addMealRequests(DisplayService& displays, Meals& meals);

// meal-add, meal-update, meal-delete. `sendToAll` pushes a frame to every display and says how
// many got it.
void addMealOrders(ControlOrders& orders, Meals& meals, std::function<int(const QString&)> sendToAll);

}  // namespace nestbay::service
