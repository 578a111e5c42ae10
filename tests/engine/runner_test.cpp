// The built runner, started as a real process from a folder of its own, as it ships.
#include "build_layout.h"
#include "supervisor.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <random>

namespace {

namespace fs = std::filesystem;
namespace builds = nestbay::builds;

constexpr int kProcessTimeoutMs = 60000;

struct Outcome {
  int exit_code = -1;
  bool finished = false;
  QString out;
  QString err;
};

class Runner : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.isValid());
    QDir program(folder_.path());
    ASSERT_TRUE(program.mkpath("lib"));
    ASSERT_TRUE(copyExecutable(QStringLiteral(NB_RUNNER_PATH), program.filePath("nestbay_display")));
    const QDir libraries(QStringLiteral(NB_BUNDLE_LIB_DIR));
    const QStringList shared = libraries.entryList({"*.so"}, QDir::Files);
    ASSERT_FALSE(shared.isEmpty());
    for (const QString& name : shared) {
      ASSERT_TRUE(QFile::copy(libraries.filePath(name), program.filePath("lib/" + name))) << name.toStdString();
    }
  }

  void installTestApp() {
    QDir program(folder_.path());
    ASSERT_TRUE(program.mkpath("data/assets"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(NB_TEST_APP_PATH), program.filePath("data/app.so")));
  }

  static bool copyExecutable(const QString& from, const QString& to) {
    return QFile::copy(from, to) &&
           QFile::setPermissions(to, QFile::permissions(from) | QFile::ExeOwner | QFile::ReadOwner);
  }

  QProcessEnvironment environment(const QString& mode) const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("NB_TEST_APP_MODE", mode);
    env.insert("NB_TEST_APP_MARKER", markerPath());
    return env;
  }

  static QString readText(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
  }

  QString markerPath() const { return QDir(folder_.path()).filePath("marker.txt"); }

  Outcome run(const QStringList& arguments, const QString& mode = QString()) {
    return runProgram(QDir(folder_.path()).filePath("nestbay_display"), arguments, environment(mode), folder_.path());
  }

  // Runs `program` to its end; its output goes to out.txt and err.txt in `outputDir`.
  static Outcome runProgram(const QString& program, const QStringList& arguments, const QProcessEnvironment& env,
                            const QString& outputDir) {
    // Files, not pipes: a program the runner starts again inherits them and outlives our end of a pipe.
    const QString out_path = QDir(outputDir).filePath("out.txt");
    const QString err_path = QDir(outputDir).filePath("err.txt");
    QProcess process;
    process.setStandardOutputFile(out_path);
    process.setStandardErrorFile(err_path);
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(QDir::tempPath());  // not the program folder: paths come from the executable
    process.start(program, arguments);
    Outcome result;
    if (!process.waitForStarted(kProcessTimeoutMs)) {
      ADD_FAILURE() << "runner did not start: " << process.errorString().toStdString();
      return result;
    }
    result.finished = process.waitForFinished(kProcessTimeoutMs);
    if (!result.finished) {
      process.kill();
      process.waitForFinished(kProcessTimeoutMs);
    }
    result.exit_code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = readText(out_path);
    result.err = readText(err_path);
    return result;
  }

  QTemporaryDir folder_;
};

TEST_F(Runner, WithoutTheAppLibraryExitsWithOne) {
  const Outcome result = run({});
  ASSERT_TRUE(result.finished);
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_TRUE(result.err.split('\n').contains("Failed to create view controller.")) << result.err.toStdString();
}

TEST_F(Runner, ShowsTheWindowAfterTheFirstFrameAndExitsCleanly) {
  installTestApp();
  const Outcome result = run({"--alpha", "two words"}, "show_and_quit");
  ASSERT_TRUE(result.finished) << result.err.toStdString();
  EXPECT_EQ(result.exit_code, 0) << result.err.toStdString();
  // The entry ran with the window hidden; the runner showed it afterwards; the window manager
  // plug-in, registered before the entry ran, answered once it was shown.
  const QStringList expected = {"entry visible=0 args=--alpha|two words", "shown", R"(ready {"result":null})"};
  EXPECT_EQ(result.out.split('\n', Qt::SkipEmptyParts), expected)
      << result.out.toStdString() << result.err.toStdString();
}

TEST_F(Runner, RestartStartsTheProgramAgainWithItsArguments) {
  installTestApp();
  const Outcome first = run({"--board", "kitchen wall"}, "restart");
  ASSERT_TRUE(first.finished) << first.err.toStdString();
  EXPECT_EQ(first.exit_code, 0) << first.err.toStdString();

  // The second run is detached from us: wait for its line in the marker.
  auto markerText = [&] { return readText(markerPath()); };
  const bool second_ran = QTest::qWaitFor([&] { return markerText().contains("confirm"); }, kProcessTimeoutMs);
  ASSERT_TRUE(second_ran) << markerText().toStdString();
  const QStringList expected = {
      "run 1 args=--board|kitchen wall", R"(build {"result":"3"})",
      R"(restart {"result":null})",      "run 2 args=--board|kitchen wall",
      R"(confirm {"result":false})",  // a folder run in place has no trial
  };
  EXPECT_EQ(markerText().split('\n', Qt::SkipEmptyParts), expected);
}

// The runner in an install: P/builds/<n> side by side and P/current naming the one to start.
class InstalledRunner : public Runner {
 protected:
  void SetUp() override {
    Runner::SetUp();
    installTestApp();
    QFile number(QDir(folder_.path()).filePath("data/build_number"));
    ASSERT_TRUE(number.open(QIODevice::WriteOnly));
    number.write("3\n");
  }

  fs::path root() const { return fs::path(install_.path().toStdString()); }
  QString build(int n) const { return install_.filePath(QStringLiteral("builds/%1").arg(n)); }

  // Build n as a copy of the bundle; broken: its app library is not one.
  void addBuild(int n, bool broken = false) {
    std::string error;
    ASSERT_TRUE(builds::linkBuild(fs::path(folder_.path().toStdString()), fs::path(build(n).toStdString()), &error))
        << error;
    if (broken) {
      const QString app = build(n) + "/data/app.so";
      QFile::remove(app);
      QFile garbage(app);
      ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
      garbage.write("not a library");
    }
  }

  // Builds 3 and 4 (4 broken or not), the pointer on 3, and the test app set to switch to 4 when
  // it restarts: an update about to happen.
  void installUpdateFrom3To4(bool broken) {
    addBuild(3);
    addBuild(4, broken);
    ASSERT_TRUE(builds::switchPointer(root(), 3, nullptr));
    switchTo4_ = true;
  }

  // The environment of a start through the install's pointer: not under a supervisor yet.
  QProcessEnvironment installEnvironment(const QString& mode) const {
    QProcessEnvironment env = environment(mode);
    env.remove(builds::kSupervisedVariable);
    if (switchTo4_) {
      env.insert("NB_TEST_APP_SWITCH_TO", "4");
    }
    return env;
  }

  Outcome runInstalled(const QString& mode) {
    return runProgram(install_.filePath("current/nestbay_display"), {"--board"}, installEnvironment(mode),
                      install_.path());
  }

  QStringList marker() const { return readText(markerPath()).split('\n', Qt::SkipEmptyParts); }

  QTemporaryDir install_;

 private:
  bool switchTo4_ = false;
};

TEST_F(InstalledRunner, ABuildWhoseAppCannotLoadIsRolledBackAndTheOldBuildRuns) {
  installUpdateFrom3To4(/*broken=*/true);

  const Outcome result = runInstalled("restart");
  ASSERT_TRUE(result.finished) << result.out.toStdString() << result.err.toStdString();
  EXPECT_EQ(result.exit_code, 0) << result.out.toStdString() << result.err.toStdString();
  // The supervisor writes to standard output, the plug-in in the display to standard error.
  const QStringList out = result.out.split('\n', Qt::SkipEmptyParts);
  EXPECT_TRUE(result.err.split('\n').contains("Self-update: build 4 is on trial")) << result.err.toStdString();
  EXPECT_TRUE(out.contains("Self-update: build 4 failed its trial (it ended with exit code 1); back to build 3"))
      << result.out.toStdString();
  EXPECT_TRUE(result.err.split('\n').contains("Failed to create view controller.")) << result.err.toStdString();
  // Build 3 ran again and, not on trial, had nothing to confirm.
  EXPECT_EQ(marker(), QStringList({"run 1 args=--board", R"(build {"result":"3"})", R"(restart {"result":null})",
                                   "run 2 args=--board", R"(confirm {"result":false})"}));
  EXPECT_EQ(builds::currentBuild(root()), 3);
  const builds::State state = builds::readState(root());
  EXPECT_EQ(state.failed, std::set<builds::Build>{4});
  EXPECT_FALSE(state.trial.has_value());
}

TEST_F(InstalledRunner, AGoodBuildIsSwitchedToAndKeptOnceItConfirms) {
  installUpdateFrom3To4(/*broken=*/false);
  addBuild(2);  // older than the one before: removed at the next start

  const Outcome result = runInstalled("restart");
  ASSERT_TRUE(result.finished) << result.out.toStdString() << result.err.toStdString();
  EXPECT_EQ(result.exit_code, 0) << result.out.toStdString() << result.err.toStdString();
  EXPECT_EQ(marker(), QStringList({"run 1 args=--board", R"(build {"result":"3"})", R"(restart {"result":null})",
                                   "run 2 args=--board", R"(confirm {"result":true})"}));
  EXPECT_TRUE(result.err.contains("Self-update: build 4 passed its trial")) << result.err.toStdString();
  EXPECT_EQ(builds::currentBuild(root()), 4);
  const builds::State state = builds::readState(root());
  EXPECT_FALSE(state.trial.has_value());
  EXPECT_EQ(state.previous, 3);
  EXPECT_EQ(state.highest, 4);
  EXPECT_EQ(QDir(install_.filePath("builds")).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden),
            QStringList({"3", "4"}));
}

TEST_F(InstalledRunner, ASingleFolderInstallBecomesABuildAndStillStartsFromItsOldPath) {
  const QString single = install_.filePath("opt");
  std::string error;
  ASSERT_TRUE(builds::linkBuild(fs::path(folder_.path().toStdString()), fs::path(single.toStdString()), &error))
      << error;
  QProcess process;
  process.setProcessEnvironment(installEnvironment("show_and_quit"));
  process.setStandardOutputFile(install_.filePath("out.txt"));
  process.start(single + "/nestbay_display", {});
  ASSERT_TRUE(process.waitForStarted(kProcessTimeoutMs) && process.waitForFinished(kProcessTimeoutMs));
  EXPECT_EQ(process.exitCode(), 0) << readText(install_.filePath("out.txt")).toStdString();
  EXPECT_TRUE(readText(install_.filePath("out.txt")).contains("shown"));
  const fs::path opt(single.toStdString());
  EXPECT_EQ(builds::currentBuild(opt), 3);
  EXPECT_TRUE(fs::is_symlink(opt / "nestbay_display"));
  EXPECT_FALSE(fs::exists(opt / "data"));
  EXPECT_TRUE(fs::exists(opt / "builds/3/data/app.so"));

  // Started again through the old path, it runs the build without moving anything.
  process.start(single + "/nestbay_display", {});
  ASSERT_TRUE(process.waitForStarted(kProcessTimeoutMs) && process.waitForFinished(kProcessTimeoutMs));
  EXPECT_EQ(process.exitCode(), 0);
  EXPECT_EQ(builds::currentBuild(opt), 3);
}

TEST_F(InstalledRunner, KilledAtAnyMomentOfSwitchingOrConfirmingItStartsOnAWholeBuild) {
  std::mt19937 random(20261218);
  const int rounds =
      qEnvironmentVariableIntValue("NB_KILL_ROUNDS") > 0 ? qEnvironmentVariableIntValue("NB_KILL_ROUNDS") : 100;
  for (int round = 0; round < rounds; ++round) {
    SCOPED_TRACE(round);
    QDir(install_.path()).removeRecursively();
    QDir().mkpath(install_.path());
    QFile::remove(markerPath());
    installUpdateFrom3To4(/*broken=*/round % 2 == 1);

    QProcess process;
    process.setProcessEnvironment(installEnvironment("restart"));
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(install_.filePath("current/nestbay_display"), {});
    ASSERT_TRUE(process.waitForStarted(kProcessTimeoutMs));
    QTest::qWait(std::uniform_int_distribution<int>(0, 900)(random));
    process.kill();  // SIGKILL, when it still runs
    process.waitForFinished(kProcessTimeoutMs);
    // The display under it ends with it; wait until nothing of the round runs any more.
    QTest::qWait(50);

    const std::optional<builds::Build> pointed = builds::currentBuild(root());
    ASSERT_TRUE(pointed == 3 || pointed == 4);
    const Outcome again = runInstalled("show_and_quit");
    ASSERT_TRUE(again.finished);
    EXPECT_EQ(again.exit_code, 0) << again.out.toStdString() << again.err.toStdString();
    EXPECT_TRUE(again.out.contains("shown")) << again.out.toStdString();
    const std::optional<builds::Build> after = builds::currentBuild(root());
    EXPECT_TRUE(after == 3 || (after == 4 && round % 2 == 0)) << *after;
  }
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
