// The self-update driver against an HTTPS update host of the tests' own on loopback, building the
// new build beside the running one in a copy of an install. Network answers are real; every wait
// of the program's own (the 5 s before the restart, deadlines, the six-hourly check) is virtual.

#include "app_test.h"
#include "build_layout.h"
#include "common/appearance.h"
#include "common/main_page.h"
#include "common/server/guid.h"
#include "common/server/web_socket.h"
#include "common/update_download.h"
#include "common/updater.h"
#include "fake_messenger.h"
#include "title_bar/title_bar.h"
#include "update_host.h"
#include "update_installer.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <future>

#include <sodium.h>
#include <sys/resource.h>

namespace nestbay {
namespace {

using testing::AppTest;
using testing::FakeMessenger;
using testing::SilentHost;
using testing::UpdateHost;

const QString kArchivePath = QStringLiteral("/files/update/app_archive.json");
const QString kBuildPath = QStringLiteral("/files/update/4");

// Runs a task on and keeps its result when it ends.
template <class T>
Task<void> keepResult(Task<T> task, std::optional<T>* result) {
  // The task is a by-value parameter, so it lives in this coroutine's frame until it ends. The
  // result is a bare pointer: the caller's optional has to outlive the detached coroutine.
  T value = co_await task;
  result->emplace(std::move(value));
}

// The hash list's form of a digest: BLAKE2b with 64 bytes of output, written as base64.
QString digest(const QByteArray& bytes) {
  return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Blake2b_512).toBase64());
}

QByteArray readFile(const QString& path) {
  QFile file(path);
  // A file that cannot be opened gives a marker instead of empty bytes, so a comparison can tell a
  // missing file from an empty one.
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Returns nothing because ASSERT_TRUE needs a void function. A failed assertion leaves this helper
// only; the calling test is marked failed but runs on.
void writeFile(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
  file.write(bytes);
}

// Every file under a folder, relative and "/" separated, with its contents.
QMap<QString, QByteArray> tree(const QString& root) {
  QMap<QString, QByteArray> files;
  // Hidden files are included so that leftovers with a dot name show up in a comparison. Empty
  // folders do not, since files alone are collected. The map sorts by path, so the order in which
  // the folder is read does not matter.
  QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    files.insert(QDir(root).relativeFilePath(path), readFile(path));
  }
  return files;
}

// One entry of the update archive. The build number in shortVersion decides whether the entry is
// newer; version is the text shown to people. Each message becomes one change, from which the
// release notes are made.
Json item(const char* version, int build, const QString& url, std::vector<const char*> messages = {},
          const char* platform = "linux") {
  Json changes = Json::array();
  for (const char* message : messages) {
    changes.push_back({{"type", nullptr}, {"message", message}});
  }
  return {{"version", version}, {"shortVersion", build},    {"changes", changes},  {"date", "2026-12-01"},
          {"mandatory", false}, {"url", url.toStdString()}, {"platform", platform}};
}

QByteArray archive(const std::vector<Json>& items) {
  Json document = {{"appName", "Nestbay Board"}, {"description", "wall display"}, {"items", items}};
  return QByteArray::fromStdString(document.dump());
}

struct Listed {
  QString path;
  QByteArray bytes;
};

// The honest entry for these bytes: the path exactly as given, the digest and the length. Tests
// that need a false entry make this one first and then alter a field.
Json hashEntry(const QString& path, const QByteArray& bytes) {
  return {{"path", path.toStdString()}, {"calculatedHash", digest(bytes).toStdString()}, {"length", bytes.size()}};
}

// The installed program: build 3.
const QMap<QString, QByteArray> kInstalled = {
    {QStringLiteral("nestbay_display"), "runner build 3"},
    {QStringLiteral("data/app.so"), "app build 3"},
    {QStringLiteral("data/assets/images/nestlogo1.png"), "logo"},
};

std::filesystem::path fsPath(const QString& path) { return std::filesystem::path(path.toStdString()); }

// Each test has a real install in a temporary folder, an HTTPS host to fill with answers and a
// fake plug-in that stands for the native side. Two clocks are in play: qWaitFor turns the event
// loop in real time so that network answers arrive, while time.advance moves the program's own
// timers. A test about a deadline therefore first waits until the request or bytes have been seen
// and only then advances.
class UpdateTest : public AppTest {
 public:
  UpdateTest() {
    // The install P: build 3 running, the pointer naming it.
    install = root.filePath(QStringLiteral("P"));
    program = QDir(install).filePath(QStringLiteral("builds/3"));
    for (auto it = kInstalled.cbegin(); it != kInstalled.cend(); ++it) {
      writeFile(QDir(program).filePath(it.key()), it.value());
    }
    // The runner needs its execute bit here, because a test later checks that a downloaded
    // replacement for it is executable too.
    QFile::setPermissions(QDir(program).filePath(QStringLiteral("nestbay_display")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_TRUE(builds::switchPointer(fsPath(install), 3, nullptr));
    plugins.handle(channels::kSelfUpdate, [this](const QString& method, const Json& arguments) -> Json {
      if (method == QLatin1String("getBuildNumber")) {
        return installedBuild.toStdString();
      }
      if (method == QLatin1String("restart")) {
        ++restarts;
        restartArguments = arguments;
        if (arguments.is_object()) {
          // A restart that names a build makes the real switch in the install, but no process is
          // started again. Tests read the pointer and the state afterwards; a restart without
          // arguments is merely counted.
          switched = installer::switchTo(program, arguments["build"].get<qint64>(), [](const QString&) {});
        }
      }
      return nullptr;
    });
    page = std::make_unique<MainPage>();
  }

  // The driver, once its check at creation is over (the host has no archive yet, so it fails).
  Updater& makeUpdater(UpdaterConfig config) {
    host.serve(kArchivePath, {404, {}, -1, 0});
    updater = std::make_unique<Updater>(std::move(config));
    // The updater checks as soon as it exists. Waiting for the failure line shows that this check
    // is over; clearing the requests and logs after it lets a test count from zero without the
    // first check mixing in.
    EXPECT_TRUE(QTest::qWaitFor([this] { return !logs.starting(QStringLiteral("The update archive")).isEmpty(); }));
    host.requests.clear();
    logs.clear();
    return *updater;
  }
  // No key is configured here, so builds install without a signature. The signature test passes
  // its own key.
  Updater& makeUpdater() { return makeUpdater({program, host.hostAndPort(), testing::testCaFile()}); }

  // Turns the event loop until the task ends, for at most 10 s of real time. Virtual time stands
  // still meanwhile, so a task that needs one of the program's timers must not be run this way. On
  // a time-out the test is marked failed and an empty T comes back.
  template <class T>
  T run(Task<T> task) {
    std::optional<T> result;
    keepResult(std::move(task), &result).detach();
    EXPECT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 10000));
    return result.value_or(T{});
  }

  // Serves build 4 with these files listed (the installed ones unless given) and this answer for
  // each file's download.
  QByteArray serveBuild4(const QList<Listed>& listed) {
    host.serve(kArchivePath, archive({item("1.0.3", 4, host.url(kBuildPath), {"Faster clock"})}));
    Json list = Json::array();
    for (const Listed& file : listed) {
      list.push_back(hashEntry(file.path, file.bytes));
      // Works on a copy, since replace changes the string in place. The hash list keeps the path
      // as written while the download uses slashes: "data\app.so" is served at
      // /files/update/4/data/app.so.
      QString urlPath = file.path;
      host.serve(kBuildPath + QLatin1Char('/') + urlPath.replace(QLatin1Char('\\'), QLatin1Char('/')), file.bytes);
    }
    host.serve(kBuildPath + QStringLiteral("/hashes.json"), QByteArray::fromStdString(list.dump()));
    // The same bytes the host serves as hashes.json. The signature test signs them, and a
    // signature over any other spelling of the list would not verify.
    return QByteArray::fromStdString(list.dump());
  }
  // The list comes out in the map's key order: data/app.so is 0, the logo is 1 and nestbay_display
  // is 2. Tests change entries by these numbers, so a new file in kInstalled can shift them.
  static QList<Listed> installedFiles() {
    QList<Listed> files;
    for (auto it = kInstalled.cbegin(); it != kInstalled.cend(); ++it) {
      files.append({QString(it.key()).replace(QLatin1Char('/'), QLatin1Char('\\')), it.value()});
    }
    return files;
  }

  // Starts an update and waits until every file finished or failed.
  bool updateUntilDownloadsEnd() {
    // The spy is set up before the update starts so that the signal cannot be missed. The signal's
    // first argument tells whether every file succeeded. When it is true the restart is still to
    // come: the test has to advance kRestartDelay for it.
    QSignalSpy ended(updater.get(), &Updater::progressEnded);
    updater->update().detach();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !ended.isEmpty(); }, 10000));
    return !ended.isEmpty() && ended.first().first().toBool();
  }

  LoadingOverlay* overlay() { return page->overlay(); }
  // Where build 4 is put together before it gets its final name. The folder must be gone both
  // after a finished build and after a failed one.
  QString newBuild() const { return QDir(install).filePath(QStringLiteral("builds/.4.new")); }
  QString build4() const { return QDir(install).filePath(QStringLiteral("builds/4")); }
  QStringList entries() const { return updater->progress()->entries(); }

  // Members are destroyed from the last to the first, so the updater goes before the page, the
  // plug-in, the host and the folder it works with.
  QTemporaryDir root;
  QString install;
  QString program;  // the running build
  UpdateHost host;
  FakeMessenger plugins;
  QString installedBuild = QStringLiteral("3");
  int restarts = 0;
  Json restartArguments;
  bool switched = false;
  std::unique_ptr<MainPage> page;
  std::unique_ptr<Updater> updater;
};

// Creation itself makes the first request. Each count is awaited before the clock moves on,
// because the answers come over a real socket and an interval must not be advanced while the
// request before it is still outstanding.
TEST_F(UpdateTest, ChecksAtCreationAndEverySixHours) {
  host.serve(kArchivePath, archive({item("1.0.2", 3, host.url(kBuildPath))}));
  updater = std::make_unique<Updater>(UpdaterConfig{program, host.hostAndPort(), testing::testCaFile()});
  ASSERT_TRUE(QTest::qWaitFor([this] { return host.requests.count(kArchivePath) == 1; }));
  time.advance(Updater::kCheckInterval);
  ASSERT_TRUE(QTest::qWaitFor([this] { return host.requests.count(kArchivePath) == 2; }));
  time.advance(Updater::kCheckInterval);
  EXPECT_TRUE(QTest::qWaitFor([this] { return host.requests.count(kArchivePath) == 3; }));
}

TEST_F(UpdateTest, TheInstalledBuildIsNoUpdate) {
  makeUpdater();
  // A Windows build is newer but not for this platform.
  host.serve(kArchivePath,
             archive({item("1.0.2", 3, host.url(kBuildPath)), item("9.0", 9, host.url(kBuildPath), {}, "windows")}));
  const DataUpdate info = run(updater->checkForUpdates());
  // This is the answer for no update: an empty new version, an empty build number and the 1970
  // date. A check that ran out of time gives the same text, so the service cannot tell the two
  // apart from it.
  EXPECT_EQ(
      info.getMap().dump(),
      R"({"displayId":0,"currentVersion":"1.0.2","newVersion":"","buildNumber":"","releaseNotes":"[]","updateRequired":false,"date":"1970-01-01"})");
  EXPECT_EQ(updater->updateNotice(), "");

  // run() needs a value to store, so a small coroutine awaits the update and returns true. The
  // updater is passed as a parameter, which is kept in the coroutine's frame; a capture would stay
  // in the lambda object instead.
  run([](Updater* u) -> Task<bool> {
    co_await u->update();
    co_return true;
  }(updater.get()));
  EXPECT_FALSE(overlay()->shown());
  EXPECT_TRUE(entries().isEmpty());
  // One archive request comes from the check and one from update(), which looks again for itself.
  // Both stop there because no item is newer than build 3 for this platform.
  EXPECT_EQ(host.requests, QStringList({kArchivePath, kArchivePath}));  // no hash list, no file

  // The service's "getVersion" gets the same answer.
  setUpdater(updater.get());
  GUID::getGuid();
  // The id appears as displayId in the answer below, where the direct check above still gave 0.
  displayData().id = 12;
  ws().connect().detach();
  time.advance(milliseconds(500));
  // Drops what connecting has sent, so that the list below holds the answer to getVersion alone.
  channel().sent.clear();
  channel().push(QStringLiteral(R"({"type":"command","action":"getVersion","userId":7,"returnDeviceId":"abc"})"));
  ASSERT_TRUE(QTest::qWaitFor([this] { return !channel().sent.isEmpty(); }));
  // The numeric userId 7 comes back as the text "7", and returnDeviceId comes back as deviceId.
  EXPECT_EQ(
      channel().sent,
      QStringList{QStringLiteral(
          R"({"object":"clientWS","type":"command","userId":"7","deviceId":"abc","action":"get_version_response","data":{"displayId":12,"currentVersion":"1.0.2","newVersion":"","buildNumber":"","releaseNotes":"[]","updateRequired":false,"date":"1970-01-01"}})")});
}

// The archive holds builds 4, 4 and 2 in that order. The second 4 must win over the first, and the
// last item must not win merely by its place, since its build is older.
TEST_F(UpdateTest, OfEqualBuildsTheLaterItemIsChosenWithItsNotes) {
  makeUpdater();
  Json later = item("1.0.4", 4, host.url(kBuildPath), {"Faster clock", "Fewer \"taps\""});
  later["mandatory"] = true;
  later["date"] = "2026-12-15";
  host.serve(kArchivePath, archive({item("1.0.3", 4, host.url(kBuildPath), {"first"}), later,
                                    item("1.0.1", 2, host.url(kBuildPath))}));
  // An empty hash list is enough for the check to report the build; a missing one makes the check
  // fail, as the test with the ugly hosts shows.
  host.serve(kBuildPath + QStringLiteral("/hashes.json"), "[]");
  QSignalSpy notice(updater.get(), &Updater::updateNoticeChanged);

  const DataUpdate info = run(updater->checkForUpdates());
  EXPECT_EQ(info.newVersion, "1.0.4");
  EXPECT_EQ(info.buildNumber, "4");
  // The notes are a JSON array kept as text, so the quotes inside a message stay escaped.
  EXPECT_EQ(info.releaseNotes, R"(["Faster clock","Fewer \"taps\""])");
  EXPECT_TRUE(info.updateRequired);
  EXPECT_EQ(info.date, "2026-12-15");
  EXPECT_EQ(updater->updateNotice(), "Updates Available");

  run(updater->checkForUpdates());
  EXPECT_EQ(notice.count(), 1);  // set once, never reset
}

// Every listed hash equals that of the running build's file, so the host sees requests for the
// archive and the hash list and none for a file. The build is still put together and switched to.
TEST_F(UpdateTest, ANewerBuildWhoseFilesAllMatchDownloadsNothingAndRestarts) {
  makeUpdater();
  serveBuild4(installedFiles());
  EXPECT_TRUE(updateUntilDownloadsEnd());

  EXPECT_EQ(entries(),
            QStringList({"STARTING UPDATE", "UPDATE COMPLETE", "The Nestbay board will restart in 5 seconds"}));
  EXPECT_EQ(updater->progress()->state(), UpdateProgress::State::Entries);
  EXPECT_TRUE(overlay()->shown());
  EXPECT_EQ(overlay()->content(), updater->progress());
  EXPECT_EQ(host.requests, QStringList({kArchivePath, kBuildPath + "/hashes.json"}));
  // Build 4 is the running build's files, linked rather than copied.
  EXPECT_EQ(tree(build4()), kInstalled);
  // True only when both names lead to the same file on disk; equal contents in a copy would not
  // pass.
  EXPECT_TRUE(std::filesystem::equivalent(fsPath(QDir(build4()).filePath("data/app.so")),
                                          fsPath(QDir(program).filePath("data/app.so"))));

  // One millisecond short of the delay nothing may happen, and the last one triggers the restart.
  // This pins the delay from both sides.
  time.advance(Updater::kRestartDelay - milliseconds(1));
  EXPECT_EQ(restarts, 0);
  time.advance(milliseconds(1));
  EXPECT_EQ(restarts, 1);
  EXPECT_EQ(restartArguments.dump(), R"({"build":4})");
  EXPECT_TRUE(switched);
}

TEST_F(UpdateTest, TheNewBuildIsPutTogetherBesideTheRunningOneAndSwitchedToOnTrial) {
  makeUpdater();
  QList<Listed> listed4 = installedFiles();
  listed4[2].bytes = "runner build 4";  // nestbay_display: replaced, stays executable
  // A backslash path with a new folder and a space in the name covers the separator change, the
  // making of folders and the escaping of the address in one file.
  listed4.append({QStringLiteral("data\\lib\\new plugin.so"), "a file build 4 adds"});
  serveBuild4(listed4);

  ASSERT_TRUE(updateUntilDownloadsEnd());
  const QStringList shown = entries();
  EXPECT_EQ(shown.first(), "STARTING UPDATE");
  // The file names are counted, not compared by place; only the first line and the last two have
  // fixed positions.
  EXPECT_EQ(shown.count("nestbay_display"), 1);
  EXPECT_EQ(shown.count("data\\lib\\new plugin.so"), 1);
  EXPECT_EQ(shown.mid(shown.size() - 2),
            QStringList({"UPDATE COMPLETE", "The Nestbay board will restart in 5 seconds"}));
  EXPECT_EQ(host.requests.count(kBuildPath + "/data/app.so"), 0);
  // The host records the decoded path, so the space appears as a space and not as %20.
  EXPECT_EQ(host.requests.count(kBuildPath + "/data/lib/new plugin.so"), 1);
  QMap<QString, QByteArray> expected = kInstalled;
  expected["nestbay_display"] = "runner build 4";
  expected["data/lib/new plugin.so"] = "a file build 4 adds";
  EXPECT_EQ(tree(build4()), expected);
  EXPECT_TRUE(QFileInfo(QDir(build4()).filePath("nestbay_display")).isExecutable());
  // The running build is never written to, though build 4 started as links to its files.
  EXPECT_EQ(tree(program), kInstalled);
  EXPECT_FALSE(QFileInfo::exists(newBuild()));
  // A finished build is not yet the current one. The pointer moves with the restart, so until then
  // a fresh start would still run build 3.
  EXPECT_EQ(builds::currentBuild(fsPath(install)), 3);

  time.advance(Updater::kRestartDelay);
  ASSERT_EQ(restarts, 1);
  EXPECT_TRUE(switched);
  EXPECT_EQ(builds::currentBuild(fsPath(install)), 4);
  const builds::State state = builds::readState(fsPath(install));
  // The switch leaves build 4 on trial and keeps 3 as the build to go back to.
  EXPECT_EQ(state.trial, 4);
  EXPECT_EQ(state.previous, 3);
}

TEST_F(UpdateTest, TwoThousandChangedFilesInstallUnderALowOpenFileLimit) {
  makeUpdater();
  QList<Listed> listed4 = installedFiles();
  for (int i = 0; i < 2000; ++i) {
    // Each file has its own contents, so bytes that end up under the wrong name would be noticed:
    // file 1999 holds "1999" fifty times, 200 bytes.
    listed4.append({QStringLiteral("data\\many\\file %1.txt").arg(i), QByteArray::number(i).repeated(50)});
  }
  serveBuild4(listed4);
  rlimit before{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &before), 0);
  rlimit low = before;
  // Far fewer open files than the 2000 downloads, so keeping a file open for each of them at once
  // would fail. Lowering the soft limit alone means it can be raised again without special rights.
  low.rlim_cur = 256;
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
  QSignalSpy ended(updater.get(), &Updater::progressEnded);
  updater->update().detach();
  // The outcome is kept in a variable because the limit has to be restored before anything is
  // asserted: a failed ASSERT would return from the test and leave the whole process at 256 files.
  const bool done = QTest::qWaitFor([&] { return !ended.isEmpty(); }, 120000);
  ::setrlimit(RLIMIT_NOFILE, &before);
  ASSERT_TRUE(done);
  EXPECT_TRUE(ended.first().first().toBool()) << logs.lines().mid(0, 5).join('\n').toStdString();
  EXPECT_EQ(tree(build4()).size(), kInstalled.size() + 2000);
  EXPECT_EQ(readFile(QDir(build4()).filePath("data/many/file 1999.txt")), QByteArray("1999").repeated(50));
}

TEST_F(UpdateTest, ABuildThatFailedItsTrialHereIsNotInstalledAgainButStillReported) {
  makeUpdater();
  builds::State state;
  state.failed = {4};
  // Written after the updater was created, so the test passes only if the list of failed builds is
  // read when an update is asked for and not once at the start.
  ASSERT_TRUE(builds::writeState(fsPath(install), state, nullptr));
  serveBuild4(installedFiles());

  const DataUpdate info = run(updater->checkForUpdates());
  EXPECT_EQ(info.buildNumber, "4");
  run([](Updater* u) -> Task<bool> {
    co_await u->update();
    co_return true;
  }(updater.get()));
  EXPECT_TRUE(logs.has("Update: build 4 failed its trial on this display; it is not installed again"));
  EXPECT_FALSE(overlay()->shown());
  EXPECT_TRUE(entries().isEmpty());
  EXPECT_FALSE(QFileInfo::exists(build4()));
  EXPECT_EQ(restarts, 0);
}

TEST_F(UpdateTest, AFolderThatIsNotAnInstallIsNotUpdated) {
  // The developer's bundle runs in place: a newer build is reported but not put together.
  program = root.filePath(QStringLiteral("bundle"));
  for (auto it = kInstalled.cbegin(); it != kInstalled.cend(); ++it) {
    writeFile(QDir(program).filePath(it.key()), it.value());
  }
  makeUpdater();
  serveBuild4(installedFiles());
  run([](Updater* u) -> Task<bool> {
    co_await u->update();
    co_return true;
  }(updater.get()));
  EXPECT_EQ(logs.starting("Update: ").size(), 1);
  EXPECT_TRUE(logs.starting("Update: ").value(0).endsWith("nothing is installed here"));
  EXPECT_FALSE(overlay()->shown());
  EXPECT_EQ(tree(program), kInstalled);
  EXPECT_EQ(restarts, 0);
}

// Two files are listed, one good and one bad, and each case spoils the bad one in its own way. The
// good file must not save the update: no build 4 may appear, the error shows until the restart
// delay has passed, and then the updater is free again without a restart.
TEST_F(UpdateTest, AFailedFileShowsErrorAndNothingIsInstalled) {
  struct Case {
    const char* name;
    // Changes the listed entry or the host's answer for the bad file.
    std::function<void(UpdateTest&, Json& entry, const QString& urlPath)> spoil;
  };
  // The bad file has 14 bytes. The length cases list 15, so that the file ends too early, or 13,
  // so that more arrives than was promised.
  const QByteArray good = "app build 4";
  const QByteArray bad = "runner build 4";
  const Case cases[] = {
      {"wrong hash", [&](UpdateTest&, Json& entry,
                         const QString&) { entry["calculatedHash"] = digest("something else").toStdString(); }},
      {"wrong length", [&](UpdateTest&, Json& entry, const QString&) { entry["length"] = bad.size() + 1; }},
      {"longer than listed", [&](UpdateTest&, Json& entry, const QString&) { entry["length"] = bad.size() - 1; }},
      {"status 404",
       [&](UpdateTest& t, Json&, const QString& urlPath) {
         t.host.serve(urlPath, {404, bad, -1, 0});
       }},
      {"path out of the folder", [&](UpdateTest&, Json& entry, const QString&) { entry["path"] = "..\\..\\evil"; }},
      {"absolute path", [&](UpdateTest&, Json& entry, const QString&) { entry["path"] = "/tmp/evil"; }},
      {"drive letter", [&](UpdateTest&, Json& entry, const QString&) { entry["path"] = "C:\\evil"; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UpdateTest& t = *this;
    if (updater) {
      // The old updater is destroyed before its working folder is removed, so it cannot write
      // there while the folder is being cleared.
      updater.reset();
      QDir(newBuild()).removeRecursively();
    }
    makeUpdater();
    restarts = 0;
    host.serve(kArchivePath, archive({item("1.0.3", 4, host.url(kBuildPath))}));
    host.serve(kBuildPath + "/data/app.so", good);
    host.serve(kBuildPath + "/nestbay_display", bad);
    Json badEntry = hashEntry("nestbay_display", bad);
    // This has to stand between the honest setup and the publishing of the list: a case may
    // overwrite the host's answer, which is already in place, or the entry, which has not yet been
    // written into hashes.json.
    c.spoil(t, badEntry, kBuildPath + "/nestbay_display");
    host.serve(kBuildPath + "/hashes.json",
               QByteArray::fromStdString(Json::array({hashEntry("data\\app.so", good), badEntry}).dump()));

    EXPECT_FALSE(updateUntilDownloadsEnd());
    EXPECT_EQ(updater->progress()->state(), UpdateProgress::State::Error);
    EXPECT_TRUE(overlay()->shown());
    EXPECT_FALSE(QFileInfo::exists(build4()));
    EXPECT_EQ(logs.starting("Update: ").size(), 1) << logs.lines().join('\n').toStdString();
    // A path that could leave the folder is not even fetched.
    EXPECT_TRUE(host.requests.filter("evil").isEmpty()) << host.requests.join(' ').toStdString();

    time.advance(Updater::kRestartDelay);
    EXPECT_FALSE(overlay()->shown());
    EXPECT_FALSE(updater->updating());
    EXPECT_EQ(restarts, 0);
    EXPECT_EQ(tree(program), kInstalled);
    // Hidden names are listed too; without them a forgotten .4.new would go unseen.
    EXPECT_EQ(QDir(QDir(install).filePath("builds")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{"3"});
    EXPECT_EQ(builds::currentBuild(fsPath(install)), 3);
  }
}

TEST_F(UpdateTest, AStalledDownloadFailsAfterTheStallTimeout) {
  makeUpdater();
  const QByteArray bytes = "runner build 4, a little longer than its first piece";
  host.serve(kArchivePath, archive({item("1.0.3", 4, host.url(kBuildPath))}));
  // The host announces the full length, sends 10 bytes and then goes quiet with the connection
  // still open, so only the program's own timer can end the download.
  host.serve(kBuildPath + "/nestbay_display", {200, bytes, 10, 0});
  host.serve(kBuildPath + "/hashes.json",
             QByteArray::fromStdString(Json::array({hashEntry("nestbay_display", bytes)}).dump()));
  QSignalSpy ended(updater.get(), &Updater::progressEnded);
  updater->update().detach();

  // The first piece arrives and shows; then the host says nothing more.
  ASSERT_TRUE(QTest::qWaitFor([this] { return entries().contains("nestbay_display"); }));
  EXPECT_EQ(updater->progress()->state(), UpdateProgress::State::Entries);
  time.advance(UpdateDownloads::kStallTimeout - milliseconds(1));
  EXPECT_TRUE(ended.isEmpty());
  time.advance(milliseconds(1));
  // Checked straight after the clock has moved, without turning the event loop: the time-out
  // itself must end the update.
  ASSERT_EQ(ended.size(), 1);
  EXPECT_FALSE(ended.first().first().toBool());
  EXPECT_EQ(updater->progress()->state(), UpdateProgress::State::Error);
  EXPECT_TRUE(logs.has("Update: nestbay_display failed: nothing arrived for 60 s"));
}

// Makes what the host publishes as hashes.json.sig: a detached signature, apart from the message,
// written as base64.
QByteArray sign(const QByteArray& message, const unsigned char* secretKey) {
  unsigned char signature[crypto_sign_BYTES];
  crypto_sign_detached(signature, nullptr, reinterpret_cast<const unsigned char*>(message.constData()),
                       static_cast<unsigned long long>(message.size()), secretKey);
  return QByteArray(reinterpret_cast<const char*>(signature), crypto_sign_BYTES).toBase64();
}

// Each case publishes the same build 4 with a different signature or a different highest build on
// record. A refusal has to come before the first file is fetched and must leave neither a finished
// nor a half-made folder.
TEST_F(UpdateTest, SignedUpdatesInstallOnlyWithAValidSignatureAndNeverBelowTheHighestBuild) {
  // sodium_init gives 0 the first time, 1 when it was already done and a negative number on
  // failure, so repeating it in one process is fine.
  ASSERT_GE(sodium_init(), 0);
  unsigned char publicKey[crypto_sign_PUBLICKEYBYTES], secretKey[crypto_sign_SECRETKEYBYTES];
  unsigned char otherPublic[crypto_sign_PUBLICKEYBYTES], otherSecret[crypto_sign_SECRETKEYBYTES];
  crypto_sign_keypair(publicKey, secretKey);
  crypto_sign_keypair(otherPublic, otherSecret);
  const QString key =
      QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(publicKey), sizeof(publicKey)).toBase64());

  struct Case {
    const char* name;
    // Gets the exact bytes of the served list. The build number is part of the signed message,
    // which is why a signature made for build 5 does not fit build 4.
    std::function<QByteArray(const QByteArray& hashList)> signature;  // empty: none published
    // The state's highest build. With 5 recorded, build 4 is refused though its signature is
    // valid; with 3 it may install.
    builds::Build highest;
    const char* refusal;  // nullptr: installs
  };
  const Case cases[] = {
      {"valid", [&](const QByteArray& list) { return sign(update_files::signedMessage(4, list), secretKey); }, 3,
       nullptr},
      {"signed by another key",
       [&](const QByteArray& list) { return sign(update_files::signedMessage(4, list), otherSecret); }, 3,
       "its hash list's signature does not verify with NESTBAY_UPDATE_KEY"},
      {"signed for another build",
       [&](const QByteArray& list) { return sign(update_files::signedMessage(5, list), secretKey); }, 3,
       "its hash list's signature does not verify with NESTBAY_UPDATE_KEY"},
      {"not base64", [&](const QByteArray&) { return QByteArray("not a signature"); }, 3,
       "its hash list's signature does not verify with NESTBAY_UPDATE_KEY"},
      {"missing", nullptr, 3, "its signature"},
      {"below the highest build kept here",
       [&](const QByteArray& list) { return sign(update_files::signedMessage(4, list), secretKey); }, 5,
       "build 5 has been installed here, and a build below it is not"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    updater.reset();
    QDir(build4()).removeRecursively();
    // A new state also wipes the trial that the valid case leaves behind, since its restart really
    // switches to build 4.
    builds::State state;
    state.highest = c.highest;
    ASSERT_TRUE(builds::writeState(fsPath(install), state, nullptr));
    makeUpdater({program, host.hostAndPort(), testing::testCaFile(), key});
    QList<Listed> listed4 = installedFiles();
    // One file must differ from the running build. Otherwise there would be nothing to fetch, and
    // the check below that nothing was fetched would prove nothing.
    listed4[0].bytes = "app build 4";  // data/app.so
    const QByteArray list = serveBuild4(listed4);
    host.serve(kBuildPath + "/hashes.json.sig",
               c.signature ? UpdateHost::Answer{200, c.signature(list), -1, 0} : UpdateHost::Answer{404, {}, -1, 0});

    const bool ok = updateUntilDownloadsEnd();
    if (!c.refusal) {
      EXPECT_TRUE(ok);
      EXPECT_EQ(readFile(QDir(build4()).filePath("data/app.so")), "app build 4");
    } else {
      EXPECT_FALSE(ok);
      EXPECT_EQ(updater->progress()->state(), UpdateProgress::State::Error);
      EXPECT_FALSE(QFileInfo::exists(build4()));
      EXPECT_FALSE(QFileInfo::exists(newBuild()));
      EXPECT_EQ(host.requests.count(kBuildPath + "/data/app.so"), 0);  // nothing fetched
      const QStringList refused = logs.starting("Update: build 4 is refused: ");
      ASSERT_EQ(refused.size(), 1) << logs.lines().join('\n').toStdString();
      EXPECT_TRUE(refused[0].contains(QLatin1String(c.refusal))) << refused[0].toStdString();
    }
    time.advance(Updater::kRestartDelay);
    // After a refusal the updater must be free again once the error has been shown. After a
    // success it may still count as updating, so that case is left open.
    EXPECT_FALSE(updater->updating() && !ok);
    EXPECT_EQ(tree(program), kInstalled);
  }
}

TEST_F(UpdateTest, ARequestThatTricklesFailsAtItsDeadlineNotAtAStall) {
  makeUpdater();
  // A byte every 2 s (virtual): no pause is long, but the whole answer never comes.
  QByteArray padded(4000, ' ');
  padded += archive({item("1.0.3", 4, host.url(kBuildPath))});
  host.serve(kArchivePath, {200, padded, 1, 20});
  std::optional<DataUpdate> info;
  keepResult(updater->checkForUpdates(), &info).detach();
  ASSERT_TRUE(QTest::qWaitFor([this] { return host.requests.contains(kArchivePath); }));
  // Fourteen steps of 2 s bring the virtual clock to 28 s. Each step waits 25 ms of real time,
  // longer than the host's 20 ms between bytes, so data keeps arriving and no pause grows long.
  for (int second = 0; second < 28; second += 2) {
    time.advance(seconds(2));
    QTest::qWait(25);  // the next byte arrives
  }
  EXPECT_FALSE(info.has_value());
  // The remaining 2 s reach the 30 s deadline, which is counted from the start of the request and
  // is not put off by arriving bytes.
  time.advance(Updater::kRequestDeadline - seconds(28));
  ASSERT_TRUE(QTest::qWaitFor([&] { return info.has_value(); }));
  EXPECT_EQ(info->newVersion, "");
  EXPECT_EQ(logs.starting("The update archive").size(), 1);
  EXPECT_TRUE(logs.starting("The update archive").value(0).endsWith("no whole answer within 30 s"));
}

TEST_F(UpdateTest, TheVersionIsAnsweredWithinItsDeadlineWhateverTheCheckWaitsFor) {
  makeUpdater();
  serveBuild4(installedFiles());
  plugins.deferReplies = true;  // the plug-in never tells the build number
  std::optional<DataUpdate> info;
  keepResult(updater->checkForUpdates(), &info).detach();
  // Once the plug-in has been asked, nothing but its withheld reply can hold the check up, so the
  // clock may be moved to the deadline.
  ASSERT_TRUE(QTest::qWaitFor([this] { return plugins.calls.contains("nestbay/self_update getBuildNumber"); }));
  time.advance(Updater::kVersionAnswerDeadline - milliseconds(1));
  EXPECT_FALSE(info.has_value());
  time.advance(milliseconds(1));
  ASSERT_TRUE(info.has_value());
  EXPECT_EQ(
      info->getMap().dump(),
      R"({"displayId":0,"currentVersion":"1.0.2","newVersion":"","buildNumber":"","releaseNotes":"[]","updateRequired":false,"date":"1970-01-01"})");
  EXPECT_TRUE(logs.has("Update: the version check took longer than 35 s; it is answered as failed"));
}

TEST_F(UpdateTest, TheUiStaysFreeWhileA50000EntryHashListIsCompared) {
  // The first check is over before the list is served and the thread is blocked, so the blocked
  // comparison belongs to the check started below.
  makeUpdater();
  QList<Listed> listed = installedFiles();
  for (int i = 0; i < 50000; ++i) {
    listed.append({QStringLiteral("data\\many\\file %1").arg(i), QByteArray::number(i)});
  }
  serveBuild4(listed);
  // The hashing thread is held busy: a comparison made on the UI thread would not wait for it.
  std::promise<void> release;
  // A shared future can be copied into the task, where a plain one could only be moved. Should the
  // test leave early, destroying the promise makes the future ready, so the thread is not held for
  // good.
  std::shared_future<void> released = release.get_future().share();
  updater->hashingThread()->start([released] { released.wait(); });

  std::optional<DataUpdate> info;
  keepResult(updater->checkForUpdates(), &info).detach();
  ASSERT_TRUE(QTest::qWaitFor([this] { return host.requests.contains(kBuildPath + "/hashes.json"); }));
  // The list arrived; the comparison waits for its thread while the UI answers as ever.
  EXPECT_FALSE(QTest::qWaitFor([&] { return info.has_value(); }, 300));
  bool answered = false;
  // A queued call is delivered by the event loop alone, so its arrival shows that the UI thread is
  // not stuck in the comparison.
  QMetaObject::invokeMethod(
      qApp, [&answered] { answered = true; }, Qt::QueuedConnection);
  EXPECT_TRUE(QTest::qWaitFor([&] { return answered; }, 1000));
  EXPECT_FALSE(info.has_value());

  release.set_value();
  ASSERT_TRUE(QTest::qWaitFor([&] { return info.has_value(); }, 20000));
  EXPECT_EQ(info->buildNumber, "4");
}

TEST_F(UpdateTest, AFileThatTricklesFailsAtItsDeadlineScaledToItsLength) {
  // At least two minutes; beyond that the listed length at the floor rate.
  EXPECT_EQ(UpdateDownloads::deadlineFor(1 << 20), seconds(120));
  EXPECT_EQ(UpdateDownloads::deadlineFor(qint64{100} << 20), seconds(3200));

  makeUpdater();
  QByteArray bytes(4000, 'x');
  host.serve(kArchivePath, archive({item("1.0.3", 4, host.url(kBuildPath))}));
  host.serve(kBuildPath + "/hashes.json",
             QByteArray::fromStdString(Json::array({hashEntry("nestbay_display", bytes)}).dump()));
  host.serve(kBuildPath + "/nestbay_display", {200, bytes, 1, 20});
  QSignalSpy ended(updater.get(), &Updater::progressEnded);
  updater->update().detach();
  ASSERT_TRUE(QTest::qWaitFor([this] { return entries().contains("nestbay_display"); }));
  // A byte now and then: never a stall, but the whole file never comes.
  for (int second = 0; second < 118; second += 2) {
    time.advance(seconds(2));
    QTest::qWait(25);
  }
  EXPECT_TRUE(ended.isEmpty());
  time.advance(seconds(2));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !ended.isEmpty(); }));
  EXPECT_FALSE(ended.first().first().toBool());
  EXPECT_EQ(updater->progress()->state(), UpdateProgress::State::Error);
  EXPECT_TRUE(logs.has("Update: nestbay_display failed: it did not arrive within 120 s"))
      << logs.lines().join('\n').toStdString();
  time.advance(Updater::kRestartDelay);
  EXPECT_FALSE(QFileInfo::exists(newBuild()));
  EXPECT_EQ(restarts, 0);
}

TEST_F(UpdateTest, TheTitleBarShowsTheNoticeAndItsLeftLogoStartsTheUpdate) {
  makeUpdater();
  // Hands the updater to the program at large, because the title bar below is not given one and
  // has to find it there.
  setUpdater(updater.get());
  TitleBar bar(std::make_shared<DataDisplay>());
  serveBuild4(installedFiles());
  QSignalSpy notice(&bar, &TitleBar::updateNoticeChanged);
  run(updater->checkForUpdates());
  EXPECT_EQ(notice.count(), 1);
  EXPECT_EQ(bar.updateNotice(), "Updates Available");

  // The other logo must do nothing. This is tried first, while no update runs, because after the
  // left logo the overlay would be up anyway.
  bar.icon2DoubleTapped();
  EXPECT_FALSE(QTest::qWaitFor([this] { return overlay()->shown(); }, 200));
  QSignalSpy ended(updater.get(), &Updater::progressEnded);
  bar.icon1DoubleTapped();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !ended.isEmpty(); }));
  EXPECT_TRUE(overlay()->shown());
  EXPECT_EQ(entries().first(), "STARTING UPDATE");
}

// The first update has finished its downloads, but the clock has not been advanced, so it still
// waits for its restart. An update counts as running during that time, and a second request must
// neither start over nor add entries.
TEST_F(UpdateTest, AnUpdateRequestedWhileOneRunsIsLeftOut) {
  makeUpdater();
  serveBuild4(installedFiles());
  ASSERT_TRUE(updateUntilDownloadsEnd());
  run([](Updater* u) -> Task<bool> {
    co_await u->update();
    co_return true;
  }(updater.get()));
  EXPECT_TRUE(logs.has("Update: one is already running"));
  EXPECT_EQ(entries().count("STARTING UPDATE"), 1);
}

TEST_F(UpdateTest, ChecksOnUglyHostsFailQuietly) {
  // Listening briefly and closing again gives a port number on which nobody listens, so connecting
  // to it is refused.
  QTcpServer closed;
  closed.listen(QHostAddress::LocalHost, 0);
  const QString closedHost = QStringLiteral("localhost:%1").arg(closed.serverPort());
  closed.close();
  SilentHost silent;

  struct Case {
    const char* name;
    // Fills the host for its case and returns the configuration. It runs before the updater is
    // made, because the check at creation already uses both.
    std::function<UpdaterConfig(UpdateTest&)> setUp;
    bool holdsTheLine = false;  // the host never answers: only the stall time-out ends the check
  };
  const Case cases[] = {
      {"host not trusted",
       [](UpdateTest& t) {
         t.host.serve(kArchivePath, archive({item("1.0.3", 4, t.host.url(kBuildPath))}));
         return UpdaterConfig{t.program, t.host.hostAndPort(), QString()};
       }},
      {"port closed",
       [&](UpdateTest& t) {
         return UpdaterConfig{t.program, closedHost, testing::testCaFile()};
       }},
      {"handshake held",
       [&](UpdateTest& t) {
         return UpdaterConfig{t.program, silent.hostAndPort(), testing::testCaFile()};
       },
       true},
      {"archive not JSON",
       [](UpdateTest& t) {
         t.host.serve(kArchivePath, "<html>maintenance</html>");
         return UpdaterConfig{t.program, t.host.hostAndPort(), testing::testCaFile()};
       }},
      {"no item for this platform",
       [](UpdateTest& t) {
         t.host.serve(kArchivePath, archive({item("1.0.3", 4, t.host.url(kBuildPath), {}, "windows")}));
         return UpdaterConfig{t.program, t.host.hostAndPort(), testing::testCaFile()};
       }},
      {"hash list missing",
       [](UpdateTest& t) {
         t.host.serve(kArchivePath, archive({item("1.0.3", 4, t.host.url(kBuildPath))}));
         return UpdaterConfig{t.program, t.host.hostAndPort(), testing::testCaFile()};
       }},
      {"build served over plain http",
       [](UpdateTest& t) {
         // The archive itself arrives over HTTPS as usual; only the build's address inside it is
         // plain http, and that alone must make the check fail.
         t.host.serve(kArchivePath, archive({item("1.0.3", 4, "http://localhost:1/files/update/4")}));
         return UpdaterConfig{t.program, t.host.hostAndPort(), testing::testCaFile()};
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Takes away the archive of the case before, so a case that serves none of its own cannot pass
    // or fail on an old one.
    host.serve(kArchivePath, {404, {}, -1, 0});
    UpdaterConfig config = c.setUp(*this);
    // The check at creation has ended once its error is logged.
    logs.clear();
    updater = std::make_unique<Updater>(config);
    if (c.holdsTheLine) {
      ASSERT_TRUE(QTest::qWaitFor([&] { return silent.connections() > 0; }));
      // The connection is being held by now, so moving the clock by the deadline ends the check
      // made at creation. The check asked for below needs the same step again.
      time.advance(Updater::kRequestDeadline);
    }
    ASSERT_TRUE(QTest::qWaitFor([this] { return logs.lines().size() >= 2; }));

    std::optional<DataUpdate> info;
    keepResult(updater->checkForUpdates(), &info).detach();
    if (c.holdsTheLine) {
      // Still waiting for its answer until the time-out.
      EXPECT_FALSE(QTest::qWaitFor([&] { return info.has_value(); }, 200));
      time.advance(Updater::kRequestDeadline);
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return info.has_value(); }));
    EXPECT_EQ(info->newVersion, "");
    // Even a failed check tells which version is installed.
    EXPECT_EQ(info->currentVersion, "1.0.2");
    EXPECT_EQ(updater->updateNotice(), "");
    EXPECT_FALSE(overlay()->shown());
  }
}

TEST(InstalledBuildNumber, TheProgramFolderFileWinsOverTheProductVersion) {
  // The file wins when it holds a number, with its line end ignored: "4\n" beats "1.0.2+3".
  // Missing, empty or non-numeric contents fall back to the part after the plus sign, 3. Without a
  // plus sign the answer is empty.
  struct Case {
    const char* file;  // nullptr: no file
    const char* version;
    const char* build;
  };
  // clang-format off
  const Case cases[] = {
      {"4\n", "1.0.2+3", "4"},
      {nullptr, "1.0.2+3", "3"},
      {"four", "1.0.2+3", "3"},
      {"", "1.0.2+3", "3"},
      {nullptr, "1.0.2", ""},
  };
  // clang-format on
  for (const Case& c : cases) {
    QTemporaryDir folder;
    if (c.file) {
      writeFile(folder.filePath("data/build_number"), c.file);
    }
    EXPECT_EQ(installer::installedBuildNumber(folder.path(), QString::fromLatin1(c.version)), c.build)
        << (c.file ? c.file : "(none)") << " " << c.version;
  }
  // In an install the build's folder names it, whatever a file inside says.
  QTemporaryDir install;
  // The file inside and the version given below both say 3, so the expected 7 can come only from
  // the folder's name.
  writeFile(install.filePath("builds/7/data/build_number"), "3\n");
  ASSERT_TRUE(builds::switchPointer(fsPath(install.path()), 7, nullptr));
  EXPECT_EQ(installer::installedBuildNumber(install.filePath("builds/7"), "1.0.2+3"), "7");
}

}  // namespace
}  // namespace nestbay
