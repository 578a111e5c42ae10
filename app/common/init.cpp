#include "common/init.h"

#include "common/globals.h"
#include "common/log.h"
#include "common/my_app.h"
#include "common/offline_board.h"
#include "common/platform/method_channel.h"
#include "common/prefs.h"
#include "common/settings.h"
#include "common/updater.h"

#include <QCoreApplication>
#include <QLocale>
#include <QQuickStyle>

namespace nestbay {
namespace {

const Json kFullScreen = {{"value", true}};
const Json kNotFullScreen = {{"value", false}};
// Method names live out here: g++ 12 cannot keep a string literal's temporary across a suspension.
const QString kIsFullScreen = QStringLiteral("isFullScreen");
const QString kIsMaximized = QStringLiteral("isMaximized");
const QString kIsMinimized = QStringLiteral("isMinimized");
const QString kRestore = QStringLiteral("restore");
const QString kSetFullScreen = QStringLiteral("setFullScreen");
const QString kUnmaximize = QStringLiteral("unmaximize");
const QString kWaitUntilReadyToShow = QStringLiteral("waitUntilReadyToShow");

Task<bool> askWindow(QString method) {
  const MethodResult result = co_await invokeMethod(channels::kWindowManager, method);
  co_return (result.ok && result.value.is_boolean() && result.value.get<bool>());
}

Task<void> tellWindow(QString method, Json args = nullptr) {
  co_await invokeMethod(channels::kWindowManager, method, std::move(args));
}

}  // namespace

Task<void> goFullScreen() {
  co_await tellWindow(kWaitUntilReadyToShow);
  const bool fullScreen = co_await askWindow(kIsFullScreen);
  if (fullScreen) {
    co_await tellWindow(kSetFullScreen, kNotFullScreen);
  }
  const bool maximized = co_await askWindow(kIsMaximized);
  if (maximized) {
    co_await tellWindow(kUnmaximize);
  }
  const bool minimized = co_await askWindow(kIsMinimized);
  if (minimized) {
    co_await tellWindow(kRestore);
  }
  co_await tellWindow(kSetFullScreen, kFullScreen);
}

bool startProgram(QQuickWindow* window) {
  // A setting that cannot be used stops the display before it does anything else: one line
  // naming it beats a link that quietly goes somewhere else.
  if (const QString problem = settings().problem(); !problem.isEmpty()) {
    log(problem);
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [] { QCoreApplication::exit(2); }, Qt::QueuedConnection);
    return false;
  }

  // 1. bindings: locale, theme and the views' types
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  QQuickStyle::setStyle(QStringLiteral("Material"));
  registerQmlTypes();

  // 2. preference store
  try {
    setPrefs(Prefs::open(settings().dataDir));
  } catch (const std::exception& e) {
    logError(e);
  }
  // Beside it, the last answers and pictures (when the setting is on).
  OfflineBoard::open(settings().dataDir);

  // 3 and 4. the window manager needs no set-up of its own; full screen runs on by itself
  goFullScreen().detach();

  // 5 and 6. the navigator key is the page, made with the root; the self-update driver
  auto* driver = new Updater(window);
  setUpdater(driver);

  // 7. the application root
  new MyApp(window, window);
  return true;
}

}  // namespace nestbay
