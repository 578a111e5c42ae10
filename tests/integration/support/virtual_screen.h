// A virtual X screen for end-to-end tests that look at the real program, with screenshots.
// NESTBAY_UI_SHOTS_DIR, where the screenshots go, comes with the display session library.
#pragma once

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>

#include <chrono>
#include <functional>

namespace nestbay::testing {

// A virtual 1920 x 1080 X screen for one test.
class VirtualScreen {
 public:
  // Xvfb picks a free display number itself and writes it out once it accepts clients, so a
  // screen of another program is never mistaken for ours.
  VirtualScreen() {
    server_.start(QStringLiteral("Xvfb"),
                  {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
                   QStringLiteral("1920x1080x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    if (!server_.waitForStarted(5000)) {
      return;
    }
    QByteArray out;
    while (!out.contains('\n') && server_.waitForReadyRead(10000)) {
      out += server_.readAllStandardOutput();
    }
    bool ok = false;
    const int number = out.trimmed().toInt(&ok);
    if (ok) {
      name_ = QStringLiteral(":%1").arg(number);
      ready_ = true;
    }
  }
  ~VirtualScreen() {
    server_.kill();
    server_.waitForFinished(5000);
  }

  // Xvfb and ImageMagick's import, which ./scripts/setup installs.
  static bool toolsInstalled() {
    return !QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty() &&
           !QStandardPaths::findExecutable(QStringLiteral("import")).isEmpty();
  }
  static constexpr const char* missingTools = "needs Xvfb and ImageMagick (./scripts/setup installs them)";

  bool running() const { return ready_; }
  QProcessEnvironment environment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), name_);
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    return env;
  }

  QImage shoot(const QString& name) const {
    QDir().mkpath(QStringLiteral(NESTBAY_UI_SHOTS_DIR));
    const QString path = QStringLiteral(NESTBAY_UI_SHOTS_DIR "/") + name + QStringLiteral(".png");
    QProcess import;
    import.setProcessEnvironment(environment());
    import.start(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), path});
    import.waitForFinished(20000);
    return QImage(path);
  }

 private:
  QProcess server_;
  QString name_;
  bool ready_ = false;
};

// Screenshots until one shows what `shows` looks for, or the time is up; the last one either way.
inline QImage waitForShot(const VirtualScreen& screen, const QString& name,
                          const std::function<bool(const QImage&)>& shows, std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  QImage shot;
  do {
    shot = screen.shoot(name);
    if (!shot.isNull() && shows(shot)) {
      break;
    }
  } while (std::chrono::steady_clock::now() < end);
  return shot;
}

}  // namespace nestbay::testing
