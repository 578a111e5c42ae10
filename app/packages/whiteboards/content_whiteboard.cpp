/*
 * Fetches the whiteboards of the lists named in the record, gathers them in all_ and puts one on
 * screen at a time. loadData starts a load under a new number in load_; answers and the time-out
 * both pass through settle, which ends the load once no list is outstanding and something was
 * collected. A single whiteboard then stays on screen, while several take turns on a timer. Pushed
 * commands change all_ and the copy on screen alike, so a change is still there when the rotation
 * comes round. The waits are coroutines: when one resumes, a newer load may have replaced what it
 * started with.
 */
#include "packages/whiteboards/content_whiteboard.h"

#include "common/error.h"
#include "common/globals.h"
#include "common/log.h"
#include "common/offline_board.h"
#include "common/server/web_socket.h"
#include "packages/common/day_list/day_list_support.h"

#include <QPointer>

#include <algorithm>
#include <cmath>

namespace nestbay {
namespace {

// An answer's failure: the text and where it was raised, on one line.
void logAnswerError(const std::exception& error) {
  QString where;
  // Only the program's own Error carries a location; any other exception is logged with its text
  // alone.
  if (const auto* own = dynamic_cast<const Error*>(&error)) {
    where = describeLocation(own->where());
  }
  log(QString::fromUtf8(error.what()) + where);
}

// A key holding null counts as missing, so callers may read the value without a null check of
// their own.
bool present(const Json& object, const char* key) {
  const auto it = object.find(key);
  return it != object.end() && !it->is_null();
}

// Ids in commands and settings are compared as numbers; a text never equals.
bool sameNumber(const Json& userId, qint64 id) {
  if (userId.is_number_integer()) {
    return userId.get<qint64>() == id;
  }
  // A whole number sent as a float still matches: 12.0 equals id 12, while 12.5 equals none.
  if (userId.is_number_float()) {
    return userId.get<double>() == static_cast<double>(id);
  }
  return false;
}

// A list id from a command: an integer, or a text holding a decimal integer; anything else, and a
// text that does not read as one, is 0.
qint64 commandListId(const Json& value) {
  if (value.is_number_integer()) {
    // An unsigned value above the signed maximum would turn negative in the conversion, so it
    // becomes 0 like other unusable ids.
    return value.is_number_unsigned() && value.get<quint64>() > quint64(std::numeric_limits<qint64>::max())
               ? 0
               : value.get<qint64>();
  }
  if (value.is_string()) {
    bool ok = false;
    // Blanks around the digits are accepted: " 42 " gives 42, while "4.2" and "4x" give 0.
    const qint64 id = json::toQString(value).trimmed().toLongLong(&ok);
    return ok ? id : 0;
  }
  return 0;
}

}  // namespace

ContentWhiteboard::ContentWhiteboard(RecordHolder* holder, QObject* parent) : ContentView(holder, parent) {
  // Text colour and cell counts are read straight from the holder's record, so a new record must
  // announce them as changed.
  connect(holder, &RecordHolder::recordChanged, this, &ContentWhiteboard::changed);
}

void ContentWhiteboard::start() { loadData(); }

// The same address rule as the day lists' owners: the file name is one path segment.
QUrl ContentWhiteboard::pictureUrl() const { return day_list::getProfileImage(currentUser_.picture); }

int ContentWhiteboard::cellsWide() const { return static_cast<int>(holder()->record()->width); }
int ContentWhiteboard::cellsHigh() const { return static_cast<int>(holder()->record()->height); }

void ContentWhiteboard::setShown(bool shown) {
  if (shown_ != shown) {
    shown_ = shown;
    redraw();
  }
}

void ContentWhiteboard::takeRecord(const DataWidget& record) {
  // The record already held, recognised by its address, needs no reload. Another is copied,
  // because applyRecord goes on after this call has returned and the reference may no longer hold.
  if (&record == holder()->record().get()) {
    return;
  }
  applyRecord(std::make_shared<DataWidget>(record)).detach();
}

// Fades the old drawing out before loadData empties it. The new record is in place before the
// wait, since loadData reads the list ids from it.
Task<void> ContentWhiteboard::applyRecord(std::shared_ptr<DataWidget> record) {
  setShown(false);
  holder()->setRecord(std::move(record));
  co_await wait(kFade);
  loadData();
  setShown(true);
}

void ContentWhiteboard::processCommand(const Json& command) {
  if (started()) {
    receiveCommand(command);
  }
}

void ContentWhiteboard::clearData() {
  currentList_ = DataList{};
  currentUser_ = DataUser{};
  // A new drawing object instead of an emptied one: whoever shares the old one keeps it unchanged
  // until drawingChanged makes them fetch this one.
  currentPoints_ = std::make_shared<WhiteboardDrawing>();
  all_.clear();
  redraw();
  Q_EMIT drawingChanged();
}

void ContentWhiteboard::loadData() {
  clearData();
  // The rotation must stop here, or it would go on turning over whiteboards that clearData has
  // just removed.
  stopDwell();
  const Json ids = getListsFromVN(holder()->record()->data);
  error_ = false;
  loading_ = true;
  redraw();
  // "Loading" and the error text must be seen: a content that never showed a whiteboard would
  // otherwise stay transparent through every failed load.
  if (isAttached()) {
    setShown(true);
  }
  // A new load replaces the one under way: its time-out and late answers no longer count.
  cancelTimer(std::exchange(loadTimer_, 0));
  getWhiteboardDataFromServer(ids, ++load_).detach();
}

// Sends one request per list, kRequestGap apart, and gives up between two of them when a newer
// load has begun. With no list named nothing is sent, and the time-out alone ends the load with
// the error text.
Task<void> ContentWhiteboard::getWhiteboardDataFromServer(Json ids, quint64 load) {
  // A list named twice is asked for and counted once.
  requested_.clear();
  for (const Json& id : ids) {
    if (std::find(requested_.begin(), requested_.end(), id) == requested_.end()) {
      requested_.push_back(id);
    }
  }
  settled_.assign(requested_.size(), false);
  loadTimer_ = after(kLoadTimeout, [this, load] { getServerDataTimedOut(load); });
  // The loop runs over a copy because loadComplete and the time-out empty requested_, which can
  // happen before the loop is through.
  const std::vector<Json> asked = requested_;
  for (std::size_t request = 0; request < asked.size(); ++request) {
    if (request > 0) {
      co_await wait(kRequestGap);
      if (load != load_) {
        co_return;
      }
    }
    Json inner = Json::object();
    inner["action"] = "get_whiteboard_data_for_board";
    inner["object"] = "friend";
    inner["list_id"] = asked[request];
    // The answer may arrive after this object is gone; the guarded pointer is then null and the
    // answer counts as not taken.
    QPointer<ContentWhiteboard> self(this);
    requestKept(QStringLiteral("friend"), inner, [self, request, load](const QString& answer, AnswerFrom) {
      return self && self->answerReceived(answer, request, load);
    });
  }
}

bool ContentWhiteboard::answerReceived(const QString& answer, std::size_t request, quint64 load) {
  if (load != load_) {
    return false;
  }
  if (answer.isEmpty()) {
    log(QStringLiteral("NO DATA"));
  }
  // Counted through a reference so that the number survives an exception. If the second of two
  // items fails to read, taken is 1: the list is settled as having given a whiteboard, yet the
  // result is false because the answer was not whole.
  int taken = 0;
  bool whole = false;
  try {
    takeAnswer(json::parseObject(answer), taken);
    whole = true;
  } catch (const std::exception& e) {
    logAnswerError(e);
  }
  settle(request, taken > 0);
  return whole && taken > 0;
}

void ContentWhiteboard::fetchAgain() {
  if (started()) {
    loadData();
  }
}

// Marks one request as finished, and ends the load when it was the last one open. If all are
// finished but all_ is empty, the load stays in its loading state until the time-out.
void ContentWhiteboard::settle(std::size_t request, bool gaveWhiteboard) {
  if (request >= settled_.size() || settled_[request]) {
    return;  // a time-out's second call, or a load that ended
  }
  settled_[request] = true;
  if (!gaveWhiteboard) {
    log(QStringLiteral("Whiteboard list %1 gave no whiteboard and is left out until the next load")
            .arg(json::dump(requested_[request])));
  }
  // The lists that answered are shown once every list has had its answer; when none gave a
  // whiteboard the load's time-out brings the error text.
  if (!all_.empty() && std::all_of(settled_.begin(), settled_.end(), [](bool done) { return done; })) {
    loadComplete();
  }
}

void ContentWhiteboard::loadComplete() {
  // Without this the time-out would still fire for a load that is already shown.
  cancelTimer(std::exchange(loadTimer_, 0));
  requested_.clear();
  settled_.clear();
  loading_ = false;
  error_ = false;
  redraw();
  loadWhiteboard();
}

// An answer without an "items" array adds nothing and leaves taken as it was, so settle leaves the
// list out.
void ContentWhiteboard::takeAnswer(const Json& answer, int& taken) {
  const auto items = answer.find("items");
  if (items == answer.end() || !items->is_array()) {
    return;
  }
  if (items->empty()) {
    // A list nobody has drawn on yet: its owner above an empty drawing.
    const Json list = answer.contains("list") ? answer["list"] : Json();
    WhiteboardData board;
    board.loadData(list);
    // Here the object read is the list itself, so its "id" is the list's id; the whiteboard's own
    // id is set to 0.
    board.listId = json::requireInteger(list.contains("id") ? list["id"] : Json(), "id");
    board.id = 0;
    if (present(answer, "user")) {
      const Json& user = answer["user"];
      if (!user.is_object()) {
        fail(QStringLiteral("\"user\" must be a JSON object"));
      }
      if (present(user, "name")) {
        board.name = json::requireText(user["name"], "name");
      }
      if (present(user, "profile_image")) {
        board.picture = json::requireText(user["profile_image"], "profile_image");
      }
    }
    // The type decides whether an undrawn list is shown at all: 5 or 5.0 adds the empty
    // whiteboard, any other type or none drops it.
    const auto type = list.find("type");
    if (type != list.end() && type->is_number() && type->get<double>() == kWhiteboardListType) {
      all_.push_back(std::move(board));
      ++taken;
    }
    return;
  }
  for (const Json& item : *items) {
    WhiteboardData board;
    if (!item.is_null()) {
      board.loadData(item);
    }
    // Items of the same list become one whiteboard: two items for list 7 with 3 and 2 entries give
    // 5 entries in the order received, under the owner read from the first.
    const auto same =
        std::find_if(all_.begin(), all_.end(), [&](const WhiteboardData& b) { return b.listId == board.listId; });
    if (same != all_.end()) {
      same->points.insert(same->points.end(), std::make_move_iterator(board.points.begin()),
                          std::make_move_iterator(board.points.end()));
    } else {
      all_.push_back(std::move(board));
    }
    ++taken;
  }
}

// Settles whatever is still open. With three lists of which two gave whiteboards, settling the
// third runs loadComplete, which empties settled_, so the loop ends and loading_ is false. With
// nothing collected, loading_ is still true and the error follows.
void ContentWhiteboard::getServerDataTimedOut(quint64 load) {
  if (load != load_) {
    return;
  }
  loadTimer_ = 0;
  // Lists still without an answer are left out; the others are shown.
  for (std::size_t request = 0; request < settled_.size(); ++request) {
    if (!settled_[request]) {
      settle(request, false);
    }
  }
  if (load != load_ || !loading_) {
    return;  // shown after all
  }
  requested_.clear();
  settled_.clear();
  error_ = true;
  loading_ = false;
  redraw();
  retryAfterError(load).detach();
}

Task<void> ContentWhiteboard::retryAfterError(quint64 load) {
  co_await wait(kRetryAfterError);
  // A load started during the wait has raised load_, and this retry then gives way to it.
  if (load == load_) {
    loadData();
  }
}

void ContentWhiteboard::loadWhiteboard() {
  if (all_.size() == 1) {
    loadListData(all_.front().listId).detach();
  } else if (all_.size() > 1) {
    startDwell();
  }
}

void ContentWhiteboard::startDwell() {
  stopDwell();
  // The first whiteboard comes at once; the timer would bring it only after a full kDwell.
  loadDwell();
  dwellTimer_ = every(kDwell, [this] { loadDwell(); });
}

void ContentWhiteboard::stopDwell() { cancelTimer(std::exchange(dwellTimer_, 0)); }

void ContentWhiteboard::loadDwell() { loadListData(getNextIntForDwell()).detach(); }

// Works from the record's order, not the order of the answers in all_. Settings of 4, 9, 4, 6 with
// whiteboards for 4 and 6 give 4, 6, and after 6 comes 4 again. Ids that are not integers are
// passed over.
std::vector<qint64> ContentWhiteboard::rotation() const {
  std::vector<qint64> ids;
  for (const Json& id : getListsFromVN(holder()->record()->data)) {
    if (!id.is_number_integer()) {
      continue;
    }
    const qint64 listId = id.get<qint64>();
    const bool collected =
        std::any_of(all_.begin(), all_.end(), [&](const WhiteboardData& b) { return b.listId == listId; });
    if (collected && std::find(ids.begin(), ids.end(), listId) == ids.end()) {
      ids.push_back(listId);
    }
  }
  return ids;
}

qint64 ContentWhiteboard::getNextIntForDwell() const {
  // List id 0 means nothing has been shown since clearData, so the rotation begins with the first
  // whiteboard collected.
  if (currentList_.id == 0) {
    return all_.empty() ? 0 : all_.front().listId;
  }
  // The next listed whiteboard; a list left out of this load is passed over.
  const std::vector<qint64> ids = rotation();
  const auto at = std::find(ids.begin(), ids.end(), currentList_.id);
  if (at == ids.end()) {
    return 0;
  }
  return (at + 1 == ids.end()) ? ids.front() : *(at + 1);
}

// Waits out the fade so that the drawing is swapped while invisible. Only the id is carried across
// the wait: a new load may have emptied all_ by then, and a pointer into it would dangle.
Task<void> ContentWhiteboard::loadListData(qint64 listId) {
  if (isAttached()) {
    setShown(false);
  }
  co_await wait(kFade);
  loadFromAllDataIntoCurrent(listId);
  if (isAttached()) {
    setShown(true);
  }
}

void ContentWhiteboard::loadFromAllDataIntoCurrent(qint64 listId) {
  const auto board =
      std::find_if(all_.begin(), all_.end(), [listId](const WhiteboardData& b) { return b.listId == listId; });
  if (board == all_.end() || !isAttached()) {
    return;
  }
  // The owner's id goes into currentUser_ only, and that is the id the name and picture commands
  // are matched against.
  currentList_ = DataList{listId, DataUser{0, board->name, board->picture}};
  currentUser_ = DataUser{board->userId, board->name, board->picture};
  // A copy: pushed strokes reach what is on screen only through their own step.
  currentPoints_ = std::make_shared<WhiteboardDrawing>(board->points);
  redraw();
  Q_EMIT drawingChanged();
}

// Expects an object whose "data" holds a non-null "action" and "object"; anything else is dropped
// silently. An exception from a handler is logged here and goes no further, so a malformed command
// cannot disturb the caller.
void ContentWhiteboard::receiveCommand(const Json& command) {
  if (!command.is_object()) {
    return;
  }
  const auto data = command.find("data");
  if (data == command.end() || !data->is_object() || !present(*data, "action") || !present(*data, "object")) {
    return;
  }
  const Json& action = (*data)["action"];
  try {
    if (action == "name_changed") {
      nameChanged(*data);
    }
    if (action == "profile_picture_updated") {
      pictureChanged(*data);
    }
    if (action == "add") {
      addStrokes(*data);
    }
    if (action == "clear") {
      clearStrokes(*data);
    }
  } catch (const std::exception& e) {
    log(QString::fromUtf8(e.what()));
  }
}

void ContentWhiteboard::nameChanged(const Json& data) {
  const Json userId = data.contains("userId") ? data["userId"] : Json();
  // Read before anything is changed, so a name that is no text leaves every whiteboard as it was.
  const QString name = json::requireText(data.contains("name") ? data["name"] : Json(), "name");
  for (WhiteboardData& board : all_) {
    if (sameNumber(userId, board.userId)) {
      board.name = name;
    }
  }
  if (sameNumber(userId, currentUser_.id)) {
    currentUser_.name = name;
    redraw();
  }
}

void ContentWhiteboard::pictureChanged(const Json& data) {
  const Json userId = data.contains("userId") ? data["userId"] : Json();
  const QString picture = json::requireText(data.contains("picture") ? data["picture"] : Json(), "picture");
  for (WhiteboardData& board : all_) {
    if (sameNumber(userId, board.userId)) {
      board.picture = picture;
    }
  }
  // The picture's address is derived from currentUser_, so the view needs the change signal only
  // when the owner on screen is meant.
  if (sameNumber(userId, currentUser_.id)) {
    currentUser_.picture = picture;
    redraw();
  }
}

void ContentWhiteboard::addStrokes(const Json& data) {
  if (!present(data, "list_id") || !present(data, "data")) {
    return;
  }
  const qint64 listId = commandListId(data["list_id"]);
  // Ids below 1 must stop here: 0 is also currentList_'s id while nothing is on screen, and would
  // match it below.
  if (listId < 1) {
    return;
  }
  // Read every entry first: a broken command adds nothing rather than half a stroke.
  WhiteboardDrawing added;
  appendEntriesFromText(added, data["data"], "data");
  for (WhiteboardData& board : all_) {
    if (board.listId == listId) {
      board.points.insert(board.points.end(), added.begin(), added.end());
    }
  }
  if (listId == currentList_.id) {
    // The shared drawing grows in place and strokesAdded is sent, so the canvas can lay just the
    // new entries over its picture instead of replaying everything.
    currentPoints_->insert(currentPoints_->end(), added.begin(), added.end());
    redraw();
    Q_EMIT strokesAdded();
  }
}

void ContentWhiteboard::clearStrokes(const Json& data) {
  if (!present(data, "list_id") || !present(data, "data")) {
    return;
  }
  const qint64 listId = commandListId(data["list_id"]);
  if (listId < 1) {
    return;
  }
  for (WhiteboardData& board : all_) {
    if (board.listId == listId) {
      board.points.clear();
    }
  }
  if (listId == currentList_.id) {
    // Emptied in place, so the canvas sees it through the pointer it holds; drawingChanged makes
    // it discard the picture already painted.
    currentPoints_->clear();
    redraw();
    Q_EMIT drawingChanged();
  }
}

}  // namespace nestbay
