/*
 * Builds the display's configuration from environment variables with built-in fallbacks, checks
 * the service host and turns it into the link's address. The first call to settings() reads the
 * environment and keeps the result for the whole process, unless setSettings() has already stored
 * one. serviceUrl() splits the host text without validating it, so problem() has to be consulted
 * first.
 */
#include "common/settings.h"

#include <QDir>
#include <QHostAddress>
#include <QRegularExpression>
#include <QStandardPaths>

#include <optional>

namespace nestbay {
namespace {

constexpr auto kProductionServiceHost = "display.nestbay.app";
constexpr auto kProductionUpdateHost = "updates.nestbay.app";
constexpr auto kProductionClientBaseUrl = "https://app.nestbay.app/";
constexpr auto kProductWebAddress = "www.nestbay.app";

// A variable that is set but empty counts as unset and yields the fallback.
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

// Stays empty until the first read or setSettings(), which lets settings() tell "not loaded yet"
// from loaded values.
std::optional<Settings>& currentSettings() {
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
  // Only "0", with surrounding blanks ignored, switches this off; an unset variable or a word such
  // as "false" leaves it on.
  s.offlineBoard = qgetenv("NESTBAY_OFFLINE_BOARD").trimmed() != "0";
  return s;
}

bool Settings::isHostAndPort(const QString& text) {
  QString host = text;
  QString port;
  // An IPv6 address needs brackets because its own colons would hide the port: "[::1]:8443" splits
  // into "::1" and "8443".
  if (host.startsWith(QLatin1Char('['))) {
    const qsizetype close = host.indexOf(QLatin1Char(']'));
    if (close < 0) {
      return false;
    }
    const QString rest = host.mid(close + 1);
    host = host.mid(1, close - 1);
    if (QHostAddress(host).protocol() != QAbstractSocket::IPv6Protocol) {
      return false;
    }
    if (rest.isEmpty()) {
      return true;
    }
    if (!rest.startsWith(QLatin1Char(':'))) {
      return false;
    }
    port = rest.mid(1);
  } else {
    const qsizetype colon = host.indexOf(QLatin1Char(':'));
    if (colon >= 0) {
      port = host.mid(colon + 1);
      host.truncate(colon);
      if (port.isEmpty()) {
        return false;
      }
    }
    // Labels of letters, digits and inner hyphens; an IPv4 address is such a name too.
    static const QRegularExpression name(QStringLiteral(
        R"(^(?=.{1,253}$)[A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?(\.[A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?)*$)"));
    if (!name.match(host).hasMatch()) {
      return false;
    }
  }
  // A null port means no colon was found, which is valid.
  if (port.isNull()) {
    return true;
  }
  static const QRegularExpression digits(QStringLiteral(R"(^[0-9]{1,5}$)"));
  // The five-digit limit keeps toInt() from overflowing; the range check then refuses 0 and values
  // such as 70000.
  return digits.match(port).hasMatch() && port.toInt() >= 1 && port.toInt() <= 65535;
}

QString Settings::problem() const {
  if (!isHostAndPort(serviceHost)) {
    return QStringLiteral(
               "NESTBAY_SERVICE_HOST \"%1\" is not a host or host:port (the link is always wss://HOST/ws); "
               "the display does not start")
        .arg(serviceHost);
  }
  return {};
}

QUrl Settings::serviceUrl() const {
  QString host = serviceHost;
  int port = 443;
  const qsizetype colon = host.lastIndexOf(QLatin1Char(':'));
  // In "[::1]" the last colon belongs to the address, so a closing bracket at the end means port
  // 443 stays.
  if (colon > 0 && !host.endsWith(QLatin1Char(']'))) {
    bool ok = false;
    const int named = host.mid(colon + 1).toInt(&ok);
    if (ok) {
      port = named;
      host.truncate(colon);
    }
  }
  if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']'))) {
    host = host.mid(1, host.size() - 2);
  }
  QUrl url;
  url.setScheme(QStringLiteral("wss"));
  url.setHost(host);
  url.setPort(port);
  url.setPath(QStringLiteral("/ws"));
  return url;
}

QString Settings::productWebAddress() const { return QString::fromLatin1(kProductWebAddress); }

// Later changes to the environment go unseen. The reference points at the shared storage, so a
// later setSettings() changes what its holders read.
const Settings& settings() {
  if (!currentSettings()) {
    currentSettings() = Settings::fromEnvironment();
  }
  return *currentSettings();
}

void setSettings(const Settings& s) { currentSettings() = s; }

}  // namespace nestbay
