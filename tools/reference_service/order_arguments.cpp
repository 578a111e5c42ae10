/*
 * Reads an order's argument by taking words off the front of one remaining text, and wraps that
 * reader into complete operator orders. The remainder is either empty or starts with a non-blank
 * character, and each reader relies on that and restores it. addChangeOrder() runs a change with
 * such a reader, turns a thrown error into a refusal, and sends the resulting frame only when the
 * change succeeded.
 */
#include "order_arguments.h"

#include "json_fields.h"

#include <QRegularExpression>

#include <exception>
#include <utility>

namespace nestbay::service {

namespace {

QString leftTrimmed(const QString& text) {
  qsizetype start = 0;
  while (start < text.size() && text.at(start).isSpace())
    ++start;
  return text.mid(start);
}

// The first word of `text` (which starts with one, or is empty) and what follows it.
std::pair<QString, QString> firstWord(const QString& text) {
  static const QRegularExpression blank(QStringLiteral("\\s"));
  const qsizetype end = text.indexOf(blank);
  // Without a blank the whole text is the word; for an empty text both halves are empty, which
  // callers take as "no word left".
  if (end < 0)
    return {text, QString()};
  return {text.left(end), leftTrimmed(text.mid(end))};
}

}  // namespace

OrderArguments::OrderArguments(QString order, QString usage, const QString& argument)
    : m_order(std::move(order)), m_usage(std::move(usage)), m_rest(leftTrimmed(argument)) {}

void OrderArguments::missing(const char* what) const {
  throw FieldError(QStringLiteral("%1 needs %2").arg(m_order, QString::fromUtf8(what)).toStdString());
}

QString OrderArguments::word(const char* what) {
  if (m_rest.isEmpty())
    missing(what);
  auto [taken, after] = firstWord(m_rest);
  m_rest = after;
  return taken;
}

std::int64_t OrderArguments::number(const char* what) {
  const QString text = word(what);
  bool ok = false;
  // Fails for "12x", "1.5" and values beyond 64 bits alike, so the operator sees the offending
  // word quoted back.
  const qlonglong value = text.toLongLong(&ok);
  if (!ok)
    throw FieldError(QStringLiteral("%1 needs %2 as a whole number, got \"%3\"")
                         .arg(m_order, QString::fromUtf8(what), text)
                         .toStdString());
  return value;
}

bool OrderArguments::optional(const QString& keyword) {
  // A word that isn't the keyword stays in the remainder, where the next reader finds it.
  auto [next, after] = firstWord(m_rest);
  if (next.isEmpty() || next != keyword)
    return false;
  m_rest = after;
  return true;
}

QString OrderArguments::restIfAny() {
  const QString taken = m_rest.trimmed();
  m_rest.clear();
  return taken;
}

QString OrderArguments::rest(const char* what) {
  const QString taken = restIfAny();
  if (taken.isEmpty())
    missing(what);
  return taken;
}

nlohmann::ordered_json OrderArguments::object(const std::string& what) {
  // Nothing left is passed on as an empty text, so parseObject decides how to refuse it.
  return parseObject(restIfAny().toStdString(), what);
}

void OrderArguments::end() const {
  if (!m_rest.trimmed().isEmpty())
    throw FieldError(
        QStringLiteral("%1 takes %2; \"%3\" is left over").arg(m_order, m_usage, m_rest.trimmed()).toStdString());
}

void addChangeOrder(ControlOrders& orders, const QString& name, const QString& arguments, const QString& help,
                    SendToAll sendToAll, std::function<nlohmann::ordered_json(OrderArguments& args)> change) {
  const QString form = name + QLatin1Char(' ') + arguments;
  // Keeps the help texts in one column: "meal-delete ID" has 14 characters and is padded to 20
  // plus a space, so help starts after 21. Longer forms can't line up and get two spaces.
  const QString usage =
      (form.size() < 20 ? form.leftJustified(20) + QLatin1Char(' ') : form + QStringLiteral("  ")) + help;
  orders.add(name, usage,
             [name, arguments, sendToAll = std::move(sendToAll), change = std::move(change)](const QString& argument) {
               nlohmann::ordered_json frame;
               // Reading and changing both happen inside the try, ahead of sendToAll, so a refused
               // order pushes nothing.
               try {
                 OrderArguments args(name, arguments, argument);
                 frame = change(args);
               } catch (const std::exception& error) {
                 return Reply::refused(QString::fromUtf8(error.what()));
               }
               return Reply::ok(pushedTo(sendToAll(QString::fromStdString(frame.dump()))));
             });
}

}  // namespace nestbay::service
