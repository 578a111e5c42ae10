#include "common/settings.h"

#include <QDir>
#include <QStandardPaths>

#include <optional>

namespace nestbay {
namespace {

constexpr auto kProductionServiceHost = "display.nestbay.app";
constexpr auto kProductionUpdateHost = "updates.nestbay.app";
constexpr auto kProductionClientBaseUrl = "https://app.nestbay.app/";
constexpr auto kProductWebAddress = "www.nestbay.app";

QString env(const char* name, const QString& fallback) {
  const QString value = qEnvironmentVariable(name);
  return value.isEmpty() ? fallback : value;
}

QString defaultDataDir() {
  QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
  if (base.isEmpty()) {
    base = QDir::homePath() + QStringLiteral("/.config");
  }
  return base + QStringLiteral("/nestbay_display");
}

std::optional<Settings>& current() {
  static std::optional<Settings> value;
  return value;
}

}  // namespace

Settings Settings::fromEnvironment() {
  Settings s;
  s.serviceHost = env("NESTBAY_SERVICE_HOST", QString::fromLatin1(kProductionServiceHost));
  s.updateHost = env("NESTBAY_UPDATE_HOST", QString::fromLatin1(kProductionUpdateHost));
  s.clientBaseUrl = env("NESTBAY_CLIENT_BASE_URL", QString::fromLatin1(kProductionClientBaseUrl));
  s.caFile = qEnvironmentVariable("NESTBAY_CA_FILE");
  s.dataDir = env("NESTBAY_DATA_DIR", defaultDataDir());
  return s;
}

QUrl Settings::serviceUrl() const {
  QString host = serviceHost;
  int port = 443;
  const qsizetype colon = host.lastIndexOf(QLatin1Char(':'));
  if (colon > 0) {
    bool ok = false;
    const int named = host.mid(colon + 1).toInt(&ok);
    if (ok) {
      port = named;
      host.truncate(colon);
    }
  }
  QUrl url;
  url.setScheme(QStringLiteral("wss"));
  url.setHost(host);
  url.setPort(port);
  url.setPath(QStringLiteral("/ws"));
  return url;
}

QString Settings::productWebAddress() const { return QString::fromLatin1(kProductWebAddress); }

const Settings& settings() {
  if (!current()) {
    current() = Settings::fromEnvironment();
  }
  return *current();
}

void setSettings(const Settings& s) { current() = s; }

}  // namespace nestbay
