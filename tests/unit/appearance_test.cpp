// The loading overlay, the spacing scale and the settings.

#include "app_test.h"
#include "common/appearance.h"
#include "common/main_page.h"

#include <gtest/gtest.h>

namespace nestbay {
namespace {

using testing::AppTest;

// The free functions act on the overlay of a live page. With no page the call leaves nothing
// behind, so the page built next starts hidden, and hiding a hidden overlay is harmless.
TEST_F(AppTest, OverlayShowsTheLatestTextAndHidesOnce) {
  showOverlayWithProgress(QStringLiteral("before any page"));  // does nothing, does not fail
  MainPage page;
  LoadingOverlay* overlay = page.overlay();
  EXPECT_FALSE(overlay->shown());
  hideOverlay();
  EXPECT_FALSE(overlay->shown());
  showOverlayWithProgress(QStringLiteral("first"));
  // A second show replaces the text, and shows are not counted: one hide undoes both.
  showOverlayWithProgress(QStringLiteral("second"));
  EXPECT_TRUE(overlay->shown());
  EXPECT_EQ(overlay->text(), "second");
  hideOverlay();
  EXPECT_FALSE(overlay->shown());
}

TEST_F(AppTest, EveryPageDrawingLogsTheSpacingScale) {
  MainPage page;
  // Dropped so that the count below covers the two drawings and nothing logged while the page was
  // built.
  logs.clear();
  page.draw();
  page.draw();
  EXPECT_EQ(logs.count("Spacing is initialized, spacing: (s,n,l) 11.0, 12.0, 14.0"), 2);
  EXPECT_EQ(spacing().small, 11);
  EXPECT_EQ(spacing().normal, 12);
  EXPECT_EQ(spacing().large, 14);
}

TEST(SettingsTest, ServiceUrlIsAlwaysWssOnPathWs) {
  // A host without a port gets 443 written out; a host with one keeps it.
  const std::pair<const char*, const char*> cases[] = {
      {"display.example.org", "wss://display.example.org:443/ws"},
      {"localhost:8443", "wss://localhost:8443/ws"},
      {"127.0.0.1:9000", "wss://127.0.0.1:9000/ws"},
  };
  for (const auto& [host, url] : cases) {
    Settings s;
    s.serviceHost = QString::fromLatin1(host);
    EXPECT_EQ(s.serviceUrl().toString(), url) << host;
  }
}

TEST(SettingsTest, EnvironmentNamesAndDefaults) {
  qputenv("NESTBAY_SERVICE_HOST", "svc.test:1234");
  qputenv("NESTBAY_CA_FILE", "/tmp/ca.pem");
  qputenv("NESTBAY_DATA_DIR", "/tmp/nb-data");
  qunsetenv("NESTBAY_UPDATE_HOST");
  const Settings s = Settings::fromEnvironment();
  EXPECT_EQ(s.serviceUrl().toString(), "wss://svc.test:1234/ws");
  EXPECT_EQ(s.caFile, "/tmp/ca.pem");
  EXPECT_EQ(s.dataDir, "/tmp/nb-data");
  EXPECT_FALSE(s.updateHost.isEmpty());
  // The variables are read anew by each fromEnvironment() call, so with these gone the next calls
  // show the defaults: a data folder below XDG_CONFIG_HOME and port 443.
  qunsetenv("NESTBAY_SERVICE_HOST");
  qunsetenv("NESTBAY_CA_FILE");
  qunsetenv("NESTBAY_DATA_DIR");
  qputenv("XDG_CONFIG_HOME", "/tmp/xdg");
  EXPECT_EQ(Settings::fromEnvironment().dataDir, "/tmp/xdg/nestbay_display");
  EXPECT_EQ(Settings::fromEnvironment().serviceUrl().port(), 443);
}

}  // namespace
}  // namespace nestbay
