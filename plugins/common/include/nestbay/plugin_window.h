// Where a plug-in lives: as a child of the engine's window, once per window.
#pragma once

#include "nestbay/messenger.h"
#include "nestbay_engine.h"

#include <QQuickWindow>
#include <QString>

namespace nestbay {

// The window a new plug-in of this type attaches to; nullptr (and a log line) when the registrar
// has no view or the plug-in is already registered there.
template <class Plugin>
QQuickWindow* windowForNewPlugin(NbPluginRegistrarRef registrar, const char* pluginName) {
  auto* window = static_cast<QQuickWindow*>(nb_view_get_window(nb_plugin_registrar_get_view(registrar)));
  if (!window) {
    detail::logLine(std::string(pluginName) + ": the registrar has no view; not registered.");
    return nullptr;
  }
  if (window->findChild<Plugin*>(QString(), Qt::FindDirectChildrenOnly)) {
    detail::logLine(std::string(pluginName) + ": already registered.");
    return nullptr;
  }
  return window;
}

}  // namespace nestbay
