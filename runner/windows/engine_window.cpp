/*
 * Puts the engine's view inside a Win32 window and ties the engine's life to it. ProjectRecord
 * owns the texts the engine starts from and lends out pointers to them; EngineWindow keeps its own
 * copy. Opening the window leads to afterOpen, which creates the controller, registers the
 * plug-ins, sets the view as content and leaves the showing to the first frame. From then until
 * beforeClose, top-level messages go to the engine first, and to Win32Window if the engine leaves
 * them.
 */
#include "engine_window.h"

#include "nestbay/screen_query_plugin.h"
#include "nestbay/self_update_plugin.h"
#include "nestbay/window_manager_plugin.h"
#include "utils.h"

namespace nestbay::runner {

namespace {

// The asset folder's name inside the data folder is the engine's.
constexpr const wchar_t kAssetsFolder[] = L"assets";

// The product version the program carries in its version resource ("1.0.2+3"); the app sends the
// part before "+" with every request.
std::string ReadProductVersion() {
  wchar_t path[MAX_PATH] = {};
  if (::GetModuleFileNameW(nullptr, path, MAX_PATH) == 0) {
    return {};
  }
  DWORD ignored = 0;
  const DWORD size = ::GetFileVersionInfoSizeW(path, &ignored);
  if (size == 0) {
    return {};
  }
  std::vector<char> block(size);
  if (!::GetFileVersionInfoW(path, 0, size, block.data())) {
    return {};
  }
  wchar_t* text = nullptr;
  UINT length = 0;
  if (!::VerQueryValueW(block.data(), L"\\StringFileInfo\\040904e4\\ProductVersion", reinterpret_cast<void**>(&text),
                        &length) ||
      length == 0) {
    return {};
  }
  // text points into block, so it is converted to a string of its own before block is freed.
  return Utf8FromUtf16(text);
}

}  // namespace

ProjectRecord::ProjectRecord(const std::wstring& data_folder)
    : assets_path_(Utf8FromUtf16((data_folder + L"\\" + kAssetsFolder).c_str())),
      icu_data_path_(Utf8FromUtf16((data_folder + L"\\icudtl.dat").c_str())),
      app_library_path_(Utf8FromUtf16((data_folder + L"\\app.so").c_str())),
      product_version_(ReadProductVersion()) {}

// The copy's argument pointers must point into the copy's own texts.
ProjectRecord::ProjectRecord(const ProjectRecord& other)
    : assets_path_(other.assets_path_),
      icu_data_path_(other.icu_data_path_),
      app_library_path_(other.app_library_path_),
      product_version_(other.product_version_) {
  setEntryArguments(other.arguments_);
}

void ProjectRecord::setEntryArguments(std::vector<std::string> arguments) {
  // The new texts are stored first and the pointers taken from them after; changing arguments_ in
  // another way would leave argument_pointers_ dangling.
  arguments_ = std::move(arguments);
  argument_pointers_.clear();
  for (const std::string& argument : arguments_) {
    argument_pointers_.push_back(argument.c_str());
  }
}

NbProjectRecord ProjectRecord::record() const {
  NbProjectRecord record{};
  record.struct_size = sizeof(record);
  record.assets_path = assets_path_.c_str();
  record.icu_data_path = icu_data_path_.c_str();
  record.app_library_path = app_library_path_.c_str();
  record.entry_point = "";
  record.entry_argc = static_cast<int>(argument_pointers_.size());
  // Two arguments give a count of 2 and two pointers, with no closing null; none give 0 and
  // nullptr.
  record.entry_argv = argument_pointers_.empty() ? nullptr : const_cast<const char**>(argument_pointers_.data());
  record.option_a = 0;
  record.option_b = 0;
  record.product_version = product_version_.c_str();
  return record;
}

EngineWindow::EngineWindow(const ProjectRecord& project) : project_(project) {}

EngineWindow::~EngineWindow() {
  // The base destructor can no longer reach this class's beforeClose.
  beforeClose();
}

bool EngineWindow::afterOpen() {
  if (!Win32Window::afterOpen()) {
    return false;
  }
  const RECT frame = clientArea();

  const NbProjectRecord record = project_.record();
  view_controller_ =
      nb_view_controller_create(frame.right - frame.left, frame.bottom - frame.top, nb_engine_create(&record));
  if (!view_controller_) {
    return false;
  }
  NbEngineRef engine = nb_view_controller_get_engine(view_controller_);
  NbViewRef view = nb_view_controller_get_view(view_controller_);
  // The controller stays in view_controller_ on this failure, so beforeClose still destroys it.
  if (!engine || !view) {
    return false;
  }
  registerNativePlugins(engine);
  setContent(reinterpret_cast<HWND>(nb_view_get_native_window(view)));

  // The window was created without WS_VISIBLE and shows at the engine's first frame, not empty
  // before it. The lambda captures nothing, so the handle travels as the callback's data.
  nb_engine_set_next_frame_callback(
      engine, [](void* window) { ::ShowWindow(static_cast<HWND>(window), SW_SHOWNORMAL); }, handle());

  // A frame is forced so that the window shows even when the app has nothing new to draw.
  nb_view_controller_force_redraw(view_controller_);
  return true;
}

void EngineWindow::beforeClose() {
  // closeWindow, WM_DESTROY and the destructor can each lead here; clearing the pointer keeps a
  // second pass from destroying the controller twice.
  if (view_controller_) {
    nb_view_controller_destroy(view_controller_);
    view_controller_ = nullptr;
  }
  Win32Window::beforeClose();
}

LRESULT EngineWindow::handleMessage(HWND hwnd, UINT const message, WPARAM const wparam, LPARAM const lparam) noexcept {
  // The controller is null while the window is being created and after beforeClose, so those
  // messages go straight to the base class. A message the engine takes ends here with its result.
  if (view_controller_) {
    intptr_t result = 0;
    if (nb_view_controller_handle_top_level_message(view_controller_, reinterpret_cast<intptr_t>(hwnd), message,
                                                    static_cast<uintptr_t>(wparam), static_cast<intptr_t>(lparam),
                                                    &result)) {
      return static_cast<LRESULT>(result);
    }
  }
  // Reached when the engine did not take the message itself.
  if (message == WM_FONTCHANGE && view_controller_) {
    nb_engine_reload_system_fonts(nb_view_controller_get_engine(view_controller_));
  }
  return Win32Window::handleMessage(hwnd, message, wparam, lparam);
}

void registerNativePlugins(NbEngineRef engine) {
  struct Plugin {
    const char* registrar_name;
    void (*register_plugin)(NbPluginRegistrarRef);
  };
  static constexpr Plugin kPlugins[] = {
      {"SelfUpdatePlugin", nb_self_update_plugin_register},
      {"ScreenQueryPlugin", nb_screen_query_plugin_register},
      {"WindowManagerPlugin", nb_window_manager_plugin_register},
  };
  for (const Plugin& plugin : kPlugins) {
    plugin.register_plugin(nb_engine_get_plugin_registrar(engine, plugin.registrar_name));
  }
}

}  // namespace nestbay::runner
