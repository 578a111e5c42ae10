#include "nestbay/self_update_plugin.h"

#include "nestbay/method_channel.h"
#include "nestbay/plugin_window.h"

#include <QCoreApplication>
#include <QObject>
#include <QProcess>
#include <QQuickWindow>
#include <QStringList>

namespace {

class SelfUpdatePlugin : public QObject {
  Q_OBJECT

 public:
  SelfUpdatePlugin(NbMessengerRef messenger, QStringList arguments, QObject* parent)
      : QObject(parent), channel_(messenger, "nestbay/self_update"), arguments_(std::move(arguments)) {
    channel_.addMethod("getBuildNumber", [](const nestbay::codec::Json&, const nestbay::MethodResult& result) {
      const QString version = QCoreApplication::applicationVersion();
      const qsizetype plus = version.indexOf(u'+');
      if (plus < 0 || plus == version.size() - 1) {
        result.error("the application version \"" + version.toStdString() + "\" carries no build number");
        return;
      }
      result.success(version.mid(plus + 1).toStdString());
    });
    channel_.addMethod("restart", [this](const nestbay::codec::Json&, const nestbay::MethodResult& result) {
      result.success();
      // On a later turn, so the answer reaches the app before the loop stops.
      QMetaObject::invokeMethod(this, [this] { restart(); }, Qt::QueuedConnection);
    });
  }

 private:
  // Where a downloaded, verified update is to be put in place before the program starts again.
  // Downloading updates is not built yet, so there is never one waiting here.
  void placeWaitingUpdate() {}

  void restart() {
    placeWaitingUpdate();
    const QString program = QCoreApplication::applicationFilePath();
    if (!QProcess::startDetached(program, arguments_)) {
      nestbay::detail::logLine("Self-update: could not start " + program.toStdString() + " again; staying up.");
      return;
    }
    QCoreApplication::quit();
  }

  nestbay::MethodChannel channel_;
  QStringList arguments_;
};

}  // namespace

extern "C" void nb_self_update_plugin_register(NbPluginRegistrarRef registrar) {
  QQuickWindow* window = nestbay::windowForNewPlugin<SelfUpdatePlugin>(registrar, "SelfUpdatePlugin");
  if (!window) {
    return;
  }
  int argc = 0;
  const char* const* argv = nb_plugin_registrar_get_arguments(registrar, &argc);
  QStringList arguments;
  for (int i = 0; i < argc; ++i) {
    arguments << QString::fromUtf8(argv[i]);
  }
  new SelfUpdatePlugin(nb_plugin_registrar_get_messenger(registrar), arguments, window);
}

#include "self_update_plugin.moc"
