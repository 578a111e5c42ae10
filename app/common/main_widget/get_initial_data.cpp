#include "common/main_widget/get_initial_data.h"

#include "common/globals.h"
#include "common/log.h"
#include "common/server/web_socket.h"
#include "common/updater.h"

namespace nestbay {

void getInitialData(const QString& guid) {
  Json data = Json::object();
  data["guid"] = guid.toStdString();
  data["object"] = "display";

  Json inner = Json::object();
  inner["action"] = "getByGuid";
  inner["object"] = "display";
  inner["data"] = data.dump();
  inner["type"] = "request";
  inner["returnPath"] = "displayWS";

  ws().request(QStringLiteral("display"), inner, [](const QString& answer) {
    try {
      callbacks().redrawMainPage([&answer] { displayData().loadData(json::parseObject(answer)); });
      callbacks().loadTitleBarData(displayData());
      callbacks().changeMainWidget(displayData().userId < 1 ? QStringLiteral("register") : QStringLiteral("board"));
      // Connected and showing its first screen: a build on trial has shown that it works.
      if (Updater* driver = updater()) {
        driver->confirmStart();
      }
    } catch (const std::exception& e) {
      logError(e);
    }
  });
}

}  // namespace nestbay
