/*
 * Runs the display program as a child process against a reference service, so that tests can drive
 * both and look at the result. A session builds its parts in dependency order: screen if asked
 * for, data folder, stored identity, service, orders, and last the display, which learns its hosts
 * and folder through environment variables. The first step that fails leaves its reason in the
 * error text and ends the setup, so the later parts stay null. After that, tests follow the
 * display through its log lines, the service's log and screenshots.
 */
#include "display_session.h"

#include <QDir>
#include <QFile>
#include <QUuid>


namespace nestbay::testing {

QString displayProgram() {
  return qEnvironmentVariable("NESTBAY_DISPLAY_UNDER_TEST", QStringLiteral(NESTBAY_DISPLAY_BINARY));
}

QString storeDeviceGuid(const QString& dataDir) {
  const QString guid = QUuid::createUuid().toString(QUuid::WithoutBraces);
  QFile prefs(QDir(dataDir).filePath(QStringLiteral("prefs.json")));
  if (!prefs.open(QIODevice::WriteOnly))
    return {};
  const QByteArray text = QStringLiteral("{\"guid\":\"%1\"}").arg(guid).toUtf8();
  // QFile buffers writes, so a full disk may only show at the flush; the id is returned only once
  // both steps have succeeded.
  return prefs.write(text) == text.size() && prefs.flush() ? guid : QString();
}

QProcessEnvironment offscreenEnvironment() {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  return env;
}

QProcessEnvironment displayEnvironment(const DisplayTarget& target, QProcessEnvironment base) {
  base.insert(QStringLiteral("NESTBAY_SERVICE_HOST"), target.serviceHost);
  base.insert(QStringLiteral("NESTBAY_UPDATE_HOST"), target.updateHost);
  base.insert(QStringLiteral("NESTBAY_CA_FILE"), ReferenceService::caFile());
  base.insert(QStringLiteral("NESTBAY_CLIENT_BASE_URL"), target.pictureBaseUrl);
  base.insert(QStringLiteral("NESTBAY_DATA_DIR"), target.dataDir);
  return base;
}

DisplayProcess::DisplayProcess(const QProcessEnvironment& environment) {
  process_.setProcessEnvironment(environment);
  process_.setProcessChannelMode(QProcess::MergedChannels);
  // The reader is attached before the start, so it is in place when the first output arrives.
  log_ = std::make_unique<LineStream>(process_);
  process_.start(displayProgram(), {});
}

DisplayProcess::~DisplayProcess() {
  process_.kill();
  // Waiting for the end, up to 5 s, keeps a killed run from overlapping with the next one on the
  // same data folder.
  process_.waitForFinished(5000);
}

bool DisplayProcess::expectLine(const QString& line, std::chrono::milliseconds timeout, qsizetype from) {
  return log_->waitFor([&line](const QString& l) { return l == line; }, timeout, from).has_value();
}

DisplaySession::DisplaySession(Options options) {
  if (options.onScreen) {
    screen_ = std::make_unique<VirtualScreen>();
    if (!screen_->running()) {
      error_ = QStringLiteral("the virtual screen did not start");
      return;
    }
  }
  if (!data_.isValid()) {
    error_ = QStringLiteral("no data folder: ") + data_.errorString();
    return;
  }
  if (options.knownDevice) {
    guid_ = storeDeviceGuid(data_.path());
    if (guid_.isEmpty()) {
      error_ = QStringLiteral("cannot store the display's identity in ") + data_.path();
      return;
    }
    // The same id goes into the data folder and the service's options, and this must happen before
    // the service is built from them.
    options.service.knownDevices << guid_;
  }
  serviceOptions_ = options.service;
  service_ = std::make_unique<ReferenceService>(options.service);
  if (!service_->isRunning()) {
    error_ = service_->errorString();
    return;
  }
  for (const QString& order : options.orders) {
    const auto reply = service_->sendOrder(order);
    // Only the last line of a reply decides: "a", "ok" passes, while "ok", "a" or an empty reply
    // ends the setup.
    if (!reply || reply->isEmpty() || !reply->last().startsWith(QStringLiteral("ok"))) {
      error_ = QStringLiteral("the order \"%1\" was not carried out: %2")
                   .arg(order, reply ? reply->join(QLatin1Char('\n')) : QStringLiteral("no reply"));
      return;
    }
  }
  startDisplay();
}

DisplaySession::~DisplaySession() {
  // The display goes before its service, so it never sees the service vanish under it.
  display_.reset();
  service_.reset();
}

void DisplaySession::startDisplay() {
  // Without this reset, the assignment below would start the new process before destroying the old
  // one, and two displays would share the folder.
  display_.reset();
  const DisplayTarget target{.serviceHost = service_->hostAndPort(),
                             .updateHost = service_->hostAndPort(),  // finds no archive there
                             .pictureBaseUrl = service_->pictureBaseUrl(),
                             .dataDir = data_.path()};
  display_ = std::make_unique<DisplayProcess>(
      displayEnvironment(target, screen_ ? screen_->environment() : offscreenEnvironment()));
}

void DisplaySession::stopDisplay() { display_.reset(); }

void DisplaySession::stopService() {
  // The port is read while the service still runs, and the kept options carry it and the known
  // device into startService(). Orders are not given again.
  serviceOptions_.port = service_->port();
  service_->stop();
}

bool DisplaySession::startService() {
  service_ = std::make_unique<ReferenceService>(serviceOptions_);
  return service_->isRunning();
}

QImage DisplaySession::shoot(const QString& name) const { return screen_ ? screen_->shoot(name) : QImage(); }

QImage DisplaySession::waitForSteadyShot(const QString& name, const QRect& area,
                                         const std::function<bool(const QImage&)>& shows,
                                         std::chrono::milliseconds timeout, std::chrono::milliseconds quiet) const {
  if (!screen_)
    return {};
  const auto end = std::chrono::steady_clock::now() + timeout;
  QImage shot;
  QImage settled;  // the first shot of the run that stayed the same
  auto since = std::chrono::steady_clock::now();
  // Each shot is compared with the first of its run, not the previous one, so slow drift counts as
  // change too. With `quiet` at 1500 ms, equal shots at 0, 800 and 1600 ms return at 1600; a
  // change at 800 restarts the count there. At least one shot is taken even with a zero timeout.
  do {
    shot = screen_->shoot(name);
    const auto now = std::chrono::steady_clock::now();
    const bool same =
        !shot.isNull() && !settled.isNull() && (area.isEmpty() || countDifferent(settled, shot, area) == 0);
    if (shot.isNull() || !shows(shot)) {
      // A failed shot or condition drops the run, so the next good shot starts a new one.
      settled = QImage();
    } else if (!same) {
      settled = shot;
      since = now;
    } else if (now - since > quiet) {
      return shot;
    }
  } while (std::chrono::steady_clock::now() < end);
  // What never stands still costs the panel its idle time.
  ADD_FAILURE() << "the screen never settled for " << name.toStdString() << " within " << timeout.count() << " ms";
  return shot;
}

bool DisplaySession::caughtUp(std::chrono::milliseconds timeout) {
  // Taken before the ping, so an earlier pong cannot match: with 40 lines logged, the search
  // starts at index 40.
  const qsizetype mark = service_->logLines().size();
  const auto order = service_->sendOrder(QStringLiteral(R"(command ping {"userId":7,"returnDeviceId":"caught-up"})"));
  if (!order || order->isEmpty() || !order->last().startsWith(QStringLiteral("ok")))
    return false;
  return service_
      ->waitForLogLine([](const QString& line) { return line.contains(QStringLiteral(": pong userId")); }, timeout,
                       mark)
      .has_value();
}

QImage DisplaySession::waitForShot(const QString& name, const std::function<bool(const QImage&)>& shows,
                                   std::chrono::milliseconds timeout) const {
  // The qualifier is needed because this method's own name hides the free function.
  return screen_ ? testing::waitForShot(*screen_, name, shows, timeout) : QImage();
}

}  // namespace nestbay::testing
