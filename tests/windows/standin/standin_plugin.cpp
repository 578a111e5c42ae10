// A stand-in plug-in: records that the runner registered it, and with which registrar.
#include "nestbay_engine.h"
#include "record.h"

extern "C" NB_EXPORT void NB_STANDIN_PLUGIN(NbPluginRegistrarRef registrar) {
  standin::record(std::string("plugin ") + NB_STANDIN_PLUGIN_NAME + (registrar ? " registered" : " without registrar"));
}
