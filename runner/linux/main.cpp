// The Linux runner: starts the engine with data/app.so in a 1280 x 720 window, registers the
// plug-ins and runs the loop. The window is shown only once the app has drawn its first frame.
// Started from an install (P/builds/<n>, or a single-folder install it first turns into one), it
// supervises instead: the display runs as its child, from the build the pointer names.
#include "nestbay/screen_query_plugin.h"
#include "nestbay/self_update_plugin.h"
#include "nestbay/window_manager_plugin.h"
#include "nestbay_engine.h"
#include "supervised_child.h"

#include <QWindow>

#include <cstdio>
#include <cstdlib>
#include <fstream>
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

namespace fs = std::filesystem;

void logLine(const std::string& line) {
  std::fprintf(stdout, "%s\n", line.c_str());
  std::fflush(stdout);
}

// The build number of a single-folder install: its data/build_number, else the product version's
// part after "+".
std::optional<nestbay::builds::Build> singleFolderBuild(const fs::path& dir) {
  std::ifstream in(dir / "data" / "build_number");
  std::string text;
  std::getline(in, text);
  if (const auto build = nestbay::builds::parseBuild(text)) {
    return build;
  }
  const std::string version = NESTBAY_PRODUCT_VERSION;
  const std::size_t plus = version.find('+');
  return plus == std::string::npos ? std::nullopt : nestbay::builds::parseBuild(version.substr(plus + 1));
}

// The install this runner was started from, turning a single-folder install into one; nothing
// for a folder that runs in place (a build tree, or a folder that is not an install).
std::optional<fs::path> installToSupervise() {
  if (std::getenv(nestbay::builds::kSupervisedVariable)) {
    return std::nullopt;
  }
  std::error_code failed;
  const fs::path dir = fs::canonical("/proc/self/exe", failed).parent_path();
  if (failed) {
    return std::nullopt;
  }
  if (auto root = nestbay::builds::installRootOf(dir)) {
    return root;
  }
  if (nestbay::builds::isBuildTree(dir) || !fs::exists(dir / "data" / "app.so", failed) ||
      !fs::exists(dir / "data" / "build_number", failed)) {
    return std::nullopt;
  }
  const auto build = singleFolderBuild(dir);
  if (!build || !nestbay::builds::migrateSingleFolder(dir, *build, logLine)) {
    return std::nullopt;
  }
  return dir;
}

}  // namespace

int main(int argc, char** argv) {
  if (const std::optional<fs::path> root = installToSupervise()) {
    nestbay::builds::PosixProcesses processes(std::vector<std::string>(argv + 1, argv + argc));
    return nestbay::builds::supervise(*root, "nestbay_display", processes, logLine);
  }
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

  // A restart asked of a supervised program ends it with the restart code.
  const int code = nb_run_loop();
  nb_view_controller_destroy(controller);
  return code;
}
