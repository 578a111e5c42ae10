#pragma once

#include "common/globals.h"
#include "common/prefs.h"
#include "common/settings.h"
#include "fake_channel.h"
#include "fake_service.h"
#include "log_capture.h"
#include "virtual_time.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace nestbay::testing {

// A device identifier for tests that need a known one.
inline const QString kTestGuid = QStringLiteral("0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d");

// Every case starts from a fresh process state: virtual time, fake channels, an empty preference
// store in a folder of its own, captured log lines.
class AppTest : public ::testing::Test {
 protected:
  AppTest() {
    Settings s;
    s.serviceHost = QStringLiteral("service.test:8443");
    s.dataDir = dataDir.path();
    setSettings(s);
    setChannelFactory(&channels);
    setPrefs(Prefs::open(dataDir.path()));
  }
  ~AppTest() override { resetGlobals(); }

  // The link's most recent channel.
  FakeChannel& channel() { return *channels.last(); }

  QTemporaryDir dataDir;
  VirtualTime time;
  FakeChannelFactory channels;
  // Answers requests by (object, action); holds every request it has no rule for.
  FakeService service{channels};
  LogCapture logs;
};

}  // namespace nestbay::testing
