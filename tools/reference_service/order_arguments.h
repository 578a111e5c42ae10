#pragma once

#include "control_orders.h"

#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>

namespace nestbay::service {

// An order's argument, read from the left. Each reader throws FieldError with a line the operator
// can act on ("bill-delete needs a bill id as a whole number, got \"x\""); the order then refuses.
//
//   OrderArguments args("user-picture", "USER_ID FILE", argument);
//   const std::int64_t user = args.number("a user id");
//   const QString file = args.word("a file name");
//   args.end();
class OrderArguments {
 public:
  // `usage` is what the order takes after its name, for the line when words are left over.
  OrderArguments(QString order, QString usage, const QString& argument);

  // The next word as a whole number; `what` names it, "a bill id".
  std::int64_t number(const char* what);
  // The next word.
  QString word(const char* what);
  // Takes the next word when it is `keyword`.
  bool optional(const QString& keyword);
  // All that is left, trimmed but with its inner spaces as they are: it must not be empty.
  QString rest(const char* what);
  // All that is left, trimmed; may be empty.
  QString restIfAny();
  // All that is left as a JSON object; `what` names it in the line, "the bill".
  nlohmann::ordered_json object(const std::string& what);
  // Nothing may be left.
  void end() const;

 private:
  [[noreturn]] void missing(const char* what) const;

  QString m_order;
  QString m_usage;
  QString m_rest;  // trimmed at the front
};

// Adds an order that reads its argument, changes the household's content and makes the frame to
// push to every display. When `change` throws (a FieldError from the reader, or the content's own
// refusal) the order refuses and nothing is sent. `arguments` is what it takes, "ID" or "JSON".
using SendToAll = std::function<int(const QString& frame)>;
void addChangeOrder(ControlOrders& orders, const QString& name, const QString& arguments, const QString& help,
                    SendToAll sendToAll, std::function<nlohmann::ordered_json(OrderArguments& args)> change);

}  // namespace nestbay::service
