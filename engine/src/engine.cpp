// The engine, its view controller and view, and the plug-in registrar.
#include "engine_internal.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLibrary>
#include <QScreen>
#include <QThreadPool>

#include <cstdio>
#include <exception>
#include <string>
#include <utility>

namespace nbi {

void logError(std::string_view line) {
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
}

}  // namespace nbi

namespace {

constexpr int kMaxViewSide = 16384;

// QGuiApplication keeps references to argc and argv for its whole life.
struct ApplicationArguments {
  std::vector<std::string> values;
  std::vector<char*> pointers;
  int argc = 0;
};

ApplicationArguments& applicationArguments() {
  static ApplicationArguments arguments;
  return arguments;
}

int g_live_engines = 0;
QGuiApplication* g_owned_application = nullptr;

std::string copyText(const char* text) { return text ? std::string(text) : std::string(); }

QString resolveAgainstProgramFolder(const std::string& path) {
  const QString text = QString::fromStdString(path);
  if (QDir::isAbsolutePath(text)) {
    return QDir::cleanPath(text);
  }
  return QDir::cleanPath(QDir(QCoreApplication::applicationDirPath()).filePath(text));
}

bool createApplicationIfNeeded(const std::vector<std::string>& args) {
  if (QCoreApplication::instance()) {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
      nbi::logError("Engine: a non-GUI QCoreApplication already exists; cannot show a window.");
      return false;
    }
    return true;
  }
  ApplicationArguments& stored = applicationArguments();
  stored.values.clear();
  stored.values.push_back("nestbay_display");
  stored.values.insert(stored.values.end(), args.begin(), args.end());
  stored.pointers.clear();
  for (std::string& value : stored.values) {
    stored.pointers.push_back(value.data());
  }
  stored.pointers.push_back(nullptr);
  stored.argc = static_cast<int>(stored.values.size());
  // A wall display mostly sits still: the software renderer repaints only what changed (a clock
  // tick costs a few hundred pixels), where a GPU-less panel's GL emulation repaints the window.
  // QT_QUICK_BACKEND still chooses another renderer where a panel has a GPU worth using.
  if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND")) {
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
  }
  g_owned_application = new QGuiApplication(stored.argc, stored.pointers.data());
  // The raster engine hands every fill or glyph blit of 96 rows or more to the global thread pool,
  // split among its threads, and waits: waking several threads for a tile's worth of pixels costs
  // more than painting them (a third of the board's idle CPU while the whiteboard fades). One
  // thread, kept rather than started anew after each pause, takes them in one hand-over.
  QThreadPool::globalInstance()->setMaxThreadCount(1);
  QThreadPool::globalInstance()->setExpiryTimeout(-1);
  return true;
}

// The first frame. A hidden window renders nothing, so a frame here is: once the app entry has
// run, the window's next swapped frame if it is exposed, else the next turn of the event loop.
// The runner shows the window from this callback, so it must fire for a hidden window too.
void fireFrameCallback(NbEngine_* engine, std::uint64_t generation) {
  if (!engine->frame_armed || engine->frame_generation != generation) {
    return;
  }
  engine->frame_armed = false;
  QObject::disconnect(engine->frame_connection);
  NbVoidCallback callback = std::exchange(engine->frame_callback, nullptr);
  void* user_data = std::exchange(engine->frame_user_data, nullptr);
  if (callback) {
    callback(user_data);
  }
}

void armFrameCallback(NbEngine_* engine) {
  if (!engine->frame_callback || !engine->entry_ran || engine->frame_armed) {
    return;
  }
  engine->frame_armed = true;
  const std::uint64_t generation = ++engine->frame_generation;
  QQuickWindow* window = engine->view ? engine->view->window.data() : nullptr;
  if (window && window->isExposed()) {
    engine->frame_connection = QObject::connect(window, &QQuickWindow::frameSwapped, engine->context.get(),
                                                [engine, generation] { fireFrameCallback(engine, generation); });
    window->update();
  } else {
    QMetaObject::invokeMethod(
        engine->context.get(), [engine, generation] { fireFrameCallback(engine, generation); }, Qt::QueuedConnection);
  }
}

void runAppEntry(NbEngine_* engine, NbAppEntry entry) {
  try {
    const int result = entry(&engine->launch);
    if (result != 0) {
      nbi::logError("Engine: the app entry returned " + std::to_string(result) + ".");
    }
  } catch (const std::exception& error) {
    nbi::logError(std::string("Engine: the app entry threw: ") + error.what());
  } catch (...) {
    nbi::logError("Engine: the app entry threw an unknown exception.");
  }
  engine->entry_ran = true;
  armFrameCallback(engine);
}

void destroyEngine(NbEngine_* engine) {
  engine->context.reset();
  engine->registrars.clear();
  nbi::shutdownMessenger(engine->messenger);
  nb_messenger_release(engine->messenger);
  delete engine;
  if (--g_live_engines == 0 && g_owned_application) {
    delete std::exchange(g_owned_application, nullptr);
  }
}

}  // namespace

extern "C" {

NbEngineRef nb_engine_create(const NbProjectRecord* project) {
  if (!project) {
    nbi::logError("Engine: no project record given.");
    return nullptr;
  }
  if (project->struct_size < sizeof(NbProjectRecord)) {
    nbi::logError("Engine: the project record is smaller than this engine expects (struct_size " +
                  std::to_string(project->struct_size) + ").");
    return nullptr;
  }
  if (project->entry_argc < 0 || (project->entry_argc > 0 && !project->entry_argv)) {
    nbi::logError("Engine: the project record's arguments are inconsistent (entry_argc " +
                  std::to_string(project->entry_argc) + ").");
    return nullptr;
  }
  auto engine = std::make_unique<NbEngine_>();
  engine->assets_path = copyText(project->assets_path);
  engine->icu_data_path = copyText(project->icu_data_path);
  engine->app_library_path = copyText(project->app_library_path);
  engine->entry_point = copyText(project->entry_point);
  engine->product_version = copyText(project->product_version);
  for (int i = 0; i < project->entry_argc; ++i) {
    if (!project->entry_argv[i]) {
      nbi::logError("Engine: argument " + std::to_string(i) + " of the project record is NULL.");
      return nullptr;
    }
    engine->args.emplace_back(project->entry_argv[i]);
  }
  for (const std::string& arg : engine->args) {
    engine->argv.push_back(arg.c_str());
  }
  engine->argv.push_back(nullptr);

  if (!createApplicationIfNeeded(engine->args)) {
    return nullptr;
  }
  QCoreApplication::setApplicationName(QStringLiteral("nestbay_display"));
  QCoreApplication::setApplicationVersion(QString::fromStdString(engine->product_version));

  engine->context = std::make_unique<QObject>();
  engine->messenger = nbi::createMessenger();
  ++g_live_engines;
  return engine.release();
}

bool nb_engine_destroy(NbEngineRef engine) {
  if (!engine) {
    return false;
  }
  if (engine->controller) {
    nbi::logError("Engine: this engine belongs to a view controller; destroy the controller instead.");
    return false;
  }
  destroyEngine(engine);
  return true;
}

bool nb_engine_is_running(NbEngineRef engine) { return engine && engine->running; }

NbMessengerRef nb_engine_get_messenger(NbEngineRef engine) { return engine ? engine->messenger : nullptr; }

NbPluginRegistrarRef nb_engine_get_plugin_registrar(NbEngineRef engine, const char* plugin_name) {
  if (!engine || !plugin_name || !*plugin_name) {
    nbi::logError("Engine: a plug-in registrar needs an engine and a plug-in name.");
    return nullptr;
  }
  if (!engine->running) {
    nbi::logError("Cannot get plugin registrar on an engine that isn't running; call Run first.");
    return nullptr;
  }
  auto& registrar = engine->registrars[plugin_name];
  if (!registrar) {
    registrar = std::make_unique<NbPluginRegistrar_>();
    registrar->engine = engine;
    registrar->name = plugin_name;
  }
  return registrar.get();
}

void nb_engine_set_next_frame_callback(NbEngineRef engine, NbVoidCallback callback, void* user_data) {
  if (!engine) {
    nbi::logError("Engine: next-frame callback set without an engine.");
    return;
  }
  // A new callback replaces one not yet called; the armed frame, if any, now calls the new one.
  engine->frame_callback = callback;
  engine->frame_user_data = user_data;
  armFrameCallback(engine);
}

void nb_engine_reload_system_fonts(NbEngineRef engine) {
  if (!engine) {
    return;
  }
  // Qt reads the system's font list once per process and has no rescan. What it can do is have
  // every window drop its glyph caches and lay text out again against the font database as it
  // stands now, which picks up fonts added since as application fonts.
  if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    Q_EMIT application->fontDatabaseChanged();
  }
}

int nb_run_loop(void) {
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    nbi::logError("Engine: no application to run; create an engine first.");
    return 1;
  }
  return QGuiApplication::exec();
}

NbViewControllerRef nb_view_controller_create(int width, int height, NbEngineRef engine) {
  // The engine belongs to this call: if no controller comes of it, the engine is destroyed.
  auto fail = [engine](const std::string& reason) -> NbViewControllerRef {
    nbi::logError(reason);
    nbi::logError("Failed to create view controller.");
    if (engine && !engine->controller) {
      destroyEngine(engine);
    }
    return nullptr;
  };
  if (!engine) {
    return fail("No engine given.");
  }
  if (engine->controller) {
    nbi::logError("This engine already has a view controller.");
    nbi::logError("Failed to create view controller.");
    return nullptr;
  }
  if (width <= 0 || height <= 0 || width > kMaxViewSide || height > kMaxViewSide) {
    return fail("Invalid view size " + std::to_string(width) + " x " + std::to_string(height) + ".");
  }
  if (engine->app_library_path.empty()) {
    return fail("The project record names no app library.");
  }
  const QString library_path = resolveAgainstProgramFolder(engine->app_library_path);
  if (!QFileInfo(library_path).isFile()) {
    return fail("App library not found: " + library_path.toStdString());
  }
  auto library = std::make_unique<QLibrary>(library_path);
  if (!library->load()) {
    return fail("App library could not be loaded: " + library->errorString().toStdString());
  }
  const std::string entry_name = engine->entry_point.empty() ? NB_APP_DEFAULT_ENTRY : engine->entry_point;
  auto entry = reinterpret_cast<NbAppEntry>(library->resolve(entry_name.c_str()));
  if (!entry) {
    library->unload();
    return fail("App entry \"" + entry_name + "\" not found in " + library_path.toStdString());
  }

  auto* controller = new NbViewController_;
  controller->engine = engine;
  controller->app_library = std::move(library);
  controller->view.window = new QQuickWindow;
  controller->view.window->resize(width, height);
  controller->view.window->setTitle(QCoreApplication::applicationName());

  engine->controller = controller;
  engine->view = &controller->view;
  engine->absolute_assets_path = resolveAgainstProgramFolder(engine->assets_path).toStdString();
  engine->launch.struct_size = sizeof(NbAppLaunch);
  engine->launch.engine = engine;
  engine->launch.messenger = engine->messenger;
  engine->launch.view = &controller->view;
  engine->launch.argc = static_cast<int>(engine->args.size());
  engine->launch.argv = engine->argv.data();
  engine->launch.assets_path = engine->absolute_assets_path.c_str();
  engine->running = true;

  // On the next turn, so that whoever created the controller registers its plug-ins first.
  QMetaObject::invokeMethod(
      engine->context.get(), [engine, entry] { runAppEntry(engine, entry); }, Qt::QueuedConnection);
  return controller;
}

void nb_view_controller_destroy(NbViewControllerRef controller) {
  if (!controller) {
    return;
  }
  NbEngine_* engine = controller->engine;
  engine->running = false;
  engine->view = nullptr;
  engine->controller = nullptr;
  // The window first: plug-ins live as its children and let go of their channels as they go.
  delete controller->view.window.data();
  destroyEngine(engine);
  // The app library stays loaded: the app may have left types and code Qt still refers to.
  delete controller;
}

NbEngineRef nb_view_controller_get_engine(NbViewControllerRef controller) {
  return controller ? controller->engine : nullptr;
}

NbViewRef nb_view_controller_get_view(NbViewControllerRef controller) {
  return controller && controller->view.window ? &controller->view : nullptr;
}

void nb_view_controller_force_redraw(NbViewControllerRef controller) {
  if (!controller) {
    return;
  }
  if (QQuickWindow* window = controller->view.window) {
    window->update();
  }
  armFrameCallback(controller->engine);
}

void* nb_view_get_window(NbViewRef view) { return view ? view->window.data() : nullptr; }

void nb_view_show(NbViewRef view) {
  QQuickWindow* window = view ? view->window.data() : nullptr;
  if (!window) {
    nbi::logError("View: no window to show.");
    return;
  }
  // A window already placed (full screen, say) by the time the runner shows it stays as placed.
  if (!window->isVisible()) {
    window->showNormal();
  }
}

intptr_t nb_view_get_native_window(NbViewRef view) {
  QQuickWindow* window = view ? view->window.data() : nullptr;
  return window ? static_cast<intptr_t>(window->winId()) : 0;
}

bool nb_view_controller_handle_top_level_message(NbViewControllerRef, intptr_t, unsigned, uintptr_t, intptr_t,
                                                 intptr_t*) {
  // Qt's own window answers its native messages itself; a host's frame has nothing to hand on.
  return false;
}

unsigned nb_get_dpi_for_monitor(intptr_t) {
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? static_cast<unsigned>(screen->logicalDotsPerInch() * screen->devicePixelRatio() + 0.5) : 96;
}

void nb_engine_resync_output_streams(void) {
  std::fflush(stdout);
  std::fflush(stderr);
}

NbMessengerRef nb_plugin_registrar_get_messenger(NbPluginRegistrarRef registrar) {
  return registrar ? registrar->engine->messenger : nullptr;
}

NbViewRef nb_plugin_registrar_get_view(NbPluginRegistrarRef registrar) {
  return registrar ? registrar->engine->view : nullptr;
}

const char* const* nb_plugin_registrar_get_arguments(NbPluginRegistrarRef registrar, int* argc) {
  if (!registrar) {
    if (argc) {
      *argc = 0;
    }
    return nullptr;
  }
  if (argc) {
    *argc = static_cast<int>(registrar->engine->args.size());
  }
  return registrar->engine->argv.data();
}

}  // extern "C"
