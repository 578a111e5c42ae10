// The real program, run from an install made of a copy of its bundle, updated by the reference
// service's update host: a build whose app library is broken rolls back by itself and the old
// build connects again; a good build is switched to and kept.
#include "build_layout.h"
#include "display_session.h"
#include "supervisor.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdio>
#include <random>

#include <signal.h>

namespace nestbay::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

fs::path fsPath(const QString& path) { return fs::path(path.toStdString()); }

// Each test gets its own install in a temporary folder: build 3 linked from the bundle, the
// pointer naming it, and a data folder holding the device's id. publish() makes the next build,
// start() brings up the service and the display, and the tests then judge by the logs of both and
// by the pointer and state left in the install.
class UpdateEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.isValid());
    bundle_ = QFileInfo(displayProgram()).absolutePath();
    root_ = folder_.filePath("P");
    std::string error;
    ASSERT_TRUE(builds::linkBuild(fsPath(bundle_), builds::buildFolder(fsPath(root_), 3), &error)) << error;
    ASSERT_TRUE(builds::switchPointer(fsPath(root_), 3, nullptr));
    ASSERT_TRUE(QDir().mkpath(folder_.filePath("data")));
    // The id has to exist before start(), which hands it to the service as a known device and
    // gives the display the same data folder.
    guid_ = storeDeviceGuid(folder_.filePath("data"));
    ASSERT_FALSE(guid_.isEmpty());
  }

  // The build the update host publishes as build 4: the bundle, its app library spoilt when asked.
  QString publish(bool brokenApp) {
    const QString published = folder_.filePath("published");
    std::string error;
    EXPECT_TRUE(builds::linkBuild(fsPath(bundle_), fsPath(published), &error)) << error;
    if (brokenApp) {
      // The published folder is made of links, so writing through the old name could change the
      // bundle's own library. Removing the name first makes the next open create a separate file.
      QFile::remove(published + "/data/app.so");
      QFile app(published + "/data/app.so");
      EXPECT_TRUE(app.open(QIODevice::WriteOnly));
      app.write("not a library at all");
    }
    return published;
  }

  // Starts the service publishing `published` (signed with the seed in signingKey when given) and
  // the display from the install's pointer, trusting updateKey when given.
  void start(const QString& published, const QString& signingKey = {}, const QString& updateKey = {}) {
    QStringList arguments = {"--update-bundle", published};
    if (!signingKey.isEmpty()) {
      arguments << "--update-signing-key" << signingKey;
    }
    service_ = std::make_unique<ReferenceService>(
        ReferenceServiceOptions{.knownDevices = {guid_}, .extraArguments = arguments});
    ASSERT_TRUE(service_->isRunning()) << service_->errorString().toStdString();
    // The port is known only from the service's log, so the display cannot be configured before
    // this line has come. A line ending in "port 40123" gives "40123".
    const auto portLine = service_->waitForLogLine(QStringLiteral("update host on port"), 10s);
    ASSERT_TRUE(portLine);
    const QString port = QRegularExpression(QStringLiteral("port (\\d+)")).match(*portLine).captured(1);
    // The display is launched through the install's pointer, not from a fixed build folder, so a
    // later start picks up whatever build the pointer names by then. The variable is set in the
    // test's own environment and taken back once the process object exists.
    qputenv("NESTBAY_DISPLAY_UNDER_TEST", QFile::encodeName(root_ + "/current/nestbay_display"));
    QProcessEnvironment env = displayEnvironment({.serviceHost = service_->hostAndPort(),
                                                  .updateHost = QStringLiteral("localhost:") + port,
                                                  .pictureBaseUrl = service_->pictureBaseUrl(),
                                                  .dataDir = folder_.filePath("data")});
    // The program must begin as its own supervisor even when the test's environment carries this
    // variable.
    env.remove(builds::kSupervisedVariable);
    if (!updateKey.isEmpty()) {
      env.insert(QStringLiteral("NESTBAY_UPDATE_KEY"), updateKey);
    }
    display_ = std::make_unique<DisplayProcess>(env);
    qunsetenv("NESTBAY_DISPLAY_UNDER_TEST");
  }

  void TearDown() override {
    // The display goes first, so it is gone before its service is. Tests also call this between
    // two runs; resetting an empty pointer does nothing, so the framework's own call afterwards
    // does no harm.
    display_.reset();
    service_.reset();
  }

  // The service's log index of the next connection of our display from `from` on.
  std::optional<qsizetype> waitForConnection(qsizetype from, std::chrono::milliseconds timeout) {
    const auto line = service_->waitForLogLine(QStringLiteral(" connected (display"), timeout, from);
    if (!line) {
      return std::nullopt;
    }
    // The result points just past the line found: a connection logged at index 12 gives 13.
    // Passing it as the next from skips that connection, so only a later one can satisfy the wait.
    return service_->logLines().lastIndexOf(*line) + 1;
  }

  QTemporaryDir folder_;
  QString bundle_;
  QString root_;
  QString guid_;
  std::unique_ptr<ReferenceService> service_;
  std::unique_ptr<DisplayProcess> display_;
};

// The connection before the order proves that build 3 worked, and the wait after the rollback
// starts at first so that it cannot count that one again. The rollback line is matched whole,
// which ties down the exit code and both build numbers.
TEST_F(UpdateEndToEnd, ABuildWhoseAppCannotLoadRollsBackAndTheOldBuildReconnects) {
  start(publish(/*brokenApp=*/true));
  const std::optional<qsizetype> first = waitForConnection(0, 60s);
  ASSERT_TRUE(first) << display_->log().lines().join('\n').toStdString();
  ASSERT_TRUE(service_->sendOrder(QStringLiteral("command updateBoard")));

  const auto rolledBack = display_->log().waitFor(
      [](const QString& line) {
        return line ==
               QStringLiteral("Self-update: build 4 failed its trial (it ended with exit code 1); back to build 3");
      },
      120s);
  ASSERT_TRUE(rolledBack) << display_->log().lines().join('\n').toStdString();
  EXPECT_TRUE(display_->log().lines().contains(QStringLiteral("Failed to create view controller.")));
  const std::optional<qsizetype> again = waitForConnection(*first, 120s);
  EXPECT_TRUE(again) << display_->log().lines().join('\n').toStdString();
  EXPECT_EQ(builds::currentBuild(fsPath(root_)), 3);
  EXPECT_EQ(builds::readState(fsPath(root_)).failed, std::set<builds::Build>{4});
  EXPECT_EQ(display_->process().state(), QProcess::Running);  // the supervisor never ended
}

TEST_F(UpdateEndToEnd, AGoodBuildIsSwitchedToAndKeptOnceItConnects) {
  start(publish(/*brokenApp=*/false));
  const std::optional<qsizetype> first = waitForConnection(0, 60s);
  ASSERT_TRUE(first) << display_->log().lines().join('\n').toStdString();
  ASSERT_TRUE(service_->sendOrder(QStringLiteral("command updateBoard")));

  const auto kept = display_->log().waitFor(
      [](const QString& line) { return line == QStringLiteral("Self-update: build 4 passed its trial"); }, 120s);
  ASSERT_TRUE(kept) << display_->log().lines().join('\n').toStdString();
  // The trial line is in the display's log and the connection in the service's. They come from
  // separate processes, so the second may need a moment more.
  EXPECT_TRUE(waitForConnection(*first, 10s));
  EXPECT_EQ(builds::currentBuild(fsPath(root_)), 4);
  const builds::State state = builds::readState(fsPath(root_));
  EXPECT_FALSE(state.trial.has_value());
  EXPECT_EQ(state.previous, 3);
  // The running build was never written to: build 3 is still the bundle as built.
  QFile built(bundle_ + "/data/build_number");
  QFile kept3(root_ + "/builds/3/data/build_number");
  ASSERT_TRUE(built.open(QIODevice::ReadOnly) && kept3.open(QIODevice::ReadOnly));
  EXPECT_EQ(kept3.readAll(), built.readAll());
}

// Each round makes a new install, orders an update, kills the supervisor after a random time and
// starts again from what is left on disk. The restart must reach the service whether the pointer
// still names build 3 or already build 4.
TEST_F(UpdateEndToEnd, KilledAtAnyMomentOfAnUpdateItStartsAgainOnAWholeBuild) {
  const QString published = publish(/*brokenApp=*/false);
  // A fixed seed repeats the same delays on the same standard library, so a failing round can be
  // run again.
  std::mt19937 random(1218);
  const int rounds = qEnvironmentVariableIntValue("NB_UPDATE_KILL_ROUNDS") > 0
                         ? qEnvironmentVariableIntValue("NB_UPDATE_KILL_ROUNDS")
                         : 5;
  for (int round = 0; round < rounds; ++round) {
    SCOPED_TRACE(round);
    // Clears build 4, its state and any half-made folder of the round before. The data folder lies
    // outside and keeps the device's id.
    QDir(root_).removeRecursively();
    std::string error;
    ASSERT_TRUE(builds::linkBuild(fsPath(bundle_), builds::buildFolder(fsPath(root_), 3), &error)) << error;
    ASSERT_TRUE(builds::switchPointer(fsPath(root_), 3, nullptr));

    start(published);
    ASSERT_TRUE(waitForConnection(0, 60s));
    ASSERT_TRUE(service_->sendOrder(QStringLiteral("command updateBoard")));
    // Somewhere in building, the 5 s before the restart, switching, the new build's start or its
    // confirmation.
    QTest::qWait(std::uniform_int_distribution<int>(0, 9000)(random));
    const qint64 supervisor = display_->process().processId();
    ASSERT_GT(supervisor, 0);  // still running; never a signal to our own process group
    ::kill(static_cast<pid_t>(supervisor), SIGKILL);
    TearDown();

    const std::optional<builds::Build> pointed = builds::currentBuild(fsPath(root_));
    // An empty optional equals neither number, so an install whose pointer names no build fails
    // here too.
    ASSERT_TRUE(pointed == 3 || pointed == 4);
    std::printf("round %d: killed on build %lld%s\n", round, static_cast<long long>(*pointed),
                builds::readState(fsPath(root_)).trial ? " on trial" : "");
    start(published);
    EXPECT_TRUE(waitForConnection(0, 60s)) << display_->log().lines().join('\n').toStdString();
    EXPECT_FALSE(QFileInfo::exists(root_ + "/builds/.4.new"));  // an unfinished build never counts
    TearDown();
  }
}

TEST_F(UpdateEndToEnd, ASignedBuildInstallsOnlyUnderTheKeyItWasSignedWith) {
  const QString seedFile = folder_.filePath("seed");
  QFile seed(seedFile);
  ASSERT_TRUE(seed.open(QIODevice::WriteOnly));
  seed.write(QByteArray(32, '\x2a').toBase64());
  seed.close();
  const QString published = publish(/*brokenApp=*/false);

  // The service tells the public key that goes with its seed; any other key refuses the build.
  start(published, seedFile, QByteArray(32, '\x01').toBase64());
  const auto keyLine = service_->waitForLogLine(QStringLiteral("NESTBAY_UPDATE_KEY="), 10s);
  ASSERT_TRUE(keyLine);
  // 19 is the length of "NESTBAY_UPDATE_KEY=". Everything after it is the key, which may itself
  // end in = signs, as base64 does.
  const QString key = keyLine->mid(keyLine->indexOf(QStringLiteral("NESTBAY_UPDATE_KEY=")) + 19).trimmed();
  ASSERT_TRUE(waitForConnection(0, 60s));
  ASSERT_TRUE(service_->sendOrder(QStringLiteral("command updateBoard")));
  const auto refused = display_->log().waitFor(QStringLiteral("Update: build 4 is refused: "), 60s);
  ASSERT_TRUE(refused) << display_->log().lines().join('\n').toStdString();
  EXPECT_TRUE(refused->endsWith(QStringLiteral("its hash list's signature does not verify with NESTBAY_UPDATE_KEY")));
  EXPECT_FALSE(QFileInfo::exists(root_ + "/builds/4"));
  TearDown();

  // The install and data folder are the ones the refusal left behind. That the same build now
  // installs shows that a refusal does not mark it as failed.
  start(published, seedFile, key);
  const std::optional<qsizetype> first = waitForConnection(0, 60s);
  ASSERT_TRUE(first);
  ASSERT_TRUE(service_->sendOrder(QStringLiteral("command updateBoard")));
  const auto kept = display_->log().waitFor(
      [](const QString& line) { return line == QStringLiteral("Self-update: build 4 passed its trial"); }, 120s);
  ASSERT_TRUE(kept) << display_->log().lines().join('\n').toStdString();
  EXPECT_EQ(builds::currentBuild(fsPath(root_)), 4);
}

}  // namespace
}  // namespace nestbay::testing
