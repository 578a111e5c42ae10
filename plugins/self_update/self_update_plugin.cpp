/*
 * Lets the app read its build number, restart itself, optionally into another build, and confirm
 * that a start went well. The channel methods leave build handling to the installer functions and
 * pass them the running program's folder. A restart is answered first and carried out on a later
 * turn, either by exiting with a code for the supervisor or by starting a new process. The launch
 * arguments are kept from registration for that second way.
 */
#include "nestbay/self_update_plugin.h"

#include "nestbay/method_channel.h"
#include "nestbay/plugin_window.h"
#include "supervisor.h"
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
    // {"build": n} switches to that build, whole and verified beside the running one, before the
    // restart; without it the program starts again as it is.
    channel_.addMethod("restart", [this](const nestbay::codec::Json& arguments, const nestbay::MethodResult& result) {
      if (arguments.is_object() && arguments.contains("build")) {
        const nestbay::codec::Json& build = arguments["build"];
        // The type is checked before the value is read, and switchTo runs only for an integer. If
        // either fails, the app gets an error and the running program stays up.
        if (!build.is_number_integer() ||
            !nestbay::installer::switchTo(QCoreApplication::applicationDirPath(), build.get<qint64>(), logLine)) {
          result.error("the build cannot be switched to");
          return;
        }
      }
      // Success means the restart was accepted. If starting the new process fails later, that is
      // only logged.
      result.success();
      // On a later turn, so the answer reaches the app before the loop stops.
      QMetaObject::invokeMethod(
          this, [this] { restart(); }, Qt::QueuedConnection);
    });
    // A failed confirmation is still a successful call, with false as its result.
    channel_.addMethod("confirmStart", [](const nestbay::codec::Json&, const nestbay::MethodResult& result) {
      result.success(nestbay::installer::confirmStart(QCoreApplication::applicationDirPath(), logLine));
    });
  }

 private:
  static void logLine(const QString& line) { nestbay::detail::logLine(line.toStdString()); }

  void restart() {
    // The supervisor starts whatever the pointer names when the program ends with this code.
    if (qEnvironmentVariableIsSet(nestbay::builds::kSupervisedVariable)) {
      QCoreApplication::exit(nestbay::builds::kRestartExitCode);
      return;
    }
    const QString program = QCoreApplication::applicationFilePath();
    // The new process is started before this one quits, so a failed start leaves the app running.
    // The two can overlap for a moment.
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
    // fromUtf8 copies the text, so the list does not depend on argv afterwards.
    arguments << QString::fromUtf8(argv[i]);
  }
  new SelfUpdatePlugin(nb_plugin_registrar_get_messenger(registrar), arguments, window);
}

#include "self_update_plugin.moc"
