// Self-update plug-in: registrar "SelfUpdatePlugin", channel "nestbay/self_update".
#pragma once

#include "nestbay_engine.h"

#ifdef __cplusplus
extern "C" {
#endif

NB_EXPORT void nb_self_update_plugin_register(NbPluginRegistrarRef registrar);

/* Finishes an update install that was cut off, in the running program's folder. Call it after the
   engine is created and before its view loads the app. True when it did and started the program
   afresh: the caller then ends, since what it loaded so far is of the old set. */
NB_EXPORT bool nb_self_update_finish_install(void);

#ifdef __cplusplus
}
#endif
