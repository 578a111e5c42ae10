/*
 * Carries out the app's window requests on one QQuickWindow: each handler reads or changes the
 * window and answers through its MethodResult. Full screen takes one of two paths, the platform's
 * own or, on an X server without a window manager, a frameless window sized to the screen. Both
 * save the window's former look on entry, and emulated_ records which path has to be undone.
 */
#include "nestbay/window_manager_plugin.h"

#include "nestbay/method_channel.h"
#include "nestbay/plugin_window.h"
#include "x11_window_manager.h"

#include <QGuiApplication>
#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QScreen>

#include <optional>
#include <vector>

namespace {

using nestbay::MethodResult;
using nestbay::codec::Json;

// showFullScreen() only asks a window manager for full screen; on an X server without one (Xvfb,
// a bare server driving a panel) nobody answers and the window stays as it was. Other platforms
// place full-screen windows themselves; on Wayland the compositor alone sizes and places windows,
// so full screen is a request it grants (a kiosk compositor has made the window output-sized already).
bool platformMakesFullScreen() {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) {
    return true;
  }
  // Asked afresh on each call, so a window manager that starts or ends later is noticed.
  return nestbay::x11HasWindowManager();
}

class WindowManagerPlugin : public QObject {
  Q_OBJECT

 public:
  // The window is the QObject parent: it deletes the plug-in, and channel_ goes with it.
  WindowManagerPlugin(NbMessengerRef messenger, QQuickWindow* window)
      : QObject(window), window_(window), channel_(messenger, "nestbay/window_manager") {
    connect(window, &QWindow::visibleChanged, this, [this](bool visible) {
      if (visible) {
        // The list is emptied before the first answer, so a later change to visible finds no
        // result to answer a second time.
        for (const MethodResult& result : std::exchange(waiting_, {})) {
          result.success();
        }
      }
    });
    channel_.addMethod("waitUntilReadyToShow", [this](const Json&, const MethodResult& result) {
      if (window_->isVisible() || window_->isExposed()) {
        result.success();
      } else {
        // Left unanswered until visibleChanged reports true; several callers can wait at once.
        waiting_.push_back(result);
      }
    });
    channel_.addMethod("isFullScreen",
                       [this](const Json&, const MethodResult& result) { result.success(isFullScreen()); });
    channel_.addMethod("setFullScreen", [this](const Json& args, const MethodResult& result) {
      const auto value = args.is_object() ? args.find("value") : args.end();
      // Args that are not an object also give end(), and that test comes first, so value is not
      // dereferenced then.
      if (value == args.end() || !value->is_boolean()) {
        result.error("setFullScreen needs args {\"value\": true or false}");
        return;
      }
      setFullScreen(value->get<bool>());
      result.success();
    });
    channel_.addMethod("isMaximized", [this](const Json&, const MethodResult& result) {
      result.success(window_->windowStates().testFlag(Qt::WindowMaximized));
    });
    channel_.addMethod("unmaximize", [this](const Json&, const MethodResult& result) {
      if (window_->windowStates().testFlag(Qt::WindowMaximized)) {
        window_->setWindowStates(window_->windowStates() & ~Qt::WindowMaximized);
      }
      result.success();
    });
    channel_.addMethod("isMinimized", [this](const Json&, const MethodResult& result) {
      result.success(window_->windowStates().testFlag(Qt::WindowMinimized));
    });
    channel_.addMethod("restore", [this](const Json&, const MethodResult& result) {
      if (window_->windowStates().testFlag(Qt::WindowMinimized)) {
        window_->setWindowStates(window_->windowStates() & ~Qt::WindowMinimized);
      }
      // A hidden window is shown as well, not only a minimised one.
      if (!window_->isVisible()) {
        window_->setVisible(true);
      }
      window_->requestActivate();
      result.success();
    });
  }

 private:
  // The hand-made full screen sets no WindowFullScreen state, so emulated_ has to stand in for it.
  bool isFullScreen() const { return emulated_ || window_->windowStates().testFlag(Qt::WindowFullScreen); }

  void setFullScreen(bool on) {
    // This also protects saved_: a second request for true would otherwise store the
    // screen-filling geometry as the one to go back to.
    if (on == isFullScreen()) {
      return;
    }
    if (on) {
      saved_ = Saved{window_->geometry(), window_->flags(), window_->windowStates()};
      if (platformMakesFullScreen()) {
        window_->showFullScreen();
        return;
      }
      QScreen* screen = window_->screen() ? window_->screen() : QGuiApplication::primaryScreen();
      if (!screen) {
        nestbay::detail::logLine("WindowManagerPlugin: no screen to fill.");
        return;
      }
      // Set only once a screen is known, so without one isFullScreen() stays false.
      emulated_ = true;
      window_->setFlags(saved_.flags | Qt::FramelessWindowHint);
      window_->setGeometry(screen->geometry());
      window_->setVisible(true);
      window_->raise();
      window_->requestActivate();
      return;
    }
    if (emulated_) {
      emulated_ = false;
      window_->setFlags(saved_.flags);
      window_->setGeometry(saved_.geometry);
      return;
    }
    // Brings back the states from before full screen, so a window that was maximised becomes
    // maximised again.
    window_->setWindowStates(saved_.states & ~Qt::WindowFullScreen);
    window_->setVisible(true);
  }

  struct Saved {
    QRect geometry;
    Qt::WindowFlags flags;
    Qt::WindowStates states;
  };

  QPointer<QQuickWindow> window_;
  nestbay::MethodChannel channel_;
  std::vector<MethodResult> waiting_;
  Saved saved_;
  bool emulated_ = false;  // full screen made by hand: frameless and sized to the screen
};

}  // namespace

extern "C" void nb_window_manager_plugin_register(NbPluginRegistrarRef registrar) {
  QQuickWindow* window = nestbay::windowForNewPlugin<WindowManagerPlugin>(registrar, "WindowManagerPlugin");
  if (!window) {
    return;
  }
  new WindowManagerPlugin(nb_plugin_registrar_get_messenger(registrar), window);
}

#include "window_manager_plugin.moc"
