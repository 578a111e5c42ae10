// The library's entry, called by the engine once the window and the plug-ins are in place.

#include "common/appearance.h"
#include "common/globals.h"
#include "common/init.h"
#include "common/platform/engine_messenger.h"
#include "common/server/qt_channel.h"
#include "common/settings.h"

#include <nestbay_engine.h>

#include <QCoreApplication>
#include <QCoreApplication>
#include <QQuickWindow>

#include <cstddef>

extern "C" NB_EXPORT int nestbay_app_main(const NbAppLaunch* launch) {
  if (launch == nullptr || launch->view == nullptr) {
    return 1;
  }
  auto* window = static_cast<QQuickWindow*>(nb_view_get_window(launch->view));
  if (window == nullptr) {
    return 1;
  }
  // Both live as long as the process.
  static nestbay::EngineMessenger messenger(launch->messenger);
  static nestbay::QtChannelFactory channels(nestbay::settings().caFile);
  // The process-wide objects go before the engine's application object does.
  qAddPostRoutine([] { nestbay::resetGlobals(); });
  nestbay::setPlatformMessenger(&messenger);
  nestbay::setChannelFactory(&channels);
  // The launch record grows at its end; an engine built before a field existed hands a shorter one.
  if (launch->struct_size >= offsetof(NbAppLaunch, assets_path) + sizeof(launch->assets_path) &&
      launch->assets_path != nullptr) {
    nestbay::Appearance::instance().setAssetsPath(QString::fromUtf8(launch->assets_path));
  }
  nestbay::startProgram(window);
  return 0;
}
