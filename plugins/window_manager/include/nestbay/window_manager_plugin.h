// Window management plug-in: registrar "WindowManagerPlugin", channel "nestbay/window_manager".
#pragma once

#include "nestbay_engine.h"

#ifdef __cplusplus
extern "C" {
#endif

NB_EXPORT void nb_window_manager_plugin_register(NbPluginRegistrarRef registrar);

#ifdef __cplusplus
}
#endif
