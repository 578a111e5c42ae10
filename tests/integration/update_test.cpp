// The self-update driver against an HTTPS update host of the tests' own on loopback, and the
// install step on a copy of a program folder. Network answers are real; every wait of the
// program's own (the 5 s before the restart, the stall time-out, the six-hourly check) is virtual.

#include "app_test.h"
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
  T value = co_await task;
  result->emplace(std::move(value));
}

QString digest(const QByteArray& bytes) {
  return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Blake2b_512).toBase64());
}

QByteArray readFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void writeFile(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
  file.write(bytes);
}

// Every file under a folder, relative and "/" separated, with its contents.
QMap<QString, QByteArray> tree(const QString& root) {
  QMap<QString, QByteArray> files;
  QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    files.insert(QDir(root).relativeFilePath(path), readFile(path));
  }
  return files;
}

Json item(const char* version, int build, const QString& url, std::vector<const char*> messages = {},
          const char* platform = "linux") {
  Json changes = Json::array();
  for (const char* message : messages) {
    changes.push_back({{"type", nullptr}, {"message", message}});
  }
  return {{"version", version}, {"shortVersion", build},   {"changes", changes}, {"date", "2026-12-01"},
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

Json hashEntry(const QString& path, const QByteArray& bytes) {
  return {{"path", path.toStdString()}, {"calculatedHash", digest(bytes).toStdString()}, {"length", bytes.size()}};
}

// The installed program: build 3.
const QMap<QString, QByteArray> kInstalled = {
    {QStringLiteral("nestbay_display"), "runner build 3"},
    {QStringLiteral("data/app.so"), "app build 3"},
    {QStringLiteral("data/assets/images/nestlogo1.png"), "logo"},
};

class UpdateTest : public AppTest {
 public:
  UpdateTest() {
    program = root.filePath(QStringLiteral("program"));
    for (auto it = kInstalled.cbegin(); it != kInstalled.cend(); ++it) {
      writeFile(QDir(program).filePath(it.key()), it.value());
    }
    QFile::setPermissions(QDir(program).filePath(QStringLiteral("nestbay_display")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    plugins.handle(channels::kSelfUpdate, [this](const QString& method, const Json&) -> Json {
      if (method == QLatin1String("getBuildNumber")) {
        return installedBuild.toStdString();
      }
      ++restarts;
      if (installOnRestart) {
        installed = installer::installStagedUpdate(program, [](const QString&) {});
      }
      return nullptr;
    });
    page = std::make_unique<MainPage>();
  }

  // The driver, once its check at creation is over (the host has no archive yet, so it fails).
  Updater& makeUpdater(UpdaterConfig config) {
    host.serve(kArchivePath, {404, {}, -1});
    updater = std::make_unique<Updater>(std::move(config));
    EXPECT_TRUE(QTest::qWaitFor([this] { return !logs.starting(QStringLiteral("The update archive")).isEmpty(); }));
    host.requests.clear();
    logs.clear();
    return *updater;
  }
  Updater& makeUpdater() { return makeUpdater({program, host.hostAndPort(), testing::testCaFile()}); }

  template <class T>
  T run(Task<T> task) {
    std::optional<T> result;
    keepResult(std::move(task), &result).detach();
    EXPECT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 10000));
    return result.value_or(T{});
  }

  // Serves build 4 with these files listed (the installed ones unless given) and this answer for
  // each file's download.
  void serveBuild4(const QList<Listed>& listed) {
    host.serve(kArchivePath, archive({item("1.0.3", 4, host.url(kBuildPath), {"Faster clock"})}));
    Json list = Json::array();
    for (const Listed& file : listed) {
      list.push_back(hashEntry(file.path, file.bytes));
      QString urlPath = file.path;
      host.serve(kBuildPath + QLatin1Char('/') + urlPath.replace(QLatin1Char('\\'), QLatin1Char('/')), file.bytes);
    }
    host.serve(kBuildPath + QStringLiteral("/hashes.json"), QByteArray::fromStdString(list.dump()));
  }
  static QList<Listed> installedFiles() {
    QList<Listed> files;
    for (auto it = kInstalled.cbegin(); it != kInstalled.cend(); ++it) {
      files.append({QString(it.key()).replace(QLatin1Char('/'), QLatin1Char('\\')), it.value()});
    }
    return files;
  }

  // Starts an update and waits until every file finished or failed.
  bool updateUntilDownloadsEnd() {
    QSignalSpy ended(updater.get(), &Updater::progressEnded);
    updater->update().detach();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !ended.isEmpty(); }, 10000));
    return !ended.isEmpty() && ended.first().first().toBool();
  }

  LoadingOverlay* overlay() { return page->overlay(); }
  QString staging() const { return QDir(program).filePath(QStringLiteral("update")); }
  QStringList entries() const { return updater->progress()->entries(); }

  QTemporaryDir root;
  QString program;
  UpdateHost host;
  FakeMessenger plugins;
  QString installedBuild = QStringLiteral("3");
  int restarts = 0;
  bool installOnRestart = false;
  installer::Outcome installed = installer::Outcome::Nothing;
  std::unique_ptr<MainPage> page;
  std::unique_ptr<Updater> updater;
};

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
  host.serve(kArchivePath, archive({item("1.0.2", 3, host.url(kBuildPath)), item("9.0", 9, host.url(kBuildPath), {}, "windows")}));
  const DataUpdate info = run(updater->checkForUpdates());
  EXPECT_EQ(info.getMap().dump(),
            R"({"displayId":0,"currentVersion":"1.0.2","newVersion":"","buildNumber":"","releaseNotes":"[]","updateRequired":false,"date":"1970-01-01"})");
  EXPECT_EQ(updater->updateNotice(), "");

  run([](Updater* u) -> Task<bool> { co_await u->update(); co_return true; }(updater.get()));
  EXPECT_FALSE(overlay()->shown());
  EXPECT_TRUE(entries().isEmpty());
  EXPECT_EQ(host.requests, QStringList({kArchivePath, kArchivePath}));  // no hash list, no file

  // The service's "getVersion" gets the same answer.
  setUpdater(updater.get());
  GUID::getGuid();
  displayData().id = 12;
  ws().connect().detach();
  time.advance(milliseconds(500));
  channel().sent.clear();
  channel().push(QStringLiteral(R"({"type":"command","action":"getVersion","userId":7,"returnDeviceId":"abc"})"));
  ASSERT_TRUE(QTest::qWaitFor([this] { return !channel().sent.isEmpty(); }));
  EXPECT_EQ(channel().sent, QStringList{QStringLiteral(
                                R"({"object":"clientWS","type":"command","userId":"7","deviceId":"abc","action":"get_version_response","data":{"displayId":12,"currentVersion":"1.0.2","newVersion":"","buildNumber":"","releaseNotes":"[]","updateRequired":false,"date":"1970-01-01"}})")});
}

TEST_F(UpdateTest, OfEqualBuildsTheLaterItemIsChosenWithItsNotes) {
  makeUpdater();
  Json later = item("1.0.4", 4, host.url(kBuildPath), {"Faster clock", "Fewer \"taps\""});
  later["mandatory"] = true;
  later["date"] = "2026-12-15";
  host.serve(kArchivePath, archive({item("1.0.3", 4, host.url(kBuildPath), {"first"}), later, item("1.0.1", 2, host.url(kBuildPath))}));
  host.serve(kBuildPath + QStringLiteral("/hashes.json"), "[]");
  QSignalSpy notice(updater.get(), &Updater::updateNoticeChanged);

  const DataUpdate info = run(updater->checkForUpdates());
  EXPECT_EQ(info.newVersion, "1.0.4");
  EXPECT_EQ(info.buildNumber, "4");
  EXPECT_EQ(info.releaseNotes, R"(["Faster clock","Fewer \"taps\""])");
  EXPECT_TRUE(info.updateRequired);
  EXPECT_EQ(info.date, "2026-12-15");
  EXPECT_EQ(updater->updateNotice(), "Updates Available");

  run(updater->checkForUpdates());
  EXPECT_EQ(notice.count(), 1);  // set once, never reset
}

TEST_F(UpdateTest, ANewerBuildWhoseFilesAllMatchDownloadsNothingAndRestarts) {
  makeUpdater();
  serveBuild4(installedFiles());
  EXPECT_TRUE(updateUntilDownloadsEnd());

  EXPECT_EQ(entries(), QStringList({"STARTING UPDATE", "UPDATE COMPLETE", "The Nestbay board will restart in 5 seconds"}));
  EXPECT_EQ(updater->progress()->state(), UpdateProgress::State::Entries);
  EXPECT_TRUE(overlay()->shown());
  EXPECT_EQ(overlay()->content(), updater->progress());
  EXPECT_EQ(host.requests, QStringList({kArchivePath, kBuildPath + "/hashes.json"}));
  EXPECT_FALSE(QFileInfo::exists(QDir(staging()).filePath(".complete.json")));

  time.advance(Updater::kRestartDelay - milliseconds(1));
  EXPECT_EQ(restarts, 0);
  time.advance(milliseconds(1));
  EXPECT_EQ(restarts, 1);
}

TEST_F(UpdateTest, TwoChangedFilesAreStagedVerifiedAndInPlaceAfterTheRestart) {
  makeUpdater();
  installOnRestart = true;
  QList<Listed> build4 = installedFiles();
  build4[2].bytes = "runner build 4";  // nestbay_display: replaced, stays executable
  build4.append({QStringLiteral("data\\lib\\new plugin.so"), "a file build 4 adds"});
  serveBuild4(build4);

  ASSERT_TRUE(updateUntilDownloadsEnd());
  const QStringList shown = entries();
  EXPECT_EQ(shown.first(), "STARTING UPDATE");
  EXPECT_EQ(shown.count("nestbay_display"), 1);
  EXPECT_EQ(shown.count("data\\lib\\new plugin.so"), 1);
  EXPECT_EQ(shown.mid(shown.size() - 2), QStringList({"UPDATE COMPLETE", "The Nestbay board will restart in 5 seconds"}));
  EXPECT_EQ(host.requests.count(kBuildPath + "/data/app.so"), 0);
  EXPECT_EQ(host.requests.count(kBuildPath + "/data/lib/new plugin.so"), 1);
  const QMap<QString, QByteArray> staged = tree(staging());
  EXPECT_EQ(staged.keys(), QStringList({".complete.json", "data/lib/new plugin.so", "nestbay_display"}));
  EXPECT_EQ(staged["nestbay_display"], "runner build 4");

  time.advance(Updater::kRestartDelay);
  ASSERT_EQ(restarts, 1);
  EXPECT_EQ(installed, installer::Outcome::Installed);
  QMap<QString, QByteArray> expected = kInstalled;
  expected["nestbay_display"] = "runner build 4";
  expected["data/lib/new plugin.so"] = "a file build 4 adds";
  EXPECT_EQ(tree(program), expected);
  EXPECT_TRUE(QFileInfo(QDir(program).filePath("nestbay_display")).isExecutable());
}

TEST_F(UpdateTest, AFailedFileShowsErrorAndNothingIsInstalled) {
  struct Case {
    const char* name;
    // Changes the listed entry or the host's answer for the bad file.
    std::function<void(UpdateTest&, Json& entry, const QString& urlPath)> spoil;
  };
  const QByteArray good = "app build 4";
  const QByteArray bad = "runner build 4";
  const Case cases[] = {
      {"wrong hash",
       [&](UpdateTest&, Json& entry, const QString&) { entry["calculatedHash"] = digest("something else").toStdString(); }},
      {"wrong length", [&](UpdateTest&, Json& entry, const QString&) { entry["length"] = bad.size() + 1; }},
      {"longer than listed", [&](UpdateTest&, Json& entry, const QString&) { entry["length"] = bad.size() - 1; }},
      {"status 404", [&](UpdateTest& t, Json&, const QString& urlPath) { t.host.serve(urlPath, {404, bad, -1}); }},
      {"path out of the folder", [&](UpdateTest&, Json& entry, const QString&) { entry["path"] = "..\\..\\evil"; }},
      {"absolute path", [&](UpdateTest&, Json& entry, const QString&) { entry["path"] = "/tmp/evil"; }},
      {"drive letter", [&](UpdateTest&, Json& entry, const QString&) { entry["path"] = "C:\\evil"; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UpdateTest& t = *this;
    if (updater) {
      updater.reset();
      QDir(staging()).removeRecursively();
    }
    makeUpdater();
    restarts = 0;
    host.serve(kArchivePath, archive({item("1.0.3", 4, host.url(kBuildPath))}));
    host.serve(kBuildPath + "/data/app.so", good);
    host.serve(kBuildPath + "/nestbay_display", bad);
    Json badEntry = hashEntry("nestbay_display", bad);
    c.spoil(t, badEntry, kBuildPath + "/nestbay_display");
    host.serve(kBuildPath + "/hashes.json",
               QByteArray::fromStdString(Json::array({hashEntry("data\\app.so", good), badEntry}).dump()));

    EXPECT_FALSE(updateUntilDownloadsEnd());
    EXPECT_EQ(updater->progress()->state(), UpdateProgress::State::Error);
    EXPECT_TRUE(overlay()->shown());
    EXPECT_FALSE(QFileInfo::exists(QDir(staging()).filePath(".complete.json")));
    EXPECT_EQ(logs.starting("Update: ").size(), 1) << logs.lines().join('\n').toStdString();
    // A path that could leave the folder is not even fetched.
    EXPECT_TRUE(host.requests.filter("evil").isEmpty()) << host.requests.join(' ').toStdString();

    time.advance(Updater::kRestartDelay);
    EXPECT_FALSE(overlay()->shown());
    EXPECT_FALSE(QFileInfo::exists(staging()));
    EXPECT_FALSE(updater->updating());
    EXPECT_EQ(restarts, 0);
    EXPECT_EQ(tree(program), kInstalled);
    EXPECT_EQ(QDir(root.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList{"program"});
  }
}

TEST_F(UpdateTest, AStalledDownloadFailsAfterTheStallTimeout) {
  makeUpdater();
  const QByteArray bytes = "runner build 4, a little longer than its first piece";
  host.serve(kArchivePath, archive({item("1.0.3", 4, host.url(kBuildPath))}));
  host.serve(kBuildPath + "/nestbay_display", {200, bytes, 10});
  host.serve(kBuildPath + "/hashes.json", QByteArray::fromStdString(Json::array({hashEntry("nestbay_display", bytes)}).dump()));
  QSignalSpy ended(updater.get(), &Updater::progressEnded);
  updater->update().detach();

  // The first piece arrives and shows; then the host says nothing more.
  ASSERT_TRUE(QTest::qWaitFor([this] { return entries().contains("nestbay_display"); }));
  EXPECT_EQ(updater->progress()->state(), UpdateProgress::State::Entries);
  time.advance(UpdateDownloads::kStallTimeout - milliseconds(1));
  EXPECT_TRUE(ended.isEmpty());
  time.advance(milliseconds(1));
  ASSERT_EQ(ended.size(), 1);
  EXPECT_FALSE(ended.first().first().toBool());
  EXPECT_EQ(updater->progress()->state(), UpdateProgress::State::Error);
  EXPECT_TRUE(logs.has("Update: nestbay_display failed: nothing arrived for 60 s"));
}

TEST_F(UpdateTest, TheTitleBarShowsTheNoticeAndItsLeftLogoStartsTheUpdate) {
  makeUpdater();
  setUpdater(updater.get());
  TitleBar bar(std::make_shared<DataDisplay>());
  serveBuild4(installedFiles());
  QSignalSpy notice(&bar, &TitleBar::updateNoticeChanged);
  run(updater->checkForUpdates());
  EXPECT_EQ(notice.count(), 1);
  EXPECT_EQ(bar.updateNotice(), "Updates Available");

  bar.icon2DoubleTapped();
  EXPECT_FALSE(QTest::qWaitFor([this] { return overlay()->shown(); }, 200));
  QSignalSpy ended(updater.get(), &Updater::progressEnded);
  bar.icon1DoubleTapped();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !ended.isEmpty(); }));
  EXPECT_TRUE(overlay()->shown());
  EXPECT_EQ(entries().first(), "STARTING UPDATE");
}

TEST_F(UpdateTest, AnUpdateRequestedWhileOneRunsIsLeftOut) {
  makeUpdater();
  serveBuild4(installedFiles());
  ASSERT_TRUE(updateUntilDownloadsEnd());
  run([](Updater* u) -> Task<bool> { co_await u->update(); co_return true; }(updater.get()));
  EXPECT_TRUE(logs.has("Update: one is already running"));
  EXPECT_EQ(entries().count("STARTING UPDATE"), 1);
}

TEST_F(UpdateTest, ChecksOnUglyHostsFailQuietly) {
  QTcpServer closed;
  closed.listen(QHostAddress::LocalHost, 0);
  const QString closedHost = QStringLiteral("localhost:%1").arg(closed.serverPort());
  closed.close();
  SilentHost silent;

  struct Case {
    const char* name;
    std::function<UpdaterConfig(UpdateTest&)> setUp;
    bool holdsTheLine = false;  // the host never answers: only the stall time-out ends the check
  };
  const Case cases[] = {
      {"host not trusted",
       [](UpdateTest& t) {
         t.host.serve(kArchivePath, archive({item("1.0.3", 4, t.host.url(kBuildPath))}));
         return UpdaterConfig{t.program, t.host.hostAndPort(), QString()};
       }},
      {"port closed", [&](UpdateTest& t) { return UpdaterConfig{t.program, closedHost, testing::testCaFile()}; }},
      {"handshake held", [&](UpdateTest& t) { return UpdaterConfig{t.program, silent.hostAndPort(), testing::testCaFile()}; },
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
         t.host.serve(kArchivePath, archive({item("1.0.3", 4, "http://localhost:1/files/update/4")}));
         return UpdaterConfig{t.program, t.host.hostAndPort(), testing::testCaFile()};
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host.serve(kArchivePath, {404, {}, -1});
    UpdaterConfig config = c.setUp(*this);
    // The check at creation has ended once its error is logged.
    logs.clear();
    updater = std::make_unique<Updater>(config);
    if (c.holdsTheLine) {
      ASSERT_TRUE(QTest::qWaitFor([&] { return silent.connections() > 0; }));
      time.advance(Updater::kStallTimeout);
    }
    ASSERT_TRUE(QTest::qWaitFor([this] { return logs.lines().size() >= 2; }));

    std::optional<DataUpdate> info;
    keepResult(updater->checkForUpdates(), &info).detach();
    if (c.holdsTheLine) {
      // Still waiting for its answer until the time-out.
      EXPECT_FALSE(QTest::qWaitFor([&] { return info.has_value(); }, 200));
      time.advance(Updater::kStallTimeout);
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return info.has_value(); }));
    EXPECT_EQ(info->newVersion, "");
    EXPECT_EQ(info->currentVersion, "1.0.2");
    EXPECT_EQ(updater->updateNotice(), "");
    EXPECT_FALSE(overlay()->shown());
  }
}

// The install step of the self-update plug-in, on a copy of a program folder.
class InstallTest : public ::testing::Test {
 protected:
  InstallTest() {
    for (auto it = kInstalled.cbegin(); it != kInstalled.cend(); ++it) {
      writeFile(program.filePath(it.key()), it.value());
    }
  }

  // Stages files and, when complete, the record that they verified.
  void stage(const QMap<QString, QByteArray>& files, bool complete, const QString& recordName = ".complete.json",
             const QMap<QString, QByteArray>& listedAs = {}) {
    Json list = Json::array();
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
      writeFile(program.filePath("update/" + it.key()), it.value());
      list.push_back(hashEntry(it.key(), listedAs.value(it.key(), it.value())));
    }
    if (complete) {
      writeFile(program.filePath("update/" + recordName),
                QByteArray::fromStdString(Json({{"build", 4}, {"files", list}}).dump()));
    }
  }

  installer::Outcome install() {
    return installer::installStagedUpdate(program.path(), [this](const QString& line) { log.append(line); });
  }

  QTemporaryDir program;
  QStringList log;
};

TEST_F(InstallTest, OnlyACompleteVerifiedSetIsPutInPlace) {
  struct Case {
    const char* name;
    bool complete;
    QMap<QString, QByteArray> listedAs;  // what the record says a file should be, when not what is staged
    installer::Outcome outcome;
  };
  const Case cases[] = {
      {"complete", true, {}, installer::Outcome::Installed},
      {"no record: the download never finished", false, {}, installer::Outcome::Nothing},
      {"a staged file changed since it verified", true, {{"data/app.so", "app build 4, as listed"}}, installer::Outcome::Rejected},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (auto it = kInstalled.cbegin(); it != kInstalled.cend(); ++it) {
      writeFile(program.filePath(it.key()), it.value());
    }
    stage({{"data/app.so", "app build 4"}, {"data/new.txt", "new"}}, c.complete, ".complete.json", c.listedAs);
    EXPECT_EQ(install(), c.outcome);
    QMap<QString, QByteArray> expected = kInstalled;
    if (c.outcome == installer::Outcome::Installed) {
      expected["data/app.so"] = "app build 4";
      expected["data/new.txt"] = "new";
    }
    EXPECT_EQ(tree(program.path()), expected);
    QFile::remove(program.filePath("data/new.txt"));
  }
}

TEST_F(InstallTest, AnInstallCutOffIsFinishedAtTheNextStart) {
  // The journal is written and the first file renamed when the power went.
  stage({{"data/app.so", "app build 4"}, {"nestbay_display", "runner build 4"}}, true, ".installing.json");
  ASSERT_EQ(std::rename(QFile::encodeName(program.filePath("update/data/app.so")).constData(),
                        QFile::encodeName(program.filePath("data/app.so")).constData()),
            0);

  EXPECT_TRUE(installer::finishInterruptedInstall(program.path(), [](const QString&) {}));
  QMap<QString, QByteArray> expected = kInstalled;
  expected["data/app.so"] = "app build 4";
  expected["nestbay_display"] = "runner build 4";
  EXPECT_EQ(tree(program.path()), expected);
  EXPECT_FALSE(installer::finishInterruptedInstall(program.path(), [](const QString&) {}));
}

TEST_F(InstallTest, ARecordNamingAPathOutsideIsNotInstalled) {
  writeFile(program.filePath("update/evil"), "x");
  writeFile(program.filePath("update/.complete.json"),
            QByteArray::fromStdString(Json({{"build", 4}, {"files", Json::array({hashEntry("../evil", "x")})}}).dump()));
  EXPECT_EQ(install(), installer::Outcome::Rejected);
  EXPECT_EQ(tree(program.path()), kInstalled);
  EXPECT_FALSE(QFileInfo::exists(QFileInfo(program.path()).dir().filePath("evil")));
}

TEST(InstalledBuildNumber, TheProgramFolderFileWinsOverTheProductVersion) {
  struct Case {
    const char* file;  // nullptr: no file
    const char* version;
    const char* build;
  };
  const Case cases[] = {
      {"4\n", "1.0.2+3", "4"},
      {nullptr, "1.0.2+3", "3"},
      {"four", "1.0.2+3", "3"},
      {"", "1.0.2+3", "3"},
      {nullptr, "1.0.2", ""},
  };
  for (const Case& c : cases) {
    QTemporaryDir folder;
    if (c.file) {
      writeFile(folder.filePath("data/build_number"), c.file);
    }
    EXPECT_EQ(installer::installedBuildNumber(folder.path(), QString::fromLatin1(c.version)), c.build)
        << (c.file ? c.file : "(none)") << " " << c.version;
  }
}

}  // namespace
}  // namespace nestbay
