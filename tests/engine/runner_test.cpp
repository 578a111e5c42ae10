// The built runner, started as a real process from a folder of its own, as it ships.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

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
    // Files, not pipes: a program the runner starts again inherits them and outlives our end of a pipe.
    const QString out_path = QDir(folder_.path()).filePath("out.txt");
    const QString err_path = QDir(folder_.path()).filePath("err.txt");
    QProcess process;
    process.setStandardOutputFile(out_path);
    process.setStandardErrorFile(err_path);
    process.setProcessEnvironment(environment(mode));
    process.setWorkingDirectory(QDir::tempPath());  // not the program folder: paths come from the executable
    process.start(QDir(folder_.path()).filePath("nestbay_display"), arguments);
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
  const bool second_ran = QTest::qWaitFor([&] { return markerText().contains("run 2"); }, kProcessTimeoutMs);
  ASSERT_TRUE(second_ran) << markerText().toStdString();
  const QStringList expected = {
      "run 1 args=--board|kitchen wall",
      R"(build {"result":"3"})",
      R"(restart {"result":null})",
      "run 2 args=--board|kitchen wall",
  };
  EXPECT_EQ(markerText().split('\n', Qt::SkipEmptyParts), expected);
}

TEST_F(Runner, AnUpdateInstallCutOffIsFinishedBeforeTheAppLoads) {
  installTestApp();
  QDir program(folder_.path());
  // The power went after the journal was written and before the staged file was renamed.
  ASSERT_TRUE(program.mkpath("update/data"));
  const QByteArray build = "4\n";
  QFile staged(program.filePath("update/data/build_number"));
  ASSERT_TRUE(staged.open(QIODevice::WriteOnly));
  staged.write(build);
  staged.close();
  const QByteArray digest = QCryptographicHash::hash(build, QCryptographicHash::Blake2b_512).toBase64();
  QFile journal(program.filePath("update/.installing.json"));
  ASSERT_TRUE(journal.open(QIODevice::WriteOnly));
  journal.write(R"({"build":4,"files":[{"path":"data/build_number","calculatedHash":")" + digest + R"(","length":2}]})");
  journal.close();
  QFile before(markerPath());
  ASSERT_TRUE(before.open(QIODevice::WriteOnly));
  before.write("before\n");
  before.close();

  const Outcome first = run({"--board"}, "restart");
  ASSERT_TRUE(first.finished) << first.err.toStdString();
  EXPECT_EQ(first.exit_code, 0) << first.err.toStdString();
  EXPECT_EQ(readText(program.filePath("data/build_number")), "4\n");
  EXPECT_FALSE(program.exists("update"));

  // The app runs once, in the program started afresh, never in the one that finished the install.
  const bool ran = QTest::qWaitFor([&] { return readText(markerPath()).contains("run 2"); }, kProcessTimeoutMs);
  ASSERT_TRUE(ran) << readText(markerPath()).toStdString() << first.out.toStdString();
  EXPECT_EQ(readText(markerPath()).split('\n', Qt::SkipEmptyParts), QStringList({"before", "run 2 args=--board"}));
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
