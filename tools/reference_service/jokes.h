#pragma once

#include "answer_style.h"
#include "control_orders.h"
#include "display_service.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <string>

namespace nestbay::service {

// The joke bank: one- and two-part jokes, some flagged, answered ten at a time to "joke"/"get10"
// without the jokes whose flags the widget's filters switch off. The order "jokes" sets how the
// answers come (normal, late, empty, malformed, never).
class JokeBank {
 public:
  static constexpr std::size_t batchSize = 10;

  void install(DisplayService& displays, ControlOrders& orders);

  // The next ten jokes that pass `filters` (the widget's settings as a JSON text), going round the
  // bank; an empty array when none passes. Throws FieldError for filters that are not an object.
  nlohmann::ordered_json nextBatch(const std::string& filters);

 private:
  AnswerStyle m_style;
  std::size_t m_next = 0;
};

}  // namespace nestbay::service
