#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <ctime>

namespace nestbay::testing {

// The process's local time zone set to `zone` (an IANA name) while it lives.
class LocalZone {
 public:
  explicit LocalZone(const char* zone) : old_(qgetenv("TZ")), had_(qEnvironmentVariableIsSet("TZ")) {
    qputenv("TZ", zone);
    tzset();
  }
  ~LocalZone() {
    had_ ? qputenv("TZ", old_) : qunsetenv("TZ");
    tzset();
  }
  LocalZone(const LocalZone&) = delete;
  LocalZone& operator=(const LocalZone&) = delete;

 private:
  QByteArray old_;
  bool had_;
};

}  // namespace nestbay::testing
