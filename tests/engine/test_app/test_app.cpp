// A stand-in for data/app.so. NB_TEST_APP_MODE picks what its entry does besides recording:
//   (unset)        nothing more; tests in the same process read the record
//   show_and_quit  prints what it sees, asks the window manager plug-in to wait until the window can
//                  be shown, and quits once the answer comes
//   restart        first run: asks the self-update plug-in for the build number and to restart
//                  (switched to build NB_TEST_APP_SWITCH_TO when set); the run after that: notes its
//                  arguments, confirms its start and quits. Both write to NB_TEST_APP_MARKER.
#include "test_app.h"

#include <QCoreApplication>
#include <QFile>
#include <QQuickWindow>

#include <cstdio>
#include <string>

namespace {

NbTestAppRecord g_record;

std::string joinedArgs(const NbAppLaunch* launch) {
  std::string joined;
  for (int i = 0; i < launch->argc; ++i) {
    joined += (i ? "|" : "") + std::string(launch->argv[i]);
  }
  return joined;
}

void printLine(const std::string& line) {
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

void appendMarker(const std::string& line) {
  QFile marker(qEnvironmentVariable("NB_TEST_APP_MARKER"));
  if (marker.open(QIODevice::Append | QIODevice::Text)) {
    marker.write((line + "\n").c_str());
  }
}

void quitSoon() {
  QMetaObject::invokeMethod(
      qApp, [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
}

std::string replyText(const uint8_t* data, size_t size) {
  return data ? std::string(reinterpret_cast<const char*>(data), size) : std::string("<none>");
}

bool sendCall(NbMessengerRef messenger, const char* channel, const std::string& call, NbBinaryReply reply) {
  return nb_messenger_send_with_reply(messenger, channel, reinterpret_cast<const uint8_t*>(call.data()), call.size(),
                                      reply, messenger);
}

void showAndQuit(const NbAppLaunch* launch) {
  auto* window = static_cast<QQuickWindow*>(nb_view_get_window(launch->view));
  printLine(std::string("entry visible=") + (window->isVisible() ? "1" : "0") + " args=" + joinedArgs(launch));
  QObject::connect(window, &QWindow::visibleChanged, window, [](bool visible) {
    if (visible) {
      printLine("shown");
    }
  });
  sendCall(launch->messenger, "nestbay/window_manager", R"({"method":"waitUntilReadyToShow","args":null})",
           [](const uint8_t* data, size_t size, void*) {
             printLine("ready " + replyText(data, size));
             quitSoon();
           });
}

std::string restartCall() {
  const QByteArray build = qgetenv("NB_TEST_APP_SWITCH_TO");
  return build.isEmpty() ? std::string(R"({"method":"restart","args":null})")
                         : R"({"method":"restart","args":{"build":)" + build.toStdString() + "}}";
}

void restart(const NbAppLaunch* launch) {
  if (QFile::exists(qEnvironmentVariable("NB_TEST_APP_MARKER"))) {
    appendMarker("run 2 args=" + joinedArgs(launch));
    sendCall(launch->messenger, "nestbay/self_update", R"({"method":"confirmStart","args":null})",
             [](const uint8_t* data, size_t size, void*) {
               appendMarker("confirm " + replyText(data, size));
               quitSoon();
             });
    return;
  }
  appendMarker("run 1 args=" + joinedArgs(launch));
  sendCall(launch->messenger, "nestbay/self_update", R"({"method":"getBuildNumber","args":null})",
           [](const uint8_t* data, size_t size, void* messenger) {
             appendMarker("build " + replyText(data, size));
             sendCall(
                 static_cast<NbMessengerRef>(messenger), "nestbay/self_update", restartCall(),
                 [](const uint8_t* data, size_t size, void*) { appendMarker("restart " + replyText(data, size)); });
           });
}

}  // namespace

extern "C" {

NB_EXPORT int nestbay_app_main(const NbAppLaunch* launch) {
  ++g_record.entry_calls;
  g_record.engine = launch->engine;
  g_record.messenger = launch->messenger;
  g_record.view = launch->view;
  g_record.args.assign(launch->argv, launch->argv + launch->argc);
  g_record.assets_path = launch->assets_path;
  g_record.engine_running_at_entry = nb_engine_is_running(launch->engine);

  const QString mode = qEnvironmentVariable("NB_TEST_APP_MODE");
  if (mode == QLatin1String("show_and_quit")) {
    showAndQuit(launch);
  } else if (mode == QLatin1String("restart")) {
    restart(launch);
  }
  return 0;
}

const NbTestAppRecord* nb_test_app_record(void) { return &g_record; }

void nb_test_app_reset(void) { g_record = NbTestAppRecord{}; }

}  // extern "C"
