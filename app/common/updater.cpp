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

Task<std::optional<QString>> Updater::versionCheck() {
  // The update archive is not read yet, so no newer build is ever found; callers treat this as
  // they treat a failed check.
  co_return std::nullopt;
}

Task<DataUpdate> Updater::checkForUpdates() {
  DataUpdate info;
  info.displayId = displayData().id;
  info.currentVersion = versionText();
  const std::optional<QString> newest = co_await versionCheck();
  if (newest) {
    info.newVersion = *newest;
  }
  co_return info;
}

Task<void> Updater::update() {
  const std::optional<QString> newest = co_await versionCheck();
  if (!newest) {
    co_return;
  }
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
