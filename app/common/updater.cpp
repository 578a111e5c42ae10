#include "common/updater.h"

#include "common/globals.h"
#include "common/log.h"
#include "common/package_info.h"
#include "common/platform/method_channel.h"

namespace nestbay {
namespace {

// Out of the coroutines: g++ 12 cannot keep a string literal's temporary across a suspension.
const QString kRestart = QStringLiteral("restart");
const QString kGetBuildNumber = QStringLiteral("getBuildNumber");

}  // namespace

Updater::Updater(QObject* parent) : QObject(parent) {
  checkForUpdates().detach();
  every(kCheckInterval, this, [this] { checkForUpdates().detach(); });
}

Task<DataUpdate> Updater::checkForUpdates() {
  DataUpdate info;
  info.displayId = displayData().id;
  info.currentVersion = versionText();
  // The archive download and comparison arrive with the update host; until then no newer build
  // is ever found, which is what a failed check reports too.
  co_return info;
}

Task<void> Updater::restart() {
  const MethodResult result = co_await invokeMethod(channels::kSelfUpdate, kRestart);
  if (!result.ok) {
    log(QStringLiteral("Restart failed: ") + result.error);
  }
}

Task<QString> Updater::buildNumber() {
  const MethodResult result = co_await invokeMethod(channels::kSelfUpdate, kGetBuildNumber);
  co_return result.ok && result.value.is_string() ? json::toQString(result.value) : QString();
}

}  // namespace nestbay
