/*
 * Answers the app's question about the size and density of the screen its window is on.
 * Registration creates one plug-in object as a child of the window, and that object's channel
 * reads the screen afresh for each call.
 */
#include "nestbay/screen_query_plugin.h"

#include "nestbay/method_channel.h"
#include "nestbay/plugin_window.h"

#include <QGuiApplication>
#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QScreen>

namespace {

class ScreenQueryPlugin : public QObject {
  Q_OBJECT

 public:
  ScreenQueryPlugin(NbMessengerRef messenger, QQuickWindow* window)
      : QObject(window), window_(window), channel_(messenger, "nestbay/screen_query") {
    channel_.addMethod("getScreenInfo", [this](const nestbay::codec::Json&, const nestbay::MethodResult& result) {
      // The guarded pointer turns null once the window is destroyed. Without a window or a screen
      // for it, the primary screen stands in.
      QScreen* screen = window_ ? window_->screen() : nullptr;
      if (!screen) {
        screen = QGuiApplication::primaryScreen();
      }
      if (!screen) {
        result.error("no screen");
        return;
      }
      // Sizes in device-independent pixels, as Qt lays out; devicePixelRatio turns them into pixels.
      const QSize size = screen->geometry().size();
      // A width of 1920 with a devicePixelRatio of 2 means 3840 physical pixels across.
      result.success({{"width", size.width()},
                      {"height", size.height()},
                      {"dpi", screen->logicalDotsPerInch()},
                      {"devicePixelRatio", screen->devicePixelRatio()}});
    });
  }

 private:
  QPointer<QQuickWindow> window_;
  nestbay::MethodChannel channel_;
};

}  // namespace

extern "C" void nb_screen_query_plugin_register(NbPluginRegistrarRef registrar) {
  QQuickWindow* window = nestbay::windowForNewPlugin<ScreenQueryPlugin>(registrar, "ScreenQueryPlugin");
  if (!window) {
    return;
  }
  // The window owns the plug-in and deletes it. Being its direct child is also how
  // windowForNewPlugin detects a second registration.
  new ScreenQueryPlugin(nb_plugin_registrar_get_messenger(registrar), window);
}

#include "screen_query_plugin.moc"
