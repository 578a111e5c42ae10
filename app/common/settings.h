#pragma once

#include <QString>
#include <QUrl>

namespace nestbay {

// The display's settings come from the environment only: a panel is configured by its service unit.
struct Settings {
  QString serviceHost;    // host or host:port of the display service
  QString updateHost;     // host or host:port of the update host
  QString clientBaseUrl;  // companion web client's base address for pictures, ending in "/"
  QString caFile;         // optional PEM file of extra trusted certificate authorities
  QString dataDir;        // folder of the preference store
  // Keeps the last answers and pictures, and draws the stored board from them while the service
  // is away; NESTBAY_OFFLINE_BOARD=0 switches it off.
  bool offlineBoard = true;

  static Settings fromEnvironment();

  // A host name or address with an optional port: "host", "host:port", "[v6 address]:port".
  static bool isHostAndPort(const QString& text);
  // The one line that refuses an unusable setting, naming its variable; empty when all are usable.
  QString problem() const;

  // wss://HOST/ws, port 443 unless the host names one.
  QUrl serviceUrl() const;
  QString productWebAddress() const;
};

const Settings& settings();
void setSettings(const Settings& settings);

}  // namespace nestbay
