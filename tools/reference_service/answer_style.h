#pragma once

#include "control_orders.h"
#include "display_service.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <functional>

namespace nestbay::service {

// How a content's requests are answered, as the operator set it: normally, after a delay, with an
// empty or a malformed answer, or never.
class AnswerStyle {
 public:
  enum class Mode { Normal, Late, Empty, Malformed, Never };

  // Takes "normal", "late [SECONDS]", "empty", "malformed" or "never"; an error reply otherwise.
  Reply set(const QString& argument, std::chrono::seconds defaultDelay);
  Mode mode() const { return m_mode; }

  // Answers `request` as the style says, with `normal()` for a normal or late answer. Late and
  // never answers tell the dispatcher to send nothing now (a late one goes out by itself).
  nlohmann::ordered_json answer(DisplayService& displays, const Request& request,
                                const std::function<nlohmann::ordered_json()>& normal,
                                const nlohmann::ordered_json& empty,
                                const std::function<nlohmann::ordered_json()>& malformed) const;

 private:
  Mode m_mode = Mode::Normal;
  std::chrono::seconds m_delay{0};
};

}  // namespace nestbay::service
