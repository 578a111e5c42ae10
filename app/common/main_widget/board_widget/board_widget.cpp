/*
 * Keeps the board's tiles in step with the stored text, with whole-board arrays and with changes
 * pushed by the service. The constructor fills the callback slots, starts the timers and loads the
 * stored board through one of those slots. makeTile enters a tile in the board's own list, the
 * shared stackList() and the view's model; releaseTile takes it out of all three once its collapse
 * has ended. A repeated access check trims the lists named in the tiles' data and stores the
 * board, while other timers drive the background colour and night dimming.
 */
#include "common/main_widget/board_widget/board_widget.h"

#include "common/appearance.h"
#include "common/board.h"
#include "common/error.h"
#include "common/globals.h"
#include "common/log.h"
#include "common/main_widget/board_widget/widget_container.h"
#include "common/nestbay_colors.h"
#include "common/prefs.h"
#include "common/server/web_socket.h"

#include <QTime>

#include <cmath>

namespace nestbay {
namespace {

// Ids are compared as numbers; an "id" that is no number matches no tile.
bool hasId(const Json& element, qint64 id) {
  if (!element.is_object()) {
    return false;
  }
  const auto it = element.find("id");
  // The comparison crosses number types, so a parsed unsigned 7 and a 7.0 both equal the signed id
  // 7; the text "7" does not.
  return it != element.end() && it->is_number() && *it == Json(id);
}

// A pushed change names its widgets by objects; anything else ends the change where it stands.
void requireObject(const Json& element, const char* part) {
  if (!element.is_object()) {
    fail(QStringLiteral("A widget to %1 must be a JSON object, not %2")
             .arg(QString::fromLatin1(part), QString::fromLatin1(element.type_name())));
  }
}

QTime timeOfDay(const QString& text, const char* key) {
  const QTime time = QTime::fromString(text, QStringLiteral("HH:mm:ss"));
  if (!time.isValid()) {
    fail(QStringLiteral("\"%1\" must be a time of day HH:MM:SS, not \"%2\"").arg(QString::fromLatin1(key), text));
  }
  return time;
}

}  // namespace

int roundGridUnit(double value) { return static_cast<int>(std::round(value)); }

QVariant TileListModel::data(const QModelIndex& index, int role) const {
  if (role != Qt::UserRole || !index.isValid() || index.row() >= tiles_.size()) {
    return {};
  }
  return QVariant::fromValue(static_cast<QObject*>(tiles_[index.row()]));
}

void TileListModel::append(WidgetContainer* tile) {
  beginInsertRows({}, tiles_.size(), tiles_.size());
  tiles_.append(tile);
  endInsertRows();
}

void TileListModel::remove(WidgetContainer* tile) {
  const qsizetype row = tiles_.indexOf(tile);
  // A tile that is not in the model is ignored, because the row signals below need a valid row.
  if (row < 0) {
    return;
  }
  beginRemoveRows({}, static_cast<int>(row), static_cast<int>(row));
  tiles_.removeAt(row);
  endRemoveRows();
}

BoardWidget::BoardWidget(QObject* parent) : Screen(parent) {
  // 1. background colour; a text that is no number leaves the page's black showing through
  backgroundColor_ = getColorFromString(displayData().backgroundColor).value_or(QColor(Qt::transparent));

  // 2. the board's slots
  callbacks().changeBoardBgColor.fill(this, [this](const QColor& color) { changeBgColor(color); });
  callbacks().saveBoardWidgetsToPrefs.fill(this, [this](const QString& text) { saveWidgetsToPrefs(text); });
  callbacks().updateBoardWidgetsFromServer.fill(this,
                                                [this](const Json& command) { updateWidgetsFromServer(command); });
  callbacks().updateBoardWidgets.fill(this, [this](const Json& array) { updateWidgets(array); });
  // Filled before the constructor calls it below, since the first load runs through this slot.
  callbacks().loadBoardWidgetsFromPrefs.fill(this, [this] { getWidgetsFromPrefs(); });

  // 3. the ticks, each first one period from now
  every(seconds(30), this, [this] { colorChangeTimerLoop(); });
  every(seconds(1), this, [this] { checkForNightModeLoop(); });
  every(seconds(60), this, [this] { validateListAccess().detach(); });

  // 4 and 5. the stored board, and the first list-access check
  callbacks().loadBoardWidgetsFromPrefs();
  validateListAccess().detach();
}

BoardWidget::~BoardWidget() {
  // Tiles die with their board; the list the rest of the program walks must not keep them.
  for (WidgetContainer* tile : std::as_const(ownTiles_)) {
    stackList().removeAll(tile);
  }
}

bool BoardWidget::saveWidgetsToPrefs(const QString& text) {
  try {
    prefs().setString(QString::fromLatin1(kPrefsKey), text);
    return true;
  } catch (const std::exception& e) {
    log(QString::fromUtf8(e.what()));
    return false;
  }
}

void BoardWidget::getWidgetsFromPrefs() {
  QString text = prefs().getString(QString::fromLatin1(kPrefsKey)).value_or(QString());
  if (text.isEmpty()) {
    saveWidgetsToPrefs(QStringLiteral("[]"));
    text = QStringLiteral("[]");
  }
  // A store written before a record was refused (too deep, say) still gives the board of the
  // records before that one, as a record that fails to load does.
  QString problem;
  const Json array = json::parseArrayPrefix(text, &problem);
  if (!problem.isEmpty()) {
    log(QStringLiteral("The stored board cannot be read whole: %1").arg(problem));
  }
  try {
    loadWidgets(array);
  } catch (const std::exception& e) {
    logError(e);
  }
}

// Each record gets its tile before the next is read, so when the third fails, the first two stay
// on the board and the rest are not loaded.
void BoardWidget::loadWidgets(const Json& array) {
  widgets().clear();
  for (const Json& element : array) {
    if (!element.is_object()) {
      fail(QStringLiteral("A stored widget must be a JSON object, not %1")
               .arg(QString::fromLatin1(element.type_name())));
    }
    const DataWidget record(element);
    widgets().push_back(record);
    addWidgetToStack(record);
  }
}

// The board owns the tile as its QObject parent; the three lists only point to it, and releaseTile
// must undo each entry made here.
WidgetContainer* BoardWidget::makeTile(const DataWidget& record) {
  auto* tile = new WidgetContainer(record, this);
  ownTiles_.append(tile);
  stackList().append(tile);
  tileModel_.append(tile);
  connect(tile, &WidgetContainer::collapseEnded, this, [this, tile] { releaseTile(tile); });
  return tile;
}

// A removed tile, its view and its content (with the content's timers) go once its collapse has
// been drawn; a board that adds and removes widgets all day keeps only what it shows.
void BoardWidget::releaseTile(WidgetContainer* tile) {
  stackList().removeAll(tile);
  ownTiles_.removeAll(tile);
  tileModel_.remove(tile);
  // Deletion is deferred because this runs inside the tile's own collapseEnded signal, and the
  // tile must outlive that call.
  tile->deleteLater();
}

void BoardWidget::addWidgetToStack(const DataWidget& record) { makeTile(record); }

// Makes the board match the array in two passes: update or add, then remove what is not named.
// With tiles 1, 2, 3 and records 2, 4, tile 2 is updated, 4 is appended, and 1 and 3 start to
// collapse. Tiles that stay keep their place whatever the array's order.
void BoardWidget::updateWidgets(const Json& array) {
  widgets().clear();
  for (const Json& element : array) {
    const DataWidget record(element);
    bool matched = false;
    // The loop walks a copy, as elsewhere in this class, because releaseTile takes tiles out of
    // the shared list.
    for (WidgetContainer* tile : QList<WidgetContainer*>(stackList())) {
      if (tile->record().id == record.id) {
        tile->updateWidgetData(record);
        widgets().push_back(record);
        matched = true;
      }
    }
    if (!matched) {
      widgets().push_back(record);
      addWidgetToStack(record);
    }
  }
  for (WidgetContainer* tile : QList<WidgetContainer*>(stackList())) {
    const qint64 id = tile->record().id;
    const bool kept = std::any_of(array.begin(), array.end(), [id](const Json& e) { return hasId(e, id); });
    if (!kept) {
      tile->removeWidget();
    }
  }
}

// "data" is itself a JSON text holding optional "add", "update" and "delete" arrays, applied in
// that order. Nothing is rolled back: each part is looked up when its loop starts, so an "update"
// that is no array is noticed only after the adds are done, and those stay. The error is logged
// and ends the rest of the change.
void BoardWidget::updateWidgetsFromServer(const Json& command) {
  const auto data = command.find("data");
  if (data == command.end() || data->is_null()) {
    return;
  }
  try {
    const Json changes = json::parseObject(json::requireText(*data, "data"));
    const auto part = [&changes](const char* key) -> Json {
      const auto it = changes.find(key);
      if (it == changes.end() || it->is_null()) {
        return Json::array();
      }
      if (!it->is_array()) {
        fail(QStringLiteral("\"%1\" must be an array").arg(QString::fromLatin1(key)));
      }
      return *it;
    };
    for (const Json& element : part("add")) {
      const DataWidget record(element);
      // A height of 4 passes; 4.0, "4" or a missing one ends the whole change.
      if (!element.is_object() || !element.contains("height") || !element["height"].is_number_integer()) {
        fail(QStringLiteral("An added widget must carry an integer \"height\""));
      }
      // A repeated add (a command sent again) changes the widget it names rather than making a
      // second live tile of it; the same record again changes nothing.
      bool onBoard = false;
      for (WidgetContainer* tile : QList<WidgetContainer*>(stackList())) {
        if (hasId(element, tile->record().id)) {
          tile->updateWidgetData(record);
          onBoard = true;
        }
      }
      if (!onBoard) {
        makeTile(record);
      }
    }
    for (const Json& element : part("update")) {
      requireObject(element, "update");
      for (WidgetContainer* tile : QList<WidgetContainer*>(stackList())) {
        // The record is built only for a tile that matches, so an update for an id not on the
        // board is not decoded and changes nothing.
        if (hasId(element, tile->record().id)) {
          tile->updateWidgetData(DataWidget(element));
        }
      }
    }
    for (const Json& element : part("delete")) {
      requireObject(element, "delete");
      for (WidgetContainer* tile : QList<WidgetContainer*>(stackList())) {
        if (hasId(element, tile->record().id)) {
          // This only starts the removal; the tile stays in the lists until collapseEnded leads to
          // releaseTile.
          tile->removeWidget();
        }
      }
    }
  } catch (const std::exception& e) {
    log(QString::fromUtf8(e.what()));
  }
}

// Gathers the list ids of the tiles without repeats, in the order first met: tiles with [3,5] and
// [5,8] give 3, 5, 8. A tile whose data cannot be read is logged and passed over, though ids read
// before its bad one are kept.
QList<qint64> BoardWidget::getListsFromWidgets() const {
  QList<qint64> lists;
  for (WidgetContainer* tile : QList<WidgetContainer*>(stackList())) {
    try {
      const Json settings = json::parseObject(tile->record().data);
      const auto it = settings.find("lists");
      if (it == settings.end() || !it->is_array()) {
        continue;
      }
      for (const Json& id : *it) {
        const qint64 value = json::requireInteger(id, "lists");
        if (!lists.contains(value)) {
          lists.append(value);
        }
      }
    } catch (const std::exception& e) {
      log(QString::fromUtf8(e.what()));
    }
  }
  return lists;
}

Task<void> BoardWidget::validateListAccess() {
  co_await wait(milliseconds(2500));
  Json ids = Json::array();
  // Gathered after the wait, so tiles added or changed during it are included.
  for (const qint64 id : getListsFromWidgets()) {
    ids.push_back(id);
  }
  Json inner = Json::object();
  inner["action"] = "validateListAccess";
  inner["object"] = "client";
  inner["lists"] = ids;
  inner["user_id"] = displayData().userId;
  // The answer may come after the board is gone; the QPointer is then null and the answer is
  // dropped.
  QPointer<BoardWidget> self(this);
  ws().request(
      QStringLiteral("client"), inner,
      [self](const QString& answer) {
        if (self) {
          self->getUpdatedStackWidgets(answer);
        }
      },
      2);
}

// The answer is an array of pairs, list id then access, and a list stays only with access 1 or 2.
// Lists [3,5,8] with the answer [[3,1],[5,0],[8,2]] become [3,8]. A list without a pair is dropped
// too, so an empty array clears them, while an answer that is no array changes nothing.
void BoardWidget::getUpdatedStackWidgets(const QString& answer) {
  const Json entries = json::tryParse(answer.toStdString());
  if (!entries.is_array()) {
    return;
  }
  for (WidgetContainer* tile : QList<WidgetContainer*>(stackList())) {
    try {
      Json settings = json::tryParse(tile->record().data.toStdString());
      if (!settings.is_object() || !settings.contains("lists") || !settings["lists"].is_array()) {
        continue;
      }
      Json allowed = Json::array();
      for (const Json& id : settings["lists"]) {
        for (const Json& entry : entries) {
          // at() raises on an entry that is no array or is too short; the catch below then leaves
          // this tile's lists as they were.
          const Json& listId = entry.at(0);
          const Json& access = entry.at(1);
          const bool seen = std::find(allowed.begin(), allowed.end(), listId) != allowed.end();
          if (listId == id && !seen && (access == 1 || access == 2)) {
            allowed.push_back(json::requireInteger(listId, "list id"));
          }
        }
      }
      DataWidget copy = tile->record().clone();
      settings["lists"] = allowed;
      copy.data = json::dump(settings);
      tile->updateWidgetData(copy);
      // The whole board is written after each tile handled, so an error at a later tile does not
      // keep this result from the store.
      callbacks().saveBoardWidgetsToPrefs(json::dump(stackMaps()));
    } catch (const std::exception& e) {
      log(QString::fromUtf8(e.what()));
    }
  }
}

Json BoardWidget::stackMaps() const {
  Json maps = Json::array();
  for (WidgetContainer* tile : QList<WidgetContainer*>(stackList())) {
    maps.push_back(tile->record().getMap());
  }
  return maps;
}

void BoardWidget::layout(qreal width, qreal height) {
  BoardMetrics::instance().setFontSize(type_scale::kLabelLarge);
  if (width != lastWidth_ || height != lastHeight_) {
    lastWidth_ = width;
    lastHeight_ = height;
    sizeChanged().detach();
  }
}

// Each change of size starts its own wait but reads the size only afterwards. Two changes within
// 100 ms therefore both lay the tiles out for the newer size.
Task<void> BoardWidget::sizeChanged() {
  co_await wait(milliseconds(100));
  // Units are whole numbers: a quotient of 39.6 gives 40, so the grid can differ from the area by
  // up to half a pixel per column or row. They are set before the tiles are told to update their
  // sizes.
  BoardMetrics::instance().setGrid(roundGridUnit(lastWidth_ / kColumns), roundGridUnit(lastHeight_ / kRows));
  for (WidgetContainer* tile : QList<WidgetContainer*>(stackList())) {
    try {
      tile->updateSize();
    } catch (const std::exception& e) {
      logError(e);
    }
  }
}

void BoardWidget::changeBgColor(const QColor& color) {
  if (!isAttached()) {
    return;
  }
  if (color != backgroundColor_) {
    backgroundColor_ = color;
    Q_EMIT backgroundColorChanged();
  }
}

void BoardWidget::turnOnNightMode() {
  callbacks().changeOpacity(0.4);
  BoardMetrics::instance().setOpacity(0.4);
}

// The callback runs in either case, but the shared board opacity is restored only while attached;
// checkForNightModeLoop repeats the call until that has happened.
void BoardWidget::turnOffNightMode() {
  callbacks().changeOpacity(1.0);
  if (isAttached()) {
    BoardMetrics::instance().setOpacity(1.0);
  }
}

void BoardWidget::colorChangeTimerLoop() {
  if (!isAttached()) {
    return;
  }
  const DataDisplay& record = displayData();
  if (record.isDoingRandomBgColor) {
    changeBgColor(randomBackgroundColor());
  } else if (const std::optional<QColor> color = getColorFromString(record.backgroundColor)) {
    // A colour text that cannot be read leaves the present colour, unlike in the constructor,
    // which falls back to transparent.
    changeBgColor(*color);
  }
}

// night_ holds the state last applied and settled_ whether it has taken effect, so the opacity is
// not set again on every tick. If night mode ends while the board is detached, settled_ stays
// false and each tick tries again until the board is attached.
void BoardWidget::checkForNightModeLoop() {
  const DataDisplay& record = displayData();
  if (!record.nightModeEnabled) {
    callbacks().showNightModeIcon(false);
    if (night_ || !settled_) {
      night_ = false;
      turnOffNightMode();
      settled_ = isAttached();
    }
    return;
  }
  callbacks().showNightModeIcon(true);
  const QDateTime current = now();
  const QDate today = current.date();
  const QDateTime dayStart(today, QTime(0, 0));
  const QDateTime stop(today, timeOfDay(record.nightModeStop, "night_mode_stop"));
  const QDateTime start(today, timeOfDay(record.nightModeStart, "night_mode_start"));
  // The night is taken to cross midnight, with start later in the day than stop. For 22:00:00 to
  // 06:00:00, 05:30 counts as morning and 23:15 as evening, both dimmed, while 12:00 is neither.
  // Both ends are included.
  const bool morning = current >= dayStart && current <= stop;
  const bool evening = current >= start;
  const bool on = morning || evening;
  if (on == night_ && settled_) {
    return;
  }
  if (on) {
    turnOnNightMode();
  } else {
    turnOffNightMode();
  }
  night_ = on;
  // Undimming reaches the board only while it is on screen; until it has, keep applying.
  settled_ = on || isAttached();
}

}  // namespace nestbay
