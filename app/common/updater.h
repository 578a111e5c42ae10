#pragma once

#include "common/data_classes/data_update.h"
#include "common/task.h"

#include <QObject>
#include <QString>

#include <chrono>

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
  // Asks the self-update plug-in to start the program again.
  Task<void> restart();
  // The installed build number as the plug-in reports it; empty when it cannot.
  Task<QString> buildNumber();

  QString updateNotice() const { return updateNotice_; }

 Q_SIGNALS:
  void updateNoticeChanged();

 private:
  QString updateNotice_;
};

}  // namespace nestbay
