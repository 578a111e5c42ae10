#pragma once

#include "common/json.h"
#include "common/task.h"

#include <QString>

namespace nestbay {

namespace channels {
inline const QString kWindowManager = QStringLiteral("nestbay/window_manager");
inline const QString kScreenQuery = QStringLiteral("nestbay/screen_query");
inline const QString kSelfUpdate = QStringLiteral("nestbay/self_update");
}  // namespace channels

struct MethodResult {
  bool ok = false;
  Json value;     // the result when ok
  QString error;  // why not, otherwise
};

// Calls a plug-in method: the message is {"method":..., "args":...} as compact JSON; the plug-in
// answers {"result": ...} or {"error": "..."}.
Task<MethodResult> invokeMethod(QString channel, QString method, Json args = nullptr);

QByteArray encodeMethodCall(const QString& method, const Json& args);
MethodResult decodeMethodReply(const std::optional<QByteArray>& reply);

}  // namespace nestbay
