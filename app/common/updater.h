#pragma once

#include "common/data_classes/data_update.h"
#include "common/task.h"
#include "common/update_files.h"
#include "common/view_link.h"

#include <QObject>
#include <QSslConfiguration>
#include <QThreadPool>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <filesystem>
#include <optional>

class QNetworkAccessManager;

namespace nestbay {

// The overlay's view while an update runs: a progress indicator until the first event, then the
// progress entries as centred lines, or "Error!" once a file failed.
class UpdateProgress : public nestbay::ViewedModel {
  Q_OBJECT
  QML_NAMED_ELEMENT(UpdateProgressModel)
  QML_UNCREATABLE("made by the app")
  Q_PROPERTY(State state READ state NOTIFY changed)
  Q_PROPERTY(QStringList entries READ entries NOTIFY changed)
  Q_PROPERTY(bool showsIndicator READ showsIndicator NOTIFY changed)
  Q_PROPERTY(bool showsError READ showsError NOTIFY changed)

 public:
  enum class State { Indicator, Entries, Error };
  Q_ENUM(State)

  using ViewedModel::ViewedModel;

  State state() const { return state_; }
  QStringList entries() const { return entries_; }
  bool showsIndicator() const { return state_ == State::Indicator; }
  bool showsError() const { return state_ == State::Error; }
  QUrl viewSource() const override { return viewUrl(QStringLiteral("common/UpdateProgress.qml")); }

  void setState(State state);
  void append(const QString& entry);
  // Appends unless an entry with that text exists.
  void appendOnce(const QString& entry);

 Q_SIGNALS:
  void changed();

 private:
  State state_ = State::Indicator;
  QStringList entries_;
};

// Where the self-update driver looks: the program folder, the update host and its trust.
struct UpdaterConfig {
  QString programDir;  // the running executable's folder
  QString updateHost;  // host or host:port, HTTPS
  QString caFile;      // extra trusted authorities, PEM; may be empty
  // Ed25519 public key (base64): when set, a build's hash list must carry a valid signature and a
  // build below the highest ever kept here is refused.
  QString updateKey = {};
  QString platform = update_files::thisPlatform();

  static UpdaterConfig fromSettings();
  QUrl archiveUrl() const;
};

// The self-update driver: checks for a newer build at creation and every six hours, answers the
// version question, and puts a newer build together beside the running one (builds/<n>: the
// unchanged files linked from the running build, the changed ones downloaded and verified), checks
// it whole and restarts through the self-update plug-in, which switches to it on trial.
class Updater : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString updateNotice READ updateNotice NOTIFY updateNoticeChanged)

 public:
  static constexpr std::chrono::hours kCheckInterval{6};
  static constexpr std::chrono::seconds kRestartDelay{5};
  // Each request of a check (the archive, a hash list) must end within this.
  static constexpr std::chrono::seconds kRequestDeadline{30};
  // A check that takes longer is answered with what it has (the defaults, as a failed check).
  static constexpr std::chrono::seconds kVersionAnswerDeadline{35};

  explicit Updater(QObject* parent = nullptr);
  explicit Updater(UpdaterConfig config, QObject* parent = nullptr);

  Task<DataUpdate> checkForUpdates();
  // Puts a newer build together with the progress over the page, then restarts on it; when a file
  // fails it shows "Error!", removes the unfinished build and the program goes on. Without a newer
  // build, or for a build that failed its trial here, it does nothing.
  Task<void> update();
  // Asks the self-update plug-in to start the program again (switched to that build when given);
  // false when it refused.
  Task<bool> restart(std::optional<qint64> build = std::nullopt);
  // The app has connected and shown its first screen: a build on trial is kept. Once per run.
  void confirmStart();
  // The installed build number as the plug-in reports it; empty when it cannot.
  Task<QString> buildNumber();

  QString updateNotice() const { return updateNotice_; }
  UpdateProgress* progress() { return &progress_; }
  bool updating() const { return updating_; }
  const UpdaterConfig& config() const { return config_; }
  // The one thread that hashes local files, so the UI thread never does.
  QThreadPool* hashingThread() { return &worker_; }

 Q_SIGNALS:
  void updateNoticeChanged();
  // Every changed file of an update finished or failed; ok when all verified.
  void progressEnded(bool ok);

 private:
  struct Found {
    update_files::ArchiveItem item;
    QByteArray hashList;  // as served, for its signature
    QList<update_files::HashEntry> listed;
    QList<update_files::HashEntry> changed;
  };
  struct Fetched {
    int status = 0;
    QByteArray body;
    QString error;  // empty when the answer arrived whole
  };

  // The newest build with its changed files when it is newer than the installed one; nothing
  // otherwise. Errors are raised.
  Task<std::optional<Found>> versionCheck();
  // The same, with an error logged and taken as nothing.
  Task<std::optional<Found>> quietVersionCheck();
  Task<Fetched> fetch(QUrl url, qint64 limit);
  // In signed mode: the reason the build must not be installed; empty when it may.
  Task<QString> refusal(Found found, std::optional<std::filesystem::path> root);
  Task<void> fillFromCheck(std::shared_ptr<DataUpdate> info, std::function<void(bool)> done);
  // Runs work on the updater's own thread (hashing thousands of files must not hold the UI).
  template <class T>
  Task<T> offThread(std::function<T()> work);

  UpdaterConfig config_;
  QSslConfiguration tls_;
  QNetworkAccessManager* network_;
  QString updateNotice_;
  UpdateProgress progress_;
  QThreadPool worker_;
  bool updating_ = false;
  bool confirmed_ = false;
};

}  // namespace nestbay
