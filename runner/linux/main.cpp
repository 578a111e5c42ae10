// The Linux runner: starts the engine with data/app.so in a 1280 x 720 window, registers the
// plug-ins and runs the loop. The window is shown only once the app has drawn its first frame.
#include "nestbay/screen_query_plugin.h"
#include "nestbay/self_update_plugin.h"
#include "nestbay/window_manager_plugin.h"
#include "nestbay_engine.h"

#include <QWindow>

#include <vector>

namespace {

struct Plugin {
  const char* registrar_name;
  void (*register_plugin)(NbPluginRegistrarRef);
};

constexpr Plugin kPlugins[] = {
    {"SelfUpdatePlugin", nb_self_update_plugin_register},
    {"ScreenQueryPlugin", nb_screen_query_plugin_register},
    {"WindowManagerPlugin", nb_window_manager_plugin_register},
};

}  // namespace

int main(int argc, char** argv) {
  std::vector<const char*> arguments(argv + 1, argv + argc);

  NbProjectRecord project{};
  project.struct_size = sizeof(project);
  project.assets_path = "data/assets";
  project.icu_data_path = "data/icudtl.dat";
  project.app_library_path = "data/app.so";
  project.entry_point = nullptr;
  project.entry_argc = static_cast<int>(arguments.size());
  project.entry_argv = arguments.data();
  project.option_a = 0;
  project.option_b = 0;
  project.product_version = NESTBAY_PRODUCT_VERSION;

  NbEngineRef engine = nb_engine_create(&project);
  if (!engine) {
    return 1;
  }
  // Before the app is loaded: an update install cut off by a power loss is finished first.
  if (nb_self_update_finish_install()) {
    nb_engine_destroy(engine);
    return 0;
  }
  NbViewControllerRef controller = nb_view_controller_create(1280, 720, engine);
  if (!controller) {
    return 1;
  }
  NbViewRef view = nb_view_controller_get_view(controller);
  if (!view) {
    nb_view_controller_destroy(controller);
    return 1;
  }
  engine = nb_view_controller_get_engine(controller);
  static_cast<QWindow*>(nb_view_get_window(view))->setTitle(QStringLiteral("nestbay_display"));

  for (const Plugin& plugin : kPlugins) {
    plugin.register_plugin(nb_engine_get_plugin_registrar(engine, plugin.registrar_name));
  }

  nb_engine_set_next_frame_callback(
      engine, [](void* shown_view) { nb_view_show(static_cast<NbViewRef>(shown_view)); }, view);
  nb_view_controller_force_redraw(controller);

  nb_run_loop();
  nb_view_controller_destroy(controller);
  return 0;
}
