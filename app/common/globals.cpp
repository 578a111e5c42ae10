/*
 * Keeps the program's shared objects in one struct, built at the first access, and hands out
 * references or pointers to its members. The display record and the link are made on demand, but
 * the link needs setChannelFactory first and prefs() needs setPrefs.
 */
#include "common/globals.h"

#include "common/error.h"
#include "common/offline_board.h"
#include "common/prefs.h"
#include "common/server/web_socket.h"
#include "common/updater.h"

namespace nestbay {
namespace {

// Owns the link and the preference store. The channel factory and the stackList entries are plain
// borrowed pointers, while the page and updater pointers turn null when their objects are
// destroyed.
struct Globals {
  CallbackSlots callbacks;
  std::shared_ptr<DataDisplay> displayData;
  std::unique_ptr<NestbayWebSocket> ws;
  ChannelFactory* channelFactory = nullptr;
  std::unique_ptr<Prefs> prefs;
  QPointer<MainPage> navigatorKey;
  QPointer<Updater> updater;
  std::vector<DataWidget> widgets;
  QList<WidgetContainer*> stackList;
  QString deviceGuid;
};

Globals& globals() {
  static Globals instance;
  return instance;
}

}  // namespace

CallbackSlots& callbacks() { return globals().callbacks; }

// Holding the shared pointer keeps a record alive across replaceDisplayData; a bare reference from
// displayData() does not.
std::shared_ptr<DataDisplay> displayDataObject() {
  auto& record = globals().displayData;
  if (!record) {
    record = std::make_shared<DataDisplay>();
  }
  return record;
}

DataDisplay& displayData() { return *displayDataObject(); }

void replaceDisplayData(std::shared_ptr<DataDisplay> record) { globals().displayData = std::move(record); }

NestbayWebSocket& ws() {
  auto& link = globals().ws;
  if (!link) {
    // The factory is looked at only while no link exists, so installing another one later leaves
    // the current link as it is.
    if (globals().channelFactory == nullptr) {
      fail(QStringLiteral("No channel factory installed for the link"));
    }
    link = std::make_unique<NestbayWebSocket>(*globals().channelFactory);
  }
  return *link;
}

void setChannelFactory(ChannelFactory* factory) { globals().channelFactory = factory; }

Prefs& prefs() {
  if (!globals().prefs) {
    fail(QStringLiteral("The preference store is not open"));
  }
  return *globals().prefs;
}

void setPrefs(std::unique_ptr<Prefs> store) { globals().prefs = std::move(store); }

QPointer<MainPage>& navigatorKey() { return globals().navigatorKey; }

Updater* updater() { return globals().updater; }
void setUpdater(Updater* driver) { globals().updater = driver; }

std::vector<DataWidget>& widgets() { return globals().widgets; }
QList<WidgetContainer*>& stackList() { return globals().stackList; }
QString& deviceGuid() { return globals().deviceGuid; }

// Afterwards ws() and prefs() raise errors until a factory and a store are installed again,
// whereas displayData() makes a new default record by itself.
void resetGlobals() {
  Globals& g = globals();
  setOfflineBoard(nullptr);
  g.callbacks = CallbackSlots{};
  g.displayData.reset();
  g.ws.reset();
  g.channelFactory = nullptr;
  g.prefs.reset();
  g.navigatorKey.clear();
  g.updater.clear();
  g.widgets.clear();
  // Forgets the containers without deleting them.
  g.stackList.clear();
  g.deviceGuid.clear();
}

}  // namespace nestbay
