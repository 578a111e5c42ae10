// Screen query plug-in: registrar "ScreenQueryPlugin", channel "nestbay/screen_query".
#pragma once

#include "nestbay_engine.h"

#ifdef __cplusplus
extern "C" {
#endif

NB_EXPORT void nb_screen_query_plugin_register(NbPluginRegistrarRef registrar);

#ifdef __cplusplus
}
#endif
