// The real program against the reference service, for end-to-end tests: the service, the display
// with its environment and data folder, and, when asked, a virtual screen to shoot. The library
// that builds this defines NESTBAY_DISPLAY_BINARY and NESTBAY_UI_SHOTS_DIR (build/ui-shots).
#pragma once

#include "line_stream.h"
#include "pixels.h"
#include "reference_service.h"
#include "virtual_screen.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>

namespace nestbay::testing {

// The program under test: NESTBAY_DISPLAY_UNDER_TEST names another build of it.
QString displayProgram();

// Stores a new identity in `dataDir`'s prefs.json, as a display that ran there once; its id, or
// an empty text when the file cannot be written.
QString storeDeviceGuid(const QString& dataDir);

// Where a display goes: loopback hosts only, so a test never reaches out.
struct DisplayTarget {
  QString serviceHost;     // "localhost:N"
  QString updateHost;      // "localhost:N"
  QString pictureBaseUrl;  // "https://localhost:N/"
  QString dataDir;
};

// The system's environment with the program drawn offscreen.
QProcessEnvironment offscreenEnvironment();
// `base` pointed at `target`, trusting the test authority.
QProcessEnvironment displayEnvironment(const DisplayTarget& target, QProcessEnvironment base = offscreenEnvironment());

// One run of the program, started at once; its output (both channels) is its log. Killed when
// this goes.
class DisplayProcess {
 public:
  explicit DisplayProcess(const QProcessEnvironment& environment);
  ~DisplayProcess();

  DisplayProcess(const DisplayProcess&) = delete;
  DisplayProcess& operator=(const DisplayProcess&) = delete;

  LineStream& log() { return *log_; }
  QProcess& process() { return process_; }

  // Waits for exactly `line` from index `from` on.
  bool expectLine(const QString& line, std::chrono::milliseconds timeout, qsizetype from = 0);

 private:
  QProcess process_;
  std::unique_ptr<LineStream> log_;
};

struct DisplaySessionOptions {
  bool onScreen = false;     // on a virtual X screen to shoot, else offscreen
  bool knownDevice = true;   // an identity stored and known to the service: straight to the board
  ReferenceServiceOptions service = {};
  QStringList orders = {};   // given to the service before the display starts; each must succeed
};

// The service, then the display against it. Check ready() first; teardown is the other way round.
//
//   DisplaySession session({.onScreen = true});
//   ASSERT_TRUE(session.ready()) << session.errorString().toStdString();
//   ASSERT_TRUE(session.service().waitForLogLine(..., 30s));
//   const QImage shot = session.waitForSteadyShot("name", tile, [](const QImage& s) { ... }, 30s);
class DisplaySession {
 public:
  using Options = DisplaySessionOptions;

  explicit DisplaySession(Options options = {});
  ~DisplaySession();

  DisplaySession(const DisplaySession&) = delete;
  DisplaySession& operator=(const DisplaySession&) = delete;

  bool ready() const { return error_.isEmpty(); }
  QString errorString() const { return error_; }

  ReferenceService& service() { return *service_; }
  // The display; after stopDisplay(), startDisplay() first.
  DisplayProcess& display() { return *display_; }
  LineStream& log() { return display_->log(); }

  // Starts the display (again, after ending the one running): same data folder, so what it stored stays.
  void startDisplay();
  void stopDisplay();

  // Ends the service (the display sees it go); startService() brings it back on the same port.
  void stopService();
  bool startService();

  QString guid() const { return guid_; }
  QString dataDir() const { return data_.path(); }

  // A screenshot as build/ui-shots/<name>.png; a null image when not on a screen.
  QImage shoot(const QString& name) const;
  // Screenshots until one shows what `shows` looks for, the last one either way.
  QImage waitForShot(const QString& name, const std::function<bool(const QImage&)>& shows,
                     std::chrono::milliseconds timeout) const;
  // Screenshots until what the test looks at has settled: `shows` has held, and `area` has not
  // changed, in every shot over longer than `quiet` (a fade, an item opening, a line fading in is
  // over). An empty `area` leaves the pixels out, for a part where something keeps moving. The last
  // shot either way; one that never settled fails the test.
  QImage waitForSteadyShot(const QString& name, const QRect& area, const std::function<bool(const QImage&)>& shows,
                           std::chrono::milliseconds timeout,
                           std::chrono::milliseconds quiet = std::chrono::milliseconds(1500)) const;

  // Whether everything the display sent before now has reached the service: a ping pushed to it
  // and its pong back, which the display sends in turn on the same link.
  bool caughtUp(std::chrono::milliseconds timeout);

 private:
  std::unique_ptr<VirtualScreen> screen_;
  QTemporaryDir data_;
  QString guid_;
  ReferenceServiceOptions serviceOptions_;
  std::unique_ptr<ReferenceService> service_;
  std::unique_ptr<DisplayProcess> display_;
  QString error_;
};

// A test on a virtual screen against the service, its display showing the household's board;
// skipped where the screen's tools are missing. Name it per suite: `using BillsEndToEnd = OnScreenTest;`.
class OnScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!VirtualScreen::toolsInstalled()) {
      GTEST_SKIP() << VirtualScreen::missingTools;
    }
    session_ = std::make_unique<DisplaySession>(DisplaySessionOptions{.onScreen = true});
    ASSERT_TRUE(session_->ready()) << session_->errorString().toStdString();
  }

  DisplaySession& session() { return *session_; }

 private:
  std::unique_ptr<DisplaySession> session_;
};

}  // namespace nestbay::testing
