// Internal state behind the engine's opaque handles. Shared by the engine's source files only.
#pragma once

#include "nestbay_engine.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QQuickWindow>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class QLibrary;

namespace nbi {

// One line on standard error, flushed at once: callers and tests match these lines exactly.
void logError(std::string_view line);

}  // namespace nbi

struct NbMessenger_ {
  std::atomic<int> refs{1};
  std::recursive_mutex mutex;
  bool available = true;
  // Queued deliveries are posted to this object; deleting it drops those not yet run.
  std::unique_ptr<QObject> context;

  struct Handler {
    NbMessageCallback callback = nullptr;
    void* user_data = nullptr;
  };
  std::unordered_map<std::string, Handler> handlers;

  // A message waiting for its answer. Handles are never reused, so an answer to one already
  // answered is told apart from an answer to a live one.
  struct Pending {
    NbBinaryReply reply = nullptr;
    void* user_data = nullptr;
  };
  std::unordered_map<std::uint64_t, Pending> pending;
  std::uint64_t next_handle = 1;
};

namespace nbi {
NbMessenger_* createMessenger();
// The engine is going away: no more handlers, sends fail, queued deliveries are dropped. The
// memory stays until the last reference is released.
void shutdownMessenger(NbMessenger_* messenger);
}  // namespace nbi

struct NbView_ {
  QPointer<QQuickWindow> window;
};

struct NbPluginRegistrar_ {
  NbEngine_* engine = nullptr;
  std::string name;
};

struct NbEngine_ {
  std::string assets_path;
  std::string icu_data_path;
  std::string app_library_path;
  std::string entry_point;
  std::string product_version;
  std::vector<std::string> args;
  std::vector<const char*> argv;  // points into args, null-terminated

  std::string absolute_assets_path;
  NbAppLaunch launch{};
  NbMessenger_* messenger = nullptr;
  NbViewController_* controller = nullptr;
  NbView_* view = nullptr;
  bool running = false;
  bool entry_ran = false;
  bool owns_application = false;

  std::unique_ptr<QObject> context;  // queued work of this engine dies with it
  std::map<std::string, std::unique_ptr<NbPluginRegistrar_>> registrars;

  NbVoidCallback frame_callback = nullptr;
  void* frame_user_data = nullptr;
  bool frame_armed = false;
  std::uint64_t frame_generation = 0;
  QMetaObject::Connection frame_connection;
};

struct NbViewController_ {
  NbEngine_* engine = nullptr;
  NbView_ view;
  std::unique_ptr<QLibrary> app_library;
};
