#include "display_session.h"

#include <QDir>
#include <QFile>
#include <QUuid>

#include <cstdlib>
#include <vector>

namespace nestbay::testing {

QString displayProgram()
{
  return qEnvironmentVariable("NESTBAY_DISPLAY_UNDER_TEST", QStringLiteral(NESTBAY_DISPLAY_BINARY));
}

QString storeDeviceGuid(const QString& dataDir)
{
  const QString guid = QUuid::createUuid().toString(QUuid::WithoutBraces);
  QFile prefs(QDir(dataDir).filePath(QStringLiteral("prefs.json")));
  if (!prefs.open(QIODevice::WriteOnly))
    return {};
  const QByteArray text = QStringLiteral("{\"guid\":\"%1\"}").arg(guid).toUtf8();
  return prefs.write(text) == text.size() && prefs.flush() ? guid : QString();
}

QProcessEnvironment offscreenEnvironment()
{
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  return env;
}

QProcessEnvironment displayEnvironment(const DisplayTarget& target, QProcessEnvironment base)
{
  base.insert(QStringLiteral("NESTBAY_SERVICE_HOST"), target.serviceHost);
  base.insert(QStringLiteral("NESTBAY_UPDATE_HOST"), target.updateHost);
  base.insert(QStringLiteral("NESTBAY_CA_FILE"), ReferenceService::caFile());
  base.insert(QStringLiteral("NESTBAY_CLIENT_BASE_URL"), target.pictureBaseUrl);
  base.insert(QStringLiteral("NESTBAY_DATA_DIR"), target.dataDir);
  return base;
}

DisplayProcess::DisplayProcess(const QProcessEnvironment& environment)
{
  process_.setProcessEnvironment(environment);
  process_.setProcessChannelMode(QProcess::MergedChannels);
  log_ = std::make_unique<LineStream>(process_);
  process_.start(displayProgram(), {});
}

DisplayProcess::~DisplayProcess()
{
  process_.kill();
  process_.waitForFinished(5000);
}

bool DisplayProcess::expectLine(const QString& line, std::chrono::milliseconds timeout, qsizetype from)
{
  return log_->waitFor([&line](const QString& l) { return l == line; }, timeout, from).has_value();
}

DisplaySession::DisplaySession(Options options)
{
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
    if (!reply || reply->isEmpty() || !reply->last().startsWith(QStringLiteral("ok"))) {
      error_ = QStringLiteral("the order \"%1\" was not carried out: %2").arg(order, reply ? reply->join(QLatin1Char('\n')) : QStringLiteral("no reply"));
      return;
    }
  }
  startDisplay();
}

DisplaySession::~DisplaySession()
{
  // The display goes before its service, so it never sees the service vanish under it.
  display_.reset();
  service_.reset();
}

void DisplaySession::startDisplay()
{
  display_.reset();
  const DisplayTarget target{.serviceHost = service_->hostAndPort(),
                             .updateHost = service_->hostAndPort(),  // finds no archive there
                             .pictureBaseUrl = service_->pictureBaseUrl(),
                             .dataDir = data_.path()};
  display_ = std::make_unique<DisplayProcess>(
      displayEnvironment(target, screen_ ? screen_->environment() : offscreenEnvironment()));
}

void DisplaySession::stopDisplay()
{
  display_.reset();
}

void DisplaySession::stopService()
{
  serviceOptions_.port = service_->port();
  service_->stop();
}

bool DisplaySession::startService()
{
  service_ = std::make_unique<ReferenceService>(serviceOptions_);
  return service_->isRunning();
}

QImage DisplaySession::shoot(const QString& name) const
{
  return screen_ ? screen_->shoot(name) : QImage();
}

QImage DisplaySession::waitForShot(const QString& name, const std::function<bool(const QImage&)>& shows,
                                   std::chrono::milliseconds timeout) const
{
  return screen_ ? testing::waitForShot(*screen_, name, shows, timeout) : QImage();
}

namespace {

// How many pixels of `area` pass `counts(x, y)`.
template <typename Counts>
int countIn(const QRect& area, const Counts& counts)
{
  int n = 0;
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) {
      n += counts(x, y) ? 1 : 0;
    }
  }
  return n;
}

}  // namespace

int countPixels(const QImage& image, const QRect& area, QColor color)
{
  return countIn(area, [&](int x, int y) { return image.pixelColor(x, y) == color; });
}

int countPixelsNear(const QImage& image, const QRect& area, QColor color, int tolerance)
{
  return countIn(area, [&](int x, int y) {
    const QColor seen = image.pixelColor(x, y);
    return std::abs(seen.red() - color.red()) <= tolerance && std::abs(seen.green() - color.green()) <= tolerance &&
           std::abs(seen.blue() - color.blue()) <= tolerance;
  });
}

int countDifferent(const QImage& a, const QImage& b, const QRect& area)
{
  return countIn(area, [&](int x, int y) { return a.pixel(x, y) != b.pixel(x, y); });
}

QList<Patch> findPatches(const QImage& image, const QRect& area, QColor color)
{
  const QRect within = area & image.rect();
  // Pixels already given to a patch, by their place in `within`.
  std::vector<bool> taken(std::size_t(within.width()) * std::size_t(within.height()), false);
  const auto index = [&within](QPoint p) {
    return std::size_t(p.y() - within.top()) * std::size_t(within.width()) + std::size_t(p.x() - within.left());
  };
  const auto matches = [&](QPoint p) { return within.contains(p) && !taken[index(p)] && image.pixelColor(p) == color; };
  QList<Patch> patches;
  std::vector<QPoint> open;
  for (int y = within.top(); y <= within.bottom(); ++y) {
    for (int x = within.left(); x <= within.right(); ++x) {
      if (!matches({x, y}))
        continue;
      Patch patch{.box = QRect(x, y, 1, 1)};
      taken[index({x, y})] = true;
      open.push_back({x, y});
      while (!open.empty()) {
        const QPoint p = open.back();
        open.pop_back();
        ++patch.pixels;
        patch.box |= QRect(p, QSize(1, 1));
        for (int dy = -1; dy <= 1; ++dy) {
          for (int dx = -1; dx <= 1; ++dx) {
            const QPoint next = p + QPoint(dx, dy);
            if (matches(next)) {
              taken[index(next)] = true;
              open.push_back(next);
            }
          }
        }
      }
      patches << patch;
    }
  }
  return patches;
}

int countDark(const QImage& image, const QRect& area)
{
  return countIn(area, [&](int x, int y) { return qRed(image.pixel(x, y)) < 96; });
}

}  // namespace nestbay::testing
