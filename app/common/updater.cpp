/*
 * Looks for a newer build on the update host and, on request, installs it beside the running one
 * and asks for a restart. Both the periodic check and update rest on versionCheck, which fetches
 * the archive, asks the self-update plug-in for the installed number and compares the hash list
 * with the program folder. update then links the running build into a new folder, replaces the
 * changed files, verifies the whole folder and renames it into place. File hashing is handed to
 * worker_. updating_ admits one update at a time, and progress_ carries what the overlay shows.
 */
#include "common/updater.h"

#include "common/appearance.h"
#include "common/error.h"
#include "common/globals.h"
#include "common/log.h"
#include "common/package_info.h"
#include "common/platform/method_channel.h"
#include "common/server/tls.h"
#include "common/settings.h"
#include "common/update_download.h"

#include "build_layout.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPromise>
#include <QSslCertificate>

namespace nestbay {
namespace {

// Out of the coroutines: g++ 12 cannot keep a string literal's temporary across a suspension.
const QString kRestart = QStringLiteral("restart");
const QString kGetBuildNumber = QStringLiteral("getBuildNumber");
const QString kConfirmStart = QStringLiteral("confirmStart");

// What the archive, a hash list and its signature may weigh; nothing from outside is trusted to be small.
constexpr qint64 kMaxArchive = 1 << 20;
constexpr qint64 kMaxHashList = 8 << 20;
constexpr qint64 kMaxSignature = 1024;

// Both directions use Qt's file name encoding, so a path that goes through fsPath and back through
// qtPath keeps its name.
std::filesystem::path fsPath(const QString& dir) { return std::filesystem::path(QFile::encodeName(dir).toStdString()); }
QString qtPath(const std::filesystem::path& path) {
  return QFile::decodeName(QByteArray::fromStdString(path.string()));
}

QUrl childUrl(const QUrl& base, const QString& relative) {
  QUrl url = base;
  url.setPath(base.path(QUrl::FullyDecoded) + QLatin1Char('/') + relative, QUrl::DecodedMode);
  return url;
}

}  // namespace

void UpdateProgress::setState(State state) {
  if (state_ != state) {
    state_ = state;
    Q_EMIT changed();
  }
}

void UpdateProgress::append(const QString& entry) {
  entries_.append(entry);
  Q_EMIT changed();
}

void UpdateProgress::appendOnce(const QString& entry) {
  // A download reports progress for each piece that arrives; the file's name should appear in the
  // list once.
  if (!entries_.contains(entry)) {
    append(entry);
  }
}

UpdaterConfig UpdaterConfig::fromSettings() {
  UpdaterConfig config;
  config.programDir = QCoreApplication::applicationDirPath();
  config.updateHost = settings().updateHost;
  config.caFile = settings().caFile;
  // An unset or blank variable leaves the key empty, and update then runs without the signature
  // step.
  config.updateKey = qEnvironmentVariable("NESTBAY_UPDATE_KEY").trimmed();
  return config;
}

QUrl UpdaterConfig::archiveUrl() const {
  return QUrl(QStringLiteral("https://%1/files/update/app_archive.json").arg(updateHost));
}

Updater::Updater(QObject* parent) : Updater(UpdaterConfig::fromSettings(), parent) {}

Updater::Updater(UpdaterConfig config, QObject* parent)
    : QObject(parent),
      config_(std::move(config)),
      tls_(verifiedTls(config_.caFile)),
      network_(new QNetworkAccessManager(this)),
      progress_(this) {
  // A single thread makes hashing jobs run one after another.
  worker_.setMaxThreadCount(1);
  // The timer first fires after a whole period, so the first check is started here. Nobody takes
  // the result of these checks; what stays of them is the update notice.
  checkForUpdates().detach();
  every(kCheckInterval, this, [this] { checkForUpdates().detach(); });
}

// Runs work on worker_ and resumes the coroutine with its result. work runs on another thread, so
// callers give it copies of what it needs rather than this object. The promise is shared because
// it cannot be copied and both the watcher's side and the worker's side use it.
template <class T>
Task<T> Updater::offThread(std::function<T()> work) {
  auto promise = std::make_shared<QPromise<T>>();
  auto* watcher = new QFutureWatcher<T>(this);
  untilCalled<T> working([watcher, promise](auto done) {
    QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, [watcher, done] {
      watcher->deleteLater();
      done(watcher->result());
    });
    // Set after the connection is made, so the finished signal is not missed even if the work is
    // already over.
    watcher->setFuture(promise->future());
  });
  worker_.start([promise, work] {
    promise->start();
    promise->addResult(work());
    promise->finish();
  });
  T result = co_await working;
  co_return result;
}

// Makes one GET and answers once, with a body and status or with an error text; it does not raise
// for a failed request. Every ending goes through the finish function below, and callers must
// check both error and status.
Task<Updater::Fetched> Updater::fetch(QUrl url, qint64 limit) {
  QNetworkAccessManager* network = network_;
  const QSslConfiguration tls = tls_;
  // A named awaitable: g++ 12 destroys temporaries inside a co_await expression twice.
  untilCalled<Fetched> fetching([this, network, tls, url, limit](auto done) {
    QNetworkReply* reply = network->get(verifiedRequest(url, tls));
    reply->setReadBufferSize(64 * 1024);
    auto result = std::make_shared<Fetched>();
    // Shared, because finish needs the timer's id and is created before the timer is.
    auto deadline = std::make_shared<TimeSource::TimerId>(0);
    auto finish = [reply, result, deadline, done](const QString& error) {
      cancelTimer(*deadline);
      // Disconnected before the abort, which would otherwise emit finished and run this function a
      // second time.
      reply->disconnect();
      if (!error.isEmpty() && result->error.isEmpty()) {
        result->error = error;
      }
      if (reply->isRunning()) {
        reply->abort();
      }
      reply->deleteLater();
      done(*result);
    };
    // The whole answer within the deadline: a host that sends a byte now and then holds nothing.
    *deadline = after(kRequestDeadline, reply, [finish] {
      finish(QStringLiteral("no whole answer within %1 s").arg(kRequestDeadline.count()));
    });
    QObject::connect(reply, &QNetworkReply::readyRead, this, [reply, result, limit, finish] {
      result->body += reply->readAll();
      // Checked at each piece, so an endless answer is cut off soon after the limit instead of
      // filling memory.
      if (result->body.size() > limit) {
        finish(QStringLiteral("the answer is larger than %1 bytes").arg(limit));
      }
    });
    QObject::connect(reply, &QNetworkReply::finished, this, [reply, result, limit, finish] {
      // Bytes that came with the end of the answer may still be unread, so the limit is checked
      // once more after this.
      result->body += reply->readAll();
      result->status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
      if (result->body.size() > limit) {
        finish(QStringLiteral("the answer is larger than %1 bytes").arg(limit));
      } else if (reply->error() != QNetworkReply::NoError && result->status == 0) {
        // Qt also reports an HTTP status such as 404 as an error. That case keeps its status and
        // is left to the caller, so only a request without any status ends with the error text
        // here.
        finish(reply->errorString());
      } else {
        finish(QString());
      }
    });
  });
  const Fetched fetched = co_await fetching;
  co_return fetched;
}

// Gives the newer build with its hash list and the files to fetch, or nothing when there is none
// to install. A check that could not be carried out raises an error instead, so the two cases stay
// apart for the caller.
Task<std::optional<Updater::Found>> Updater::versionCheck() {
  // Without a program folder or an update host there is nothing to compare or ask.
  if (config_.programDir.isEmpty() || !QFileInfo(config_.programDir).isDir() || config_.updateHost.isEmpty()) {
    co_return std::nullopt;
  }
  const QUrl archiveUrl = config_.archiveUrl();
  const Fetched archive = co_await fetch(archiveUrl, kMaxArchive);
  if (!archive.error.isEmpty() || archive.status != 200) {
    fail(QStringLiteral("The update archive %1 could not be fetched: %2")
             .arg(archiveUrl.toString(),
                  archive.error.isEmpty() ? QStringLiteral("status %1").arg(archive.status) : archive.error));
  }
  Found found;
  found.item = update_files::newestItem(archive.body, config_.platform);

  const QString installed = co_await buildNumber();
  bool numeric = false;
  const qint64 installedBuild = installed.toLongLong(&numeric);
  // The conversion gives 0 for text that is not a number, and 0 would make almost any offered
  // build look newer. The empty answer of a failed buildNumber call ends here too.
  if (!numeric) {
    fail(QStringLiteral("The self-update plug-in gave no build number"));
  }
  // With build 42 installed, an offered 42 or 41 is no update; 43 is.
  if (installedBuild >= found.item.shortVersion) {
    co_return std::nullopt;
  }

  // The hash list decides what code is accepted, so it must come over verified TLS as well.
  const QUrl base(found.item.url);
  if (!base.isValid() || base.scheme() != QLatin1String("https") || base.host().isEmpty()) {
    fail(QStringLiteral("The build's address \"%1\" is not an https address").arg(found.item.url));
  }
  const QUrl hashUrl = childUrl(base, QStringLiteral("hashes.json"));
  const Fetched hashes = co_await fetch(hashUrl, kMaxHashList);
  if (!hashes.error.isEmpty() || hashes.status != 200) {
    fail(QStringLiteral("The hash list %1 could not be fetched: %2")
             .arg(hashUrl.toString(),
                  hashes.error.isEmpty() ? QStringLiteral("status %1").arg(hashes.status) : hashes.error));
  }
  // The received bytes are kept beside the parsed list, because the signature covers the bytes.
  found.hashList = hashes.body;
  found.listed = update_files::readHashList(hashes.body);
  const QList<update_files::HashEntry> listed = found.listed;
  const QString programDir = config_.programDir;
  // Named, not temporaries in the co_await: g++ 12 destroys those twice.
  std::function<QList<update_files::HashEntry>()> compare = [listed, programDir] {
    return update_files::changedFiles(listed, programDir);
  };
  Task<QList<update_files::HashEntry>> comparing = offThread(compare);
  found.changed = co_await comparing;
  co_return found;
}

// For a caller that only needs to know whether there is something to install: a failed check is
// logged and then looks like no update.
Task<std::optional<Updater::Found>> Updater::quietVersionCheck() {
  try {
    std::optional<Found> found = co_await versionCheck();
    co_return found;
  } catch (const std::exception& e) {
    logError(e);
  }
  co_return std::nullopt;
}

Task<DataUpdate> Updater::checkForUpdates() {
  auto info = std::make_shared<DataUpdate>();
  info->displayId = displayData().id;
  info->currentVersion = versionText();
  // Copied before the check starts, because a check that overruns its deadline goes on and may
  // still write to info. The late answer then holds only these untouched values.
  const DataUpdate defaults = *info;
  untilCalled<bool> answered([this, info](auto done) {
    auto deadline = std::make_shared<TimeSource::TimerId>(0);
    *deadline = after(kVersionAnswerDeadline, this, [done] { done(false); });
    // The deadline does not stop this coroutine; it shares ownership of info, so it can finish
    // after the answer was given.
    fillFromCheck(info, [deadline, done](bool) {
      cancelTimer(*deadline);
      done(true);
    }).detach();
  });
  const bool inTime = co_await answered;
  if (!inTime) {
    log(QStringLiteral("Update: the version check took longer than %1 s; it is answered as failed")
            .arg(kVersionAnswerDeadline.count()));
    co_return defaults;
  }
  co_return *info;
}

// Catches the check's error itself, so that done is called after a failure too; otherwise the
// waiting side would sit out its whole deadline. When nothing newer is found, info keeps its
// defaults.
Task<void> Updater::fillFromCheck(std::shared_ptr<DataUpdate> info, std::function<void(bool)> done) {
  try {
    const std::optional<Found> found = co_await versionCheck();
    if (found && !found->item.version.isEmpty()) {
      const update_files::ArchiveItem& item = found->item;
      // Once the notice is set, later periodic checks do not announce it again.
      if (item.version != info->currentVersion && updateNotice_.isEmpty()) {
        updateNotice_ = QStringLiteral("Updates Available");
        Q_EMIT updateNoticeChanged();
      }
      info->newVersion = item.version;
      info->buildNumber = QString::number(item.shortVersion);
      info->date = item.date;
      info->updateRequired = item.mandatory;
      Json notes = Json::array();
      for (const QString& message : item.changeMessages) {
        notes.push_back(message.toStdString());
      }
      // The notes travel as JSON text: the messages "A" and "B" become ["A","B"].
      info->releaseNotes = json::dump(notes);
    }
  } catch (const std::exception& e) {
    logError(e);
  }
  done(true);
}

Task<void> Updater::update() {
  // Two updates at once would build the same folder; the running one goes on to its end.
  if (updating_) {
    log(QStringLiteral("Update: one is already running"));
    co_return;
  }
  // Every way out below clears this, except an accepted restart, so no second update begins while
  // the program is about to go down.
  updating_ = true;
  const std::optional<Found> found = co_await quietVersionCheck();
  if (!found) {
    updating_ = false;
    co_return;
  }
  const qint64 build = found->item.shortVersion;
  const std::optional<std::filesystem::path> root = builds::installRootOf(fsPath(config_.programDir));
  if (!root) {
    log(QStringLiteral(
            "Update: %1 is not a build of an install (builds/<n> beside a \"current\"); nothing is installed here")
            .arg(config_.programDir));
    updating_ = false;
    co_return;
  }
  // The host may go on offering a build that failed here; without this test each update request
  // would install it again.
  if (builds::readState(*root).failed.count(build)) {
    log(QStringLiteral("Update: build %1 failed its trial on this display; it is not installed again").arg(build));
    updating_ = false;
    co_return;
  }

  // The overlay comes up only from here on, so a request that finds nothing to install leaves the
  // screen alone.
  progress_.append(QStringLiteral("STARTING UPDATE"));
  progress_.setState(UpdateProgress::State::Indicator);
  showOverlayWithContent(&progress_);

  // Signed mode: the signature and the build number are checked before anything is fetched.
  if (!config_.updateKey.isEmpty()) {
    const QString refused = co_await refusal(*found, root);
    if (!refused.isEmpty()) {
      log(QStringLiteral("Update: build %1 is refused: %2").arg(build).arg(refused));
      progress_.setState(UpdateProgress::State::Error);
      // Listeners hear of the failure at once; the overlay stays for the delay so that the error
      // can be read.
      Q_EMIT progressEnded(false);
      co_await wait(kRestartDelay);
      hideOverlay();
      updating_ = false;
      co_return;
    }
  }

  // The new build starts as the running one's files (links, not copies, where the disk allows);
  // whatever an earlier, unfinished update left there is not part of this one.
  const QString newDir = qtPath(builds::newBuildFolder(*root, build));
  const QString finalDir = qtPath(builds::buildFolder(*root, build));
  QDir(newDir).removeRecursively();
  std::string linkError;
  // A linked file shares its contents with the running build, so it may be replaced by name but
  // must not be written in place. UpdateDownloads keeps to this by writing a .part file and
  // renaming it.
  bool ok = builds::linkBuild(fsPath(config_.programDir), fsPath(newDir), &linkError);
  if (!ok) {
    log(QStringLiteral("Update: cannot prepare %1: %2").arg(newDir, QString::fromStdString(linkError)));
    progress_.setState(UpdateProgress::State::Error);
  }

  if (ok) {
    auto* downloads = new UpdateDownloads(network_, tls_, this);
    connect(downloads, &UpdateDownloads::progress, this, [this](const QString& path) {
      progress_.appendOnce(path);
      if (progress_.state() != UpdateProgress::State::Error) {
        progress_.setState(UpdateProgress::State::Entries);
      }
    });
    // "Error!" stays: later files finishing must not hide that the update failed.
    connect(downloads, &UpdateDownloads::failed, this, [this] { progress_.setState(UpdateProgress::State::Error); });
    const QString baseUrl = found->item.url;
    const QList<update_files::HashEntry> changed = found->changed;
    untilCalled<bool> downloading([downloads, newDir, baseUrl, changed](auto done) {
      // Connected before start, which emits finished at once when no file has changed.
      QObject::connect(downloads, &UpdateDownloads::finished, downloads, [done](bool ok) { done(ok); });
      downloads->start(baseUrl, newDir, changed);
    });
    ok = co_await downloading;
    // The wait may end inside this object's own signal, so it is deleted on a later turn.
    downloads->deleteLater();
  }
  if (ok) {
    // The whole build, every listed file, as listed: nothing switches to a build that is not.
    const QList<update_files::HashEntry> listed = found->listed;
    // Linked files are hashed again as well: if 3 of 200 listed files changed, all 200 are
    // checked.
    std::function<std::optional<update_files::HashEntry>()> verify = [listed, newDir] {
      return update_files::firstMismatch(listed, newDir);
    };
    Task<std::optional<update_files::HashEntry>> verifying = offThread(verify);
    const std::optional<update_files::HashEntry> mismatch = co_await verifying;
    if (mismatch) {
      log(QStringLiteral("Update: the new build's %1 does not match the hash list").arg(mismatch->path));
      progress_.setState(UpdateProgress::State::Error);
      ok = false;
    }
  }
  if (ok) {
    // A leftover folder under the final name would make the rename fail. Renaming after the
    // verification means that this update never shows a half-filled folder under that name.
    QDir(finalDir).removeRecursively();
    if (!QDir().rename(newDir, finalDir)) {
      log(QStringLiteral("Update: cannot name the new build %1").arg(finalDir));
      progress_.setState(UpdateProgress::State::Error);
      ok = false;
    }
  }
  Q_EMIT progressEnded(ok);

  if (ok) {
    progress_.append(QStringLiteral("UPDATE COMPLETE"));
    progress_.append(QStringLiteral("The Nestbay board will restart in 5 seconds"));
    progress_.setState(UpdateProgress::State::Entries);
    co_await wait(kRestartDelay);
    const bool restarting = co_await restart(build);
    // The overlay and updating_ are left as they are on purpose here: the restart was accepted.
    if (restarting) {
      co_return;
    }
    // The program stays up: it must not stay hidden under the overlay.
    hideOverlay();
    updating_ = false;
    co_return;
  }
  // The error stays readable for the delay; then the unfinished folder is removed, and the running
  // build was not switched.
  co_await wait(kRestartDelay);
  QDir(newDir).removeRecursively();
  hideOverlay();
  updating_ = false;
}

// Gives the reason for turning the build down, or an empty string when it is accepted. The number
// is compared first, since that needs no request.
Task<QString> Updater::refusal(Found found, std::optional<std::filesystem::path> root) {
  const qint64 build = found.item.shortVersion;
  const builds::Build highest = root ? builds::readState(*root).highest : 0;
  // If 42 is the highest build installed here, 41 is refused, even with a valid signature, while
  // 42 itself may be installed again. Without an install root the highest counts as 0.
  if (build < highest) {
    co_return QStringLiteral("build %1 has been installed here, and a build below it is not").arg(highest);
  }
  const QUrl signatureUrl = childUrl(QUrl(found.item.url), QStringLiteral("hashes.json.sig"));
  const Fetched signature = co_await fetch(signatureUrl, kMaxSignature);
  if (!signature.error.isEmpty() || signature.status != 200) {
    co_return QStringLiteral("its signature %1 could not be fetched: %2")
        .arg(signatureUrl.toString(),
             signature.error.isEmpty() ? QStringLiteral("status %1").arg(signature.status) : signature.error);
  }
  // The build number comes from the archive, which is not itself signed; verifying it together
  // with the list ties the two to each other.
  if (!update_files::signatureVerifies(update_files::signedMessage(build, found.hashList), signature.body,
                                       config_.updateKey)) {
    co_return QStringLiteral("its hash list's signature does not verify with NESTBAY_UPDATE_KEY");
  }
  co_return QString();
}

// With a build, the plug-in receives an object such as {"build": 42}; without one, the arguments
// are null. A false result means that the program goes on running and the caller must restore its
// screen.
Task<bool> Updater::restart(std::optional<qint64> build) {
  Json arguments = nullptr;
  if (build) {
    arguments = Json::object();
    arguments["build"] = *build;
  }
  const MethodResult result = co_await invokeMethod(channels::kSelfUpdate, kRestart, arguments);
  if (!result.ok) {
    log(QStringLiteral("Restart failed: ") + result.error);
  }
  co_return result.ok;
}

void Updater::confirmStart() {
  if (confirmed_) {
    return;
  }
  // Set before the call and not taken back, so the confirmation is sent once however often this is
  // called, and a failed one is not repeated.
  confirmed_ = true;
  invokeMethod(channels::kSelfUpdate, kConfirmStart).detach();
}

// A failed call or an answer that is not text gives an empty string, which versionCheck turns into
// an error.
Task<QString> Updater::buildNumber() {
  const MethodResult result = co_await invokeMethod(channels::kSelfUpdate, kGetBuildNumber);
  co_return (result.ok && result.value.is_string()) ? json::toQString(result.value) : QString();
}

}  // namespace nestbay
