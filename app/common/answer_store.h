#pragma once

#include "common/json.h"
#include "common/time_source.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <string_view>

namespace nestbay {

// The last good answer of each content request, or each picture that loaded, kept in a folder of
// the data folder so a board can be drawn while the service is away. One file per key, named by
// its hash, replaced atomically with mode 0600. The panel's storage is flash: a file is written
// only when its text changed, and at most once a minute per key (a newer text waits for the minute
// to end; only the latest is written). The folder stays within its byte bound: the entries used
// longest ago are dropped first. A file that cannot be read is logged and set aside, and the store
// goes on without it. Switched off (NESTBAY_OFFLINE_BOARD=0), a store keeps nothing and touches no
// file.
class AnswerStore : public QObject {
 public:
  static constexpr qint64 kAnswerBytes = 2 * 1024 * 1024;
  static constexpr qint64 kPictureBytes = 8 * 1024 * 1024;
  static constexpr milliseconds kWriteGap{60000};
  static constexpr auto kAnswersFolder = "answers";
  static constexpr auto kPicturesFolder = "pictures";
  static constexpr auto kSuffix = ".entry";

  // Beside the preference store: the answers in "answers", the pictures in "pictures".
  static std::unique_ptr<AnswerStore> openAnswers(const QString& dataDir);
  static std::unique_ptr<AnswerStore> openPictures(const QString& dataDir);

  // Reads what the folder holds (made, for its owner alone, when missing).
  AnswerStore(QString folder, qint64 byteLimit, bool enabled, QObject* parent = nullptr);
  // Writes what still waits for its minute: the run's last answers outlive it.
  ~AnswerStore() override;

  // The same request, whatever its identifier and the order of its keys, gives the same key: the
  // object, then the inner object without "requestGUID" and without the members named in
  // `ignoring` (a clock reading sent along, such as the weather's "current"), keys sorted.
  static QString requestKey(const QString& object, const Json& inner,
                            std::initializer_list<std::string_view> ignoring = {});

  // Keeps a payload the caller could use (an empty one is not kept).
  void put(const QString& key, const QByteArray& payload);
  // Drops the key's payload and its file (what it held no longer holds).
  void forget(const QString& key);
  // The latest payload put for the key, also one still waiting to be written.
  std::optional<QByteArray> get(const QString& key);

  bool enabled() const { return enabled_; }
  QString folder() const { return folder_; }
  qint64 byteLimit() const { return byteLimit_; }
  // Bytes of the entries' files on disk.
  qint64 storedBytes() const { return storedBytes_; }
  int entryCount() const { return static_cast<int>(entries_.size()); }
  // Entries whose latest payload waits for its minute.
  int waitingCount() const;
  // Files written since the store was opened.
  int writeCount() const { return writes_; }
  // The file that holds (or would hold) a key's payload.
  QString filePath(const QString& key) const;

 private:
  struct Entry {
    // Files name their keys by hash only: a request can carry the device identifier.
    QString keyHash;
    QByteArray digest;  // of the latest payload put, written or waiting
    QByteArray storedDigest;  // of the payload on disk
    qint64 fileBytes = 0;  // 0 while nothing of it is on disk
    quint64 used = 0;  // order of last use: the smallest is dropped first
    std::optional<QByteArray> waiting;
    // What could not be written: the board still draws from it, and the next new text tries again.
    std::optional<QByteArray> unwritten;
    bool resting = false;  // written less than a minute ago
    TimeSource::TimerId restTimer = 0;
  };

  void load();
  void write(Entry& entry, const QByteArray& payload);
  void rest(const QString& name);
  void dropOldestUntil(qint64 room, const QString& keep);
  void drop(const QString& name);
  void setAside(const QString& path, const QString& problem);
  // The payload of a file, checked against its key; a problem when it cannot be read.
  struct Read {
    QString key;  // the key's hash
    QString at;
    QByteArray payload;
    QString problem;
  };
  static Read readFile(const QString& path);
  static QByteArray digestOf(const QByteArray& payload);
  static QString keyHash(const QString& key);  // SHA-256, hexadecimal
  static QString nameFor(const QString& key);
  static QString nameForHash(const QString& hash);

  QString folder_;
  qint64 byteLimit_;
  bool enabled_;
  std::map<QString, Entry> entries_;  // by file name
  qint64 storedBytes_ = 0;
  quint64 nextUse_ = 1;
  int writes_ = 0;
  bool closing_ = false;
};

}  // namespace nestbay
