/*
 * Defines how the sample household's bills are built, checked and selected, and connects them to
 * display requests and operator orders. The record kind carries the sample data with two functions
 * that work on whichever store is passed to them. Each order changes the store first and then
 * returns the command for the displays, so a change that throws produces no command. The request
 * and order handlers hold the store by reference, so it must outlive them.
 */
#include "bills.h"

#include "commands.h"
#include "json_fields.h"
#include "order_arguments.h"

#include <QRegularExpression>

#include <algorithm>

namespace nestbay::service {

using nlohmann::ordered_json;

namespace {

// Amounts are texts and payments is a JSON array written as text, the same forms the finished
// record has.
struct SampleBill {
  std::int64_t id;
  const char* name;
  int day;  // from the service's today
  const char* balance;
  // A status of 3 makes the whole balance count as paid; any other gives an amount paid of "0".
  int paidStatus;
  const char* payments;
  std::int64_t listId;
  std::int64_t recurId;
  std::int64_t userId;
};

// Yesterday's unpaid bill is overdue for a display still showing yesterday; the series 31 runs over
// the next days, one of them with a payment made.
constexpr SampleBill sampleBills[] = {
    {201, "Car loan", -1, "240.00", 0, "[]", 4, 0, 7},
    {202, "Electricity", 0, "84.20", 3, "[{\"amount\":\"84.20\",\"date\":\"today\"}]", 4, 0, 7},
    {203, "Water", 0, "31.75", 0, "[]", 5, 0, 8},
    {204, "rent", 0, "1450", 0, "[]", 4, 0, 7},
    {205, "Internet and TV bundle", 1, "-3", 0, "[{\"amount\":\"55.00\",\"date\":\"last month\"}]", 4, 31, 7},
    {206, "Phone", 1, "12.5", 0, "[]", 5, 31, 8},
    {207, "Insurance", 2, "96.10", 0, "[]", 4, 31, 7},
};

// One list with its owner, which becomes a pair of "list" and "user" objects.
struct SampleBillList {
  std::int64_t id;
  std::int64_t owner;
  const char* name;
  const char* picture;
};

constexpr SampleBillList sampleBillLists[] = {
    {4, 7, "Morgan", "morgan.webp"},
    {5, 8, "Alex", "alex.png"},
};

}  // namespace

RecordKind billKind(const QDate& today) {
  RecordKind kind;
  kind.noun = "bill";
  kind.aNoun = "a bill";
  // Two fields are derived: Electricity has status 3, so its amount_paid is "84.20", and Phone has
  // recur_id 31, so its is_recur is 1. Bills with recur_id 0 belong to no series.
  for (const SampleBill& b : sampleBills) {
    kind.records.push_back(ordered_json{{"id", b.id},
                                        {"name", b.name},
                                        {"date_due", dateText(today, b.day)},
                                        {"amount_due", b.balance},
                                        {"amount_paid", b.paidStatus == 3 ? b.balance : "0"},
                                        {"balance_forward", b.balance},
                                        {"paid_status", b.paidStatus},
                                        {"payments", b.payments},
                                        {"memo", ""},
                                        {"list_id", b.listId},
                                        {"recur_id", b.recurId},
                                        {"is_recur", b.recurId > 0 ? 1 : 0},
                                        {"user_id", b.userId},
                                        {"last_updated_user_id", b.userId},
                                        {"is_deleted", 0}});
  }
  // The list's name comes from its owner's, as in "Morgan's bills". The owner's id appears in both
  // halves of the entry, so a change of owner must touch both.
  for (const SampleBillList& l : sampleBillLists) {
    kind.lists.push_back(
        ordered_json{{"list", {{"id", l.id}, {"user_id", l.owner}, {"name", std::string(l.name) + "'s bills"}}},
                     {"user", {{"id", l.owner}, {"name", l.name}, {"profile_image", l.picture}}}});
  }
  // There is no default for "name" or "date_due", which the check below reads without first
  // testing that they are there. List 4 and user 7 are the first sample list and its owner.
  kind.defaults = ordered_json{{"balance_forward", "0"}, {"paid_status", 0}, {"payments", "[]"},
                               {"list_id", 4},           {"recur_id", 0},    {"user_id", 7}};
  // Brings a bill into stored form, changing it in place where the due date is an offset, and
  // throws FieldError for a date that cannot be used.
  kind.normalise = [](const RecordStore& store, ordered_json& bill) {
    integerField(bill, "id");
    textField(bill, "name");
    std::string due = textField(bill, "date_due");
    static const QRegularExpression offset(QStringLiteral("^[+-]\\d{1,3}$"));
    // "+7" becomes the date seven days after the store's today, and "-1" the day before it. The
    // sign is required, so a bare "7" goes on to the date check and is refused. Three digits at
    // most keep stoi within range.
    if (offset.match(QString::fromStdString(due)).hasMatch())
      due = bill["date_due"] = store.dateText(std::stoi(due));
    // Checks that the day exists as well as the form: 2026-02-30 is refused.
    if (!QDate::fromString(QString::fromStdString(due), QStringLiteral("yyyy-MM-dd")).isValid())
      throw FieldError("\"date_due\" must be YYYY-MM-DD or +N days, got \"" + due + "\"");
    // These keys are looked at only when present, so a bill without them passes.
    for (const char* key : {"paid_status", "list_id", "recur_id", "user_id"})
      if (bill.contains(key))
        integerField(bill, key);
    for (const char* key : {"balance_forward", "payments"})
      if (bill.contains(key))
        textField(bill, key);
  };
  // Picks bills by list and due day from the whole store, then adds the entries of the lists asked
  // for. The sets are chosen separately, so a list without a bill in these days still gets its
  // entry.
  kind.answer = [](const RecordStore& store, const ordered_json& request) {
    const QDate from = requestedDay(request);
    // The widget's settings travel as their JSON text.
    const ordered_json settings = nestedObject(request, "lists");
    const ordered_json& asked = arrayField(settings, "lists");
    // The value is not used further; the selection does not depend on the user.
    integerField(request, "user_id");

    ordered_json bills = ordered_json::array();
    for (const auto& bill : store.all()) {
      const QDate due = QDate::fromString(QString::fromStdString(bill.at("date_due").get<std::string>()),
                                          QStringLiteral("yyyy-MM-dd"));
      // Both ends count: from the 10th, bills due on the 10th, 11th and 12th are sent and one due
      // on the 13th is not. Paid bills are sent too.
      if (names(asked, bill.at("list_id").get<std::int64_t>()) && due >= from && due <= from.addDays(2))
        bills.push_back(bill);
    }
    ordered_json lists = ordered_json::array();
    // Entries keep the store's order, and an id asked for that the store lacks simply adds
    // nothing.
    for (const auto& entry : store.lists())
      if (names(asked, entry.at("list").at("id").get<std::int64_t>()))
        lists.push_back(entry);
    return ordered_json{{"bills", bills}, {"lists", lists}};
  };
  return kind;
}

void addBillRequests(DisplayService& displays, RecordStore& bills) {
  displays.addRequestHandler("bill", "get_bills_for_board",
                             [&bills](const Request& request) { return bills.answer(request.inner); });
}

// Every handler reads its arguments, changes the store and returns the command to push. Displays
// that fetch again after the push therefore find the change already made.
void addBillOrders(ControlOrders& orders, RecordStore& bills, SendToAll sendToAll) {
  addChangeOrder(orders, QStringLiteral("bill-add"), QStringLiteral("JSON"),
                 QStringLiteral("add a bill (date_due YYYY-MM-DD or +N) and push \"add\""), sendToAll,
                 [&bills](OrderArguments& args) {
                   // The command carries what the store returns for the new bill, not the
                   // operator's own text.
                   return itemCommand("bill", "bill", "add", bills.add(args.object("the bill")));
                 });
  addChangeOrder(orders, QStringLiteral("bill-update"), QStringLiteral("JSON"),
                 QStringLiteral("change the keys given of the bill named by \"id\" and push \"update\""), sendToAll,
                 [&bills](OrderArguments& args) {
                   return itemCommand("bill", "bill", "update", bills.update(args.object("the update")));
                 });
  addChangeOrder(orders, QStringLiteral("bill-delete"), QStringLiteral("ID"),
                 QStringLiteral("delete a bill and push \"delete\""), sendToAll, [&bills](OrderArguments& args) {
                   // The arguments are read to their end before the bill is removed.
                   const std::int64_t id = args.number("a bill id");
                   args.end();
                   bills.remove(id);
                   return itemCommand("bill", "bill", "delete", {{"id", id}});
                 });
  addChangeOrder(orders, QStringLiteral("bill-delete-series"), QStringLiteral("RECUR_ID [include-payments]"),
                 QStringLiteral("delete a series and push \"delete_series\""), sendToAll,
                 [&bills](OrderArguments& args) {
                   const std::int64_t series = args.number("a series id");
                   const bool all = args.optional(QStringLiteral("include-payments"));
                   args.end();
                   // Without include-payments a bill goes only if its payments text is exactly
                   // "[]". In sample series 31 that removes 206 and 207 and keeps 205, which has a
                   // payment; with the word, all three go.
                   bills.removeIf([&](const ordered_json& b) {
                     return b.at("recur_id") == ordered_json(series) && (all || b.at("payments") == "[]");
                   });
                   ordered_json data{{"recur_id", series}};
                   // The key is sent only when it is true; otherwise it is left out.
                   if (all)
                     data["include_payments"] = true;
                   return itemCommand("bill", "bill", "delete_series", data);
                 });
  addChangeOrder(orders, QStringLiteral("user-name"), QStringLiteral("USER_ID NAME"),
                 QStringLiteral("rename a household member and push \"name_changed\""), sendToAll,
                 [&bills](OrderArguments& args) {
                   // The name is changed on the lists' owner, so later answers carry it as well as
                   // the command.
                   const std::int64_t user = args.number("a user id");
                   const std::string name = args.rest("a name").toStdString();
                   bills.changeOwner(user, "name", name);
                   return itemCommand("user", "user", "name_changed", {{"userId", user}, {"name", name}});
                 });
  addChangeOrder(orders, QStringLiteral("user-picture"), QStringLiteral("USER_ID FILE"),
                 QStringLiteral("change a member's picture and push \"profile_picture_updated\""), sendToAll,
                 [&bills](OrderArguments& args) {
                   // The store's key is "profile_image", but the command sends the same file name
                   // as "picture".
                   const std::int64_t user = args.number("a user id");
                   const std::string file = args.word("a file name").toStdString();
                   args.end();
                   bills.changeOwner(user, "profile_image", file);
                   return itemCommand("user", "user", "profile_picture_updated", {{"userId", user}, {"picture", file}});
                 });
  addChangeOrder(orders, QStringLiteral("bill-share-end"), QStringLiteral("LIST_ID"),
                 QStringLiteral("push a bill \"delete_share\": the bills of that list leave the day lists"), sendToAll,
                 [&bills](OrderArguments& args) {
                   // Ending list 5 in the sample removes bills 203 and 206. The command names only
                   // the list, not the bills.
                   const std::int64_t list = args.number("a list id");
                   args.end();
                   bills.removeIf([list](const ordered_json& b) { return b.at("list_id") == ordered_json(list); });
                   return itemCommand("bill", "bill", "delete_share", {{"list_id", list}});
                 });
}

}  // namespace nestbay::service
