// Self-update plug-in: registrar "SelfUpdatePlugin", channel "nestbay/self_update".
#pragma once

#include "nestbay_engine.h"

#ifdef __cplusplus
extern "C" {
#endif

NB_EXPORT void nb_self_update_plugin_register(NbPluginRegistrarRef registrar);

#ifdef __cplusplus
}
#endif
