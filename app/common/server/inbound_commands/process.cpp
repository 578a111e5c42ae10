/*
 * Runs the commands the service pushes to the display. The dispatcher at the end picks a branch by
 * the "action" text; the helpers above it change the shared display record, widget records and
 * stored board, and reach the user interface through callbacks(). Answers are built by
 * commandReply and leave through the web socket. An action without a branch of its own is offered
 * to the widgets on the board. Errors end in the log, so a command that fails before its reply
 * goes unanswered.
 */
#include "common/server/inbound_commands/process.h"

#include "common/error.h"
#include "common/globals.h"
#include "common/log.h"
#include "common/main_page.h"
#include "common/main_widget/board_widget/board_widget.h"
#include "common/main_widget/board_widget/widget_container.h"
#include "common/nestbay_colors.h"
#include "common/offline_board.h"
#include "common/package_info.h"
#include "common/prefs.h"
#include "common/server/web_socket.h"
#include "common/updater.h"

namespace nestbay {
namespace {

// An echoed identifier as text: 12 becomes "12", a missing key "null".
std::string echo(const Json& command, const char* key) {
  const auto it = command.find(key);
  if (it == command.end()) {
    return "null";
  }
  // A text is taken as it is, because dump() would put quotes round it.
  return it->is_string() ? it->get<std::string>() : it->dump();
}

void send(const Json& reply) { ws().sendMessage(json::dump(reply)); }

void spin(const Json& command) {
  const auto icon = command.find("icon");
  if (icon == command.end() || icon->is_null()) {
    return;
  }
  // Any other value, text or not, spins nothing and raises nothing.
  if (*icon == "left") {
    callbacks().spinIcon1();
  } else if (*icon == "right") {
    callbacks().spinIcon2();
  } else if (*icon == "both") {
    callbacks().spinIcon1();
    callbacks().spinIcon2();
  }
}

void updateDisplaySettings(const Json& command) {
  const auto data = command.find("data");
  if (data == command.end() || !data->is_object()) {
    fail(QStringLiteral("\"updateDisplaySettings\" needs an object under \"data\""));
  }
  // This is the live record, not a copy, so loadData changes what the rest of the app sees.
  DataDisplay& record = displayData();
  record.loadData(*data);
  if (!record.isDoingRandomBgColor) {
    // A colour that cannot be read leaves the board's present one in place.
    if (const std::optional<QColor> color = getColorFromString(record.backgroundColor)) {
      callbacks().changeBoardBgColor(*color);
    }
  }
  callbacks().loadTitleBarData(record);
}

void getWidgets(const Json& command) {
  try {
    Json list = Json::array();
    for (const DataWidget& record : widgets()) {
      list.push_back(record.getMap());
    }
    // The list travels as a JSON text inside the reply, not as a nested array; save_widgets
    // expects its "widgets" in the same form.
    send(commandReply(command, "widgets_list", "return_device_id", list.dump()));
  } catch (const std::exception& e) {
    log(QString::fromUtf8(e.what()));
  }
}

void saveWidgets(const Json& command) {
  try {
    // The answer stays -1 unless the check of the store below turns it into 1. If decoding raises,
    // no reply is sent at all.
    Json data = -1;
    const auto received = command.find("widgets");
    if (received == command.end() || received->is_null()) {
      widgets().clear();
    } else {
      // Decoded before anything changes: a value that is no list must not replace the stored
      // board, or the board would start empty after the next restart.
      const Json list = json::parse(json::requireText(*received, "widgets"));
      if (!list.is_array()) {
        fail(QStringLiteral("\"widgets\" must hold a JSON array, not %1").arg(QString::fromLatin1(list.type_name())));
      }
      // Nor may a list with a record that cannot be read: stored, it would cut the board short
      // at that record at every start until the service sends the board again.
      for (const Json& element : list) {
        // The throwaway record serves only as a test: loadData raises on an element it cannot
        // read, which leaves this block before widgets() is cleared.
        DataWidget{}.loadData(element);
      }
      widgets().clear();
      // The received text is stored unchanged rather than dumped again from the list, so the
      // comparison below can be an exact one.
      const QString text = json::toQString(*received);
      callbacks().saveBoardWidgetsToPrefs(text);
      callbacks().updateBoardWidgets(list);
      // Saved only if the store now holds it: a full disk, or no board to store it, is no success.
      if (prefs().getString(QString::fromLatin1(BoardWidget::kPrefsKey)) == text) {
        data = 1;
      }
    }
    send(commandReply(command, "widgets_saved", "return_device_id", data, QString::number(displayData().id)));
  } catch (const std::exception& e) {
    log(QString::fromUtf8(e.what()));
  }
}

void unregister() {
  auto record = std::make_shared<DataDisplay>();
  record->name = QStringLiteral("Unregistered Board");
  record->showTitle = true;
  record->nightModeEnabled = false;
  callbacks().saveBoardWidgetsToPrefs(QStringLiteral("[]"));
  // No longer paired: a start without the service shows the error screen, not the old board.
  if (OfflineBoard* board = offlineBoard()) {
    board->answers().forget(OfflineBoard::displayRecordKey(deviceGuid()));
  }
  // The identifier is carried over before the old record is replaced; after replaceDisplayData it
  // could no longer be read from there.
  record->id = displayData().id;
  replaceDisplayData(record);
  callbacks().loadTitleBarData(*record);
  stackList().clear();
  callbacks().changeMainWidget(QStringLiteral("register"));
}

void deleteShare(const Json& command) {
  const auto data = command.find("data");
  if (data == command.end() || !data->is_object()) {
    fail(QStringLiteral("\"delete_share\" needs an object under \"data\""));
  }
  const auto listIdAt = data->find("list_id");
  // With no "list_id" the search is for null, which leaves lists of numbers or texts as they are.
  const Json listId = listIdAt == data->end() ? Json(nullptr) : *listIdAt;

  Json result = Json::array();
  for (WidgetContainer* container : QList<WidgetContainer*>(stackList())) {
    const DataWidget& record = container->record();
    // Data that does not parse gives a discarded value, which is no object, so such a widget falls
    // through and is kept unchanged.
    Json settings = json::tryParse(record.data.toStdString());
    if (settings.is_object() && settings.contains("lists") && settings["lists"].is_array()) {
      Json& lists = settings["lists"];
      const auto before = lists.size();
      // Drops every match, duplicates too: lists [3, 5, 5] with list_id 5 become [3]. Types count,
      // so the number 5 does not remove the text "5".
      lists.erase(std::remove(lists.begin(), lists.end(), listId), lists.end());
      // Only a changed size means a share was removed; otherwise the record keeps its original
      // data text instead of a dumped one.
      if (lists.size() != before) {
        // The change is made on a clone, as the container's own record is const here; the board
        // gets the new data through updateBoardWidgets.
        DataWidget copy = record.clone();
        copy.data = json::dump(settings);
        result.push_back(copy.getMap());
        continue;
      }
    }
    result.push_back(record.getMap());
  }
  callbacks().updateBoardWidgets(result);
  callbacks().saveBoardWidgetsToPrefs(json::dump(result));
}

// The answer to getVersion when there is no updater: just the display's id and the running
// version, without a check for updates.
DataUpdate updateInformationWithoutDriver() {
  DataUpdate info;
  info.displayId = displayData().id;
  info.currentVersion = versionText();
  return info;
}

}  // namespace

Json commandReply(const Json& command, const char* action, const char* deviceKey, Json data, const QString& displayId) {
  Json reply = Json::object();
  reply["object"] = "clientWS";
  reply["type"] = "command";
  // Null and empty differ here: the default QString() leaves the key out, while an empty but
  // non-null text would still be written.
  if (!displayId.isNull()) {
    reply["displayId"] = displayId.toStdString();
  }
  reply["userId"] = echo(command, "userId");
  reply["deviceId"] = echo(command, deviceKey);
  reply["action"] = action;
  reply["data"] = std::move(data);
  return reply;
}

// The command is taken by value because the coroutine may be suspended in getVersion and needs it
// afterwards for the reply; a reference could dangle by then.
Task<void> processInboundCommand(Json command) {
  try {
    const auto found = command.find("action");
    if (found == command.end() || !found->is_string()) {
      fail(QStringLiteral("A command needs a text \"action\""));
    }
    const std::string action = found->get<std::string>();

    if (action == "showRegisterStep2") {
      callbacks().showRegisterStep2(command);
    } else if (action == "registerSuccess") {
      if (MainPage* page = navigatorKey()) {
        page->init().detach();
      }
    } else if (action == "spin") {
      spin(command);
    } else if (action == "updateDisplaySettings") {
      updateDisplaySettings(command);
    } else if (action == "restartBoard") {
      // Answered before the restart is asked for, as the link may not outlast it.
      send(commandReply(command, "restart_received", "returnDeviceId", "{}"));
      callbacks().restartBoardApp();
    } else if (action == "getVersion") {
      DataUpdate info = updateInformationWithoutDriver();
      if (Updater* driver = updater()) {
        // The coroutine waits here while other commands may run. If the check raises, the catch
        // below logs it and no version is sent.
        const DataUpdate checked = co_await driver->checkForUpdates();
        info = checked;
      }
      send(commandReply(command, "get_version_response", "returnDeviceId", info.getMap()));
    } else if (action == "updateBoard") {
      // Confirms only that the command arrived: the update starts afterwards, is not awaited, and
      // its outcome is not part of this reply.
      send(commandReply(command, "update_received", "returnDeviceId", "{}"));
      if (Updater* driver = updater()) {
        driver->update().detach();
      }
    } else if (action == "ping") {
      send(commandReply(command, "pong", "returnDeviceId", "{}"));
    } else if (action == "widgets") {
      callbacks().updateBoardWidgetsFromServer(command);
    } else if (action == "get_widgets") {
      getWidgets(command);
    } else if (action == "save_widgets") {
      saveWidgets(command);
    } else if (action == "remove") {
      unregister();
    } else if (action == "add_share" || action == "update_share") {
      // Shares reach the board through its list-access check.
    } else if (action == "delete_share") {
      deleteShare(command);
    } else {
      // The loop walks a copy of the list, so a widget that changes stackList() while handling the
      // command does not disturb the iteration.
      for (WidgetContainer* container : QList<WidgetContainer*>(stackList())) {
        container->commandReceived(command);
      }
    }
  } catch (const std::exception& e) {
    // Nothing is rethrown, because the link detaches this task and has no one waiting for its
    // error.
    logError(e);
  }
}

}  // namespace nestbay
