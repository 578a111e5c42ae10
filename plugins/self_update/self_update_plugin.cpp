#include "nestbay/self_update_plugin.h"

#include "nestbay/method_channel.h"
#include "nestbay/plugin_window.h"
#include "update_installer.h"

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
      const QString build = nestbay::installer::installedBuildNumber(QCoreApplication::applicationDirPath(), version);
      if (build.isEmpty()) {
        result.error("the application version \"" + version.toStdString() + "\" carries no build number");
        return;
      }
      result.success(build.toStdString());
    });
    channel_.addMethod("restart", [this](const nestbay::codec::Json&, const nestbay::MethodResult& result) {
      result.success();
      // On a later turn, so the answer reaches the app before the loop stops.
      QMetaObject::invokeMethod(this, [this] { restart(); }, Qt::QueuedConnection);
    });
  }

 private:
  // A complete, verified update waiting in the program folder goes in place before the program
  // starts again; one that does not verify is removed and the installed program starts.
  void placeWaitingUpdate() {
    nestbay::installer::installStagedUpdate(QCoreApplication::applicationDirPath(), logLine);
  }

  static void logLine(const QString& line) { nestbay::detail::logLine(line.toStdString()); }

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

extern "C" bool nb_self_update_finish_install(void) {
  if (!QCoreApplication::instance()) {
    return false;
  }
  const QString folder = QCoreApplication::applicationDirPath();
  if (!nestbay::installer::finishInterruptedInstall(
          folder, [](const QString& line) { nestbay::detail::logLine(line.toStdString()); })) {
    return false;
  }
  // What runs now was loaded before the install was finished; start the installed program afresh.
  const QString program = QCoreApplication::applicationFilePath();
  QStringList arguments = QCoreApplication::arguments();
  if (!arguments.isEmpty()) {
    arguments.removeFirst();
  }
  return QProcess::startDetached(program, arguments);
}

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
