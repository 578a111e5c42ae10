#pragma once

#include "common/data_classes/data_update.h"
#include "common/task.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <optional>

namespace nestbay {

// The self-update driver: checks for a newer build at creation and every six hours, and restarts
// the program through the self-update plug-in.
class Updater : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString updateNotice READ updateNotice NOTIFY updateNoticeChanged)

 public:
  static constexpr std::chrono::hours kCheckInterval{6};

  explicit Updater(QObject* parent = nullptr);

  Task<DataUpdate> checkForUpdates();
  // Downloads the files of a newer build and restarts; without a newer build it does nothing.
  Task<void> update();
  // Asks the self-update plug-in to start the program again.
  Task<void> restart();
  // The installed build number as the plug-in reports it; empty when it cannot.
  Task<QString> buildNumber();

  QString updateNotice() const { return updateNotice_; }

 Q_SIGNALS:
  void updateNoticeChanged();

 private:
  // The newest build when it is newer than this one; nothing otherwise.
  Task<std::optional<QString>> versionCheck();

  QString updateNotice_;
};

}  // namespace nestbay
